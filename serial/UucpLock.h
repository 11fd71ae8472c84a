#pragma once

#include <QString>
#include <QtGlobal>

// The lock files that serial programs keep for the devices they hold, one per
// device in the system's lock directory, named LCK..<name> and holding the
// holder's process id in ASCII: "%10d\n" as minicom, lockdev and ser2net write
// it, or "PID\nprogram\n..." as Qt programs (this tool among them) do.

// The system's lock directory (Debian's /var/lock is a link to it).
inline constexpr char kLockDirectory[] = "/run/lock";
// The longest name a file may have there.
constexpr int kMaxLockNameBytes = 255;

// The name of the lock file that this tool keeps while it holds the device at
// devicePath, its real path: the path without a leading /dev/, every slash an
// underscore ("LCK..ttyUSB0", "LCK..pts_3"). QSerialPort writes it on the open
// and removes it on the close.
QString ownLockName(const QString& devicePath);

// The program of the running process pid as the system names it, fit to show
// (anything unprintable replaced); empty when the system does not tell.
QString holderProgramName(qint64 pid);

// What the lock files of a device say about who holds it.
struct LockFileHolder {
    enum class State {
        // No lock file, or only locks of processes that have ended.
        Free,
        // A lock file names a process that is running.
        Held,
        // A lock file exists but names no process: its holder cannot be told
        // from it, so it is honoured.
        Unreadable,
        // A lock file could not be looked at for want of file descriptors.
        NoDescriptors,
    };
    State state = State::Free;
    // The lock file that decided it.
    QString file;
    // The holder's process id, and its program as the lock file or else the
    // system names it (anything unprintable replaced); for Held only.
    qint64 pid = 0;
    QString program;
    // The system's reason, for NoDescriptors.
    QString reason;
};

// Looks at the lock files that other programs may keep for the device opened
// as openedPath whose real path is devicePath: this tool's own name for it,
// the device's name in /dev, the name of the link it was opened by, and Qt's
// name for that link. The first lock that holds the device is returned. A lock
// of a process that has ended is passed over (the open takes it over under
// this tool's own name); no lock file is changed or removed here.
LockFileHolder findLockHolder(const QString& openedPath, const QString& devicePath);
