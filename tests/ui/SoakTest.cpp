#include "serial/SerialLink.h"
#include "settings/SettingsModel.h"
#include "ui/ControlGroups.h"
#include "uisupport/DeviceWindowFixture.h"
#include "uisupport/OperatorInput.h"
#include "window/TextTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

// A hostile-device soak: the real window stays connected and polling while
// the simulated device misbehaves at random. The test delivers the status
// ticks itself, back to back (the window's real timer events are eaten), and
// lets the event loop run between them so that port-loss reports arrive as
// they would. It checks after every step that the window shows a state the
// connection and polling rules allow, that no handler blocks longer than the
// serial layer's bounds permit, that memory stays steady, and that the
// operator can always reconnect once the device is sane again.
//
// NOLVANE_SOAK_SECONDS sets the duration (default 90 s, kept short for CI);
// NOLVANE_SOAK_SEED replays a run.

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr int kDefaultSoakSeconds = 90;
constexpr unsigned kDefaultSeed = 20240601;

// Longest a handler may keep the event loop: every exchange is a write, a
// wait of kWaitForDataMs for the first reply byte and up to maxChars further
// bytes of kLineByteGapMs each. A poll cycle is the lone terminator's read of
// at most 15 characters plus seven queries read with 15; a connect is 13
// queries read with 63. The allowance covers a loaded machine's scheduling.
constexpr int kSchedulingAllowanceMs = 1000;
constexpr int exchangeBoundMs(int maxChars) {
    return kWaitForDataMs + maxChars * kLineByteGapMs;
}
constexpr int kPollCycleBoundMs = 15 * kLineByteGapMs + 7 * exchangeBoundMs(15);
constexpr int kConnectBoundMs = 13 * exchangeBoundMs(63);

// RSS may move this much between the end of the warm-up and the end of the
// run (allocator arenas, Qt's caches); a leak per cycle grows far beyond it.
constexpr long kMemorySlackKiB = 6 * 1024;

int soakSeconds() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("NOLVANE_SOAK_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : kDefaultSoakSeconds;
}

unsigned soakSeed() {
    bool ok = false;
    const unsigned seed = qEnvironmentVariable("NOLVANE_SOAK_SEED").toUInt(&ok);
    return ok ? seed : kDefaultSeed;
}

// A "Vm...:" line of /proc/self/status, in KiB; -1 when it cannot be read.
long procStatusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

// What the simulated device is made to do wrong, and the operator's actions
// that come with a lost port.
enum class Misdeed {
    Garbage,          // every reply a line of bytes that holds no number
    BinaryReply,      // one query answered with random bytes, CR and NUL among them
    Overlong,         // every reply padded far beyond the reader's limits
    NoCarriageReturn, // every reply without its terminator
    Late,             // every reply after the tool stopped waiting
    Silent,           // no reply at all
    MutedQuery,       // one query left unanswered
    WildValue,        // a value out of every range, set at the device
    WildReply,        // one query answered with an absurd number or none
    ErrorCode,        // the device reports an error code
    DeviceKey,        // the device's own start/stop key
    PortLoss,         // the port vanishes between cycles
    PortLossMidway,   // the port vanishes after a few more commands
    OperatorDisconnect,
    Recovery, // the device behaves again; the window must catch up
    Count
};

constexpr std::array<const char*, static_cast<size_t>(Misdeed::Count)> kMisdeedNames = {
    "garbage replies", "binary reply", "overlong replies",    "no carriage return",  "late replies",
    "silence",         "muted query",  "value out of range",  "absurd reply",        "error code",
    "device key",      "port loss",    "port loss mid-cycle", "operator disconnect", "recovery",
};

// Weights of the draw: cheap misdeeds often, the slow ones (each silent or
// late exchange waits out the full bound) and port losses less often.
constexpr std::array<int, static_cast<size_t>(Misdeed::Count)> kMisdeedWeights = {
    4, 5, 3, 3, 2, 2, 4, 8, 8, 4, 3, 2, 2, 1, 3,
};

const std::vector<std::string> kQueries = {
    "?status",     "?dropctr", "?operatingmode", "?dropmode", "?intervalstate",
    "?err",        "?dropnr",  "?leadtime",      "?interval", "?timebase",
    "?initsystem", "?keymode", "?inittime",      "?version",
};

const std::vector<std::string> kWildReplies = {
    "nan",         "-nan",
    "inf",         "1e308",
    "-1e308",      "99999999999999999999",
    "-2147483649", "2147483648",
    "4294967296",  "-1",
    "0x7f",        "1e",
    ".",           "-",
    "+",           "",
    " ",           "\n42",
    "7 s",         "2147483647 2147483647",
    "-5 -5",       "Nolvane",
    "1.07,",       "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t9",
};

struct WildValue {
    const char* keyword;
    std::vector<const char*> values;
};

const std::vector<WildValue> kWildValues = {
    {"timebase", {"nan", "-nan", "inf", "-inf", "1e308", "-1", "0", "1e-308", "0.5", "1", "0.1"}},
    {"dropnr", {"-2147483648", "-1", "0", "1", "6001", "2147483647"}},
    {"leadtime", {"-2147483648", "-1", "0", "6000", "2147483647"}},
    {"inittime", {"-2147483648", "-1", "0", "2147483647"}},
    {"initsystem", {"-1", "0", "1", "2", "2147483647"}},
    {"keymode", {"-1", "0", "3", "4", "2147483647"}},
    {"operatingmode", {"-1", "0", "1", "2", "2147483647"}},
    {"dropmode", {"-2147483648", "-1", "0", "1", "2", "3", "2147483647"}},
    {"dropctr", {"-2147483648", "-1", "0", "2147483647"}},
    {"interval", {"2147483647 -2147483648", "0 0", "6001 1", "-1 5", "20 5", "6000 6000"}},
    {"intervalstate", {"0", "1"}},
};

// Error codes the device reports; 99 and 100 are left out because the window
// keeps them as "nothing shown yet" markers.
const std::vector<int> kErrorCodes = {0, 20, 21, 1, 42, -1, 2147483647, -2147483647 - 1};

// The status text the window must show for an error code once it has polled it.
// The soak's window speaks English.
std::string errorStatusText(int32_t code) {
    if (code == 0) {
        return "OK";
    }
    const std::string number = "Error E" + std::to_string(code);
    if (code == 20) {
        return number + " (" + textIn(WindowFixture::kEnglish, TXT_DROP_SENSOR_OVERDRIVEN) + ")";
    }
    if (code == 21) {
        return number + " (" + textIn(WindowFixture::kEnglish, TXT_NO_DROP_SENSOR) + ")";
    }
    return number;
}

using Lamps = std::array<BitmapId, 3>;
constexpr BitmapId kGrey = BitmapId::IDB_LED_GREY_SMALL;
// The change indicator's three states while connected.
constexpr Lamps kUnsent = {BitmapId::IDB_LED_RED_SMALL, kGrey, kGrey};
constexpr Lamps kUnsaved = {kGrey, BitmapId::IDB_LED_YELLOW_SMALL, kGrey};
constexpr Lamps kSaved = {kGrey, kGrey, BitmapId::IDB_LED_GREEN_SMALL};
constexpr Lamps kAllGrey = {kGrey, kGrey, kGrey};

// The longest time one kind of handler kept the event loop, against its bound.
struct BlockMeter {
    const char* name;
    int boundMs;
    qint64 longestMs = 0;
    long calls = 0;
};

class SoakTest : public DeviceWindowFixture {
protected:
    enum Meter { Tick, Connect, Rescan, Disconnect, Events, MeterCount };

    void SetUp() override {
        DeviceWindowFixture::SetUp();
        sim::Options options;
        options.speed = 20.0;
        startDevice(options);
    }

    bool connected() const { return window().isStatusTimerRunning(); }

    void measured(Meter meter, const std::function<void()>& handler) {
        QElapsedTimer clock;
        clock.start();
        handler();
        BlockMeter& m = meters_[meter];
        m.longestMs = std::max(m.longestMs, clock.elapsed());
        ++m.calls;
    }

    // One status tick as the timer delivers it, then whatever the event loop
    // has queued (port-loss reports among it).
    void soakTick() {
        const bool polls =
            connected() && context().serialLink.isOpen() && context().appState.pollHoldoff == 0;
        measured(Tick, [this] { tick(); });
        if (polls) {
            ++pollCycles_;
            if (connected()) {
                checkChangeIndicatorRan();
            }
        }
        checkWindow("after a tick");
        measured(Events, [] { QCoreApplication::processEvents(); });
    }

    // The operator drops the list down (a fresh scan) and picks the device's port.
    void operatorReconnects() {
        measured(Rescan, [this] { window().OnPortListDropDown(); });
        measured(Connect, [this] { selectPort("COM9"); });
        checkWindow("after a port selection");
        checkMessageBoxes();
    }

    // Returns whether the port had gone and came back.
    bool makeDeviceSane() {
        device().setFault(sim::Fault::None);
        device().disappearAfter(0);
        for (const std::string& query : kQueries) {
            device().restoreReply(query);
        }
        if (device().isPresent()) {
            return false;
        }
        EXPECT_TRUE(device().reappear());
        return true;
    }

    // Once the device is sane, a connect must succeed.
    void reconnectSane() {
        makeDeviceSane();
        operatorReconnects();
        ASSERT_TRUE(connected()) << "the operator could not reconnect to a sane device: "
                                 << textOf(IDC_STATUS_TEXT);
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), text(TXT_CONNECTED));
        ++reconnects_;
    }

    // A reconnect attempt in whatever state the device is; while the port is
    // away, the scan lists nothing and the selection is refused.
    void reconnectAsItIs() {
        operatorReconnects();
        if (connected()) {
            ++reconnects_;
        }
    }

    // The device behaves again: within a bounded number of cycles the window
    // must show its error code, drop mode and drop number.
    void recover() {
        const bool portCameBack = makeDeviceSane();
        const int error = pick(kErrorCodes);
        device().setError(error);
        // A port that went away after the last tick is still shown connected;
        // the window learns of the loss at its next exchange.
        for (int ticks = 0; portCameBack && ticks < 3 && connected(); ++ticks) {
            soakTick();
        }
        if (!connected()) {
            reconnectSane();
        }
        const sim::State state = device().state();
        const std::string expected = errorStatusText(error);
        for (int ticks = 0; ticks < 100 && connected(); ++ticks) {
            if (textOf(IDC_STATUS_TEXT) == expected &&
                context().deviceSettings.dropMode == DropMode{state.dropMode} &&
                context().deviceSettings.dropNr == static_cast<uint32_t>(state.dropNr)) {
                break;
            }
            soakTick();
        }
        ASSERT_TRUE(connected());
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), expected);
        EXPECT_EQ(context().deviceSettings.dropMode, DropMode{state.dropMode});
        EXPECT_EQ(context().deviceSettings.dropNr, static_cast<uint32_t>(state.dropNr));
        ++recoveries_;
    }

    // Right after a tick that polled, the change indicator has run: Start is
    // enabled exactly when no difference lit the top lamp.
    void checkChangeIndicatorRan() {
        const bool unsent = view().picture(IDC_LED_UNSENT) == BitmapId::IDB_LED_RED_SMALL;
        if (enabled(IDC_START) == unsent) {
            violation("after a poll cycle", "Start enabled together with the red lamp, or "
                                            "disabled without it");
        }
    }

    Lamps lamps() const {
        return {view().picture(IDC_LED_UNSENT), view().picture(IDC_LED_UNSAVED),
                view().picture(IDC_LED_SAVED)};
    }

    void violation(const char* when, const std::string& what) {
        ++violations_;
        if (violations_ <= 20) {
            ADD_FAILURE() << when << " (round " << rounds_ << ", last misdeed "
                          << kMisdeedNames[static_cast<size_t>(lastMisdeed_)] << "): " << what;
        }
    }

    // Every state the window shows must be one the rules allow.
    void checkWindow(const char* when) {
        const std::string status = textOf(IDC_STATUS_TEXT);
        const Lamps shown = lamps();
        const BitmapId intervalLamp = view().picture(IDC_INTERVAL_LED);
        if (enabled(IDC_COUNTER)) {
            violation(when, "the counter display took input");
        }
        if (textOf(IDC_COUNTER) != std::to_string(context().deviceFacts.dropCounter)) {
            violation(when, "counter shows " + textOf(IDC_COUNTER) + " for " +
                                std::to_string(context().deviceFacts.dropCounter));
        }
        if (connected()) {
            if (!context().serialLink.isOpen() && !context().serialLink.portLost()) {
                violation(when, "polling with the channel closed and no loss reported");
            }
            if (!enabled(IDC_DISCONNECT) || enabled(IDC_PORT_LIST)) {
                violation(when, "connected, but Disconnect disabled or the port list enabled");
            }
            if (shown != kUnsent && shown != kUnsaved && shown != kSaved) {
                violation(when, "connected with lamps in no indicator state");
            }
            if (intervalLamp != BitmapId::IDB_LED_GREY && intervalLamp != BitmapId::IDB_LED_GREEN &&
                intervalLamp != BitmapId::IDB_LED_RED) {
                violation(when, "interval lamp shows no lamp image");
            }
            const bool keyModeShown = !window().control(IDC_KEY_MODE)->isHidden();
            if (keyModeShown != (context().deviceFacts.firmwareVersion >= 1.07)) {
                violation(when, "key-mode selector shown against the firmware version");
            }
            if (status != text(TXT_CONNECTED) &&
                status != errorStatusText(context().appState.shownError)) {
                violation(when, "connected with status \"" + status + "\", shown error " +
                                    std::to_string(context().appState.shownError));
            }
        } else {
            if (context().serialLink.isOpen()) {
                violation(when, "disconnected window with the channel open");
            }
            if (!enabled(IDC_PORT_LIST)) {
                violation(when, "disconnected with the port list disabled");
            }
            for (const ControlId id : controlgroups::kDisconnected) {
                if (enabled(id)) {
                    violation(when, "disconnected with control " + std::to_string(id) + " enabled");
                }
            }
            if (shown != kAllGrey || intervalLamp != BitmapId::IDB_LED_GREY) {
                violation(when, "disconnected with a lamp lit");
            }
            if (status != text(TXT_CONNECTION_ERROR) && status != text(TXT_DEVICE_NOT_FOUND) &&
                status != text(TXT_DISCONNECTED)) {
                violation(when, "disconnected with status \"" + status + "\"");
            }
        }
    }

    // The only box the soak may bring up is the refused selection of a port
    // that has gone from the list; no device behaviour opens one.
    void checkMessageBoxes() {
        for (const MessageBoxRecorder::Box& box : messageBoxes.boxes()) {
            if (box.text != text(TXT_PORT_SELECTION_ERROR) || box.title != text(TXT_ERROR)) {
                violation("message box", box.title + ": " + box.text);
            }
            ++refusedSelections_;
        }
        messageBoxes.clear();
    }

    template <typename T> const T& pick(const std::vector<T>& items) {
        return items[std::uniform_int_distribution<size_t>(0, items.size() - 1)(random_)];
    }
    int between(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }

    std::string randomBytes() {
        std::string bytes(static_cast<size_t>(between(1, 80)), '\0');
        for (char& c : bytes) {
            c = static_cast<char>(between(0, 255));
        }
        return bytes;
    }

    Misdeed drawMisdeed() {
        std::discrete_distribution<int> draw(kMisdeedWeights.begin(), kMisdeedWeights.end());
        return static_cast<Misdeed>(draw(random_));
    }

    void commit(Misdeed misdeed) {
        lastMisdeed_ = misdeed;
        ++misdeeds_[static_cast<size_t>(misdeed)];
        switch (misdeed) {
        case Misdeed::Garbage:
            device().setFault(sim::Fault::Garbage);
            break;
        case Misdeed::BinaryReply:
            device().setReply(pick(kQueries), randomBytes());
            break;
        case Misdeed::Overlong:
            device().setFault(sim::Fault::Overlong);
            break;
        case Misdeed::NoCarriageReturn:
            device().setFault(sim::Fault::NoCarriageReturn);
            break;
        case Misdeed::Late:
            device().setFault(sim::Fault::Late);
            break;
        case Misdeed::Silent:
            device().setFault(sim::Fault::Silent);
            break;
        case Misdeed::MutedQuery:
            device().silence(pick(kQueries));
            break;
        case Misdeed::WildValue: {
            const WildValue& wild = pick(kWildValues);
            device().setValue(wild.keyword, pick(wild.values));
            break;
        }
        case Misdeed::WildReply:
            device().setReply(pick(kQueries), pick(kWildReplies));
            break;
        case Misdeed::ErrorCode:
            device().setError(pick(kErrorCodes));
            break;
        case Misdeed::DeviceKey:
            device().pressKey();
            break;
        case Misdeed::PortLoss:
            device().disappear();
            break;
        case Misdeed::PortLossMidway:
            device().disappearAfter(between(1, 14));
            break;
        case Misdeed::OperatorDisconnect:
            if (connected()) {
                measured(Disconnect, [this] { operatorinput::click(widget(IDC_DISCONNECT)); });
                checkWindow("after Disconnect");
            }
            break;
        case Misdeed::Recovery:
        case Misdeed::Count:
            break;
        }
    }

    // A disconnected window is brought back as an operator would: sometimes
    // at once (the port may still be away, or the device still misbehaving),
    // always once the device is sane again.
    void bringBackIfDisconnected() {
        if (connected()) {
            return;
        }
        if (between(0, 2) == 0) {
            reconnectAsItIs();
        }
        if (!connected()) {
            reconnectSane();
        }
    }

    void printFigures(int seconds, unsigned seed, long rssWarm, long rssEnd, long peak) const {
        std::printf("\nSoak: %d s, seed %u, %ld rounds, %ld poll cycles, %ld reconnects, "
                    "%ld recoveries, %ld refused selections\n",
                    seconds, seed, rounds_, pollCycles_, reconnects_, recoveries_,
                    refusedSelections_);
        std::printf("Misdeeds:");
        for (size_t i = 0; i < misdeeds_.size(); ++i) {
            std::printf("%s %s %ld", i == 0 ? "" : ",", kMisdeedNames[i], misdeeds_[i]);
        }
        std::printf("\nMemory: RSS %ld KiB after warm-up, %ld KiB at the end, peak %ld KiB\n",
                    rssWarm, rssEnd, peak);
        for (const BlockMeter& m : meters_) {
            std::printf("Longest block, %-10s %6lld ms of %6d ms allowed (%ld calls)\n", m.name,
                        static_cast<long long>(m.longestMs), m.boundMs, m.calls);
        }
        std::fflush(stdout);
    }

    std::array<BlockMeter, MeterCount> meters_ = {{
        {"tick", kPollCycleBoundMs + kSchedulingAllowanceMs},
        {"connect", kConnectBoundMs + kSchedulingAllowanceMs},
        {"rescan", kPollCycleBoundMs + kSchedulingAllowanceMs},
        {"disconnect", kPollCycleBoundMs + kSchedulingAllowanceMs},
        {"events", kPollCycleBoundMs + kSchedulingAllowanceMs},
    }};
    std::mt19937 random_{soakSeed()};
    std::array<long, static_cast<size_t>(Misdeed::Count)> misdeeds_ = {};
    Misdeed lastMisdeed_ = Misdeed::Recovery;
    long rounds_ = 0;
    long pollCycles_ = 0;
    long reconnects_ = 0;
    long recoveries_ = 0;
    long refusedSelections_ = 0;
    long violations_ = 0;
};

TEST_F(SoakTest, HostileDeviceLeavesTheWindowSoundBoundedSteadyAndReconnectable) {
    const int seconds = soakSeconds();
    const qint64 warmUpMs = seconds * 1000 / 4;
    reconnectSane();
    checkWindow("after the first connect");

    QElapsedTimer clock;
    clock.start();
    long rssWarm = -1;
    while (clock.elapsed() < seconds * 1000) {
        ++rounds_;
        const Misdeed misdeed = drawMisdeed();
        if (misdeed == Misdeed::Recovery) {
            lastMisdeed_ = misdeed;
            ++misdeeds_[static_cast<size_t>(misdeed)];
            recover();
        } else {
            commit(misdeed);
        }
        const int ticks = between(1, 6);
        for (int i = 0; i < ticks && connected(); ++i) {
            soakTick();
        }
        // A spoiled reply mode lasts one round; muted and replaced replies stay
        // until a recovery, so that misdeeds combine.
        device().setFault(sim::Fault::None);
        bringBackIfDisconnected();
        // The simulator keeps every byte it received; the soak has no use for them.
        device().clearReceived();
        if (rssWarm < 0 && clock.elapsed() >= warmUpMs) {
            rssWarm = procStatusKiB("VmRSS");
        }
        if (HasFatalFailure()) {
            break;
        }
    }
    recover();
    const long rssEnd = procStatusKiB("VmRSS");
    const long peak = procStatusKiB("VmHWM");
    printFigures(seconds, soakSeed(), rssWarm, rssEnd, peak);

    EXPECT_EQ(violations_, 0);
    EXPECT_GT(pollCycles_, 0);
    for (const BlockMeter& m : meters_) {
        EXPECT_LE(m.longestMs, m.boundMs) << m.name;
    }
    ASSERT_GT(rssWarm, 0);
    // Under AddressSanitizer freed memory waits in quarantine and the resident
    // size grows by design; leaks are LeakSanitizer's to find there.
    if (!kAddressSanitizer) {
        EXPECT_LE(rssEnd - rssWarm, kMemorySlackKiB)
            << "resident memory grew from " << rssWarm << " KiB to " << rssEnd << " KiB";
    }
}

} // namespace
