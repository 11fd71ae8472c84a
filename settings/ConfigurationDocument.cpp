#include "settings/ConfigurationDocument.h"

#include "settings/JsonText.h"
#include "settings/SettingsFields.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QSaveFile>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Integers as the record holds them: every 32-bit value passes through the
// field's double exactly.
QByteArray settingsValueText(const SettingsField& field, const DeviceSettings& settings) {
    const double value = field.access.get(settings);
    if (field.kind == FieldKind::TimeBase) {
        return timeBaseText(value);
    }
    return QByteArray::number(static_cast<qint64>(value));
}

// The document's text, indented for people or on one line for programs; both
// hold the same keys in the same order with the same numbers.
QByteArray documentText(const DeviceInfo& device, const DeviceSettings& settings, bool indented) {
    const QByteArray colon = indented ? ": " : ":";
    const auto lineAt = [indented](int depth) {
        return indented ? '\n' + QByteArray(2 * depth, ' ') : QByteArray();
    };
    const auto member = [&](int depth, const char* key) {
        return lineAt(depth) + '"' + key + '"' + colon;
    };
    QByteArray out = "{";
    out += member(1, "format") + jsonString(QLatin1StringView(kConfigurationFormat)) + ',';
    out += member(1, "formatVersion") + QByteArray::number(kConfigurationFormatVersion) + ',';
    out += member(1, "device") + '{';
    out += member(2, "port") + jsonString(device.port) + ',';
    out += member(2, "firmware") + jsonString(device.firmware);
    out += lineAt(1) + "},";
    out += member(1, "settings") + '{';
    const char* separator = "";
    for (const SettingsField& field : settingsFields()) {
        out += separator + lineAt(2) + jsonString(QLatin1StringView(field.name)) + colon +
               settingsValueText(field, settings);
        separator = ",";
    }
    out += lineAt(1) + '}';
    out += lineAt(0) + "}\n";
    return out;
}

// How long a FIFO may go without a reader, or a reader or device without
// taking the document, before the write gives up.
constexpr int kStreamWaitMs = 10000;
constexpr int kReaderPollMs = 50;

// Writes everything to fd, which is non-blocking, waiting at most until
// deadline for room. Empty, or why it failed.
QString writeAll(int fd, const QByteArray& bytes, const QDeadlineTimer& deadline) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written > 0) {
            done += written;
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN) {
            return QString::fromLocal8Bit(std::strerror(errno));
        }
        pollfd entry{fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(deadline.remainingTime()));
        if (ready == 0 || deadline.hasExpired()) {
            return QStringLiteral("the document was not taken within %1 s")
                .arg(kStreamWaitMs / 1000);
        }
    }
    return QString();
}

// Writes into an existing FIFO or character device without creating,
// truncating, renaming or deleting anything. SIGPIPE, which a FIFO whose
// reader left would raise, is held back on this thread so that the write
// fails with EPIPE instead of ending the program.
std::optional<QString> writeIntoStream(const QString& path, mode_t kind, const QByteArray& json) {
    const QByteArray name = QFile::encodeName(path);
    const QDeadlineTimer deadline(kStreamWaitMs);
    int fd = -1;
    // Opened non-blocking: a FIFO without a reader would block the open for
    // ever, so a reader is waited for a bounded time instead.
    while ((fd = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)) < 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != ENXIO) {
            return QStringLiteral("cannot write %1: %2")
                .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (deadline.hasExpired()) {
            return QStringLiteral("cannot write %1: no program reads from the FIFO").arg(path);
        }
        ::poll(nullptr, 0, kReaderPollMs);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || (opened.st_mode & S_IFMT) != kind) {
        ::close(fd);
        return QStringLiteral("cannot write %1: it was replaced while it was opened").arg(path);
    }
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    QString error = writeAll(fd, json, deadline);
    if (::close(fd) != 0 && error.isEmpty()) {
        error = QString::fromLocal8Bit(std::strerror(errno));
    }
    // A SIGPIPE raised by this write is taken here, so that it does not
    // arrive once the mask is restored; one that was already pending before
    // stays pending.
    sigset_t pending;
    sigpending(&pending);
    if (!sigismember(&previous, SIGPIPE) && sigismember(&pending, SIGPIPE)) {
        const timespec noWait{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!error.isEmpty()) {
        return QStringLiteral("cannot write %1: %2").arg(path, error);
    }
    return std::nullopt;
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
    return documentText(device, settings, true);
}

QByteArray configurationDocumentLine(const DeviceInfo& device, const DeviceSettings& settings) {
    return documentText(device, settings, false);
}

std::optional<QString> writeConfigurationDocument(const QString& path, const DeviceInfo& device,
                                                  const DeviceSettings& settings) {
    const QByteArray json = configurationDocumentJson(device, settings);
    // What is at the path decides how it is written. A new path or a regular
    // file is replaced atomically. A FIFO or a character device is written
    // into, as a shell's redirection would: replacing it would delete a
    // reader's pipe or a system device. Anything else is refused. A symbolic
    // link counts as what it points to, as it does for the save file.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
            return writeIntoStream(path, status.st_mode & S_IFMT, json);
        }
        return QStringLiteral("cannot write %1: it is neither a regular file, a FIFO nor a "
                              "character device")
            .arg(path);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    }
    // The flush is checked here because commit() ignores a flush that stops
    // part way (a full disk, a file size limit) and would put the truncated
    // document in place. Without a commit the save file removes its
    // temporary file when it goes out of scope.
    if (file.write(json) != json.size() || !file.flush()) {
        return QStringLiteral("cannot write %1: the document could not be written completely")
            .arg(path);
    }
    if (!file.commit()) {
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    }
    return std::nullopt;
}
