#include "ui/MainTemplate.h"

#include <algorithm>
#include <array>

namespace {

using K = ControlKind;
constexpr BitmapId kNone = BitmapId::None;
constexpr const char kDuration[] = "x 1.0 s = 0.0 s";

// clang-format off
constexpr std::array<ControlTemplate, 58> kControls{{
    {IDC_EXIT, "IDC_EXIT", K::PushButton, true, 432, 444, 48, 17, "Exit", kNone},
    {IDC_PORT_LIST, "IDC_PORT_LIST", K::ComboBox, true, 24, 30, 70, 88, "", kNone},
    {IDC_DISCONNECT, "IDC_DISCONNECT", K::PushButton, true, 102, 30, 52, 13, "Disconnect", kNone},
    {IDC_INIT_SYSTEM, "IDC_INIT_SYSTEM", K::CheckBox, true, 24, 108, 102, 8, "System-Initialisierung", kNone},
    {IDC_DROP_COUNT, "IDC_DROP_COUNT", K::DigitField, true, 150, 143, 25, 12, "", kNone},
    {IDC_DISPENSE_MODE, "IDC_DISPENSE_MODE", K::ComboBox, true, 273, 143, 60, 54, "", kNone},
    {IDC_TIMEBASE_1S, "IDC_TIMEBASE_1S", K::RadioButton, false, 274, 168, 30, 8, "1.0 s", kNone},
    {IDC_TIMEBASE_100MS, "IDC_TIMEBASE_100MS", K::RadioButton, false, 306, 168, 27, 8, "0.1 s", kNone},
    {IDC_MANUAL_LEAD_TIME, "IDC_MANUAL_LEAD_TIME", K::DigitField, true, 347, 202, 25, 12, "", kNone},
    {IDC_PRESS_DURATION, "IDC_PRESS_DURATION", K::DigitField, true, 347, 220, 25, 12, "", kNone},
    {IDC_INTERVAL_LEAD_TIME, "IDC_INTERVAL_LEAD_TIME", K::DigitField, true, 347, 263, 25, 12, "", kNone},
    {IDC_INTERVAL_DISPENSE, "IDC_INTERVAL_DISPENSE", K::DigitField, true, 347, 280, 25, 12, "", kNone},
    {IDC_IDLE_TIME, "IDC_IDLE_TIME", K::DigitField, true, 347, 298, 25, 12, "", kNone},
    {IDC_SEND_SETTINGS, "IDC_SEND_SETTINGS", K::PushButton, true, 282, 356, 88, 18, "Einstellungen übertragen", kNone},
    {IDC_SAVE_SETTINGS, "IDC_SAVE_SETTINGS", K::PushButton, true, 380, 356, 88, 18, "Einstellungen speichern", kNone},
    {IDC_START, "IDC_START", K::PushLikeCheckBox, true, 24, 409, 48, 18, "Start", kNone},
    {IDC_STOP, "IDC_STOP", K::PushButton, true, 82, 409, 48, 18, "Stopp", kNone},
    {IDC_ZERO, "IDC_ZERO", K::PushButton, true, 420, 409, 48, 17, "Zero", kNone},
    {0, kLogoName, K::Picture, false, 346, 4, 133, 47, "", kNone},
    {IDC_PORT_GROUP, "IDC_PORT_GROUP", K::GroupBox, false, 12, 12, 246, 69, "Select COM port", kNone},
    {IDC_COUNTER, "IDC_COUNTER", K::Display, false, 324, 412, 25, 12, "", kNone},
    {IDC_SETTINGS_GROUP, "IDC_SETTINGS_GROUP", K::GroupBox, false, 12, 90, 468, 294, "Einstellungen", kNone},
    {IDC_FIRMWARE_TEXT, "IDC_FIRMWARE_TEXT", K::TextLeft, false, 61, 66, 179, 8, "", kNone},
    {IDC_MANUAL_GROUP, "IDC_MANUAL_GROUP", K::GroupBox, false, 215, 188, 241, 52, "Manueller Modus", kNone},
    {IDC_MANUAL_LEAD_LABEL, "IDC_MANUAL_LEAD_LABEL", K::TextRight, false, 258, 204, 84, 8, "Vorlaufzeit", kNone},
    {IDC_PRESS_DURATION_LABEL, "IDC_PRESS_DURATION_LABEL", K::TextRight, false, 222, 223, 120, 8, "Abgabedauer pro Tastendruck", kNone},
    {IDC_INTERVAL_DISPENSE_LABEL, "IDC_INTERVAL_DISPENSE_LABEL", K::TextRight, false, 222, 282, 120, 8, "Abgabedauer pro Intervall", kNone},
    {IDC_INTERVAL_DURATION_LABEL, "IDC_INTERVAL_DURATION_LABEL", K::TextRight, false, 271, 316, 71, 9, "Intervalldauer", kNone},
    {IDC_INTERVAL_GROUP, "IDC_INTERVAL_GROUP", K::GroupBox, false, 215, 252, 241, 84, "Intervall-Modus", kNone},
    {IDC_COUNTER_LABEL, "IDC_COUNTER_LABEL", K::TextRight, false, 230, 414, 89, 8, "Abgabedauer", kNone},
    {IDC_COUNTER_TIME, "IDC_COUNTER_TIME", K::TextLeft, false, 354, 414, 63, 8, kDuration, kNone},
    {IDC_COMMANDS_GROUP, "IDC_COMMANDS_GROUP", K::GroupBox, false, 12, 393, 468, 45, "Befehle", kNone},
    {IDC_DISPENSE_MODE_LABEL, "IDC_DISPENSE_MODE_LABEL", K::TextLeft, false, 215, 145, 55, 8, "Betriebsmodus", kNone},
    {IDC_STATUS_LABEL, "IDC_STATUS_LABEL", K::TextLeft, false, 24, 51, 25, 8, "Status:", kNone},
    {IDC_STATUS_TEXT, "IDC_STATUS_TEXT", K::TextLeft, false, 52, 51, 189, 8, "", kNone},
    {IDC_UPRIGHT_GROUP, "IDC_UPRIGHT_GROUP", K::GroupBox, false, 24, 127, 162, 222, "Aufrecht", kNone},
    {IDC_INVERSE_GROUP, "IDC_INVERSE_GROUP", K::GroupBox, false, 204, 127, 264, 222, "Invers", kNone},
    {IDC_TIMEBASE_LABEL, "IDC_TIMEBASE_LABEL", K::TextLeft, false, 215, 168, 49, 8, "Zeitbasis", kNone},
    {IDC_INTERVAL_LEAD_LABEL, "IDC_INTERVAL_LEAD_LABEL", K::TextRight, false, 270, 265, 72, 8, "Vorlaufzeit", kNone},
    {IDC_MANUAL_LEAD_CALC, "IDC_MANUAL_LEAD_CALC", K::TextLeft, false, 377, 204, 66, 8, kDuration, kNone},
    {IDC_PRESS_DURATION_CALC, "IDC_PRESS_DURATION_CALC", K::TextLeft, false, 377, 223, 66, 8, kDuration, kNone},
    {IDC_INTERVAL_LEAD_CALC, "IDC_INTERVAL_LEAD_CALC", K::TextLeft, false, 377, 265, 66, 8, kDuration, kNone},
    {IDC_INTERVAL_DURATION, "IDC_INTERVAL_DURATION", K::TextLeft, false, 408, 316, 29, 9, "0.0 s", kNone},
    {IDC_INTERVAL_DISPENSE_CALC, "IDC_INTERVAL_DISPENSE_CALC", K::TextLeft, false, 377, 282, 66, 8, kDuration, kNone},
    {IDC_IDLE_LABEL, "IDC_IDLE_LABEL", K::TextRight, false, 234, 300, 108, 8, "Leerlauf", kNone},
    {IDC_IDLE_CALC, "IDC_IDLE_CALC", K::TextLeft, false, 377, 299, 66, 8, kDuration, kNone},
    {IDC_INTERVAL_LED, "IDC_INTERVAL_LED", K::Picture, false, 437, 315, 11, 10, "", BitmapId::IDB_LED_GREY},
    {IDC_LED_UNSAVED, "IDC_LED_UNSAVED", K::Picture, false, 264, 362, 7, 7, "", BitmapId::IDB_LED_YELLOW_SMALL},
    {IDC_LED_SAVED, "IDC_LED_SAVED", K::Picture, false, 264, 370, 7, 7, "", BitmapId::IDB_LED_GREEN_SMALL},
    {IDC_LED_UNSENT, "IDC_LED_UNSENT", K::Picture, false, 264, 354, 7, 7, "", BitmapId::IDB_LED_RED_SMALL},
    {IDC_FIRMWARE_LABEL, "IDC_FIRMWARE_LABEL", K::TextLeft, false, 24, 66, 36, 8, "Firmware:", kNone},
    {IDC_DROP_COUNT_LABEL, "IDC_DROP_COUNT_LABEL", K::TextLeft, false, 36, 145, 114, 8, "Anzahl Tropfen pro Tastendruck", kNone},
    {IDC_SERVICE_GROUP, "IDC_SERVICE_GROUP", K::GroupBox, false, 262, 56, 218, 25, "Service", kNone},
    {IDC_DEVICE_TYPE, "IDC_DEVICE_TYPE", K::ComboBox, true, 320, 64, 60, 36, "", kNone},
    {IDC_DEVICE_TYPE_LABEL, "IDC_DEVICE_TYPE_LABEL", K::TextLeft, false, 270, 67, 46, 10, "Gerätetyp", kNone},
    {IDC_FACTORY_SETTINGS, "IDC_FACTORY_SETTINGS", K::PushButton, true, 394, 63, 74, 14, "Werkseinstellungen", kNone},
    {IDC_KEY_MODE_LABEL, "IDC_KEY_MODE_LABEL", K::TextLeft, false, 141, 108, 58, 8, "Start/Stopp-Taste", kNone},
    {IDC_KEY_MODE, "IDC_KEY_MODE", K::ComboBox, true, 204, 106, 99, 66, "", kNone},
}};
// clang-format on

} // namespace

std::span<const ControlTemplate> mainTemplate() {
    return kControls;
}

const ControlTemplate* templateOf(ControlId id) {
    const auto found =
        std::find_if(kControls.begin(), kControls.end(),
                     [id](const ControlTemplate& c) { return c.id != 0 && c.id == id; });
    return found == kControls.end() ? nullptr : &*found;
}

const char* controlName(ControlId id) {
    const ControlTemplate* entry = templateOf(id);
    return entry ? entry->name : "";
}
