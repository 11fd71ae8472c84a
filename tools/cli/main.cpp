#include "Arguments.h"
#include "CliText.h"
#include "Commands.h"
#include "serial/PortsFile.h"
#include "serial/SerialTrace.h"

#include <QCoreApplication>
#include <QStringList>

#include <clocale>
#include <cstdio>
#include <memory>

namespace {

Text helpOf(std::optional<Command> command) {
    if (!command) {
        return Text::HelpMain;
    }
    switch (*command) {
    case Command::Ports:
        return Text::HelpPorts;
    case Command::Show:
        return Text::HelpShow;
    case Command::Export:
        return Text::HelpExport;
    case Command::Apply:
        return Text::HelpApply;
    case Command::Set:
        return Text::HelpSet;
    case Command::Save:
        return Text::HelpSave;
    case Command::Start:
        return Text::HelpStart;
    case Command::Stop:
        return Text::HelpStop;
    case Command::Zero:
        return Text::HelpZero;
    case Command::FactoryReset:
        return Text::HelpFactoryReset;
    case Command::Watch:
        break;
    }
    return Text::HelpWatch;
}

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
    case Command::Watch:
        break;
    }
    return runWatch(context);
}

void writeTo(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nolvane-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NOLVANE_VERSION));
    // Every number is written and read with "." whatever the locale.
    std::setlocale(LC_NUMERIC, "C");

    const auto parsed = parseArguments(QCoreApplication::arguments().mid(1));
    if (const auto* help = std::get_if<HelpRequest>(&parsed)) {
        writeTo(stdout, text(helpOf(help->command)));
        return kDone;
    }
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        writeTo(stderr, error->message.endsWith(QLatin1Char('\n')) ? error->message
                                                                   : error->message + '\n');
        return kUsageError;
    }
    const Invocation& invocation = std::get<Invocation>(parsed);
    Output output(invocation.json);
    std::unique_ptr<SerialTrace> trace;
    if (!invocation.traceFile.isEmpty()) {
        trace = std::make_unique<SerialTrace>();
        if (!trace->open(invocation.traceFile)) {
            output.message(
                text(Text::TraceNotOpened).arg(invocation.traceFile, trace->errorText()));
            return kUsageError;
        }
    }
    // Every problem of the ports file is told once a run, whichever ports
    // the command uses, so that a typo there cannot go unseen.
    for (const QString& problem : describePortsFileProblems(loadPortsFile())) {
        output.message(problem);
    }
    CommandContext context{invocation, output, trace.get(), {}};
    return runCommand(context);
}
