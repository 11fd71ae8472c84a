#include "settings/SettingsModel.h"
#include "ui/DialogUnits.h"
#include "ui/ElidedCheckBox.h"
#include "ui/ElidedLabel.h"
#include "ui/GroupFrame.h"
#include "ui/MainTemplate.h"
#include "ui/WindowImages.h"
#include "uisupport/WindowFixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The window with an empty device directory: no port exists.
class MainWindowTest : public WindowFixture {
protected:
    bool opensWindowInSetUp() const override { return false; }

    void SetUp() override {
        hadDeviceDir_ = qEnvironmentVariableIsSet("NOLVANE_DEVICE_DIR");
        previousDeviceDir_ = qgetenv("NOLVANE_DEVICE_DIR");
        qputenv("NOLVANE_DEVICE_DIR", noPorts_.path().toLocal8Bit());
        WindowFixture::SetUp();
        openWindow(language());
    }

    void TearDown() override {
        WindowFixture::TearDown();
        if (hadDeviceDir_) {
            qputenv("NOLVANE_DEVICE_DIR", previousDeviceDir_);
        } else {
            qunsetenv("NOLVANE_DEVICE_DIR");
        }
    }

    virtual int language() const { return kEnglish; }

    // Enables a control and gives it the keyboard focus.
    void focusEnabled(ControlId id) {
        view().enable(id, true);
        widget(id)->setFocus();
        ASSERT_TRUE(widget(id)->hasFocus());
    }

private:
    QTemporaryDir noPorts_;
    bool hadDeviceDir_ = false;
    QByteArray previousDeviceDir_;
};

constexpr int kNoCheck = -1;
constexpr int kNotCombo = -2;

struct StartState {
    ControlId id;
    bool enabled;
    bool visible;
    const char* english;
    const char* german;
    int check;     // kNoCheck for controls without one
    int selection; // kNotCombo for controls that are no combo box
    BitmapId picture;
};

constexpr BitmapId kNoPicture = BitmapId::None;
constexpr const char kDuration[] = "x 1.0 s = 0.0 s";

// clang-format off
const StartState kStartStates[] = {
    {IDC_EXIT, true, true, "Exit", "Ende", kNoCheck, kNotCombo, kNoPicture},
    {IDC_PORT_LIST, false, true, "Select port...", "Wähle Port...", kNoCheck, -1, kNoPicture},
    {IDC_DISCONNECT, false, true, "Disconnect", "Trennen", kNoCheck, kNotCombo, kNoPicture},
    {IDC_INIT_SYSTEM, false, true, "System initialisation", "System-Initialisierung", 0, kNotCombo, kNoPicture},
    {IDC_DROP_COUNT, false, true, "", "", kNoCheck, kNotCombo, kNoPicture},
    {IDC_DISPENSE_MODE, false, true, "", "", kNoCheck, -1, kNoPicture},
    {IDC_TIMEBASE_1S, false, true, "1.0 s", "1.0 s", 0, kNotCombo, kNoPicture},
    {IDC_TIMEBASE_100MS, false, true, "0.1 s", "0.1 s", 0, kNotCombo, kNoPicture},
    {IDC_MANUAL_LEAD_TIME, false, true, "", "", kNoCheck, kNotCombo, kNoPicture},
    {IDC_PRESS_DURATION, false, true, "", "", kNoCheck, kNotCombo, kNoPicture},
    {IDC_INTERVAL_LEAD_TIME, false, true, "", "", kNoCheck, kNotCombo, kNoPicture},
    {IDC_INTERVAL_DISPENSE, false, true, "", "", kNoCheck, kNotCombo, kNoPicture},
    {IDC_IDLE_TIME, false, true, "", "", kNoCheck, kNotCombo, kNoPicture},
    {IDC_SEND_SETTINGS, false, true, "Send Settings", "Einstellungen übertragen", kNoCheck, kNotCombo, kNoPicture},
    {IDC_SAVE_SETTINGS, false, true, "Save Settings", "Einstellungen speichern", kNoCheck, kNotCombo, kNoPicture},
    {IDC_START, false, true, "Start", "Start", 0, kNotCombo, kNoPicture},
    {IDC_STOP, false, true, "Stop", "Stopp", kNoCheck, kNotCombo, kNoPicture},
    {IDC_ZERO, false, true, "Zero", "Nullen", kNoCheck, kNotCombo, kNoPicture},
    {IDC_PORT_GROUP, true, true, "COM Port", "COM-Schnittstelle", kNoCheck, kNotCombo, kNoPicture},
    {IDC_COUNTER, false, true, "", "", kNoCheck, kNotCombo, kNoPicture},
    {IDC_SETTINGS_GROUP, false, true, "Settings", "Einstellungen", kNoCheck, kNotCombo, kNoPicture},
    {IDC_FIRMWARE_TEXT, false, true, "", "", kNoCheck, kNotCombo, kNoPicture},
    {IDC_MANUAL_GROUP, false, true, "Manual Mode", "Manueller Modus", kNoCheck, kNotCombo, kNoPicture},
    {IDC_MANUAL_LEAD_LABEL, false, true, "Lead time", "Vorlaufzeit", kNoCheck, kNotCombo, kNoPicture},
    {IDC_PRESS_DURATION_LABEL, false, true, "Dispensing duration per button press", "Abgabedauer pro Tastendruck", kNoCheck, kNotCombo, kNoPicture},
    {IDC_INTERVAL_DISPENSE_LABEL, false, true, "Dispensing duration per interval", "Abgabedauer pro Intervall", kNoCheck, kNotCombo, kNoPicture},
    {IDC_INTERVAL_DURATION_LABEL, false, true, "Interval duration", "Intervalldauer", kNoCheck, kNotCombo, kNoPicture},
    {IDC_INTERVAL_GROUP, false, true, "Interval Mode", "Intervall-Modus", kNoCheck, kNotCombo, kNoPicture},
    {IDC_COUNTER_LABEL, false, true, "Counter", "Zähler", kNoCheck, kNotCombo, kNoPicture},
    {IDC_COUNTER_TIME, false, true, kDuration, kDuration, kNoCheck, kNotCombo, kNoPicture},
    {IDC_COMMANDS_GROUP, false, true, "Commands", "Befehle", kNoCheck, kNotCombo, kNoPicture},
    {IDC_DISPENSE_MODE_LABEL, false, true, "Operating mode", "Betriebsmodus", kNoCheck, kNotCombo, kNoPicture},
    {IDC_STATUS_LABEL, true, true, "Status:", "Status:", kNoCheck, kNotCombo, kNoPicture},
    {IDC_STATUS_TEXT, true, true, "Select COM port...", "COM-Schnittstelle auswählen...", kNoCheck, kNotCombo, kNoPicture},
    {IDC_UPRIGHT_GROUP, false, true, "Upright", "Aufrecht", kNoCheck, kNotCombo, kNoPicture},
    {IDC_INVERSE_GROUP, false, true, "Inverse", "Invers", kNoCheck, kNotCombo, kNoPicture},
    {IDC_TIMEBASE_LABEL, false, true, "Time basis", "Zeitbasis", kNoCheck, kNotCombo, kNoPicture},
    {IDC_INTERVAL_LEAD_LABEL, false, true, "Lead time", "Vorlaufzeit", kNoCheck, kNotCombo, kNoPicture},
    {IDC_MANUAL_LEAD_CALC, false, true, kDuration, kDuration, kNoCheck, kNotCombo, kNoPicture},
    {IDC_PRESS_DURATION_CALC, false, true, kDuration, kDuration, kNoCheck, kNotCombo, kNoPicture},
    {IDC_INTERVAL_LEAD_CALC, false, true, kDuration, kDuration, kNoCheck, kNotCombo, kNoPicture},
    {IDC_INTERVAL_DURATION, false, true, "0.0 s", "0.0 s", kNoCheck, kNotCombo, kNoPicture},
    {IDC_INTERVAL_DISPENSE_CALC, false, true, kDuration, kDuration, kNoCheck, kNotCombo, kNoPicture},
    {IDC_IDLE_LABEL, false, true, "Idling time", "Leerlaufzeit", kNoCheck, kNotCombo, kNoPicture},
    {IDC_IDLE_CALC, false, true, kDuration, kDuration, kNoCheck, kNotCombo, kNoPicture},
    {IDC_INTERVAL_LED, true, true, "", "", kNoCheck, kNotCombo, BitmapId::IDB_LED_GREY},
    {IDC_LED_UNSAVED, true, true, "", "", kNoCheck, kNotCombo, BitmapId::IDB_LED_GREY_SMALL},
    {IDC_LED_SAVED, true, true, "", "", kNoCheck, kNotCombo, BitmapId::IDB_LED_GREY_SMALL},
    {IDC_LED_UNSENT, true, true, "", "", kNoCheck, kNotCombo, BitmapId::IDB_LED_GREY_SMALL},
    {IDC_FIRMWARE_LABEL, false, true, "Firmware:", "Firmware:", kNoCheck, kNotCombo, kNoPicture},
    {IDC_DROP_COUNT_LABEL, false, true, "Number of drops per button press", "Anzahl Tropfen pro Tastendruck", kNoCheck, kNotCombo, kNoPicture},
    {IDC_SERVICE_GROUP, false, false, "Service", "Service", kNoCheck, kNotCombo, kNoPicture},
    {IDC_DEVICE_TYPE, false, false, "", "", kNoCheck, -1, kNoPicture},
    {IDC_DEVICE_TYPE_LABEL, false, false, "Device type", "Gerätetyp", kNoCheck, kNotCombo, kNoPicture},
    {IDC_FACTORY_SETTINGS, false, false, "Factory Settings", "Werkseinstellungen", kNoCheck, kNotCombo, kNoPicture},
    {IDC_KEY_MODE_LABEL, false, false, "Start/stop button", "Start/Stopp-Taste", kNoCheck, kNotCombo, kNoPicture},
    {IDC_KEY_MODE, false, false, "", "", kNoCheck, -1, kNoPicture},
};
// clang-format on

struct ComboItems {
    ControlId id;
    std::vector<std::string> english;
    std::vector<std::string> german;
};

const ComboItems kComboItems[] = {
    {IDC_PORT_LIST, {}, {}},
    {IDC_DISPENSE_MODE, {"Manual", "Interval"}, {"Manuell", "Intervall"}},
    {IDC_DEVICE_TYPE, {"Upright", "Inverse"}, {"Aufrecht", "Invers"}},
    {IDC_KEY_MODE,
     {"0: Function off, LED off", "1: Function on, LED off", "2: Function off, LED on",
      "3: Function on, LED on"},
     {"0: Funktion aus, LED aus", "1: Funktion an, LED aus", "2: Funktion aus, LED an",
      "3: Funktion an, LED an"}},
};

class StartStateTest : public MainWindowTest, public ::testing::WithParamInterface<int> {
protected:
    int language() const override { return GetParam(); }
};

TEST_P(StartStateTest, EveryControlStartsAsTheTemplateAndInitialisationLeaveIt) {
    const bool german = GetParam() == kGerman;
    EXPECT_EQ(window().windowTitle().toStdString(), "Nolvane Configuration Tool");
    ASSERT_EQ(std::size(kStartStates), mainTemplate().size() - 1); // all but the logo
    for (const StartState& row : kStartStates) {
        SCOPED_TRACE(controlName(row.id));
        ASSERT_NE(widget(row.id), nullptr);
        EXPECT_EQ(view().isEnabled(row.id), row.enabled);
        EXPECT_EQ(!widget(row.id)->isHidden(), row.visible);
        EXPECT_EQ(textOf(row.id), german ? row.german : row.english);
        if (row.check != kNoCheck) {
            EXPECT_EQ(view().check(row.id), row.check);
        }
        if (row.selection != kNotCombo) {
            EXPECT_EQ(view().comboSelection(row.id), row.selection);
        }
        EXPECT_EQ(view().picture(row.id), row.picture);
    }
    for (const ComboItems& combo : kComboItems) {
        SCOPED_TRACE(controlName(combo.id));
        const std::vector<std::string>& items = german ? combo.german : combo.english;
        ASSERT_EQ(view().comboCount(combo.id), static_cast<int>(items.size()));
        for (size_t i = 0; i < items.size(); ++i) {
            char item[64];
            view().comboItemText(combo.id, static_cast<int>(i), item, sizeof item);
            EXPECT_EQ(item, items[i]);
        }
    }
    EXPECT_TRUE(widget(IDC_EXIT)->hasFocus());
    EXPECT_FALSE(window().isStatusTimerRunning());
}

INSTANTIATE_TEST_SUITE_P(Languages, StartStateTest,
                         ::testing::Values(WindowFixture::kEnglish, WindowFixture::kGerman),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == WindowFixture::kGerman ? "German" : "English";
                         });

TEST_F(MainWindowTest, EveryControlCarriesItsTemplateNameOnce) {
    QSet<QString> names;
    for (const ControlTemplate& entry : mainTemplate()) {
        const QString name = QString::fromLatin1(entry.name);
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(window().findChildren<QWidget*>(name).size(), 1);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 58);
}

TEST_F(MainWindowTest, LampsAreSharedImagesRecognisedByIdentity) {
    const BitmapId lamps[] = {BitmapId::IDB_LED_GREEN,       BitmapId::IDB_LED_GREY,
                              BitmapId::IDB_LED_RED,         BitmapId::IDB_LED_YELLOW,
                              BitmapId::IDB_LED_GREEN_SMALL, BitmapId::IDB_LED_GREY_SMALL,
                              BitmapId::IDB_LED_RED_SMALL,   BitmapId::IDB_LED_YELLOW_SMALL};
    for (BitmapId lamp : lamps) {
        SCOPED_TRACE(static_cast<int>(lamp));
        const QPixmap pixmap = windowImages::lamp(lamp);
        ASSERT_FALSE(pixmap.isNull());
        const int size = static_cast<int>(lamp) >= 147 ? 11 : 17;
        EXPECT_EQ(pixmap.size(), QSize(size, size));
        view().setPicture(IDC_LED_SAVED, lamp);
        view().setPicture(IDC_LED_UNSENT, lamp);
        EXPECT_EQ(view().picture(IDC_LED_SAVED), lamp);
        EXPECT_EQ(widget<QLabel>(IDC_LED_SAVED)->pixmap().cacheKey(),
                  widget<QLabel>(IDC_LED_UNSENT)->pixmap().cacheKey());
    }
    // An image with the same pixels is not one of the loaded lamps.
    EXPECT_EQ(windowImages::identify(windowImages::lamp(BitmapId::IDB_LED_GREEN).copy()),
              BitmapId::None);
    view().setPicture(IDC_LED_SAVED, BitmapId::None);
    EXPECT_EQ(view().picture(IDC_LED_SAVED), BitmapId::None);
}

// The window at the font sizes of other screens: 96 dpi, 120 dpi and 192 dpi
// in logical pixels, in English and German. (ctest runs these once more on a
// screen of device pixel ratio 2.)
struct ScaleCase {
    const char* name;
    double fontScale;
    int language;
};

const ScaleCase kScales[] = {
    {"English96dpi", 1.0, WindowFixture::kEnglish},
    {"German96dpi", 1.0, WindowFixture::kGerman},
    {"English120dpi", 1.25, WindowFixture::kEnglish},
    {"German120dpi", 1.25, WindowFixture::kGerman},
    {"English192dpi", 2.0, WindowFixture::kEnglish},
    {"German192dpi", 2.0, WindowFixture::kGerman},
};

void PrintTo(const ScaleCase& scale, std::ostream* out) {
    *out << scale.name;
}

class WindowScaleTest : public MainWindowTest, public ::testing::WithParamInterface<ScaleCase> {
protected:
    int language() const override { return GetParam().language; }

    void SetUp() override {
        previousFont_ = QApplication::font();
        QFont font = previousFont_;
        if (font.pointSizeF() > 0) {
            font.setPointSizeF(font.pointSizeF() * GetParam().fontScale);
        } else {
            font.setPixelSize(
                static_cast<int>(std::lround(font.pixelSize() * GetParam().fontScale)));
        }
        QApplication::setFont(font);
        MainWindowTest::SetUp();
    }

    void TearDown() override {
        MainWindowTest::TearDown();
        QApplication::setFont(previousFont_);
    }

    DialogUnits units() const { return DialogUnits::forFont(window().font()); }

    // The template box of a control in pixels.
    QRect templateBox(ControlId id) const {
        const ControlTemplate* entry = templateOf(id);
        return units().toPixels(entry->x, entry->y, entry->w, entry->h);
    }

    // Every control, shown and enabled, so that all of them count as neighbours.
    void showEverything() {
        for (const ControlTemplate& entry : mainTemplate()) {
            if (entry.id != 0) {
                view().show(static_cast<ControlId>(entry.id), true);
                view().enable(static_cast<ControlId>(entry.id), true);
            }
        }
    }

    // A control whose text grows into free room keeps one dialog unit clear
    // of every control beside it and of its frame's line.
    void expectClearOfNeighboursAndFrame(const ControlTemplate& entry) const {
        const int gap = units().toPixelsX(1);
        const QRect box = widget(static_cast<ControlId>(entry.id))->geometry();
        for (const ControlTemplate& other : mainTemplate()) {
            QWidget* neighbour = window().findChild<QWidget*>(QString::fromLatin1(other.name));
            if (&other == &entry || other.kind == ControlKind::GroupBox || !neighbour ||
                neighbour->isHidden()) {
                continue;
            }
            const QRect near = neighbour->geometry();
            if (near.bottom() < box.top() || near.top() > box.bottom()) {
                continue;
            }
            SCOPED_TRACE(other.name);
            const int clearance = near.center().x() > box.center().x()
                                      ? near.left() - (box.right() + 1)
                                      : box.left() - (near.right() + 1);
            EXPECT_GE(clearance, gap);
        }
        const ControlTemplate* frame = nullptr;
        for (const ControlTemplate& group : mainTemplate()) {
            if (group.kind == ControlKind::GroupBox && group.x <= entry.x &&
                entry.x + entry.w <= group.x + group.w && group.y <= entry.y &&
                entry.y + entry.h <= group.y + group.h &&
                (!frame || group.w * group.h < frame->w * frame->h)) {
                frame = &group;
            }
        }
        if (frame) {
            SCOPED_TRACE(frame->name);
            const QRect line = widget(static_cast<ControlId>(frame->id))
                                   ->geometry()
                                   .adjusted(GroupFrame::kLineInset, 0, -GroupFrame::kLineInset, 0);
            EXPECT_GE(box.left() - line.left(), gap);
            EXPECT_GE(line.right() - box.right(), gap);
        }
    }

    // A control that shows a text of its own, which grows with the font: a
    // button of any kind or a static text; not a field, a list, a display, a
    // frame's caption or a picture.
    bool showsItsOwnText(const ControlTemplate& entry) const {
        QWidget* shown = window().findChild<QWidget*>(QString::fromLatin1(entry.name));
        if (qobject_cast<QAbstractButton*>(shown)) {
            return true;
        }
        const auto* label = qobject_cast<QLabel*>(shown);
        return label && label->pixmap().isNull();
    }

private:
    QFont previousFont_;
};

TEST_P(WindowScaleTest, LampsAreDrawnSharpAtTheScaleOfTheLayout) {
    const qreal ratio = window().devicePixelRatioF();
    const ControlId lamps[] = {IDC_INTERVAL_LED, IDC_LED_UNSENT, IDC_LED_UNSAVED, IDC_LED_SAVED};
    for (ControlId id : lamps) {
        SCOPED_TRACE(controlName(id));
        const QPixmap pixmap = widget<QLabel>(id)->pixmap();
        ASSERT_FALSE(pixmap.isNull());
        // About as large as the box the template gives the lamp, whatever the
        // font's size.
        const QRect box = templateBox(id);
        const QSizeF logical = pixmap.deviceIndependentSize();
        const double boxSide = std::min(box.width(), box.height());
        EXPECT_EQ(logical.width(), logical.height());
        EXPECT_NEAR(logical.width(), boxSide, std::max(1.0, boxSide / 10));
        // One image pixel per screen pixel, and the label shows it whole (to
        // a fraction of a pixel where the ratio is fractional).
        EXPECT_EQ(pixmap.devicePixelRatio(), ratio);
        EXPECT_EQ(pixmap.width(), static_cast<int>(std::lround(logical.width() * ratio)));
        EXPECT_GE(widget(id)->width(), std::lround(logical.width()));
        EXPECT_GE(widget(id)->height(), std::lround(logical.height()));
    }
    // The three transfer lamps stay apart, one above the other.
    EXPECT_LT(widget(IDC_LED_UNSENT)->geometry().bottom(), widget(IDC_LED_UNSAVED)->y());
    EXPECT_LT(widget(IDC_LED_UNSAVED)->geometry().bottom(), widget(IDC_LED_SAVED)->y());

    // Scaled lamps are still told by identity and shared between controls.
    EXPECT_EQ(view().picture(IDC_INTERVAL_LED), BitmapId::IDB_LED_GREY);
    const BitmapId smallLamps[] = {BitmapId::IDB_LED_GREEN_SMALL, BitmapId::IDB_LED_GREY_SMALL,
                                   BitmapId::IDB_LED_RED_SMALL, BitmapId::IDB_LED_YELLOW_SMALL};
    for (BitmapId lamp : smallLamps) {
        SCOPED_TRACE(static_cast<int>(lamp));
        view().setPicture(IDC_LED_UNSENT, lamp);
        view().setPicture(IDC_LED_SAVED, lamp);
        EXPECT_EQ(view().picture(IDC_LED_UNSENT), lamp);
        EXPECT_EQ(view().picture(IDC_LED_SAVED), lamp);
        EXPECT_EQ(widget<QLabel>(IDC_LED_UNSENT)->pixmap().cacheKey(),
                  widget<QLabel>(IDC_LED_SAVED)->pixmap().cacheKey());
        EXPECT_EQ(windowImages::identify(widget<QLabel>(IDC_LED_SAVED)->pixmap().copy()),
                  BitmapId::None);
    }
}

TEST_P(WindowScaleTest, TextsKeepAGapToNeighboursAndFrames) {
    showEverything();
    for (const ControlTemplate& entry : mainTemplate()) {
        if (showsItsOwnText(entry)) {
            SCOPED_TRACE(entry.name);
            expectClearOfNeighboursAndFrame(entry);
        }
    }
}

TEST_P(WindowScaleTest, AbsurdDeviceValuesAreCutInsideTheirControlAndShownWhole) {
    showEverything();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const uint32_t most = 4294967295u;
    // Whether the text is cut: always, never, or where the font is large.
    enum class Fit { Cut, Whole, AsRoomAllows };
    struct Case {
        ControlId id;
        std::string text;
        Fit fit;
    };
    std::vector<Case> cases;
    char text[64];
    formatUnsignedDuration(text, sizeof text, most, 1e308);
    cases.push_back({IDC_COUNTER_TIME, text, Fit::Cut});
    for (ControlId calc : {IDC_MANUAL_LEAD_CALC, IDC_PRESS_DURATION_CALC, IDC_INTERVAL_LEAD_CALC,
                           IDC_INTERVAL_DISPENSE_CALC, IDC_IDLE_CALC}) {
        formatDuration(text, sizeof text, 1e308, -1.7e308);
        cases.push_back({calc, text, Fit::Cut});
    }
    formatTotal(text, sizeof text, most, 1e290);
    cases.push_back({IDC_INTERVAL_DURATION, text, Fit::Cut});
    formatTotal(text, sizeof text, most, 1e308);
    cases.push_back({IDC_INTERVAL_DURATION, text, Fit::Whole}); // "inf s"
    formatDuration(text, sizeof text, nan, nan);
    cases.push_back({IDC_COUNTER_TIME, text, Fit::Whole});
    cases.push_back(
        {IDC_FIRMWARE_TEXT, "Nolvane Dispenser Firmware 1.07," + std::string(200, 'W'), Fit::Cut});
    cases.push_back(
        {IDC_STATUS_TEXT, "Error E" + std::to_string(most) + std::string(60, '!'), Fit::Cut});
    cases.push_back({IDC_INIT_SYSTEM, "System initialisation (-2147483648 s)", Fit::AsRoomAllows});
    for (const Case& c : cases) {
        SCOPED_TRACE(controlName(c.id) + (" " + c.text));
        view().setText(c.id, c.text.c_str());
        expectClearOfNeighboursAndFrame(*templateOf(c.id));
        QWidget* control = widget(c.id);
        // Drawn within the control, cut with an ellipsis where it is too wide.
        QString shown;
        bool cut = false;
        if (auto* label = qobject_cast<ElidedLabel*>(control)) {
            shown = label->shownText();
            cut = label->isCut();
            EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
        } else if (auto* checkBox = qobject_cast<ElidedCheckBox*>(control)) {
            shown = checkBox->shownText();
            cut = checkBox->isCut();
            EXPECT_LT(checkBox->fontMetrics().horizontalAdvance(shown), checkBox->width());
        } else {
            FAIL() << "no text that is cut to fit";
        }
        if (c.fit != Fit::AsRoomAllows) {
            EXPECT_EQ(cut, c.fit == Fit::Cut);
        }
        EXPECT_EQ(shown.endsWith(QChar(0x2026)), cut);
        // Nothing is lost: the text reads back whole, assistive technology
        // names the control by it, and a cut one shows it in its tool tip,
        // which is also the control's accessible description.
        const QString whole = QString::fromStdString(c.text);
        EXPECT_EQ(textOf(c.id), c.text);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), whole);
        EXPECT_EQ(control->toolTip(), cut ? whole : QString());
        EXPECT_EQ(accessible->text(QAccessible::Description), cut ? whole : QString());
    }
    // A short text again drops the tool tip; one the program set stays.
    view().setToolTip(IDC_STATUS_TEXT, "Port busy");
    view().setText(IDC_STATUS_TEXT, std::string(300, 'E').c_str());
    EXPECT_EQ(widget(IDC_STATUS_TEXT)->toolTip(),
              QString(300, 'E') + QStringLiteral("\nPort busy"));
    view().setText(IDC_STATUS_TEXT, "OK");
    EXPECT_EQ(widget(IDC_STATUS_TEXT)->toolTip(), QStringLiteral("Port busy"));
    view().setText(IDC_COUNTER_TIME, "x 1.0 s = 0.0 s");
    EXPECT_TRUE(widget(IDC_COUNTER_TIME)->toolTip().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowScaleTest, ::testing::ValuesIn(kScales),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) {
                             return std::string(info.param.name);
                         });

struct FieldCase {
    ControlId id;
    int limit;
};

const FieldCase kSettingFields[] = {
    {IDC_DROP_COUNT, 4},         {IDC_MANUAL_LEAD_TIME, 3},  {IDC_PRESS_DURATION, 4},
    {IDC_INTERVAL_LEAD_TIME, 3}, {IDC_INTERVAL_DISPENSE, 4}, {IDC_IDLE_TIME, 4},
};

TEST_F(MainWindowTest, SettingFieldsTakeDigitsOnlyUpToTheirLimit) {
    for (const FieldCase& field : kSettingFields) {
        SCOPED_TRACE(controlName(field.id));
        focusEnabled(field.id);
        // Typing a lead time also copies it into the other lead-time field.
        view().setText(field.id, "");
        auto* edit = widget<QLineEdit>(field.id);
        EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
        QTest::keyClicks(edit, "1a2-3 4.5x67");
        EXPECT_EQ(textOf(field.id), std::string("12345").substr(0, field.limit));

        view().setText(field.id, "");
        QApplication::clipboard()->setText(QStringLiteral("9z"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(textOf(field.id), "");
        QApplication::clipboard()->setText(QStringLiteral("12345"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(textOf(field.id), "");
        QApplication::clipboard()->setText(QStringLiteral("56"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(textOf(field.id), "56");
    }
}

TEST_F(MainWindowTest, TextSetByTheProgramIsShownWholeAndCanBeDeleted) {
    struct Case {
        const char* set;
        const char* afterBackspace;
    };
    const Case cases[] = {{"4294967295", "429496729"}, {"-5", "-"}, {"12ab", "12a"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        focusEnabled(IDC_IDLE_TIME);
        view().setText(IDC_IDLE_TIME, c.set);
        EXPECT_EQ(textOf(IDC_IDLE_TIME), c.set);
        auto* edit = widget<QLineEdit>(IDC_IDLE_TIME);
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_EQ(textOf(IDC_IDLE_TIME), c.afterBackspace);
        QTest::keyClicks(edit, "x");
        EXPECT_EQ(textOf(IDC_IDLE_TIME), c.afterBackspace);
    }
    // Over the limit no digit can be added, however much was deleted short of it.
    view().setText(IDC_IDLE_TIME, "123456");
    auto* edit = widget<QLineEdit>(IDC_IDLE_TIME);
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, "7");
    EXPECT_EQ(textOf(IDC_IDLE_TIME), "12345");
}

TEST_F(MainWindowTest, SettingAFieldRunsItsChangeHandlerAlsoForTheSameText) {
    context().editSettings.timeBase = 1.0;
    view().setText(IDC_IDLE_TIME, "5");
    EXPECT_EQ(context().editSettings.idleTime, 5);
    context().editSettings.idleTime = 0;
    view().setText(IDC_IDLE_CALC, "stale");
    view().setText(IDC_IDLE_TIME, "5");
    EXPECT_EQ(context().editSettings.idleTime, 5);
    EXPECT_NE(textOf(IDC_IDLE_CALC), "stale");
}

TEST_F(MainWindowTest, FocusLossArrivesBeforeTheClickOfTheButtonThatTookTheFocus) {
    context().deviceSettings.dropNr = 7;
    focusEnabled(IDC_PRESS_DURATION);
    view().setText(IDC_PRESS_DURATION, "");
    view().enable(IDC_ZERO, true);
    std::string fieldAtClick = "(no click)";
    QObject::connect(widget<QPushButton>(IDC_ZERO), &QPushButton::clicked, &window(),
                     [&] { fieldAtClick = textOf(IDC_PRESS_DURATION); });
    QTest::mouseClick(widget(IDC_ZERO), Qt::LeftButton);
    EXPECT_TRUE(widget(IDC_ZERO)->hasFocus());
    // The focus-lost handler refilled the emptied field before the click.
    EXPECT_EQ(fieldAtClick, "7");
}

TEST_F(MainWindowTest, StartTogglesItsCheckBeforeItsClickHandlers) {
    view().enable(IDC_START, true);
    std::vector<std::string> events;
    auto* start = widget<QPushButton>(IDC_START);
    QObject::connect(start, &QPushButton::toggled, &window(),
                     [&](bool on) { events.push_back(on ? "checked" : "unchecked"); });
    QObject::connect(start, &QPushButton::clicked, &window(), [&] { events.push_back("clicked"); });
    // Connected after the window's own handler: the check precedes every receiver.
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "checked");
    EXPECT_EQ(std::count(events.begin(), events.end(), "clicked"), 1);
    EXPECT_TRUE(start->isCheckable());
}

TEST_F(MainWindowTest, TimeBaseRadiosAreOneExclusiveGroupWithoutTabStops) {
    view().enable(IDC_TIMEBASE_1S, true);
    view().enable(IDC_TIMEBASE_100MS, true);
    QTest::mouseClick(widget(IDC_TIMEBASE_1S), Qt::LeftButton);
    EXPECT_EQ(view().check(IDC_TIMEBASE_1S), 1);
    QTest::mouseClick(widget(IDC_TIMEBASE_100MS), Qt::LeftButton);
    EXPECT_EQ(view().check(IDC_TIMEBASE_1S), 0);
    EXPECT_EQ(view().check(IDC_TIMEBASE_100MS), 1);
    // The program may clear the checked one, and checking one by program
    // leaves the other as it is.
    view().setCheck(IDC_TIMEBASE_100MS, 0);
    EXPECT_EQ(view().check(IDC_TIMEBASE_100MS), 0);
    view().setCheck(IDC_TIMEBASE_1S, 1);
    EXPECT_EQ(view().check(IDC_TIMEBASE_1S), 1);
    for (ControlId radio : {IDC_TIMEBASE_1S, IDC_TIMEBASE_100MS}) {
        EXPECT_EQ(static_cast<int>(widget(radio)->focusPolicy()) & Qt::TabFocus, 0);
    }
}

TEST_F(MainWindowTest, TabVisitsTheTabStopsInTemplateOrder) {
    std::vector<std::string> expected;
    for (const ControlTemplate& entry : mainTemplate()) {
        if (entry.id == 0) {
            continue;
        }
        const auto id = static_cast<ControlId>(entry.id);
        if (id != IDC_COUNTER) {
            view().enable(id, true);
        }
        view().show(id, true);
        if (entry.tabStop && id != IDC_COUNTER) {
            expected.push_back(entry.name);
        }
    }
    // A checked radio button stays out of the tab order too.
    QTest::mouseClick(widget(IDC_TIMEBASE_100MS), Qt::LeftButton);
    widget(IDC_EXIT)->setFocus();
    std::vector<std::string> visited;
    for (size_t i = 0; i < expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        // An editable combo box's edit field stands for the combo box.
        while (focus && focus->objectName().isEmpty()) {
            focus = focus->parentWidget();
        }
        visited.push_back(focus ? focus->objectName().toStdString() : "(none)");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, expected);
}

TEST_F(MainWindowTest, CounterCanNeverTakeFocusOrInput) {
    view().enable(IDC_COUNTER, true);
    EXPECT_FALSE(view().isEnabled(IDC_COUNTER));
    auto* counter = widget<QLineEdit>(IDC_COUNTER);
    counter->setFocus();
    EXPECT_FALSE(counter->hasFocus());
    QTest::mouseClick(counter, Qt::LeftButton);
    EXPECT_FALSE(counter->hasFocus());
    QTest::keyClicks(counter, "12");
    EXPECT_EQ(textOf(IDC_COUNTER), "");
    view().setText(IDC_COUNTER, "42");
    EXPECT_EQ(textOf(IDC_COUNTER), "42");
}

TEST_F(MainWindowTest, EnterClicksOnlyAFocusedPushButton) {
    const ControlId notButtons[] = {IDC_DROP_COUNT, IDC_INIT_SYSTEM, IDC_START};
    for (ControlId id : notButtons) {
        SCOPED_TRACE(controlName(id));
        focusEnabled(id);
        QTest::keyClick(widget(id), Qt::Key_Return);
        QTest::keyClick(widget(id), Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_TRUE(window().isVisible());
        EXPECT_EQ(view().check(IDC_START), 0);
    }
    // The port list's edit field, the selector the operator types into.
    focusEnabled(IDC_PORT_LIST);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(window().isVisible());
    for (QPushButton* button : window().findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
    }
    // Exit with the focus: Enter clicks it, and Exit ends the dialog.
    widget(IDC_EXIT)->setFocus();
    QTest::keyClick(widget(IDC_EXIT), Qt::Key_Return);
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(window().result(), QDialog::Accepted);
}

TEST_F(MainWindowTest, EscEndsTheDialogAtOnce) {
    window().startStatusTimer();
    focusEnabled(IDC_IDLE_TIME);
    QTest::keyClick(widget(IDC_IDLE_TIME), Qt::Key_Escape);
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(window().result(), QDialog::Rejected);
}

TEST_F(MainWindowTest, DeviceTextIsPlainText) {
    view().setText(IDC_FIRMWARE_TEXT, "<b>Nolvane</b> &amp; 1.07");
    EXPECT_EQ(widget<QLabel>(IDC_FIRMWARE_TEXT)->textFormat(), Qt::PlainText);
    EXPECT_EQ(textOf(IDC_FIRMWARE_TEXT), "<b>Nolvane</b> &amp; 1.07");
    view().setToolTip(IDC_STATUS_TEXT, "<i>E21</i>");
    EXPECT_TRUE(widget(IDC_STATUS_TEXT)->toolTip().contains(QStringLiteral("&lt;i&gt;E21")));
    view().setToolTip(IDC_STATUS_TEXT, "Error E21");
    EXPECT_EQ(widget(IDC_STATUS_TEXT)->toolTip(), QStringLiteral("Error E21"));
    view().setToolTip(IDC_STATUS_TEXT, "");
    EXPECT_TRUE(widget(IDC_STATUS_TEXT)->toolTip().isEmpty());
}

TEST_F(MainWindowTest, GetTextCopiesWholeCharactersWithinTheBuffer) {
    view().setText(IDC_COUNTER_LABEL, "Zähler");
    struct Case {
        int size;
        const char* text;
        int copied;
    };
    const Case cases[] = {{1, "", 0}, {2, "Z", 1}, {3, "Z", 1}, {4, "Zä", 3}, {64, "Zähler", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[64];
        std::fill(std::begin(buffer), std::end(buffer), '#');
        EXPECT_EQ(view().getText(IDC_COUNTER_LABEL, buffer, c.size), c.copied);
        EXPECT_STREQ(buffer, c.text);
    }
    char untouched = '#';
    EXPECT_EQ(view().getText(IDC_COUNTER_LABEL, &untouched, 0), 0);
    EXPECT_EQ(untouched, '#');
}

TEST_F(MainWindowTest, ComboOperationsKeepTheSelectionAsTheProgramSetsIt) {
    const ControlId id = IDC_DISPENSE_MODE;
    view().comboReset(id);
    EXPECT_EQ(view().comboCount(id), 0);
    view().comboAdd(id, "a");
    view().comboAdd(id, "b");
    view().comboAdd(id, "c");
    EXPECT_EQ(view().comboSelection(id), -1);
    EXPECT_EQ(textOf(id), "");
    view().comboSelect(id, 1);
    EXPECT_EQ(view().comboSelection(id), 1);
    EXPECT_EQ(textOf(id), "b");
    for (int outside : {-1, 3, 1000}) {
        view().comboSelect(id, 1);
        view().comboSelect(id, outside);
        EXPECT_EQ(view().comboSelection(id), -1);
        EXPECT_EQ(textOf(id), "");
    }
    view().comboSelect(id, 2);
    view().comboDelete(id, 0);
    EXPECT_EQ(view().comboSelection(id), 1);
    view().comboDelete(id, 1);
    EXPECT_EQ(view().comboSelection(id), -1);
    char item[8] = "#";
    EXPECT_EQ(view().comboItemText(id, 5, item, sizeof item), -1);
    EXPECT_EQ(view().comboCount(id), 1);

    view().comboReset(IDC_PORT_LIST);
    view().comboAdd(IDC_PORT_LIST, "COM9");
    view().comboSetItemDetail(IDC_PORT_LIST, 0, "/dev/ttyUSB0 — FTDI USB Serial");
    EXPECT_EQ(view().comboItemText(IDC_PORT_LIST, 0, item, sizeof item), 4);
    EXPECT_STREQ(item, "COM9");
    EXPECT_EQ(widget<QComboBox>(IDC_PORT_LIST)->itemData(0, Qt::ToolTipRole).toString(),
              QStringLiteral("/dev/ttyUSB0 — FTDI USB Serial"));
}

TEST_F(MainWindowTest, SelectingByProgramRaisesNoSelectionEvent) {
    int activations = 0;
    for (ControlId id : {IDC_DISPENSE_MODE, IDC_KEY_MODE, IDC_DEVICE_TYPE}) {
        QObject::connect(widget<QComboBox>(id), &QComboBox::activated, &window(),
                         [&] { ++activations; });
        view().comboSelect(id, 1);
    }
    int clicks = 0;
    QObject::connect(widget<QPushButton>(IDC_START), &QPushButton::clicked, &window(),
                     [&] { ++clicks; });
    view().setCheck(IDC_START, 1);
    EXPECT_EQ(view().check(IDC_START), 1);
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(clicks, 0);
}

TEST_F(MainWindowTest, BrowsingAClosedSelectorConfirmsNothing) {
    focusEnabled(IDC_DISPENSE_MODE);
    auto* selector = widget<QComboBox>(IDC_DISPENSE_MODE);
    int activations = 0;
    QObject::connect(selector, &QComboBox::activated, &window(), [&] { ++activations; });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(selector->view()->isVisible()); // the list opened instead
    selector->hidePopup();
    QWheelEvent wheel(QPointF(5, 5), selector->mapToGlobal(QPointF(5, 5)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(selector, &wheel);
    EXPECT_EQ(view().comboSelection(IDC_DISPENSE_MODE), -1);
    EXPECT_EQ(activations, 0);
}

TEST_F(MainWindowTest, FieldsAreNamedForAssistiveTechnology) {
    struct Case {
        ControlId id;
        const char* name;
    };
    const Case cases[] = {
        {IDC_DROP_COUNT, "Number of drops per button press"},
        {IDC_MANUAL_LEAD_TIME, "Lead time (Manual Mode)"},
        {IDC_INTERVAL_LEAD_TIME, "Lead time (Interval Mode)"},
        {IDC_PRESS_DURATION, "Dispensing duration per button press"},
        {IDC_IDLE_TIME, "Idling time"},
        {IDC_SEND_SETTINGS, "Send Settings"},
        {IDC_STATUS_TEXT, "Connecting..."},
    };
    view().setText(IDC_STATUS_TEXT, "Connecting...");
    for (const Case& c : cases) {
        SCOPED_TRACE(controlName(c.id));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget(c.id));
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), c.name);
    }
    // A combo box's name is its text here; its label comes as a relation.
    const struct {
        ControlId combo;
        ControlId label;
    } selectors[] = {{IDC_DISPENSE_MODE, IDC_DISPENSE_MODE_LABEL},
                     {IDC_DEVICE_TYPE, IDC_DEVICE_TYPE_LABEL},
                     {IDC_KEY_MODE, IDC_KEY_MODE_LABEL}};
    for (const auto& selector : selectors) {
        SCOPED_TRACE(controlName(selector.combo));
        QAccessibleInterface* accessible =
            QAccessible::queryAccessibleInterface(widget(selector.combo));
        ASSERT_NE(accessible, nullptr);
        bool labelled = false;
        for (const auto& relation : accessible->relations(QAccessible::Label)) {
            labelled = labelled || relation.first->object() == widget(selector.label);
        }
        EXPECT_TRUE(labelled);
    }
    EXPECT_EQ(widget(IDC_PORT_LIST)->accessibleName().toStdString(), "COM Port");
}

TEST_F(MainWindowTest, MessageBoxIsAModalErrorBoxOwnedByTheWindowWhileTicksGoOn) {
    window().startStatusTimer();
    const int eatenBefore = blockedTimerEvents();
    int eatenWhileOpen = 0;
    messageBoxes.setWhileOpen([&](QMessageBox&) {
        QTRY_VERIFY_WITH_TIMEOUT(blockedTimerEvents() > eatenBefore, 10000);
        eatenWhileOpen = blockedTimerEvents() - eatenBefore;
    });
    view().report("Invalid parameter configuration!\n\n<b>- Lead time</b>", "Error");
    ASSERT_EQ(messageBoxes.boxes().size(), 1u);
    const MessageBoxRecorder::Box& box = messageBoxes.boxes()[0];
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.text, "Invalid parameter configuration!\n\n<b>- Lead time</b>");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.owner, &window());
    EXPECT_TRUE(box.modal);
    EXPECT_GT(eatenWhileOpen, 0);
    window().stopStatusTimer();
    EXPECT_FALSE(window().isStatusTimerRunning());
}

TEST_F(MainWindowTest, ServiceKeyIsConsumedOnlyWithAlt) {
    focusEnabled(IDC_PORT_LIST);
    QWidget* edit = QApplication::focusWidget();
    view().setText(IDC_PORT_LIST, "");
    QTest::keyClick(edit, Qt::Key_S, Qt::AltModifier);
    QTest::keyClick(edit, Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_S, Qt::AltModifier, QStringLiteral("s"), true);
    QApplication::sendEvent(edit, &repeat);
    EXPECT_EQ(textOf(IDC_PORT_LIST), "");
    QTest::keyClicks(edit, "s");
    EXPECT_EQ(textOf(IDC_PORT_LIST), "s");
}

} // namespace
