#include "support/SimulatedDevice.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* deviceDirectoryVariable = "NOLVANE_DEVICE_DIR";

} // namespace

SimulatedDevice::SimulatedDevice(sim::Options options, int comNumber)
    : hadPreviousDirectory_(qEnvironmentVariableIsSet(deviceDirectoryVariable)),
      previousDirectory_(qgetenv(deviceDirectoryVariable)) {
    if (!directory_.isValid()) {
        ADD_FAILURE() << "no temporary device directory: "
                      << directory_.errorString().toStdString();
        ready_ = false;
    }
    qputenv(deviceDirectoryVariable, directory_.path().toLocal8Bit());
    addDevice(comNumber, std::move(options));
}

SimulatedDevice::~SimulatedDevice() {
    devices_.clear();
    if (hadPreviousDirectory_) {
        qputenv(deviceDirectoryVariable, previousDirectory_);
    } else {
        qunsetenv(deviceDirectoryVariable);
    }
}

sim::Simulator& SimulatedDevice::sim() {
    return *devices_.front().simulator;
}

int SimulatedDevice::comNumber() const {
    return devices_.front().comNumber;
}

QString SimulatedDevice::directory() const {
    return directory_.path();
}

QString SimulatedDevice::portPath() const {
    return directory_.filePath(portName(comNumber()));
}

bool SimulatedDevice::isReady() const {
    return ready_;
}

sim::Simulator& SimulatedDevice::addDevice(int comNumber, sim::Options options) {
    const QString name = portName(comNumber);
    if (name.isEmpty()) {
        ADD_FAILURE() << "COM" << comNumber << " has no device name on Linux";
        ready_ = false;
    } else {
        options.linkPath = directory_.filePath(name).toStdString();
    }
    devices_.push_back(Device{comNumber, std::make_unique<sim::Simulator>(std::move(options))});
    sim::Simulator& simulator = *devices_.back().simulator;
    if (!name.isEmpty() && !simulator.start()) {
        ADD_FAILURE() << "simulator at COM" << comNumber
                      << " did not start: " << simulator.errorText();
        ready_ = false;
    }
    return simulator;
}

sim::Simulator& SimulatedDevice::device(int comNumber) {
    for (Device& device : devices_) {
        if (device.comNumber == comNumber) {
            return *device.simulator;
        }
    }
    return sim();
}

QString SimulatedDevice::portName(int comNumber) {
    if (comNumber >= 1 && comNumber <= 8) {
        return QStringLiteral("ttyS%1").arg(comNumber - 1);
    }
    if (comNumber >= 9 && comNumber <= 24) {
        return QStringLiteral("ttyUSB%1").arg(comNumber - 9);
    }
    if (comNumber >= 25 && comNumber <= 40) {
        return QStringLiteral("ttyACM%1").arg(comNumber - 25);
    }
    return {};
}

sim::Options deviceWith(const std::string& firmware, int operatingMode, int dropMode) {
    sim::Options options;
    options.versionReply = "Nolvane Dispenser Firmware " + firmware + ",HW2";
    options.operatingMode = operatingMode;
    options.dropMode = dropMode;
    return options;
}
