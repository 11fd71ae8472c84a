#include "window/Connection.h"

#include "device/DeviceOperations.h"
#include "device/DeviceTiming.h"
#include "device/PortSurvey.h"
#include "device/PortTerms.h"
#include "device/PrintableText.h"
#include "device/Protocol.h"
#include "serial/OpenWithRetries.h"
#include "serial/PermissionAdvice.h"
#include "serial/SerialLink.h"
#include "settings/BoundedFormat.h"
#include "window/AppContext.h"
#include "window/DisplayRules.h"
#include "window/FieldEditing.h"
#include "window/MainView.h"
#include "window/ModeLayout.h"
#include "window/PortList.h"
#include "window/SettingFieldRows.h"
#include "window/TextTable.h"

#include <QByteArray>
#include <QString>
#include <climits>
#include <cstdlib>

namespace {

// How the operator gets a refused permission, worded for the window.
QString permissionAdviceText(const AppContext& ctx, const QString& path) {
    const PermissionAdvice advice = permissionAdvice(path);
    return QString::fromUtf8(ctx.text(portTermText(device::permissionTerm(advice.kind))))
        .replace(QStringLiteral("{group}"), advice.group)
        .replace(QStringLiteral("{path}"), advice.path);
}

// The status text's tool tip for an open that failed, with its reason.
QString openFailedTip(const AppContext& ctx, QString reason) {
    if (reason.isEmpty()) {
        reason = QString::fromUtf8(ctx.text(TXT_TIP_UNKNOWN_REASON));
    }
    return QString::fromUtf8(ctx.text(TXT_TIP_OPEN_FAILED))
        .replace(QStringLiteral("{reason}"), reason);
}

// Why the open failed, and for a refused permission how the operator gets it.
void explainOpenFailure(AppContext& ctx, MainView& view) {
    const OpenFailure failure = ctx.serialLink.lastOpenFailure();
    QString tip =
        openFailedTip(ctx, failure.networkFailure != NetworkPort::Failure::None
                               ? networkFailureText(ctx, failure.networkFailure, failure.target)
                               : failure.error);
    if (failure.permissionDenied) {
        tip += permissionAdviceText(ctx, failure.target);
    }
    view.explainStatus(tip.toUtf8().constData());
}

// A port that the ports file refuses is not opened at all; the reason is the
// file's.
void explainOpenFailureReason(const AppContext& ctx, MainView& view, const QString& reason) {
    view.explainStatus(openFailedTip(ctx, reason).toUtf8().constData());
}

// The firmware's version line, kept whole for the export, which names it, and
// shown escaped, so that a NUL inside does not cut it and a control character
// is seen.
void showFirmware(AppContext& ctx, MainView& view, const std::string& line) {
    ctx.deviceFacts.firmwareText = line;
    view.showFirmware(printableText(line).toUtf8().constData());
}

// Read-back steps, in the device's order. Each takes its answer into the device
// copy (and the edit copy where the step says so) and lays out its controls
// from the device copy.

void readVersion(AppContext& ctx, MainView& view, const device::Configuration& c) {
    if (c.answered.version) {
        showFirmware(ctx, view, c.versionLine);
    }
    ctx.deviceFacts.firmwareVersion = c.firmwareVersion;
    const bool keyModeShown = protocol::showsKeyModeSelector(ctx.deviceFacts.firmwareVersion);
    view.showKeyModeSelector(keyModeShown);
}

void readOperatingMode(AppContext& ctx, MainView& view, const device::Configuration& c) {
    ctx.deviceSettings.operatingMode = c.settings.operatingMode;
    const OperatingMode mode = ctx.deviceSettings.operatingMode;
    if (!isKnown(mode)) {
        return;
    }
    ctx.editSettings.operatingMode = mode;
    view.showOperatingMode(mode);
}

// A device found dispensing intervals: show the run and lock its settings.
void showIntervalRun(AppContext& ctx, MainView& view) {
    showRun(ctx.appState, view, true);
    view.showRunControls(DropMode::Interval, true);
}

// The window is laid out for the drop mode of the edit copy, which takes the
// device's mode where the window has a layout for it and otherwise keeps the
// mode it had: a reply out of range changes no control by itself, yet the
// window still shows one mode as a whole.
void readDropMode(AppContext& ctx, MainView& view, const device::Configuration& c) {
    ctx.deviceSettings.dropMode = c.settings.dropMode;
    if (modelayout::hasLayout(ctx.deviceSettings.dropMode)) {
        ctx.editSettings.dropMode = ctx.deviceSettings.dropMode;
    }
    const DropMode mode = modelayout::hasLayout(ctx.editSettings.dropMode)
                              ? ctx.editSettings.dropMode
                              : DropMode::Drops;
    view.showDropMode(mode);
    view.offerCommands();
    view.showLayout(mode, true);
    view.showCounterCaption(ctx.text(modelayout::counterLabel(mode)));

    if (ctx.deviceSettings.dropMode == DropMode::Interval && c.intervalState == 1) {
        showIntervalRun(ctx, view);
    }
}

void readDropNr(AppContext& ctx, MainView& view, const device::Configuration& c) {
    ctx.deviceSettings.dropNr = c.settings.dropNr;
    if (c.answered.dropNr) {
        ctx.editSettings.dropNr = ctx.deviceSettings.dropNr;
    }
    showFieldsOf(ctx, view, SettingsKey::DropNr, asShown(ctx.deviceSettings));
}

void readLeadTime(AppContext& ctx, MainView& view, const device::Configuration& c) {
    ctx.deviceSettings.leadTime = c.settings.leadTime;
    if (c.answered.leadTime) {
        ctx.editSettings.leadTime = ctx.deviceSettings.leadTime;
    }
    showFieldsOf(ctx, view, SettingsKey::LeadTime, asShown(ctx.deviceSettings));
}

void readInterval(AppContext& ctx, MainView& view, const device::Configuration& c) {
    ctx.deviceSettings.interval = c.settings.interval;
    ctx.deviceSettings.intervalDispense = c.settings.intervalDispense;
    if (c.answered.interval) {
        ctx.editSettings.interval = ctx.deviceSettings.interval;
        ctx.editSettings.intervalDispense = ctx.deviceSettings.intervalDispense;
    }
    ctx.editSettings.idleTime = idleTimeOf(ctx.deviceSettings);
    const EditedSettings shown = asShown(ctx.deviceSettings);
    showFieldsOf(ctx, view, SettingsKey::IdleTime, shown);
    showFieldsOf(ctx, view, SettingsKey::IntervalDispense, shown);
}

void readTimeBase(AppContext& ctx, MainView& view, const device::Configuration& c) {
    ctx.deviceSettings.timeBase = c.settings.timeBase;
    if (c.answered.timeBase) {
        ctx.editSettings.timeBase = ctx.deviceSettings.timeBase;
    }
    if (const std::optional<TimeBase> known = timeBaseOf(ctx.deviceSettings.timeBase)) {
        view.showTimeBase(*known);
    }
    refreshCalculatedDisplays(ctx, view);
    if (ctx.deviceSettings.dropMode == DropMode::Interval) {
        showIntervalLamp(view, ctx.editSettings.interval);
    }
}

void readInitSystem(AppContext& ctx, MainView& view, const device::Configuration& c) {
    ctx.deviceSettings.initSystem = c.settings.initSystem;
    if (c.answered.initSystem) {
        ctx.editSettings.initSystem = ctx.deviceSettings.initSystem;
    }
    if (ctx.deviceSettings.initSystem == 0 || ctx.deviceSettings.initSystem == 1) {
        view.showInitSystem(ctx.deviceSettings.initSystem == 1);
    }
}

void readKeyMode(AppContext& ctx, MainView& view, const device::Configuration& c) {
    if (!protocol::exchangesKeyMode(ctx.deviceFacts.firmwareVersion)) {
        ctx.editSettings.keyMode = ctx.deviceSettings.keyMode;
        return;
    }
    ctx.deviceSettings.keyMode = c.settings.keyMode;
    if (c.answered.keyMode) {
        ctx.editSettings.keyMode = ctx.deviceSettings.keyMode;
    }
    if (isKnown(ctx.deviceSettings.keyMode)) {
        view.showKeyMode(ctx.deviceSettings.keyMode);
    }
}

void readInitTime(AppContext& ctx, MainView& view, const device::Configuration& c) {
    ctx.deviceSettings.initTime = c.settings.initTime;
    if (c.answered.initTime) {
        ctx.editSettings.initTime = ctx.deviceSettings.initTime;
    }
    char caption[64];
    boundedFormat(caption, sizeof caption, "%s (%d s)", ctx.text(TXT_SYSTEM_INIT),
                  ctx.deviceSettings.initTime);
    view.showInitSystemCaption(caption);
}

void readCounter(AppContext& ctx, MainView& view, const device::Configuration& c) {
    ctx.deviceFacts.dropCounter = c.dropCounter;
    view.showCounter(numberText(ctx.deviceFacts.dropCounter).c_str());
    showCounterTime(view, ctx.deviceSettings.dropMode, ctx.text(TXT_DROPS),
                    ctx.deviceFacts.dropCounter, ctx.editSettings.timeBase);
}

using ReadBackStep = void (*)(AppContext&, MainView&, const device::Configuration&);
constexpr ReadBackStep kReadBack[] = {readVersion,  readOperatingMode, readDropMode, readDropNr,
                                      readLeadTime, readInterval,      readTimeBase, readInitSystem,
                                      readKeyMode,  readInitTime,      readCounter};

// Reads the device's configuration once and lays the window out from it.
// Returns whether every query was answered. A port that vanishes mid-way
// leaves the window to the port-loss handling.
bool readBack(AppContext& ctx, MainView& view) {
    device::Configuration previous;
    previous.settings = ctx.deviceSettings;
    previous.dropCounter = ctx.deviceFacts.dropCounter;
    const device::Configuration config = device::readConfiguration(ctx.serialLink, previous);
    if (ctx.serialLink.portLost()) {
        return false;
    }
    for (const ReadBackStep step : kReadBack) {
        step(ctx, view, config);
    }
    return config.unanswered == 0;
}

// Shows the version reply, if one came, and says whether a Nolvane gave it.
bool identifyDevice(AppContext& ctx, MainView& view, const device::Identification& id) {
    if (id.answered) {
        showFirmware(ctx, view, id.versionLine);
    }
    return id.isNolvane;
}

// ser2net's notice that another client holds its port came in place of the
// version reply, or was its reason to end the connection: the port is busy,
// said as when the notice comes during the open, not a device that answered.
void refuseBusyServer(AppContext& ctx, MainView& view, const PortTarget& target) {
    serialTakePortLost(ctx.serialLink);
    serialClose(ctx.serialLink);
    view.showStatus(ctx.text(TXT_CONNECTION_ERROR));
    explainOpenFailureReason(
        ctx, view, networkFailureText(ctx, NetworkPort::Failure::ServerBusy, target.text()));
    view.offerPortChoice(true);
}

} // namespace

void connectPort(AppContext& ctx, MainView& view, int portNumber) {
    ctx.appState.portNumber = portNumber;
    if (ctx.appState.portNumber < 1) {
        view.report(ctx.text(TXT_PORT_SELECTION_ERROR), ctx.text(TXT_ERROR));
        return;
    }

    // Where the entry said the port leads, or nowhere: the ports file may
    // have sent the number elsewhere since the list was filled. The open
    // takes that target rather than the number, which it would look up in
    // the file once more.
    const std::optional<ComPortResolution> route =
        routeAsListed(ctx, view, ctx.appState.portNumber);
    if (!route) {
        return;
    }

    // The connect blocks the window for a while; let the operator see why.
    view.showStatusNow(ctx.text(TXT_CONNECTING));
    if (!route->refusal.isEmpty()) {
        view.showStatus(ctx.text(TXT_CONNECTION_ERROR));
        explainOpenFailureReason(ctx, view, route->refusal);
        return;
    }
    if (!serialOpenWithRetries(ctx.serialLink, route->target)) {
        view.showStatus(ctx.text(TXT_CONNECTION_ERROR));
        explainOpenFailure(ctx, view);
        return;
    }
    view.explainStatus("");
    view.showPortText(portEntry(ctx.appState.portNumber).c_str());
    view.offerPortChoice(false);
    view.showStatus(ctx.text(TXT_CONNECTED));

    const device::Identification id = device::identify(ctx.serialLink);
    if (serverSaysBusy(route->target, ctx.serialLink, id)) {
        refuseBusyServer(ctx, view, route->target);
        return;
    }
    if (!identifyDevice(ctx, view, id)) {
        if (serialTakePortLost(ctx.serialLink)) {
            showPortLost(ctx, view);
            return;
        }
        view.showStatus(ctx.text(TXT_DEVICE_NOT_FOUND));
        view.offerPortChoice(true);
        serialClose(ctx.serialLink);
        return;
    }

    view.startStatusTimer();
    ctx.appState.pollHoldoff = device::kPollsHeldOffAfterConnect;
    view.showConnected(true);
    ctx.appState.connected = true;

    // A pass with a missing answer may have taken a late reply for the next
    // query's; it is read again once the line is quiet. A device that still
    // leaves queries unanswered is not shown with values it never gave.
    bool complete = readBack(ctx, view);
    if (!complete && !ctx.serialLink.portLost()) {
        serialDrainUntilQuiet(ctx.serialLink);
        complete = readBack(ctx, view);
    }
    if (serialTakePortLost(ctx.serialLink)) {
        showPortLost(ctx, view);
        return;
    }
    if (!complete) {
        showPortLost(ctx, view);
        view.explainStatus(ctx.text(TXT_TIP_READ_BACK_INCOMPLETE));
        return;
    }

    // Both records now hold what the device has; green stands for that.
    ctx.appState.changedSinceSave = false;
    showTransferLamps(ctx.appState, view, TransferLamps::Saved);
}

void disconnectDevice(AppContext& ctx, MainView& view) {
    view.stopStatusTimer();
    serialClose(ctx.serialLink);
    view.showStatus(ctx.text(TXT_DISCONNECTED));
    view.showPortText(ctx.text(TXT_SELECT_PORT));
    view.showConnected(false);
    view.explainStartLock("");
    ctx.appState.connected = false;
    showTransferLamps(ctx.appState, view, TransferLamps::Dark);
    view.showInterval(IntervalLamp::Dark);
    ctx.appState.firstHoldoff = true;
    ctx.appState.silentCycles = 0;
    ctx.appState.shownError = 99;
    ctx.appState.errorStatusShown = false;
}

void exitWindow(AppContext& ctx, MainView& view) {
    view.stopStatusTimer();
    serialClose(ctx.serialLink);
    view.endDialog();
}

void showPortLost(AppContext& ctx, MainView& view) {
    disconnectDevice(ctx, view);
    view.showStatus(ctx.text(TXT_CONNECTION_ERROR));
    const SerialLink& link = ctx.serialLink;
    if (link.lossReason() != NetworkPort::Failure::None) {
        const QString tip =
            QString::fromUtf8(ctx.text(TXT_TIP_CONNECTION_LOST))
                .replace(QStringLiteral("{reason}"),
                         networkFailureText(ctx, link.lossReason(), link.portName()));
        view.explainStatus(tip.toUtf8().constData());
    }
}

void showDeviceSilent(AppContext& ctx, MainView& view) {
    showPortLost(ctx, view);
    view.explainStatus(ctx.text(TXT_TIP_DEVICE_SILENT));
}
