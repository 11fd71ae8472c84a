#include "DeviceSession.h"

#include "CliText.h"
#include "Interruption.h"
#include "PortSurvey.h"
#include "device/PrintableText.h"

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

int interrupted(const CommandContext& context, const Target& target, const QString& line,
                QJsonObject object) {
    const int status = interruptionStatus();
    context.output.message(line);
    if (context.output.json()) {
        object.insert(QStringLiteral("result"), QStringLiteral("interrupted"));
        object.insert(QStringLiteral("message"), line);
        report(context, target, status, QString(), object);
    }
    return status;
}

int connectDevice(DeviceSession& session, const CommandContext& context) {
    const Target& target = session.target;
    session.link.trace = context.trace;
    // A device path or a network target; the latter was checked when named.
    const PortTargetParse parsed = parsePortTarget(target.path);
    const PortTarget port =
        parsed.target.value_or(PortTarget{PortTarget::Kind::LocalPath, target.path, QString(), 0});
    if (interruptionRequested()) {
        return interrupted(context, target, text(Text::Interrupted).arg(target.label));
    }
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
        return fail(context, target, kNoDevice,
                    text(Text::OpenFailed).arg(target.label, session.link.lastOpenError));
    }
    session.identification = device::identify(session.link);
    if (!session.identification.answered) {
        return fail(context, target, kNoDevice, text(Text::NoAnswer).arg(target.label));
    }
    if (!session.identification.isNolvane) {
        return fail(context, target, kNoDevice,
                    text(Text::NotNolvane)
                        .arg(target.label, printableText(session.identification.versionLine)));
    }
    if (interruptionRequested()) {
        return interrupted(context, target, text(Text::Interrupted).arg(target.label));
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
    if (interruptionRequested()) {
        return interrupted(context, session.target,
                           text(Text::Interrupted).arg(session.target.label));
    }
    return refuseInvalidReply(context, session.target, session.configuration);
}

int refuseInvalidReply(const CommandContext& context, const Target& target,
                       const device::Configuration& configuration) {
    const device::Configuration::FieldReply* invalid = device::firstInvalidReply(configuration);
    if (invalid == nullptr) {
        return kDone;
    }
    const QString field = QString::fromLatin1(device::replyFieldName(invalid->field));
    // The reply stands in quotes, so a quote inside it is escaped too.
    const QString reply =
        printableText(invalid->text).replace(QLatin1Char('"'), QLatin1String("\\\""));
    const QString message = text(Text::InvalidReply).arg(target.label, field, reply);
    context.output.message(message);
    if (context.output.json()) {
        report(context, target, kNoDevice, QString(),
               QJsonObject{{QStringLiteral("result"), QStringLiteral("error")},
                           {QStringLiteral("field"), field},
                           {QStringLiteral("reply"), reply},
                           {QStringLiteral("message"), message}});
    }
    return kNoDevice;
}

int forEachDevice(const CommandContext& context, const std::function<int(const Target&)>& work) {
    if (interruptionRequested()) {
        return context.output.error(interruptionStatus(), text(Text::InterruptedBeforeDevices),
                                    "interrupted");
    }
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
        return context.output.error(kNoDevice, text(Text::NoNolvaneFound));
    }
    return kDone;
}
