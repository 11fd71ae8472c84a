#pragma once

#include "device/ConfigurationDifference.h"
#include "device/DeviceOperations.h"
#include "exporter/DeviceLocks.h"
#include "exporter/PortState.h"
#include "settings/ConfigurationDocument.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

// What one probe of a port found. Only what the device answered and the
// reply rules accepted is kept; a probe that ends in any state but ok holds
// no values to export.
struct ProbeResult {
    PortState state = PortState::NoAnswer;
    device::Identification identification;
    device::StatusReplies status;
    device::Configuration configuration;
    // With a document: the settings in which the device differs from it.
    std::optional<std::vector<SettingsDifference>> differences;

    bool up() const { return state == PortState::Ok; }
    // Whether a run goes on: the interval state in the interval drop mode,
    // else the run state of the status query.
    bool dispensing() const;
};

// Opens COMn as every program resolves it (the ports file first, then the
// table), with the open's attempts and its lock, identifies the device,
// runs the status poll's queries and the read-back's, and closes the port.
// Only queries go out. With a document, the configuration is compared with
// it as diff compares. The port is held in locks from before the open to
// after the close; a probe that cannot take it before the deadline is busy,
// and so is a device another program holds for longer than the open's
// wait for it (kBusyWaitMs, shortened to the deadline). stateIfLate says,
// as the probe goes on, what it would find if its answer were due now: busy
// while it waits for the device, unreachable while a network port connects
// (absent for a local one), no_answer once the device is asked.
ProbeResult probePort(int32_t comNumber, const ConfigurationDocument* document, DeviceLocks& locks,
                      DeviceLocks::Clock::time_point deadline, std::atomic<PortState>& stateIfLate);
