#pragma once

#include "serial/SignalPipe.h"

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into received() on the thread that created
// the object, so that the program can end the way its Exit button does
// instead of dying with the port still open and its lock file left behind.
// A socket notifier watches the signal pipe in whichever event loop runs, a
// message box's or the About box's included. One object at a time.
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
    void readPipe();

    SignalPipe pipe_;
    QSocketNotifier* notifier_ = nullptr;
};
