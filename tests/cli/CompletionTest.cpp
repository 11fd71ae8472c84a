#include "clisupport/CliProcess.h"
#include "clisupport/HelpText.h"
#include "serial/ComPorts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Completes a command line as bash would at its end: the words split at
// blanks and at bash's word breaks "=" and ":", then the completion function
// the bash-completion package would call. Gives the offered words.
const char* const kCompleteLine = R"(
source /usr/share/bash-completion/bash_completion || exit 1
source "$1" || exit 1
compopt() { :; }
line=$2
COMP_LINE=$line
COMP_POINT=${#line}
COMP_WORDS=()
read -ra blanks <<<"$line"
for token in "${blanks[@]}"; do
    word=""
    for ((k = 0; k < ${#token}; k++)); do
        c=${token:k:1}
        if [[ $c == [=:] ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            COMP_WORDS+=("$c")
            word=""
        else
            word+=$c
        fi
    done
    [[ -n $word ]] && COMP_WORDS+=("$word")
done
[[ $line == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_nolvane_cli nolvane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";

QSet<QString> only(const QSet<QString>& words, const QString& prefix) {
    QSet<QString> result;
    for (const QString& word : words) {
        if (word.startsWith(prefix)) {
            result.insert(word);
        }
    }
    return result;
}

QSet<QString> setOf(const QStringList& words) {
    return QSet<QString>(words.begin(), words.end());
}

std::string text(const QSet<QString>& words) {
    QStringList sorted(words.begin(), words.end());
    sorted.sort();
    return sorted.join(QLatin1Char(' ')).toStdString();
}

class CompletionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(devices.isValid() && files.isValid());
        // Ports with a COM number, and two device files beyond the table.
        for (const char* name :
             {"ttyS0", "ttyS7", "ttyS8", "ttyUSB0", "ttyUSB15", "ttyUSB16", "ttyACM15"}) {
            QFile(devices.filePath(QLatin1String(name))).open(QIODevice::WriteOnly);
        }
        QFile(files.filePath(QStringLiteral("lab.json"))).open(QIODevice::WriteOnly);
        portsFile = writeFile(files, "ports.conf", "COM5 = tcp://127.0.0.1:4001\n");
        environment.insert(QStringLiteral("NOLVANE_DEVICE_DIR"), devices.path());
        environment.insert(QStringLiteral("NOLVANE_PORTS"), portsFile);
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    }

    // The offered words, sorted and on one line, to compare and to print.
    std::string offered(const QString& line) const { return text(offeredSet(line)); }

    QSet<QString> offeredSet(const QString& line) const {
        QProcess bash;
        bash.setProcessEnvironment(environment);
        bash.start(QStringLiteral("bash"),
                   {QStringLiteral("-c"), QLatin1String(kCompleteLine), QStringLiteral("bash"),
                    QStringLiteral(NOLVANE_COMPLETION_PATH), line});
        if (!bash.waitForFinished(kCliRunLimitMs)) {
            bash.kill();
            bash.waitForFinished(kCliRunLimitMs);
            ADD_FAILURE() << "bash did not end";
        }
        EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
        QSet<QString> words;
        for (const QString& word : QString::fromUtf8(bash.readAllStandardOutput()).split('\n')) {
            if (!word.isEmpty()) {
                words.insert(word);
            }
        }
        return words;
    }

    QString help(const QStringList& arguments) const {
        const CliRun run = runCli(arguments + QStringList{QStringLiteral("--help")}, environment);
        EXPECT_EQ(run.exitCode, 0) << describe(run);
        return QString::fromUtf8(run.out);
    }

    // The COM names whose device file the tool itself finds.
    QSet<QString> presentComNames() const {
        qputenv("NOLVANE_DEVICE_DIR", devices.path().toLocal8Bit());
        QSet<QString> names{QStringLiteral("COM5")};
        for (int number = 1; number <= 40; ++number) {
            if (QFile::exists(serialDevicePath(number))) {
                names.insert(QStringLiteral("COM%1").arg(number));
            }
        }
        qunsetenv("NOLVANE_DEVICE_DIR");
        return names;
    }

    QTemporaryDir devices;
    QTemporaryDir files;
    QString portsFile;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

} // namespace

TEST_F(CompletionTest, OffersEveryCommandOfTheHelp) {
    const QStringList commands = helpEntries(help({}), QStringLiteral("Commands:"));
    ASSERT_GE(commands.size(), 11);
    for (const QString& line :
         {QStringLiteral("nolvane-cli "), QStringLiteral("nolvane-cli --port COM9 --json ")}) {
        SCOPED_TRACE(line.toStdString());
        const QSet<QString> words = offeredSet(line);
        for (const QString& command : commands) {
            EXPECT_TRUE(words.contains(command)) << command.toStdString();
        }
    }
}

TEST_F(CompletionTest, OffersTheOptionsEachCommandTakes) {
    const QString mainHelp = help({});
    const QSet<QString> programOptions = setOf(helpEntries(mainHelp, QStringLiteral("Options:")));
    ASSERT_TRUE(programOptions.contains(QStringLiteral("--port")));
    for (const QString& command : helpEntries(mainHelp, QStringLiteral("Commands:"))) {
        SCOPED_TRACE(command.toStdString());
        const QSet<QString> expected = programOptions + setOf(helpOptions(help({command})));
        EXPECT_EQ(offered(QStringLiteral("nolvane-cli --port COM9 %1 -").arg(command)),
                  text(expected));
    }
}

TEST_F(CompletionTest, OffersThePortsThatExist) {
    const QSet<QString> comNames = presentComNames();
    ASSERT_EQ(comNames.size(), 6);
    const QSet<QString> words = offeredSet(QStringLiteral("nolvane-cli --port "));
    EXPECT_EQ(text(only(words, QStringLiteral("COM"))), text(comNames));
    for (const char* name : {"ttyS0", "ttyUSB15", "ttyACM15"}) {
        EXPECT_TRUE(words.contains(devices.filePath(QLatin1String(name)))) << name;
    }
    EXPECT_FALSE(words.contains(devices.filePath(QStringLiteral("ttyUSB16"))));
    EXPECT_TRUE(words.contains(QStringLiteral("tcp://")));
    EXPECT_TRUE(words.contains(QStringLiteral("rfc2217://")));

    // The other ways to write a port: after "=", as the last item of a
    // comma list, and a scheme, of which bash replaces what follows the colon.
    const struct {
        const char* line;
        QSet<QString> expected;
    } cases[] = {
        {"nolvane-cli --port=COM", comNames},
        {"nolvane-cli show --port=COM", comNames},
        {"nolvane-cli --port COM9,COM2", {QStringLiteral("COM9,COM24")}},
        {"nolvane-cli --port rfc", {QStringLiteral("rfc2217://")}},
        {"nolvane-cli --port tcp:", {QStringLiteral("//")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(offered(QLatin1String(c.line)), text(c.expected));
    }
}

TEST_F(CompletionTest, OffersFilesWhereAFileIsNamed) {
    const QString lab = files.filePath(QStringLiteral("lab.json"));
    const QString partial = files.filePath(QStringLiteral("la"));
    for (const char* line :
         {"nolvane-cli --port COM9 apply %1", "nolvane-cli --port COM9 diff %1",
          "nolvane-cli --port COM9 export -o %1", "nolvane-cli --trace %1 --port COM9 show"}) {
        SCOPED_TRACE(line);
        // The file is completed where it stands: the line ends there.
        QString typed = QString::fromLatin1(line).arg(partial);
        typed.truncate(typed.indexOf(partial) + partial.size());
        EXPECT_EQ(offered(typed), lab.toStdString());
    }
}

TEST_F(CompletionTest, OffersTheKeysOfSet) {
    const QString setHelp = help({QStringLiteral("set")});
    const qsizetype keys = setHelp.indexOf(QLatin1String("Keys:"));
    ASSERT_GE(keys, 0);
    QSet<QString> expected;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& key : setHelp.mid(keys + 5).split(blanks, Qt::SkipEmptyParts)) {
        expected.insert(key + QLatin1Char('='));
    }
    ASSERT_EQ(expected.size(), 11);
    EXPECT_EQ(offered(QStringLiteral("nolvane-cli --port COM9 set ")), text(expected));
    EXPECT_EQ(offered(QStringLiteral("nolvane-cli --port COM9 set dropNr=4 ")), text(expected));
}
