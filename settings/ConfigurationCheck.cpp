#include "settings/ConfigurationCheck.h"

#include <QLatin1StringView>

#include <cmath>

namespace {

constexpr const char* kKeyNames[] = {
    "operatingMode", "dropMode", "dropNr",     "leadTime", "intervalDispense", "idleTime",
    "interval",      "timeBase", "initSystem", "initTime", "keyMode",
};
static_assert(std::size(kKeyNames) == kSettingsKeyCount);

struct Range {
    double min;
    double max;
};

// What the record can hold, for keys the drop mode does not use.
constexpr Range kUnsignedField{0.0, 4294967295.0};
constexpr Range kSignedField{-2147483648.0, 2147483647.0};
// What the device accepts, for keys the drop mode uses.
constexpr Range kUnits{1.0, kMaxUnits};
constexpr Range kLeadTime{0.0, kMaxLeadTime};

using Problem = std::optional<SettingsProblem>;

QString rangeReason(Range range) {
    return QStringLiteral("must be from %1 to %2")
        .arg(static_cast<qint64>(range.min))
        .arg(static_cast<qint64>(range.max));
}

// Whether the drop mode sends the key's value to the device.
bool usedBy(SettingsKey key, int32_t dropMode) {
    switch (key) {
    case SettingsKey::DropNr:
        return dropMode == 0 || dropMode == 1;
    case SettingsKey::LeadTime:
    case SettingsKey::TimeBase:
        return dropMode == 1 || dropMode == 2;
    case SettingsKey::IntervalDispense:
    case SettingsKey::IdleTime:
    case SettingsKey::Interval:
        return dropMode == 2;
    default:
        return true;
    }
}

// The last of the codes 0 to n that a key holding a code takes; 0 for every
// other key.
int32_t lastCode(SettingsKey key) {
    switch (key) {
    case SettingsKey::OperatingMode:
    case SettingsKey::InitSystem:
        return 1;
    case SettingsKey::DropMode:
        return 2;
    case SettingsKey::KeyMode:
        return 3;
    default:
        return 0;
    }
}

bool holdsCode(SettingsKey key) {
    return lastCode(key) > 0;
}

// The range of a key that holds an amount: what the device accepts where the
// drop mode uses the key, else what the record holds.
Range amountRange(SettingsKey key, int32_t dropMode) {
    switch (key) {
    case SettingsKey::LeadTime:
        return usedBy(key, dropMode) ? kLeadTime : kUnsignedField;
    case SettingsKey::IdleTime:
        return usedBy(key, dropMode) ? kUnits : kSignedField;
    case SettingsKey::InitTime:
        return kSignedField;
    default:
        return usedBy(key, dropMode) ? kUnits : kUnsignedField;
    }
}

bool isWhole(double value) {
    return value == std::trunc(value);
}

bool within(double value, Range range) {
    return value >= range.min && value <= range.max;
}

// Why a time base does not fit the drop mode, if it does not.
std::optional<QString> timeBaseReason(double value, int32_t dropMode) {
    if (usedBy(SettingsKey::TimeBase, dropMode) && !isTimeBase1s(value) &&
        !isTimeBase100ms(value)) {
        return QStringLiteral("must be 1.0 or 0.1");
    }
    if (!std::isfinite(value)) {
        return QStringLiteral("must be a finite number");
    }
    return std::nullopt;
}

// A whole number within range into target; NaN and infinities fail too.
template <typename Target>
Problem readWhole(const SettingsValues& values, SettingsKey key, Range range, Target& target) {
    const double value = *values[key];
    if (!isWhole(value)) {
        return SettingsProblem{key, QStringLiteral("must be a whole number")};
    }
    if (!within(value, range)) {
        return SettingsProblem{key, rangeReason(range)};
    }
    target = static_cast<Target>(value);
    return std::nullopt;
}

// One of the codes 0 to last into target; a missing key is a problem only when
// required, and otherwise leaves target 0.
Problem readCode(const SettingsValues& values, SettingsKey key, bool required, const char* reason,
                 int32_t& target) {
    if (!values.has(key)) {
        return required ? Problem(SettingsProblem{key, QStringLiteral("missing")}) : std::nullopt;
    }
    const double value = *values[key];
    if (!isWhole(value) || !within(value, Range{0.0, double(lastCode(key))})) {
        return SettingsProblem{key, QString::fromLatin1(reason)};
    }
    target = static_cast<int32_t>(value);
    return std::nullopt;
}

// A missing key that the drop mode uses. interval and idleTime count as given
// when either is, and are looked at together once both are read.
Problem missing(SettingsKey key, int32_t dropMode) {
    if (!usedBy(key, dropMode) || key == SettingsKey::IdleTime || key == SettingsKey::Interval) {
        return std::nullopt;
    }
    return SettingsProblem{key, QStringLiteral("missing: drop mode %1 uses it").arg(dropMode)};
}

// A duration or count within its range for the drop mode.
template <typename Target>
Problem readAmount(const SettingsValues& values, SettingsKey key, int32_t dropMode,
                   Target& target) {
    if (!values.has(key)) {
        return missing(key, dropMode);
    }
    return readWhole(values, key, amountRange(key, dropMode), target);
}

Problem readTimeBase(const SettingsValues& values, int32_t dropMode, double& target) {
    const SettingsKey key = SettingsKey::TimeBase;
    if (!values.has(key)) {
        return missing(key, dropMode);
    }
    const double value = *values[key];
    if (std::optional<QString> reason = timeBaseReason(value, dropMode)) {
        return SettingsProblem{key, *reason};
    }
    target = value;
    return std::nullopt;
}

// Fills in the interval from idleTime where only that is given, and checks
// that both agree where both are. The sum wraps as the record's arithmetic
// does; within the device ranges it never reaches the wrap.
Problem settleInterval(const SettingsValues& values, int32_t dropMode, int32_t idleTime,
                       DeviceSettings& settings) {
    const bool hasIdle = values.has(SettingsKey::IdleTime);
    const bool hasInterval = values.has(SettingsKey::Interval);
    const uint32_t sum = intervalOf(idleTime, settings.intervalDispense, settings.leadTime);
    const bool used = usedBy(SettingsKey::Interval, dropMode);
    if (used && !hasIdle && !hasInterval) {
        return SettingsProblem{
            SettingsKey::Interval,
            QStringLiteral("missing: drop mode %1 uses interval, idleTime or both").arg(dropMode)};
    }
    if (hasIdle && hasInterval) {
        if (settings.interval != sum) {
            return SettingsProblem{
                SettingsKey::Interval,
                QStringLiteral("must equal leadTime + intervalDispense + idleTime (%1)").arg(sum)};
        }
    } else if (hasIdle) {
        if (used && !intervalValid(sum)) {
            return SettingsProblem{
                SettingsKey::IdleTime,
                QStringLiteral("makes the interval leadTime + intervalDispense + idleTime %1; "
                               "it must be from 1 to %2")
                    .arg(sum)
                    .arg(kMaxUnits)};
        }
        settings.interval = sum;
    } else if (hasInterval && used) {
        const int32_t remainder = idleTimeOf(settings);
        if (remainder < 1) {
            return SettingsProblem{
                SettingsKey::Interval,
                QStringLiteral("leaves an idleTime (interval - leadTime - intervalDispense) of "
                               "%1; it must be from 1 to %2")
                    .arg(remainder)
                    .arg(kMaxUnits)};
        }
    }
    return std::nullopt;
}

} // namespace

QString settingsKeyName(SettingsKey key) {
    return QString::fromLatin1(kKeyNames[static_cast<size_t>(key)]);
}

std::optional<SettingsKey> settingsKeyNamed(QStringView name) {
    for (const SettingsKey key : kSettingsKeys) {
        if (name == QLatin1StringView(kKeyNames[static_cast<size_t>(key)])) {
            return key;
        }
    }
    return std::nullopt;
}

std::variant<DeviceSettings, SettingsProblem> checkSettings(const SettingsValues& values) {
    DeviceSettings settings;
    int32_t idleTime = 0;
    // One key after the other, so that the first problem in document order is
    // the one reported. The drop mode comes first: it decides which of the
    // later keys are used.
    if (Problem problem = readCode(values, SettingsKey::OperatingMode, true,
                                   "must be 0 (upright) or 1 (inverse)", settings.operatingMode)) {
        return *problem;
    }
    if (Problem problem =
            readCode(values, SettingsKey::DropMode, true,
                     "must be 0 (drops), 1 (manual) or 2 (interval)", settings.dropMode)) {
        return *problem;
    }
    const int32_t dropMode = settings.dropMode;
    if (settings.operatingMode == 0 && dropMode != 0) {
        return SettingsProblem{SettingsKey::DropMode,
                               QStringLiteral("must be 0 for the upright device type")};
    }
    if (settings.operatingMode == 1 && dropMode == 0) {
        return SettingsProblem{SettingsKey::DropMode,
                               QStringLiteral("must be 1 or 2 for the inverse device type")};
    }
    if (Problem problem = readAmount(values, SettingsKey::DropNr, dropMode, settings.dropNr)) {
        return *problem;
    }
    if (Problem problem = readAmount(values, SettingsKey::LeadTime, dropMode, settings.leadTime)) {
        return *problem;
    }
    if (Problem problem = readAmount(values, SettingsKey::IntervalDispense, dropMode,
                                     settings.intervalDispense)) {
        return *problem;
    }
    if (Problem problem = readAmount(values, SettingsKey::IdleTime, dropMode, idleTime)) {
        return *problem;
    }
    if (Problem problem = readAmount(values, SettingsKey::Interval, dropMode, settings.interval)) {
        return *problem;
    }
    if (Problem problem = settleInterval(values, dropMode, idleTime, settings)) {
        return *problem;
    }
    if (Problem problem = readTimeBase(values, dropMode, settings.timeBase)) {
        return *problem;
    }
    if (Problem problem = readCode(values, SettingsKey::InitSystem, true,
                                   "must be 0 (off) or 1 (on)", settings.initSystem)) {
        return *problem;
    }
    if (values.has(SettingsKey::InitTime)) {
        if (Problem problem =
                readWhole(values, SettingsKey::InitTime,
                          amountRange(SettingsKey::InitTime, dropMode), settings.initTime)) {
            return *problem;
        }
    }
    if (Problem problem = readCode(values, SettingsKey::KeyMode, false, "must be 0, 1, 2 or 3",
                                   settings.keyMode)) {
        return *problem;
    }
    return settings;
}

bool settingsValueAccepted(SettingsKey key, double value, int32_t dropMode) {
    if (key == SettingsKey::TimeBase) {
        return !timeBaseReason(value, dropMode).has_value();
    }
    const Range range =
        holdsCode(key) ? Range{0.0, double(lastCode(key))} : amountRange(key, dropMode);
    return isWhole(value) && within(value, range);
}
