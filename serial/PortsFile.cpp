#include "serial/PortsFile.h"

#include "serial/ComPorts.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <array>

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

const PortsFileProblem* PortsFile::badLineOf(int32_t comNumber) const {
    for (const PortsFileProblem& problem : problems) {
        if (problem.error == PortsFileError::Unreadable) {
            return &problem;
        }
        if (problem.comNumber == comNumber && problem.error != PortsFileError::Duplicate) {
            return &problem;
        }
    }
    return nullptr;
}

std::vector<const PortsFileProblem*> PortsFile::badLines() const {
    std::vector<const PortsFileProblem*> lines;
    for (const PortsFileProblem& problem : problems) {
        if (problem.comNumber > 0 && problem.error != PortsFileError::Duplicate) {
            lines.push_back(&problem);
        }
    }
    return lines;
}

bool PortsFile::claims(int32_t comNumber) const {
    return find(comNumber) != nullptr || badLineOf(comNumber) != nullptr;
}

PortsFile parsePortsFile(const QString& text) {
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    PortsFile file;
    // Which numbers earlier lines named, so that a file of a million lines
    // is read in one pass.
    std::array<bool, kPortCount + 1> claimedBefore{};
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const int lineNumber = static_cast<int>(index) + 1;
        const QString line = withoutComment(lines[index]).trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Without "=", the first word still tells which port the line meant.
        const QString name =
            equals < 0 ? line.section(whiteSpace, 0, 0) : line.left(equals).trimmed();
        const int32_t comNumber = comNumberOf(name);
        const int32_t claimed = comNumber >= 1 && comNumber <= kPortCount ? comNumber : 0;
        const bool firstClaim = claimed != 0 && !claimedBefore[static_cast<size_t>(claimed)];
        if (claimed != 0) {
            claimedBefore[static_cast<size_t>(claimed)] = true;
        }
        const auto reject = [&](PortsFileError error, PortTargetError targetError) {
            PortsFileProblem problem;
            problem.line = lineNumber;
            problem.error = error;
            problem.targetError = targetError;
            problem.comNumber = claimed;
            file.problems.push_back(problem);
        };
        if (claimed != 0 && !firstClaim) {
            reject(PortsFileError::Duplicate, PortTargetError::None);
            continue;
        }
        if (equals < 0) {
            reject(PortsFileError::NotAMapping, PortTargetError::None);
            continue;
        }
        if (comNumber < 0) {
            reject(PortsFileError::BadPortName, PortTargetError::None);
            continue;
        }
        if (claimed == 0) {
            reject(PortsFileError::PortOutOfRange, PortTargetError::None);
            continue;
        }
        const PortTargetParse parsed = parsePortTarget(line.mid(equals + 1));
        if (!parsed.target) {
            reject(PortsFileError::BadTarget, parsed.error);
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
    const FileRead read = readBoundedFile(path);
    if (read.error == FileReadError::Missing) {
        PortsFile empty;
        empty.path = path;
        return empty;
    }
    if (!read.ok()) {
        PortsFile unreadable;
        unreadable.path = path;
        PortsFileProblem problem;
        problem.error = PortsFileError::Unreadable;
        problem.fileRead = read;
        unreadable.problems.push_back(problem);
        return unreadable;
    }
    PortsFile parsed = parsePortsFile(QString::fromUtf8(read.bytes));
    parsed.path = path;
    return parsed;
}

namespace {

QString targetErrorText(PortTargetError error) {
    switch (error) {
    case PortTargetError::Empty:
        return QStringLiteral("no target after \"=\"");
    case PortTargetError::UnknownScheme:
        return QStringLiteral("unknown scheme (tcp:// and rfc2217:// are known)");
    case PortTargetError::MissingHost:
        return QStringLiteral("no host before the port");
    case PortTargetError::MissingPort:
        return QStringLiteral("no \":PORT\" after the host");
    case PortTargetError::BadPort:
        return QStringLiteral("the port is not a number from 1 to 65535");
    case PortTargetError::BadAddress:
        return QStringLiteral("not an IPv6 address in brackets");
    case PortTargetError::RelativePath:
        return QStringLiteral("a device path must start with \"/\"");
    case PortTargetError::None:
        break;
    }
    return QStringLiteral("not a target");
}

QString problemText(const PortsFileProblem& problem) {
    switch (problem.error) {
    case PortsFileError::NotAMapping:
        return QStringLiteral("not of the form \"COMn = TARGET\"");
    case PortsFileError::BadPortName:
        return QStringLiteral("the name is not COMn");
    case PortsFileError::PortOutOfRange:
        return QStringLiteral("only COM1 to COM%1 exist").arg(kPortCount);
    case PortsFileError::Duplicate:
        return QStringLiteral("COM%1 is named on an earlier line, which applies")
            .arg(problem.comNumber);
    case PortsFileError::BadTarget:
        return targetErrorText(problem.targetError);
    case PortsFileError::Unreadable:
        break;
    }
    return describeFileReadError(problem.fileRead);
}

} // namespace

QString describePortsFileProblem(const QString& path, const PortsFileProblem& problem) {
    if (problem.error == PortsFileError::Unreadable) {
        return QStringLiteral("ports file %1: %2").arg(path, problemText(problem));
    }
    return QStringLiteral("ports file %1, line %2: %3")
        .arg(path)
        .arg(problem.line)
        .arg(problemText(problem));
}

QStringList describePortsFileProblems(const PortsFile& file) {
    QStringList lines;
    for (const PortsFileProblem& problem : file.problems) {
        if (lines.size() == kShownPortsFileProblems) {
            lines.append(QStringLiteral("ports file %1: %2 more problems")
                             .arg(file.path)
                             .arg(file.problems.size() - kShownPortsFileProblems));
            break;
        }
        lines.append(describePortsFileProblem(file.path, problem));
    }
    return lines;
}

ComPortResolution resolveComPort(const PortsFile& ports, int32_t comNumber) {
    ComPortResolution resolution;
    if (const PortMapping* mapping = ports.find(comNumber)) {
        resolution.target = mapping->target;
    } else if (const PortsFileProblem* problem = ports.badLineOf(comNumber)) {
        resolution.refusal = describePortsFileProblem(ports.path, *problem);
        resolution.portsFile = ports.path;
        if (problem->error == PortsFileError::Unreadable) {
            resolution.unreadableError = problem->fileRead.systemError;
            resolution.unreadableReason = problem->fileRead.systemReason;
        }
    } else {
        resolution.target.path = serialDevicePath(comNumber);
    }
    return resolution;
}
