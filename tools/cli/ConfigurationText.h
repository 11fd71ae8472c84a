#pragma once

#include "device/DeviceOperations.h"

#include <QString>

// The names of device types, drop modes and error codes, and the whole
// configuration as a person reads it: one "label  value" line per field the
// drop mode uses, durations with their seconds.
QString deviceTypeName(OperatingMode operatingMode);
QString dropModeName(DropMode dropMode);
// "OK", "Error E20 (Drop sensor is overdriven)", "Error E7"; in English
// under english, for machine output.
QString errorText(int32_t code, bool english);
QString configurationText(const QString& port, const device::Configuration& configuration);
// A setting's value as a document gives it: 44, 0.1, -3.
QString settingValueText(double value);
