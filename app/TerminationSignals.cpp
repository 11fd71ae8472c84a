#include "app/TerminationSignals.h"

#include <QSocketNotifier>

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (pipe_.readEnd() < 0) {
        return;
    }
    notifier_ = new QSocketNotifier(pipe_.readEnd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
}

// The notifier goes before the pipe it watches is closed.
TerminationSignals::~TerminationSignals() {
    delete notifier_;
}

void TerminationSignals::readPipe() {
    const int signalNumber = pipe_.take();
    if (signalNumber != 0) {
        emit received(signalNumber);
    }
}
