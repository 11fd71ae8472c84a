// Arbitrary bytes as a configuration document, as a person or another program
// might have edited it. Reading ends in a document or in a refusal with a
// reason, never in a crash; a document that is accepted, written out again,
// reads back as the same document, and writing it once more gives the same
// text.
#include "fuzz/Invariant.h"
#include "settings/ConfigurationDocument.h"

#include <cstdint>
#include <string>

namespace {

// The number a given key stands for in the record it was read into.
double recordValue(const ConfigurationDocument& document, SettingsKey key) {
    const DeviceSettings& s = document.settings;
    switch (key) {
    case SettingsKey::OperatingMode:
        return deviceNumber(s.operatingMode);
    case SettingsKey::DropMode:
        return deviceNumber(s.dropMode);
    case SettingsKey::DropNr:
        return s.dropNr;
    case SettingsKey::LeadTime:
        return s.leadTime;
    case SettingsKey::IntervalDispense:
        return s.intervalDispense;
    case SettingsKey::IdleTime:
        return document.idleTime();
    case SettingsKey::Interval:
        return s.interval;
    case SettingsKey::TimeBase:
        return s.timeBase;
    case SettingsKey::InitSystem:
        return s.initSystem;
    case SettingsKey::InitTime:
        return s.initTime;
    case SettingsKey::KeyMode:
        return deviceNumber(s.keyMode);
    }
    return 0.0;
}

void checkRefusal(const DocumentError& error, const QByteArray& json, const char* text) {
    requireInvariant(!error.reason.isEmpty(), "a refusal gives a reason", text);
    requireInvariant((error.line == 0) == (error.column == 0),
                     "a position has both line and column, or neither", text);
    requireInvariant(error.line <= json.count('\n') + 1 && error.column <= json.size() + 1,
                     "a position lies within the text", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::string text = json.toStdString();
    const auto result = parseConfigurationDocument(json);
    if (const DocumentError* error = std::get_if<DocumentError>(&result)) {
        checkRefusal(*error, json, text.c_str());
        return 0;
    }
    const ConfigurationDocument& document = std::get<ConfigurationDocument>(result);
    for (const SettingsKey key : kSettingsKeys) {
        if (document.has(key)) {
            requireInvariant(*document.given[key] == recordValue(document, key),
                             "every given number is the one the record holds", text.c_str());
        }
    }

    const QByteArray written = configurationDocumentJson(document.device, document.settings);
    const auto again = parseConfigurationDocument(written);
    const ConfigurationDocument* reread = std::get_if<ConfigurationDocument>(&again);
    requireInvariant(reread != nullptr, "a written document is accepted", written.constData());
    requireInvariant(reread->settings == document.settings,
                     "a written document reads back as the same record", written.constData());
    requireInvariant(reread->device.port == document.device.port &&
                         reread->device.firmware == document.device.firmware,
                     "a written document reads back with the same device texts",
                     written.constData());
    requireInvariant(configurationDocumentJson(reread->device, reread->settings) == written,
                     "writing the document read back gives the same text", written.constData());
    return 0;
}
