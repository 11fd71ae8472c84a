#include "serial/PortListing.h"

#include <algorithm>

std::vector<PortListing> listPorts(const PortsFile& ports, const std::vector<PortInfo>& present) {
    std::vector<PortListing> listed;
    const auto add = [&listed, &ports](int32_t number, PortListing::Source source,
                                       const PortInfo& device) {
        listed.push_back({number, source, device, resolveComPort(ports, number)});
    };
    for (const PortMapping& mapping : ports.mappings) {
        add(mapping.comNumber, PortListing::Source::Mapping, PortInfo{});
    }
    for (const PortsFileProblem* problem : ports.badLines()) {
        add(problem->comNumber, PortListing::Source::BadLine, PortInfo{});
    }
    for (const PortInfo& device : present) {
        // A number that a line names is listed once, by that line; one that
        // the unreadable file may map is listed with its device and refused.
        const PortsFileProblem* problem = ports.badLineOf(device.number);
        if (ports.find(device.number) != nullptr ||
            (problem != nullptr && problem->comNumber == device.number)) {
            continue;
        }
        add(device.number, PortListing::Source::Device, device);
    }
    // Each number comes once, so the order is the numbers' alone.
    std::sort(listed.begin(), listed.end(),
              [](const PortListing& a, const PortListing& b) { return a.number < b.number; });
    return listed;
}
