#pragma once

#include "cli/Arguments.h"

#include <QString>

#include <optional>

// The files a run writes besides its messages: export's documents, the trace,
// and standard output where it is a file.

// The file a device's document goes to: the pattern with {port} replaced by
// the last part of the port's name, since a device path names no file well.
QString exportPath(const QString& pattern, const Target& target);

// What decides whether two paths are one file: the file's own canonical path
// when it exists, else, with a link followed to where it points (a new file
// is written there), the folder's canonical path with the name.
QString fileIdentity(const QString& path);

// The output that the trace file would also be, if any: standard output or
// standard error (a regular file that is the trace file itself), or a file that export would
// write, for any of the ports the run may reach (with --all, COM1 to COM40).
// The trace, opened, would empty that file and then be mixed into it, so the
// run is refused before anything is opened.
std::optional<QString> outputOfTrace(const Invocation& invocation);
