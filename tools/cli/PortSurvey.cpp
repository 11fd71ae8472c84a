#include "PortSurvey.h"

#include "serial/SerialLink.h"

#include <QThread>

#include <memory>

namespace {

void survey(PortSurvey& entry, SerialTrace* trace, bool readDevice) {
    SerialLink link;
    link.trace = trace;
    if (!serialOpenPath(link, entry.port.path)) {
        entry.answer = link.lastOpenPermissionDenied ? PortSurvey::Answer::PermissionDenied
                                                     : PortSurvey::Answer::Busy;
        entry.openError = link.lastOpenError;
        return;
    }
    entry.identification = device::identify(link);
    if (!entry.identification.answered) {
        entry.answer = PortSurvey::Answer::NoAnswer;
    } else if (!entry.identification.isNolvane) {
        entry.answer = PortSurvey::Answer::NotNolvane;
    } else {
        entry.answer = PortSurvey::Answer::Nolvane;
        if (readDevice) {
            entry.configuration = device::readConfiguration(link);
        }
    }
}

} // namespace

std::vector<PortSurvey> surveyPorts(SerialTrace* trace, bool readDevices) {
    std::vector<PortSurvey> entries;
    for (const PortInfo& port : probePorts()) {
        entries.push_back(PortSurvey{port, {}, {}, {}, {}});
    }
    // QThreads without an event loop: the port's blocking waits need no loop,
    // but its notifiers want a thread that Qt started.
    std::vector<std::unique_ptr<QThread>> threads;
    for (PortSurvey& entry : entries) {
        threads.emplace_back(
            QThread::create([&entry, trace, readDevices] { survey(entry, trace, readDevices); }));
        threads.back()->start();
    }
    for (const std::unique_ptr<QThread>& thread : threads) {
        thread->wait();
    }
    return entries;
}
