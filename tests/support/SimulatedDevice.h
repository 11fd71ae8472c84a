#pragma once

#include "sim/Simulator.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

// A device of the given firmware ("1.07"), device type and drop mode, with
// the simulator's defaults otherwise.
sim::Options deviceWith(const std::string& firmware, int operatingMode, int dropMode);

// A simulated device offered to the tool as a COM port: a temporary device
// directory, named to the tool by NOLVANE_DEVICE_DIR, with a link named after
// the COM number by the Linux table (COM1-8 ttyS0-7, COM9-24 ttyUSB0-15,
// COM25-40 ttyACM0-15) to a running simulator's pseudo-terminal. The previous
// value of NOLVANE_DEVICE_DIR comes back when the fixture ends.
class SimulatedDevice {
public:
    explicit SimulatedDevice(sim::Options options = {}, int comNumber = 9);
    ~SimulatedDevice();
    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    // The first device.
    sim::Simulator& sim();
    int comNumber() const;
    QString directory() const;
    // The link of the first device, for example DIR/ttyUSB0.
    QString portPath() const;
    // False when a simulator could not be started (the test has then failed).
    bool isReady() const;

    // A further device in the same directory at another COM number.
    sim::Simulator& addDevice(int comNumber, sim::Options options = {});
    // The device at a COM number; the first device when none is there.
    sim::Simulator& device(int comNumber);

    // The device file name of COMn by the Linux table; empty outside 1..40.
    static QString portName(int comNumber);

private:
    struct Device {
        int comNumber = 0;
        std::unique_ptr<sim::Simulator> simulator;
    };

    QTemporaryDir directory_;
    bool hadPreviousDirectory_ = false;
    QByteArray previousDirectory_;
    std::vector<Device> devices_;
    bool ready_ = true;
};
