#pragma once

#include <QString>

#include <string>

// One entry of the port list: the port's number (kept with the entry, unseen),
// its "COMn" text and a second line shown in the drop-down only (the device
// path and adapter, the network target, or why the port cannot be used).
struct PortChoice {
    int number = 0;
    std::string text;
    QString detail;
};
