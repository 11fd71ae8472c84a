#include "serial/TtyDriver.h"

#include <QFileInfo>

QString ttyDeviceName(const QString& path) {
    const QString device = QFileInfo(path).canonicalFilePath();
    return device.isEmpty() ? QString() : QFileInfo(device).fileName();
}

QString ttyDriverName(const QString& deviceName) {
    if (deviceName.isEmpty()) {
        return {};
    }
    const QFileInfo link(QStringLiteral("/sys/class/tty/%1/device/driver").arg(deviceName));
    const QString driver = link.symLinkTarget();
    return driver.isEmpty() ? QString() : QFileInfo(driver).fileName();
}
