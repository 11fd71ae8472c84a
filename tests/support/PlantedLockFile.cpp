#include "support/PlantedLockFile.h"

#include <QFile>

PlantedLockFile::PlantedLockFile(const QString& path, const QByteArray& bytes) : path_(path) {
    QFile file(path);
    written_ =
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size();
}

PlantedLockFile::~PlantedLockFile() {
    QFile::remove(path_);
}

QByteArray PlantedLockFile::contents() const {
    QFile file(path_);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}
