#include "settings/SettingsModel.h"
#include "ui/ServiceKeyFilter.h"
#include "uisupport/DeviceWindowFixture.h"
#include "uisupport/ExpectedControlGroups.h"
#include "uisupport/OperatorInput.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Controls = std::vector<ControlId>;

const Controls kPanel = {IDC_DEVICE_TYPE_LABEL, IDC_DEVICE_TYPE, IDC_SERVICE_GROUP,
                         IDC_FACTORY_SETTINGS};

constexpr int kUprightItem = 0;
constexpr int kInverseItem = 1;

const Qt::Key kServiceKey = static_cast<Qt::Key>(Qt::Key_A + (kServiceKeyLetter - 'A'));

class ServicePanelTest : public DeviceWindowFixture {
protected:
    void connectTo(int operatingMode, int dropMode) {
        sim::Options options;
        options.operatingMode = operatingMode;
        options.dropMode = dropMode;
        startDevice(options);
        connectAndPassHoldoff();
    }
    void pressServiceKey(QWidget* target, Qt::KeyboardModifiers modifiers = Qt::AltModifier) {
        QTest::keyClick(target, kServiceKey, modifiers);
    }
    void pressServiceKey() { pressServiceKey(&window()); }
    bool hasCommand(const std::string& command) const {
        const std::vector<std::string> commands = device().commands();
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    }
    // Every control of the panel shown and enabled, or every one hidden and
    // disabled.
    void expectPanel(bool shown) {
        for (const ControlId id : kPanel) {
            EXPECT_EQ(window().control(id)->isVisible(), shown) << "control " << id;
            EXPECT_EQ(enabled(id), shown) << "control " << id;
        }
    }
    void chooseDeviceType(int item) {
        operatorinput::choose(widget<QComboBox>(IDC_DEVICE_TYPE), item);
    }
    void expectLayout(DropMode layout) {
        for (const expected::PanelControl& control : expected::kPanelControls) {
            EXPECT_EQ(enabled(control.id), control.enabledIn(layout)) << "control " << control.id;
        }
    }
    std::string received() {
        EXPECT_TRUE(device().waitForIdle());
        const std::string bytes = device().received();
        device().clearReceived();
        return bytes;
    }
};

TEST_F(ServicePanelTest, ServiceKeyTogglesThePanelOnlyWithAlt) {
    connectTo(1, 1);
    QWidget* field = widget(IDC_PRESS_DURATION);
    const struct {
        const char* name;
        QWidget* target;
        Qt::KeyboardModifiers modifiers;
        bool shownAfter;
    } presses[] = {
        {"Alt at the window", &window(), Qt::AltModifier, true},
        {"Alt at a field", field, Qt::AltModifier, false},
        {"the letter alone at a field", field, Qt::NoModifier, false},
        {"the letter alone at the window", &window(), Qt::NoModifier, false},
        {"Alt with Shift", &window(), Qt::AltModifier | Qt::ShiftModifier, true},
        {"Alt with Ctrl", field, Qt::AltModifier | Qt::ControlModifier, false},
    };
    expectPanel(false);
    for (const auto& press : presses) {
        SCOPED_TRACE(press.name);
        pressServiceKey(press.target, press.modifiers);
        expectPanel(press.shownAfter);
        EXPECT_EQ(context().appState.serviceToggle, !press.shownAfter);
    }
    EXPECT_EQ(textOf(IDC_PRESS_DURATION), "10");
    EXPECT_TRUE(device().received().empty());
}

TEST_F(ServicePanelTest, HeldServiceKeyTogglesWithEveryRepeat) {
    connectTo(1, 1);
    for (int press = 0; press < 5; ++press) {
        SCOPED_TRACE(press);
        QKeyEvent event(QEvent::KeyPress, kServiceKey, Qt::AltModifier, QString(), press > 0);
        QApplication::sendEvent(&window(), &event);
        expectPanel(press % 2 == 0);
    }
}

TEST_F(ServicePanelTest, ServiceKeyIsSwallowedWhileDisconnected) {
    startDevice();
    pressServiceKey();
    expectPanel(false);
    EXPECT_TRUE(context().appState.serviceToggle);

    connectDevice();
    pressServiceKey();
    expectPanel(true);
}

// A disconnect hides the panel but keeps the toggle: after reconnecting, the
// first press changes nothing visible and the second shows the panel.
TEST_F(ServicePanelTest, PanelShownAtADisconnectNeedsTwoPressesAfterReconnecting) {
    connectTo(1, 1);
    pressServiceKey();
    expectPanel(true);

    operatorinput::click(widget(IDC_DISCONNECT));
    expectPanel(false);
    EXPECT_FALSE(context().appState.serviceToggle);
    pressServiceKey();
    EXPECT_FALSE(context().appState.serviceToggle);

    connectDevice();
    pressServiceKey();
    expectPanel(false);
    EXPECT_TRUE(context().appState.serviceToggle);
    pressServiceKey();
    expectPanel(true);
}

TEST_F(ServicePanelTest, DeviceTypeLaysOutTheWindowAndResetsTheCounter) {
    enum class Layout { Upright, Manual, Interval };
    const struct {
        const char* name;
        int operatingMode;
        int dropMode;
        const char* deviceInterval; // nullptr: the device's own
        std::vector<int> choices;
        Layout layout;
        BitmapId lamp;
    } cases[] = {
        {"inverse from an upright device",
         0,
         0,
         nullptr,
         {kInverseItem},
         Layout::Manual,
         BitmapId::IDB_LED_GREY},
        {"inverse with the device in manual mode",
         1,
         1,
         nullptr,
         {kUprightItem, kInverseItem},
         Layout::Manual,
         BitmapId::IDB_LED_GREY},
        {"inverse with the device in interval mode",
         1,
         2,
         nullptr,
         {kUprightItem, kInverseItem},
         Layout::Interval,
         BitmapId::IDB_LED_GREEN},
        {"inverse with the device's interval out of range",
         1,
         2,
         "6001 5",
         {kUprightItem, kInverseItem},
         Layout::Interval,
         BitmapId::IDB_LED_RED},
        {"upright from an inverse device",
         1,
         2,
         nullptr,
         {kUprightItem},
         Layout::Upright,
         BitmapId::IDB_LED_GREY},
        {"upright again",
         0,
         0,
         nullptr,
         {kUprightItem, kUprightItem},
         Layout::Upright,
         BitmapId::IDB_LED_GREY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Options options;
        options.operatingMode = c.operatingMode;
        options.dropMode = c.dropMode;
        startDevice(options);
        ASSERT_TRUE(device().setValue("dropctr", "42"));
        if (c.deviceInterval) {
            ASSERT_TRUE(device().setValue("interval", c.deviceInterval));
        }
        connectAndPassHoldoff();
        pressServiceKey();

        for (const int choice : c.choices) {
            chooseDeviceType(choice);
            // Every choice resets the device's counter and sends nothing else.
            EXPECT_EQ(received(), "\r!dropctr 0\r");
        }

        const bool upright = c.layout == Layout::Upright;
        EXPECT_EQ(context().editSettings.operatingMode,
                  upright ? OperatingMode::Upright : OperatingMode::Inverse);
        EXPECT_EQ(context().editSettings.dropMode, DropMode{static_cast<int>(c.layout)});
        expectLayout(upright                      ? DropMode::Drops
                     : c.layout == Layout::Manual ? DropMode::Manual
                                                  : DropMode::Interval);
        EXPECT_EQ(view().picture(IDC_INTERVAL_LED), c.lamp);
        EXPECT_EQ(textOf(IDC_COUNTER_LABEL), upright ? "Counter" : "Dispensing duration");
        EXPECT_EQ(textOf(IDC_COUNTER_TIME), upright ? "Drops" : "x 1.0 s = 42.0 s");
        if (!upright) {
            EXPECT_EQ(view().comboSelection(IDC_DISPENSE_MODE), c.layout == Layout::Manual ? 0 : 1);
        }
        // The type itself reaches the device only with the next transfer.
        EXPECT_EQ(device().state().operatingMode, c.operatingMode);
        EXPECT_EQ(device().state().counter, 0);
        EXPECT_EQ(context().deviceSettings.operatingMode, OperatingMode{c.operatingMode});
    }
}

TEST_F(ServicePanelTest, ChosenDeviceTypeReachesTheDeviceWithTheNextSend) {
    connectTo(0, 0);
    pressServiceKey();
    chooseDeviceType(kInverseItem);
    pollOnce();
    EXPECT_EQ(view().picture(IDC_LED_UNSENT), BitmapId::IDB_LED_RED_SMALL);
    device().clearReceived();

    operatorinput::click(widget(IDC_SEND_SETTINGS));

    EXPECT_TRUE(messageBoxes.boxes().empty());
    const std::vector<std::string> commands = device().commands();
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[0], "!operatingmode 1");
    EXPECT_EQ(commands[3], "!dropmode 1");
    EXPECT_EQ(device().state().operatingMode, 1);
    EXPECT_EQ(device().state().dropMode, 1);
    tick(2);
    pollOnce();
    EXPECT_EQ(view().picture(IDC_LED_UNSENT), BitmapId::IDB_LED_GREY_SMALL);
}

TEST_F(ServicePanelTest, FactoryResetComesBackConnectedWithTheFactoryValues) {
    // The reconnection must find the connected port selected, also with a
    // port list that gives up its selection to show the disconnected text.
    for (const bool listDropsSelection : {false, true}) {
        SCOPED_TRACE(listDropsSelection ? "list drops its selection" : "list keeps its selection");
        sim::Options options;
        options.operatingMode = 1;
        options.dropMode = 2;
        startDevice(options);
        for (const auto& [keyword, value] : {std::pair{"dropnr", "77"},
                                             {"leadtime", "9"},
                                             {"interval", "300 40"},
                                             {"timebase", "0.1"}}) {
            ASSERT_TRUE(device().setValue(keyword, value));
        }
        connectAndPassHoldoff();
        ASSERT_EQ(textOf(IDC_PRESS_DURATION), "77");
        pressServiceKey();
        const int portItem = view().comboSelection(IDC_PORT_LIST);
        ASSERT_GE(portItem, 0);
        auto* portList = widget<QComboBox>(IDC_PORT_LIST);
        if (listDropsSelection) {
            QObject::connect(portList, &QComboBox::editTextChanged, portList,
                             [portList](const QString& text) {
                                 if (text == "Select port...") {
                                     portList->setCurrentIndex(-1);
                                 }
                             });
        }

        operatorinput::click(widget(IDC_FACTORY_SETTINGS));

        EXPECT_TRUE(device().waitForIdle());
        const std::vector<std::string> expected = {"!firmwaredefaults 1",
                                                   "?version",
                                                   "?version",
                                                   "?operatingmode",
                                                   "?dropmode",
                                                   "?dropnr",
                                                   "?leadtime",
                                                   "?interval",
                                                   "?timebase",
                                                   "?initsystem",
                                                   "?keymode",
                                                   "?inittime",
                                                   "?dropctr"};
        EXPECT_EQ(device().commands(), expected);
        EXPECT_TRUE(messageBoxes.boxes().empty());
        EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Connected!");
        EXPECT_TRUE(window().isStatusTimerRunning());
        EXPECT_TRUE(enabled(IDC_DISCONNECT));
        EXPECT_FALSE(enabled(IDC_PORT_LIST));
        EXPECT_EQ(view().comboSelection(IDC_PORT_LIST), portItem);
        EXPECT_EQ(textOf(IDC_PORT_LIST), "COM9");

        const sim::DeviceConfig factory = sim::factoryConfig(1);
        EXPECT_EQ(context().deviceSettings.dropNr, static_cast<uint32_t>(factory.dropNr));
        EXPECT_EQ(context().deviceSettings.dropMode, DropMode{factory.dropMode});
        EXPECT_EQ(context().deviceSettings.leadTime, static_cast<uint32_t>(factory.leadTime));
        EXPECT_EQ(context().deviceSettings.interval, static_cast<uint32_t>(factory.interval));
        EXPECT_EQ(context().deviceSettings.timeBase, factory.timeBase);
        EXPECT_EQ(textOf(IDC_PRESS_DURATION), std::to_string(factory.dropNr));
        EXPECT_EQ(textOf(IDC_MANUAL_LEAD_TIME), std::to_string(factory.leadTime));
        EXPECT_EQ(textOf(IDC_INTERVAL_DISPENSE), std::to_string(factory.intervalDispense));
        EXPECT_EQ(view().comboSelection(IDC_DISPENSE_MODE), 0);
        EXPECT_TRUE(checked(IDC_TIMEBASE_1S));
        expectLayout(DropMode::Manual);

        // The panel went with the disconnect; the toggle still says "hide".
        expectPanel(false);
        pressServiceKey();
        expectPanel(false);
        pressServiceKey();
        expectPanel(true);
    }
}

// The read-back after the factory reset is checked as the command line checks
// it: a device that ignored the command, or another device found at the port
// after the pause, is told in a message box, in the window's language.
TEST_F(ServicePanelTest, FactoryResetNotRestoredIsTold) {
    const char* kOtherVersion = "Nolvane Dispenser Firmware 1.07,HW3";
    const struct {
        const char* name;
        int language;
        bool otherDevice;
        const char* text;
    } cases[] = {
        {"ignored", kEnglish, false,
         "The factory settings were not restored!\n\n"
         "- Operating mode: Interval (factory setting: Manual)\n"
         "- Dispensing duration per button press: 77 (factory setting: 10)"},
        {"ignored, German", kGerman, false,
         "Die Werkseinstellungen wurden nicht wiederhergestellt!\n\n"
         "- Betriebsmodus: Intervall (Werkseinstellung: Manuell)\n"
         "- Abgabedauer pro Tastendruck: 77 (Werkseinstellung: 10)"},
        {"another device", kEnglish, true,
         "The factory settings were not restored!\n\n"
         "Another device answers after the factory reset.\n"
         "Before: Nolvane Dispenser Firmware 1.07,HW2\n"
         "Now: Nolvane Dispenser Firmware 1.07,HW3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(deviceWith("1.07", 1, 2), c.language);
        ASSERT_TRUE(device().setValue("dropnr", "77"));
        connectAndPassHoldoff();
        pressServiceKey();
        sim::Options otherOptions = deviceWith("1.07", 1, 1);
        otherOptions.versionReply = kOtherVersion;
        otherOptions.linkPath = devices().portPath().toStdString();
        sim::Simulator other(otherOptions);
        std::thread swap;
        if (c.otherDevice) {
            // The first device goes once it has the command; another one,
            // with its factory settings, takes its place during the pause.
            swap = std::thread([&] {
                const QDeadlineTimer deadline(10000);
                while (!hasCommand("!firmwaredefaults 1") && !deadline.hasExpired()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                device().disappear();
                other.start();
            });
        } else {
            device().ignore("!firmwaredefaults");
        }

        operatorinput::click(widget(IDC_FACTORY_SETTINGS));
        if (swap.joinable()) {
            swap.join();
        }

        ASSERT_EQ(messageBoxes.boxes().size(), 1u);
        EXPECT_EQ(messageBoxes.boxes()[0].title, c.language == kGerman ? "Fehler" : "Error");
        EXPECT_EQ(messageBoxes.boxes()[0].text, c.text);
        EXPECT_EQ(messageBoxes.boxes()[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(enabled(IDC_DISCONNECT));
        messageBoxes.clear();
    }
}

TEST_F(ServicePanelTest, FactoryResetThatCannotReconnectLeavesTheWindowDisconnected) {
    connectTo(1, 1);
    pressServiceKey();
    device().disappearAfter(1);

    operatorinput::click(widget(IDC_FACTORY_SETTINGS));

    EXPECT_EQ(device().commands(), std::vector<std::string>{"!firmwaredefaults 1"});
    EXPECT_EQ(textOf(IDC_STATUS_TEXT), "Connection error!");
    EXPECT_FALSE(window().isStatusTimerRunning());
    EXPECT_FALSE(enabled(IDC_DISCONNECT));
    EXPECT_TRUE(enabled(IDC_PORT_LIST));
    expectPanel(false);
}

} // namespace
