#include "PortState.h"

const char* portStateName(PortState state) {
    switch (state) {
    case PortState::Ok:
        return "ok";
    case PortState::Absent:
        return "absent";
    case PortState::Denied:
        return "denied";
    case PortState::Busy:
        return "busy";
    case PortState::NoAnswer:
        return "no_answer";
    case PortState::NotNolvane:
        return "not_nolvane";
    case PortState::InvalidReply:
        return "invalid_reply";
    case PortState::Unreachable:
        return "unreachable";
    case PortState::BadMapping:
        break;
    }
    return "bad_mapping";
}

PortState stateOfOpenFailure(const OpenFailure& failure) {
    if (failure.refusedByPortsFile) {
        return PortState::BadMapping;
    }
    if (failure.permissionDenied) {
        return PortState::Denied;
    }
    if (failure.busy) {
        return PortState::Busy;
    }
    if (failure.networkFailure != NetworkPort::Failure::None) {
        return PortState::Unreachable;
    }
    return PortState::Absent;
}
