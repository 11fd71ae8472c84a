#include "clisupport/CliProcess.h"
#include "settings/ConfigurationDocument.h"
#include "support/PseudoTerminal.h"
#include "support/SimulatedDevice.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// The kind of file at path (S_IFIFO, S_IFSOCK, ...), without following a
// link; 0 when there is none.
mode_t kindOf(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return 0;
    }
    return status.st_mode & S_IFMT;
}

// Everything a FIFO's writers send until the last closes it, read by a
// reader that opens at once; empty when nothing came within the run limit.
QByteArray readFifo(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    QByteArray received;
    const QDeadlineTimer deadline(kCliRunLimitMs);
    while (!deadline.hasExpired()) {
        pollfd entry{fd, POLLIN, 0};
        ::poll(&entry, 1, 100);
        char buffer[4096];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            received.append(buffer, count);
        } else if (count == 0 && !received.isEmpty()) {
            break;
        }
    }
    ::close(fd);
    return received;
}

bool isDocument(const QByteArray& text) {
    return std::holds_alternative<ConfigurationDocument>(parseConfigurationDocument(text));
}

// A character device gets the document as it is, like a FIFO's reader. A
// pseudo-terminal stands in for the system's devices: a tool that replaced
// the file at the path would replace /dev/null itself when run as root.
TEST(ExportCommandTest, ACharacterDeviceGetsTheDocumentAndStays) {
    SimulatedDevice devices(inverse(2));
    ASSERT_TRUE(devices.isReady());
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.isValid());
    const CliRun run = runCli({"--port", "COM9", "export", "-o", terminal.devicePath()});
    EXPECT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_TRUE(run.out.contains("written to " + terminal.devicePath().toUtf8())) << describe(run);
    // The terminal's output processing may end lines with "\r\n".
    const QByteArray received = terminal.receive(1 << 16, 500);
    EXPECT_TRUE(isDocument(received)) << received.toStdString();
    EXPECT_EQ(kindOf(terminal.devicePath()), S_IFCHR);
}

TEST(ExportCommandTest, AFifoGetsTheDocumentAndStays) {
    SimulatedDevice devices(inverse(2));
    ASSERT_TRUE(devices.isReady());
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("config.pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    QByteArray received;
    std::thread reader([&received, &fifo] { received = readFifo(fifo); });
    const CliRun run = runCli({"--port", "COM9", "export", "-o", fifo});
    reader.join();

    EXPECT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_TRUE(isDocument(received)) << received.toStdString();
    EXPECT_EQ(kindOf(fifo), S_IFIFO);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("config.pipe")});
}

// Files the document cannot go into: each is refused with exit 1, stays what
// it was, and nothing else appears beside it.
TEST(ExportCommandTest, OtherFilesAreRefusedNeverReplaced) {
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    QTemporaryDir dir;
    const QString socketPath = dir.filePath(QStringLiteral("control.sock"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(socketPath);
    ASSERT_LT(size_t(socketName.size()), sizeof address.sun_path);
    std::copy(socketName.begin(), socketName.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const QString lonelyFifo = dir.filePath(QStringLiteral("nobody-reads.pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(lonelyFifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));

    struct Case {
        QString path;
        mode_t kind;
        int exitCode;
        const char* said;
    };
    const Case cases[] = {
        {socketPath, S_IFSOCK, 1, "neither a regular file, a FIFO nor a character device"},
        {folder, S_IFDIR, 1, "neither a regular file, a FIFO nor a character device"},
        // Waited for a bounded time, then refused.
        {lonelyFifo, S_IFIFO, 1, "no program reads from the FIFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const CliRun run = runCli({"--port", "COM9", "export", "-o", c.path});
        EXPECT_EQ(run.exitCode, c.exitCode) << describe(run);
        EXPECT_TRUE(run.err.contains(c.said) || run.out.contains(c.said)) << describe(run);
        EXPECT_EQ(kindOf(c.path), c.kind);
    }
    ::close(listener);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("control.sock"), QStringLiteral("folder"),
                           QStringLiteral("nobody-reads.pipe")}));
    EXPECT_TRUE(QDir(folder).isEmpty());
}

// Two devices whose {port} names end alike would share one file; the run is
// refused before any device is asked or any file written.
TEST(ExportCommandTest, DevicesThatWouldShareAFileAreRefusedBeforeAnythingIsWritten) {
    SimulatedDevice first(inverse(1), 9);
    SimulatedDevice second(inverse(2), 9);
    second.addDevice(1, upright());
    ASSERT_TRUE(first.isReady());
    ASSERT_TRUE(second.isReady());
    QTemporaryDir dir;
    const QString pattern = dir.filePath(QStringLiteral("x-{port}.json"));
    // In the second case the file of one device is a link to the other's.
    const QString linked = dir.filePath(QStringLiteral("links"));
    ASSERT_TRUE(QDir().mkdir(linked));
    ASSERT_TRUE(QFile::link(linked + QStringLiteral("/x-ttyS0.json"),
                            linked + QStringLiteral("/x-ttyUSB0.json")));

    struct Case {
        QString ports;
        QString pattern;
        QString sharedFile;
    };
    const Case cases[] = {
        {first.portPath() + QLatin1Char(',') + second.portPath(), pattern,
         dir.filePath(QStringLiteral("x-ttyUSB0.json"))},
        {second.portPath() + QLatin1Char(',') + second.directory() + QStringLiteral("/ttyS0"),
         linked + QStringLiteral("/x-{port}.json"), linked + QStringLiteral("/x-ttyS0.json")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ports.toStdString());
        first.sim().clearReceived();
        second.sim().clearReceived();
        second.device(1).clearReceived();
        const CliRun run = runCli({"--port", c.ports, "export", "-o", c.pattern});
        EXPECT_EQ(run.exitCode, 1) << describe(run);
        EXPECT_TRUE(run.err.contains("would both be written to")) << describe(run);
        EXPECT_TRUE(run.err.contains(c.sharedFile.toUtf8())) << describe(run);
        EXPECT_FALSE(run.out.contains("written")) << describe(run);
        EXPECT_FALSE(QFile::exists(c.sharedFile));
        EXPECT_TRUE(first.sim().commands().empty());
        EXPECT_TRUE(second.sim().commands().empty());
        EXPECT_TRUE(second.device(1).commands().empty());
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

} // namespace
