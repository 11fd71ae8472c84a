#pragma once

#include <QApplication>

// The application object: prepares the platform's window services, runs the
// main window as a modal dialog and lets the program end when it closes.
class CVarnexConfigurationApp {
public:
    CVarnexConfigurationApp(int& argc, char** argv);

    // Runs the main window modally; returns the process's exit status.
    int run();

    // What the application sets once its QApplication exists: "." as decimal
    // separator for every number (QApplication switched the C locale to the
    // user's), the application's name, version and icon.
    static void configure();
    // Constructs the main window, runs it modally until it closes or SIGTERM,
    // SIGINT or SIGHUP ends it as Exit does, destroys it.
    static int runMainWindow();

private:
    QApplication application_;
};
