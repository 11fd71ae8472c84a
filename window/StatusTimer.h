#pragma once

#include "device/DeviceTiming.h"

// The status timer's period: one status poll per period.
constexpr int kStatusTimerPeriodMs = static_cast<int>(device::kPollPeriod.count());
