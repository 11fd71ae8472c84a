#pragma once

#include <QObject>
#include <csignal>
#include <iterator>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into received() on the thread that created
// the object, so that the program can end the way its Exit button does
// instead of dying with the port still open and its lock file left behind.
// The handler only writes the signal's number into a pipe, the one thing a
// signal handler may safely do here; a socket notifier reads it in whichever
// event loop runs, a message box's or the About box's included. A signal the
// program was started with ignored (nohup) stays ignored. One object at a
// time; when it goes, the earlier handlers come back.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    void received(int signalNumber);

private:
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

    void readPipe();

    int readEnd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_[std::size(kSignals)] = {};
    bool installed_[std::size(kSignals)] = {};
};
