#pragma once

#include "support/SimulatedDevice.h"
#include "uisupport/WindowFixture.h"

#include <memory>
#include <string>
#include <vector>

// The real window with a simulated device at COM9. The device starts before
// the window opens, so the window's port scan lists it; a test connects by
// selecting the port's entry, exactly as the operator does.
class DeviceWindowFixture : public WindowFixture {
protected:
    bool opensWindowInSetUp() const override { return false; }

    // Gives fresh records, starts the device with these options and opens
    // the window in the given language column. A second call replaces the
    // window and the device.
    void startDevice(sim::Options options = {}, int language = kEnglish);
    SimulatedDevice& devices() const { return *devices_; }
    sim::Simulator& device() const { return devices_->sim(); }

    // Selects the port list entry with this text (none when no entry has it)
    // and runs the selection handler.
    void selectPort(const std::string& entry);
    // Connects to the device and forgets what the connect sent.
    void connectDevice();
    // Connects and delivers the three hold-off ticks, so the next tick polls.
    void connectAndPassHoldoff();
    // Delivers one tick and waits until the device has carried out what the
    // tick sent.
    void pollOnce();

    bool enabled(ControlId id) const { return view().isEnabled(id); }
    bool checked(ControlId id) const { return view().check(id) != 0; }
    std::string toolTipOf(ControlId id) const;

private:
    std::unique_ptr<SimulatedDevice> devices_;
};
