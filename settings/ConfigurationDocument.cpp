#include "settings/ConfigurationDocument.h"

#include "settings/JsonText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QSaveFile>

#include <cmath>
#include <iterator>

namespace {

using ParseResult = std::variant<ConfigurationDocument, DocumentError>;

const QString kFormatKey = QStringLiteral("format");
const QString kVersionKey = QStringLiteral("formatVersion");
const QString kDeviceKey = QStringLiteral("device");
const QString kSettingsKey = QStringLiteral("settings");
const QString kPortKey = QStringLiteral("port");
const QString kFirmwareKey = QStringLiteral("firmware");

// Qt's own texts would follow a loaded Qt translation; these stay English,
// like every other reason.
QString syntaxReason(QJsonParseError::ParseError error) {
    switch (error) {
    case QJsonParseError::UnterminatedObject:
        return QStringLiteral("syntax error: ',' or '}' expected");
    case QJsonParseError::MissingNameSeparator:
        return QStringLiteral("syntax error: missing ':' after a key");
    case QJsonParseError::UnterminatedArray:
        return QStringLiteral("syntax error: ',' or ']' expected");
    case QJsonParseError::MissingValueSeparator:
        return QStringLiteral("syntax error: ',' expected");
    case QJsonParseError::IllegalValue:
        return QStringLiteral("syntax error: not a value");
    case QJsonParseError::TerminationByNumber:
        return QStringLiteral("syntax error: the text ends in a number");
    case QJsonParseError::IllegalNumber:
        return QStringLiteral("syntax error: invalid number, or too large or too small for a "
                              "double");
    case QJsonParseError::IllegalEscapeSequence:
        return QStringLiteral("syntax error: invalid escape sequence");
    case QJsonParseError::IllegalUTF8String:
        return QStringLiteral("syntax error: invalid UTF-8");
    case QJsonParseError::UnterminatedString:
        return QStringLiteral("syntax error: unterminated string");
    case QJsonParseError::MissingObject:
        return QStringLiteral("syntax error: a key must follow ','");
    case QJsonParseError::DeepNesting:
        return QStringLiteral("syntax error: nested too deeply");
    case QJsonParseError::DocumentTooLarge:
        return QStringLiteral("syntax error: document too large");
    case QJsonParseError::GarbageAtEnd:
        return QStringLiteral("syntax error: text after the end of the document");
    case QJsonParseError::NoError:
        break;
    }
    return QStringLiteral("syntax error");
}

DocumentError fieldError(const QString& field, const QString& reason) {
    return DocumentError{field, reason, 0, 0};
}

std::optional<DocumentError> checkFormat(const QJsonObject& root) {
    const QJsonValue format = root.value(kFormatKey);
    if (format.isUndefined()) {
        return fieldError(kFormatKey, QStringLiteral("missing"));
    }
    if (format.toString() != QLatin1StringView(kConfigurationFormat)) {
        return fieldError(
            kFormatKey,
            QStringLiteral("must be \"%1\"").arg(QLatin1StringView(kConfigurationFormat)));
    }
    const QJsonValue version = root.value(kVersionKey);
    if (version.isUndefined()) {
        return fieldError(kVersionKey, QStringLiteral("missing"));
    }
    if (!version.isDouble()) {
        return fieldError(kVersionKey, QStringLiteral("must be a number"));
    }
    const double number = version.toDouble();
    if (number != std::trunc(number)) {
        return fieldError(kVersionKey, QStringLiteral("must be a whole number"));
    }
    if (number > kConfigurationFormatVersion) {
        return fieldError(kVersionKey,
                          QStringLiteral("newer than %1, the newest version this program reads")
                              .arg(kConfigurationFormatVersion));
    }
    if (number < kConfigurationFormatVersion) {
        return fieldError(kVersionKey,
                          QStringLiteral("must be %1").arg(kConfigurationFormatVersion));
    }
    return std::nullopt;
}

std::optional<DocumentError> readDevice(const QJsonValue& value, DeviceInfo& device) {
    if (value.isUndefined()) {
        return std::nullopt;
    }
    if (!value.isObject()) {
        return fieldError(kDeviceKey, QStringLiteral("must be an object"));
    }
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString path = kDeviceKey + u'.' + it.key();
        QString* target = it.key() == kPortKey       ? &device.port
                          : it.key() == kFirmwareKey ? &device.firmware
                                                     : nullptr;
        if (target == nullptr) {
            return fieldError(path, QStringLiteral("unknown key"));
        }
        if (!it.value().isString()) {
            return fieldError(path, QStringLiteral("must be a string"));
        }
        *target = it.value().toString();
    }
    return std::nullopt;
}

std::optional<DocumentError> readSettings(const QJsonValue& value, SettingsValues& given,
                                          DeviceSettings& settings) {
    if (value.isUndefined()) {
        return fieldError(kSettingsKey, QStringLiteral("missing"));
    }
    if (!value.isObject()) {
        return fieldError(kSettingsKey, QStringLiteral("must be an object"));
    }
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString path = kSettingsKey + u'.' + it.key();
        const std::optional<SettingsKey> key = settingsKeyNamed(it.key());
        if (!key) {
            return fieldError(path, QStringLiteral("unknown key"));
        }
        if (!it.value().isDouble()) {
            return fieldError(path, QStringLiteral("must be a number"));
        }
        given[*key] = it.value().toDouble();
    }
    const std::variant<DeviceSettings, SettingsProblem> checked = checkSettings(given);
    if (const SettingsProblem* problem = std::get_if<SettingsProblem>(&checked)) {
        return fieldError(kSettingsKey + u'.' + settingsKeyName(problem->key), problem->reason);
    }
    settings = std::get<DeviceSettings>(checked);
    return std::nullopt;
}

// A JSON string literal. Characters beyond ASCII are written as UTF-8, so
// that people can read them; a surrogate without its partner, which UTF-8
// cannot carry, is escaped.
QByteArray jsonString(const QString& text) {
    QByteArray out = "\"";
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += text.mid(i, 2).toUtf8();
            ++i;
        } else if (QChar::isSurrogate(unit) || unit < 0x20) {
            const char* shortForm = unit == u'\n'   ? "\\n"
                                    : unit == u'\r' ? "\\r"
                                    : unit == u'\t' ? "\\t"
                                                    : nullptr;
            out += shortForm != nullptr
                       ? QByteArray(shortForm)
                       : "\\u" + QByteArray::number(unit, 16).rightJustified(4, '0');
        } else if (unit == u'"' || unit == u'\\') {
            out += '\\';
            out += static_cast<char>(unit);
        } else {
            out += QString(QChar(unit)).toUtf8();
        }
    }
    out += '"';
    return out;
}

// 1.0 and 0.1 as written; any other value in its shortest exact form, with a
// fraction part where it has none, so that it reads as a time and not a
// count. JSON has no infinity or NaN: null stands for them, and is refused
// when read back.
QByteArray timeBaseText(double timeBase) {
    if (!std::isfinite(timeBase)) {
        return "null";
    }
    QByteArray text = QByteArray::number(timeBase, 'g', QLocale::FloatingPointShortest);
    if (text.indexOf('.') < 0 && text.indexOf('e') < 0) {
        text += ".0";
    }
    return text;
}

QByteArray settingsValueText(SettingsKey key, const DeviceSettings& settings) {
    switch (key) {
    case SettingsKey::OperatingMode:
        return QByteArray::number(settings.operatingMode);
    case SettingsKey::DropMode:
        return QByteArray::number(settings.dropMode);
    case SettingsKey::DropNr:
        return QByteArray::number(settings.dropNr);
    case SettingsKey::LeadTime:
        return QByteArray::number(settings.leadTime);
    case SettingsKey::IntervalDispense:
        return QByteArray::number(settings.intervalDispense);
    case SettingsKey::IdleTime:
        return QByteArray::number(idleTimeOf(settings));
    case SettingsKey::Interval:
        return QByteArray::number(settings.interval);
    case SettingsKey::TimeBase:
        return timeBaseText(settings.timeBase);
    case SettingsKey::InitSystem:
        return QByteArray::number(settings.initSystem);
    case SettingsKey::InitTime:
        return QByteArray::number(settings.initTime);
    case SettingsKey::KeyMode:
        return QByteArray::number(settings.keyMode);
    }
    return "null";
}

} // namespace

std::variant<ConfigurationDocument, DocumentError>
parseConfigurationDocument(const QByteArray& json) {
    QJsonParseError parseError;
    const QJsonDocument parsed = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const TextPosition at = textPosition(json, parseError.offset);
        return DocumentError{QString(), syntaxReason(parseError.error), at.line, at.column};
    }
    // The parsed object keeps one of two equal keys and drops the other
    // without a word; the text still has both.
    if (const std::optional<DuplicateKey> duplicate = findDuplicateKey(json)) {
        return DocumentError{duplicate->path, QStringLiteral("key given twice"),
                             duplicate->position.line, duplicate->position.column};
    }
    if (!parsed.isObject()) {
        return fieldError(QString(), QStringLiteral("the document must be a JSON object"));
    }
    const QJsonObject root = parsed.object();
    // Format and version first: the keys of another format or of a newer
    // version would otherwise be reported as unknown.
    if (std::optional<DocumentError> error = checkFormat(root)) {
        return *error;
    }
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString& key = it.key();
        if (key != kFormatKey && key != kVersionKey && key != kDeviceKey && key != kSettingsKey) {
            return fieldError(key, QStringLiteral("unknown key"));
        }
    }
    ConfigurationDocument document;
    if (std::optional<DocumentError> error = readDevice(root.value(kDeviceKey), document.device)) {
        return *error;
    }
    if (std::optional<DocumentError> error =
            readSettings(root.value(kSettingsKey), document.given, document.settings)) {
        return *error;
    }
    return document;
}

QByteArray configurationDocumentJson(const DeviceInfo& device, const DeviceSettings& settings) {
    QByteArray out = "{\n";
    out += "  \"format\": " + jsonString(QLatin1StringView(kConfigurationFormat)) + ",\n";
    out += "  \"formatVersion\": " + QByteArray::number(kConfigurationFormatVersion) + ",\n";
    out += "  \"device\": {\n";
    out += "    \"port\": " + jsonString(device.port) + ",\n";
    out += "    \"firmware\": " + jsonString(device.firmware) + "\n";
    out += "  },\n";
    out += "  \"settings\": {\n";
    for (size_t i = 0; i < kSettingsKeyCount; ++i) {
        const SettingsKey key = kSettingsKeys[i];
        out += "    " + jsonString(settingsKeyName(key)) + ": " + settingsValueText(key, settings);
        out += i + 1 < kSettingsKeyCount ? ",\n" : "\n";
    }
    out += "  }\n";
    out += "}\n";
    return out;
}

std::optional<QString> writeConfigurationDocument(const QString& path, const DeviceInfo& device,
                                                  const DeviceSettings& settings) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    }
    // The flush is checked here because commit() ignores a flush that stops
    // part way (a full disk, a file size limit) and would put the truncated
    // document in place. Without a commit the save file removes its
    // temporary file when it goes out of scope.
    const QByteArray json = configurationDocumentJson(device, settings);
    if (file.write(json) != json.size() || !file.flush()) {
        return QStringLiteral("cannot write %1: the document could not be written completely")
            .arg(path);
    }
    if (!file.commit()) {
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    }
    return std::nullopt;
}
