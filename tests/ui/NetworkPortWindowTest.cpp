#include "support/ClosingServer.h"
#include "support/Ser2Net.h"
#include "uisupport/DeviceWindowFixture.h"
#include "uisupport/OperatorInput.h"
#include "window/PortList.h"
#include "window/TextTable.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <string>

namespace {

constexpr Ser2Net::Mode kModes[] = {Ser2Net::Mode::RawTcp, Ser2Net::Mode::Rfc2217};

const char* modeName(Ser2Net::Mode mode) {
    return mode == Ser2Net::Mode::Rfc2217 ? "rfc2217" : "tcp";
}

// The real window with the simulated device at COM9 and a ports file, named
// by NOLVANE_PORTS, that maps COM5 to a network target.
class NetworkPortWindowTest : public DeviceWindowFixture {
protected:
    void TearDown() override {
        DeviceWindowFixture::TearDown();
        qunsetenv("NOLVANE_PORTS");
    }
    void mapCom5(const QString& target) {
        QFile file(portsDir.filePath(QStringLiteral("ports.conf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_GT(
            file.write(QStringLiteral("# the lab's dispenser\nCOM5 = %1\n").arg(target).toUtf8()),
            0);
        qputenv("NOLVANE_PORTS", QFile::encodeName(file.fileName()));
    }
    // The detail (tool tip) of the port list's entry, empty when none has it.
    std::string detailOf(const char* entry) const {
        auto* list = widget<QComboBox>(IDC_PORT_LIST);
        const int index = list->findText(QLatin1String(entry));
        return index < 0 ? std::string()
                         : list->itemData(index, Qt::ToolTipRole).toString().toStdString();
    }
    // Connects through the entry and returns what the device received.
    std::string connectThrough(const char* entry) {
        device().clearReceived();
        selectPort(entry);
        EXPECT_TRUE(device().waitForIdle());
        return device().received();
    }
    void clickOn(ControlId id) { operatorinput::click(widget(id)); }

    QTemporaryDir portsDir;
};

} // namespace

// Through ser2net, raw and RFC 2217, the window connects as on a local port:
// the device receives the very same bytes, the port list shows the target,
// and polling, Send and Save go through.
TEST_F(NetworkPortWindowTest, NetworkPortWorksExactlyAsALocalPort) {
    for (const Ser2Net::Mode mode : kModes) {
        SCOPED_TRACE(modeName(mode));
        startDevice();
        const std::string local = connectThrough("COM9");
        ASSERT_TRUE(window().isStatusTimerRunning()) << textOf(IDC_STATUS_TEXT);
        clickOn(IDC_DISCONNECT);
        ASSERT_FALSE(context().serialLink.isOpen());

        Ser2Net server;
        ASSERT_TRUE(server.start(QString::fromStdString(device().slavePath()), mode));
        mapCom5(server.target().text());
        // The drop-down rescans, and the mapped port appears with its target.
        refreshPortList(context(), view());
        EXPECT_EQ(detailOf("COM5"), server.target().text().toStdString());
        EXPECT_FALSE(detailOf("COM9").empty());

        const std::string network = connectThrough("COM5");
        ASSERT_TRUE(window().isStatusTimerRunning()) << textOf(IDC_STATUS_TEXT) << "\n"
                                                     << toolTipOf(IDC_STATUS_TEXT);
        EXPECT_EQ(network, local);
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), text(TXT_CONNECTED));
        EXPECT_EQ(textOf(IDC_PORT_LIST), "COM5");

        tick(3);
        device().clearReceived();
        pollOnce();
        EXPECT_FALSE(device().received().empty());
        clickOn(IDC_INIT_SYSTEM);
        pollOnce();
        const bool save = mode == Ser2Net::Mode::Rfc2217;
        device().clearReceived();
        clickOn(save ? IDC_SAVE_SETTINGS : IDC_SEND_SETTINGS);
        ASSERT_TRUE(device().waitForIdle());
        EXPECT_EQ(device().state().initSystem, 1);
        EXPECT_EQ(device().received().find("!save") != std::string::npos, save);
        EXPECT_TRUE(context().serialLink.isOpen());
        EXPECT_TRUE(messageBoxes.boxes().empty());
    }
}

// ser2net stopping while the window polls is a lost port: disconnected,
// "Connection error!", and the server's ending named in the tool tip.
TEST_F(NetworkPortWindowTest, ServerStoppingMidPollIsALostPortWithItsReason) {
    for (const int language : {kEnglish, kGerman}) {
        SCOPED_TRACE(language);
        Ser2Net server;
        startDevice({}, language);
        ASSERT_TRUE(
            server.start(QString::fromStdString(device().slavePath()), Ser2Net::Mode::RawTcp));
        mapCom5(server.target().text());
        refreshPortList(context(), view());
        connectThrough("COM5");
        ASSERT_TRUE(window().isStatusTimerRunning()) << toolTipOf(IDC_STATUS_TEXT);
        tick(3);

        server.stop();
        tick();

        EXPECT_FALSE(window().isStatusTimerRunning());
        EXPECT_FALSE(context().serialLink.isOpen());
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), text(TXT_CONNECTION_ERROR));
        const QString reason = QString::fromUtf8(text(TXT_NET_CLOSED))
                                   .replace(QStringLiteral("{target}"), server.target().text());
        EXPECT_NE(QString::fromStdString(toolTipOf(IDC_STATUS_TEXT)).indexOf(reason), -1)
            << toolTipOf(IDC_STATUS_TEXT);
        EXPECT_TRUE(enabled(IDC_PORT_LIST));
        EXPECT_FALSE(enabled(IDC_DISCONNECT));
        EXPECT_TRUE(messageBoxes.boxes().empty());
    }
}

// A port whose server says that another client holds it (ser2net's "Port
// already in use") is named busy in the tool tip, not merely closed and not
// "Nolvane not found!": over RFC 2217 the notice comes while the line is being
// set, over raw TCP after the connection was taken, in place of the version
// reply.
TEST_F(NetworkPortWindowTest, ServerThatSaysItsPortIsInUseIsNamedBusy) {
    const struct {
        Ser2Net::Mode mode;
        int language;
    } cases[] = {
        {Ser2Net::Mode::Rfc2217, kEnglish},
        {Ser2Net::Mode::Rfc2217, kGerman},
        {Ser2Net::Mode::RawTcp, kEnglish},
        {Ser2Net::Mode::RawTcp, kGerman},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(modeName(c.mode));
        SCOPED_TRACE(c.language);
        Ser2Net server;
        startDevice({}, c.language);
        ASSERT_TRUE(server.start(QString::fromStdString(device().slavePath()), c.mode));
        QTcpSocket otherClient;
        otherClient.connectToHost(QHostAddress::LocalHost, server.port());
        ASSERT_TRUE(otherClient.waitForConnected(5000));
        mapCom5(server.target().text());
        refreshPortList(context(), view());
        connectThrough("COM5");

        EXPECT_FALSE(context().serialLink.isOpen());
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), text(TXT_CONNECTION_ERROR));
        const QString reason = QString::fromUtf8(text(TXT_NET_SERVER_BUSY))
                                   .replace(QStringLiteral("{target}"), server.target().text());
        EXPECT_NE(QString::fromStdString(toolTipOf(IDC_STATUS_TEXT)).indexOf(reason), -1)
            << toolTipOf(IDC_STATUS_TEXT);
        EXPECT_TRUE(enabled(IDC_PORT_LIST));
        EXPECT_EQ(textOf(IDC_FIRMWARE_TEXT).find("in use"), std::string::npos);
        EXPECT_FALSE(window().isStatusTimerRunning());

        // Once the other client has gone, the same entry connects.
        otherClient.disconnectFromHost();
        otherClient.close();
        QTest::qWait(200);
        connectThrough("COM5");
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), text(TXT_CONNECTED)) << toolTipOf(IDC_STATUS_TEXT);
        EXPECT_TRUE(window().isStatusTimerRunning());
    }
}

// A mapped network port that refuses or never answers is still listed, and
// the connect fails within its bound (printed) with the reason in the tool
// tip.
TEST_F(NetworkPortWindowTest, UnusableNetworkPortIsListedAndItsConnectSaysWhy) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString refusing = QStringLiteral("tcp://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    // Takes the connection (the kernel does) but never answers the line
    // settings.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QString mute = QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort());
    const struct {
        const char* what;
        QString target;
        TextId listed;
        TextId reason;
        int language;
    } cases[] = {
        {"nothing listens", refusing, TXT_NET_REFUSED, TXT_NET_REFUSED, kEnglish},
        {"nothing listens, German", refusing, TXT_NET_REFUSED, TXT_NET_REFUSED, kGerman},
        {"no answer to the line settings", mute, TXT_COUNT, TXT_NET_TIMEOUT, kEnglish},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mapCom5(c.target);
        startDevice({}, c.language);
        const auto withTarget = [&c, this](TextId id) {
            return QString::fromUtf8(text(id)).replace(QStringLiteral("{target}"), c.target);
        };
        const QString listed = c.listed == TXT_COUNT ? c.target : withTarget(c.listed);
        EXPECT_EQ(detailOf("COM5"), listed.toStdString());

        QElapsedTimer clock;
        clock.start();
        selectPort("COM5");
        std::printf("[ figures  ] %s: connect failed after %lld ms\n", c.what,
                    static_cast<long long>(clock.elapsed()));
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), text(TXT_CONNECTION_ERROR));
        EXPECT_NE(QString::fromStdString(toolTipOf(IDC_STATUS_TEXT)).indexOf(withTarget(c.reason)),
                  -1)
            << toolTipOf(IDC_STATUS_TEXT);
        EXPECT_FALSE(context().serialLink.isOpen());
        EXPECT_TRUE(enabled(IDC_PORT_LIST));
        EXPECT_TRUE(device().received().empty());
    }
}

// A server that takes the connection and closes it at once is named as
// closing it, the same way on every try; host names that do not resolve are
// listed as such, looked up together, and their connect says so.
TEST_F(NetworkPortWindowTest, ClosingServerAndUnresolvedHostNameAreNamed) {
    ClosingServer closing;
    const QString unknown = QStringLiteral("tcp://nolvane-lab.invalid:4001");
    const struct {
        const char* what;
        QString target;
        TextId listed;
        TextId reason;
        int language;
    } cases[] = {
        {"tcp, closed at once", QStringLiteral("tcp://127.0.0.1:%1").arg(closing.port()), TXT_COUNT,
         TXT_NET_CLOSED, kEnglish},
        {"rfc2217, closed at once", QStringLiteral("rfc2217://127.0.0.1:%1").arg(closing.port()),
         TXT_COUNT, TXT_NET_CLOSED, kGerman},
        {"unknown host name", unknown, TXT_NET_HOST_NOT_FOUND, TXT_NET_HOST_NOT_FOUND, kEnglish},
        {"unknown host name, German", unknown, TXT_NET_HOST_NOT_FOUND, TXT_NET_HOST_NOT_FOUND,
         kGerman},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mapCom5(c.target);
        startDevice({}, c.language);
        const auto withTarget = [&c, this](TextId id) {
            return QString::fromUtf8(text(id)).replace(QStringLiteral("{target}"), c.target);
        };
        const QString listed = c.listed == TXT_COUNT ? c.target : withTarget(c.listed);
        EXPECT_EQ(detailOf("COM5"), listed.toStdString());
        // The close races the open; every try must say the same.
        for (int attempt = 0; attempt < 3; ++attempt) {
            selectPort("COM5");
            EXPECT_EQ(textOf(IDC_STATUS_TEXT), text(TXT_CONNECTION_ERROR));
            EXPECT_NE(
                QString::fromStdString(toolTipOf(IDC_STATUS_TEXT)).indexOf(withTarget(c.reason)),
                -1)
                << toolTipOf(IDC_STATUS_TEXT);
            EXPECT_FALSE(context().serialLink.isOpen());
            EXPECT_TRUE(enabled(IDC_PORT_LIST));
        }
    }
}

// Several host names in the ports file are looked up at once when the list
// drops down, each named when it does not resolve.
TEST_F(NetworkPortWindowTest, HostNamesAreLookedUpTogether) {
    QFile file(portsDir.filePath(QStringLiteral("ports.conf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("COM5 = tcp://dispenser-a.invalid:4001\n"
               "COM6 = rfc2217://dispenser-b.invalid:4002\n"
               "COM7 = tcp://dispenser-c.invalid:4003\n");
    file.close();
    qputenv("NOLVANE_PORTS", QFile::encodeName(file.fileName()));
    startDevice();
    QElapsedTimer clock;
    clock.start();
    refreshPortList(context(), view());
    std::printf("[ figures  ] port list with three unresolved host names: %lld ms\n",
                static_cast<long long>(clock.elapsed()));
    const struct {
        const char* entry;
        const char* target;
    } expected[] = {{"COM5", "tcp://dispenser-a.invalid:4001"},
                    {"COM6", "rfc2217://dispenser-b.invalid:4002"},
                    {"COM7", "tcp://dispenser-c.invalid:4003"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.entry);
        EXPECT_EQ(detailOf(e.entry),
                  QString::fromUtf8(text(TXT_NET_HOST_NOT_FOUND))
                      .replace(QStringLiteral("{target}"), QString::fromLatin1(e.target))
                      .toStdString());
    }
    EXPECT_FALSE(detailOf("COM9").empty());
}
