#pragma once

#include "device/DeviceOperations.h"
#include "serial/OpenFailure.h"
#include "serial/PortTarget.h"

#include <iterator>

// What a probe found at a port, one value of nolvane_port_state. Every reason
// of the core for a port that could not be used maps onto one of them here,
// in one place.
enum class PortState {
    Ok,
    Absent,
    Denied,
    Busy,
    NoAnswer,
    NotNolvane,
    InvalidReply,
    Unreachable,
    BadMapping,
};

inline constexpr PortState kPortStates[] = {
    PortState::Ok,           PortState::Absent,      PortState::Denied,
    PortState::Busy,         PortState::NoAnswer,    PortState::NotNolvane,
    PortState::InvalidReply, PortState::Unreachable, PortState::BadMapping,
};
inline constexpr size_t kPortStateCount = std::size(kPortStates);

// The state's label value: "ok", "no_answer", ...
const char* portStateName(PortState state);

class SerialLink;

// Why an open failed, as a state: a line of the ports file that refused it
// is bad_mapping, a refused permission denied, a device held by another
// program busy, a network port that could not be reached and an exporter
// short of file descriptors (it cannot reach the device) unreachable, and
// any other failure (no such device, the device gone) absent.
PortState stateOfOpenFailure(const OpenFailure& failure);

// What the answer to the identification says about an opened port: a
// network server that says another client holds its port is busy, one that
// ended the connection before the device answered unreachable, no answer
// no_answer, another device not_nolvane; ok for a Nolvane.
PortState stateOfIdentification(const PortTarget& target, const SerialLink& link,
                                const device::Identification& identification);
