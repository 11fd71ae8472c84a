#include "clisupport/CliProcess.h"
#include "clisupport/HelpText.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

// Runs a program and gives its standard output; a run that takes this long
// has hung.
constexpr int kRunLimitMs = 60000;

QString outputOf(const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(kRunLimitMs)) {
        process.kill();
        process.waitForFinished(kRunLimitMs);
        ADD_FAILURE() << program.toStdString() << " did not end";
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0)
        << program.toStdString() << ' ' << arguments.join(' ').toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of a roff line, without its macro, quotes, font changes and
// escapes: `.BI \-\-port " PORT"` reads "--port PORT".
QString plainText(QString line) {
    static const QRegularExpression macro(QStringLiteral("^\\.[A-Z]{1,2}( |$)"));
    static const QRegularExpression alternating(QStringLiteral("^\\.(BI|BR|IB|IR|RB|RI) "));
    // The alternating font macros join their arguments, the others keep the
    // spaces; quotes only hold an argument together.
    const bool joinsArguments = alternating.match(line).hasMatch();
    line.remove(macro);
    QString joined;
    bool quoted = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c != QLatin1Char(' ') || quoted || !joinsArguments) {
            joined += c;
        }
    }
    line = joined;
    static const QRegularExpression font(QStringLiteral("\\\\f[BIRP]"));
    line.remove(font);
    line.replace(QLatin1String("\\-"), QLatin1String("-"));
    line.replace(QLatin1String("\\(dq"), QLatin1String("\""));
    line.remove(QLatin1String("\\&"));
    return line;
}

struct ManualPage {
    // Each section's text, the headings of its tagged paragraphs, and the text
    // of each tagged paragraph, its heading included.
    std::map<QString, QString> sections;
    std::map<QString, QStringList> items;
    std::map<QString, QStringList> itemTexts;
};

ManualPage readPage(const QString& name) {
    QFile file(QStringLiteral(NOLVANE_MAN_DIR "/%1.1").arg(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    ManualPage page;
    QString section;
    bool heading = false;
    // Whether the lines belong to the last tagged paragraph of the section.
    bool inItem = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String(".SH "))) {
            section = line.mid(4).remove(QLatin1Char('"'));
            inItem = false;
            continue;
        }
        if (line == QLatin1String(".TP")) {
            heading = true;
            continue;
        }
        if (line.startsWith(QLatin1String(".SS ")) || line == QLatin1String(".PP")) {
            inItem = false;
        }
        const QString text = plainText(line);
        if (heading) {
            page.items[section] << text;
            page.itemTexts[section] << QString();
            heading = false;
            inItem = true;
        }
        if (inItem) {
            page.itemTexts[section].last() += text + QLatin1Char(' ');
        }
        page.sections[section] += text + QLatin1Char('\n');
    }
    return page;
}

// The text of the section's tagged paragraph whose heading names the word.
QString itemText(const ManualPage& page, const QString& section, const QString& word) {
    static const QRegularExpression separators(QStringLiteral("[\\s,\\[\\]()|=]+"));
    const auto found = page.items.find(section);
    if (found == page.items.end()) {
        return {};
    }
    for (qsizetype i = 0; i < found->second.size(); ++i) {
        if (found->second[i].split(separators, Qt::SkipEmptyParts).contains(word)) {
            return page.itemTexts.at(section)[i];
        }
    }
    return {};
}

// Whether a heading of the section names the word, as a whole word.
bool documents(const ManualPage& page, const QString& section, const QString& word) {
    static const QRegularExpression separators(QStringLiteral("[\\s,\\[\\]()|=]+"));
    const auto found = page.items.find(section);
    if (found == page.items.end()) {
        return false;
    }
    for (const QString& heading : found->second) {
        if (heading.split(separators, Qt::SkipEmptyParts).contains(word)) {
            return true;
        }
    }
    return false;
}

// The exit statuses that the first sentence of a help's "Exit status:"
// paragraph lists ("0 done, 1 usage error or output not written, ..., 128+N
// ended by signal N (...)"), each with its meaning.
struct HelpStatus {
    QString status;
    QString meaning;
};

QList<HelpStatus> helpStatuses(const QString& help) {
    static const QLatin1String label("Exit status:");
    const qsizetype start = help.indexOf(label);
    if (start < 0) {
        return {};
    }
    qsizetype end = help.indexOf(QLatin1String("\n\n"), start);
    if (end < 0) {
        end = help.size();
    }
    QString sentence = help.mid(start + label.size(), end - start - label.size()).simplified();
    const qsizetype stop = sentence.indexOf(QLatin1String(". "));
    if (stop >= 0) {
        sentence.truncate(stop);
    }
    static const QRegularExpression status(QStringLiteral("(?:^|, )(\\d+(?:\\+N)?) "));
    QList<HelpStatus> statuses;
    qsizetype previousEnd = 0;
    for (const QRegularExpressionMatch& match : status.globalMatch(sentence)) {
        if (!statuses.isEmpty()) {
            statuses.last().meaning =
                sentence.mid(previousEnd, match.capturedStart() - previousEnd);
        }
        statuses.append({match.captured(1), QString()});
        previousEnd = match.capturedEnd();
    }
    if (!statuses.isEmpty()) {
        statuses.last().meaning = sentence.mid(previousEnd);
    }
    return statuses;
}

// The words of a text that carry its meaning, lower case; short words such as
// "or", "not" and "the" are left out.
QSet<QString> meaningfulWords(const QString& text) {
    static const QRegularExpression nonLetters(QStringLiteral("[^A-Za-z]+"));
    QSet<QString> words;
    for (const QString& word : text.toLower().split(nonLetters, Qt::SkipEmptyParts)) {
        if (word.size() >= 4) {
            words.insert(word);
        }
    }
    return words;
}

// Whether the text names the value as a whole word or phrase.
bool names(const QString& text, const QString& value) {
    const QRegularExpression whole(
        QStringLiteral("(?<![\\w-])%1(?![\\w-])").arg(QRegularExpression::escape(value)));
    return whole.match(text.simplified()).hasMatch();
}

// The values an option's help lists: the alternatives of its value ("<yes|no>"),
// a list of names ("none, silent, ... or trickle") and a numbered list ("0
// upright, 1 inverse").
QStringList listedValues(const HelpEntry& entry) {
    QStringList values;
    static const QRegularExpression alternatives(QStringLiteral("[\\w-]+(?:\\|[\\w-]+)+"));
    for (const QRegularExpressionMatch& match : alternatives.globalMatch(entry.name)) {
        values << match.captured().split(QLatin1Char('|'));
    }
    static const QRegularExpression list(QStringLiteral("[\\w-]+(?:, [\\w-]+)+,? or [\\w-]+"));
    static const QRegularExpression listSeparators(QStringLiteral(",? or |, "));
    for (const QRegularExpressionMatch& match : list.globalMatch(entry.description)) {
        values << match.captured().split(listSeparators);
    }
    static const QRegularExpression numbered(QStringLiteral("\\d+ [a-z]+(?:, \\d+ [a-z]+)+"));
    for (const QRegularExpressionMatch& match : numbered.globalMatch(entry.description)) {
        values << match.captured().split(QLatin1String(", "));
    }
    return values;
}

// The blocks of entries that the programs' helps hold.
const char* const kHelpBlocks[] = {
    "Commands:", "Options:", "Commands on standard input, one per line:", "Environment:"};

// A page rendered as man renders it on a terminal of 80 columns, as plain text.
QStringList renderedLines(const QString& page) {
    QProcess groff;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    groff.setProcessEnvironment(environment);
    groff.start(QStringLiteral("groff"),
                {QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-rLL=80n"),
                 QStringLiteral("-P-cbou"), QStringLiteral(NOLVANE_MAN_DIR "/%1.1").arg(page)});
    EXPECT_TRUE(groff.waitForFinished(kRunLimitMs)) << groff.errorString().toStdString();
    QStringList lines;
    for (const QString& line : QString::fromUtf8(groff.readAllStandardOutput()).split('\n')) {
        EXPECT_LE(line.size(), 80) << line.toStdString();
        lines << line.simplified();
    }
    return lines;
}

struct Program {
    const char* page;
    QString path;
    // Whether the help lists exit statuses and the environment it reads.
    bool listsStatuses;
    bool listsEnvironment;
};

const Program kPrograms[] = {
    {"nolvane-cli", QStringLiteral(NOLVANE_CLI_PATH), true, false},
    {"nolvane-sim", QStringLiteral(NOLVANE_SIM_PATH), false, false},
    {"nolvane-config", QStringLiteral(NOLVANE_CONFIG_PATH), true, true},
    {"nolvane-exporter", QStringLiteral(NOLVANE_EXPORTER_PATH), false, false},
};

// The program's help and the helps of its commands.
QStringList helpsOf(const Program& program) {
    const QString help = outputOf(program.path, {QStringLiteral("--help")});
    QStringList helps{help};
    for (const QString& command : helpEntries(help, QStringLiteral("Commands:"))) {
        helps << outputOf(program.path, {command, QStringLiteral("--help")});
    }
    return helps;
}

} // namespace

TEST(ManualPageTest, DescribesEveryCommandAndOptionTheHelpNames) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.page);
        const ManualPage page = readPage(QLatin1String(program.page));
        const QString help = outputOf(program.path, {QStringLiteral("--help")});
        // The command line's commands and the simulator's commands on its
        // standard input, each with a help of its own on the command line.
        QStringList helps{help};
        QStringList commands = helpEntries(help, QStringLiteral("Commands:"));
        for (const QString& command : commands) {
            helps << outputOf(program.path, {command, QStringLiteral("--help")});
        }
        commands << helpEntries(help, QStringLiteral("Commands on standard input, one per line:"));
        ASSERT_FALSE(helpOptions(help).isEmpty());
        for (const QString& command : commands) {
            EXPECT_TRUE(documents(page, QStringLiteral("OPTIONS"), command))
                << "command " << command.toStdString();
        }
        for (const QString& text : helps) {
            for (const QString& option : helpOptions(text)) {
                EXPECT_TRUE(documents(page, QStringLiteral("OPTIONS"), option))
                    << "option " << option.toStdString();
            }
        }
    }
}

TEST(ManualPageTest, ListsTheExitStatusesOfTheHelpWithTheirMeanings) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.page);
        ManualPage page = readPage(QLatin1String(program.page));
        const QStringList& headings = page.items[QStringLiteral("EXIT STATUS")];
        const QStringList helps = helpsOf(program);
        // The program's own help lists every status of the page, in its order,
        // each with a meaning the page's paragraph holds word for word.
        const QList<HelpStatus> statuses = helpStatuses(helps.first());
        if (program.listsStatuses) {
            ASSERT_FALSE(statuses.isEmpty());
        }
        QStringList listed;
        for (const HelpStatus& status : statuses) {
            listed << status.status;
            const qsizetype item = headings.indexOf(status.status);
            ASSERT_GE(item, 0) << "status " << status.status.toStdString();
            const QSet<QString> described =
                meaningfulWords(page.itemTexts.at(QStringLiteral("EXIT STATUS"))[item]);
            for (const QString& word : meaningfulWords(status.meaning)) {
                EXPECT_TRUE(described.contains(word))
                    << "status " << status.status.toStdString() << ": "
                    << status.meaning.toStdString() << " (" << word.toStdString() << ")";
            }
        }
        if (!statuses.isEmpty()) {
            EXPECT_EQ(headings, listed);
        }
        // A command's help may list a subset, in its own words.
        for (const QString& help : helps.mid(1)) {
            for (const HelpStatus& status : helpStatuses(help)) {
                EXPECT_TRUE(headings.contains(status.status)) << status.status.toStdString();
            }
        }
    }
}

TEST(ManualPageTest, NamesEveryValueTheHelpLists) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.page);
        const ManualPage page = readPage(QLatin1String(program.page));
        const QStringList helps = helpsOf(program);
        qsizetype checked = 0;
        for (const char* block : kHelpBlocks) {
            for (const HelpEntry& entry : helpBlock(helps.first(), QLatin1String(block))) {
                const QStringList values = listedValues(entry);
                const QStringList options = helpOptions(entry.name);
                if (values.isEmpty() || options.isEmpty()) {
                    continue;
                }
                const QString text = itemText(page, QStringLiteral("OPTIONS"), options.last());
                for (const QString& value : values) {
                    ++checked;
                    EXPECT_TRUE(names(text, value))
                        << options.last().toStdString() << ": " << value.toStdString() << " in "
                        << text.toStdString();
                }
            }
        }
        // A command's help may list the keys it takes ("Keys: dropNr ...").
        const QStringList commands = helpEntries(helps.first(), QStringLiteral("Commands:"));
        for (qsizetype i = 1; i < helps.size(); ++i) {
            const qsizetype keys = helps[i].indexOf(QLatin1String("\nKeys:"));
            if (keys < 0) {
                continue;
            }
            const QString text = itemText(page, QStringLiteral("OPTIONS"), commands[i - 1]);
            const QString list = helps[i].mid(keys + 6).section(QLatin1String("\n\n"), 0, 0);
            for (const QString& key :
                 list.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
                ++checked;
                EXPECT_TRUE(names(text, key))
                    << commands[i - 1].toStdString() << ": " << key.toStdString();
            }
        }
        if (QLatin1String(program.page) != QLatin1String("nolvane-config")) {
            EXPECT_GT(checked, 0);
        }
    }
}

// A tagged paragraph's heading is the one line after .TP: an option whose
// value sits on the next source line loses it to the paragraph ("export [-o"
// over "FILE] Write..."). Rendered as man shows it on a terminal of 80
// columns, every entry of the help reads on one line, as the help writes it.
TEST(ManualPageTest, EveryHeadingReadsWholeOnOneLineAt80Columns) {
    static const QRegularExpression brackets(QStringLiteral("[\\[\\]<>]"));
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.page);
        const ManualPage page = readPage(QLatin1String(program.page));
        for (const auto& [section, headings] : page.items) {
            for (const QString& heading : headings) {
                EXPECT_EQ(heading.count(QLatin1Char('[')), heading.count(QLatin1Char(']')))
                    << section.toStdString() << ": " << heading.toStdString();
                EXPECT_EQ(heading.count(QLatin1Char('(')), heading.count(QLatin1Char(')')))
                    << section.toStdString() << ": " << heading.toStdString();
            }
        }
        QStringList lines = renderedLines(QLatin1String(program.page));
        for (QString& line : lines) {
            line.remove(brackets);
        }
        const QString help = outputOf(program.path, {QStringLiteral("--help")});
        for (const char* block : kHelpBlocks) {
            for (const HelpEntry& entry : helpBlock(help, QLatin1String(block))) {
                const QString name = QString(entry.name).remove(brackets).simplified();
                const bool whole =
                    std::any_of(lines.begin(), lines.end(),
                                [&](const QString& line) { return names(line, name); });
                EXPECT_TRUE(whole) << block << ' ' << entry.name.toStdString();
            }
        }
    }
}

// The window's help names every variable of its page's ENVIRONMENT, and
// no other.
TEST(ManualPageTest, HelpNamesTheEnvironmentOfThePage) {
    for (const Program& program : kPrograms) {
        if (!program.listsEnvironment) {
            continue;
        }
        SCOPED_TRACE(program.page);
        const ManualPage page = readPage(QLatin1String(program.page));
        const QString help = outputOf(program.path, {QStringLiteral("--help")});
        QSet<QString> fromHelp;
        for (const HelpEntry& entry : helpBlock(help, QStringLiteral("Environment:"))) {
            for (const QString& name : entry.name.split(QLatin1String(", "))) {
                fromHelp.insert(name);
            }
        }
        QSet<QString> fromPage;
        for (const QString& heading : page.items.at(QStringLiteral("ENVIRONMENT"))) {
            for (const QString& name : heading.split(QLatin1String(", "))) {
                fromPage.insert(name);
            }
        }
        const auto sorted = [](const QSet<QString>& names) {
            QStringList list(names.begin(), names.end());
            list.sort();
            return list.join(QLatin1Char(' ')).toStdString();
        };
        EXPECT_FALSE(fromHelp.isEmpty());
        EXPECT_EQ(sorted(fromHelp), sorted(fromPage));
    }
}

TEST(ManualPageTest, HasTheSectionsAUserLooksFor) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.page);
        ManualPage page = readPage(QLatin1String(program.page));
        for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                                    "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"}) {
            EXPECT_TRUE(page.sections.count(QLatin1String(section))) << section;
        }
        // The header, before the first section, names the version.
        EXPECT_TRUE(
            page.sections[QString()].contains(QLatin1String("nolvane-config " NOLVANE_VERSION)));
        EXPECT_TRUE(page.sections[QStringLiteral("NAME")].startsWith(QLatin1String(program.page) +
                                                                     QLatin1String(" - ")));
        for (const char* variable : {"NOLVANE_DEVICE_DIR", "NOLVANE_PORTS", "NOLVANE_TRACE",
                                     "XDG_CONFIG_HOME", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            EXPECT_TRUE(documents(page, QStringLiteral("ENVIRONMENT"), QLatin1String(variable)))
                << variable;
        }
        EXPECT_TRUE(page.sections[QStringLiteral("FILES")].contains(QLatin1String("ports.conf")));
        EXPECT_TRUE(
            page.sections[QStringLiteral("FILES")].contains(QLatin1String("/run/lock/LCK..")));
        const QString seeAlso = page.sections[QStringLiteral("SEE ALSO")];
        EXPECT_TRUE(seeAlso.contains(QLatin1String("ser2net(8)")));
        for (const Program& other : kPrograms) {
            if (&other != &program) {
                EXPECT_TRUE(seeAlso.contains(QLatin1String(other.page) + QLatin1String("(1)")))
                    << other.page;
            }
        }
    }
}

TEST(ManualPageTest, RendersWithoutWarnings) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.page);
        QProcess groff;
        groff.start(QStringLiteral("groff"),
                    {QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-ww"),
                     QStringLiteral("-z"),
                     QStringLiteral(NOLVANE_MAN_DIR "/%1.1").arg(QLatin1String(program.page))});
        ASSERT_TRUE(groff.waitForFinished(kRunLimitMs)) << groff.errorString().toStdString();
        EXPECT_EQ(groff.exitCode(), 0);
        EXPECT_EQ(groff.readAllStandardError().toStdString(), "");
    }
}
