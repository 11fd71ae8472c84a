#pragma once

#include <QString>
#include <QStringList>

// What a program's --help names, read from its text, so that the manual
// pages and the completion can be held against the programs themselves.

// Every option the text names ("-o", "--port"), each once, in order.
QStringList helpOptions(const QString& help);

// Every entry of the block that follows the line `heading` up to the next
// empty line: its name as the help writes it ("export [-o FILE]", "start,
// stop", "--link <PATH>") and its description, continuation lines joined.
struct HelpEntry {
    QString name;
    QString description;
};
QList<HelpEntry> helpBlock(const QString& help, const QString& heading);

// The first word of every entry of the block that follows the line
// `heading` up to the next empty line; an entry "start, stop" gives both.
QStringList helpEntries(const QString& help, const QString& heading);
