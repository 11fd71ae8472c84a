#include "cli/MissingPortHint.h"

#include "device/PrintableText.h"
#include "serial/ComPorts.h"
#include "serial/PortsFile.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The kind of a device file from its name: "usb" for a USB serial adapter,
// otherwise the name without its number ("ttyS").
QString kindOf(const QString& path) {
    QString name = QFileInfo(path).fileName();
    if (name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM")) ||
        name.contains(QLatin1String("usb"), Qt::CaseInsensitive)) {
        return QStringLiteral("usb");
    }
    static const QRegularExpression number(QStringLiteral("\\d+$"));
    return name.remove(number);
}

} // namespace

QStringList similarPresentPorts(const QString& missingPath) {
    const QString wanted = kindOf(missingPath);
    const PortsFile portsFile = loadPortsFile();
    QStringList similar;
    for (int32_t number = 1; number <= kPortCount; ++number) {
        const ComPortResolution resolution = resolveComPort(portsFile, number);
        if (!resolution.refusal.isEmpty() ||
            resolution.target.kind != PortTarget::Kind::LocalPath) {
            continue;
        }
        const QString path = resolution.target.path;
        const QFileInfo file(path);
        if (path.isEmpty() || !file.exists()) {
            continue;
        }
        // A link (/dev/serial/by-id/...) is of the kind of its name or of the
        // device it leads to.
        if (kindOf(path) != wanted && kindOf(file.canonicalFilePath()) != wanted) {
            continue;
        }
        similar << QStringLiteral("COM%1 (%2)").arg(number).arg(printableText(path.toStdString()));
    }
    return similar;
}
