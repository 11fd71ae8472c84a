#include "window/WindowModel.h"

#include "window/ConfigurationFile.h"
#include "window/Connection.h"
#include "window/DispensingCommands.h"
#include "window/FieldEditing.h"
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

void WindowModel::selectDropMode(std::optional<int32_t> dropMode) {
    selectDispenseMode(ctx_, view_, dropMode);
}

void WindowModel::selectKeyMode(int keyMode) {
    ::selectKeyMode(ctx_, keyMode);
}

void WindowModel::selectTimeBase(TimeBaseChoice timeBase) {
    if (timeBase == TimeBaseChoice::OneSecond) {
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

void WindowModel::toggleRun(bool running) {
    ::toggleRun(ctx_, view_, running);
}

void WindowModel::stop() {
    stopRunning(ctx_, view_);
}

void WindowModel::zero() {
    zeroDropCounter(ctx_, view_);
}

void WindowModel::tick(int timerId) {
    pollTick(ctx_, view_, timerId);
}

bool WindowModel::serviceKey() {
    return toggleServicePanel(ctx_, view_);
}

void WindowModel::selectDeviceType(std::optional<int32_t> operatingMode) {
    ::selectDeviceType(ctx_, view_, operatingMode);
}

void WindowModel::resetToFactorySettings() {
    ::resetToFactorySettings(ctx_, view_);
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
