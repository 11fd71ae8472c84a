#include "app/StartOptions.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

TEST(StartOptionsTest, AnswersHelpAndVersionAndLeavesTheRestToQt) {
    const struct {
        QStringList arguments;
        StartRequest request;
    } cases[] = {
        {{}, StartRequest::Window},
        {{"-platform", "offscreen"}, StartRequest::Window},
        // Qt's own single-dash words are not read as strings of letters.
        {{"-reverse"}, StartRequest::Window},
        {{"-qwindowtitle", "Lab"}, StartRequest::Window},
        {{"lab.json"}, StartRequest::Window},
        {{"--version"}, StartRequest::Version},
        {{"-v"}, StartRequest::Version},
        {{"-style", "fusion", "--version"}, StartRequest::Version},
        {{"--help"}, StartRequest::Help},
        {{"-h"}, StartRequest::Help},
        {{"--version", "--help"}, StartRequest::Help},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(startRequest(c.arguments), c.request);
    }
}

// The program answers without a display: Qt could not open a window here.
TEST(StartOptionsTest, ExecutableAnswersWithoutOpeningAWindow) {
    const struct {
        const char* argument;
        const char* out;
    } cases[] = {
        {"--version", "nolvane-config " NOLVANE_VERSION "\n"},
        {"-v", "nolvane-config " NOLVANE_VERSION "\n"},
        {"--help", "Usage: nolvane-config [options]\n"},
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(NOLVANE_CONFIG_PATH), {QLatin1String(c.argument)});
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(program.readAllStandardOutput().startsWith(c.out));
        EXPECT_EQ(program.readAllStandardError(), "");
    }
}
