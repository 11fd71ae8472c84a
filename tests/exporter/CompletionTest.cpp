#include "clisupport/HelpText.h"
#include "exportersupport/ExporterProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Completes the words as bash would at the last one, through the function
// the bash-completion package would call; gives the offered words.
const char* const kComplete = R"(
source /usr/share/bash-completion/bash_completion || exit 1
source "$1" || exit 1
compopt() { :; }
shift
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
_nolvane_exporter nolvane-exporter "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";

QSet<QString> complete(const QString& directory, const QStringList& words) {
    QProcess bash;
    bash.setWorkingDirectory(directory);
    bash.start(QStringLiteral("bash"),
               QStringList{QStringLiteral("-c"), QLatin1String(kComplete), QStringLiteral("bash"),
                           QStringLiteral(NOLVANE_EXPORTER_COMPLETION)} +
                   words);
    bash.waitForFinished(30000);
    QSet<QString> offered;
    for (const QString& line : QString::fromUtf8(bash.readAllStandardOutput()).split('\n')) {
        if (!line.isEmpty()) {
            offered.insert(line);
        }
    }
    return offered;
}

} // namespace

// The completion offers exactly the options the help names, a YAML file for
// --web.config.file and a directory for --documents.
TEST(CompletionTest, OffersTheOptionsAndTheirFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("documents")));
    for (const char* name : {"web.yml", "line-a.json"}) {
        QFile(dir.filePath(QLatin1String(name))).open(QIODevice::WriteOnly);
    }
    QProcess help;
    help.start(exporterPath(), {QStringLiteral("--help")});
    help.waitForFinished(10000);
    const QStringList options = helpOptions(QString::fromUtf8(help.readAllStandardOutput()));
    ASSERT_FALSE(options.isEmpty());

    EXPECT_EQ(complete(dir.path(), {QStringLiteral("nolvane-exporter"), QStringLiteral("-")}),
              QSet<QString>(options.begin(), options.end()));
    EXPECT_EQ(complete(dir.path(), {QStringLiteral("nolvane-exporter"),
                                    QStringLiteral("--web.config.file"), QString()}),
              (QSet<QString>{QStringLiteral("web.yml"), QStringLiteral("documents")}));
    EXPECT_EQ(complete(dir.path(), {QStringLiteral("nolvane-exporter"),
                                    QStringLiteral("--documents"), QString()}),
              QSet<QString>{QStringLiteral("documents")});
}
