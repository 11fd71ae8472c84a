#pragma once

#include "device/DeviceOperations.h"
#include "serial/PortScan.h"

#include <QString>
#include <vector>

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
    Answer answer = Answer::NoAnswer;
    // Why the port did not open (Busy, PermissionDenied, NotOpened).
    QString openError;
    // Who holds a busy port, where the system tells.
    qint64 holderPid = 0;
    QString holderProgram;
    device::Identification identification;
    // The device's type and drop mode, when it is a Nolvane and was read.
    device::Configuration configuration;
};

// What tells one device from another: a local device by its real path, so
// that a link and the path it leads to, or two links, are one device; a
// network port by its target.
QString deviceOf(const PortTarget& target);

// Every port COM1 to COM40 as the window lists it: a number the ports file
// maps at its target (a network port too), a number an unusable line claims
// with that line's refusal, any other number when its device in the table is
// present. Each is identified on a thread of its own with its own channel, so
// that the whole survey takes about as long as one identification (a network
// port's connect is bounded by kNetworkConnectMs). With readDevices, a
// Nolvane's configuration is read too. A device that several numbers lead
// to is asked once, and each of them shows its answer. In increasing port
// order.
std::vector<PortSurvey> surveyPorts(SerialTrace* trace, bool readDevices);
