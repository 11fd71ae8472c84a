#include "window/PortList.h"
#include "serial/PortScan.h"
#include "support/PseudoTerminal.h"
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

// Records what is done to the port list, with a combo box's rules for it; any
// other control touched is a failure, since the scan owns only the list.
class PortListRecorder : public MainView {
public:
    struct Entry {
        std::string text;
        std::string detail;
        int number = 0;
    };
    std::vector<Entry> entries;
    std::string editText;
    bool enabled = false;

    void enable(ControlId id, bool on) override {
        expectPortList(id);
        enabled = on;
    }
    bool isEnabled(ControlId id) const override {
        expectPortList(id);
        return enabled;
    }
    void show(ControlId id, bool) override { expectPortList(id); }
    void setText(ControlId id, const char* text) override {
        expectPortList(id);
        editText = text;
    }
    int getText(ControlId id, char* buffer, int size) const override {
        expectPortList(id);
        return copyText(editText, buffer, size);
    }
    void setToolTip(ControlId id, const char*) override { expectPortList(id); }
    void setCheck(ControlId id, int) override { expectPortList(id); }
    int check(ControlId id) const override {
        expectPortList(id);
        return 0;
    }
    void comboReset(ControlId id) override {
        expectPortList(id);
        entries.clear();
    }
    void comboAdd(ControlId id, const char* text) override {
        expectPortList(id);
        entries.push_back({text, {}, 0});
    }
    int comboCount(ControlId id) const override {
        expectPortList(id);
        return static_cast<int>(entries.size());
    }
    void comboSelect(ControlId id, int) override { expectPortList(id); }
    int comboSelection(ControlId id) const override {
        expectPortList(id);
        return -1;
    }
    int comboItemText(ControlId id, int index, char* buffer, int size) const override {
        expectPortList(id);
        return inRange(index) ? copyText(entries[static_cast<size_t>(index)].text, buffer, size)
                              : -1;
    }
    void comboDelete(ControlId id, int index) override {
        expectPortList(id);
        if (inRange(index))
            entries.erase(entries.begin() + index);
    }
    void comboSetItemDetail(ControlId id, int index, const char* detail) override {
        expectPortList(id);
        ASSERT_TRUE(inRange(index));
        entries[static_cast<size_t>(index)].detail = detail;
    }
    void comboSetItemNumber(ControlId id, int index, int number) override {
        expectPortList(id);
        ASSERT_TRUE(inRange(index));
        entries[static_cast<size_t>(index)].number = number;
    }
    int comboItemNumber(ControlId id, int index) const override {
        expectPortList(id);
        return inRange(index) ? entries[static_cast<size_t>(index)].number : 0;
    }
    void showTransfer(TransferLamps) override { ADD_FAILURE() << "transfer lamps"; }
    void showInterval(IntervalLamp) override { ADD_FAILURE() << "interval lamp"; }
    void report(const char*, const char*) override { ADD_FAILURE() << "message box"; }
    void startStatusTimer() override { ADD_FAILURE() << "timer started"; }
    void stopStatusTimer() override { ADD_FAILURE() << "timer stopped"; }
    void repaintNow(ControlId id) override { expectPortList(id); }
    void endDialog() override { ADD_FAILURE() << "dialog ended"; }

    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const Entry& entry : entries)
            result.push_back(entry.text);
        return result;
    }

private:
    static void expectPortList(ControlId id) { EXPECT_EQ(id, IDC_PORT_LIST); }
    bool inRange(int index) const { return index >= 0 && index < static_cast<int>(entries.size()); }
    static int copyText(const std::string& text, char* buffer, int size) {
        const int n = std::min(static_cast<int>(text.size()), size - 1);
        std::copy_n(text.data(), n, buffer);
        buffer[n] = '\0';
        return n;
    }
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
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].detail, devicePath("ttyS0").toStdString());
    EXPECT_EQ(list.entries[1].detail, devicePath("ttyUSB3").toStdString());
    // The port number travels with the entry, not in its text.
    EXPECT_EQ(list.entries[0].number, 1);
    EXPECT_EQ(list.entries[1].number, 12);
    EXPECT_TRUE(list.enabled);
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
    list.entries = {{"COM3", "gone"}, {"COM7", "gone"}};
    list.editText = "COM3";
    list.enabled = true;
    for (int dropDown = 1; dropDown <= 2; ++dropDown) {
        SCOPED_TRACE(dropDown);
        refreshPortList(context, list);
        EXPECT_EQ(list.texts(), (std::vector<std::string>{"COM1", "COM12"}));
        EXPECT_EQ(list.editText, text(TXT_SELECT_PORT));
        EXPECT_TRUE(list.enabled);
    }
}

TEST_F(PortListTest, NoPortsLeaveTheListEmptyAndItsEnabledStateAlone) {
    for (const bool enabledBefore : {false, true}) {
        SCOPED_TRACE(enabledBefore ? "rescan of an enabled list" : "first scan");
        PortListRecorder list;
        list.enabled = enabledBefore;
        list.entries = {{"COM9", ""}};
        refreshPortList(context, list);
        EXPECT_TRUE(list.entries.empty());
        EXPECT_EQ(list.editText, text(TXT_SELECT_PORT));
        EXPECT_EQ(list.enabled, enabledBefore);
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
    ASSERT_EQ(list.entries.size(), expected.size()) << ::testing::PrintToString(list.texts());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(list.entries[i].text, expected[i].text);
        EXPECT_EQ(list.entries[i].detail, expected[i].detail);
        EXPECT_EQ(list.entries[i].number, expected[i].number);
    }
    EXPECT_TRUE(list.enabled);
}
