#pragma once

#include "serial/NetworkPort.h"

#include <QString>
#include <QtGlobal>

// What the last open of a serial channel found, for the operator: why it
// failed and what it tried. After a successful open only target is set.
struct OpenFailure {
    // The operating system's reason, or the ports file's problem.
    QString error;
    // The device path or network target that the open tried; the ports file's
    // path when a line of it refused the open.
    QString target;
    // Whether the open was refused for lack of permission.
    bool permissionDenied = false;
    // Why the open of a network port failed; None for a local port.
    NetworkPort::Failure networkFailure = NetworkPort::Failure::None;
    // Whether an unusable line of the ports file (or an unreadable ports
    // file) refused the open; error says which and why.
    bool refusedByPortsFile = false;
    // Whether the device was held by another open of it.
    bool busy = false;
    // Who holds a busy device, where the system tells: its process id and
    // program name; 0 and empty otherwise.
    qint64 holderPid = 0;
    QString holderProgram;
    // The lock file of another program that holds a busy device; empty when
    // the device's own lock (this tool's) or its driver refused the open.
    QString lockFile;
    // Whether the process or the system had no file descriptor left for the
    // open; error gives the system's reason.
    bool outOfDescriptors = false;
};
