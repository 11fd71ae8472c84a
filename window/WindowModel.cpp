#include "window/WindowModel.h"

#include "window/ChangeRecording.h"
#include "window/ConfigurationFile.h"
#include "window/Connection.h"
#include "window/DispensingCommands.h"
#include "window/FieldEditing.h"
#include "window/MainView.h"
#include "window/ModeSelection.h"
#include "window/PortList.h"
#include "window/ServicePanel.h"
#include "window/SettingsTransfer.h"
#include "window/StatusPoll.h"

WindowModel::WindowModel(MainView& view) : view_(view) {}

void WindowModel::scanPorts() {
    ::scanPorts(ctx_, view_);
}

void WindowModel::refreshPorts() {
    refreshPortList(ctx_, view_);
}

void WindowModel::selectPort(int portNumber) {
    connectPort(ctx_, view_, portNumber);
}

void WindowModel::disconnect() {
    disconnectDevice(ctx_, view_);
}

void WindowModel::exit() {
    exitWindow(ctx_, view_);
}

void WindowModel::editField(SettingField field, const std::string& text) {
    ::editField(ctx_, view_, field, text);
}

void WindowModel::leaveField(SettingField field, const std::string& text) {
    ::leaveField(ctx_, view_, field, text);
}

void WindowModel::selectDropMode(std::optional<DropMode> dropMode) {
    ::selectDropMode(ctx_, view_, dropMode);
}

void WindowModel::selectKeyMode(KeyMode keyMode) {
    ::selectKeyMode(ctx_, keyMode);
}

void WindowModel::selectTimeBase(TimeBase timeBase) {
    if (timeBase == TimeBase::OneSecond) {
        selectTimeBase1s(ctx_, view_);
    } else {
        selectTimeBase100ms(ctx_, view_);
    }
}

void WindowModel::toggleInitSystem(bool on) {
    ::toggleInitSystem(ctx_, on);
}

void WindowModel::send() {
    sendSettings(ctx_, view_);
}

void WindowModel::save() {
    saveSettings(ctx_, view_);
}

// Each change of the device is recorded in the change history around it;
// one the operator chose not to make without a record is not made, and the
// control that asked for it shows again what the device does.
void WindowModel::toggleRun(bool running) {
    if (!recordedChange(ctx_, view_, running ? HistoryAction::Start : HistoryAction::Stop,
                        [&] { ::toggleRun(ctx_, view_, running); })) {
        view_.showRun(!running);
    }
}

void WindowModel::stop() {
    recordedChange(ctx_, view_, HistoryAction::Stop, [&] { stopRunning(ctx_, view_); });
}

void WindowModel::zero() {
    recordedChange(ctx_, view_, HistoryAction::Zero, [&] { zeroDropCounter(ctx_, view_); });
}

void WindowModel::tick() {
    poll_.tick(ctx_, view_);
}

bool WindowModel::serviceKey() {
    return toggleServicePanel(ctx_, view_);
}

void WindowModel::selectOperatingMode(std::optional<OperatingMode> operatingMode) {
    if (!recordedChange(ctx_, view_, HistoryAction::DeviceType,
                        [&] { ::selectOperatingMode(ctx_, view_, operatingMode); })) {
        view_.showOperatingMode(ctx_.editSettings.operatingMode);
    }
}

void WindowModel::resetToFactorySettings() {
    std::optional<ChangeRecorder> change = beginChange(ctx_, view_, HistoryAction::FactoryReset, 1);
    if (!change) {
        return;
    }
    const std::optional<device::FactoryResetCheck> check = ::resetToFactorySettings(ctx_, view_);
    // The reconnection read the restored settings, where it succeeded; the
    // reset is done only where they are the factory settings of the same
    // device.
    const bool read = check.has_value();
    finishChange(ctx_, view_, *change,
                 !read               ? HistoryResult::Failed
                 : check->restored() ? HistoryResult::Done
                                     : HistoryResult::NotTaken,
                 1, false,
                 read ? std::optional<DeviceSettings>(ctx_.deviceSettings) : std::nullopt);
    if (check) {
        reportFactoryReset(ctx_, view_, *check);
    }
}

PortHistory WindowModel::history() const {
    return portHistory(ctx_);
}

void WindowModel::exportFile(const QString& path) {
    exportConfiguration(ctx_, view_, path);
}

void WindowModel::importFile(const QString& path) {
    importConfiguration(ctx_, view_, path);
}

void WindowModel::setLanguage(int languageIndex) {
    ctx_.appState.languageIndex = languageIndex;
}
