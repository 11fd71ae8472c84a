#pragma once

#include "device/DeviceOperations.h"
#include "serial/PortScan.h"

#include <QString>
#include <vector>

class SerialLink;
class SerialTrace;

// What answers on one port: a present one of the device table or one that
// the ports file names.
struct PortSurvey {
    enum class Answer { Nolvane, NotNolvane, Busy, PermissionDenied, NoAnswer, NotOpened };

    // For a mapped port, path is its target as written.
    PortInfo port;
    // Where the port leads; what a line of the ports file refuses is not
    // opened at all.
    PortTarget target;
    QString refusal;
    // Whether the ports file names the number (a mapping or a line that
    // cannot be used): the lab declared a dispenser there.
    bool declared = false;
    Answer answer = Answer::NoAnswer;
    // Why the port did not open (Busy, PermissionDenied, NotOpened); for a
    // network port that its server calls busy, the server's words.
    QString openError;
    // Who holds a busy port, where the system tells.
    qint64 holderPid = 0;
    QString holderProgram;
    device::Identification identification;
    // The device's type and drop mode, when it is a Nolvane and was read.
    device::Configuration configuration;
};

// What a run over every port makes of a surveyed one.
enum class Standing {
    // A Nolvane answered: the run takes it.
    Dispenser,
    // Another device answered on a port that the ports file does not name:
    // no dispenser is there.
    Other,
    // A port of the device table that the ports file does not name opened
    // and did not answer, as an on-board UART with nothing attached does:
    // named, but no failure of the run.
    Silent,
    // A dispenser may be behind it and it could not be checked: a port the
    // ports file names that did not answer as a Nolvane, a port held or
    // refused (a device is there), one that did not open. Named, and a
    // failure of the run.
    Unchecked,
};
Standing standingOf(const PortSurvey& entry);

// Whether a network port's server said that another client holds its port
// (ser2net's "Port already in use", see NetworkPort::isBusyNotice), as the
// reply to the identification or as the reason it ended the connection,
// rather than a device answering.
bool serverSaysBusy(const PortTarget& target, const SerialLink& link,
                    const device::Identification& identification);

// What tells one device from another: a local device by its real path, so
// that a link and the path it leads to, or two links, are one device; a
// network port by its target.
QString deviceOf(const PortTarget& target);

// Every port COM1 to COM40 as the window lists it: a number the ports file
// maps at its target (a network port too), a number an unusable line claims
// with that line's refusal, any other number when its device in the table is
// present. Each is identified on a thread of its own with its own channel, so
// that the whole survey takes about as long as one identification (a network
// port's connect is bounded by kNetworkConnectMs; a device another open
// holds is waited for up to kBusyWaitMs, as by serialOpenWithRetries). With readDevices, a
// Nolvane's configuration is read too. A device that several numbers lead
// to is asked once, and each of them shows its answer. In increasing port
// order.
std::vector<PortSurvey> surveyPorts(SerialTrace* trace, bool readDevices);
