#pragma once

#include "support/SimulatedDevice.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <vector>

// The real nolvane-cli, started as a child process against simulators in the
// test's process; the child finds them through the inherited
// NOLVANE_DEVICE_DIR.

// Bounds every run; a run that takes this long has hung.
constexpr int kCliRunLimitMs = 60000;

struct CliRun {
    int exitCode = -1;
    // The child's process id while it ran.
    qint64 pid = 0;
    QByteArray out;
    QByteArray err;

    // Standard output as JSON lines.
    std::vector<QJsonObject> jsonLines() const;
    // The JSON line of one port.
    QJsonObject lineOf(const char* port) const;
};

// The executable under test, for a test that starts it itself (to signal it,
// or to give it another standard output).
QString cliPath();

CliRun runCli(const QStringList& arguments,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The limit on open files a child starts with: soft and hard.
struct OpenFilesLimit {
    unsigned long soft = 0;
    unsigned long hard = 0;
};
// runCli with the child's limit on open files set before it starts, as a
// shell's ulimit would.
CliRun runCliWithOpenFilesLimit(const QStringList& arguments, OpenFilesLimit limit);
// Starts the child with that limit (for a test that watches it run).
void startCliWithOpenFilesLimit(QProcess& process, const QStringList& arguments,
                                OpenFilesLimit limit);

// The exit status and both outputs, for a failed assertion's message.
std::string describe(const CliRun& run);

// Simulated devices of one type and drop mode, or with one fault or version reply.
sim::Options inverse(int dropMode);
sim::Options upright();
sim::Options withFault(sim::Fault fault);
sim::Options answering(const char* versionReply);

// Whether every command the simulator received was a query.
bool allQueries(const std::vector<std::string>& commands);
bool contains(const std::vector<std::string>& commands, const std::string& command);

// Writes a file into dir and returns its path.
QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& text);

// A valid document for an inverse device in manual mode.
QByteArray manualDocument(const char* settings);
