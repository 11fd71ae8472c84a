#include "settings/DeviceModes.h"

namespace {

constexpr double kOneSecond = 1.0;
constexpr double kTenthOfSecond = 0.1;

} // namespace

std::optional<TimeBase> timeBaseOf(double secondsPerUnit) {
    if (secondsPerUnit == kOneSecond) {
        return TimeBase::OneSecond;
    }
    if (secondsPerUnit == kTenthOfSecond) {
        return TimeBase::TenthOfSecond;
    }
    return std::nullopt;
}

double secondsPerUnit(TimeBase timeBase) {
    return timeBase == TimeBase::OneSecond ? kOneSecond : kTenthOfSecond;
}
