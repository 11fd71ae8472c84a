#include "clisupport/CliProcess.h"
#include "serial/BoundedFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

// A document or ports file that is no file (a FIFO without a writer, an
// endless device, a directory) or is larger than 1 MiB is refused at once:
// the run ends with its status and the reason, and the device behind COM9 is
// never opened. Every run is bounded by the child-process limit, which a FIFO
// or /dev/zero read without a bound would reach.
TEST(BoundedReadTest, ApplyRefusesWhatIsNoDocumentOrPortsFileAndTouchesNoDevice) {
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString document =
        writeFile(dir, "lab.json",
                  manualDocument(R"("operatingMode": 1, "dropMode": 1, "dropNr": 44, "leadTime": 3,
                                          "timeBase": 0.1, "initSystem": 1, "keyMode": 2)"));
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString directory = dir.filePath(QStringLiteral("directory"));
    ASSERT_TRUE(QDir().mkdir(directory));
    const QString large = writeFile(dir, "large.json", QByteArray(kMaxFileBytes + 1, ' '));
    const QString noPortsFile = QStringLiteral("/nonexistent");

    const struct {
        const char* what;
        QString document;
        QString portsFile;
        int exitCode;
        QString message;
    } cases[] = {
        {"document is a FIFO", fifo, noPortsFile, 4, fifo + ": is not a regular file"},
        {"document is /dev/zero", QStringLiteral("/dev/zero"), noPortsFile, 4,
         QStringLiteral("/dev/zero: is not a regular file")},
        {"document is a directory", directory, noPortsFile, 4, directory + ": is a directory"},
        {"document is too large", large, noPortsFile, 4, large + ": is larger than 1 MiB"},
        {"ports file is a FIFO", document, fifo, 2,
         "COM9: port not opened: ports file " + fifo + ": is not a regular file"},
        {"ports file is /dev/zero", document, QStringLiteral("/dev/zero"), 2,
         QStringLiteral("COM9: port not opened: ports file /dev/zero: is not a regular file")},
        {"ports file is a directory", document, directory, 2,
         "COM9: port not opened: ports file " + directory + ": is a directory"},
        {"ports file is too large", document, large, 2,
         "COM9: port not opened: ports file " + large + ": is larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NOLVANE_PORTS"), c.portsFile);
        const CliRun run = runCli({"--port", "COM9", "apply", c.document, "--save"}, environment);
        EXPECT_EQ(run.exitCode, c.exitCode) << describe(run);
        EXPECT_TRUE(run.err.contains(c.message.toUtf8())) << describe(run);
        EXPECT_TRUE(run.out.isEmpty()) << describe(run);
        ASSERT_TRUE(devices.sim().waitForIdle());
        EXPECT_TRUE(devices.sim().commands().empty());
    }
}
