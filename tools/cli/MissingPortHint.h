#pragma once

#include <QString>
#include <QStringList>

// A local port whose device file is not there (nothing plugged in, a typo in
// the name): the ports that are there and of the same kind, each as its COM
// name and device path ("COM25 (/dev/ttyACM0)"), where COM1 to COM40 lead as
// every program resolves them (the ports file first, then the table). Of the
// same kind: any USB serial adapter (ttyUSB, ttyACM, or a link whose name
// says usb) for a missing one, else a device of the same name before its
// number. Paths are printed with control characters escaped.
QStringList similarPresentPorts(const QString& missingPath);
