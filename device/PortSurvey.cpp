#include "device/PortSurvey.h"

#include "device/ThreadPerDevice.h"
#include "serial/OpenWithRetries.h"
#include "serial/PortListing.h"
#include "serial/SerialLink.h"

#include <QFileInfo>

#include <algorithm>

namespace {

void survey(PortSurvey& entry, SerialTrace* trace, bool readDevice) {
    if (!entry.refusal.isEmpty()) {
        entry.answer = PortSurvey::Answer::NotOpened;
        entry.openError = entry.refusal;
        return;
    }
    SerialLink link;
    link.setTrace(trace);
    // A device that a probe of the exporter holds for a moment is waited
    // for, as every open waits, so that --all does not skip it.
    if (!serialOpenWithRetries(link, entry.target)) {
        const OpenFailure failure = link.lastOpenFailure();
        const bool serverBusy = failure.networkFailure == NetworkPort::Failure::ServerBusy;
        entry.answer = failure.permissionDenied     ? PortSurvey::Answer::PermissionDenied
                       : failure.busy || serverBusy ? PortSurvey::Answer::Busy
                                                    : PortSurvey::Answer::NotOpened;
        entry.openError = failure.error;
        entry.holderPid = failure.holderPid;
        entry.holderProgram = failure.holderProgram;
        return;
    }
    entry.identification = device::identify(link);
    if (serverSaysBusy(entry.target, link, entry.identification)) {
        entry.answer = PortSurvey::Answer::Busy;
        entry.openError = QString::fromLatin1(NetworkPort::busyNotice());
    } else if (!entry.identification.answered) {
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

Standing standingOf(const PortSurvey& entry) {
    switch (entry.answer) {
    case PortSurvey::Answer::Nolvane:
        return Standing::Dispenser;
    case PortSurvey::Answer::NotNolvane:
        return entry.declared ? Standing::Unchecked : Standing::Other;
    case PortSurvey::Answer::NoAnswer:
        return entry.declared ? Standing::Unchecked : Standing::Silent;
    case PortSurvey::Answer::Busy:
    case PortSurvey::Answer::PermissionDenied:
    case PortSurvey::Answer::NotOpened:
        break;
    }
    return Standing::Unchecked;
}

bool serverSaysBusy(const PortTarget& target, const SerialLink& link,
                    const device::Identification& identification) {
    if (!target.isNetwork() || identification.isNolvane) {
        return false;
    }
    return link.lossReason() == NetworkPort::Failure::ServerBusy ||
           (identification.answered && NetworkPort::isBusyNotice(identification.versionLine));
}

QString deviceOf(const PortTarget& target) {
    if (target.isNetwork()) {
        return target.text();
    }
    const QString real = QFileInfo(target.path).canonicalFilePath();
    return real.isEmpty() ? target.path : real;
}

std::vector<PortSurvey> surveyPorts(SerialTrace* trace, bool readDevices) {
    const PortsFile ports = loadPortsFile();
    std::vector<PortSurvey> entries;
    for (const PortListing& listed : listPorts(ports, probePorts())) {
        PortSurvey entry;
        entry.refusal = listed.route.refusal;
        switch (listed.source) {
        case PortListing::Source::Mapping:
            entry.port = PortInfo{listed.number, listed.route.target.text(), QString()};
            entry.target = listed.route.target;
            break;
        case PortListing::Source::BadLine:
            entry.port = PortInfo{listed.number, ports.path, QString()};
            break;
        case PortListing::Source::Device:
            entry.port = listed.device;
            entry.target.path = listed.device.path;
            break;
        }
        entry.declared = listed.source != PortListing::Source::Device;
        entries.push_back(entry);
    }
    // A device that two numbers lead to (the table's name and a link in the
    // ports file) is asked once, so that the one open does not find the
    // other holding it; both numbers show what it answered.
    std::vector<size_t> firstOfDevice(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        firstOfDevice[i] = i;
        for (size_t earlier = 0; earlier < i && entries[i].refusal.isEmpty(); ++earlier) {
            if (entries[earlier].refusal.isEmpty() &&
                deviceOf(entries[earlier].target) == deviceOf(entries[i].target)) {
                firstOfDevice[i] = earlier;
                break;
            }
        }
    }
    std::vector<size_t> asked;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (firstOfDevice[i] == i) {
            asked.push_back(i);
        }
    }
    runThreadPerDevice(asked.size(), [&entries, &asked, trace, readDevices](size_t k) {
        survey(entries[asked[k]], trace, readDevices);
    });
    for (size_t i = 0; i < entries.size(); ++i) {
        const PortSurvey& first = entries[firstOfDevice[i]];
        PortSurvey& entry = entries[i];
        entry.answer = first.answer;
        entry.openError = first.openError;
        entry.holderPid = first.holderPid;
        entry.holderProgram = first.holderProgram;
        entry.identification = first.identification;
        entry.configuration = first.configuration;
    }
    return entries;
}
