#include "history/HistoryRecord.h"

#include "settings/ConfigurationCheck.h"
#include "settings/ConfigurationDocument.h"
#include "settings/JsonText.h"
#include "settings/SettingsFields.h"

#include <QDateTime>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <cmath>
#include <pwd.h>
#include <unistd.h>

namespace {

struct ActionName {
    HistoryAction action;
    const char* name;
};

constexpr ActionName kActions[] = {
    {HistoryAction::Send, "send"},
    {HistoryAction::Save, "save"},
    {HistoryAction::Apply, "apply"},
    {HistoryAction::Set, "set"},
    {HistoryAction::Restore, "restore"},
    {HistoryAction::Start, "start"},
    {HistoryAction::Stop, "stop"},
    {HistoryAction::Zero, "zero"},
    {HistoryAction::DeviceType, "device-type"},
    {HistoryAction::FactoryReset, "factory-reset"},
};

struct ResultName {
    HistoryResult result;
    const char* name;
};

constexpr ResultName kResults[] = {
    {HistoryResult::Started, "started"},         {HistoryResult::Done, "done"},
    {HistoryResult::NotTaken, "not-taken"},      {HistoryResult::Failed, "failed"},
    {HistoryResult::Interrupted, "interrupted"},
};

// The keys of a record, in the order its line lists them.
constexpr std::array kKeys = {"id",      "time",    "user",   "uid",      "host",   "program",
                              "version", "port",    "target", "firmware", "action", "before",
                              "sent",    "planned", "saved",  "result",   "after",  "prev"};

// A JSON value's text as it stands inside a line.
QByteArray jsonValue(const QJsonValue& value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray settingsOrNull(const std::optional<DeviceSettings>& settings) {
    return settings ? settingsJson(*settings) : QByteArrayLiteral("null");
}

QString userName(uid_t uid) {
    // The name the system gives the uid; getpwuid_r keeps this safe on the
    // command line's device threads.
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return QString::fromLocal8Bit(found->pw_name);
    }
    return QString::fromLocal8Bit(qgetenv("USER"));
}

bool isWhole(const QJsonValue& value, qint64 low, qint64 high) {
    if (!value.isDouble()) {
        return false;
    }
    const double number = value.toDouble();
    return number == std::trunc(number) && number >= static_cast<double>(low) &&
           number <= static_cast<double>(high);
}

// The settings of a record's "before" or "after": null, or what a
// configuration document's "settings" would hold.
std::variant<std::optional<DeviceSettings>, QString> settingsOf(const QString& key,
                                                                const QJsonValue& value) {
    if (value.isNull()) {
        return std::optional<DeviceSettings>();
    }
    if (!value.isObject()) {
        return key + QStringLiteral(": must be an object or null");
    }
    // The keys and checks of a document's settings, read straight from the
    // object: the history is read whole by the verification, record by
    // record.
    SettingsValues given;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<SettingsKey> settingsKey = settingsKeyNamed(it.key());
        if (!settingsKey) {
            return key + u'.' + it.key() + QStringLiteral(": unknown key");
        }
        if (!it.value().isDouble()) {
            return key + u'.' + it.key() + QStringLiteral(": must be a number");
        }
        given[*settingsKey] = it.value().toDouble();
    }
    const std::variant<DeviceSettings, SettingsProblem> checked = checkSettings(given);
    if (const auto* problem = std::get_if<SettingsProblem>(&checked)) {
        return key + u'.' + settingsKeyName(problem->key) + QStringLiteral(": ") + problem->reason;
    }
    return std::optional<DeviceSettings>(std::get<DeviceSettings>(checked));
}

} // namespace

QString historyActionName(HistoryAction action) {
    for (const ActionName& entry : kActions) {
        if (entry.action == action) {
            return QLatin1String(entry.name);
        }
    }
    return QString();
}

std::optional<HistoryAction> historyActionNamed(const QString& name) {
    for (const ActionName& entry : kActions) {
        if (name == QLatin1String(entry.name)) {
            return entry.action;
        }
    }
    return std::nullopt;
}

QString historyResultName(HistoryResult result) {
    for (const ResultName& entry : kResults) {
        if (entry.result == result) {
            return QLatin1String(entry.name);
        }
    }
    return QString();
}

std::optional<HistoryResult> historyResultNamed(const QString& name) {
    for (const ResultName& entry : kResults) {
        if (name == QLatin1String(entry.name)) {
            return entry.result;
        }
    }
    return std::nullopt;
}

bool changesSettings(HistoryAction action) {
    switch (action) {
    case HistoryAction::Send:
    case HistoryAction::Apply:
    case HistoryAction::Set:
    case HistoryAction::Restore:
    case HistoryAction::DeviceType:
    case HistoryAction::FactoryReset:
        return true;
    case HistoryAction::Save:
    case HistoryAction::Start:
    case HistoryAction::Stop:
    case HistoryAction::Zero:
        break;
    }
    return false;
}

QString historyTimeNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

HistoryRecord newHistoryRecord(const QString& program, HistoryAction action) {
    HistoryRecord record;
    // 48 random bits: two changes in a history of millions share an id with a
    // chance below one in a hundred thousand, and the id stays short to type.
    const quint64 bits = QRandomGenerator::system()->generate64() & 0xffffffffffffULL;
    record.id = QStringLiteral("%1").arg(bits, 12, 16, QLatin1Char('0'));
    record.time = historyTimeNow();
    record.uid = static_cast<qint64>(::getuid());
    record.user = userName(::getuid());
    record.host = QHostInfo::localHostName();
    record.program = program;
    record.version = QStringLiteral(NOLVANE_VERSION);
    record.action = action;
    return record;
}

QByteArray settingsJson(const DeviceSettings& settings) {
    // The document's own writer, so that the keys, their order and the
    // numbers' form are the document's: the settings object is what stands
    // between its "settings": and the document's closing brace.
    const QByteArray line = configurationDocumentLine(DeviceInfo{}, settings);
    const QByteArray marker = "\"settings\":";
    const qsizetype start = line.indexOf(marker) + marker.size();
    return line.mid(start, line.size() - 2 - start);
}

QStringList settingsChangeList(const HistoryRecord& record) {
    if (!record.before || !record.after) {
        return {};
    }
    QStringList changed;
    for (const SettingsField& field : settingsFields()) {
        const double before = field.access.get(*record.before);
        const double after = field.access.get(*record.after);
        if (before != after) {
            changed << QStringLiteral("%1 %2 -> %3")
                           .arg(QLatin1String(field.name), QString::number(before, 'g', 12),
                                QString::number(after, 'g', 12));
        }
    }
    return changed;
}

QString settingsChanges(const HistoryRecord& record) {
    return settingsChangeList(record).join(QStringLiteral(", "));
}

bool recordConcerns(const HistoryRecord& record, const QString& port, const QString& device) {
    return record.port.compare(port, Qt::CaseInsensitive) == 0 ||
           (!record.target.isEmpty() && record.target == device);
}

bool settingsRecordable(const DeviceSettings& settings) {
    const QJsonDocument object = QJsonDocument::fromJson(settingsJson(settings));
    return std::holds_alternative<std::optional<DeviceSettings>>(
        settingsOf(QStringLiteral("before"), object.object()));
}

QByteArray historyRecordLine(const HistoryRecord& record) {
    const QByteArray values[] = {
        jsonValue(record.id),
        jsonValue(record.time),
        jsonValue(record.user),
        QByteArray::number(record.uid),
        jsonValue(record.host),
        jsonValue(record.program),
        jsonValue(record.version),
        jsonValue(record.port),
        jsonValue(record.target),
        jsonValue(record.firmware),
        jsonValue(historyActionName(record.action)),
        settingsOrNull(record.before),
        QByteArray::number(record.sent),
        QByteArray::number(record.planned),
        record.saved ? QByteArrayLiteral("true") : QByteArrayLiteral("false"),
        jsonValue(historyResultName(record.result)),
        settingsOrNull(record.after),
        jsonValue(record.prev),
    };
    QByteArray line = "{";
    for (size_t i = 0; i < kKeys.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        line += '"';
        line += kKeys[i];
        line += "\":";
        line += values[i];
    }
    line += '}';
    return line;
}

std::variant<HistoryRecord, QString> parseHistoryRecord(const QByteArray& line) {
    if (line.size() > kMaxHistoryLineBytes) {
        return QStringLiteral("longer than %1 bytes").arg(kMaxHistoryLineBytes);
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError) {
        return QStringLiteral("not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset);
    }
    if (!document.isObject()) {
        return QStringLiteral("not a JSON object");
    }
    if (const std::optional<DuplicateKey> duplicate = findDuplicateKey(line)) {
        return duplicate->path + QStringLiteral(": given twice");
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString name = it.key();
        if (std::find_if(kKeys.begin(), kKeys.end(), [&name](const char* key) {
                return name == QLatin1String(key);
            }) == kKeys.end()) {
            return name + QStringLiteral(": unknown key");
        }
    }
    for (const char* key : kKeys) {
        if (!object.contains(QLatin1String(key))) {
            return QLatin1String(key) + QStringLiteral(": missing");
        }
    }
    const auto value = [&object](const char* key) { return object.value(QLatin1String(key)); };
    HistoryRecord record;
    // The string keys: each must be a string.
    const std::pair<const char*, QString*> strings[] = {
        {"id", &record.id},     {"time", &record.time},       {"user", &record.user},
        {"host", &record.host}, {"program", &record.program}, {"version", &record.version},
        {"port", &record.port}, {"target", &record.target},   {"firmware", &record.firmware},
        {"prev", &record.prev},
    };
    for (const auto& [key, target] : strings) {
        if (!value(key).isString()) {
            return QLatin1String(key) + QStringLiteral(": must be a string");
        }
        *target = value(key).toString();
    }
    static const QRegularExpression idForm(QStringLiteral("^[0-9a-f]{12}$"));
    if (!idForm.match(record.id).hasMatch()) {
        return QStringLiteral("id: must be 12 lower-case hexadecimal digits");
    }
    static const QRegularExpression timeForm(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z$"));
    if (!timeForm.match(record.time).hasMatch() ||
        !QDateTime::fromString(record.time, Qt::ISODateWithMs).isValid()) {
        return QStringLiteral("time: must be a UTC time such as 2026-12-17T20:37:08.123Z");
    }
    static const QRegularExpression hashForm(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hashForm.match(record.prev).hasMatch()) {
        return QStringLiteral("prev: must be 64 lower-case hexadecimal digits");
    }
    if (!isWhole(value("uid"), 0, 0xffffffffLL)) {
        return QStringLiteral("uid: must be a whole number from 0 to 4294967295");
    }
    record.uid = static_cast<qint64>(value("uid").toDouble());
    const std::optional<HistoryAction> action = historyActionNamed(value("action").toString());
    if (!value("action").isString() || !action) {
        return QStringLiteral("action: unknown action");
    }
    record.action = *action;
    const std::optional<HistoryResult> result = historyResultNamed(value("result").toString());
    if (!value("result").isString() || !result) {
        return QStringLiteral("result: unknown result");
    }
    record.result = *result;
    // A transfer is a few dozen commands; a million is no count of one.
    constexpr qint64 kMaxCommands = 1000000;
    if (!isWhole(value("planned"), 0, kMaxCommands)) {
        return QStringLiteral("planned: must be a whole number from 0 to %1").arg(kMaxCommands);
    }
    record.planned = static_cast<qint64>(value("planned").toDouble());
    if (!isWhole(value("sent"), 0, record.planned)) {
        return QStringLiteral("sent: must be a whole number from 0 to planned (%1)")
            .arg(record.planned);
    }
    record.sent = static_cast<qint64>(value("sent").toDouble());
    if (!value("saved").isBool()) {
        return QStringLiteral("saved: must be true or false");
    }
    record.saved = value("saved").toBool();
    for (const auto& [key, target] :
         {std::pair{"before", &record.before}, std::pair{"after", &record.after}}) {
        auto settings = settingsOf(QLatin1String(key), value(key));
        if (const QString* problem = std::get_if<QString>(&settings)) {
            return *problem;
        }
        *target = std::get<std::optional<DeviceSettings>>(settings);
    }
    return record;
}
