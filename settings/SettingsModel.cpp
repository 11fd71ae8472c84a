#include "settings/SettingsModel.h"

#include "settings/BoundedFormat.h"

int32_t idleTimeOf(const DeviceSettings& settings) {
    const uint32_t idle = settings.interval - settings.intervalDispense - settings.leadTime;
    return static_cast<int32_t>(idle);
}

uint32_t intervalOf(int32_t idleTime, uint32_t intervalDispense, uint32_t leadTime) {
    return static_cast<uint32_t>(idleTime) + intervalDispense + leadTime;
}

bool intervalValid(uint32_t interval) {
    return interval - 1u <= kMaxUnits - 1u;
}

// Bounded and in the C numeric convention: a time base read from a device may
// be absurd (1e308 has 309 digits), and "." is the separator in every locale.
void formatDuration(char* buffer, size_t size, double timeBase, double seconds) {
    boundedFormat(buffer, size, "x %.1f s = %.1f s", timeBase, seconds);
}

void formatUnsignedDuration(char* buffer, size_t size, uint32_t units, double timeBase) {
    formatDuration(buffer, size, timeBase, static_cast<double>(units) * timeBase);
}

void formatSignedDuration(char* buffer, size_t size, int32_t units, double timeBase) {
    formatDuration(buffer, size, timeBase, static_cast<double>(units) * timeBase);
}

void formatTotal(char* buffer, size_t size, uint32_t units, double timeBase) {
    boundedFormat(buffer, size, "%.1f s", static_cast<double>(units) * timeBase);
}
