#include "window/ChangeReport.h"

#include "device/PrintableText.h"
#include "settings/SettingsFields.h"
#include "window/AppContext.h"
#include "window/MainView.h"
#include "window/TextTable.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace {

// The setting's name as the window's label gives it; the drop number by the
// drop mode it is used in.
TextId settingName(SettingsKey key, DropMode dropMode) {
    switch (key) {
    case SettingsKey::OperatingMode:
        return TXT_DEVICE_TYPE;
    case SettingsKey::DropMode:
        return TXT_OPERATING_MODE;
    case SettingsKey::DropNr:
        return dropMode == DropMode::Drops ? TXT_DROPS_PER_PRESS : TXT_DURATION_PER_PRESS;
    case SettingsKey::LeadTime:
        return TXT_LEAD_TIME;
    case SettingsKey::IntervalDispense:
        return TXT_DURATION_PER_INTERVAL;
    case SettingsKey::IdleTime:
        return TXT_IDLING_TIME;
    case SettingsKey::Interval:
        return TXT_INTERVAL_DURATION;
    case SettingsKey::TimeBase:
        return TXT_TIME_BASIS;
    case SettingsKey::InitSystem:
        return TXT_SYSTEM_INIT;
    case SettingsKey::InitTime:
        return TXT_INIT_TIME;
    case SettingsKey::KeyMode:
        return TXT_START_STOP_KEY;
    }
    return TXT_SETTINGS;
}

// The names the selectors give the modes the device knows.
struct ModeName {
    SettingsKey key;
    int32_t number;
    TextId name;
};

constexpr ModeName kModeNames[] = {
    {SettingsKey::OperatingMode, deviceNumber(OperatingMode::Upright), TXT_UPRIGHT2},
    {SettingsKey::OperatingMode, deviceNumber(OperatingMode::Inverse), TXT_INVERSE},
    {SettingsKey::DropMode, deviceNumber(DropMode::Drops), TXT_UPRIGHT},
    {SettingsKey::DropMode, deviceNumber(DropMode::Manual), TXT_MANUAL},
    {SettingsKey::DropMode, deviceNumber(DropMode::Interval), TXT_INTERVAL},
};

// A value as the window shows it: the device type and the drop mode by the
// names of their selectors, other values (a mode the device does not know
// too) as the device writes them, whole numbers without decimals and the time
// base with its own ("0.1").
QString valueText(const AppContext& ctx, SettingsKey key, double value) {
    for (const ModeName& mode : kModeNames) {
        if (mode.key == key && value == mode.number) {
            return QString::fromUtf8(ctx.text(mode.name));
        }
    }
    return QString::number(value, 'g', 12);
}

QString filledIn(const char* text, std::initializer_list<std::pair<const char*, QString>> values) {
    QString result = QString::fromUtf8(text);
    for (const auto& [name, value] : values) {
        result.replace(QLatin1Char('{') + QLatin1String(name) + QLatin1Char('}'), value);
    }
    return result;
}

void show(const AppContext& ctx, MainView& view, const QString& message) {
    view.report(message.toUtf8().constData(), ctx.text(TXT_ERROR));
}

} // namespace

void reportNotTaken(const AppContext& ctx, MainView& view,
                    const std::vector<SettingNotTaken>& settings, DropMode dropMode) {
    QStringList lines;
    for (const SettingNotTaken& setting : settings) {
        const SettingsDifference& difference = setting.difference;
        const QString field = QString::fromUtf8(ctx.text(settingName(difference.key, dropMode)));
        const QString sent = valueText(ctx, difference.key, difference.document);
        lines << (setting.answered
                      ? filledIn(ctx.text(TXT_NOT_TAKEN_FIELD),
                                 {{"field", field},
                                  {"sent", sent},
                                  {"held", valueText(ctx, difference.key, difference.device)}})
                      : filledIn(ctx.text(TXT_NOT_CONFIRMED_FIELD),
                                 {{"field", field}, {"sent", sent}}));
    }
    show(ctx, view, filledIn(ctx.text(TXT_NOT_TAKEN), {{"fields", lines.join(QLatin1Char('\n'))}}));
}

void reportFactoryCheck(const AppContext& ctx, MainView& view,
                        const device::FactoryResetCheck& check, DropMode dropMode) {
    QStringList lines;
    if (check.otherDevice) {
        lines << filledIn(ctx.text(TXT_FACTORY_OTHER_DEVICE),
                          {{"before", printableText(check.versionBefore)},
                           {"now", printableText(check.versionAfter)}});
    }
    for (const SettingsDifference& difference : check.notFactory) {
        const QString field = QString::fromUtf8(ctx.text(settingName(difference.key, dropMode)));
        lines << filledIn(ctx.text(TXT_FACTORY_FIELD),
                          {{"field", field},
                           {"held", valueText(ctx, difference.key, difference.device)},
                           {"factory", valueText(ctx, difference.key, difference.document)}});
    }
    show(ctx, view,
         filledIn(ctx.text(TXT_FACTORY_NOT_RESTORED), {{"fields", lines.join(QLatin1Char('\n'))}}));
}
