#include "device/Connection.h"

#include "device/Protocol.h"
#include "serial/SerialLink.h"
#include "settings/FieldEditing.h"
#include "settings/SettingsModel.h"
#include "ui/ControlGroups.h"
#include "ui/MainView.h"
#include "ui/TextTable.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int kOpenAttempts = 5;
constexpr int kReadBackBufferSize = 64;
constexpr int kReadBackMaxChars = kReadBackBufferSize - 1;

using ReadBackBuffer = char[kReadBackBufferSize];

// The number at the entry's fourth character, read like atoi (white space,
// sign, digits). The entry holds at most 15 characters, so the digits fit a
// long; values beyond 32 bits saturate instead of overflowing.
int32_t portNumberOf(const char* entry) {
    const long number = std::strtol(entry + 3, nullptr, 10);
    if (number > INT32_MAX) {
        return INT32_MAX;
    }
    if (number < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(number);
}

// The tooltip texts are our own, not table texts: English for every column
// but German.
bool germanTexts() {
    return appState.languageIndex == 1;
}

// How the operator gets a refused permission: membership in the group that
// owns the device file, unless the file's mode denies that group too; then
// joining it would not help, and the mode itself has to change.
QString permissionAdvice(const QString& path) {
    const QFileInfo device(path);
    QString group = device.group();
    if (group.isEmpty()) {
        group = QStringLiteral("dialout");
    }
    const QFile::Permissions groupAccess = QFile::ReadGroup | QFile::WriteGroup;
    if (device.exists() && (device.permissions() & groupAccess) != groupAccess) {
        return germanTexts()
                   ? QStringLiteral("\nDie Zugriffsrechte von %2 erlauben der Gruppe \"%1\" nicht "
                                    "das Lesen und Schreiben; eine udev-Regel oder der "
                                    "Administrator muss dieser Gruppe Lese- und Schreibzugriff "
                                    "geben.")
                         .arg(group, path)
                   : QStringLiteral("\nThe permissions of %2 do not let its group \"%1\" read "
                                    "and write it; a udev rule or the administrator must grant "
                                    "that group read and write access.")
                         .arg(group, path);
    }
    return germanTexts()
               ? QStringLiteral("\nIhr Benutzer muss Mitglied der Gruppe \"%1\" sein, der %2 "
                                "gehört (sudo usermod -aG %1 $USER); danach ab- und wieder "
                                "anmelden.")
                     .arg(group, path)
               : QStringLiteral("\nYour user must be a member of the group \"%1\" that owns "
                                "%2 (sudo usermod -aG %1 $USER); then log out and in again.")
                     .arg(group, path);
}

// Why the open failed, and for a refused permission how the operator gets it.
void explainOpenFailure(MainView& view) {
    QString reason = serialLink.lastOpenError;
    if (reason.isEmpty()) {
        reason =
            germanTexts() ? QStringLiteral("unbekannter Grund") : QStringLiteral("unknown reason");
    }
    QString tip = germanTexts()
                      ? QStringLiteral("Die Schnittstelle ließ sich nicht öffnen: %1").arg(reason)
                      : QStringLiteral("The port could not be opened: %1").arg(reason);
    if (serialLink.lastOpenPermissionDenied) {
        tip += permissionAdvice(serialDevicePath(appState.portNumber));
    }
    view.setToolTip(IDC_STATUS_TEXT, tip.toUtf8().constData());
}

void setNumber(MainView& view, ControlId id, int32_t value) {
    char text[16];
    protocol::format(text, sizeof text, "%d", value);
    view.setText(id, text);
}

void enableAll(MainView& view, std::initializer_list<ControlId> ids, bool enabled) {
    for (const ControlId id : ids) {
        view.enable(id, enabled);
    }
}

// Formats the query into the connect's buffer and reads the reply back into
// it. Returns whether a reply came.
bool ask(ReadBackBuffer& buffer, const char* query) {
    protocol::format(buffer, sizeof buffer, "%s", query);
    return protocol::exchangeInPlace(buffer, kReadBackMaxChars);
}

// Read-back steps, in the device's order. Each sends its query, keeps the old
// value without a reply, and lays out its controls from the device copy.

void readVersion(MainView& view, ReadBackBuffer& buffer) {
    if (ask(buffer, protocol::kQueryVersion)) {
        view.setText(IDC_FIRMWARE_TEXT, buffer);
        appState.firmwareVersion = protocol::parseFirmwareVersion(buffer);
    } else {
        appState.firmwareVersion = 0.0;
    }
    const bool keyModeShown = protocol::showsKeyModeSelector(appState.firmwareVersion);
    for (const ControlId id : {IDC_KEY_MODE_LABEL, IDC_KEY_MODE}) {
        view.show(id, keyModeShown);
        view.enable(id, keyModeShown);
    }
}

void readOperatingMode(MainView& view, ReadBackBuffer& buffer) {
    if (ask(buffer, protocol::kQueryOperatingMode)) {
        protocol::parseInt(buffer, deviceSettings.operatingMode);
    }
    const int32_t mode = deviceSettings.operatingMode;
    if (mode != 0 && mode != 1) {
        return;
    }
    editSettings.operatingMode = mode;
    view.comboSelect(IDC_DEVICE_TYPE, mode);
    if (mode == 1) {
        enableAll(view, {IDC_TIMEBASE_LABEL, IDC_DISPENSE_MODE}, true);
    }
}

// A device found dispensing intervals: show the run and lock its settings.
void showIntervalRun(MainView& view) {
    view.setCheck(IDC_START, 1);
    view.enable(IDC_STOP, true);
    controlgroups::enableAll(view, controlgroups::kIntervalRunLock, false);
}

void readDropMode(MainView& view, ReadBackBuffer& buffer) {
    if (ask(buffer, protocol::kQueryDropMode)) {
        protocol::parseInt(buffer, deviceSettings.dropMode);
    }
    const int32_t mode = deviceSettings.dropMode;
    if (mode < 0 || mode > 2) {
        return;
    }
    view.comboSelect(IDC_DISPENSE_MODE, mode == 2 ? 1 : 0);
    editSettings.dropMode = mode;

    enableAll(view, {IDC_START, IDC_ZERO, IDC_COUNTER_TIME, IDC_COUNTER_LABEL, IDC_COMMANDS_GROUP},
              true);
    if (mode == 0) {
        enableAll(view, {IDC_UPRIGHT_GROUP, IDC_DROP_COUNT_LABEL, IDC_DROP_COUNT}, true);
        view.enable(IDC_DISPENSE_MODE_LABEL, false);
    }
    const bool manual = mode == 1;
    const bool interval = mode == 2;
    enableAll(
        view,
        {IDC_PRESS_DURATION, IDC_PRESS_DURATION_LABEL, IDC_MANUAL_LEAD_TIME, IDC_MANUAL_LEAD_LABEL},
        manual);
    if (manual) {
        enableAll(view, {IDC_PRESS_DURATION_CALC, IDC_MANUAL_LEAD_CALC}, true);
    } else {
        view.enable(IDC_MANUAL_GROUP, false);
    }
    if (mode != 0) {
        enableAll(view, {IDC_INVERSE_GROUP, IDC_TIMEBASE_1S, IDC_TIMEBASE_100MS}, true);
    }
    enableAll(view,
              {IDC_IDLE_TIME, IDC_INTERVAL_DISPENSE, IDC_INTERVAL_GROUP,
               IDC_INTERVAL_DURATION_LABEL, IDC_INTERVAL_DISPENSE_LABEL},
              interval);
    if (interval) {
        enableAll(view,
                  {IDC_INTERVAL_LEAD_TIME, IDC_INTERVAL_LEAD_LABEL, IDC_INTERVAL_LEAD_CALC,
                   IDC_INTERVAL_DISPENSE_CALC, IDC_IDLE_LABEL, IDC_IDLE_CALC,
                   IDC_INTERVAL_DURATION},
                  true);
    }
    view.setText(IDC_COUNTER_LABEL, text(mode == 0 ? TXT_COUNTER : TXT_DISPENSING_DURATION));

    if (interval) {
        int32_t intervalState = 0;
        if (ask(buffer, protocol::kQueryIntervalState)) {
            protocol::parseInt(buffer, intervalState);
        }
        if (intervalState == 1) {
            showIntervalRun(view);
        }
    }
}

void readDropNr(MainView& view, ReadBackBuffer& buffer) {
    if (ask(buffer, protocol::kQueryDropNr)) {
        protocol::parseUnsigned(buffer, deviceSettings.dropNr);
        editSettings.dropNr = deviceSettings.dropNr;
    }
    const int32_t shown = static_cast<int32_t>(deviceSettings.dropNr);
    setNumber(view, IDC_PRESS_DURATION, shown);
    setNumber(view, IDC_DROP_COUNT, shown);
}

void readLeadTime(MainView& view, ReadBackBuffer& buffer) {
    if (ask(buffer, protocol::kQueryLeadTime)) {
        protocol::parseUnsigned(buffer, deviceSettings.leadTime);
        editSettings.leadTime = deviceSettings.leadTime;
    }
    const int32_t shown = static_cast<int32_t>(deviceSettings.leadTime);
    setNumber(view, IDC_MANUAL_LEAD_TIME, shown);
    setNumber(view, IDC_INTERVAL_LEAD_TIME, shown);
}

void readInterval(MainView& view, ReadBackBuffer& buffer) {
    if (ask(buffer, protocol::kQueryInterval)) {
        protocol::parseTwoUnsigned(buffer, deviceSettings.interval,
                                   deviceSettings.intervalDispense);
        editSettings.interval = deviceSettings.interval;
        editSettings.intervalDispense = deviceSettings.intervalDispense;
    }
    appState.idleTime = idleTimeFromDevice();
    setNumber(view, IDC_IDLE_TIME, appState.idleTime);
    setNumber(view, IDC_INTERVAL_DISPENSE, static_cast<int32_t>(deviceSettings.intervalDispense));
}

void readTimeBase(MainView& view, ReadBackBuffer& buffer) {
    if (ask(buffer, protocol::kQueryTimeBase)) {
        protocol::parseTimeBase(buffer, deviceSettings.timeBase);
        editSettings.timeBase = deviceSettings.timeBase;
    }
    if (isTimeBase1s(deviceSettings.timeBase)) {
        view.setCheck(IDC_TIMEBASE_1S, 1);
        view.setCheck(IDC_TIMEBASE_100MS, 0);
    } else if (isTimeBase100ms(deviceSettings.timeBase)) {
        view.setCheck(IDC_TIMEBASE_1S, 0);
        view.setCheck(IDC_TIMEBASE_100MS, 1);
    }
    refreshCalculatedDisplays(view);
    if (deviceSettings.dropMode == 2) {
        view.setPicture(IDC_INTERVAL_LED, intervalValid(editSettings.interval)
                                              ? BitmapId::IDB_LED_GREEN
                                              : BitmapId::IDB_LED_RED);
    }
}

void readInitSystem(MainView& view, ReadBackBuffer& buffer) {
    if (ask(buffer, protocol::kQueryInitSystem)) {
        protocol::parseInt(buffer, deviceSettings.initSystem);
        editSettings.initSystem = deviceSettings.initSystem;
    }
    if (deviceSettings.initSystem == 0 || deviceSettings.initSystem == 1) {
        view.setCheck(IDC_INIT_SYSTEM, deviceSettings.initSystem);
    }
}

void readKeyMode(MainView& view, ReadBackBuffer& buffer) {
    if (!protocol::exchangesKeyMode(appState.firmwareVersion)) {
        editSettings.keyMode = deviceSettings.keyMode;
        return;
    }
    if (ask(buffer, protocol::kQueryKeyMode)) {
        protocol::parseInt(buffer, deviceSettings.keyMode);
        editSettings.keyMode = deviceSettings.keyMode;
    }
    if (deviceSettings.keyMode >= 0 && deviceSettings.keyMode <= 3) {
        view.comboSelect(IDC_KEY_MODE, deviceSettings.keyMode);
    }
}

void readInitTime(MainView& view, ReadBackBuffer& buffer) {
    if (ask(buffer, protocol::kQueryInitTime)) {
        protocol::parseInt(buffer, deviceSettings.initTime);
        editSettings.initTime = deviceSettings.initTime;
    }
    char caption[64];
    protocol::format(caption, sizeof caption, "%s (%d s)", text(TXT_SYSTEM_INIT),
                     deviceSettings.initTime);
    view.setText(IDC_INIT_SYSTEM, caption);
}

void readCounter(MainView& view, ReadBackBuffer& buffer) {
    if (ask(buffer, protocol::kQueryDropCounter)) {
        protocol::parseInt(buffer, appState.dropCounter);
    }
    setNumber(view, IDC_COUNTER, appState.dropCounter);
    const int32_t mode = deviceSettings.dropMode;
    if (mode == 0) {
        view.setText(IDC_COUNTER_TIME, text(TXT_DROPS));
    } else if (mode == 1 || mode == 2) {
        char display[64];
        formatSignedDuration(display, sizeof display, appState.dropCounter, editSettings.timeBase);
        view.setText(IDC_COUNTER_TIME, display);
    }
}

using ReadBackStep = void (*)(MainView&, ReadBackBuffer&);
constexpr ReadBackStep kReadBack[] = {readVersion,  readOperatingMode, readDropMode, readDropNr,
                                      readLeadTime, readInterval,      readTimeBase, readInitSystem,
                                      readKeyMode,  readInitTime,      readCounter};

} // namespace

bool identifyDevice(MainView& view) {
    ReadBackBuffer buffer = {};
    if (ask(buffer, protocol::kQueryVersion)) {
        view.setText(IDC_FIRMWARE_TEXT, buffer);
    }
    return protocol::identifiesDevice(buffer);
}

void onPortSelected(MainView& view) {
    char entry[16] = {};
    view.comboItemText(IDC_PORT_LIST, view.comboSelection(IDC_PORT_LIST), entry, sizeof entry);
    appState.portNumber = portNumberOf(entry);
    if (std::strstr(entry, "COM") == nullptr || appState.portNumber < 1) {
        view.messageBox(text(TXT_PORT_SELECTION_ERROR), text(TXT_ERROR));
        return;
    }

    view.setText(IDC_STATUS_TEXT, text(TXT_CONNECTING));
    // The connect blocks the window for a while; let the operator see why.
    view.repaintNow(IDC_STATUS_TEXT);
    bool opened = false;
    for (int attempt = 0; attempt < kOpenAttempts && !opened; ++attempt) {
        opened = serialOpen(appState.portNumber);
    }
    if (!opened) {
        view.setText(IDC_STATUS_TEXT, text(TXT_CONNECTION_ERROR));
        explainOpenFailure(view);
        return;
    }
    view.setToolTip(IDC_STATUS_TEXT, "");
    view.setText(IDC_PORT_LIST, entry);
    view.enable(IDC_PORT_LIST, false);
    view.setText(IDC_STATUS_TEXT, text(TXT_CONNECTED));

    if (!identifyDevice(view)) {
        if (serialTakePortLost()) {
            onPortLost(view);
            return;
        }
        view.setText(IDC_STATUS_TEXT, text(TXT_DEVICE_NOT_FOUND));
        view.enable(IDC_PORT_LIST, true);
        serialClose();
        return;
    }

    view.startStatusTimer();
    appState.pollHoldoff = 3;
    enableAll(view,
              {IDC_DISCONNECT, IDC_SEND_SETTINGS, IDC_SAVE_SETTINGS, IDC_FIRMWARE_TEXT,
               IDC_FIRMWARE_LABEL, IDC_MANUAL_GROUP, IDC_SETTINGS_GROUP, IDC_DISPENSE_MODE_LABEL,
               IDC_INIT_SYSTEM},
              true);

    // A port that vanishes mid-way makes every later query fail; stop there.
    ReadBackBuffer buffer = {};
    for (const ReadBackStep step : kReadBack) {
        step(view, buffer);
        if (serialLink.portLost) {
            break;
        }
    }
    if (serialTakePortLost()) {
        onPortLost(view);
        return;
    }

    view.setPicture(IDC_LED_UNSENT, BitmapId::IDB_LED_GREY_SMALL);
    view.setPicture(IDC_LED_UNSAVED, BitmapId::IDB_LED_GREY_SMALL);
    view.setPicture(IDC_LED_SAVED, BitmapId::IDB_LED_GREEN_SMALL);
}

void onDisconnect(MainView& view) {
    view.stopStatusTimer();
    serialClose();
    view.setText(IDC_STATUS_TEXT, text(TXT_DISCONNECTED));
    view.setText(IDC_PORT_LIST, text(TXT_SELECT_PORT));
    view.enable(IDC_DISCONNECT, false);
    view.enable(IDC_PORT_LIST, true);
    enableAll(view,
              {IDC_SEND_SETTINGS,
               IDC_SAVE_SETTINGS,
               IDC_PRESS_DURATION,
               IDC_IDLE_TIME,
               IDC_INTERVAL_DISPENSE,
               IDC_MANUAL_LEAD_TIME,
               IDC_FIRMWARE_TEXT,
               IDC_MANUAL_GROUP,
               IDC_MANUAL_LEAD_LABEL,
               IDC_PRESS_DURATION_LABEL,
               IDC_SETTINGS_GROUP,
               IDC_START,
               IDC_COUNTER_TIME,
               IDC_ZERO,
               IDC_INTERVAL_GROUP,
               IDC_INTERVAL_DURATION_LABEL,
               IDC_INTERVAL_DISPENSE_LABEL,
               IDC_COMMANDS_GROUP,
               IDC_COUNTER_LABEL,
               IDC_DISPENSE_MODE_LABEL,
               IDC_STOP,
               IDC_TIMEBASE_1S,
               IDC_TIMEBASE_100MS,
               IDC_INIT_SYSTEM,
               IDC_INVERSE_GROUP,
               IDC_DROP_COUNT_LABEL,
               IDC_DROP_COUNT,
               IDC_KEY_MODE_LABEL,
               IDC_KEY_MODE,
               IDC_FIRMWARE_LABEL,
               IDC_MANUAL_LEAD_CALC,
               IDC_PRESS_DURATION_CALC,
               IDC_INTERVAL_LEAD_LABEL,
               IDC_INTERVAL_LEAD_TIME,
               IDC_INTERVAL_LEAD_CALC,
               IDC_INTERVAL_DURATION,
               IDC_INTERVAL_DISPENSE_CALC,
               IDC_IDLE_LABEL,
               IDC_IDLE_CALC,
               IDC_DISPENSE_MODE,
               IDC_UPRIGHT_GROUP,
               IDC_TIMEBASE_LABEL,
               IDC_DEVICE_TYPE_LABEL,
               IDC_DEVICE_TYPE,
               IDC_SERVICE_GROUP,
               IDC_FACTORY_SETTINGS},
              false);
    controlgroups::showAll(view, controlgroups::kServicePanel, false);
    view.setPicture(IDC_LED_UNSENT, BitmapId::IDB_LED_GREY_SMALL);
    view.setPicture(IDC_LED_UNSAVED, BitmapId::IDB_LED_GREY_SMALL);
    view.setPicture(IDC_LED_SAVED, BitmapId::IDB_LED_GREY_SMALL);
    view.setPicture(IDC_INTERVAL_LED, BitmapId::IDB_LED_GREY);
    appState.firstHoldoff = true;
    appState.shownError = 99;
    appState.errorStatusShown = false;
}

void onExit(MainView& view) {
    view.stopStatusTimer();
    serialClose();
    view.endDialog();
}

void onPortLost(MainView& view) {
    onDisconnect(view);
    view.setText(IDC_STATUS_TEXT, text(TXT_CONNECTION_ERROR));
}
