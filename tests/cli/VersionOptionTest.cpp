#include "clisupport/CliProcess.h"

#include <gtest/gtest.h>

TEST(VersionOptionTest, PrintsTheProgramsNameAndVersion) {
    const QByteArray version = "nolvane-cli " NOLVANE_VERSION "\n";
    const struct {
        QStringList arguments;
        int exitCode;
        QByteArray out;
    } cases[] = {
        {{"--version"}, 0, version},
        // It needs nothing else of the command line, as --help does.
        {{"--port", "COM9", "apply", "--version"}, 0, version},
        {{"watch", "--version", "--count", "3"}, 0, version},
        {{"--version=1"}, 1, ""},
        {{"--versions"}, 1, ""},
        {{"-V"}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << describe(run);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err.isEmpty(), c.exitCode == 0) << describe(run);
    }
    // --help wins, as it does over every other argument.
    const CliRun both = runCli({"--version", "--help"});
    EXPECT_EQ(both.exitCode, 0);
    EXPECT_TRUE(both.out.startsWith("Usage: nolvane-cli")) << describe(both);
}
