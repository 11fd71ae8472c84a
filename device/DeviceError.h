#pragma once

#include <cstdint>

// The error codes the device reports. A few have a meaning that both the
// window and the command line name in words; every other code is shown only
// by its number.
namespace device {

inline constexpr int32_t kErrorNone = 0;
inline constexpr int32_t kErrorSensorOverdriven = 20;
inline constexpr int32_t kErrorNoSensor = 21;

enum class DeviceError { None, SensorOverdriven, NoSensor, Unnamed };

// What a reported code means; each front-end words it in its own texts.
DeviceError deviceErrorOf(int32_t code);

} // namespace device
