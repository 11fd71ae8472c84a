#pragma once

#include <QString>

// Qt ends a program whose platform finds no display with a fatal message that
// asks to reinstall it, and an abort that may dump core. While a
// DisplayFailureGuard lives (around the making of the application object),
// Qt's messages are held back, and a fatal one ends the program at once with
// the one line of noDisplayMessage() on standard error and exit status
// kNoDisplayExit. Released, the guard passes the held messages on to standard
// error, as Qt would have printed them.
class DisplayFailureGuard {
public:
    DisplayFailureGuard();
    ~DisplayFailureGuard();
    DisplayFailureGuard(const DisplayFailureGuard&) = delete;
    DisplayFailureGuard& operator=(const DisplayFailureGuard&) = delete;

    void release();

private:
    bool active_ = true;
};

constexpr int kNoDisplayExit = 1;

// Why no display was found, from the variables that name one, and how to run
// the window; one line, the variables' values with control characters escaped.
QString noDisplayMessage(const QString& display, const QString& waylandDisplay,
                         const QString& platform);
