#include "exporter/PortState.h"

#include "device/PortSurvey.h"
#include "serial/SerialLink.h"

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
    if (failure.networkFailure != NetworkPort::Failure::None || failure.outOfDescriptors) {
        return PortState::Unreachable;
    }
    return PortState::Absent;
}

PortState stateOfIdentification(const PortTarget& target, const SerialLink& link,
                                const device::Identification& identification) {
    if (serverSaysBusy(target, link, identification)) {
        return PortState::Busy;
    }
    if (!identification.answered) {
        return link.lossReason() != NetworkPort::Failure::None ? PortState::Unreachable
                                                               : PortState::NoAnswer;
    }
    return identification.isNolvane ? PortState::Ok : PortState::NotNolvane;
}
