#include "history/HistoryChain.h"

#include <QCryptographicHash>

QString historyLineHash(const QByteArray& line) {
    return QString::fromLatin1(QCryptographicHash::hash(line, QCryptographicHash::Sha256).toHex());
}

QString firstHistoryPrev() {
    return historyLineHash(QByteArray());
}
