#include "serial/ComPorts.h"

#include <QDir>
#include <QRegularExpression>
#include <iterator>

namespace {

struct PortRange {
    int32_t first;
    int32_t last;
    const char* deviceName;
};

// COM numbers as the operator sees them, mapped onto Linux device names: the
// on-board UARTs first, then USB serial adapters, then USB modem-class devices.
constexpr PortRange kPortTable[] = {
    {1, 8, "ttyS"},
    {9, 24, "ttyUSB"},
    {25, 40, "ttyACM"},
};

static_assert(kPortTable[std::size(kPortTable) - 1].last == kPortCount,
              "the device table covers every COM number");

} // namespace

QString serialDeviceDirectory() {
    const QString directory = qEnvironmentVariable("NOLVANE_DEVICE_DIR");
    // Absolute, because the port takes a name without a leading slash as one
    // below /dev.
    return directory.isEmpty() ? QStringLiteral("/dev") : QDir(directory).absolutePath();
}

QString serialDevicePath(int32_t portNumber) {
    for (const PortRange& range : kPortTable) {
        if (portNumber >= range.first && portNumber <= range.last) {
            return QDir(serialDeviceDirectory())
                .filePath(QLatin1String(range.deviceName) +
                          QString::number(portNumber - range.first));
        }
    }
    return {};
}

std::optional<int32_t> comNumberNamed(const QString& name) {
    static const QRegularExpression comName(QStringLiteral("^COM([0-9]{1,2})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comName.match(name);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const int32_t number = match.captured(1).toInt();
    if (number < 1 || number > kPortCount) {
        return std::nullopt;
    }
    return number;
}
