#include "DeviceSession.h"

#include "CliText.h"
#include "NetworkFailureText.h"
#include "PortSurvey.h"

#include <QFileInfo>

#include <QThread>
#include <algorithm>

#include <memory>

namespace {

// As many attempts as the window makes: a port just released by another
// program may refuse the first.
constexpr int kOpenAttempts = 5;

} // namespace

QString owningGroup(const QString& path) {
    const QString group = QFileInfo(path).group();
    return group.isEmpty() ? QStringLiteral("dialout") : group;
}

int fail(const CommandContext& context, const Target& target, int status, const QString& message) {
    context.output.message(message);
    if (context.output.json()) {
        context.output.result(QString(),
                              QJsonObject{{QStringLiteral("port"), target.label},
                                          {QStringLiteral("result"), QStringLiteral("error")},
                                          {QStringLiteral("exit"), status},
                                          {QStringLiteral("message"), message}});
    }
    return status;
}

void report(const CommandContext& context, const Target& target, int status, const QString& line,
            QJsonObject object) {
    object.insert(QStringLiteral("port"), target.label);
    object.insert(QStringLiteral("exit"), status);
    context.output.result(line, object);
}

int connectDevice(DeviceSession& session, const CommandContext& context) {
    const Target& target = session.target;
    session.link.trace = context.trace;
    // A device path or a network target; the latter was checked when named.
    const PortTargetParse parsed = parsePortTarget(target.path);
    const PortTarget port =
        parsed.target.value_or(PortTarget{PortTarget::Kind::LocalPath, target.path, QString(), 0});
    bool opened = false;
    for (int attempt = 0; attempt < kOpenAttempts && !opened; ++attempt) {
        opened = serialOpenTarget(session.link, port);
        if (!opened && !serialOpenWorthRetrying(session.link)) {
            break;
        }
    }
    if (!opened) {
        if (session.link.lastOpenPermissionDenied) {
            return fail(context, target, kNoDevice,
                        text(Text::PermissionDenied)
                            .arg(target.label, owningGroup(target.path), target.path));
        }
        const QString reason = session.link.lastOpenFailure != NetworkPort::Failure::None
                                   ? networkFailureText(session.link.lastOpenFailure)
                                   : session.link.lastOpenError;
        return fail(context, target, kNoDevice, text(Text::OpenFailed).arg(target.label, reason));
    }
    session.identification = device::identify(session.link);
    // A server that ends the connection before the device could answer is
    // reported as when it ended it during the open: the two differ only in
    // the timing of the same event.
    if (!session.identification.answered && session.link.lossReason != NetworkPort::Failure::None) {
        return fail(
            context, target, kNoDevice,
            text(Text::OpenFailed).arg(target.label, networkFailureText(session.link.lossReason)));
    }
    if (!session.identification.answered) {
        return fail(context, target, kNoDevice, text(Text::NoAnswer).arg(target.label));
    }
    if (!session.identification.isNolvane) {
        return fail(
            context, target, kNoDevice,
            text(Text::NotNolvane)
                .arg(target.label, QString::fromStdString(session.identification.versionLine)));
    }
    return kDone;
}

int connectAndRead(DeviceSession& session, const CommandContext& context) {
    if (const int status = connectDevice(session, context); status != kDone) {
        return status;
    }
    session.configuration = device::readConfiguration(session.link);
    if (session.configuration.unanswered > 0) {
        return fail(context, session.target, kNoDevice,
                    text(Text::ReadBackIncomplete)
                        .arg(session.target.label)
                        .arg(session.configuration.unanswered));
    }
    return kDone;
}

int forEachDevice(const CommandContext& context, const std::function<int(const Target&)>& work) {
    std::vector<int> statuses(context.targets.size(), kDone);
    // QThreads without an event loop: the port's blocking waits need no loop,
    // but its notifiers want a thread that Qt started.
    std::vector<std::unique_ptr<QThread>> threads;
    for (size_t i = 0; i < context.targets.size(); ++i) {
        threads.emplace_back(QThread::create([&, i] { statuses[i] = work(context.targets[i]); }));
        threads.back()->start();
    }
    for (const std::unique_ptr<QThread>& thread : threads) {
        thread->wait();
    }
    return statuses.empty() ? kDone : *std::max_element(statuses.begin(), statuses.end());
}

int resolveTargets(CommandContext& context) {
    context.targets.clear();
    if (!context.invocation.all) {
        for (const Target& target : context.invocation.ports) {
            const bool named =
                std::any_of(context.targets.begin(), context.targets.end(),
                            [&target](const Target& other) { return other.path == target.path; });
            if (!named) {
                context.targets.push_back(target);
            }
        }
        return kDone;
    }
    for (const PortSurvey& entry : surveyPorts(context.trace, false)) {
        if (entry.answer == PortSurvey::Answer::Nolvane) {
            context.targets.push_back(
                Target{QStringLiteral("COM%1").arg(entry.port.number), entry.port.path});
        }
    }
    if (context.targets.empty()) {
        context.output.message(text(Text::NoNolvaneFound));
        return kNoDevice;
    }
    return kDone;
}
