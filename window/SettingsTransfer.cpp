#include "window/SettingsTransfer.h"

#include "device/Protocol.h"
#include "device/TransferPlan.h"
#include "settings/BoundedFormat.h"
#include "settings/ChangeComparison.h"
#include "window/AppContext.h"
#include "window/MainView.h"
#include "window/TextTable.h"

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

// Of a transfer's commands only the time base can outgrow its buffer: every
// other argument is a 32-bit integer, at most 11 characters long. A time base
// read from the device, such as 1e308, is sent back as over 300 digits.
bool timeBaseCommandFits(AppContext& ctx) {
    char buffer[kBufferSize] = {};
    return protocol::formatCommand(buffer, sizeof buffer, protocol::kSetTimeBase,
                                   ctx.editSettings.timeBase);
}

// Every check of a transfer, in the order the operator is told about them;
// returns the message of the first that fails. Reading a field stores its
// value into ctx.editSettings (or idleTime) even when a later check fails.
std::optional<TextId> readAndValidate(AppContext& ctx, const MainView& view) {
    if (ctx.editSettings.operatingMode == 0) {
        // This field has no refill when it loses the focus: a field left without
        // a number must not send a value the operator no longer sees.
        const bool hasNumber = readField(view, IDC_DROP_COUNT, ctx.editSettings.dropNr);
        if (!hasNumber || !inUnitRange(ctx.editSettings.dropNr)) {
            return TXT_ERR_DROPS_PER_PRESS;
        }
    } else if (ctx.editSettings.operatingMode == 1 && ctx.editSettings.dropMode == 1) {
        readField(view, IDC_PRESS_DURATION, ctx.editSettings.dropNr);
        if (!inUnitRange(ctx.editSettings.dropNr)) {
            return TXT_ERR_DURATION_PER_PRESS;
        }
    }

    if ((ctx.editSettings.dropMode == 1 || ctx.editSettings.dropMode == 2) &&
        !timeBaseCommandFits(ctx)) {
        return TXT_ERR_TIME_BASE;
    }
    if (ctx.editSettings.dropMode == 1) {
        readField(view, IDC_MANUAL_LEAD_TIME, ctx.editSettings.leadTime);
        if (ctx.editSettings.leadTime > kMaxLeadTime) {
            return TXT_ERR_LEAD_TIME;
        }
    } else if (ctx.editSettings.dropMode == 2) {
        readField(view, IDC_INTERVAL_LEAD_TIME, ctx.editSettings.leadTime);
        if (ctx.editSettings.leadTime > kMaxLeadTime) {
            return TXT_ERR_LEAD_TIME;
        }
        readField(view, IDC_INTERVAL_DISPENSE, ctx.editSettings.intervalDispense);
        if (!inUnitRange(ctx.editSettings.intervalDispense)) {
            return TXT_ERR_DURATION_PER_INTERVAL;
        }
        readField(view, IDC_IDLE_TIME, ctx.appState.idleTime);
        if (!inUnitRange(static_cast<uint32_t>(ctx.appState.idleTime))) {
            return TXT_ERR_IDLING_TIME;
        }
        ctx.editSettings.interval = intervalOf(
            ctx.appState.idleTime, ctx.editSettings.intervalDispense, ctx.editSettings.leadTime);
        if (!inUnitRange(ctx.editSettings.interval)) {
            if (isTimeBase1s(ctx.editSettings.timeBase)) {
                return TXT_ERR_INTERVAL_1S;
            }
            if (isTimeBase100ms(ctx.editSettings.timeBase)) {
                return TXT_ERR_INTERVAL_100MS;
            }
            return TXT_ERR_INTERVAL_UNITS;
        }
        if (intervalOrder(ctx.editSettings, ctx.deviceSettings) == IntervalOrder::None) {
            return TXT_ERR_INTERVAL_ORDER;
        }
    }
    return std::nullopt;
}

void sendFormatted(AppContext& ctx, const char* format, int32_t value) {
    char buffer[kBufferSize] = {};
    boundedFormat(buffer, sizeof buffer, format, value);
    protocol::send(ctx.serialLink, buffer);
}

void sendLeadTime(AppContext& ctx) {
    sendFormatted(ctx, protocol::kSetLeadTime, static_cast<int32_t>(ctx.editSettings.leadTime));
}

void sendInterval(AppContext& ctx) {
    char buffer[kBufferSize] = {};
    boundedFormat(buffer, sizeof buffer, protocol::kSetInterval,
                  static_cast<int32_t>(ctx.editSettings.interval),
                  static_cast<int32_t>(ctx.editSettings.intervalDispense));
    protocol::send(ctx.serialLink, buffer);
}

// Validation has made sure that one of the two orders fits.
void sendLeadTimeAndInterval(AppContext& ctx) {
    if (intervalOrder(ctx.editSettings, ctx.deviceSettings) == IntervalOrder::LeadTimeFirst) {
        sendLeadTime(ctx);
        sendInterval(ctx);
    } else {
        sendInterval(ctx);
        sendLeadTime(ctx);
    }
}

void showCounterTime(AppContext& ctx, MainView& view) {
    if (ctx.editSettings.dropMode == 0) {
        view.setText(IDC_COUNTER_TIME, ctx.text(TXT_DROPS));
    } else if (ctx.editSettings.dropMode == 1 || ctx.editSettings.dropMode == 2) {
        char display[kBufferSize] = {};
        formatSignedDuration(display, sizeof display, ctx.appState.dropCounter,
                             ctx.editSettings.timeBase);
        view.setText(IDC_COUNTER_TIME, display);
    }
}

void writeSettings(AppContext& ctx, MainView& view) {
    sendFormatted(ctx, protocol::kSetOperatingMode, ctx.editSettings.operatingMode);
    sendFormatted(ctx, protocol::kSetInitSystem, ctx.editSettings.initSystem);
    if (protocol::exchangesKeyMode(ctx.appState.firmwareVersion)) {
        sendFormatted(ctx, protocol::kSetKeyMode, ctx.editSettings.keyMode);
    }

    if (ctx.editSettings.operatingMode == 0) {
        sendFormatted(ctx, protocol::kSetDropNr, static_cast<int32_t>(ctx.editSettings.dropNr));
    } else if (ctx.editSettings.operatingMode == 1) {
        sendFormatted(ctx, protocol::kSetDropMode, ctx.editSettings.dropMode);
        if (ctx.editSettings.dropMode == 1) {
            sendFormatted(ctx, protocol::kSetDropNr, static_cast<int32_t>(ctx.editSettings.dropNr));
        }
    }

    if (ctx.editSettings.dropMode == 1 || ctx.editSettings.dropMode == 2) {
        char buffer[kBufferSize] = {};
        boundedFormat(buffer, sizeof buffer, protocol::kSetTimeBase, ctx.editSettings.timeBase);
        protocol::send(ctx.serialLink, buffer);
    }
    showCounterTime(ctx, view);
    if (ctx.editSettings.dropMode == 1) {
        sendLeadTime(ctx);
    } else if (ctx.editSettings.dropMode == 2) {
        sendLeadTimeAndInterval(ctx);
    }
}

void resetCounter(AppContext& ctx) {
    protocol::send(ctx.serialLink, protocol::kClearDropCounter);
    char buffer[kBufferSize] = {};
    boundedFormat(buffer, sizeof buffer, "%s", protocol::kQueryDropCounter);
    if (protocol::exchangeInPlace(ctx.serialLink, buffer, kMaxReplyChars)) {
        protocol::parseInt(buffer, ctx.appState.dropCounter);
    }
    ctx.appState.counterAtStart = ctx.appState.dropCounter;
}

// The device now holds the window's values for the fields its drop mode uses.
void recordDeviceCopy(AppContext& ctx) {
    ctx.deviceSettings.operatingMode = ctx.editSettings.operatingMode;
    const int32_t mode = ctx.editSettings.dropMode;
    if (mode != 0 && mode != 1 && mode != 2) {
        return;
    }
    if (mode == 0 || mode == 1) {
        ctx.deviceSettings.dropNr = ctx.editSettings.dropNr;
    }
    if (mode == 1 || mode == 2) {
        ctx.deviceSettings.dropMode = mode;
        ctx.deviceSettings.leadTime = ctx.editSettings.leadTime;
        ctx.deviceSettings.timeBase = ctx.editSettings.timeBase;
    }
    if (mode == 2) {
        ctx.deviceSettings.interval = ctx.editSettings.interval;
        ctx.deviceSettings.intervalDispense = ctx.editSettings.intervalDispense;
    }
    ctx.deviceSettings.initSystem = ctx.editSettings.initSystem;
    ctx.deviceSettings.initTime = ctx.editSettings.initTime;
    ctx.deviceSettings.keyMode = ctx.editSettings.keyMode;
}

void disableTransferButtons(MainView& view) {
    view.enable(IDC_SEND_SETTINGS, false);
    view.enable(IDC_SAVE_SETTINGS, false);
    view.enable(IDC_START, false);
}

} // namespace

void onSendSettings(AppContext& ctx, MainView& view) {
    disableTransferButtons(view);
    transferSettings(ctx, view, false);
}

void onSaveSettings(AppContext& ctx, MainView& view) {
    disableTransferButtons(view);
    transferSettings(ctx, view, true);
}

void transferSettings(AppContext& ctx, MainView& view, bool save) {
    // Send and Save come back when this hold-off ends, also when it replaces
    // the one that follows a connect.
    ctx.appState.pollHoldoff = 2;
    ctx.appState.firstHoldoff = false;

    // Every value is checked before the first command goes out, so a rejected
    // configuration never reaches the device in part, and the lamps go on
    // showing what they showed.
    if (const std::optional<TextId> rejection = readAndValidate(ctx, view)) {
        view.messageBox(ctx.text(*rejection), ctx.text(TXT_INVALID_CONFIGURATION));
        return;
    }

    ctx.appState.settingsSaved = false;
    if (countDifferences(ctx.editSettings, ctx.deviceSettings) > 0) {
        ctx.appState.changedSinceSave = true;
    }
    writeSettings(ctx, view);
    resetCounter(ctx);
    recordDeviceCopy(ctx);

    if (save && protocol::save(ctx.serialLink)) {
        ctx.appState.pollHoldoff = 2;
        ctx.appState.settingsSaved = true;
        ctx.appState.changedSinceSave = false;
    }
}
