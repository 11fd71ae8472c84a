#include "device/DeviceError.h"

namespace device {

DeviceError deviceErrorOf(int32_t code) {
    switch (code) {
    case kErrorNone:
        return DeviceError::None;
    case kErrorSensorOverdriven:
        return DeviceError::SensorOverdriven;
    case kErrorNoSensor:
        return DeviceError::NoSensor;
    default:
        return DeviceError::Unnamed;
    }
}

} // namespace device
