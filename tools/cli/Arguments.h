#pragma once

#include "cli/CliText.h"
#include "serial/PortTarget.h"
#include "serial/PortsFile.h"
#include "settings/ConfigurationCheck.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

enum class Command {
    Ports,
    Show,
    Export,
    Apply,
    Diff,
    Set,
    Save,
    Start,
    Stop,
    Zero,
    FactoryReset,
    Watch,
    History,
    Restore
};

// A port as the operator named it ("COM9", a device path, or a network port)
// and where it leads: a device path (absolute) or a network target; nowhere
// for a refused COM number.
struct Target {
    QString label;
    PortTarget port;
    // Why the port cannot be opened, known once its COM number is resolved:
    // a COM number that an unusable line of the ports file claims. Empty
    // otherwise.
    QString refusal;
    // The n of a port named COMn, which resolveComTargets resolves; 0 for a
    // port named by its path or network target.
    int32_t comNumber = 0;
};

// What one run of the program is asked to do.
struct Invocation {
    Command command = Command::Ports;
    std::vector<Target> ports;
    bool all = false;
    bool json = false;
    QString traceFile;
    // export
    QString outputFile;
    // apply and diff
    QString documentFile;
    // set
    std::vector<std::pair<SettingsKey, double>> assignments;
    // apply and set
    bool save = false;
    bool dryRun = false;
    bool changeType = false;
    // factory-reset
    bool yes = false;
    // watch: the number of polls, 0 for no end
    int count = 0;
    // every command that changes a device: no change history records
    bool noHistory = false;
    // history: the records from this time on (invalid for all), or the
    // chain's check instead
    QDateTime since;
    bool verify = false;
    // restore: the change whose configuration before it is sent (empty for
    // the port's last change), and whether its refusals are overridden
    QString restoreId;
    bool force = false;
};

// --help, of the program (no command) or of one command.
struct HelpRequest {
    std::optional<Command> command;
};

// The help of the program (no command) or of one command.
Text helpOf(std::optional<Command> command);

// --version: the program's name and version.
struct VersionRequest {};

struct UsageError {
    QString message;
};

// Reads the arguments after the program's name. Options may come before or
// after the command; a value follows its option or is joined to it by "=".
// --help wins over --version, and both over everything else but an unknown
// command or option.
std::variant<Invocation, HelpRequest, VersionRequest, UsageError>
parseArguments(const QStringList& arguments);

// Whether the arguments ask for --json, read as parseArguments reads them so
// far as they can be read, so that even a usage error can answer in JSON.
bool asksForJson(const QStringList& arguments);

// The port named "COM1" to "COM40" (any case; where it leads is left to
// resolveComTargets), a network port ("tcp://HOST:PORT",
// "rfc2217://HOST:PORT"), or a device path (anything else with a "/", a
// relative one taken from the current directory); nothing for any other
// text. No file is read.
std::optional<Target> targetNamed(const QString& name);

// Gives each port named COMn where the ports file leads it, else its device
// in the table, as resolveComPort resolves it; a COM number that an unusable
// line of the file claims keeps its refusal.
void resolveComTargets(std::vector<Target>& targets, const PortsFile& ports);
