#include "clisupport/CliProcess.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/resource.h>

std::vector<QJsonObject> CliRun::jsonLines() const {
    std::vector<QJsonObject> objects;
    for (const QByteArray& line : out.split('\n')) {
        if (!line.isEmpty()) {
            objects.push_back(QJsonDocument::fromJson(line).object());
        }
    }
    return objects;
}

QJsonObject CliRun::lineOf(const char* port) const {
    for (const QJsonObject& object : jsonLines()) {
        if (object.value(QStringLiteral("port")).toString() == QLatin1String(port)) {
            return object;
        }
    }
    return {};
}

QString cliPath() {
    return QStringLiteral(NOLVANE_CLI_PATH);
}

namespace {

CliRun waitForCli(QProcess& process, const QStringList& arguments) {
    CliRun run;
    if (!process.waitForStarted(kCliRunLimitMs)) {
        ADD_FAILURE() << "nolvane-cli did not start: " << process.errorString().toStdString();
        return run;
    }
    run.pid = process.processId();
    if (!process.waitForFinished(kCliRunLimitMs)) {
        process.kill();
        process.waitForFinished(kCliRunLimitMs);
        ADD_FAILURE() << "nolvane-cli did not end: " << arguments.join(' ').toStdString();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

CliRun runCli(const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(NOLVANE_CLI_PATH), arguments);
    return waitForCli(process, arguments);
}

void startCliWithOpenFilesLimit(QProcess& process, const QStringList& arguments,
                                OpenFilesLimit limit) {
    // Runs in the child between fork and exec: setrlimit only.
    process.setChildProcessModifier([limit] {
        const rlimit wanted{static_cast<rlim_t>(limit.soft), static_cast<rlim_t>(limit.hard)};
        ::setrlimit(RLIMIT_NOFILE, &wanted);
    });
    process.start(QStringLiteral(NOLVANE_CLI_PATH), arguments);
}

CliRun runCliWithOpenFilesLimit(const QStringList& arguments, OpenFilesLimit limit) {
    QProcess process;
    startCliWithOpenFilesLimit(process, arguments, limit);
    return waitForCli(process, arguments);
}

std::string describe(const CliRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\nstdout:\n" + run.out.toStdString() +
           "\nstderr:\n" + run.err.toStdString();
}

sim::Options inverse(int dropMode) {
    sim::Options options;
    options.operatingMode = 1;
    options.dropMode = dropMode;
    return options;
}

sim::Options upright() {
    sim::Options options;
    options.operatingMode = 0;
    options.dropMode = 0;
    return options;
}

sim::Options withFault(sim::Fault fault) {
    sim::Options options;
    options.fault = fault;
    return options;
}

sim::Options answering(const char* versionReply) {
    sim::Options options;
    options.versionReply = versionReply;
    return options;
}

bool allQueries(const std::vector<std::string>& commands) {
    for (const std::string& command : commands) {
        if (command.empty() || command.front() != '?') {
            return false;
        }
    }
    return true;
}

bool contains(const std::vector<std::string>& commands, const std::string& command) {
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& text) {
    const QString path = dir.filePath(QLatin1String(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

QByteArray manualDocument(const char* settings) {
    return QByteArray(R"({"format": "nolvane-configuration", "formatVersion": 1, "settings": {)") +
           settings + "}}";
}
