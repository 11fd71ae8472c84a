#pragma once

#include "settings/SettingsModel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>

// One record of the change history: one JSON object on one line. A change is
// two records with the same id: one written before anything is sent (result
// "started") and one after it with its outcome. The keys are a contract that
// the README and the manual page name; a record holds all of them, no other,
// each once.

// What changed a device.
enum class HistoryAction : uint8_t {
    Send,
    Save,
    Apply,
    Set,
    Restore,
    Start,
    Stop,
    Zero,
    DeviceType,
    FactoryReset,
};

// How far a change got. Started is the record before the change; the others
// are its outcome: done (the device took it, where it was read back: as
// read back), not-taken (the device answered but did not take it or the
// read-back differs), failed (a step went unanswered, or the port was lost)
// and interrupted (a signal stopped it between two steps).
enum class HistoryResult : uint8_t { Started, Done, NotTaken, Failed, Interrupted };

QString historyActionName(HistoryAction action);
std::optional<HistoryAction> historyActionNamed(const QString& name);
QString historyResultName(HistoryResult result);
std::optional<HistoryResult> historyResultNamed(const QString& name);

// Whether the action changes the device's settings, so that what it held
// before may be restored.
bool changesSettings(HistoryAction action);

struct HistoryRecord {
    // Twelve lower-case hexadecimal digits, the same for a change's two records.
    QString id;
    // UTC, ISO 8601 with milliseconds: "2026-12-17T20:37:08.123Z".
    QString time;
    QString user;
    qint64 uid = 0;
    QString host;
    QString program;
    QString version;
    // The port as it was given ("COM9") and where it led (a device path or a
    // network target).
    QString port;
    QString target;
    // The device's version line.
    QString firmware;
    HistoryAction action = HistoryAction::Send;
    // The settings the device held before the change, as read then; nothing
    // where they were not read.
    std::optional<DeviceSettings> before;
    // How many commands of how many were sent, and whether the change was
    // saved on the device.
    qint64 sent = 0;
    qint64 planned = 0;
    bool saved = false;
    HistoryResult result = HistoryResult::Started;
    // The settings read back after the change; nothing where none were read.
    std::optional<DeviceSettings> after;
    // The SHA-256, in lower-case hexadecimal, of the line before this one,
    // without its line end; of the empty string for a file's first line.
    QString prev;
};

// The longest line the history holds. A record is well below a kilobyte; a
// line above this is no record, and nothing longer is ever held in memory.
inline constexpr qsizetype kMaxHistoryLineBytes = 64 * 1024;

// A record for a change starting now: a new id, the time, the user, the host,
// the program's name and version; the rest is the caller's.
HistoryRecord newHistoryRecord(const QString& program, HistoryAction action);
// The present moment in the records' form.
QString historyTimeNow();

// The record as its line, without the line end: compact JSON with the keys
// in the order above.
QByteArray historyRecordLine(const HistoryRecord& record);

// Reads a line of the history. Refused, with a short English reason naming
// the key: anything but one JSON object, a key missing, unknown or given
// twice, a value of the wrong type or form, an unknown action or result, a
// configuration that a configuration document could not hold (a value out of
// range), more commands sent than planned.
std::variant<HistoryRecord, QString> parseHistoryRecord(const QByteArray& line);

// What a change changed, old and new, as both front-ends show it: an entry
// for each setting that differs ("dropNr 10 -> 44"); none where the record
// lacks the settings before or after, or nothing changed.
QStringList settingsChangeList(const HistoryRecord& record);
// The same on one line: "dropNr 10 -> 44, leadTime 2 -> 3".
QString settingsChanges(const HistoryRecord& record);

// Whether a record concerns a port: the name it was given by ("COM9", any
// case) or the device it reached.
bool recordConcerns(const HistoryRecord& record, const QString& port, const QString& device);

// The settings as the object of a configuration document's "settings" key.
QByteArray settingsJson(const DeviceSettings& settings);
// Whether a record can hold the settings: whether they pass a configuration
// document's checks. A device may hold settings that do not (a value out of
// range); a record gives null for them rather than a line that no longer
// reads as a record.
bool settingsRecordable(const DeviceSettings& settings);
