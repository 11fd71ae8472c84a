#include "uisupport/DeviceWindowFixture.h"

#include <QWidget>

void DeviceWindowFixture::startDevice(sim::Options options, int language) {
    closeWindow();
    devices_.reset();
    devices_ = std::make_unique<SimulatedDevice>(std::move(options));
    ASSERT_TRUE(devices_->isReady());
    openWindow(language);
}

void DeviceWindowFixture::selectPort(const std::string& entry) {
    int found = -1;
    for (int index = 0; index < view().comboCount(IDC_PORT_LIST); ++index) {
        char text[64];
        view().comboItemText(IDC_PORT_LIST, index, text, sizeof text);
        if (entry == text) {
            found = index;
        }
    }
    view().comboSelect(IDC_PORT_LIST, found);
    window().OnPortSelected();
}

void DeviceWindowFixture::connectDevice() {
    selectPort("COM" + std::to_string(devices_->comNumber()));
    ASSERT_TRUE(device().waitForIdle());
    ASSERT_TRUE(window().isStatusTimerRunning()) << textOf(IDC_STATUS_TEXT);
    device().clearReceived();
}

void DeviceWindowFixture::connectAndPassHoldoff() {
    connectDevice();
    tick(3);
    ASSERT_EQ(context().appState.pollHoldoff, 0);
    ASSERT_TRUE(device().received().empty());
}

void DeviceWindowFixture::pollOnce() {
    tick();
    ASSERT_TRUE(device().waitForIdle());
}

std::string DeviceWindowFixture::toolTipOf(ControlId id) const {
    return window().control(id)->toolTip().toStdString();
}
