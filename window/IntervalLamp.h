#pragma once

// What the interval lamp says: dark outside interval mode or while no device
// is connected, or whether the interval total is valid.
enum class IntervalLamp {
    Dark,
    Valid,
    Invalid,
};
