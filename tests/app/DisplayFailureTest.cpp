#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

constexpr int kRunLimitMs = 60000;

} // namespace

// Without a display the window cannot be shown: the program says so in one
// line, with what it tried and how to run it, and ends with exit status 1
// instead of Qt's abort (exit 134, maybe a core dump) and its plea to
// reinstall.
TEST(DisplayFailureTest, SaysInOneLineThatNoDisplayWasFound) {
    const struct {
        const char* display;
        const char* platform;
        const char* reason;
    } cases[] = {
        {nullptr, nullptr, "(neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        // An X server that is not there: nothing listens on display 8731.
        {":8731", nullptr, "(DISPLAY=:8731 could not be used)"},
        {nullptr, "xcb", "(QT_QPA_PLATFORM=xcb could not be used)"},
        // A value from outside is shown with its control characters escaped.
        {":8731\x1b]0;title\x07", nullptr, "(DISPLAY=:8731\\x1b]0;title\\x07 could not be used)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (c.display) {
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        }
        if (c.platform) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        }
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(NOLVANE_CONFIG_PATH), QStringList{});
        ASSERT_TRUE(program.waitForFinished(kRunLimitMs));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_EQ(program.readAllStandardOutput(), "");
        const std::string error = program.readAllStandardError().toStdString();
        EXPECT_EQ(error, std::string("nolvane-config: no display found ") + c.reason +
                             "; run it in a desktop session, with DISPLAY or WAYLAND_DISPLAY "
                             "set, or with QT_QPA_PLATFORM=offscreen for a test\n");
    }
}
