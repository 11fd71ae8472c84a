#include "bench/WireFloor.h"

#include "sim/DeviceModel.h"
#include "sim/FirmwareVersion.h"

WireTraffic trafficSeenBy(const sim::Simulator& simulator) {
    const sim::Options& options = simulator.options();
    const sim::DeviceConfig config = simulator.state();
    sim::DeviceModel model(
        options.versionReply,
        options.keyModeSupported.value_or(sim::keyModeSupportedBy(options.versionReply)), config,
        config);
    WireTraffic traffic;
    traffic.sentBytes = simulator.received().size();
    for (const std::string& command : simulator.commands()) {
        if (const auto reply = model.execute(command, 0.0)) {
            traffic.replyBytes += reply->size() + 1;
            ++traffic.replies;
        }
    }
    return traffic;
}

double wireFloorMs(const WireTraffic& traffic, int baud, int latencyMs) {
    const double bytesPerSecond = baud / 10.0;
    return static_cast<double>(traffic.sentBytes + traffic.replyBytes) / bytesPerSecond * 1000.0 +
           static_cast<double>(traffic.replies) * latencyMs;
}
