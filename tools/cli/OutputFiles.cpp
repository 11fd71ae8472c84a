#include "cli/OutputFiles.h"

#include "cli/CliText.h"
#include "serial/ComPorts.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Links followed no further than the kernel follows them.
constexpr int kLinkLimit = 40;

// Whether the stream is a regular file and the same file as path.
bool streamIsFile(int fd, const QString& path) {
    struct stat stream {};
    struct stat file {};
    if (::fstat(fd, &stream) != 0 || !S_ISREG(stream.st_mode)) {
        return false;
    }
    if (::stat(QFile::encodeName(path).constData(), &file) != 0) {
        return false;
    }
    return stream.st_dev == file.st_dev && stream.st_ino == file.st_ino;
}

// The ports whose documents export may write.
std::vector<Target> exportedPorts(const Invocation& invocation) {
    if (!invocation.all) {
        return invocation.ports;
    }
    std::vector<Target> ports;
    for (int number = 1; number <= kPortCount; ++number) {
        ports.push_back(Target{QStringLiteral("COM%1").arg(number), {}, {}});
    }
    return ports;
}

} // namespace

QString exportPath(const QString& pattern, const Target& target) {
    QString path = pattern;
    return path.replace(QLatin1String("{port}"),
                        target.label.mid(target.label.lastIndexOf(QLatin1Char('/')) + 1));
}

QString fileIdentity(const QString& path) {
    QFileInfo info(path);
    if (info.exists()) {
        return info.canonicalFilePath();
    }
    for (int link = 0; link < kLinkLimit && info.isSymLink(); ++link) {
        info = QFileInfo(info.symLinkTarget());
    }
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

std::optional<QString> outputOfTrace(const Invocation& invocation) {
    const QString trace = invocation.traceFile;
    if (trace.isEmpty()) {
        return std::nullopt;
    }
    if (streamIsFile(STDOUT_FILENO, trace)) {
        return text(Text::StandardOutput);
    }
    if (streamIsFile(STDERR_FILENO, trace)) {
        return text(Text::StandardError);
    }
    if (invocation.command != Command::Export || invocation.outputFile.isEmpty()) {
        return std::nullopt;
    }
    const QString traceIdentity = fileIdentity(trace);
    for (const Target& target : exportedPorts(invocation)) {
        const QString path = exportPath(invocation.outputFile, target);
        if (fileIdentity(path) == traceIdentity) {
            return path;
        }
    }
    return std::nullopt;
}
