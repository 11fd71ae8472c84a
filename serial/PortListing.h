#pragma once

#include "serial/PortScan.h"
#include "serial/PortsFile.h"

#include <cstdint>
#include <vector>

// One COM number that a list of every port offers, and where it leads.
struct PortListing {
    // What puts the number on the list: a usable line of the ports file, an
    // unusable one that claims it, or its device in the table being present.
    enum class Source { Mapping, BadLine, Device };

    int32_t number = 0;
    Source source = Source::Device;
    // The present device, for Source::Device.
    PortInfo device;
    // Where the number leads as resolveComPort resolves it with the same
    // reading of the ports file: the mapping's target, a line's refusal, the
    // device's path. While the file cannot be read, a present device is
    // listed with that refusal.
    ComPortResolution route;
};

// Every number the ports file names (a mapping or an unusable line), then
// every present device whose number the file does not claim, or while the
// file cannot be read every present device with that refusal; each number
// once, in increasing order. The window's port list, the command line's
// survey and the exporter's discovery all list the ports so.
std::vector<PortListing> listPorts(const PortsFile& ports, const std::vector<PortInfo>& present);
