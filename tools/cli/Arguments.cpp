#include "cli/Arguments.h"

#include "cli/CliText.h"
#include "serial/ComPorts.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

// What a command takes after its name: nothing, exactly one document file,
// at least one assignment, or at most one record id.
enum class Positionals { None, OneDocument, Assignments, OptionalId };

// Every command, declared once: its name, its help, whether it acts on
// devices (--port or --all), what follows its name and the usage error when
// that is missing.
struct CommandEntry {
    const char* name;
    Command command;
    Text help;
    bool takesDevices;
    Positionals positionals;
    std::optional<Text> positionalsMissing;
};

constexpr CommandEntry kCommands[] = {
    {"ports", Command::Ports, Text::HelpPorts, false, Positionals::None, std::nullopt},
    {"show", Command::Show, Text::HelpShow, true, Positionals::None, std::nullopt},
    {"export", Command::Export, Text::HelpExport, true, Positionals::None, std::nullopt},
    {"apply", Command::Apply, Text::HelpApply, true, Positionals::OneDocument,
     Text::ApplyNeedsFile},
    {"set", Command::Set, Text::HelpSet, true, Positionals::Assignments, Text::SetNeedsAssignment},
    {"save", Command::Save, Text::HelpSave, true, Positionals::None, std::nullopt},
    {"start", Command::Start, Text::HelpStart, true, Positionals::None, std::nullopt},
    {"stop", Command::Stop, Text::HelpStop, true, Positionals::None, std::nullopt},
    {"zero", Command::Zero, Text::HelpZero, true, Positionals::None, std::nullopt},
    {"factory-reset", Command::FactoryReset, Text::HelpFactoryReset, true, Positionals::None,
     std::nullopt},
    {"watch", Command::Watch, Text::HelpWatch, true, Positionals::None, std::nullopt},
    {"diff", Command::Diff, Text::HelpDiff, true, Positionals::OneDocument, Text::DiffNeedsFile},
    {"history", Command::History, Text::HelpHistory, false, Positionals::None, std::nullopt},
    {"restore", Command::Restore, Text::HelpRestore, true, Positionals::OptionalId, std::nullopt},
};

const CommandEntry& commandEntry(Command command) {
    for (const CommandEntry& entry : kCommands) {
        if (entry.command == command) {
            return entry;
        }
    }
    // Not reached: the table names every command.
    return kCommands[0];
}

std::optional<Command> commandNamed(const QString& name) {
    for (const CommandEntry& entry : kCommands) {
        if (name == QLatin1String(entry.name)) {
            return entry.command;
        }
    }
    return std::nullopt;
}

enum class Option {
    Help,
    Version,
    Port,
    All,
    Json,
    Trace,
    Output,
    Save,
    DryRun,
    ChangeType,
    Yes,
    Count,
    NoHistory,
    Since,
    Verify,
    Force
};

constexpr uint32_t commandBit(Command command) {
    return uint32_t{1} << static_cast<unsigned>(command);
}

constexpr uint32_t kEveryCommand = ~uint32_t{0};
constexpr uint32_t kChangingCommands =
    commandBit(Command::Apply) | commandBit(Command::Set) | commandBit(Command::Restore);
// The commands that change a device, each recorded in the change history.
constexpr uint32_t kRecordedCommands =
    kChangingCommands | commandBit(Command::Save) | commandBit(Command::Start) |
    commandBit(Command::Stop) | commandBit(Command::Zero) | commandBit(Command::FactoryReset);

// Every option, declared once: its one-letter name ("-o"), its long name
// ("--port"), the name of its value (none for a switch) and the commands that
// take it; the others are refused with it. Whether a command takes devices
// at all is checked with the whole command line.
struct OptionEntry {
    Option option;
    const char* shortName;
    const char* longName;
    const char* valueName;
    uint32_t commands;
};

constexpr OptionEntry kOptions[] = {
    {Option::Help, "h", "help", nullptr, kEveryCommand},
    {Option::Version, nullptr, "version", nullptr, kEveryCommand},
    {Option::Port, nullptr, "port", "PORT", kEveryCommand},
    {Option::All, nullptr, "all", nullptr, kEveryCommand},
    {Option::Json, nullptr, "json", nullptr, kEveryCommand},
    {Option::Trace, nullptr, "trace", "FILE", kEveryCommand},
    {Option::Output, "o", nullptr, "FILE", commandBit(Command::Export)},
    {Option::Save, nullptr, "save", nullptr, kChangingCommands},
    {Option::DryRun, nullptr, "dry-run", nullptr, kChangingCommands},
    {Option::ChangeType, nullptr, "change-type", nullptr, kChangingCommands},
    {Option::Yes, nullptr, "yes", nullptr, commandBit(Command::FactoryReset)},
    {Option::Count, nullptr, "count", "N", commandBit(Command::Watch)},
    {Option::NoHistory, nullptr, "no-history", nullptr, kRecordedCommands},
    {Option::Since, nullptr, "since", "TIME", commandBit(Command::History)},
    {Option::Verify, nullptr, "verify", nullptr, commandBit(Command::History)},
    {Option::Force, nullptr, "force", nullptr, commandBit(Command::Restore)},
};

// The option as the operator writes it: "--port", "-o".
QString optionWrittenAs(const OptionEntry& entry) {
    return entry.longName != nullptr ? QStringLiteral("--") + QLatin1String(entry.longName)
                                     : QLatin1Char('-') + QLatin1String(entry.shortName);
}

// The option an argument names as the program has always had it written:
// "--NAME" or "--NAME=VALUE" for a long name, "-X" alone for a letter. Any
// other form ("--X", "-NAME", "-XVALUE", "-X=VALUE", letters run together,
// "--" as the end of the options) is refused as an unknown option.
const OptionEntry* optionWritten(const QString& argument) {
    for (const OptionEntry& entry : kOptions) {
        if (entry.longName != nullptr) {
            const QString name = QStringLiteral("--") + QLatin1String(entry.longName);
            if (argument == name || argument.startsWith(name + QLatin1Char('='))) {
                return &entry;
            }
        }
        if (entry.shortName != nullptr &&
            argument == QLatin1Char('-') + QLatin1String(entry.shortName)) {
            return &entry;
        }
    }
    return nullptr;
}

QString settingsKeyList() {
    QStringList names;
    for (SettingsKey key : kSettingsKeys) {
        names << settingsKeyName(key);
    }
    return names.join(QLatin1Char(' '));
}

// "dropNr=44": a document key and a number.
std::variant<std::pair<SettingsKey, double>, UsageError> parseAssignment(const QString& argument) {
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    if (equals <= 0) {
        return UsageError{text(Text::BadAssignment).arg(argument)};
    }
    const QString name = argument.left(equals);
    const std::optional<SettingsKey> key = settingsKeyNamed(name);
    if (!key) {
        return UsageError{text(Text::UnknownSetting).arg(name, settingsKeyList())};
    }
    bool isNumber = false;
    const double value = argument.mid(equals + 1).trimmed().toDouble(&isNumber);
    if (!isNumber) {
        return UsageError{text(Text::BadAssignment).arg(argument)};
    }
    return std::pair{*key, value};
}

// Adds every port of a "--port" value, which may be a comma list.
std::optional<UsageError> addPorts(Invocation& invocation, const QString& value) {
    if (value.trimmed().isEmpty()) {
        return UsageError{text(Text::BadPortName).arg(value)};
    }
    for (const QString& name : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const std::optional<Target> target = targetNamed(name.trimmed());
        if (!target) {
            return UsageError{text(Text::BadPortName).arg(name)};
        }
        invocation.ports.push_back(*target);
    }
    return std::nullopt;
}

// A time as --since takes it: a date ("2026-12-17"), or a date and time
// ("2026-12-17T08:00", seconds and milliseconds optional), in UTC unless it
// names its offset ("Z", "+01:00").
QDateTime timeNamed(const QString& value) {
    static const QRegularExpression form(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}(T[0-9]{2}:[0-9]{2}(:[0-9]{2}(\\.[0-9]{1,3})?)?"
                       "(Z|[+-][0-9]{2}:[0-9]{2})?)?$"));
    if (!form.match(value).hasMatch()) {
        return QDateTime();
    }
    if (!value.contains(QLatin1Char('T'))) {
        const QDate date = QDate::fromString(value, Qt::ISODate);
        return date.isValid() ? QDateTime(date, QTime(0, 0), Qt::UTC) : QDateTime();
    }
    QDateTime time = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (time.isValid() && time.timeSpec() == Qt::LocalTime) {
        time.setTimeSpec(Qt::UTC);
    }
    return time.toUTC();
}

std::optional<UsageError> applyOption(Invocation& invocation, Option option, const QString& value) {
    switch (option) {
    case Option::Port:
        return addPorts(invocation, value);
    case Option::Count: {
        bool isNumber = false;
        invocation.count = value.toInt(&isNumber);
        if (!isNumber || invocation.count < 1) {
            return UsageError{text(Text::BadCount)};
        }
        break;
    }
    case Option::Trace:
        invocation.traceFile = value;
        break;
    case Option::Output:
        invocation.outputFile = value;
        break;
    case Option::All:
        invocation.all = true;
        break;
    case Option::Json:
        invocation.json = true;
        break;
    case Option::Save:
        invocation.save = true;
        break;
    case Option::DryRun:
        invocation.dryRun = true;
        break;
    case Option::ChangeType:
        invocation.changeType = true;
        break;
    case Option::Yes:
        invocation.yes = true;
        break;
    case Option::NoHistory:
        invocation.noHistory = true;
        break;
    case Option::Since: {
        invocation.since = timeNamed(value);
        if (!invocation.since.isValid()) {
            return UsageError{text(Text::BadSince).arg(value)};
        }
        break;
    }
    case Option::Verify:
        invocation.verify = true;
        break;
    case Option::Force:
        invocation.force = true;
        break;
    case Option::Help:
    case Option::Version:
        // Requests that replace the run rather than parts of it; the
        // arguments' walk takes them.
        break;
    }
    return std::nullopt;
}

// The checks that need the whole command line.
std::optional<UsageError> checkComplete(const Invocation& invocation,
                                        const QStringList& positionals) {
    const Command command = invocation.command;
    const CommandEntry& entry = commandEntry(command);
    const QString name = QLatin1String(entry.name);
    // history takes --port as which records to show, and contacts no device.
    const bool portsAsFilter = command == Command::History && !invocation.all;
    if (!entry.takesDevices && !portsAsFilter && (invocation.all || !invocation.ports.empty())) {
        return UsageError{
            text(Text::UnexpectedArgument)
                .arg(invocation.all ? QStringLiteral("--all") : QStringLiteral("--port"), name)};
    }
    if (entry.takesDevices && invocation.all && !invocation.ports.empty()) {
        return UsageError{text(Text::PortAndAll)};
    }
    if (entry.takesDevices && !invocation.all && invocation.ports.empty()) {
        return UsageError{text(Text::NoPortGiven)};
    }
    switch (entry.positionals) {
    case Positionals::OneDocument:
        if (positionals.size() != 1) {
            return UsageError{text(*entry.positionalsMissing)};
        }
        return std::nullopt;
    case Positionals::Assignments:
        if (positionals.isEmpty()) {
            return UsageError{text(*entry.positionalsMissing)};
        }
        return std::nullopt;
    case Positionals::OptionalId:
    case Positionals::None:
        break;
    }
    const qsizetype allowed = entry.positionals == Positionals::OptionalId ? 1 : 0;
    if (positionals.size() > allowed) {
        return UsageError{text(Text::UnexpectedArgument).arg(positionals[allowed], name)};
    }
    if (command == Command::FactoryReset && !invocation.yes) {
        return UsageError{text(Text::NeedsYes)};
    }
    const bool severalDevices = invocation.all || invocation.ports.size() > 1;
    if (command == Command::Export && severalDevices && !invocation.outputFile.isEmpty() &&
        !invocation.outputFile.contains(QLatin1String("{port}"))) {
        return UsageError{text(Text::ExportNeedsPortInName)};
    }
    return std::nullopt;
}

PortTarget localPort(const QString& path) {
    return PortTarget{PortTarget::Kind::LocalPath, path, QString(), 0};
}

} // namespace

Text helpOf(std::optional<Command> command) {
    return command ? commandEntry(*command).help : Text::HelpMain;
}

std::optional<Target> targetNamed(const QString& name) {
    if (const std::optional<int32_t> number = comNumberNamed(name)) {
        return Target{QStringLiteral("COM%1").arg(*number), PortTarget{}, QString(), *number};
    }
    // A scheme makes it a network port, which must then be written correctly.
    if (name.contains(QLatin1String("://"))) {
        const PortTargetParse parsed = parsePortTarget(name);
        if (!parsed.target || !parsed.target->isNetwork()) {
            return std::nullopt;
        }
        return Target{parsed.target->text(), *parsed.target, QString(), 0};
    }
    if (name.contains(QLatin1Char('/'))) {
        // The port would take a relative name as one below /dev.
        return Target{name, localPort(QDir::cleanPath(QDir::current().absoluteFilePath(name))),
                      QString(), 0};
    }
    return std::nullopt;
}

void resolveComTargets(std::vector<Target>& targets, const PortsFile& ports) {
    for (Target& target : targets) {
        if (target.comNumber != 0) {
            const ComPortResolution resolution = resolveComPort(ports, target.comNumber);
            target.port = resolution.target;
            target.refusal = resolution.refusal;
        }
    }
}

std::variant<Invocation, HelpRequest, VersionRequest, UsageError>
parseArguments(const QStringList& arguments) {
    Invocation invocation;
    std::optional<Command> command;
    QStringList positionals;
    std::vector<const OptionEntry*> options;
    bool help = false;
    bool version = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            if (!command) {
                command = commandNamed(argument);
                if (!command) {
                    return UsageError{text(Text::UnknownCommand).arg(argument)};
                }
            } else {
                positionals << argument;
            }
            continue;
        }
        const OptionEntry* entry = optionWritten(argument);
        if (entry == nullptr) {
            return UsageError{text(Text::UnknownOption).arg(argument)};
        }
        // Each argument is judged as it comes, so that the first wrong one
        // is the one refused. A value is joined by "=" or is the next
        // argument, whatever it looks like; a switch takes none.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        QString value;
        if (entry->valueName == nullptr) {
            if (equals >= 0) {
                return UsageError{text(Text::UnknownOption).arg(argument)};
            }
        } else if (equals >= 0) {
            value = argument.mid(equals + 1);
        } else {
            if (i + 1 >= arguments.size()) {
                return UsageError{text(Text::MissingValue).arg(argument)};
            }
            value = arguments[++i];
        }
        if (entry->option == Option::Help) {
            help = true;
            continue;
        }
        if (entry->option == Option::Version) {
            version = true;
            continue;
        }
        if (std::optional<UsageError> error = applyOption(invocation, entry->option, value)) {
            return *error;
        }
        // Which command an option belongs to is known only at the end.
        options.push_back(entry);
    }
    if (help) {
        return HelpRequest{command};
    }
    if (version) {
        return VersionRequest{};
    }
    if (!command) {
        return UsageError{text(Text::HelpMain)};
    }
    for (const OptionEntry* entry : options) {
        if ((entry->commands & commandBit(*command)) == 0) {
            return UsageError{
                text(Text::UnexpectedArgument)
                    .arg(optionWrittenAs(*entry), QLatin1String(commandEntry(*command).name))};
        }
    }
    invocation.command = *command;
    if (std::optional<UsageError> error = checkComplete(invocation, positionals)) {
        return *error;
    }
    const Positionals takes = commandEntry(*command).positionals;
    if (takes == Positionals::OneDocument) {
        invocation.documentFile = positionals.first();
    }
    if (takes == Positionals::OptionalId && !positionals.isEmpty()) {
        invocation.restoreId = positionals.first();
    }
    if (takes == Positionals::Assignments) {
        for (const QString& argument : positionals) {
            auto assignment = parseAssignment(argument);
            if (auto* error = std::get_if<UsageError>(&assignment)) {
                return *error;
            }
            const auto& [key, value] = std::get<std::pair<SettingsKey, double>>(assignment);
            // As in a document, a key given twice is refused: which of its
            // values was meant is not for the program to guess.
            if (std::any_of(invocation.assignments.begin(), invocation.assignments.end(),
                            [wanted = key](const auto& given) { return given.first == wanted; })) {
                return UsageError{
                    text(Text::SettingGivenTwice).arg(argument, settingsKeyName(key))};
            }
            invocation.assignments.emplace_back(key, value);
        }
    }
    return invocation;
}

bool asksForJson(const QStringList& arguments) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--json")) {
            return true;
        }
        // A value of its own is skipped: "--trace --json" names a file.
        if (const OptionEntry* entry = optionWritten(argument);
            entry != nullptr && entry->valueName != nullptr &&
            !argument.contains(QLatin1Char('='))) {
            ++i;
        }
    }
    return false;
}
