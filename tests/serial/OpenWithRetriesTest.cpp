#include "serial/OpenWithRetries.h"
#include "serial/SerialLink.h"
#include "support/HeldDevice.h"
#include "support/PseudoTerminal.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The connections a server received, each taken and dropped.
int takeConnections(QTcpServer& server) {
    int count = 0;
    while (server.waitForNewConnection(200)) {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            delete socket;
            ++count;
        }
    }
    return count;
}

// A ports file that maps COM5 to the target, for the time of one case.
class PortsFileLine {
public:
    explicit PortsFileLine(const QString& target) : previous_(qgetenv("NOLVANE_PORTS")) {
        QFile file(directory_.filePath(QStringLiteral("ports.conf")));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QStringLiteral("COM5 = %1\n").arg(target).toUtf8()) < 0) {
            ADD_FAILURE() << "no ports file";
        }
        qputenv("NOLVANE_PORTS", QFile::encodeName(file.fileName()));
    }
    ~PortsFileLine() { qputenv("NOLVANE_PORTS", previous_); }
    PortsFileLine(const PortsFileLine&) = delete;
    PortsFileLine& operator=(const PortsFileLine&) = delete;

private:
    QByteArray previous_;
    QTemporaryDir directory_;
};

// A network server's answer does not change within a moment, so a network
// port is tried once whether it opens or not, named by its target or by the
// COM number the ports file gives it: a failed open is not repeated, and a
// successful one leaves no other connection behind.
TEST(OpenWithRetriesTest, TriesANetworkPortOnce) {
    struct Case {
        const char* what;
        const char* scheme;
        bool byNumber;
        bool opens;
    };
    const Case cases[] = {
        {"tcp by target", "tcp", false, true},
        {"tcp by number", "tcp", true, true},
        // Nothing answers the line settings: the open fails at its bound.
        {"rfc2217 silent by target", "rfc2217", false, false},
        {"rfc2217 silent by number", "rfc2217", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Listens, but never writes: the kernel completes each handshake.
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        const QString target = QStringLiteral("%1://127.0.0.1:%2")
                                   .arg(QLatin1String(c.scheme))
                                   .arg(server.serverPort());
        SerialLink link;
        bool opened = false;
        if (c.byNumber) {
            const PortsFileLine line(target);
            opened = serialOpenWithRetries(link, 5);
        } else {
            const PortTargetParse parsed = parsePortTarget(target);
            ASSERT_TRUE(parsed.target.has_value());
            opened = serialOpenWithRetries(link, *parsed.target);
        }
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(link.isOpen(), c.opens);
        EXPECT_EQ(takeConnections(server), 1);
        serialClose(link);
    }
}

} // namespace

// A device another open holds for a moment (an exporter's probe) is asked
// again until it is free; one held for good is busy once the wait is over,
// and a caller that must answer sooner (a probe near its scrape timeout)
// shortens the wait.
TEST(OpenWithRetriesTest, WaitsShortlyForAHeldDevice) {
    PseudoTerminal device;
    ASSERT_TRUE(device.isValid());
    const PortTarget target{PortTarget::Kind::LocalPath, device.devicePath(), QString(), 0};
    const struct {
        const char* what;
        bool released;
        int busyWaitMs;
        qint64 atMostMs;
    } cases[] = {
        {"released after 300 ms", true, kBusyWaitMs, kBusyWaitMs + 500},
        {"held throughout", false, kBusyWaitMs, kBusyWaitMs + 500},
        {"held throughout, a wait of 150 ms", false, 150, 900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HeldDevice holder(
            [&target](SerialLink& link) { return serialOpenTarget(link, target); }, 300,
            c.released);
        ASSERT_TRUE(holder.held());
        SerialLink link;
        QElapsedTimer timer;
        timer.start();
        const bool opened = serialOpenWithRetries(link, target, c.busyWaitMs);
        const qint64 took = timer.elapsed();
        EXPECT_EQ(opened, c.released);
        if (!opened) {
            EXPECT_TRUE(link.lastOpenFailure().busy) << link.lastOpenFailure().error.toStdString();
            EXPECT_GE(took, c.busyWaitMs);
        }
        EXPECT_LT(took, c.atMostMs);
        serialClose(link);
    }
}
