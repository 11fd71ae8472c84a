#include "ui/MainTemplate.h"
#include "uisupport/DeviceWindowFixture.h"
#include "uisupport/OperatorInput.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QGroupBox>
#include <QWidget>

#include <iterator>
#include <string>

namespace {

// The real window as assistive technology sees it: through Qt's accessibility
// interface, which the platform bridge (AT-SPI on Linux) hands to screen
// readers and GUI automation.
class AccessibilityTest : public DeviceWindowFixture {
protected:
    QAccessibleInterface* accessible(const char* objectName) const {
        return QAccessible::queryAccessibleInterface(
            window().findChild<QWidget*>(QString::fromLatin1(objectName)));
    }
    QAccessibleInterface* accessible(ControlId id) const {
        return QAccessible::queryAccessibleInterface(widget(id));
    }
    std::string nameOf(ControlId id) const {
        return accessible(id)->text(QAccessible::Name).toStdString();
    }
    std::string descriptionOf(ControlId id) const {
        return accessible(id)->text(QAccessible::Description).toStdString();
    }
    // The object name of the smallest frame around a control, empty outside
    // every frame.
    std::string frameOf(const QWidget* control) const {
        const QGroupBox* smallest = nullptr;
        for (const QGroupBox* frame : window().findChildren<QGroupBox*>()) {
            const QRect area = frame->geometry();
            if (area.contains(control->geometry()) &&
                (!smallest ||
                 area.width() * area.height() < smallest->width() * smallest->height())) {
                smallest = frame;
            }
        }
        return smallest ? smallest->objectName().toStdString() : std::string();
    }
    static bool pointsAt(QAccessibleInterface* from, QAccessible::Relation relation,
                         const QWidget* to) {
        for (const auto& [other, kind] : from->relations(relation)) {
            if (other->object() == to) {
                return true;
            }
        }
        return false;
    }
};

constexpr const char kNoDuration[] = "x 1.0 s = 0.0 s";

TEST_F(AccessibilityTest, EveryControlIsReachableWithTheRoleOfItsKindAndAName) {
    startDevice();
    const struct {
        const char* objectName;
        QAccessible::Role role;
        const char* name;
    } cases[] = {
        {"IDC_EXIT", QAccessible::Button, "Exit"},
        // On Linux Qt names a combo box by its text, or by its label while
        // it has none; the port list has no label, only its group's caption.
        {"IDC_PORT_LIST", QAccessible::ComboBox, "Select port..."},
        {"IDC_DISCONNECT", QAccessible::Button, "Disconnect"},
        {"IDC_INIT_SYSTEM", QAccessible::CheckBox, "System initialisation"},
        {"IDC_DROP_COUNT", QAccessible::EditableText, "Number of drops per button press"},
        {"IDC_DISPENSE_MODE", QAccessible::ComboBox, "Operating mode"},
        {"IDC_TIMEBASE_1S", QAccessible::RadioButton, "1.0 s"},
        {"IDC_TIMEBASE_100MS", QAccessible::RadioButton, "0.1 s"},
        {"IDC_MANUAL_LEAD_TIME", QAccessible::EditableText, "Lead time (Manual Mode)"},
        {"IDC_PRESS_DURATION", QAccessible::EditableText, "Dispensing duration per button press"},
        {"IDC_INTERVAL_LEAD_TIME", QAccessible::EditableText, "Lead time (Interval Mode)"},
        {"IDC_INTERVAL_DISPENSE", QAccessible::EditableText, "Dispensing duration per interval"},
        {"IDC_IDLE_TIME", QAccessible::EditableText, "Idling time"},
        {"IDC_SEND_SETTINGS", QAccessible::Button, "Send Settings"},
        {"IDC_SAVE_SETTINGS", QAccessible::Button, "Save Settings"},
        // A push button that stays pressed: a check box to assistive technology.
        {"IDC_START", QAccessible::CheckBox, "Start"},
        {"IDC_STOP", QAccessible::Button, "Stop"},
        {"IDC_ZERO", QAccessible::Button, "Zero"},
        {"logo", QAccessible::Graphic, "Nolvane logo"},
        {"IDC_PORT_GROUP", QAccessible::Grouping, "COM Port"},
        {"IDC_COUNTER", QAccessible::EditableText, "Counter"},
        {"IDC_SETTINGS_GROUP", QAccessible::Grouping, "Settings"},
        // Shows nothing until a device has answered, so its caption names it.
        {"IDC_FIRMWARE_TEXT", QAccessible::StaticText, "Firmware:"},
        {"IDC_MANUAL_GROUP", QAccessible::Grouping, "Manual Mode"},
        {"IDC_MANUAL_LEAD_LABEL", QAccessible::StaticText, "Lead time"},
        {"IDC_PRESS_DURATION_LABEL", QAccessible::StaticText,
         "Dispensing duration per button press"},
        {"IDC_INTERVAL_DISPENSE_LABEL", QAccessible::StaticText,
         "Dispensing duration per interval"},
        {"IDC_INTERVAL_DURATION_LABEL", QAccessible::StaticText, "Interval duration"},
        {"IDC_INTERVAL_GROUP", QAccessible::Grouping, "Interval Mode"},
        {"IDC_COUNTER_LABEL", QAccessible::StaticText, "Counter"},
        {"IDC_COUNTER_TIME", QAccessible::StaticText, kNoDuration},
        {"IDC_COMMANDS_GROUP", QAccessible::Grouping, "Commands"},
        {"IDC_DISPENSE_MODE_LABEL", QAccessible::StaticText, "Operating mode"},
        {"IDC_STATUS_LABEL", QAccessible::StaticText, "Status:"},
        {"IDC_STATUS_TEXT", QAccessible::StaticText, "Select COM port..."},
        {"IDC_UPRIGHT_GROUP", QAccessible::Grouping, "Upright"},
        {"IDC_INVERSE_GROUP", QAccessible::Grouping, "Inverse"},
        {"IDC_TIMEBASE_LABEL", QAccessible::StaticText, "Time basis"},
        {"IDC_INTERVAL_LEAD_LABEL", QAccessible::StaticText, "Lead time"},
        {"IDC_MANUAL_LEAD_CALC", QAccessible::StaticText, kNoDuration},
        {"IDC_PRESS_DURATION_CALC", QAccessible::StaticText, kNoDuration},
        {"IDC_INTERVAL_LEAD_CALC", QAccessible::StaticText, kNoDuration},
        {"IDC_INTERVAL_DURATION", QAccessible::StaticText, "0.0 s"},
        {"IDC_INTERVAL_DISPENSE_CALC", QAccessible::StaticText, kNoDuration},
        {"IDC_IDLE_LABEL", QAccessible::StaticText, "Idling time"},
        {"IDC_IDLE_CALC", QAccessible::StaticText, kNoDuration},
        {"IDC_INTERVAL_LED", QAccessible::Graphic, "Interval duration in range"},
        {"IDC_LED_UNSAVED", QAccessible::Graphic, "Sent, not saved"},
        {"IDC_LED_SAVED", QAccessible::Graphic, "Sent and saved"},
        {"IDC_LED_UNSENT", QAccessible::Graphic, "Unsent changes"},
        {"IDC_FIRMWARE_LABEL", QAccessible::StaticText, "Firmware:"},
        {"IDC_DROP_COUNT_LABEL", QAccessible::StaticText, "Number of drops per button press"},
        {"IDC_SERVICE_GROUP", QAccessible::Grouping, "Service"},
        {"IDC_DEVICE_TYPE", QAccessible::ComboBox, "Device type"},
        {"IDC_DEVICE_TYPE_LABEL", QAccessible::StaticText, "Device type"},
        {"IDC_FACTORY_SETTINGS", QAccessible::Button, "Factory Settings"},
        {"IDC_KEY_MODE_LABEL", QAccessible::StaticText, "Start/stop button"},
        {"IDC_KEY_MODE", QAccessible::ComboBox, "Start/stop button"},
    };
    ASSERT_EQ(std::size(cases), mainTemplate().size());
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(&window());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name).toStdString(), "Nolvane Configuration Tool");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.objectName);
        // The table lists the controls in the template's order, so it misses none.
        EXPECT_STREQ(c.objectName, mainTemplate()[i].name);
        QAccessibleInterface* control = accessible(c.objectName);
        ASSERT_NE(control, nullptr);
        EXPECT_GE(dialog->indexOfChild(control), 0);
        EXPECT_EQ(control->parent(), dialog);
        EXPECT_EQ(control->role(), c.role);
        EXPECT_EQ(control->text(QAccessible::Name).toStdString(), c.name);
    }
}

// A field is announced by the text beside it: exactly one label points at it,
// reads that text, sits in the field's own frame (the manual and the interval
// lead time each have their own) and points back at the field.
TEST_F(AccessibilityTest, EveryFieldIsNamedByTheLabelBesideIt) {
    startDevice();
    const struct {
        ControlId field;
        const char* label;
        const char* frame;
    } fields[] = {
        {IDC_DROP_COUNT, "Number of drops per button press", "IDC_UPRIGHT_GROUP"},
        {IDC_MANUAL_LEAD_TIME, "Lead time", "IDC_MANUAL_GROUP"},
        {IDC_PRESS_DURATION, "Dispensing duration per button press", "IDC_MANUAL_GROUP"},
        {IDC_INTERVAL_LEAD_TIME, "Lead time", "IDC_INTERVAL_GROUP"},
        {IDC_INTERVAL_DISPENSE, "Dispensing duration per interval", "IDC_INTERVAL_GROUP"},
        {IDC_IDLE_TIME, "Idling time", "IDC_INTERVAL_GROUP"},
        {IDC_INTERVAL_DURATION, "Interval duration", "IDC_INTERVAL_GROUP"},
        {IDC_COUNTER, "Counter", "IDC_COMMANDS_GROUP"},
        {IDC_DISPENSE_MODE, "Operating mode", "IDC_INVERSE_GROUP"},
        {IDC_DEVICE_TYPE, "Device type", "IDC_SERVICE_GROUP"},
        {IDC_KEY_MODE, "Start/stop button", "IDC_SETTINGS_GROUP"},
        {IDC_STATUS_TEXT, "Status:", "IDC_PORT_GROUP"},
        {IDC_FIRMWARE_TEXT, "Firmware:", "IDC_PORT_GROUP"},
    };
    for (const auto& c : fields) {
        SCOPED_TRACE(controlName(c.field));
        const auto labels = accessible(c.field)->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1);
        QAccessibleInterface* label = labels.first().first;
        EXPECT_EQ(label->text(QAccessible::Name).toStdString(), c.label);
        EXPECT_TRUE(pointsAt(label, QAccessible::Labelled, widget(c.field)));
        const auto* labelWidget = qobject_cast<const QWidget*>(label->object());
        ASSERT_NE(labelWidget, nullptr);
        EXPECT_EQ(frameOf(widget(c.field)), c.frame);
        EXPECT_EQ(frameOf(labelWidget), c.frame);
    }
}

TEST_F(AccessibilityTest, StaticTextsReadWhatTheyShowWhileConnected) {
    // A device's reply is read as it is shown, markup and ampersands included.
    sim::Options options;
    options.versionReply = "Nolvane R&D Firmware 1.07,<b>HW2</b>";
    options.dropMode = 2;
    startDevice(options);
    connectAndPassHoldoff();
    ASSERT_TRUE(device().setValue("dropctr", "42"));
    device().setError(1);
    pollOnce();

    EXPECT_EQ(textOf(IDC_COUNTER), "42");
    // The counter's caption says what it counts in the device's drop mode.
    EXPECT_EQ(nameOf(IDC_COUNTER), "Dispensing duration");
    EXPECT_EQ(accessible(IDC_COUNTER)->text(QAccessible::Value).toStdString(), "42");
    EXPECT_TRUE(accessible(IDC_COUNTER)->state().readOnly);

    EXPECT_EQ(textOf(IDC_FIRMWARE_TEXT), options.versionReply);
    EXPECT_NE(textOf(IDC_STATUS_TEXT), "Connected!");
    for (ControlId id :
         {IDC_STATUS_TEXT, IDC_FIRMWARE_TEXT, IDC_COUNTER_TIME, IDC_INTERVAL_LEAD_CALC,
          IDC_INTERVAL_DISPENSE_CALC, IDC_IDLE_CALC, IDC_INTERVAL_DURATION}) {
        SCOPED_TRACE(controlName(id));
        EXPECT_FALSE(textOf(id).empty());
        EXPECT_EQ(nameOf(id), textOf(id));
    }
}

TEST_F(AccessibilityTest, NamesAndLampColoursFollowTheWindowsLanguage) {
    struct Language {
        int column;
        const char* unsent;
        const char* manualLead;
        const char* off;
        const char* red;
        const char* logo;
    };
    const Language languages[] = {
        {kEnglish, "Unsent changes", "Lead time (Manual Mode)", "off", "red", "Nolvane logo"},
        {kGerman, "Nicht übertragene Änderungen", "Vorlaufzeit (Manueller Modus)", "aus", "rot",
         "Nolvane-Logo"},
        {kFrench, "Unsent changes", "Lead time (Manual Mode)", "off", "red", "Nolvane logo"},
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.column);
        startDevice({}, language.column);
        EXPECT_EQ(nameOf(IDC_LED_UNSENT), language.unsent);
        EXPECT_EQ(nameOf(IDC_MANUAL_LEAD_TIME), language.manualLead);
        EXPECT_EQ(accessible("logo")->text(QAccessible::Name).toStdString(), language.logo);
        for (ControlId lamp : {IDC_INTERVAL_LED, IDC_LED_UNSENT, IDC_LED_UNSAVED, IDC_LED_SAVED}) {
            SCOPED_TRACE(controlName(lamp));
            EXPECT_EQ(descriptionOf(lamp), language.off);
        }
        view().setPicture(IDC_LED_UNSENT, BitmapId::IDB_LED_RED_SMALL);
        EXPECT_EQ(descriptionOf(IDC_LED_UNSENT), language.red);
    }
    const struct {
        BitmapId bitmap;
        const char* colour;
    } colours[] = {
        {BitmapId::IDB_LED_GREEN, "green"},       {BitmapId::IDB_LED_GREY, "off"},
        {BitmapId::IDB_LED_RED, "red"},           {BitmapId::IDB_LED_YELLOW, "yellow"},
        {BitmapId::IDB_LED_GREEN_SMALL, "green"}, {BitmapId::IDB_LED_GREY_SMALL, "off"},
        {BitmapId::IDB_LED_RED_SMALL, "red"},     {BitmapId::IDB_LED_YELLOW_SMALL, "yellow"},
    };
    startDevice();
    for (const auto& c : colours) {
        SCOPED_TRACE(static_cast<int>(c.bitmap));
        view().setPicture(IDC_INTERVAL_LED, c.bitmap);
        EXPECT_EQ(descriptionOf(IDC_INTERVAL_LED), c.colour);
    }
}

// The lamps as the program drives them: the read-back lights the bottom lamp,
// an unsent edit the top one.
TEST_F(AccessibilityTest, LampsFollowTheChangeIndicator) {
    startDevice();
    connectAndPassHoldoff();
    EXPECT_EQ(descriptionOf(IDC_LED_SAVED), "green");
    EXPECT_EQ(descriptionOf(IDC_LED_UNSENT), "off");
    view().setText(IDC_DROP_COUNT, "123");
    pollOnce();
    EXPECT_EQ(descriptionOf(IDC_LED_SAVED), "off");
    EXPECT_EQ(descriptionOf(IDC_LED_UNSENT), "red");
}

// The transfer lamps' legend, in each lamp's tool tip; and why Start is
// locked while an edit is unsent and what unlocks it, which assistive
// technology reads as the description of Start and Stop, as long as the lock
// holds. In the window's language.
TEST_F(AccessibilityTest, LampsExplainTheirColoursAndALockedStartSaysWhyAndWhatUnlocksIt) {
    const struct {
        int column;
        const char* colours[3];
        const char* why;
        const char* unlock;
    } languages[] = {
        {kEnglish,
         {"Red: ", "\nYellow: ", "\nGreen: "},
         "Start is locked while a setting holds a change that was not sent",
         "Send Settings sends the change and unlocks Start"},
        {kGerman,
         {"Rot: ", "\nGelb: ", "\nGrün: "},
         "Start ist gesperrt, solange eine Einstellung eine Änderung enthält",
         "Einstellungen übertragen überträgt die Änderung und gibt Start frei"},
    };
    const auto locked = [this](const auto& language) {
        for (ControlId id : {IDC_START, IDC_STOP}) {
            SCOPED_TRACE(controlName(id));
            const std::string description = descriptionOf(id);
            EXPECT_NE(description.find(language.why), std::string::npos) << description;
            EXPECT_NE(description.find(language.unlock), std::string::npos) << description;
            EXPECT_EQ(toolTipOf(id), description);
        }
    };
    const auto unlocked = [this] {
        EXPECT_EQ(descriptionOf(IDC_START), "");
        EXPECT_EQ(descriptionOf(IDC_STOP), "");
        EXPECT_EQ(toolTipOf(IDC_START), "");
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.column);
        startDevice({}, language.column);
        for (ControlId lamp : {IDC_LED_UNSENT, IDC_LED_UNSAVED, IDC_LED_SAVED}) {
            SCOPED_TRACE(controlName(lamp));
            const std::string legend = toolTipOf(lamp);
            std::size_t at = 0;
            for (const char* colour : language.colours) {
                at = legend.find(colour, at);
                EXPECT_NE(at, std::string::npos) << colour << " in " << legend;
            }
        }
        connectAndPassHoldoff();
        unlocked();

        view().setText(IDC_DROP_COUNT, "123");
        pollOnce();
        ASSERT_FALSE(enabled(IDC_START));
        locked(language);
        // The lamps still say their colour; the legend is the tool tip's.
        EXPECT_EQ(descriptionOf(IDC_LED_UNSENT), language.column == kEnglish ? "red" : "rot");

        // Send takes the edit to the device: Start waits for the hold-off,
        // not for the edit, and comes back with the next poll.
        operatorinput::click(widget(IDC_SEND_SETTINGS));
        unlocked();
        for (int tick = 0; tick < 3; ++tick) {
            pollOnce();
        }
        EXPECT_TRUE(enabled(IDC_START));
        unlocked();

        // An edit left unsent when the device is disconnected locks nothing
        // any more.
        view().setText(IDC_DROP_COUNT, "124");
        pollOnce();
        locked(language);
        operatorinput::click(widget(IDC_DISCONNECT));
        unlocked();
    }
}

TEST_F(AccessibilityTest, StartTellsWhetherItIsPressed) {
    startDevice();
    QAccessibleInterface* start = accessible(IDC_START);
    EXPECT_TRUE(start->state().checkable);
    EXPECT_FALSE(start->state().checked);
    view().setCheck(IDC_START, 1);
    EXPECT_TRUE(start->state().checked);
}

} // namespace
