#include "cli/Arguments.h"
#include "cli/CliText.h"
#include "cli/Commands.h"
#include "cli/Interruption.h"
#include "cli/OutputFiles.h"
#include "serial/OpenFilesLimit.h"
#include "serial/PortsFile.h"
#include "serial/SerialTrace.h"
#include "settings/NumericLocale.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

int runCommand(CommandContext& context) {
    switch (context.invocation.command) {
    case Command::Ports:
        return runPorts(context);
    case Command::Show:
        return runShow(context);
    case Command::Export:
        return runExport(context);
    case Command::Apply:
        return runApply(context);
    case Command::Diff:
        return runDiff(context);
    case Command::Set:
        return runSet(context);
    case Command::Save:
        return runSave(context);
    case Command::Start:
        return runStart(context);
    case Command::Stop:
        return runStop(context);
    case Command::Zero:
        return runZero(context);
    case Command::FactoryReset:
        return runFactoryReset(context);
    case Command::History:
        return runHistory(context);
    case Command::Restore:
        return runRestore(context);
    case Command::Watch:
        break;
    }
    return runWatch(context);
}

// The status the run ends with: the command's, unless standard output or the
// trace was not written completely, or a signal ended the run early.
int finalStatus(int status, Output& output, const SerialTrace* trace) {
    if (!output.finish() || (trace != nullptr && trace->failed())) {
        status = std::max(status, static_cast<int>(kOutputFailed));
    }
    return std::max(status, interruptionStatus());
}

} // namespace

int main(int argc, char** argv) {
    // Before any thread: hundreds of devices in one run need the
    // descriptors the system allows, not the usual soft limit of 1024.
    raiseOpenFilesLimit();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nolvane-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NOLVANE_VERSION));
    useDotDecimalSeparator();

    // A signal from here on ends the run cleanly rather than at once, and a
    // reader that goes away is a failed write rather than the end: either way
    // every port is closed and its lock file removed.
    catchInterruption();
    std::signal(SIGPIPE, SIG_IGN);
    // A file size limit makes a write fail (EFBIG) instead of ending the
    // program, so that a change history that cannot grow is said and the
    // change not made.
    std::signal(SIGXFSZ, SIG_IGN);

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    auto parsed = parseArguments(arguments);
    if (const auto* help = std::get_if<HelpRequest>(&parsed)) {
        Output output(false);
        output.write(text(helpOf(help->command)).toUtf8());
        return finalStatus(kDone, output, nullptr);
    }
    if (std::holds_alternative<VersionRequest>(parsed)) {
        Output output(false);
        output.write((QCoreApplication::applicationName() + QLatin1Char(' ') +
                      QCoreApplication::applicationVersion() + QLatin1Char('\n'))
                         .toUtf8());
        return finalStatus(kDone, output, nullptr);
    }
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        Output output(asksForJson(arguments));
        const QString message =
            error->message.endsWith(QLatin1Char('\n')) ? error->message.chopped(1) : error->message;
        return finalStatus(output.error(kUsageError, message), output, nullptr);
    }
    Invocation& invocation = std::get<Invocation>(parsed);
    Output output(invocation.json);
    std::unique_ptr<SerialTrace> trace;
    // Opening the trace empties its file: one that is also an output is
    // refused before that.
    if (const std::optional<QString> clash = outputOfTrace(invocation)) {
        return finalStatus(
            output.error(kUsageError, text(Text::TraceIsOutput).arg(invocation.traceFile, *clash)),
            output, nullptr);
    }
    if (!invocation.traceFile.isEmpty()) {
        trace = std::make_unique<SerialTrace>();
        if (!trace->open(invocation.traceFile)) {
            return finalStatus(
                output.error(
                    kUsageError,
                    text(Text::TraceNotOpened).arg(invocation.traceFile, trace->errorText())),
                output, nullptr);
        }
        trace->onWriteFailed([&output, &invocation](const QString& reason) {
            output.message(text(Text::TraceNotWritten).arg(invocation.traceFile, reason));
        });
    }
    // Every problem of the ports file is told once a run, whichever ports
    // the command uses, so that a typo there cannot go unseen.
    const PortsFile portsFile = loadPortsFile();
    for (const QString& problem : describePortsFileProblems(portsFile)) {
        output.message(problem);
    }
    resolveComTargets(invocation.ports, portsFile);
    CommandContext context{invocation, output, trace.get(), {}};
    const int status = runCommand(context);
    return finalStatus(status, output, trace.get());
}
