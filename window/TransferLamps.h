#pragma once

// What the three transfer lamps say together: dark while no device is
// connected, the edit not yet sent, sent but not saved in the device, or
// saved in the device.
enum class TransferLamps {
    Dark,
    Unsent,
    Unsaved,
    Saved,
};
