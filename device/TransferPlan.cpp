#include "device/TransferPlan.h"

// The device refuses a lead time or interval that would leave its interval
// no longer than lead time plus dispensing duration, so the two commands go
// out in the order in which each single step keeps that true, judged against
// the values the device holds now. A time base of 0 or NaN admits neither.
IntervalOrder intervalOrder(const DeviceSettings& edit, const DeviceSettings& device) {
    const double tb = edit.timeBase;
    const uint32_t newLeadAgainstOld = device.intervalDispense + edit.leadTime;
    const uint32_t newDispenseAgainstOld = device.leadTime + edit.intervalDispense;
    if (static_cast<double>(newLeadAgainstOld) * tb < static_cast<double>(device.interval) * tb) {
        return IntervalOrder::LeadTimeFirst;
    }
    if (static_cast<double>(edit.interval) * tb > static_cast<double>(newDispenseAgainstOld) * tb) {
        return IntervalOrder::IntervalFirst;
    }
    return IntervalOrder::None;
}
