#include "window/SettingsTransfer.h"

#include "device/ConfigurationDifference.h"
#include "device/DeviceOperations.h"
#include "device/Protocol.h"
#include "device/TransferPlan.h"
#include "settings/BoundedFormat.h"
#include "settings/ChangeComparison.h"
#include "settings/ConfigurationCheck.h"
#include "settings/SettingsFields.h"
#include "window/AppContext.h"
#include "window/ChangeRecording.h"
#include "window/ChangeReport.h"
#include "window/DisplayRules.h"
#include "window/MainView.h"
#include "window/TextTable.h"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace {

// Reads what a field holds into target with a "%d" scan; a text without a
// number leaves target as it was. Returns whether a number came.
bool readField(const AppContext& ctx, SettingField field, uint32_t& target) {
    return protocol::parseUnsigned(ctx.appState.fieldTexts[static_cast<size_t>(field)].c_str(),
                                   target);
}

bool readField(const AppContext& ctx, SettingField field, int32_t& target) {
    return protocol::parseInt(ctx.appState.fieldTexts[static_cast<size_t>(field)].c_str(), target);
}

// Whether the device takes value for the field in a drop mode that uses it,
// by the ranges of the settings fields' table. A text that parsed as negative
// wraps far above any range.
bool accepted(SettingsKey key, double value, int32_t dropMode) {
    return settingsValueAccepted(key, value, dropMode);
}

// The checks of a transfer, in the order the operator is told about them;
// returns the message of the first that fails. Reading a field stores its
// value into ctx.editSettings (or idleTime) even when a later check fails.
std::optional<TextId> readAndValidate(AppContext& ctx) {
    if (ctx.editSettings.operatingMode == 0) {
        // This field has no refill when it loses the focus: a field left without
        // a number must not send a value the operator no longer sees.
        const bool hasNumber = readField(ctx, SettingField::DropCount, ctx.editSettings.dropNr);
        if (!hasNumber || !accepted(SettingsKey::DropNr, ctx.editSettings.dropNr, 0)) {
            return TXT_ERR_DROPS_PER_PRESS;
        }
    } else if (ctx.editSettings.operatingMode == 1 && ctx.editSettings.dropMode == 1) {
        readField(ctx, SettingField::PressDuration, ctx.editSettings.dropNr);
        if (!accepted(SettingsKey::DropNr, ctx.editSettings.dropNr, 1)) {
            return TXT_ERR_DURATION_PER_PRESS;
        }
    }

    if ((ctx.editSettings.dropMode == 1 || ctx.editSettings.dropMode == 2) &&
        !timeBaseFitsItsCommand(ctx.editSettings.timeBase)) {
        return TXT_ERR_TIME_BASE;
    }
    if (ctx.editSettings.dropMode == 1) {
        readField(ctx, SettingField::ManualLeadTime, ctx.editSettings.leadTime);
        if (!accepted(SettingsKey::LeadTime, ctx.editSettings.leadTime, 1)) {
            return TXT_ERR_LEAD_TIME;
        }
    } else if (ctx.editSettings.dropMode == 2) {
        readField(ctx, SettingField::IntervalLeadTime, ctx.editSettings.leadTime);
        if (!accepted(SettingsKey::LeadTime, ctx.editSettings.leadTime, 2)) {
            return TXT_ERR_LEAD_TIME;
        }
        readField(ctx, SettingField::IntervalDispense, ctx.editSettings.intervalDispense);
        if (!accepted(SettingsKey::IntervalDispense, ctx.editSettings.intervalDispense, 2)) {
            return TXT_ERR_DURATION_PER_INTERVAL;
        }
        readField(ctx, SettingField::IdleTime, ctx.editSettings.idleTime);
        if (!accepted(SettingsKey::IdleTime, ctx.editSettings.idleTime, 2)) {
            return TXT_ERR_IDLING_TIME;
        }
        ctx.editSettings.interval =
            intervalOf(ctx.editSettings.idleTime, ctx.editSettings.intervalDispense,
                       ctx.editSettings.leadTime);
        if (!accepted(SettingsKey::Interval, ctx.editSettings.interval, 2)) {
            if (isTimeBase1s(ctx.editSettings.timeBase)) {
                return TXT_ERR_INTERVAL_1S;
            }
            if (isTimeBase100ms(ctx.editSettings.timeBase)) {
                return TXT_ERR_INTERVAL_100MS;
            }
            return TXT_ERR_INTERVAL_UNITS;
        }
    }
    return std::nullopt;
}

// What a transfer sends, or the message of the first check that fails: the
// checks above, then the plan's own, which come last. The plan refuses an
// interval that no order of commands keeps valid on the device, and a time
// base too long for its command, which the checks above have told first.
std::variant<TransferPlan, TextId> checkedPlan(AppContext& ctx) {
    if (const std::optional<TextId> rejection = readAndValidate(ctx)) {
        return *rejection;
    }
    auto plan = planTransfer(ctx.editSettings, ctx.deviceSettings, ctx.deviceFacts.firmwareVersion);
    if (const auto* refusal = std::get_if<TransferRefusal>(&plan)) {
        return *refusal == TransferRefusal::NoIntervalOrder ? TXT_ERR_INTERVAL_ORDER
                                                            : TXT_ERR_TIME_BASE;
    }
    return std::get<TransferPlan>(std::move(plan));
}

// The read-back's reply that holds a setting; the initialisation time and the
// idling time are never sent and have none here.
std::optional<device::ReplyField> replyHolding(SettingsKey key) {
    switch (key) {
    case SettingsKey::OperatingMode:
        return device::ReplyField::OperatingMode;
    case SettingsKey::DropMode:
        return device::ReplyField::DropMode;
    case SettingsKey::DropNr:
        return device::ReplyField::DropNr;
    case SettingsKey::LeadTime:
        return device::ReplyField::LeadTime;
    case SettingsKey::IntervalDispense:
    case SettingsKey::Interval:
        return device::ReplyField::Interval;
    case SettingsKey::TimeBase:
        return device::ReplyField::TimeBase;
    case SettingsKey::InitSystem:
        return device::ReplyField::InitSystem;
    case SettingsKey::KeyMode:
        return device::ReplyField::KeyMode;
    case SettingsKey::IdleTime:
    case SettingsKey::InitTime:
        break;
    }
    return std::nullopt;
}

// Whether the read-back gave a valid value for the setting.
bool answeredValidly(const device::Configuration& found, SettingsKey key) {
    const std::optional<device::ReplyField> field = replyHolding(key);
    if (!field) {
        return false;
    }
    for (const device::Configuration::FieldReply& reply : found.replies) {
        if (reply.field == *field) {
            return reply.valid;
        }
    }
    return false;
}

// After the transfer: what the device holds of the settings sent, read back
// as the command line's apply reads it, goes into the device copy, so that the
// lamps show what the device took. A setting without a valid answer keeps
// the value the device had before, since whether it was taken is not known.
// Returns the settings the device does not hold as sent.
std::vector<SettingNotTaken> readBackTransfer(AppContext& ctx, const DeviceSettings& before) {
    device::Configuration previous;
    previous.settings = before;
    previous.dropCounter = ctx.deviceFacts.dropCounter;
    const device::Configuration found = device::readConfiguration(ctx.serialLink, previous);
    if (ctx.serialLink.portLost()) {
        // The poll's port-loss handling ends the connection.
        ctx.deviceSettings = before;
        return {};
    }
    const double firmware = ctx.deviceFacts.firmwareVersion;
    for (const SettingsKey key : kSettingsKeys) {
        if (key == SettingsKey::IdleTime ||
            keyTransfer(key, ctx.editSettings.dropMode, firmware) != KeyTransfer::Sent) {
            continue;
        }
        const FieldAccess& access = settingsField(key).access;
        access.set(ctx.deviceSettings,
                   access.get(answeredValidly(found, key) ? found.settings : before));
    }
    std::vector<SettingNotTaken> notTaken;
    for (const SettingsDifference& difference :
         transferDifferences(ctx.editSettings, ctx.deviceSettings, firmware)) {
        notTaken.push_back({difference, answeredValidly(found, difference.key)});
    }
    return notTaken;
}

void disableTransferButtons(MainView& view) {
    view.offerTransfer(false);
    view.offerStart(false);
    // Locked by the hold-off now, not by the edit that is being sent.
    view.explainStartLock("");
}

} // namespace

void sendSettings(AppContext& ctx, MainView& view) {
    disableTransferButtons(view);
    transferSettings(ctx, view, false);
}

void saveSettings(AppContext& ctx, MainView& view) {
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
    const std::variant<TransferPlan, TextId> checked = checkedPlan(ctx);
    if (const TextId* rejection = std::get_if<TextId>(&checked)) {
        view.report(ctx.text(*rejection), ctx.text(TXT_INVALID_CONFIGURATION));
        return;
    }
    const TransferPlan& plan = std::get<TransferPlan>(checked);
    std::optional<ChangeRecorder> change =
        beginChange(ctx, view, save ? HistoryAction::Save : HistoryAction::Send,
                    static_cast<qint64>(plan.commands.size()));
    if (!change) {
        return;
    }

    ctx.appState.settingsSaved = false;
    if (countDifferences(ctx.editSettings, ctx.deviceSettings) > 0) {
        ctx.appState.changedSinceSave = true;
    }
    showCounterTime(view, ctx.editSettings.dropMode, ctx.text(TXT_DROPS),
                    ctx.deviceFacts.dropCounter, ctx.editSettings.timeBase);
    const device::TransferOutcome outcome = device::runTransfer(ctx.serialLink, plan, save);
    if (outcome.counter) {
        ctx.deviceFacts.dropCounter = *outcome.counter;
    }
    ctx.appState.counterAtStart = ctx.deviceFacts.dropCounter;
    const DeviceSettings before = ctx.deviceSettings;
    ctx.deviceSettings = afterTransfer(ctx.editSettings, ctx.deviceSettings);

    if (outcome.saved) {
        ctx.appState.pollHoldoff = 2;
        ctx.appState.settingsSaved = true;
        ctx.appState.changedSinceSave = false;
    }
    const std::vector<SettingNotTaken> notTaken = readBackTransfer(ctx, before);
    const bool whole = outcome.sent == plan.commands.size() && !outcome.portLost;
    finishChange(ctx, view, *change,
                 !whole             ? HistoryResult::Failed
                 : notTaken.empty() ? HistoryResult::Done
                                    : HistoryResult::NotTaken,
                 static_cast<qint64>(outcome.sent), outcome.saved,
                 // The device's copy as the read-back left it.
                 whole ? std::optional<DeviceSettings>(ctx.deviceSettings) : std::nullopt);
    if (!notTaken.empty()) {
        reportNotTaken(ctx, view, notTaken, ctx.editSettings.dropMode);
    }
}
