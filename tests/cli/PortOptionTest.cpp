#include "clisupport/CliProcess.h"
#include "serial/SerialLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

// A device that another program holds is busy under every name it is given
// (its COM number, its link, its real path), and the run names the holder,
// here the test's own process; the holder is left undisturbed.
TEST(PortOptionTest, AHeldDeviceIsBusyUnderEveryNameAndTheHolderIsNamed) {
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    SerialLink holder;
    ASSERT_TRUE(serialOpen(holder, 9)) << holder.lastOpenFailure().error.toStdString();
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    const QByteArray program = comm.readAll().trimmed();
    const QString real = QString::fromStdString(devices.sim().slavePath());
    for (const QString& name : {QStringLiteral("COM9"), devices.portPath(), real}) {
        SCOPED_TRACE(name.toStdString());
        const CliRun shown = runCli({"--port", name, "show"});
        EXPECT_EQ(shown.exitCode, 2) << describe(shown);
        EXPECT_TRUE(shown.err.contains(name.toUtf8() + ": busy: ")) << describe(shown);
        EXPECT_TRUE(shown.err.contains("held by " + program + " (PID " +
                                       QByteArray::number(::getpid()) + ")"))
            << describe(shown);
    }
    ASSERT_TRUE(devices.sim().waitForIdle());
    EXPECT_TRUE(devices.sim().commands().empty());
    EXPECT_TRUE(holder.isOpen());
}

// Another program's lock file on the device, in the forms minicom, lockdev,
// ser2net and Qt programs write, is honoured: the run is refused as busy and
// names the holder (or the lock that names none), nothing reaches the device,
// and the lock file is left as it was.
TEST(PortOptionTest, AnotherProgramsLockFileIsHonouredAndKept) {
    if (!QFileInfo(QStringLiteral("/run/lock")).isWritable()) {
        GTEST_SKIP() << "/run/lock is not writable for this user";
    }
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    QProcess holder;
    holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(holder.waitForStarted());
    const QByteArray pid = QByteArray::number(holder.processId());
    const QString lockFile =
        QStringLiteral("/run/lock/LCK..pts_") +
        QFileInfo(QString::fromStdString(devices.sim().slavePath())).fileName();
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray said;
    } cases[] = {
        {"%10d", pid.rightJustified(10, ' ') + '\n', "is held by sleep (PID " + pid + ")"},
        {"PID and program", pid + "\nminicom\n", "is held by minicom (PID " + pid + ")"},
        {"no process", "\n", "is locked by " + lockFile.toUtf8() + ", which names no process"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile lock(lockFile);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        lock.write(c.bytes);
        lock.close();
        const CliRun shown = runCli({"--port", devices.portPath(), "show"});
        ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
        const QByteArray kept = lock.readAll();
        lock.close();
        lock.remove();
        EXPECT_EQ(shown.exitCode, 2) << describe(shown);
        EXPECT_TRUE(shown.err.contains(": busy: ")) << describe(shown);
        EXPECT_TRUE(shown.err.contains(c.said)) << describe(shown);
        EXPECT_EQ(kept, c.bytes);
    }
    holder.kill();
    holder.waitForFinished();
    ASSERT_TRUE(devices.sim().waitForIdle());
    EXPECT_TRUE(devices.sim().commands().empty());
}

// One device named several times in one run (its COM number, its link, its
// real path, a path relative to the current directory) is handled once.
TEST(PortOptionTest, ADeviceNamedTwiceIsHandledOnce) {
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    const QString real = QString::fromStdString(devices.sim().slavePath());
    const QFileInfo link(devices.portPath());
    const QString relative = link.dir().dirName() + QStringLiteral("/") + link.fileName();
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(link.dir().absolutePath() + QStringLiteral("/..")));
    const CliRun run =
        runCli({"--json", "--port", QStringList{"COM9", real, relative}.join(','), "save"});
    QDir::setCurrent(previous);
    EXPECT_EQ(run.exitCode, 0) << describe(run);
    ASSERT_EQ(run.jsonLines().size(), 1u) << describe(run);
    EXPECT_EQ(run.jsonLines()[0]["port"].toString(), QStringLiteral("COM9"));
    ASSERT_TRUE(devices.sim().waitForIdle());
    const std::vector<std::string> commands = devices.sim().commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), std::string("!save")), 1)
        << ::testing::PrintToString(commands);
}

// A relative device path is taken from the current directory, and a port
// that does not open names the path it tried.
TEST(PortOptionTest, RelativePathsAreTakenFromTheCurrentDirectoryAndFailuresNameThePath) {
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    const QFileInfo link(devices.portPath());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(link.dir().absolutePath() + QStringLiteral("/..")));
    const QString relative = link.dir().dirName() + QStringLiteral("/") + link.fileName();
    const struct {
        const char* what;
        QString port;
        int exitCode;
        QString message; // on standard error
    } cases[] = {
        {"relative path", relative, 0, QString()},
        {"relative path with a dot", QStringLiteral("./") + relative, 0, QString()},
        {"absent relative path", link.dir().dirName() + QStringLiteral("/ttyUSB7"), 2,
         link.dir().dirName() + QStringLiteral("/ttyUSB7: port not opened: ") +
             link.dir().absoluteFilePath(QStringLiteral("ttyUSB7")) +
             QStringLiteral(": No such file or directory")},
        {"absent COM number", QStringLiteral("COM24"), 2,
         QStringLiteral("COM24: port not opened: ") +
             link.dir().absoluteFilePath(QStringLiteral("ttyUSB15")) +
             QStringLiteral(": No such file or directory")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun run = runCli({"--port", c.port, "show"});
        EXPECT_EQ(run.exitCode, c.exitCode) << describe(run);
        EXPECT_TRUE(run.err.contains(c.message.toUtf8())) << describe(run);
    }
    QDir::setCurrent(previous);
}

// A port whose device file is not there (nothing plugged in, a wrong name):
// the message says so, names the ports of the same kind that are there, by
// the ports file and the table, and points to `ports`.
TEST(PortOptionTest, APortThatIsNotThereNamesSimilarPortsAndTheListOfPorts) {
    const char* const hintOnly = "; \"nolvane-cli ports\" lists the ports that are present\n";
    const struct {
        const char* what;
        QStringList files;      // device files that are there
        QStringList links;      // NAME=TARGET: symbolic links in the directory
        QByteArray portsFile;   // {dir} stands for the directory
        QString port;           // {dir} likewise
        const char* missing;    // the device file the port names
        const char* suggestion; // "" for the hint alone; {dir} likewise
    } cases[] = {
        {"nothing there", {}, {}, "", "COM9", "ttyUSB0", ""},
        {"another USB adapter", {"ttyACM0"}, {}, "", "COM9", "ttyUSB0", "COM25 ({dir}/ttyACM0)"},
        {"a built-in port is not alike", {"ttyS0"}, {}, "", "COM9", "ttyUSB0", ""},
        {"a built-in port for a built-in one",
         {"ttyS0"},
         {},
         "",
         "COM2",
         "ttyS1",
         "COM1 ({dir}/ttyS0)"},
        {"the ports file's adapter and the table's",
         {"ttyUSB3"},
         {"usb-FTDI-port0=ttyUSB3"},
         "COM5 = {dir}/usb-FTDI-port0\n",
         "COM9",
         "ttyUSB0",
         "COM5 ({dir}/usb-FTDI-port0), COM12 ({dir}/ttyUSB3)"},
        {"a path named directly",
         {"ttyUSB0"},
         {},
         "",
         "{dir}/ttyUSB7",
         "ttyUSB7",
         "COM9 ({dir}/ttyUSB0)"},
        {"a vanished adapter's link", {}, {"ttyUSB0=ttyUSB5"}, "", "COM9", "ttyUSB0", ""},
        {"a name with control characters, escaped",
         {"usb\x1b[31m"},
         {},
         "COM6 = {dir}/usb\x1b[31m\n",
         "COM9",
         "ttyUSB0",
         "COM6 ({dir}/usb\\x1b[31m)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const auto inDir = [&dir](QString text) {
            return text.replace(QLatin1String("{dir}"), dir.path());
        };
        for (const QString& name : c.files) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        for (const QString& link : c.links) {
            ASSERT_TRUE(QFile::link(link.section('=', 1), dir.filePath(link.section('=', 0, 0))));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("NOLVANE_DEVICE_DIR"), dir.path());
        environment.insert(
            QStringLiteral("NOLVANE_PORTS"),
            writeFile(dir, "ports.conf", inDir(QString::fromUtf8(c.portsFile)).toUtf8()));
        const QString port = inDir(c.port);
        const CliRun run = runCli({"--port", port, "show"}, environment);
        EXPECT_EQ(run.exitCode, 2) << describe(run);
        // A port named by its path is not named twice.
        const QString missing = dir.filePath(QLatin1String(c.missing));
        const QString opened = port + QStringLiteral(": port not opened: ") +
                               (port == missing ? QString() : missing + QStringLiteral(": ")) +
                               QStringLiteral("No such file or directory");
        const QString expected =
            *c.suggestion == '\0'
                ? opened + QLatin1String(hintOnly)
                : opened + QStringLiteral("; present instead: ") + inDir(c.suggestion) +
                      QStringLiteral("; \"nolvane-cli ports\" lists every port and what "
                                     "answers there\n");
        EXPECT_EQ(QString::fromUtf8(run.err).toStdString(), expected.toStdString());
    }
}
