#pragma once

#include <QByteArray>
#include <QString>

// A lock file written as another program would write it, removed with the
// object. The file must not exist before.
class PlantedLockFile {
public:
    PlantedLockFile(const QString& path, const QByteArray& bytes);
    ~PlantedLockFile();
    PlantedLockFile(const PlantedLockFile&) = delete;
    PlantedLockFile& operator=(const PlantedLockFile&) = delete;

    bool written() const { return written_; }
    // What the file holds now; "(missing)" when it is gone.
    QByteArray contents() const;

private:
    QString path_;
    bool written_ = false;
};
