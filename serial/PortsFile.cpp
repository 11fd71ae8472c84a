#include "serial/PortsFile.h"

#include "serial/SerialLink.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace {

// A "#" begins a comment at the start of a line or after white space, so that
// a "#" inside a word stays part of it.
QString withoutComment(const QString& line) {
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == QLatin1Char('#') && (i == 0 || line[i - 1].isSpace())) {
            return line.left(i);
        }
    }
    return line;
}

// The n of "COMn", or -1 when the name is not of that form. A number too long
// to read is still a COM number, one out of range.
int32_t comNumberOf(const QString& name) {
    if (!name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) || name.size() == 3) {
        return -1;
    }
    const QString digits = name.mid(3);
    for (const QChar c : digits) {
        if (!c.isDigit() || c.unicode() > 127) {
            return -1;
        }
    }
    return digits.size() > 4 ? kPortCount + 1 : digits.toInt();
}

} // namespace

const PortMapping* PortsFile::find(int32_t comNumber) const {
    for (const PortMapping& mapping : mappings) {
        if (mapping.comNumber == comNumber) {
            return &mapping;
        }
    }
    return nullptr;
}

PortsFile parsePortsFile(const QString& text) {
    PortsFile file;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const int lineNumber = static_cast<int>(index) + 1;
        const QString line = withoutComment(lines[index]).trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            file.problems.push_back({lineNumber, PortsFileError::NotAMapping});
            continue;
        }
        const int32_t comNumber = comNumberOf(line.left(equals).trimmed());
        if (comNumber < 0) {
            file.problems.push_back({lineNumber, PortsFileError::BadPortName});
            continue;
        }
        if (comNumber < 1 || comNumber > kPortCount) {
            file.problems.push_back({lineNumber, PortsFileError::PortOutOfRange});
            continue;
        }
        const PortTargetParse parsed = parsePortTarget(line.mid(equals + 1));
        if (!parsed.target) {
            file.problems.push_back({lineNumber, PortsFileError::BadTarget, parsed.error});
            continue;
        }
        if (file.find(comNumber) != nullptr) {
            file.problems.push_back({lineNumber, PortsFileError::Duplicate});
            continue;
        }
        file.mappings.push_back({comNumber, *parsed.target, lineNumber});
    }
    return file;
}

QString portsFilePath() {
    const QString named = qEnvironmentVariable("NOLVANE_PORTS");
    if (!named.isEmpty()) {
        return named;
    }
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty()) {
        configHome = QDir::home().filePath(QStringLiteral(".config"));
    }
    return QDir(configHome).filePath(QStringLiteral("nolvane/ports.conf"));
}

PortsFile loadPortsFile() {
    const QString path = portsFilePath();
    QFile file(path);
    if (!file.exists()) {
        PortsFile empty;
        empty.path = path;
        return empty;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        PortsFile unreadable;
        unreadable.path = path;
        unreadable.problems.push_back({0, PortsFileError::Unreadable});
        return unreadable;
    }
    PortsFile parsed = parsePortsFile(QString::fromUtf8(file.readAll()));
    parsed.path = path;
    return parsed;
}
