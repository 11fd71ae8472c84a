#pragma once

#include <csignal>
#include <iterator>

// Turns SIGTERM, SIGINT and SIGHUP into bytes on a pipe, so that a program
// asked to end can end cleanly, its ports closed and their lock files
// removed, instead of dying where it stands. The handler only writes the
// signal's number into the pipe, the one thing a signal handler may safely do
// here; the program watches the pipe wherever it waits. A signal the program
// was started with ignored (nohup) stays ignored; without a pipe the signals
// keep their default action. One object at a time; when it goes, the earlier
// handlers come back.
class SignalPipe {
public:
    SignalPipe();
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    // The end to watch: readable once a signal has come, until take() reads
    // it; -1 when the pipe could not be made.
    int readEnd() const { return readEnd_; }
    // Waits up to timeoutMs; true as soon as a signal has come and not been
    // taken. Without a pipe it waits the whole time.
    bool wait(int timeoutMs) const;
    // Reads every signal that has come and returns the first of them; 0 when
    // none has.
    int take();
    // The first signal caught since the pipe was made, taken or not; 0 while
    // none has come.
    int firstSignal() const;

private:
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

    int readEnd_ = -1;
    struct sigaction previous_[std::size(kSignals)] = {};
    bool installed_[std::size(kSignals)] = {};
};
