#pragma once

#include <chrono>
#include <cstdint>

// The pace both the window and the command line keep with a device, so that
// a device behaves the same whichever of them talks to it.
namespace device {

// One status poll starts this long after the previous one started.
inline constexpr std::chrono::milliseconds kPollPeriod{400};

// The polls a window leaves out after it connects, and after it sends or
// saves settings, so that the device has settled before it is asked for its
// status again.
inline constexpr uint8_t kPollsHeldOffAfterConnect = 3;
inline constexpr uint8_t kPollsHeldOffAfterTransfer = 2;

// Polls in a row without a single answer after which the device counts as
// gone: a device switched off behind an adapter that stays plugged in would
// otherwise block every poll for the whole wait and leave its last values
// shown as if they were current.
inline constexpr int32_t kSilentPollsUntilLost = 3;

// How many polls in a row have gone without an answer once a poll has ended
// that got `answered` answers, after silentPolls such polls before it: any
// answer ends the run.
constexpr int32_t silentPollsAfter(int32_t silentPolls, int answered) {
    return answered > 0 ? 0 : silentPolls + 1;
}

// Whether that many polls in a row without an answer mean the device is gone.
constexpr bool deviceCountsAsGone(int32_t silentPolls) {
    return silentPolls >= kSilentPollsUntilLost;
}

// The factory reset's pauses: the command is given time to leave before the
// port closes, and the device time to restart with its factory settings
// before it is asked again.
inline constexpr std::chrono::milliseconds kFactoryCommandSettle{5};
inline constexpr std::chrono::milliseconds kFactoryRestart{500};

} // namespace device
