#pragma once

#include <QString>

// How an operator who may not open a device gets the right to: membership in
// the group that owns the device file, unless the file's mode denies that
// group too; then joining it would not help, and the mode itself has to
// change, which only an administrator (or a udev rule) can do.
struct PermissionAdvice {
    enum class Kind { JoinGroup, GroupDenied };

    Kind kind = Kind::JoinGroup;
    // The group that owns the device file; "dialout" when it cannot be told.
    QString group;
    QString path;
};

PermissionAdvice permissionAdvice(const QString& path);
