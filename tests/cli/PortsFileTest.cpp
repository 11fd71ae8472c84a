#include "clisupport/CliProcess.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QProcessEnvironment withPortsFile(const QString& path) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOLVANE_PORTS"), path);
    return environment;
}

} // namespace

// A typo in the line of a COM number must not let the command reach the
// device that the number stands for in the table: the port is refused with
// the file, the line and the reason, and the device hears nothing.
TEST(PortsFileTest, ABadLineRefusesItsNumberInsteadOfFallingBackToTheTable) {
    SimulatedDevice devices(inverse(1));
    ASSERT_TRUE(devices.isReady());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ports = writeFile(dir, "lab.conf", "COM9 = tcp://127.0.0.1:40O1\n");
    const QString document =
        writeFile(dir, "lab.json",
                  manualDocument(R"("operatingMode": 1, "dropMode": 1, "dropNr": 44, "leadTime": 3,
                                          "timeBase": 0.1, "initSystem": 1, "keyMode": 2)"));
    const QString reason =
        "ports file " + ports + ", line 1: the port is not a number from 1 to 65535";

    const struct {
        const char* what;
        QStringList arguments;
    } cases[] = {
        {"apply and save", {"--port", "COM9", "apply", document, "--save"}},
        {"set", {"--port", "com9", "set", "dropNr=45"}},
        {"show under --json", {"--json", "--port", "COM9", "show"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun run = runCli(c.arguments, withPortsFile(ports));
        EXPECT_EQ(run.exitCode, 2) << describe(run);
        EXPECT_TRUE(run.err.contains(("COM9: port not opened: " + reason).toUtf8()))
            << describe(run);
        ASSERT_TRUE(devices.sim().waitForIdle());
        EXPECT_TRUE(devices.sim().commands().empty());
    }
    EXPECT_NE(devices.sim().state().dropNr, 44);
}

// Every problem of the ports file is told on standard error once a run,
// whichever ports the command uses; the usable lines still apply.
TEST(PortsFileTest, EveryProblemIsToldOnceARun) {
    SimulatedDevice devices(inverse(1));
    devices.addDevice(10, upright());
    ASSERT_TRUE(devices.isReady());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ports =
        writeFile(dir, "lab.conf",
                  "COM3 = ftp://lab-pi:21\n"
                  "nonsense\n"
                  "COM41 = /dev/ttyS0\n"
                  "COM10 = " +
                      QByteArray::fromStdString(devices.sim().slavePath()) + "\n");
    const char* problems[] = {
        ", line 1: unknown scheme",
        ", line 2: not of the form \"COMn = TARGET\"",
        ", line 3: only COM1 to COM40 exist",
    };
    const CliRun run = runCli({"--port", "COM9,COM10", "show"}, withPortsFile(ports));
    // COM10 leads to the device behind COM9's link: one device, shown once.
    EXPECT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_TRUE(run.out.contains("COM9")) << describe(run);
    EXPECT_FALSE(run.out.contains("COM10")) << describe(run);
    for (const char* problem : problems) {
        SCOPED_TRACE(problem);
        EXPECT_EQ(run.err.count(("ports file " + ports + problem).toUtf8()), 1) << describe(run);
    }
    EXPECT_EQ(run.err.count("ports file "), static_cast<qsizetype>(std::size(problems)))
        << describe(run);
}
