#pragma once

#include "device/DeviceOperations.h"
#include "serial/PortScan.h"

#include <QString>
#include <vector>

class SerialTrace;

// What answers on one present port.
struct PortSurvey {
    enum class Answer { Nolvane, NotNolvane, Busy, PermissionDenied, NoAnswer };

    PortInfo port;
    Answer answer = Answer::NoAnswer;
    // Why the port did not open (Busy, PermissionDenied).
    QString openError;
    device::Identification identification;
    // The device's type and drop mode, when it is a Nolvane and was read.
    device::Configuration configuration;
};

// Every present port COM1 to COM40, each identified on a thread of its own
// with its own channel, so that the whole survey takes about as long as one
// identification. With readDevices, a Nolvane's configuration is read too.
// In increasing port order.
std::vector<PortSurvey> surveyPorts(SerialTrace* trace, bool readDevices);
