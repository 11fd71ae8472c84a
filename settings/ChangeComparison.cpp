#include "settings/ChangeComparison.h"

namespace {

// Exact equality; a NaN differs from everything, itself included.
bool sameTimeBase(double edit, double device) {
    return edit == device;
}

} // namespace

int countDifferences(const DeviceSettings& e, const DeviceSettings& d) {
    int count = 0;
    switch (e.dropMode) {
    case 0:
        count += e.dropNr != d.dropNr;
        break;
    case 1:
        count += e.dropNr != d.dropNr;
        count += d.dropMode != 1;
        count += e.leadTime != d.leadTime;
        count += !sameTimeBase(e.timeBase, d.timeBase);
        break;
    case 2:
        count += d.dropMode != 2;
        count += e.interval != d.interval;
        count += e.intervalDispense != d.intervalDispense;
        count += e.leadTime != d.leadTime;
        count += !sameTimeBase(e.timeBase, d.timeBase);
        break;
    default:
        return 0;
    }
    count += e.operatingMode != d.operatingMode;
    count += e.initSystem != d.initSystem;
    count += e.initTime != d.initTime;
    count += e.keyMode != d.keyMode;
    return count;
}
