#pragma once

#include "serial/BoundedFile.h"
#include "serial/PortTarget.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// The ports file maps COM numbers to targets, one "COMn = TARGET" a line, for
// example "COM3 = rfc2217://lab-pi:4001". White space around the parts does
// not matter, nor the case of "COM"; a "#" at the start of a line or after
// white space begins a comment, and blank lines are ignored. A line that
// cannot be used is reported and left out; the others still apply. A COM
// number belongs to the first line that names it, whether that line can be
// used or not: a typo must not send the port's traffic to the device the
// number would otherwise stand for.
struct PortMapping {
    int32_t comNumber = 0;
    PortTarget target;
    // Line in the file, from 1.
    int line = 0;
};

enum class PortsFileError {
    // Neither blank, comment nor "NAME = TARGET".
    NotAMapping,
    // A name other than COMn.
    BadPortName,
    // COMn with n outside 1..kPortCount.
    PortOutOfRange,
    // A COM number mapped on an earlier line; the earlier line applies.
    Duplicate,
    // The target cannot be read; targetError says why.
    BadTarget,
    // The file exists but cannot be read; fileRead says why.
    Unreadable,
};

struct PortsFileProblem {
    int line = 0;
    PortsFileError error = PortsFileError::NotAMapping;
    PortTargetError targetError = PortTargetError::None;
    // The COM number the line names, 0 when it names none in 1..kPortCount.
    int32_t comNumber = 0;
    // Why the file was not read, for Unreadable.
    FileRead fileRead;
};

struct PortsFile {
    // Where the file was looked for; empty when no location is known.
    QString path;
    std::vector<PortMapping> mappings;
    std::vector<PortsFileProblem> problems;

    // The mapping of COMn, or nullptr when the number is not mapped.
    const PortMapping* find(int32_t comNumber) const;
    // The unusable line that COMn belongs to, or nullptr when none claims it.
    // While the file cannot be read, that problem claims every number: the
    // file may map any of them.
    const PortsFileProblem* badLineOf(int32_t comNumber) const;
    // The unusable lines that a COM number belongs to, one a number, in the
    // file's order.
    std::vector<const PortsFileProblem*> badLines() const;
    // Whether any line, usable or not, claims COMn.
    bool claims(int32_t comNumber) const;
};

// The problem in English with its place: "ports file PATH, line 3: ..." or
// "ports file PATH: ...".
QString describePortsFileProblem(const QString& path, const PortsFileProblem& problem);

// Reads the text of a ports file.
PortsFile parsePortsFile(const QString& text);

// The file named by NOLVANE_PORTS, otherwise nolvane/ports.conf in
// $XDG_CONFIG_HOME (by default ~/.config).
QString portsFilePath();
// Reads the ports file; a missing file maps nothing and is no problem.
PortsFile loadPortsFile();

// At most this many problems are told one by one, then how many more there
// are, so that a file of nonsense cannot flood the operator's screen.
constexpr int kShownPortsFileProblems = 20;
// The file's problems as describePortsFileProblem words them, the first
// kShownPortsFileProblems and then a line that counts the rest.
QStringList describePortsFileProblems(const PortsFile& file);

// Where COMn leads, as every program resolves it: the ports file's mapping
// comes before the table; a number that an unusable line of the file claims
// is refused rather than taken from the table, which may lead to another
// device; any other number is its device in the table (an empty path for a
// number outside 1..kPortCount).
struct ComPortResolution {
    PortTarget target;
    // The ports file's problem as describePortsFileProblem words it, when a
    // line of it refuses the number; empty otherwise.
    QString refusal;
    // The ports file's path, when refused.
    QString portsFile;
    // When the file itself could not be read, the system's error number and
    // reason (0 and empty otherwise), so that an open can tell a process
    // short of file descriptors from a bad file.
    int unreadableError = 0;
    QString unreadableReason;

    bool operator==(const ComPortResolution&) const = default;
};
ComPortResolution resolveComPort(const PortsFile& ports, int32_t comNumber);
