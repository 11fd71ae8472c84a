#pragma once

#include "serial/PortTarget.h"

#include <QString>
#include <cstdint>
#include <vector>

// The ports file maps COM numbers to targets, one "COMn = TARGET" a line, for
// example "COM3 = rfc2217://lab-pi:4001". White space around the parts does
// not matter, nor the case of "COM"; a "#" at the start of a line or after
// white space begins a comment, and blank lines are ignored. A line that
// cannot be used is reported and left out; the others still apply.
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
    // The file exists but cannot be read.
    Unreadable,
};

struct PortsFileProblem {
    int line = 0;
    PortsFileError error = PortsFileError::NotAMapping;
    PortTargetError targetError = PortTargetError::None;
};

struct PortsFile {
    // Where the file was looked for; empty when no location is known.
    QString path;
    std::vector<PortMapping> mappings;
    std::vector<PortsFileProblem> problems;

    // The mapping of COMn, or nullptr when the number is not mapped.
    const PortMapping* find(int32_t comNumber) const;
};

// Reads the text of a ports file.
PortsFile parsePortsFile(const QString& text);

// The file named by NOLVANE_PORTS, otherwise nolvane/ports.conf in
// $XDG_CONFIG_HOME (by default ~/.config).
QString portsFilePath();
// Reads the ports file; a missing file maps nothing and is no problem.
PortsFile loadPortsFile();
