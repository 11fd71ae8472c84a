#pragma once

#include "bench/Figure.h"

#include <string>
#include <vector>

// The device file name of COM1 to COM40 by the Linux table ("ttyUSB0" for
// COM9).
std::string deviceName(int comNumber);

// probePorts() over COM1 to COM40: with no port present, with all 40 present
// (pseudo-terminals behind the 40 device names) and on this machine's /dev.
std::vector<Figure> measurePortScan(int runs);
