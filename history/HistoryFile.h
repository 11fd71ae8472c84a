#pragma once

#include <QString>

#include <variant>

// Opens the history file for appending or reading. Only a regular file (or a
// link to one) is a history: a FIFO, a device, a socket or a directory is
// refused before it is opened, and once more by what the open gave, so that
// nothing waits on a FIFO's other end or touches a device. Appending creates
// a missing file (and, for the default path, its folders). Gives the open
// file descriptor or why it failed, in English ("/x/h.jsonl is a FIFO, not a
// regular file").
enum class HistoryOpen { Append, Read };
std::variant<int, QString> openHistoryFile(const QString& path, HistoryOpen mode,
                                           bool createFolders = false);
