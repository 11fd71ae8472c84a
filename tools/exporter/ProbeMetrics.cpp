#include "exporter/ProbeMetrics.h"

#include "device/PrintableText.h"
#include "device/Protocol.h"
#include "exporter/MetricsText.h"
#include "settings/SettingsFields.h"

namespace {

void deviceMetrics(MetricsText& out, const ProbeResult& result) {
    const device::Configuration& configuration = result.configuration;
    const DeviceSettings& settings = configuration.settings;
    out.family("nolvane_device_info", "The device's firmware, device type and drop mode.", "gauge");
    out.sample("nolvane_device_info",
               {{"firmware", firmwareLabel(configuration.versionLine)},
                {"device_type", deviceTypeLabel(settings.operatingMode)},
                {"drop_mode", dropModeLabel(settings.dropMode)}},
               1);
    // A version line without a version number gives none, not a 0.
    if (configuration.firmwareVersion > 0) {
        out.family("nolvane_firmware_version", "The firmware's version number.", "gauge");
        out.sample("nolvane_firmware_version", configuration.firmwareVersion);
    }
    out.family("nolvane_dispensed_units",
               "The device's counter as it answers: drops, or time-base units in the timed drop "
               "modes.",
               "gauge");
    out.sample("nolvane_dispensed_units", configuration.dropCounter);
    if (settings.dropMode != DropMode::Drops) {
        out.family("nolvane_dispensed_seconds",
                   "The counter in seconds, in the drop modes that count time-base units.",
                   "gauge");
        out.sample("nolvane_dispensed_seconds", configuration.dropCounter * settings.timeBase);
    }
    out.family("nolvane_dispensing", "1 while a run goes on, else 0.", "gauge");
    out.sample("nolvane_dispensing", result.dispensing() ? 1 : 0);
    if (settings.dropMode == DropMode::Interval) {
        out.family("nolvane_interval_state", "The interval state the device answers.", "gauge");
        out.sample("nolvane_interval_state", configuration.intervalState);
    }
    out.family("nolvane_error_code", "The device's error code, 0 for none.", "gauge");
    out.sample("nolvane_error_code", result.status.error.value.value_or(0));
    out.family("nolvane_setting", "Each configuration field read, named by its document key.",
               "gauge");
    for (const SettingsField& field : settingsFields()) {
        if (!field.access.stored || !usedInDropMode(field, settings.dropMode)) {
            continue;
        }
        if (field.key == SettingsKey::KeyMode &&
            !protocol::exchangesKeyMode(configuration.firmwareVersion)) {
            continue;
        }
        out.sample("nolvane_setting", {{"field", QString::fromLatin1(field.name)}},
                   field.access.get(settings));
    }
}

void documentMetrics(MetricsText& out, const std::vector<SettingsDifference>& differences,
                     const QString& documentName) {
    out.family("nolvane_configuration_matches",
               "1 when the device holds the document's settings, else 0.", "gauge");
    out.sample("nolvane_configuration_matches", {{"document", documentName}},
               differences.empty() ? 1 : 0);
    out.family("nolvane_configuration_difference",
               "1 for every setting in which the device differs from the document.", "gauge");
    for (const SettingsDifference& difference : differences) {
        out.sample("nolvane_configuration_difference",
                   {{"document", documentName}, {"field", settingsKeyName(difference.key)}}, 1);
    }
}

} // namespace

QString deviceTypeLabel(OperatingMode operatingMode) {
    switch (operatingMode) {
    case OperatingMode::Upright:
        return QStringLiteral("upright");
    case OperatingMode::Inverse:
        return QStringLiteral("inverse");
    }
    return QString();
}

QString dropModeLabel(DropMode dropMode) {
    switch (dropMode) {
    case DropMode::Drops:
        return QStringLiteral("drops");
    case DropMode::Manual:
        return QStringLiteral("manual");
    case DropMode::Interval:
        return QStringLiteral("interval");
    }
    return QString();
}

QString firmwareLabel(const std::string& versionLine) {
    return printableText(versionLine);
}

QByteArray probeMetrics(const ProbeResult& result, double durationSeconds,
                        const QString& documentName) {
    MetricsText out;
    out.family("nolvane_up", "1 when a Nolvane answered and its status was read, else 0.", "gauge");
    out.sample("nolvane_up", result.up() ? 1 : 0);
    out.family("nolvane_probe_duration_seconds", "How long the probe took.", "gauge");
    out.sample("nolvane_probe_duration_seconds", durationSeconds);
    out.family("nolvane_port_state", "What the probe found at the port: one state is 1.", "gauge");
    for (const PortState state : kPortStates) {
        out.sample("nolvane_port_state", {{"state", QString::fromLatin1(portStateName(state))}},
                   state == result.state ? 1 : 0);
    }
    if (result.up()) {
        deviceMetrics(out, result);
        if (result.differences) {
            documentMetrics(out, *result.differences, documentName);
        }
    }
    return out.text();
}
