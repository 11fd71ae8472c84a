#include "ConfigurationText.h"

#include "CliText.h"
#include "device/DeviceError.h"
#include "device/PrintableText.h"
#include "device/Protocol.h"
#include "settings/SettingsFields.h"

#include <QStringList>

namespace {

constexpr int kLabelWidth = 38;

QString duration(uint32_t units, double timeBase) {
    char display[64];
    formatUnsignedDuration(display, sizeof display, units, timeBase);
    return QStringLiteral("%1 %2").arg(units).arg(QString::fromUtf8(display));
}

QString signedDuration(int32_t units, double timeBase) {
    char display[64];
    formatSignedDuration(display, sizeof display, units, timeBase);
    return QStringLiteral("%1 %2").arg(units).arg(QString::fromUtf8(display));
}

QString total(uint32_t units, double timeBase) {
    char display[64];
    formatTotal(display, sizeof display, units, timeBase);
    return QStringLiteral("%1 (%2)").arg(units).arg(QString::fromUtf8(display));
}

void addLine(QStringList& lines, Text label, const QString& value) {
    lines << text(label).leftJustified(kLabelWidth) + value;
}

} // namespace

QString deviceTypeName(int32_t operatingMode) {
    if (operatingMode == 0) {
        return text(Text::Upright);
    }
    if (operatingMode == 1) {
        return text(Text::Inverse);
    }
    return text(Text::Unknown).arg(operatingMode);
}

QString dropModeName(int32_t dropMode) {
    switch (dropMode) {
    case 0:
        return text(Text::Drops);
    case 1:
        return text(Text::Manual);
    case 2:
        return text(Text::Interval);
    default:
        return text(Text::Unknown).arg(dropMode);
    }
}

QString errorText(int32_t code, bool english) {
    const auto pick = [english](Text id) { return english ? englishText(id) : text(id); };
    const QString error = pick(Text::ErrorCode).arg(code);
    switch (device::deviceErrorOf(code)) {
    case device::DeviceError::None:
        return QStringLiteral("OK");
    case device::DeviceError::SensorOverdriven:
        return QStringLiteral("%1 (%2)").arg(error, pick(Text::SensorOverdriven));
    case device::DeviceError::NoSensor:
        return QStringLiteral("%1 (%2)").arg(error, pick(Text::NoDropSensor));
    case device::DeviceError::Unnamed:
        break;
    }
    return error;
}

QString configurationText(const QString& port, const device::Configuration& configuration) {
    const DeviceSettings& settings = configuration.settings;
    const double timeBase = settings.timeBase;
    QStringList lines;
    addLine(lines, Text::Port, port);
    addLine(lines, Text::Firmware, printableText(configuration.versionLine));
    addLine(lines, Text::DeviceType, deviceTypeName(settings.operatingMode));
    addLine(lines, Text::DropMode, dropModeName(settings.dropMode));
    if (settings.dropMode == 0) {
        addLine(lines, Text::DropsPerPress, QString::number(settings.dropNr));
    } else if (settings.dropMode == 1) {
        addLine(lines, Text::DurationPerPress, duration(settings.dropNr, timeBase));
        addLine(lines, Text::LeadTime, duration(settings.leadTime, timeBase));
    } else if (settings.dropMode == 2) {
        addLine(lines, Text::LeadTime, duration(settings.leadTime, timeBase));
        addLine(lines, Text::DurationPerInterval, duration(settings.intervalDispense, timeBase));
        addLine(lines, Text::IdlingTime, signedDuration(idleTimeOf(settings), timeBase));
        addLine(lines, Text::IntervalDuration, total(settings.interval, timeBase));
        addLine(lines, Text::IntervalRun,
                configuration.intervalState == 1 ? text(Text::Running) : text(Text::Idle));
    }
    if (usedInDropMode(settingsField(SettingsKey::TimeBase), settings.dropMode)) {
        addLine(lines, Text::TimeBase, QStringLiteral("%1 s").arg(timeBase, 0, 'f', 1));
    }
    addLine(lines, Text::SystemInit,
            QStringLiteral("%1 (%2 s)")
                .arg(settings.initSystem == 1 ? text(Text::On) : text(Text::Off))
                .arg(settings.initTime));
    if (protocol::exchangesKeyMode(configuration.firmwareVersion)) {
        addLine(lines, Text::KeyMode, QString::number(settings.keyMode));
    }
    addLine(lines, Text::Counter,
            settings.dropMode == 0 ? QString::number(configuration.dropCounter)
                                   : signedDuration(configuration.dropCounter, timeBase));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString settingValueText(double value) {
    return QString::number(value, 'g', 12);
}
