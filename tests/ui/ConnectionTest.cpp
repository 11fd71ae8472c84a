#include "serial/SerialLink.h"
#include "settings/SettingsModel.h"
#include "support/PseudoTerminal.h"
#include "uisupport/DeviceWindowFixture.h"
#include "uisupport/OperatorInput.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <pwd.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using ConnectionTest = DeviceWindowFixture;

std::string versionReply(const std::string& number) {
    return "Nolvane Dispenser Firmware " + number + ",HW2";
}

// The bytes of the queries, each framed by carriage returns.
std::string framed(const std::vector<std::string>& queries) {
    std::string bytes;
    for (const std::string& query : queries) {
        bytes += "\r" + query + "\r";
    }
    return bytes;
}

// ---------------------------------------------------------------------------
// The queries of a connect, by firmware version and drop mode.

struct QueryCase {
    const char* firmware;
    int operatingMode;
    int dropMode;
    std::vector<std::string> queries;
    bool keyModeSelectorShown;
};

void PrintTo(const QueryCase& c, std::ostream* out) {
    *out << "firmware " << c.firmware << ", drop mode " << c.dropMode;
}

class ConnectQueries : public DeviceWindowFixture,
                       public ::testing::WithParamInterface<QueryCase> {};

TEST_P(ConnectQueries, SendsExactlyTheReadBackQueriesInOrder) {
    const QueryCase& c = GetParam();
    sim::Options options;
    options.versionReply = versionReply(c.firmware);
    options.operatingMode = c.operatingMode;
    options.dropMode = c.dropMode;
    startDevice(options);
    // Without the key-mode query the edit copy takes the device copy's key mode.
    context().deviceSettings.keyMode = KeyMode::FunctionOnLedOn;
    context().editSettings.keyMode = KeyMode::FunctionOffLedOff;

    selectPort("COM9");
    ASSERT_TRUE(device().waitForIdle());

    EXPECT_EQ(device().received(), framed(c.queries));
    EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Connected!");
    EXPECT_EQ(textOf(IDC_FIRMWARE_TEXT), versionReply(c.firmware));
    for (const ControlId id : {IDC_KEY_MODE, IDC_KEY_MODE_LABEL}) {
        EXPECT_EQ(!window().control(id)->isHidden(), c.keyModeSelectorShown) << id;
        EXPECT_EQ(enabled(id), c.keyModeSelectorShown) << id;
    }
    const bool keyModeAsked =
        std::find(c.queries.begin(), c.queries.end(), "?keymode") != c.queries.end();
    EXPECT_EQ(context().deviceSettings.keyMode,
              keyModeAsked ? KeyMode::FunctionOnLedOff : KeyMode::FunctionOnLedOn);
    EXPECT_EQ(context().editSettings.keyMode, context().deviceSettings.keyMode);
}

const std::vector<std::string> kUntilDropMode = {"?version", "?version", "?operatingmode",
                                                 "?dropmode"};

std::vector<std::string> queries(std::vector<std::string> head,
                                 const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

INSTANTIATE_TEST_SUITE_P(
    ByFirmwareAndDropMode, ConnectQueries,
    ::testing::Values(
        QueryCase{"1.06", 1, 1,
                  queries(kUntilDropMode, {"?dropnr", "?leadtime", "?interval", "?timebase",
                                           "?initsystem", "?inittime", "?dropctr"}),
                  false},
        QueryCase{"1.061", 1, 1,
                  queries(kUntilDropMode, {"?dropnr", "?leadtime", "?interval", "?timebase",
                                           "?initsystem", "?keymode", "?inittime", "?dropctr"}),
                  false},
        QueryCase{"1.07", 1, 1,
                  queries(kUntilDropMode, {"?dropnr", "?leadtime", "?interval", "?timebase",
                                           "?initsystem", "?keymode", "?inittime", "?dropctr"}),
                  true},
        QueryCase{"1.07", 1, 2,
                  queries(kUntilDropMode,
                          {"?intervalstate", "?dropnr", "?leadtime", "?interval", "?timebase",
                           "?initsystem", "?keymode", "?inittime", "?dropctr"}),
                  true},
        QueryCase{"1.07", 0, 0,
                  queries(kUntilDropMode, {"?dropnr", "?leadtime", "?interval", "?timebase",
                                           "?initsystem", "?keymode", "?inittime", "?dropctr"}),
                  true}));

// ---------------------------------------------------------------------------
// The window's layout after a connect, by drop mode.

struct LayoutCase {
    int operatingMode;
    int dropMode;
    const char* counterLabel;
    const char* counterTime;
    int dispenseModeItem;
    BitmapId intervalLamp;
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << "drop mode " << c.dropMode;
}

class ConnectLayout : public DeviceWindowFixture,
                      public ::testing::WithParamInterface<LayoutCase> {};

// Whether a control is enabled after a connect in drop mode 0, 1 and 2.
struct ControlState {
    ControlId id;
    bool enabledInMode[3];
};

const ControlState kControlStates[] = {
    {IDC_PORT_LIST, {false, false, false}},
    {IDC_DISCONNECT, {true, true, true}},
    {IDC_SEND_SETTINGS, {true, true, true}},
    {IDC_SAVE_SETTINGS, {true, true, true}},
    {IDC_FIRMWARE_TEXT, {true, true, true}},
    {IDC_FIRMWARE_LABEL, {true, true, true}},
    {IDC_SETTINGS_GROUP, {true, true, true}},
    {IDC_INIT_SYSTEM, {true, true, true}},
    {IDC_START, {true, true, true}},
    {IDC_STOP, {false, false, false}},
    {IDC_ZERO, {true, true, true}},
    {IDC_COUNTER_TIME, {true, true, true}},
    {IDC_COUNTER_LABEL, {true, true, true}},
    {IDC_COMMANDS_GROUP, {true, true, true}},
    {IDC_UPRIGHT_GROUP, {true, false, false}},
    {IDC_DROP_COUNT_LABEL, {true, false, false}},
    {IDC_DROP_COUNT, {true, false, false}},
    {IDC_MANUAL_GROUP, {false, true, false}},
    {IDC_PRESS_DURATION, {false, true, false}},
    {IDC_PRESS_DURATION_LABEL, {false, true, false}},
    {IDC_PRESS_DURATION_CALC, {false, true, false}},
    {IDC_MANUAL_LEAD_TIME, {false, true, false}},
    {IDC_MANUAL_LEAD_LABEL, {false, true, false}},
    {IDC_MANUAL_LEAD_CALC, {false, true, false}},
    {IDC_DISPENSE_MODE_LABEL, {false, true, true}},
    {IDC_DISPENSE_MODE, {false, true, true}},
    {IDC_TIMEBASE_LABEL, {false, true, true}},
    {IDC_INVERSE_GROUP, {false, true, true}},
    {IDC_TIMEBASE_1S, {false, true, true}},
    {IDC_TIMEBASE_100MS, {false, true, true}},
    {IDC_INTERVAL_GROUP, {false, false, true}},
    {IDC_INTERVAL_LEAD_TIME, {false, false, true}},
    {IDC_INTERVAL_LEAD_LABEL, {false, false, true}},
    {IDC_INTERVAL_LEAD_CALC, {false, false, true}},
    {IDC_INTERVAL_DISPENSE, {false, false, true}},
    {IDC_INTERVAL_DISPENSE_LABEL, {false, false, true}},
    {IDC_INTERVAL_DISPENSE_CALC, {false, false, true}},
    {IDC_IDLE_TIME, {false, false, true}},
    {IDC_IDLE_LABEL, {false, false, true}},
    {IDC_IDLE_CALC, {false, false, true}},
    {IDC_INTERVAL_DURATION, {false, false, true}},
    {IDC_INTERVAL_DURATION_LABEL, {false, false, true}},
    {IDC_DEVICE_TYPE, {false, false, false}},
    {IDC_FACTORY_SETTINGS, {false, false, false}},
};

TEST_P(ConnectLayout, EnablesTheControlsOfTheDropMode) {
    const LayoutCase& c = GetParam();
    sim::Options options;
    options.operatingMode = c.operatingMode;
    options.dropMode = c.dropMode;
    startDevice(options);
    ASSERT_TRUE(device().setValue("dropctr", "7"));

    selectPort("COM9");

    for (const ControlState& state : kControlStates) {
        EXPECT_EQ(enabled(state.id), state.enabledInMode[c.dropMode]) << "control " << state.id;
    }
    EXPECT_EQ(textOf(IDC_PORT_LIST), "COM9");
    EXPECT_EQ(textOf(IDC_COUNTER_LABEL), c.counterLabel);
    EXPECT_EQ(textOf(IDC_COUNTER), "7");
    EXPECT_EQ(textOf(IDC_COUNTER_TIME), c.counterTime);
    EXPECT_EQ(view().comboSelection(IDC_DISPENSE_MODE), c.dispenseModeItem);
    EXPECT_EQ(view().comboSelection(IDC_DEVICE_TYPE), c.operatingMode);
    EXPECT_EQ(view().picture(IDC_INTERVAL_LED), c.intervalLamp);
    EXPECT_FALSE(checked(IDC_START));
    EXPECT_EQ(view().picture(IDC_LED_UNSENT), BitmapId::IDB_LED_GREY_SMALL);
    EXPECT_EQ(view().picture(IDC_LED_UNSAVED), BitmapId::IDB_LED_GREY_SMALL);
    EXPECT_EQ(view().picture(IDC_LED_SAVED), BitmapId::IDB_LED_GREEN_SMALL);
    EXPECT_TRUE(window().isStatusTimerRunning());
    EXPECT_EQ(context().appState.pollHoldoff, 3);
    EXPECT_EQ(context().editSettings.dropMode, DropMode{c.dropMode});
    EXPECT_EQ(context().editSettings.operatingMode, OperatingMode{c.operatingMode});
}

INSTANTIATE_TEST_SUITE_P(
    DropModes, ConnectLayout,
    ::testing::Values(
        LayoutCase{0, 0, "Counter", "Drops", 0, BitmapId::IDB_LED_GREY},
        LayoutCase{1, 1, "Dispensing duration", "x 1.0 s = 7.0 s", 0, BitmapId::IDB_LED_GREY},
        LayoutCase{1, 2, "Dispensing duration", "x 1.0 s = 7.0 s", 1, BitmapId::IDB_LED_GREEN}));

// ---------------------------------------------------------------------------

TEST_F(ConnectionTest, ReadBackFillsBothCopiesAndEveryField) {
    startDevice();
    for (const auto& [keyword, value] :
         std::vector<std::pair<std::string, std::string>>{{"dropnr", "25"},
                                                          {"leadtime", "4"},
                                                          {"interval", "60 15"},
                                                          {"timebase", "0.1"},
                                                          {"initsystem", "1"},
                                                          {"inittime", "12"},
                                                          {"keymode", "2"},
                                                          {"dropctr", "33"}}) {
        ASSERT_TRUE(device().setValue(keyword, value)) << keyword;
    }

    selectPort("COM9");

    EXPECT_EQ(textOf(IDC_PRESS_DURATION), "25");
    EXPECT_EQ(textOf(IDC_DROP_COUNT), "25");
    EXPECT_EQ(textOf(IDC_PRESS_DURATION_CALC), "x 0.1 s = 2.5 s");
    EXPECT_EQ(textOf(IDC_MANUAL_LEAD_TIME), "4");
    EXPECT_EQ(textOf(IDC_INTERVAL_LEAD_TIME), "4");
    EXPECT_EQ(textOf(IDC_INTERVAL_DISPENSE), "15");
    EXPECT_EQ(textOf(IDC_IDLE_TIME), "41");
    EXPECT_EQ(textOf(IDC_IDLE_CALC), "x 0.1 s = 4.1 s");
    EXPECT_EQ(textOf(IDC_INTERVAL_DURATION), "6.0 s");
    EXPECT_FALSE(checked(IDC_TIMEBASE_1S));
    EXPECT_TRUE(checked(IDC_TIMEBASE_100MS));
    EXPECT_TRUE(checked(IDC_INIT_SYSTEM));
    EXPECT_EQ(textOf(IDC_INIT_SYSTEM), "System initialisation (12 s)");
    EXPECT_EQ(view().comboSelection(IDC_KEY_MODE), 2);
    EXPECT_EQ(textOf(IDC_COUNTER), "33");
    EXPECT_EQ(textOf(IDC_COUNTER_TIME), "x 0.1 s = 3.3 s");

    const DeviceSettings expected{
        25, DropMode::Manual,          60, 15, 4, OperatingMode::Inverse, 1,
        12, KeyMode::FunctionOffLedOn, 0.1};
    const DeviceSettings* const copies[] = {&context().deviceSettings, &context().editSettings};
    for (const DeviceSettings* copy : copies) {
        EXPECT_EQ(copy->dropNr, expected.dropNr);
        EXPECT_EQ(copy->dropMode, expected.dropMode);
        EXPECT_EQ(copy->interval, expected.interval);
        EXPECT_EQ(copy->intervalDispense, expected.intervalDispense);
        EXPECT_EQ(copy->leadTime, expected.leadTime);
        EXPECT_EQ(copy->operatingMode, expected.operatingMode);
        EXPECT_EQ(copy->initSystem, expected.initSystem);
        EXPECT_EQ(copy->initTime, expected.initTime);
        EXPECT_EQ(copy->keyMode, expected.keyMode);
        EXPECT_EQ(copy->timeBase, expected.timeBase);
    }
    EXPECT_EQ(context().editSettings.idleTime, 41);
    EXPECT_EQ(context().deviceFacts.dropCounter, 33);
    EXPECT_DOUBLE_EQ(context().deviceFacts.firmwareVersion, 1.07);
}

TEST_F(ConnectionTest, TimeBaseOutsideTheKnownPairLeavesTheRadiosButScalesTheDisplays) {
    startDevice();
    ASSERT_TRUE(device().setValue("timebase", "0.5"));

    selectPort("COM9");

    EXPECT_FALSE(checked(IDC_TIMEBASE_1S));
    EXPECT_FALSE(checked(IDC_TIMEBASE_100MS));
    EXPECT_EQ(context().deviceSettings.timeBase, 0.5);
    EXPECT_EQ(textOf(IDC_PRESS_DURATION_CALC), "x 0.5 s = 5.0 s");
    EXPECT_EQ(textOf(IDC_INTERVAL_DURATION), "10.0 s");
}

TEST_F(ConnectionTest, IntervalLampShowsWhetherTheDevicesIntervalFits) {
    sim::Options options;
    options.dropMode = 2;
    startDevice(options);
    const struct {
        const char* interval;
        BitmapId lamp;
    } cases[] = {
        {"6000 10", BitmapId::IDB_LED_GREEN},
        {"6001 10", BitmapId::IDB_LED_RED},
        {"0 10", BitmapId::IDB_LED_RED},
        {"1 1", BitmapId::IDB_LED_GREEN},
    };
    ASSERT_TRUE(device().setValue("leadtime", "0"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        ASSERT_TRUE(device().setValue("interval", c.interval));
        selectPort("COM9");
        EXPECT_EQ(view().picture(IDC_INTERVAL_LED), c.lamp);
        window().OnDisconnect();
    }
}

TEST_F(ConnectionTest, IntervalRunGoingOnAtConnectIsShownRunningWithItsSettingsLocked) {
    sim::Options options;
    options.dropMode = 2;
    startDevice(options);
    ASSERT_TRUE(device().setValue("intervalstate", "1"));

    selectPort("COM9");

    EXPECT_TRUE(checked(IDC_START));
    EXPECT_TRUE(enabled(IDC_STOP));
    for (const ControlId id :
         {IDC_SEND_SETTINGS, IDC_SAVE_SETTINGS, IDC_DISPENSE_MODE, IDC_TIMEBASE_1S,
          IDC_TIMEBASE_100MS, IDC_INTERVAL_LEAD_TIME, IDC_IDLE_TIME, IDC_INTERVAL_DISPENSE}) {
        EXPECT_FALSE(enabled(id)) << "control " << id;
    }
    EXPECT_TRUE(enabled(IDC_INTERVAL_GROUP));
    EXPECT_TRUE(enabled(IDC_DISCONNECT));
}

TEST_F(ConnectionTest, BadSelectionShowsTheErrorBoxAndSendsNothing) {
    startDevice();
    // Entries the port scan did not make carry no port number, whatever their
    // text says.
    for (const char* entry : {"", "COM0", "COMX", "USB9", "COM-3", "COM99999999999", "COM9 "}) {
        SCOPED_TRACE(entry);
        messageBoxes.clear();
        if (*entry != '\0') {
            view().comboAdd(IDC_PORT_LIST, entry);
        }
        selectPort(entry);

        ASSERT_EQ(messageBoxes.boxes().size(), 1u);
        EXPECT_EQ(messageBoxes.boxes()[0].title, "Error");
        EXPECT_EQ(messageBoxes.boxes()[0].text, "Error in the selection of the COM port!");
        EXPECT_EQ(messageBoxes.boxes()[0].icon, QMessageBox::Critical);
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Select COM port...");
        EXPECT_TRUE(enabled(IDC_PORT_LIST));
        EXPECT_FALSE(context().serialLink.isOpen());
    }
    EXPECT_TRUE(device().received().empty());
}

TEST_F(ConnectionTest, NothingAttachedIsNotFoundAndTheChannelIsClosed) {
    startDevice();
    PseudoTerminal silent;
    ASSERT_TRUE(silent.isValid());
    ASSERT_TRUE(silent.linkAs(QDir(devices().directory()).filePath("ttyUSB1")));
    window().OnPortListDropDown();

    selectPort("COM10");

    EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Nolvane not found!");
    EXPECT_EQ(silent.receive(11, 1000), QByteArray("\r?version\r"));
    EXPECT_TRUE(silent.receive(1, 100).isEmpty());
    EXPECT_TRUE(enabled(IDC_PORT_LIST));
    EXPECT_FALSE(enabled(IDC_DISCONNECT));
    EXPECT_FALSE(context().serialLink.isOpen());
    EXPECT_FALSE(window().isStatusTimerRunning());
    EXPECT_EQ(textOf(IDC_FIRMWARE_TEXT), "");
}

TEST_F(ConnectionTest, WrongProductNameIsNotFoundButItsReplyIsShown) {
    startDevice();
    device().setReply("?version", "Varnex Dispenser Firmware 1.07");

    selectPort("COM9");
    ASSERT_TRUE(device().waitForIdle());

    EXPECT_EQ(device().commands(), std::vector<std::string>{"?version"});
    EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Nolvane not found!");
    EXPECT_EQ(textOf(IDC_FIRMWARE_TEXT), "Varnex Dispenser Firmware 1.07");
    EXPECT_TRUE(enabled(IDC_PORT_LIST));
    EXPECT_FALSE(context().serialLink.isOpen());
    EXPECT_FALSE(window().isStatusTimerRunning());
}

TEST_F(ConnectionTest, PortThatCannotBeOpenedSaysWhyInTheTooltip) {
    const struct {
        int language;
        const char* connectionError;
        const char* reasonPrefix;
    } cases[] = {
        {kEnglish, "Connection error!", "The port could not be opened: "},
        {kGerman, "Verbindungsfehler!", "Die Schnittstelle ließ sich nicht öffnen: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        startDevice({}, c.language);
        device().disappear();

        selectPort("COM9");

        EXPECT_EQ(textOf(IDC_STATUS_TEXT), c.connectionError);
        ASSERT_FALSE(context().serialLink.lastOpenFailure().error.isEmpty());
        EXPECT_EQ(toolTipOf(IDC_STATUS_TEXT),
                  c.reasonPrefix + context().serialLink.lastOpenFailure().error.toStdString());
        EXPECT_TRUE(enabled(IDC_PORT_LIST));
        EXPECT_FALSE(context().serialLink.isOpen());
        EXPECT_FALSE(window().isStatusTimerRunning());

        // The next successful open clears the explanation.
        ASSERT_TRUE(device().reappear());
        selectPort("COM9");
        EXPECT_TRUE(window().isStatusTimerRunning());
        EXPECT_EQ(toolTipOf(IDC_STATUS_TEXT), "");
    }
}

// Root opens every device whatever its mode. So that a test run by root sees
// a refusal, it takes the user and group ids of nobody for the open, keeping
// root as the saved ids to return to; the device directory is opened up so
// that nobody reaches the link in it.
class AsNobodyWhenRoot {
public:
    explicit AsNobodyWhenRoot(const QString& deviceDirectory) {
        if (::geteuid() != 0) {
            return;
        }
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) {
            return;
        }
        QFile::setPermissions(deviceDirectory, QFile::permissions(deviceDirectory) |
                                                   QFile::ExeOther | QFile::ReadOther);
        switched_ = ::setresgid(nobody->pw_gid, nobody->pw_gid, 0) == 0 &&
                    ::setresuid(nobody->pw_uid, nobody->pw_uid, 0) == 0;
    }
    ~AsNobodyWhenRoot() {
        if (switched_) {
            EXPECT_EQ(::setresuid(0, 0, 0), 0);
            EXPECT_EQ(::setresgid(0, 0, 0), 0);
        }
    }
    AsNobodyWhenRoot(const AsNobodyWhenRoot&) = delete;
    AsNobodyWhenRoot& operator=(const AsNobodyWhenRoot&) = delete;

    // Whether the open runs without root's rights.
    bool unprivileged() const { return switched_ || ::geteuid() != 0; }

private:
    bool switched_ = false;
};

// Joining the group that owns the device helps only when the device's mode
// lets that group read and write it.
TEST_F(ConnectionTest, RefusedPermissionNamesTheRemedyThatFitsTheDevicesMode) {
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    const QFile::Permissions group = QFile::ReadGroup | QFile::WriteGroup;
    const struct {
        const char* what;
        int language;
        QFile::Permissions mode;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"group may read and write (0660)",
         kEnglish,
         owner | group,
         {"The port could not be opened: ", "member of the group \"%g\"",
          "sudo usermod -aG %g $USER", "log out and in again"},
         {"udev"}},
        {"only the owner may (0600)",
         kEnglish,
         owner,
         {"The port could not be opened: ",
          "The permissions of %p do not let its group \"%g\" read and write it",
          "a udev rule or the administrator must grant that group read and write access"},
         {"usermod", "member of the group"}},
        {"only the owner may (0600), German",
         kGerman,
         owner,
         {"Die Schnittstelle ließ sich nicht öffnen: ",
          "Die Zugriffsrechte von %p erlauben der Gruppe \"%g\" nicht",
          "eine udev-Regel oder der Administrator"},
         {"usermod", "Mitglied der Gruppe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startDevice({}, c.language);
        const QString slave = QString::fromStdString(device().slavePath());
        QFile file(slave);
        const QFile::Permissions before = file.permissions();
        // A test run by another user owns the pseudo-terminal itself; without
        // the owner's bits only the group's are left as the case gives them.
        ASSERT_TRUE(file.setPermissions(::geteuid() == 0 ? c.mode : c.mode & ~owner));
        {
            AsNobodyWhenRoot operatorIds(devices().directory());
            if (!operatorIds.unprivileged()) {
                file.setPermissions(before);
                GTEST_SKIP() << "no user nobody to run the refused open as";
            }
            selectPort("COM9");
        }
        file.setPermissions(before);

        EXPECT_EQ(textOf(IDC_STATUS_TEXT),
                  c.language == kGerman ? "Verbindungsfehler!" : "Connection error!");
        EXPECT_TRUE(context().serialLink.lastOpenFailure().permissionDenied);
        const std::string tip = toolTipOf(IDC_STATUS_TEXT);
        const QString path = devices().portPath();
        const QString groupName = QFileInfo(slave).group();
        for (const std::string& part : c.present) {
            const std::string expected = QString::fromStdString(part)
                                             .replace(QStringLiteral("%g"), groupName)
                                             .replace(QStringLiteral("%p"), path)
                                             .toStdString();
            EXPECT_NE(tip.find(expected), std::string::npos) << expected << "\n" << tip;
        }
        for (const std::string& part : c.absent) {
            EXPECT_EQ(tip.find(part), std::string::npos) << part << "\n" << tip;
        }
    }
}

// Replies carry no tag, so a query left unanswered, or answered after its
// wait, would shift the values of every later query by one. The read-back is
// then repeated once; a device that still misses an answer ends the connect
// with "Connection error!" instead of a window of wrong values shown as saved.
TEST_F(ConnectionTest, ReadBackWithAMissingAnswerIsRepeatedThenRefused) {
    const struct {
        const char* name;
        const char* query;
        std::function<void(sim::Simulator&)> misbehave;
        bool onlyOnce;
    } cases[] = {
        {"muted ?leadtime", "?leadtime", [](sim::Simulator& d) { d.silence("?leadtime"); }, false},
        {"muted ?dropmode", "?dropmode", [](sim::Simulator& d) { d.silence("?dropmode"); }, false},
        {"?interval 350 ms late", "?interval",
         [](sim::Simulator& d) { d.delayReply("?interval", 350); }, false},
        {"?interval late once", "?interval",
         [](sim::Simulator& d) { d.delayReply("?interval", 350); }, true},
        {"?timebase late once", "?timebase",
         [](sim::Simulator& d) { d.delayReply("?timebase", 350); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice();
        ASSERT_TRUE(device().setValue("leadtime", "10"));
        ASSERT_TRUE(device().setValue("interval", "60 20"));
        c.misbehave(device());
        device().clearReceived();
        // The device behaves again once it has seen the query the first time.
        std::atomic<bool> stop = false;
        std::thread mend;
        if (c.onlyOnce) {
            mend = std::thread([&] {
                while (!stop) {
                    const std::vector<std::string> sent = device().commands();
                    if (std::count(sent.begin(), sent.end(), c.query) > 0) {
                        device().delayReply(c.query, 0);
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        }

        selectPort("COM9");
        stop = true;
        if (mend.joinable()) {
            mend.join();
        }
        ASSERT_TRUE(device().waitForIdle());

        const std::vector<std::string> sent = device().commands();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), c.query), 2);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "?version"), 3);
        if (c.onlyOnce) {
            EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Connected!");
            EXPECT_TRUE(enabled(IDC_DISCONNECT));
            EXPECT_TRUE(checked(IDC_TIMEBASE_1S));
            EXPECT_EQ(context().deviceSettings.timeBase, 1.0);
            EXPECT_EQ(context().deviceSettings.interval, 60u);
            EXPECT_EQ(context().deviceSettings.intervalDispense, 20u);
            EXPECT_EQ(textOf(IDC_MANUAL_LEAD_TIME), "10");
            EXPECT_EQ(context().deviceSettings.initTime, 30);
            EXPECT_EQ(view().picture(IDC_LED_SAVED), BitmapId::IDB_LED_GREEN_SMALL);
        } else {
            EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Connection error!");
            EXPECT_NE(toolTipOf(IDC_STATUS_TEXT).find("did not answer every query"),
                      std::string::npos)
                << toolTipOf(IDC_STATUS_TEXT);
            EXPECT_TRUE(enabled(IDC_PORT_LIST));
            EXPECT_FALSE(enabled(IDC_DISCONNECT));
            EXPECT_FALSE(enabled(IDC_SEND_SETTINGS));
            EXPECT_FALSE(enabled(IDC_SAVE_SETTINGS));
            EXPECT_FALSE(window().isStatusTimerRunning());
            EXPECT_FALSE(context().serialLink.isOpen());
            EXPECT_EQ(view().picture(IDC_LED_SAVED), BitmapId::IDB_LED_GREY_SMALL);
        }
    }
}

TEST_F(ConnectionTest, PortLostDuringTheReadBackEndsDisconnectedWithConnectionError) {
    startDevice();
    device().disappearAfter(5);

    selectPort("COM9");

    EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Connection error!");
    EXPECT_EQ(textOf(IDC_PORT_LIST), "Select port...");
    EXPECT_TRUE(enabled(IDC_PORT_LIST));
    EXPECT_FALSE(enabled(IDC_DISCONNECT));
    EXPECT_FALSE(enabled(IDC_START));
    EXPECT_FALSE(window().isStatusTimerRunning());
    EXPECT_FALSE(context().serialLink.isOpen());
    EXPECT_EQ(device().commands().size(), 5u);
}

TEST_F(ConnectionTest, DisconnectGreysTheWindowButKeepsItsValues) {
    sim::Options options;
    options.dropMode = 2;
    startDevice(options);
    selectPort("COM9");
    view().show(IDC_SERVICE_GROUP, true);
    view().enable(IDC_SERVICE_GROUP, true);
    context().appState.settingsSaved = false;

    window().OnDisconnect();

    EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Disconnected!");
    EXPECT_EQ(textOf(IDC_PORT_LIST), "Select port...");
    EXPECT_TRUE(enabled(IDC_PORT_LIST));
    EXPECT_TRUE(enabled(IDC_EXIT));
    for (const ControlState& state : kControlStates) {
        if (state.id != IDC_PORT_LIST) {
            EXPECT_FALSE(enabled(state.id)) << "control " << state.id;
        }
    }
    for (const ControlId id :
         {IDC_DEVICE_TYPE_LABEL, IDC_DEVICE_TYPE, IDC_SERVICE_GROUP, IDC_FACTORY_SETTINGS}) {
        EXPECT_TRUE(window().control(id)->isHidden()) << "control " << id;
    }
    EXPECT_FALSE(window().control(IDC_KEY_MODE)->isHidden());
    for (const ControlId id : {IDC_LED_UNSENT, IDC_LED_UNSAVED, IDC_LED_SAVED}) {
        EXPECT_EQ(view().picture(id), BitmapId::IDB_LED_GREY_SMALL) << "control " << id;
    }
    EXPECT_EQ(view().picture(IDC_INTERVAL_LED), BitmapId::IDB_LED_GREY);
    EXPECT_EQ(textOf(IDC_IDLE_TIME), "13");
    EXPECT_EQ(view().comboSelection(IDC_DISPENSE_MODE), 1);
    EXPECT_FALSE(context().appState.settingsSaved);
    EXPECT_TRUE(context().appState.firstHoldoff);
    EXPECT_EQ(context().appState.shownError, 99);
    EXPECT_FALSE(window().isStatusTimerRunning());
    EXPECT_FALSE(context().serialLink.isOpen());
}

TEST_F(ConnectionTest, ExitClosesTheChannelAndEndsTheDialogWithOk) {
    startDevice();
    selectPort("COM9");

    window().OnExit();

    EXPECT_FALSE(window().isStatusTimerRunning());
    EXPECT_FALSE(context().serialLink.isOpen());
    EXPECT_EQ(window().result(), QDialog::Accepted);
}

// The name of the control that has the keyboard focus ("IDD_MAIN" for the
// window itself); an editable combo box's edit field stands for the combo box.
std::string focusName() {
    QWidget* focus = QApplication::focusWidget();
    while (focus != nullptr && focus->objectName().isEmpty()) {
        focus = focus->parentWidget();
    }
    return focus != nullptr ? focus->objectName().toStdString() : "(none)";
}

// Qt would hand the focus of a control that a handler disables to the next
// control, where the operator's next Enter or Space acts: after a connect on
// Exit (the program ends), after Send or Stop on Zero (the counter is lost).
// The window keeps the keyboard inert instead, and Tab goes on from the
// control that had the focus.
TEST_F(ConnectionTest, KeysActOnNothingWhereAHandlerDisabledTheFocusedControl) {
    const struct {
        const char* name;
        std::function<void()> act;
        const char* tabTarget;
    } cases[] = {
        {"connect from the port list",
         [this] {
             widget(IDC_PORT_LIST)->setFocus();
             operatorinput::choose(widget<QComboBox>(IDC_PORT_LIST), 0);
         },
         "IDC_DISCONNECT"},
        {"click Send",
         [this] {
             connectAndPassHoldoff();
             operatorinput::click(widget(IDC_SEND_SETTINGS));
         },
         "IDC_ZERO"},
        {"click Stop during a run",
         [this] {
             connectAndPassHoldoff();
             pollOnce();
             operatorinput::click(widget(IDC_START));
             operatorinput::click(widget(IDC_STOP));
         },
         "IDC_ZERO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice();
        c.act();
        ASSERT_TRUE(device().waitForIdle());
        EXPECT_EQ(focusName(), "IDD_MAIN");

        device().clearReceived();
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            QTest::keyClick(QApplication::focusWidget(), key);
        }
        ASSERT_TRUE(device().waitForIdle());
        EXPECT_TRUE(window().isVisible());
        EXPECT_EQ(device().received(), "");
        EXPECT_TRUE(context().serialLink.isOpen());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(focusName(), c.tabTarget);
    }
}

// Only a choice in the open list selects a port: text typed into the list's
// edit field connects neither on Tab nor on Enter, and Enter does not go on to
// act on another control.
TEST_F(ConnectionTest, TypedPortNameConnectsNothing) {
    startDevice();
    auto* list = widget<QComboBox>(IDC_PORT_LIST);
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Enter");
        list->setFocus();
        QTest::keyClick(list->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(list->lineEdit(), QStringLiteral("COM9"));
        QTest::keyClick(list->lineEdit(), key);
        ASSERT_TRUE(device().waitForIdle());
        EXPECT_TRUE(device().commands().empty());
        EXPECT_FALSE(context().serialLink.isOpen());
        EXPECT_TRUE(window().isVisible());
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Select COM port...");
    }
}

} // namespace

// The version line is shown whole: a NUL inside does not end it, and it is
// shown escaped, as every other control character of the line.
TEST_F(ConnectionTest, FirmwareLineIsShownWholeWithItsNulEscaped) {
    sim::Options options;
    options.versionReply = std::string("Nolvane Dispenser Firmware 1.07,HW2\0-rev\x1b", 41);
    startDevice(options);
    selectPort("COM9");
    EXPECT_EQ(textOf(IDC_FIRMWARE_TEXT), "Nolvane Dispenser Firmware 1.07,HW2\\x00-rev\\x1b");
    EXPECT_EQ(context().deviceFacts.firmwareText, options.versionReply);
}
