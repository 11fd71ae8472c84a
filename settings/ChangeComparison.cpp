#include "settings/ChangeComparison.h"

#include "settings/SettingsFields.h"

int countDifferences(const DeviceSettings& e, const DeviceSettings& d) {
    int count = 0;
    // The record's own fields that the edit copy's drop mode uses; the idling
    // time is compared through the interval and its parts. Exact equality
    // throughout: a NaN time base differs from everything, itself included.
    for (const SettingsField& field : settingsFields()) {
        if (field.access.stored && usedInDropMode(field, e.dropMode)) {
            count += !(field.access.get(e) == field.access.get(d));
        }
    }
    return count;
}
