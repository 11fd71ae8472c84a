#include "cli/ConfigurationText.h"

#include "cli/CliText.h"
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

QString deviceTypeName(OperatingMode operatingMode) {
    switch (operatingMode) {
    case OperatingMode::Upright:
        return text(Text::Upright);
    case OperatingMode::Inverse:
        return text(Text::Inverse);
    }
    return text(Text::Unknown).arg(deviceNumber(operatingMode));
}

QString dropModeName(DropMode dropMode) {
    switch (dropMode) {
    case DropMode::Drops:
        return text(Text::Drops);
    case DropMode::Manual:
        return text(Text::Manual);
    case DropMode::Interval:
        return text(Text::Interval);
    }
    return text(Text::Unknown).arg(deviceNumber(dropMode));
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
    switch (settings.dropMode) {
    case DropMode::Drops:
        addLine(lines, Text::DropsPerPress, QString::number(settings.dropNr));
        break;
    case DropMode::Manual:
        addLine(lines, Text::DurationPerPress, duration(settings.dropNr, timeBase));
        addLine(lines, Text::LeadTime, duration(settings.leadTime, timeBase));
        break;
    case DropMode::Interval:
        addLine(lines, Text::LeadTime, duration(settings.leadTime, timeBase));
        addLine(lines, Text::DurationPerInterval, duration(settings.intervalDispense, timeBase));
        addLine(lines, Text::IdlingTime, signedDuration(idleTimeOf(settings), timeBase));
        addLine(lines, Text::IntervalDuration, total(settings.interval, timeBase));
        addLine(lines, Text::IntervalRun,
                configuration.intervalState == 1 ? text(Text::Running) : text(Text::Idle));
        break;
    }
    if (usedInDropMode(settingsField(SettingsKey::TimeBase), settings.dropMode)) {
        addLine(lines, Text::TimeBase, QStringLiteral("%1 s").arg(timeBase, 0, 'f', 1));
    }
    addLine(lines, Text::SystemInit,
            QStringLiteral("%1 (%2 s)")
                .arg(settings.initSystem == 1 ? text(Text::On) : text(Text::Off))
                .arg(settings.initTime));
    if (protocol::exchangesKeyMode(configuration.firmwareVersion)) {
        addLine(lines, Text::KeyMode, QString::number(deviceNumber(settings.keyMode)));
    }
    addLine(lines, Text::Counter,
            settings.dropMode == DropMode::Drops
                ? QString::number(configuration.dropCounter)
                : signedDuration(configuration.dropCounter, timeBase));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString settingValueText(double value) {
    return QString::number(value, 'g', 12);
}
