#pragma once

#include <cstdint>
#include <string>

// What the device told the window beyond its settings, as last read.
struct DeviceFacts {
    double firmwareVersion = 0.0; // from the version reply
    std::string firmwareText;     // the version line as the device gave it
    int32_t dropCounter = 0;      // last counter read from the device
    int32_t lastError = 0;        // last reply to the error query
};
