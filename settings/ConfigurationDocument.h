#pragma once

#include "settings/ConfigurationCheck.h"
#include "settings/SettingsModel.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

// A device configuration as a small JSON document that people may edit:
//
//   {
//     "format": "nolvane-configuration",
//     "formatVersion": 1,
//     "device": {
//       "port": "COM9",
//       "firmware": "Nolvane Dispenser Firmware 1.07,HW2"
//     },
//     "settings": {
//       "operatingMode": 1,
//       "dropMode": 2,
//       ...
//     }
//   }
//
// "settings" holds the record's fields under their own names and units, plus
// idleTime; checkSettings says what it must hold. "device" says where the
// settings came from; it is never sent to a device, and may be missing.

inline constexpr char kConfigurationFormat[] = "nolvane-configuration";
inline constexpr int kConfigurationFormatVersion = 1;

// Where a document's settings came from.
struct DeviceInfo {
    QString port;
    QString firmware;
};

struct ConfigurationDocument {
    DeviceInfo device;
    DeviceSettings settings;
    // The settings keys the document gave; the others hold 0 in settings.
    // Whoever applies the document to a device decides with this what to send
    // (keyMode, for one, only to firmware that knows it).
    SettingsValues given;

    bool has(SettingsKey key) const { return given.has(key); }
    int32_t idleTime() const { return idleTimeOf(settings); }
};

// Why a document was refused. The field is a path such as "settings.dropNr",
// or empty when the text as a whole is at fault; the reason is short English
// text. Syntax errors and duplicate keys also give where they are (line and
// column from 1; 0 where no single place is at fault).
struct DocumentError {
    QString field;
    QString reason;
    int line = 0;
    int column = 0;
};

// Reads a document. Refused: malformed JSON, a document of another format or
// a newer format version, unknown keys, values of the wrong type, keys given
// twice in one object, and settings that fail checkSettings.
std::variant<ConfigurationDocument, DocumentError>
parseConfigurationDocument(const QByteArray& json);

// The document for these settings, two-space indented with keys in the order
// above, ending with a line break. Every field of the record is written, and
// idleTime as derived from it; a time base of 1.0 or 0.1 is written so.
QByteArray configurationDocumentJson(const DeviceInfo& device, const DeviceSettings& settings);
// The same document on one line, without spaces, ending with a line break:
// the same keys in the same order and the same numbers.
QByteArray configurationDocumentLine(const DeviceInfo& device, const DeviceSettings& settings);

// Writes the document to path. A new path or a regular file is written
// through a temporary file that replaces the file only once complete, so a
// failed write leaves any earlier file as it was. An existing FIFO or
// character device is written into as it is and never replaced, waiting a
// bounded time for a FIFO's reader; any other kind of file is refused.
// Returns why the write failed, or nothing.
std::optional<QString> writeConfigurationDocument(const QString& path, const DeviceInfo& device,
                                                  const DeviceSettings& settings);
