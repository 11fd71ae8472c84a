#pragma once

#include <QString>

// The kernel's name of the terminal device behind a path, with every symbolic
// link followed: a link to /dev/ttyUSB0 names ttyUSB0, one to /dev/pts/3
// names 3. Empty when the path leads nowhere.
QString ttyDeviceName(const QString& path);

// The driver bound to a terminal device, the last part of the link
// /sys/class/tty/<deviceName>/device/driver (ftdi_sio, cdc_acm, serial8250).
// Empty when the device has none, as a pseudo-terminal, or /sys is missing.
QString ttyDriverName(const QString& deviceName);
