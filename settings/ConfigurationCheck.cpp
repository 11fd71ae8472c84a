#include "settings/ConfigurationCheck.h"

#include <QLatin1StringView>

#include <cmath>

namespace {

using Problem = std::optional<SettingsProblem>;

QString rangeReason(ValueRange range) {
    return QStringLiteral("must be from %1 to %2")
        .arg(static_cast<qint64>(range.min))
        .arg(static_cast<qint64>(range.max));
}

bool isWhole(double value) {
    return value == std::trunc(value);
}

bool within(double value, ValueRange range) {
    return value >= range.min && value <= range.max;
}

// Why a time base does not fit the drop mode, if it does not: where the drop
// mode uses it, it must be one of the two ends of its range.
std::optional<QString> timeBaseReason(const SettingsField& field, double value, DropMode dropMode) {
    const ValueRange range = rangeInDropMode(field, dropMode);
    if (usedInDropMode(field, dropMode)) {
        if (value != range.min && value != range.max) {
            return QStringLiteral("must be %1 or %2")
                .arg(range.max, 0, 'f', 1)
                .arg(range.min, 0, 'f', 1);
        }
        return std::nullopt;
    }
    if (!within(value, range)) {
        return QStringLiteral("must be a finite number");
    }
    return std::nullopt;
}

// Why a value does not fit its field in the drop mode, if it does not. NaN
// and infinities fail every field.
std::optional<QString> valueReason(const SettingsField& field, double value, DropMode dropMode) {
    const ValueRange range = rangeInDropMode(field, dropMode);
    switch (field.kind) {
    case FieldKind::Code:
        if (!isWhole(value) || !within(value, range)) {
            return QStringLiteral("must be %1").arg(QLatin1StringView(field.codes));
        }
        return std::nullopt;
    case FieldKind::Amount:
        if (!isWhole(value)) {
            return QStringLiteral("must be a whole number");
        }
        if (!within(value, range)) {
            return rangeReason(range);
        }
        return std::nullopt;
    case FieldKind::TimeBase:
        break;
    }
    return timeBaseReason(field, value, dropMode);
}

// A missing field: a problem where the document must give it. interval and
// idleTime count as given when either is, and are looked at together once
// both are read.
Problem absence(const SettingsField& field, DropMode dropMode) {
    switch (field.presence) {
    case Presence::Required:
        return SettingsProblem{field.key, QStringLiteral("missing")};
    case Presence::WhereUsed:
        if (usedInDropMode(field, dropMode)) {
            return SettingsProblem{
                field.key,
                QStringLiteral("missing: drop mode %1 uses it").arg(deviceNumber(dropMode))};
        }
        return std::nullopt;
    case Presence::AsIntervalOrIdleTime:
    case Presence::Optional:
        break;
    }
    return std::nullopt;
}

// The field's value into settings, when the document gives one that fits.
Problem readField(const SettingsValues& values, const SettingsField& field, DropMode dropMode,
                  DeviceSettings& settings) {
    if (!values.has(field.key)) {
        return absence(field, dropMode);
    }
    const double value = *values[field.key];
    if (std::optional<QString> reason = valueReason(field, value, dropMode)) {
        return SettingsProblem{field.key, *reason};
    }
    field.access.set(settings, value);
    return std::nullopt;
}

// Whether the drop mode fits the device type: the upright type has drop mode
// 0 only, the inverse type 1 and 2.
Problem deviceTypeProblem(const DeviceSettings& settings) {
    if (settings.operatingMode == OperatingMode::Upright && settings.dropMode != DropMode::Drops) {
        return SettingsProblem{SettingsKey::DropMode,
                               QStringLiteral("must be 0 for the upright device type")};
    }
    if (settings.operatingMode == OperatingMode::Inverse && settings.dropMode == DropMode::Drops) {
        return SettingsProblem{SettingsKey::DropMode,
                               QStringLiteral("must be 1 or 2 for the inverse device type")};
    }
    return std::nullopt;
}

// leadTime + intervalDispense + idleTime without the record's wrap, for the
// messages: an idleTime of -5 must not read as an interval of 4294967293.
qint64 exactInterval(int32_t idleTime, const DeviceSettings& settings) {
    return static_cast<qint64>(idleTime) + settings.intervalDispense + settings.leadTime;
}

// Checks interval and idleTime together once both are read: one of them where
// the drop mode uses them, and both agreeing where both are given. An idleTime
// given alone has set the interval it makes. The sum wraps as the record's
// arithmetic does; within the device ranges it never reaches the wrap.
Problem settleInterval(const SettingsValues& values, DeviceSettings& settings) {
    const DropMode dropMode = settings.dropMode;
    const bool hasIdle = values.has(SettingsKey::IdleTime);
    const bool hasInterval = values.has(SettingsKey::Interval);
    const bool used = usedInDropMode(settingsField(SettingsKey::Interval), dropMode);
    if (used && !hasIdle && !hasInterval) {
        return SettingsProblem{
            SettingsKey::Interval,
            QStringLiteral("missing: drop mode %1 uses interval, idleTime or both")
                .arg(deviceNumber(dropMode))};
    }
    const int32_t idleTime =
        hasIdle ? static_cast<int32_t>(*values[SettingsKey::IdleTime]) : idleTimeOf(settings);
    if (hasIdle && hasInterval) {
        const uint32_t sum = intervalOf(idleTime, settings.intervalDispense, settings.leadTime);
        if (settings.interval != sum) {
            return SettingsProblem{
                SettingsKey::Interval,
                QStringLiteral("must equal leadTime + intervalDispense + idleTime (%1)")
                    .arg(exactInterval(idleTime, settings))};
        }
    } else if (hasIdle) {
        if (used && !intervalValid(settings.interval)) {
            return SettingsProblem{
                SettingsKey::IdleTime,
                QStringLiteral("makes the interval leadTime + intervalDispense + idleTime %1; "
                               "it must be from 1 to %2")
                    .arg(exactInterval(idleTime, settings))
                    .arg(kMaxUnits)};
        }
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

std::variant<DeviceSettings, SettingsProblem> checkSettings(const SettingsValues& values) {
    DeviceSettings settings;
    // One key after the other, so that the first problem in document order is
    // the one reported. The drop mode comes before every key it decides on.
    for (const SettingsField& field : settingsFields()) {
        if (Problem problem = readField(values, field, settings.dropMode, settings)) {
            return *problem;
        }
        if (field.key == SettingsKey::DropMode) {
            if (Problem problem = deviceTypeProblem(settings)) {
                return *problem;
            }
        }
        if (field.key == SettingsKey::Interval) {
            if (Problem problem = settleInterval(values, settings)) {
                return *problem;
            }
        }
    }
    return settings;
}

bool settingsValueAccepted(SettingsKey key, double value, DropMode dropMode) {
    return !valueReason(settingsField(key), value, dropMode).has_value();
}
