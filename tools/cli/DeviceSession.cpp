#include "cli/DeviceSession.h"

#include "cli/CliText.h"
#include "cli/Interruption.h"
#include "cli/MissingPortHint.h"
#include "cli/NetworkFailureText.h"
#include "cli/PortSurveyText.h"
#include "device/PortTerms.h"
#include "device/PrintableText.h"
#include "device/ThreadPerDevice.h"
#include "serial/OpenFilesLimit.h"
#include "serial/OpenWithRetries.h"
#include "serial/PermissionAdvice.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// A refused COM number is told by its name, anything else by its device.
QString deviceKey(const Target& target) {
    if (!target.refusal.isEmpty()) {
        return target.label;
    }
    return deviceOf(target.port);
}

// Adds the target unless its device is among the targets already.
void addOnce(std::vector<Target>& targets, const Target& target) {
    const QString key = deviceKey(target);
    const bool named = std::any_of(targets.begin(), targets.end(),
                                   [&key](const Target& other) { return deviceKey(other) == key; });
    if (!named) {
        targets.push_back(target);
    }
}

// Names a port that --all leaves out although a dispenser may be behind it,
// with the survey's reason: on standard error and, under --json, as the
// port's result "skipped". Returns the status it gives the run: a port that
// could not be checked fails it, a silent port of the device table does not.
int reportSkipped(const CommandContext& context, const PortSurvey& entry, Standing standing) {
    const QString label = QStringLiteral("COM%1").arg(entry.port.number);
    const QString reason = surveyAnswerText(entry);
    const QString message = text(Text::Skipped).arg(label, reason);
    const int status = standing == Standing::Unchecked ? kNoDevice : kDone;
    context.output.message(message);
    if (context.output.json()) {
        QJsonObject object = surveyAnswerObject(entry);
        object.insert(QStringLiteral("result"), QStringLiteral("skipped"));
        object.insert(QStringLiteral("message"), message);
        report(context, Target{label, entry.target, entry.refusal}, status, QString(), object);
    }
    return status;
}

// Fills the context's targets: the ports named, each once, or under --all
// every port where a Nolvane answers, naming each port left out where a
// dispenser may be (see reportSkipped). kNoDevice, said, when --all finds
// none; otherwise the status the ports left out give the run.
int resolveTargets(CommandContext& context) {
    context.targets.clear();
    if (!context.invocation.all) {
        for (const Target& target : context.invocation.ports) {
            addOnce(context.targets, target);
        }
        return kDone;
    }
    int status = kDone;
    for (const PortSurvey& entry : surveyPorts(context.trace, false)) {
        const Standing standing = standingOf(entry);
        if (standing == Standing::Dispenser) {
            addOnce(context.targets, Target{QStringLiteral("COM%1").arg(entry.port.number),
                                            entry.target, QString()});
        } else if (standing != Standing::Other) {
            status = std::max(status, reportSkipped(context, entry, standing));
        }
    }
    if (context.targets.empty()) {
        return context.output.error(kNoDevice, text(Text::NoNolvaneFound));
    }
    return status;
}

} // namespace

QString openFailureText(const Target& target, const SerialLink& link) {
    const OpenFailure failure = link.lastOpenFailure();
    if (failure.permissionDenied) {
        const PermissionAdvice advice = permissionAdvice(failure.target);
        return text(portTermText(device::permissionTerm(advice.kind)))
            .arg(target.label, advice.group, advice.path);
    }
    if (failure.busy && failure.holderPid > 0) {
        return text(Text::Busy)
            .arg(target.label, failure.target,
                 failure.holderProgram.isEmpty() ? QStringLiteral("?") : failure.holderProgram)
            .arg(failure.holderPid);
    }
    if (failure.busy && !failure.lockFile.isEmpty()) {
        return text(Text::BusyLockFile).arg(target.label, failure.target, failure.lockFile);
    }
    if (failure.busy) {
        return text(Text::BusyUnknownHolder).arg(target.label, failure.target);
    }
    if (failure.networkFailure == NetworkPort::Failure::ServerBusy) {
        return text(Text::BusyAtServer)
            .arg(target.label, QString::fromLatin1(NetworkPort::busyNotice()));
    }
    if (failure.networkFailure != NetworkPort::Failure::None) {
        return text(Text::OpenFailed).arg(target.label, networkFailureText(failure.networkFailure));
    }
    // The path it tried, since a COM number or a relative path does not show
    // it.
    const QString tried = failure.target == target.label
                              ? failure.error
                              : failure.target + QStringLiteral(": ") + failure.error;
    const QString message = text(Text::OpenFailed).arg(target.label, tried);
    // A device file that is not there: nothing plugged in, or a wrong name.
    if (failure.refusedByPortsFile || failure.target.isEmpty() ||
        QFileInfo(failure.target).exists()) {
        return message;
    }
    const QStringList similar = similarPresentPorts(failure.target);
    if (similar.isEmpty()) {
        return text(Text::MissingPortHint).arg(message);
    }
    return text(Text::MissingPortSimilar).arg(message, similar.join(QLatin1String(", ")));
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
    session.link.setTrace(context.trace);
    if (!target.refusal.isEmpty()) {
        return fail(context, target, kNoDevice,
                    text(Text::OpenFailed).arg(target.label, target.refusal));
    }
    if (interruptionRequested()) {
        return interrupted(context, target, text(Text::Interrupted).arg(target.label));
    }
    if (!serialOpenWithRetries(session.link, target.port)) {
        return fail(context, target, kNoDevice, openFailureText(target, session.link));
    }
    session.identification = device::identify(session.link);
    if (serverSaysBusy(target.port, session.link, session.identification)) {
        return fail(context, target, kNoDevice,
                    text(Text::BusyAtServer)
                        .arg(target.label, QString::fromLatin1(NetworkPort::busyNotice())));
    }
    // A server that ends the connection before the device could answer is
    // reported as when it ended it during the open: the two differ only in
    // the timing of the same event.
    if (!session.identification.answered &&
        session.link.lossReason() != NetworkPort::Failure::None) {
        return fail(context, target, kNoDevice,
                    text(Text::OpenFailed)
                        .arg(target.label, networkFailureText(session.link.lossReason())));
    }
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

int connectAndRead(DeviceSession& session, const CommandContext& context, Reading reading) {
    if (const int status = connectDevice(session, context); status != kDone) {
        return status;
    }
    session.configuration = device::readConfiguration(session.link);
    const bool dropModeOnly = reading == Reading::DropMode;
    const bool incomplete = dropModeOnly ? !session.configuration.answered.dropMode
                                         : session.configuration.unanswered > 0;
    if (incomplete) {
        return fail(context, session.target, kNoDevice,
                    readBackIncompleteText(session.target.label, session.configuration.unanswered));
    }
    if (interruptionRequested()) {
        return interrupted(context, session.target,
                           text(Text::Interrupted).arg(session.target.label));
    }
    if (dropModeOnly) {
        return refuseInvalidReply(context, session.target, session.configuration,
                                  device::ReplyField::DropMode);
    }
    return refuseInvalidReply(context, session.target, session.configuration);
}

int refuseInvalidReply(const CommandContext& context, const Target& target,
                       const device::Configuration& configuration,
                       std::optional<device::ReplyField> only) {
    const device::Configuration::FieldReply* invalid =
        device::firstInvalidReply(configuration, only);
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

int onEachDevice(CommandContext& context, Reading reading,
                 const std::function<int(DeviceSession&)>& action, const TargetCheck& check,
                 Turns turns) {
    const int skipped = resolveTargets(context);
    if (context.targets.empty()) {
        return skipped;
    }
    if (check) {
        if (const int status = check(context); status != kDone) {
            return status;
        }
    }
    if (interruptionRequested()) {
        return context.output.error(interruptionStatus(), text(Text::InterruptedBeforeDevices),
                                    "interrupted");
    }
    std::vector<int> statuses(context.targets.size(), kDone);
    const size_t atOnce = devicesAtOnce();
    size_t handled = context.targets.size();
    if (turns == Turns::AllAtOnce) {
        handled = std::min(handled, atOnce);
        for (size_t i = handled; i < context.targets.size(); ++i) {
            statuses[i] = fail(context, context.targets[i], kNoDevice,
                               text(Text::NotAllAtOnce).arg(context.targets[i].label).arg(handled));
        }
    }
    runThreadPerDevice(
        handled,
        [&](size_t i) {
            DeviceSession session{context.targets[i], {}, {}, {}};
            const int connected = reading == Reading::Identification
                                      ? connectDevice(session, context)
                                      : connectAndRead(session, context, reading);
            statuses[i] = connected != kDone ? connected : action(session);
        },
        atOnce);
    return std::max(skipped, *std::max_element(statuses.begin(), statuses.end()));
}
