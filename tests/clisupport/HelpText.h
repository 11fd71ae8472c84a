#pragma once

#include <QString>
#include <QStringList>

// What a program's --help names, read from its text, so that the manual
// pages and the completion can be held against the programs themselves.

// Every option the text names ("-o", "--port"), each once, in order.
QStringList helpOptions(const QString& help);

// The first word of every entry of the block that follows the line
// `heading` up to the next empty line; an entry "start, stop" gives both.
QStringList helpEntries(const QString& help, const QString& heading);
