#include "Output.h"

#include <QDateTime>
#include <QJsonDocument>
#include <cstdio>

void Output::message(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    const std::lock_guard lock(mutex_);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void Output::result(const QString& line, const QJsonObject& object) {
    write(json_ ? QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'
                : line.toUtf8() + '\n');
}

void Output::write(const QByteArray& bytes) {
    const std::lock_guard lock(mutex_);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

QString escapedCommand(const std::string& command) {
    QString text;
    for (const char byte : command) {
        if (byte == '\r') {
            text += QLatin1String("\\r");
        } else {
            text += QLatin1Char(byte);
        }
    }
    return text;
}

QString timestampNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}
