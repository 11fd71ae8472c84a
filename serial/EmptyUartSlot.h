#pragma once

#include <QStringView>
#include <optional>

// Whether an opened terminal is an on-board UART slot with no chip behind it,
// which the port list hides. The serial core registers every slot it was told
// of and reports the port type of an empty one as unknown; other terminal
// drivers (USB serial adapters, CDC ACM modems) leave the type unknown for
// working ports too, so only the serial core's answer counts.
//
// deviceName is the kernel's name of the device (ttyS0, ttyUSB0, or 3 for
// /dev/pts/3), driver the driver bound to it as /sys names it (empty when
// unknown), reportedType the type from TIOCGSERIAL (empty when the terminal
// does not answer it).
bool isEmptyUartSlot(QStringView deviceName, QStringView driver, std::optional<int> reportedType);
