#include "window/PortList.h"
#include "serial/PortScan.h"
#include "support/PseudoTerminal.h"
#include "support/RecordingView.h"
#include "window/AppContext.h"
#include "window/MainView.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// What the scan and the drop-down did to the port list, through a recording
// view; anything else they touched is a failure, since they own only the list.
struct PortListRecorder : RecordingView {
    struct Entry {
        std::string text;
        std::string detail;
        int number = 0;
    };
    std::vector<Entry> entries() const {
        for (const std::string& call : calls()) {
            EXPECT_TRUE(call == "showPortText" || call == "offerPortChoice" ||
                        call == "addPortChoices" || call == "clearPortChoices" ||
                        call == "explainPorts")
                << call;
        }
        std::vector<Entry> result;
        for (const PortChoice& port : ports()) {
            result.push_back({port.text, port.detail.toStdString(), port.number});
        }
        return result;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const Entry& entry : entries())
            result.push_back(entry.text);
        return result;
    }
    bool enabled() const { return portOffered().value_or(false); }
    void holdEntries(std::vector<PortChoice> held) { addPortChoices(held); }
};

// The port list's drop-down against pseudo-terminals offered as COM ports.
class PortListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(deviceDir.isValid());
        qputenv("NOLVANE_DEVICE_DIR", QFile::encodeName(deviceDir.path()));
    }
    void TearDown() override { qunsetenv("NOLVANE_DEVICE_DIR"); }
    QString devicePath(const char* name) const { return deviceDir.filePath(QLatin1String(name)); }
    void offer(const PseudoTerminal& device, const char* name) const {
        ASSERT_TRUE(device.isValid());
        ASSERT_TRUE(device.linkAs(devicePath(name)));
    }
    const char* text(TextId id) const { return context.text(id); }

    QTemporaryDir deviceDir;
    AppContext context;
};

} // namespace

TEST_F(PortListTest, ScanAppendsOneEntryPerPortWithItsPath) {
    PseudoTerminal com1;
    PseudoTerminal com12;
    offer(com1, "ttyS0");
    offer(com12, "ttyUSB3");
    PortListRecorder list;
    scanPorts(context, list);
    EXPECT_EQ(list.texts(), (std::vector<std::string>{"COM1", "COM12"}));
    const std::vector<PortListRecorder::Entry> entries = list.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].detail, devicePath("ttyS0").toStdString());
    EXPECT_EQ(entries[1].detail, devicePath("ttyUSB3").toStdString());
    // The port number travels with the entry, not in its text.
    EXPECT_EQ(entries[0].number, 1);
    EXPECT_EQ(entries[1].number, 12);
    EXPECT_TRUE(list.enabled());
    // The scan itself never removes entries; emptying the list is its caller's.
    scanPorts(context, list);
    EXPECT_EQ(list.texts(), (std::vector<std::string>{"COM1", "COM12", "COM1", "COM12"}));
}

TEST_F(PortListTest, DropDownRebuildsTheList) {
    PseudoTerminal com1;
    PseudoTerminal com12;
    offer(com1, "ttyS0");
    offer(com12, "ttyUSB3");
    PortListRecorder list;
    list.holdEntries({{3, "COM3", QStringLiteral("gone")}, {7, "COM7", QStringLiteral("gone")}});
    list.showPortText("COM3");
    list.offerPortChoice(true);
    for (int dropDown = 1; dropDown <= 2; ++dropDown) {
        SCOPED_TRACE(dropDown);
        refreshPortList(context, list);
        EXPECT_EQ(list.texts(), (std::vector<std::string>{"COM1", "COM12"}));
        EXPECT_EQ(list.portText(), text(TXT_SELECT_PORT));
        EXPECT_TRUE(list.enabled());
    }
}

TEST_F(PortListTest, NoPortsLeaveTheListEmptyAndItsEnabledStateAlone) {
    for (const bool enabledBefore : {false, true}) {
        SCOPED_TRACE(enabledBefore ? "rescan of an enabled list" : "first scan");
        PortListRecorder list;
        list.offerPortChoice(enabledBefore);
        list.holdEntries({{9, "COM9", QString()}});
        refreshPortList(context, list);
        EXPECT_TRUE(list.entries().empty());
        EXPECT_EQ(list.portText(), text(TXT_SELECT_PORT));
        EXPECT_EQ(list.enabled(), enabledBefore);
    }
}

namespace {

// A listener on 127.0.0.1 whose queue of connections is full and never
// emptied: the kernel drops further connection requests, so a connect to it
// hangs until its caller gives up, as to a host that does not answer.
class SaturatedListener {
public:
    SaturatedListener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no listening socket";
            return;
        }
        port_ = ntohs(address.sin_port);
        // A backlog of 0 still queues one connection; these fill the queue.
        for (int& filler : fillers_) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
        }
    }
    ~SaturatedListener() {
        for (const int filler : fillers_) {
            ::close(filler);
        }
        ::close(listener_);
    }
    SaturatedListener(const SaturatedListener&) = delete;
    SaturatedListener& operator=(const SaturatedListener&) = delete;
    uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    int fillers_[2] = {-1, -1};
    uint16_t port_ = 0;
};

} // namespace

// The ports file's mappings join the table's ports in number order: a mapped
// number shows its target instead of its table device, a mapped device path
// is listed even when absent, and a network port that refuses or does not
// answer is still listed, with the reason. The network ports are probed side
// by side, so three silent ones take one bound (printed).
TEST_F(PortListTest, MappedPortsAreListedWithTheirTargets) {
    PseudoTerminal com1;
    PseudoTerminal com12;
    offer(com1, "ttyS0");
    offer(com12, "ttyUSB3");
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost, 0));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString refusing = QStringLiteral("tcp://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    const QString reachable = QStringLiteral("rfc2217://127.0.0.1:%1").arg(listening.serverPort());
    const SaturatedListener saturated;
    const QString silent = QStringLiteral("tcp://127.0.0.1:%1").arg(saturated.port());
    const QString absentPath = devicePath("adapter-in-the-lab");

    QTemporaryDir portsDir;
    QFile file(portsDir.filePath(QStringLiteral("ports.conf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("COM12 = %1\nCOM3 = %2\nCOM30 = %3\nCOM5 = %4\nCOM6 = %4\n"
                              "COM7 = %4\nCOM40 = %5\n")
                   .arg(reachable, refusing, absentPath, silent, reachable)
                   .toUtf8());
    file.close();
    qputenv("NOLVANE_PORTS", QFile::encodeName(file.fileName()));
    const auto reason = [this](TextId id, const QString& target) {
        return QString::fromUtf8(text(id))
            .replace(QStringLiteral("{target}"), target)
            .toStdString();
    };

    PortListRecorder list;
    QElapsedTimer clock;
    clock.start();
    scanPorts(context, list);
    std::printf("[ figures  ] scan with three silent network ports: %lld ms (bound %d ms)\n",
                static_cast<long long>(clock.elapsed()), kNetworkProbeMs);
    qunsetenv("NOLVANE_PORTS");

    const std::vector<PortListRecorder::Entry> expected = {
        {"COM1", devicePath("ttyS0").toStdString(), 1},
        {"COM3", reason(TXT_NET_REFUSED, refusing), 3},
        {"COM5", reason(TXT_NET_TIMEOUT, silent), 5},
        {"COM6", reason(TXT_NET_TIMEOUT, silent), 6},
        {"COM7", reason(TXT_NET_TIMEOUT, silent), 7},
        {"COM12", reachable.toStdString(), 12},
        {"COM30", absentPath.toStdString(), 30},
        {"COM40", reachable.toStdString(), 40},
    };
    const std::vector<PortListRecorder::Entry> entries = list.entries();
    ASSERT_EQ(entries.size(), expected.size()) << ::testing::PrintToString(list.texts());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(entries[i].text, expected[i].text);
        EXPECT_EQ(entries[i].detail, expected[i].detail);
        EXPECT_EQ(entries[i].number, expected[i].number);
    }
    EXPECT_TRUE(list.enabled());
}
