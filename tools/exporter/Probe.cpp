#include "exporter/Probe.h"

#include "device/PortSurvey.h"
#include "device/ReplyValidity.h"
#include "serial/OpenWithRetries.h"
#include "serial/PortsFile.h"
#include "serial/SerialLink.h"

#include <algorithm>
#include <chrono>

namespace {

// A status reply the command line's reply rules take as its field's value.
template <typename T>
bool valid(const device::Reply<T>& reply, device::ReplyField field, DropMode dropMode) {
    return reply.value && device::replyValid(field, reply.text, dropMode);
}

// Whether every status reply the metrics take came and is a valid value of
// its field, as the command line's watch checks them.
PortState statusState(const device::StatusReplies& status, DropMode dropMode) {
    const bool interval = dropMode == DropMode::Interval;
    const bool answered = status.status.answered && status.dropCounter.answered &&
                          status.error.answered && (!interval || status.intervalState.answered);
    if (!answered) {
        return PortState::NoAnswer;
    }
    using device::ReplyField;
    const bool values =
        valid(status.status, ReplyField::Status, dropMode) &&
        valid(status.dropCounter, ReplyField::DropCounter, dropMode) &&
        valid(status.error, ReplyField::Error, dropMode) &&
        (!interval || valid(status.intervalState, ReplyField::IntervalState, dropMode));
    return values ? PortState::Ok : PortState::InvalidReply;
}

void readDevice(ProbeResult& result, SerialLink& link, const PortTarget& target,
                const ConfigurationDocument* document) {
    result.identification = device::identify(link);
    result.state = stateOfIdentification(target, link, result.identification);
    if (result.state != PortState::Ok) {
        return;
    }
    // The read-back first: its drop mode, checked, says which status replies
    // the poll asks for.
    result.configuration = device::readConfiguration(link);
    if (result.configuration.unanswered > 0) {
        result.state = PortState::NoAnswer;
        return;
    }
    if (device::firstInvalidReply(result.configuration) != nullptr) {
        result.state = PortState::InvalidReply;
        return;
    }
    const DropMode dropMode = result.configuration.settings.dropMode;
    result.status = device::pollStatus(
        link, [dropMode](const device::StatusReplies&) { return dropMode == DropMode::Interval; });
    result.state = statusState(result.status, dropMode);
    if (result.state == PortState::Ok && document != nullptr) {
        result.differences = configurationDifferences(*document, result.configuration.settings,
                                                      result.configuration.firmwareVersion);
    }
}

} // namespace

bool ProbeResult::dispensing() const {
    if (configuration.settings.dropMode == DropMode::Interval) {
        return status.intervalState.value.value_or(0) == 1;
    }
    return status.status.value.value_or(0) == 1;
}

ProbeResult probePort(int32_t comNumber, const ConfigurationDocument* document, DeviceLocks& locks,
                      DeviceLocks::Clock::time_point deadline,
                      std::atomic<PortState>& stateIfLate) {
    stateIfLate = PortState::Busy;
    ProbeResult result;
    const ComPortResolution resolution = resolveComPort(loadPortsFile(), comNumber);
    if (!resolution.refusal.isEmpty()) {
        result.state = PortState::BadMapping;
        return result;
    }
    const DeviceLocks::Hold hold = locks.acquire(deviceOf(resolution.target), deadline);
    if (!hold.held()) {
        result.state = PortState::Busy;
        return result;
    }
    SerialLink link;
    // A device that the command line or the window holds for a moment is
    // asked again for a short while (kBusyWaitMs) before it counts as busy,
    // but not past the deadline: the last retry's pause is kept in it.
    stateIfLate = resolution.target.isNetwork() ? PortState::Unreachable : PortState::Absent;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - DeviceLocks::Clock::now())
            .count();
    const int busyWaitMs =
        static_cast<int>(std::clamp<long long>(left - kBusyRetryMs, 0, kBusyWaitMs));
    if (!serialOpenWithRetries(link, resolution.target, busyWaitMs)) {
        result.state = stateOfOpenFailure(link.lastOpenFailure());
        return result;
    }
    stateIfLate = PortState::NoAnswer;
    readDevice(result, link, resolution.target, document);
    serialClose(link);
    return result;
}
