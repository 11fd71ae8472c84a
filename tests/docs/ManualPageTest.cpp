#include "clisupport/CliProcess.h"
#include "clisupport/HelpText.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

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
    // Each section's text, and the headings of its tagged paragraphs.
    std::map<QString, QString> sections;
    std::map<QString, QStringList> items;
};

ManualPage readPage(const QString& name) {
    QFile file(QStringLiteral(NOLVANE_MAN_DIR "/%1.1").arg(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    ManualPage page;
    QString section;
    bool heading = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String(".SH "))) {
            section = line.mid(4).remove(QLatin1Char('"'));
            continue;
        }
        if (line == QLatin1String(".TP")) {
            heading = true;
            continue;
        }
        const QString text = plainText(line);
        if (heading) {
            page.items[section] << text;
            heading = false;
        }
        page.sections[section] += text + QLatin1Char('\n');
    }
    return page;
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

struct Program {
    const char* page;
    QString path;
};

const Program kPrograms[] = {
    {"nolvane-cli", QStringLiteral(NOLVANE_CLI_PATH)},
    {"nolvane-sim", QStringLiteral(NOLVANE_SIM_PATH)},
    {"nolvane-config", QStringLiteral(NOLVANE_CONFIG_PATH)},
};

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

TEST(ManualPageTest, ListsTheExitStatusesOfTheHelp) {
    const ManualPage page = readPage(QStringLiteral("nolvane-cli"));
    const QString help = outputOf(QStringLiteral(NOLVANE_CLI_PATH), {QStringLiteral("--help")});
    const qsizetype start = help.indexOf(QLatin1String("Exit status:"));
    ASSERT_GE(start, 0);
    static const QRegularExpression status(QStringLiteral("(?:: |, )(\\d+) "));
    QStringList statuses;
    for (const QRegularExpressionMatch& match : status.globalMatch(help.mid(start))) {
        statuses << match.captured(1);
    }
    ASSERT_GE(statuses.size(), 5);
    EXPECT_EQ(page.items.at(QStringLiteral("EXIT STATUS")), statuses);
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
