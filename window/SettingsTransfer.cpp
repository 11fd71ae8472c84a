#include "window/SettingsTransfer.h"

#include "device/ConfigurationDifference.h"
#include "device/DeviceOperations.h"
#include "device/DeviceTiming.h"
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
#include "window/SettingFieldRows.h"
#include "window/TextTable.h"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace {

// Whether Send reads the field for the edited record's device type and drop
// mode.
bool sendReads(const SettingFieldRow& row, const EditedSettings& settings) {
    switch (row.sendReads) {
    case SendReads::OnUprightType:
        return settings.operatingMode == OperatingMode::Upright;
    case SendReads::OnInverseTypeInItsDropMode:
        return settings.operatingMode == OperatingMode::Inverse &&
               settings.dropMode == row.dropMode;
    case SendReads::InItsDropMode:
        break;
    }
    return settings.dropMode == row.dropMode;
}

// Reads what the field holds into the edited record and checks it by the
// ranges of the settings fields' table in the field's drop mode. A text that
// parsed as negative wraps far above any range.
std::optional<TextId> readAndCheck(AppContext& ctx, const SettingFieldRow& row) {
    const std::string& text = ctx.appState.fieldTexts[static_cast<size_t>(row.field)];
    const bool hasNumber = row.value.parse(text.c_str(), ctx.editSettings);
    const double value = static_cast<double>(row.value.get(ctx.editSettings));
    if ((!hasNumber && !row.refillsWhenLeftEmpty) ||
        !settingsValueAccepted(row.key, value, row.dropMode)) {
        return row.refusal;
    }
    return std::nullopt;
}

// Reads and checks the fields Send reads whose setting is (or is not) the
// drop number, in the fields' order.
std::optional<TextId> readAndCheckFields(AppContext& ctx, bool dropNumber) {
    for (const SettingFieldRow& row : settingFieldRows()) {
        if ((row.key == SettingsKey::DropNr) == dropNumber && sendReads(row, ctx.editSettings)) {
            if (const std::optional<TextId> refusal = readAndCheck(ctx, row)) {
                return refusal;
            }
        }
    }
    return std::nullopt;
}

// The interval the interval's fields make, where the drop mode uses one.
std::optional<TextId> checkInterval(AppContext& ctx) {
    EditedSettings& edit = ctx.editSettings;
    if (!usedInDropMode(settingsField(SettingsKey::Interval), edit.dropMode)) {
        return std::nullopt;
    }
    edit.interval = intervalOf(edit.idleTime, edit.intervalDispense, edit.leadTime);
    if (settingsValueAccepted(SettingsKey::Interval, edit.interval, edit.dropMode)) {
        return std::nullopt;
    }
    const std::optional<TimeBase> timeBase = timeBaseOf(edit.timeBase);
    if (timeBase == TimeBase::OneSecond) {
        return TXT_ERR_INTERVAL_1S;
    }
    if (timeBase == TimeBase::TenthOfSecond) {
        return TXT_ERR_INTERVAL_100MS;
    }
    return TXT_ERR_INTERVAL_UNITS;
}

// The checks of a transfer, in the order the operator is told about them: the
// drop number, the time base the durations count in, the other fields, then
// the interval they make; returns the message of the first that fails.
// Reading a field stores its value into ctx.editSettings even when a later
// check fails.
std::optional<TextId> readAndValidate(AppContext& ctx) {
    if (const std::optional<TextId> refusal = readAndCheckFields(ctx, true)) {
        return refusal;
    }
    if (usedInDropMode(settingsField(SettingsKey::TimeBase), ctx.editSettings.dropMode) &&
        !timeBaseFitsItsCommand(ctx.editSettings.timeBase)) {
        return TXT_ERR_TIME_BASE;
    }
    if (const std::optional<TextId> refusal = readAndCheckFields(ctx, false)) {
        return refusal;
    }
    return checkInterval(ctx);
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
    ctx.appState.pollHoldoff = device::kPollsHeldOffAfterTransfer;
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
        ctx.appState.pollHoldoff = device::kPollsHeldOffAfterTransfer;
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
