#include "settings/SettingsTransfer.h"

#include "device/Protocol.h"
#include "settings/ChangeIndicator.h"
#include "settings/SettingsModel.h"
#include "ui/MainView.h"
#include "ui/TextTable.h"

#include <cstdint>
#include <optional>

namespace {

constexpr int kBufferSize = 64;
constexpr int kMaxReplyChars = kBufferSize - 1;

// Reads a field's text (at most 63 characters) into target with a "%d" scan; a
// text without a number leaves target as it was. Returns whether a number came.
bool readField(const MainView& view, ControlId id, uint32_t& target) {
    char text[kBufferSize] = {};
    view.getText(id, text, kBufferSize);
    return protocol::parseUnsigned(text, target);
}

bool readField(const MainView& view, ControlId id, int32_t& target) {
    char text[kBufferSize] = {};
    view.getText(id, text, kBufferSize);
    return protocol::parseInt(text, target);
}

// 1 to 6000 units; a text that parsed as negative wraps far above the range.
bool inUnitRange(uint32_t units) {
    return units - 1u <= kMaxUnits - 1u;
}

// The orders in which lead time and interval may go out; see intervalOrder.
enum class IntervalOrder { LeadTimeFirst, IntervalFirst, None };

// The device refuses a lead time or interval that would leave its interval
// no longer than lead time plus dispensing duration, so the two commands go
// out in the order in which each single step keeps that true, judged against
// the values the device holds now. A time base of 0 or NaN admits neither.
IntervalOrder intervalOrder() {
    const double tb = editSettings.timeBase;
    const uint32_t newLeadAgainstOld = deviceSettings.intervalDispense + editSettings.leadTime;
    const uint32_t newDispenseAgainstOld = deviceSettings.leadTime + editSettings.intervalDispense;
    if (static_cast<double>(newLeadAgainstOld) * tb <
        static_cast<double>(deviceSettings.interval) * tb) {
        return IntervalOrder::LeadTimeFirst;
    }
    if (static_cast<double>(editSettings.interval) * tb >
        static_cast<double>(newDispenseAgainstOld) * tb) {
        return IntervalOrder::IntervalFirst;
    }
    return IntervalOrder::None;
}

// Of a transfer's commands only the time base can outgrow its buffer: every
// other argument is a 32-bit integer, at most 11 characters long. A time base
// read from the device, such as 1e308, is sent back as over 300 digits.
bool timeBaseCommandFits() {
    char buffer[kBufferSize] = {};
    return protocol::formatCommand(buffer, sizeof buffer, protocol::kSetTimeBase,
                                   editSettings.timeBase);
}

// Every check of a transfer, in the order the operator is told about them;
// returns the message of the first that fails. Reading a field stores its
// value into editSettings (or idleTime) even when a later check fails.
std::optional<TextId> readAndValidate(const MainView& view) {
    if (editSettings.operatingMode == 0) {
        // This field has no refill when it loses the focus: a field left without
        // a number must not send a value the operator no longer sees.
        const bool hasNumber = readField(view, IDC_DROP_COUNT, editSettings.dropNr);
        if (!hasNumber || !inUnitRange(editSettings.dropNr)) {
            return TXT_ERR_DROPS_PER_PRESS;
        }
    } else if (editSettings.operatingMode == 1 && editSettings.dropMode == 1) {
        readField(view, IDC_PRESS_DURATION, editSettings.dropNr);
        if (!inUnitRange(editSettings.dropNr)) {
            return TXT_ERR_DURATION_PER_PRESS;
        }
    }

    if ((editSettings.dropMode == 1 || editSettings.dropMode == 2) && !timeBaseCommandFits()) {
        return TXT_ERR_TIME_BASE;
    }
    if (editSettings.dropMode == 1) {
        readField(view, IDC_MANUAL_LEAD_TIME, editSettings.leadTime);
        if (editSettings.leadTime > kMaxLeadTime) {
            return TXT_ERR_LEAD_TIME;
        }
    } else if (editSettings.dropMode == 2) {
        readField(view, IDC_INTERVAL_LEAD_TIME, editSettings.leadTime);
        if (editSettings.leadTime > kMaxLeadTime) {
            return TXT_ERR_LEAD_TIME;
        }
        readField(view, IDC_INTERVAL_DISPENSE, editSettings.intervalDispense);
        if (!inUnitRange(editSettings.intervalDispense)) {
            return TXT_ERR_DURATION_PER_INTERVAL;
        }
        readField(view, IDC_IDLE_TIME, appState.idleTime);
        if (!inUnitRange(static_cast<uint32_t>(appState.idleTime))) {
            return TXT_ERR_IDLING_TIME;
        }
        editSettings.interval = intervalFromEdit();
        if (!inUnitRange(editSettings.interval)) {
            if (isTimeBase1s(editSettings.timeBase)) {
                return TXT_ERR_INTERVAL_1S;
            }
            if (isTimeBase100ms(editSettings.timeBase)) {
                return TXT_ERR_INTERVAL_100MS;
            }
            return TXT_ERR_INTERVAL_UNITS;
        }
        if (intervalOrder() == IntervalOrder::None) {
            return TXT_ERR_INTERVAL_ORDER;
        }
    }
    return std::nullopt;
}

void sendFormatted(const char* format, int32_t value) {
    char buffer[kBufferSize] = {};
    protocol::format(buffer, sizeof buffer, format, value);
    protocol::send(buffer);
}

void sendLeadTime() {
    sendFormatted(protocol::kSetLeadTime, static_cast<int32_t>(editSettings.leadTime));
}

void sendInterval() {
    char buffer[kBufferSize] = {};
    protocol::format(buffer, sizeof buffer, protocol::kSetInterval,
                     static_cast<int32_t>(editSettings.interval),
                     static_cast<int32_t>(editSettings.intervalDispense));
    protocol::send(buffer);
}

// Validation has made sure that one of the two orders fits.
void sendLeadTimeAndInterval() {
    if (intervalOrder() == IntervalOrder::LeadTimeFirst) {
        sendLeadTime();
        sendInterval();
    } else {
        sendInterval();
        sendLeadTime();
    }
}

void showCounterTime(MainView& view) {
    if (editSettings.dropMode == 0) {
        view.setText(IDC_COUNTER_TIME, text(TXT_DROPS));
    } else if (editSettings.dropMode == 1 || editSettings.dropMode == 2) {
        char display[kBufferSize] = {};
        formatSignedDuration(display, sizeof display, appState.dropCounter, editSettings.timeBase);
        view.setText(IDC_COUNTER_TIME, display);
    }
}

void writeSettings(MainView& view) {
    sendFormatted(protocol::kSetOperatingMode, editSettings.operatingMode);
    sendFormatted(protocol::kSetInitSystem, editSettings.initSystem);
    if (protocol::exchangesKeyMode(appState.firmwareVersion)) {
        sendFormatted(protocol::kSetKeyMode, editSettings.keyMode);
    }

    if (editSettings.operatingMode == 0) {
        sendFormatted(protocol::kSetDropNr, static_cast<int32_t>(editSettings.dropNr));
    } else if (editSettings.operatingMode == 1) {
        sendFormatted(protocol::kSetDropMode, editSettings.dropMode);
        if (editSettings.dropMode == 1) {
            sendFormatted(protocol::kSetDropNr, static_cast<int32_t>(editSettings.dropNr));
        }
    }

    if (editSettings.dropMode == 1 || editSettings.dropMode == 2) {
        char buffer[kBufferSize] = {};
        protocol::format(buffer, sizeof buffer, protocol::kSetTimeBase, editSettings.timeBase);
        protocol::send(buffer);
    }
    showCounterTime(view);
    if (editSettings.dropMode == 1) {
        sendLeadTime();
    } else if (editSettings.dropMode == 2) {
        sendLeadTimeAndInterval();
    }
}

void resetCounter() {
    protocol::send(protocol::kClearDropCounter);
    char buffer[kBufferSize] = {};
    protocol::format(buffer, sizeof buffer, "%s", protocol::kQueryDropCounter);
    if (protocol::exchangeInPlace(buffer, kMaxReplyChars)) {
        protocol::parseInt(buffer, appState.dropCounter);
    }
    appState.counterAtStart = appState.dropCounter;
}

// The device now holds the window's values for the fields its drop mode uses.
void recordDeviceCopy() {
    deviceSettings.operatingMode = editSettings.operatingMode;
    const int32_t mode = editSettings.dropMode;
    if (mode != 0 && mode != 1 && mode != 2) {
        return;
    }
    if (mode == 0 || mode == 1) {
        deviceSettings.dropNr = editSettings.dropNr;
    }
    if (mode == 1 || mode == 2) {
        deviceSettings.dropMode = mode;
        deviceSettings.leadTime = editSettings.leadTime;
        deviceSettings.timeBase = editSettings.timeBase;
    }
    if (mode == 2) {
        deviceSettings.interval = editSettings.interval;
        deviceSettings.intervalDispense = editSettings.intervalDispense;
    }
    deviceSettings.initSystem = editSettings.initSystem;
    deviceSettings.initTime = editSettings.initTime;
    deviceSettings.keyMode = editSettings.keyMode;
}

void disableTransferButtons(MainView& view) {
    view.enable(IDC_SEND_SETTINGS, false);
    view.enable(IDC_SAVE_SETTINGS, false);
    view.enable(IDC_START, false);
}

} // namespace

void onSendSettings(MainView& view) {
    disableTransferButtons(view);
    transferSettings(view, false);
}

void onSaveSettings(MainView& view) {
    disableTransferButtons(view);
    transferSettings(view, true);
}

void transferSettings(MainView& view, bool save) {
    // Send and Save come back when this hold-off ends, also when it replaces
    // the one that follows a connect.
    appState.pollHoldoff = 2;
    appState.firstHoldoff = false;

    // Every value is checked before the first command goes out, so a rejected
    // configuration never reaches the device in part, and the lamps go on
    // showing what they showed.
    if (const std::optional<TextId> rejection = readAndValidate(view)) {
        view.messageBox(text(*rejection), text(TXT_INVALID_CONFIGURATION));
        return;
    }

    appState.settingsSaved = false;
    if (countUnsentDifferences() > 0) {
        appState.changedSinceSave = true;
    }
    writeSettings(view);
    resetCounter();
    recordDeviceCopy();

    if (save && protocol::save()) {
        appState.pollHoldoff = 2;
        appState.settingsSaved = true;
        appState.changedSinceSave = false;
    }
}
