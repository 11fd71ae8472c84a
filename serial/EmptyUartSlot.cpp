#include "serial/EmptyUartSlot.h"

#include <linux/serial.h>

namespace {

// The legacy 8250 slots bind to serial8250; since Linux 6.5 every serial-core
// port binds to the serial base bus's "port" driver instead.
bool isSerialCoreDriver(QStringView driver) {
    return driver == u"serial8250" || driver == u"port";
}

} // namespace

bool isEmptyUartSlot(QStringView deviceName, QStringView driver, std::optional<int> reportedType) {
    if (reportedType != PORT_UNKNOWN) {
        return false;
    }
    // Without /sys (a container, for one) only the name is left to go by.
    if (driver.isEmpty()) {
        return deviceName.startsWith(u"ttyS");
    }
    return isSerialCoreDriver(driver);
}
