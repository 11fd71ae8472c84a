#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The COM numbers the operator chooses from, and the Linux serial device each
// stands for.
constexpr int kPortCount = 40;

// Port number n (COMn) to its device path: COM1-COM8 ttyS0-7, COM9-COM24
// ttyUSB0-15, COM25-COM40 ttyACM0-15, below serialDeviceDirectory(). Empty for
// numbers outside 1..kPortCount.
QString serialDevicePath(int32_t portNumber);
// /dev, or the directory named by NOLVANE_DEVICE_DIR.
QString serialDeviceDirectory();

// The n of a port named "COMn" with n in 1..kPortCount, in any case ("com9",
// "COM09"); nothing for any other name. Every program reads a port's name so.
std::optional<int32_t> comNumberNamed(const QString& name);
