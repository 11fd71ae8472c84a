#include "serial/PermissionAdvice.h"

#include <QFileInfo>

PermissionAdvice permissionAdvice(const QString& path) {
    const QFileInfo device(path);
    PermissionAdvice advice;
    advice.path = path;
    advice.group = device.group();
    if (advice.group.isEmpty()) {
        advice.group = QStringLiteral("dialout");
    }
    const QFile::Permissions groupAccess = QFile::ReadGroup | QFile::WriteGroup;
    if (device.exists() && (device.permissions() & groupAccess) != groupAccess) {
        advice.kind = PermissionAdvice::Kind::GroupDenied;
    }
    return advice;
}
