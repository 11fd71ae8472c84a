#include "Arguments.h"

#include "CliText.h"
#include "serial/ComPorts.h"
#include "serial/PortsFile.h"

#include <QDir>
#include <QRegularExpression>

#include <optional>

namespace {

struct CommandName {
    const char* name;
    Command command;
};

constexpr CommandName kCommands[] = {
    {"ports", Command::Ports},   {"show", Command::Show},
    {"export", Command::Export}, {"apply", Command::Apply},
    {"set", Command::Set},       {"save", Command::Save},
    {"start", Command::Start},   {"stop", Command::Stop},
    {"zero", Command::Zero},     {"factory-reset", Command::FactoryReset},
    {"watch", Command::Watch},   {"diff", Command::Diff},
};

std::optional<Command> commandNamed(const QString& name) {
    for (const CommandName& entry : kCommands) {
        if (name == QLatin1String(entry.name)) {
            return entry.command;
        }
    }
    return std::nullopt;
}

QString commandName(Command command) {
    for (const CommandName& entry : kCommands) {
        if (entry.command == command) {
            return QLatin1String(entry.name);
        }
    }
    return {};
}

// The options that belong to one command; the others are refused with it.
bool commandTakes(Command command, const QString& option) {
    if (option == QLatin1String("-o")) {
        return command == Command::Export;
    }
    if (option == QLatin1String("--save") || option == QLatin1String("--dry-run") ||
        option == QLatin1String("--change-type")) {
        return command == Command::Apply || command == Command::Set;
    }
    if (option == QLatin1String("--yes")) {
        return command == Command::FactoryReset;
    }
    if (option == QLatin1String("--count")) {
        return command == Command::Watch;
    }
    return true;
}

bool takesValue(const QString& option) {
    return option == QLatin1String("--port") || option == QLatin1String("--trace") ||
           option == QLatin1String("-o") || option == QLatin1String("--count");
}

bool isFlag(const QString& option) {
    static const char* const kFlags[] = {"--all",     "--json",        "--save",
                                         "--dry-run", "--change-type", "--yes"};
    for (const char* flag : kFlags) {
        if (option == QLatin1String(flag)) {
            return true;
        }
    }
    return false;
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

std::optional<UsageError> applyOption(Invocation& invocation, const QString& option,
                                      const QString& value) {
    if (option == QLatin1String("--port")) {
        return addPorts(invocation, value);
    }
    if (option == QLatin1String("--trace")) {
        invocation.traceFile = value;
    } else if (option == QLatin1String("-o")) {
        invocation.outputFile = value;
    } else if (option == QLatin1String("--count")) {
        bool isNumber = false;
        invocation.count = value.toInt(&isNumber);
        if (!isNumber || invocation.count < 1) {
            return UsageError{text(Text::BadCount)};
        }
    } else if (option == QLatin1String("--all")) {
        invocation.all = true;
    } else if (option == QLatin1String("--json")) {
        invocation.json = true;
    } else if (option == QLatin1String("--save")) {
        invocation.save = true;
    } else if (option == QLatin1String("--dry-run")) {
        invocation.dryRun = true;
    } else if (option == QLatin1String("--change-type")) {
        invocation.changeType = true;
    } else if (option == QLatin1String("--yes")) {
        invocation.yes = true;
    }
    return std::nullopt;
}

// The checks that need the whole command line.
std::optional<UsageError> checkComplete(const Invocation& invocation,
                                        const QStringList& positionals) {
    const Command command = invocation.command;
    const QString name = commandName(command);
    const bool takesDevices = command != Command::Ports;
    if (!takesDevices && (invocation.all || !invocation.ports.empty())) {
        return UsageError{
            text(Text::UnexpectedArgument)
                .arg(invocation.all ? QStringLiteral("--all") : QStringLiteral("--port"), name)};
    }
    if (takesDevices && invocation.all && !invocation.ports.empty()) {
        return UsageError{text(Text::PortAndAll)};
    }
    if (takesDevices && !invocation.all && invocation.ports.empty()) {
        return UsageError{text(Text::NoPortGiven)};
    }
    if (command == Command::Apply) {
        if (positionals.size() != 1) {
            return UsageError{text(Text::ApplyNeedsFile)};
        }
        return std::nullopt;
    }
    if (command == Command::Diff) {
        if (positionals.size() != 1) {
            return UsageError{text(Text::DiffNeedsFile)};
        }
        return std::nullopt;
    }
    if (command == Command::Set) {
        if (positionals.isEmpty()) {
            return UsageError{text(Text::SetNeedsAssignment)};
        }
        return std::nullopt;
    }
    if (!positionals.isEmpty()) {
        return UsageError{text(Text::UnexpectedArgument).arg(positionals.first(), name)};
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

} // namespace

std::optional<Target> targetNamed(const QString& name) {
    static const QRegularExpression comName(QStringLiteral("^COM([0-9]{1,2})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comName.match(name);
    if (match.hasMatch()) {
        const int number = match.captured(1).toInt();
        // As in the window, the ports file's mapping comes before the table.
        const PortsFile ports = loadPortsFile();
        if (const PortMapping* mapping = ports.find(number)) {
            return Target{QStringLiteral("COM%1").arg(number), mapping->target.text(), QString()};
        }
        // A number that the file claims with a line it cannot use is refused
        // rather than taken from the table, which may lead to another device.
        if (const PortsFileProblem* problem = ports.badLineOf(number)) {
            return Target{QStringLiteral("COM%1").arg(number), ports.path,
                          describePortsFileProblem(ports.path, *problem)};
        }
        const QString path = serialDevicePath(number);
        if (path.isEmpty()) {
            return std::nullopt;
        }
        return Target{QStringLiteral("COM%1").arg(number), path, QString()};
    }
    // A scheme makes it a network port, which must then be written correctly.
    if (name.contains(QLatin1String("://"))) {
        const PortTargetParse parsed = parsePortTarget(name);
        if (!parsed.target || !parsed.target->isNetwork()) {
            return std::nullopt;
        }
        return Target{parsed.target->text(), parsed.target->text(), QString()};
    }
    if (name.contains(QLatin1Char('/'))) {
        // The port would take a relative name as one below /dev.
        return Target{name, QDir::cleanPath(QDir::current().absoluteFilePath(name)), QString()};
    }
    return std::nullopt;
}

std::variant<Invocation, HelpRequest, VersionRequest, UsageError>
parseArguments(const QStringList& arguments) {
    Invocation invocation;
    std::optional<Command> command;
    QStringList positionals;
    QStringList options;
    bool help = false;
    bool version = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            help = true;
            continue;
        }
        if (argument == QLatin1String("--version")) {
            version = true;
            continue;
        }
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
        QString option = argument;
        std::optional<QString> value;
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (argument.startsWith(QLatin1String("--")) && equals > 0) {
            option = argument.left(equals);
            value = argument.mid(equals + 1);
        }
        if (!takesValue(option) && !isFlag(option)) {
            return UsageError{text(Text::UnknownOption).arg(argument)};
        }
        if (takesValue(option) && !value) {
            if (i + 1 >= arguments.size()) {
                return UsageError{text(Text::MissingValue).arg(option)};
            }
            value = arguments[++i];
        }
        if (isFlag(option) && value) {
            return UsageError{text(Text::UnknownOption).arg(argument)};
        }
        if (std::optional<UsageError> error =
                applyOption(invocation, option, value.value_or(QString()))) {
            return *error;
        }
        // Which command an option belongs to is known only at the end.
        options << option;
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
    for (const QString& option : options) {
        if (!commandTakes(*command, option)) {
            return UsageError{text(Text::UnexpectedArgument).arg(option, commandName(*command))};
        }
    }
    invocation.command = *command;
    if (std::optional<UsageError> error = checkComplete(invocation, positionals)) {
        return *error;
    }
    if (*command == Command::Apply || *command == Command::Diff) {
        invocation.documentFile = positionals.first();
    }
    if (*command == Command::Set) {
        for (const QString& argument : positionals) {
            auto assignment = parseAssignment(argument);
            if (auto* error = std::get_if<UsageError>(&assignment)) {
                return *error;
            }
            invocation.assignments.push_back(std::get<std::pair<SettingsKey, double>>(assignment));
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
        if (takesValue(argument)) {
            ++i;
        }
    }
    return false;
}
