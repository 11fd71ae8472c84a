#pragma once

#include <QByteArray>
#include <QString>

// The chain that makes an edit visible: each record's "prev" holds the
// SHA-256 of the line before it, in lower-case hexadecimal, without its line
// end; the first line of a file holds that of the empty string.
QString historyLineHash(const QByteArray& line);
QString firstHistoryPrev();
