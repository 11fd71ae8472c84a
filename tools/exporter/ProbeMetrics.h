#pragma once

#include "exporter/Probe.h"

#include <QByteArray>
#include <QString>

#include <string>

// The answer to /probe: nolvane_up, the duration and the port's state always;
// the device's facts, status and settings only when the probe is ok; with a
// document, whether the device matches it and in which fields it differs.
QByteArray probeMetrics(const ProbeResult& result, double durationSeconds,
                        const QString& documentName);

// The label values of a device type and a drop mode: "upright", "inverse";
// "drops", "manual", "interval"; empty for a code the device does not have.
QString deviceTypeLabel(OperatingMode operatingMode);
QString dropModeLabel(DropMode dropMode);
// The firmware as the device names it, its whole version line ("Nolvane
// Dispenser Firmware 1.07,HW2"), with what is not printable escaped.
QString firmwareLabel(const std::string& versionLine);
