#pragma once

#include "device/DeviceTiming.h"

// The status timer's identifier; ticks of any other identifier are ignored.
constexpr int kStatusTimerId = 1;
// The status timer's period: one status poll per period.
constexpr int kStatusTimerPeriodMs = static_cast<int>(device::kPollPeriod.count());
