#pragma once

#include <QString>
#include <QStringList>

// What the window program's command line asks for. Only --help and --version
// are the program's own; every other argument is left to Qt's application
// object, which takes its own options (-platform, -style, ...) as before.
enum class StartRequest { Window, Help, Version };

// Reads the arguments after the program's name, before any application
// object exists, so that --help and --version need no display.
StartRequest startRequest(const QStringList& arguments);

// The texts printed for --help and --version.
QString startHelpText();
QString startVersionText();
