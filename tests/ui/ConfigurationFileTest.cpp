#include "settings/ChangeComparison.h"
#include "settings/ConfigurationDocument.h"
#include "uisupport/DeviceWindowFixture.h"
#include "uisupport/OperatorInput.h"
#include "window/TextTable.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

using FileChoice = CVarnexConfigurationDlg::FileChoice;
// Values changed at the device: keyword, value.
using DeviceValues = std::vector<std::pair<std::string, std::string>>;
using FieldTexts = std::vector<std::pair<ControlId, std::string>>;

constexpr BitmapId kRed = BitmapId::IDB_LED_RED_SMALL;

// An entry of the right-click menu as the operator sees it.
struct MenuEntry {
    std::string text;
    bool enabled = false;
    bool operator==(const MenuEntry&) const = default;
};

// The controls an import may change, and what they show.
constexpr ControlId kFields[] = {
    IDC_DROP_COUNT,          IDC_PRESS_DURATION,
    IDC_MANUAL_LEAD_TIME,    IDC_INTERVAL_LEAD_TIME,
    IDC_INTERVAL_DISPENSE,   IDC_IDLE_TIME,
    IDC_PRESS_DURATION_CALC, IDC_MANUAL_LEAD_CALC,
    IDC_INTERVAL_LEAD_CALC,  IDC_INTERVAL_DISPENSE_CALC,
    IDC_IDLE_CALC,           IDC_INTERVAL_DURATION,
};

struct WindowSnapshot {
    std::vector<std::string> texts;
    std::vector<int> checks;
    int dispenseMode = -1;
    int keyMode = -1;
    std::vector<BitmapId> lamps;
    DeviceSettings edit;
    DeviceSettings device;
    int32_t idleTime = 0;
    bool operator==(const WindowSnapshot&) const = default;
};

class ConfigurationFileTest : public DeviceWindowFixture {
protected:
    QString pathOf(const char* name) const { return files_.filePath(QString::fromLatin1(name)); }

    void writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Right-clicks the window's background and reads the menu's entries; picks
    // the entry with the text `pick` (none when empty), and the file choice
    // then answers `path`. Returns the entries as shown.
    std::vector<MenuEntry> useMenu(const std::string& pick = {}, const QString& path = {}) {
        window().setFileChooser([this, path](FileChoice choice) {
            choices_.push_back(choice);
            if (whileChoosing_) {
                whileChoosing_();
            }
            return path;
        });
        std::vector<MenuEntry> entries;
        QTimer operatorHand;
        operatorHand.setInterval(10);
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !entries.empty()) {
                return;
            }
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator()) {
                    continue;
                }
                entries.push_back({action->text().toStdString(), action->isEnabled()});
                if (!pick.empty() && action->text().toStdString() == pick) {
                    chosen = action;
                }
            }
            if (chosen != nullptr) {
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                QTest::keyClick(menu, Qt::Key_Escape);
            }
        });
        operatorHand.start();
        const QPoint background(window().width() / 2, window().height() - 5);
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, background,
                                     window().mapToGlobal(background));
        QApplication::sendEvent(&window(), &rightClick);
        operatorHand.stop();
        return entries;
    }

    void exportTo(const QString& path) { useMenu(text(TXT_MENU_EXPORT), path); }
    void importFrom(const QString& path) { useMenu(text(TXT_MENU_IMPORT), path); }

    WindowSnapshot snapshot() const {
        WindowSnapshot shot;
        for (const ControlId id : kFields) {
            shot.texts.push_back(textOf(id));
        }
        for (const ControlId id : {IDC_TIMEBASE_1S, IDC_TIMEBASE_100MS, IDC_INIT_SYSTEM}) {
            shot.checks.push_back(view().check(id));
        }
        shot.dispenseMode = view().comboSelection(IDC_DISPENSE_MODE);
        shot.keyMode = view().comboSelection(IDC_KEY_MODE);
        for (const ControlId id :
             {IDC_LED_UNSENT, IDC_LED_UNSAVED, IDC_LED_SAVED, IDC_INTERVAL_LED}) {
            shot.lamps.push_back(view().picture(id));
        }
        shot.edit = context().editSettings;
        shot.device = context().deviceSettings;
        shot.idleTime = context().editSettings.idleTime;
        return shot;
    }

    void changeDevice(const DeviceValues& values) {
        for (const auto& [keyword, value] : values) {
            ASSERT_TRUE(device().setValue(keyword, value)) << keyword;
        }
    }

    std::vector<FileChoice> choices_;
    // What happens while the file dialog is open.
    std::function<void()> whileChoosing_;

private:
    QTemporaryDir files_;
};

// ---------------------------------------------------------------------------
// Export, a changed device, import: the window shows the exported values
// without sending them, and Send makes the device what it was.

TEST_F(ConfigurationFileTest, ImportShowsTheExportedValuesAndSendRestoresTheDevice) {
    const struct {
        const char* name;
        sim::Options options;
        DeviceValues changes;
        // What the window shows after the import.
        FieldTexts fields;
        int timeBase1s; // check of the 1.0 s radio, -1 for upright devices
        int keyMode;    // selection of the key mode selector, -1 when it is hidden
    } cases[] = {
        {"upright, 1.07",
         deviceWith("1.07", 0, 0),
         {{"dropnr", "33"}, {"initsystem", "1"}, {"keymode", "3"}},
         {{IDC_DROP_COUNT, "10"}},
         -1,
         1},
        {"manual, 1.07",
         deviceWith("1.07", 1, 1),
         {{"dropnr", "44"}, {"leadtime", "7"}, {"timebase", "0.1"}, {"keymode", "2"}},
         {{IDC_PRESS_DURATION, "10"},
          {IDC_MANUAL_LEAD_TIME, "2"},
          {IDC_INTERVAL_LEAD_TIME, "2"},
          {IDC_PRESS_DURATION_CALC, "x 1.0 s = 10.0 s"}},
         1,
         1},
        {"interval, 1.07",
         deviceWith("1.07", 1, 2),
         {{"leadtime", "4"}, {"interval", "50 9"}, {"timebase", "0.1"}, {"initsystem", "1"}},
         {{IDC_INTERVAL_LEAD_TIME, "2"},
          {IDC_INTERVAL_DISPENSE, "5"},
          {IDC_IDLE_TIME, "13"},
          {IDC_INTERVAL_DURATION, "20.0 s"}},
         1,
         1},
        {"manual exported, device switched to interval",
         deviceWith("1.07", 1, 1),
         {{"dropmode", "2"}},
         {{IDC_PRESS_DURATION, "10"}, {IDC_MANUAL_LEAD_TIME, "2"}},
         1,
         1},
        {"interval, 1.06 without key mode",
         deviceWith("1.06", 1, 2),
         {{"interval", "40 6"}, {"leadtime", "3"}},
         {{IDC_INTERVAL_LEAD_TIME, "2"}, {IDC_INTERVAL_DISPENSE, "5"}, {IDC_IDLE_TIME, "13"}},
         1,
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(c.options);
        connectAndPassHoldoff();
        const sim::DeviceConfig before = device().state();

        // An edit not yet sent is no part of the export.
        operatorinput::click(widget(IDC_INIT_SYSTEM));
        const DeviceSettings exported = context().deviceSettings;
        ASSERT_NE(context().editSettings, exported);
        const QString path = pathOf("exported.json");
        exportTo(path);
        EXPECT_EQ(choices_.back(), FileChoice::Export);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto parsed = parseConfigurationDocument(file.readAll());
        ASSERT_TRUE(std::holds_alternative<ConfigurationDocument>(parsed));
        const ConfigurationDocument& document = std::get<ConfigurationDocument>(parsed);
        EXPECT_EQ(document.settings, exported);
        EXPECT_EQ(document.device.port, QStringLiteral("COM9"));
        EXPECT_EQ(document.device.firmware.toStdString(), c.options.versionReply);

        changeDevice(c.changes);
        window().OnDisconnect();
        connectAndPassHoldoff();
        ASSERT_NE(context().deviceSettings, exported);

        importFrom(path);
        EXPECT_EQ(choices_.back(), FileChoice::Import);
        EXPECT_TRUE(messageBoxes.boxes().empty());
        ASSERT_TRUE(device().waitForIdle());
        EXPECT_EQ(device().received(), "");
        for (const auto& [id, shown] : c.fields) {
            EXPECT_EQ(textOf(id), shown) << id;
        }
        EXPECT_EQ(view().check(IDC_INIT_SYSTEM), 0);
        if (c.timeBase1s >= 0) {
            EXPECT_EQ(view().check(IDC_TIMEBASE_1S), c.timeBase1s);
            EXPECT_EQ(view().comboSelection(IDC_DISPENSE_MODE),
                      exported.dropMode == DropMode::Interval ? 1 : 0);
        }
        if (c.keyMode >= 0) {
            EXPECT_EQ(view().comboSelection(IDC_KEY_MODE), c.keyMode);
        }
        EXPECT_EQ(countDifferences(context().editSettings, exported), 0);

        pollOnce();
        EXPECT_EQ(view().picture(IDC_LED_UNSENT), kRed);
        EXPECT_FALSE(enabled(IDC_START));

        operatorinput::click(widget(IDC_SEND_SETTINGS));
        ASSERT_TRUE(device().waitForIdle());
        EXPECT_EQ(static_cast<const sim::DeviceConfig&>(device().state()), before);
        // The lamps follow at the first poll after the transfer's hold-off.
        tick(2);
        pollOnce();
        EXPECT_EQ(view().picture(IDC_LED_UNSENT), BitmapId::IDB_LED_GREY_SMALL);
        EXPECT_EQ(view().picture(IDC_LED_UNSAVED), BitmapId::IDB_LED_YELLOW_SMALL);
        EXPECT_TRUE(messageBoxes.boxes().empty());
    }
}

// A key mode in the file reaches the window only where the firmware knows it;
// elsewhere it would leave a difference that no Send can clear.
TEST_F(ConfigurationFileTest, KeyModeIsImportedOnlyWhereTheFirmwareKnowsIt) {
    const struct {
        const char* firmware;
        int selection;
        BitmapId unsentLamp;
    } cases[] = {
        {"1.07", 3, kRed},
        {"1.06", -1, BitmapId::IDB_LED_GREY_SMALL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        startDevice(deviceWith(c.firmware, 1, 1));
        connectAndPassHoldoff();
        DeviceSettings settings = context().deviceSettings;
        settings.keyMode = KeyMode::FunctionOnLedOn;
        const QString path = pathOf("keymode.json");
        writeFile(path, configurationDocumentJson({}, settings));

        importFrom(path);
        EXPECT_TRUE(messageBoxes.boxes().empty());
        EXPECT_EQ(view().comboSelection(IDC_KEY_MODE), c.selection);
        pollOnce();
        EXPECT_EQ(view().picture(IDC_LED_UNSENT), c.unsentLamp);
    }
}

// ---------------------------------------------------------------------------
// Files the import refuses: the operator is told why, and neither the window
// nor the device changes.

TEST_F(ConfigurationFileTest, RefusedImportsChangeNothing) {
    DeviceSettings upright;
    upright.dropNr = 12;
    upright.timeBase = 1.0;
    const DeviceInfo info{QStringLiteral("COM3"),
                          QStringLiteral("Nolvane Dispenser Firmware 1.07")};
    const QByteArray uprightDocument = configurationDocumentJson(info, upright);
    // The simulated inverse device's factory settings, lead time out of range.
    DeviceSettings inverse{10, DropMode::Interval,        20, 5, 2, OperatingMode::Inverse, 0,
                           30, KeyMode::FunctionOnLedOff, 1.0};
    QByteArray outOfRange = configurationDocumentJson(info, inverse);
    const qsizetype at = outOfRange.indexOf("\"leadTime\": 2");
    ASSERT_GE(at, 0);
    outOfRange.replace(at, 13, "\"leadTime\": 601");

    const struct {
        const char* name;
        int language;
        QByteArray content; // written to the file unless it stays missing
        bool missing;
        bool dispensing; // the device runs a drop run (upright only)
        std::string title;
        std::vector<std::string> told;
    } cases[] = {
        {"other device type",
         kEnglish,
         uprightDocument,
         false,
         false,
         "Import configuration",
         {"for the device type Upright, but the connected device is of the type Inverse",
          "Nothing was changed."}},
        {"malformed JSON",
         kEnglish,
         "{\n  \"format\": \"nolvane-configuration\",\n  \"formatVersion\": ",
         false,
         false,
         "Import configuration",
         {"holds no configuration that can be imported", "(line 3, column"}},
        {"value out of range",
         kEnglish,
         outOfRange,
         false,
         false,
         "Import configuration",
         {"settings.leadTime: must be from 0 to 600"}},
        {"value out of range, German",
         kGerman,
         outOfRange,
         false,
         false,
         "Konfiguration importieren",
         {"enthält keine Konfiguration, die sich importieren lässt", "settings.leadTime",
          "Es wurde nichts geändert."}},
        {"a key a terminal would obey",
         kEnglish,
         R"({"format": "nolvane-configuration", "formatVersion": 1,
             "settings": {"\u001b[2J\u202e": 1}})",
         false,
         false,
         "Import configuration",
         {"settings.\\x1b[2J\\u202e: unknown key"}},
        {"larger than 1 MiB",
         kEnglish,
         QByteArray(2 * 1024 * 1024, ' '),
         false,
         false,
         "Import configuration",
         {"could not be read", "larger than 1 MiB"}},
        {"missing file",
         kEnglish,
         {},
         true,
         false,
         "Import configuration",
         {"could not be read", "missing.json"}},
        {"while dispensing",
         kEnglish,
         uprightDocument,
         false,
         true,
         "Import configuration",
         {"The device is dispensing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(c.dispensing ? deviceWith("1.07", 0, 0) : deviceWith("1.07", 1, 2), c.language);
        connectAndPassHoldoff();
        if (c.dispensing) {
            changeDevice({{"dropnr", "100"}});
            pollOnce();
            operatorinput::click(widget(IDC_START));
            ASSERT_TRUE(context().appState.runShown);
            ASSERT_TRUE(device().waitForIdle());
            device().clearReceived();
        }
        const QString path = pathOf(c.missing ? "missing.json" : "refused.json");
        if (!c.missing) {
            writeFile(path, c.content);
        }
        const WindowSnapshot before = snapshot();

        importFrom(path);

        ASSERT_EQ(messageBoxes.boxes().size(), 1u);
        const MessageBoxRecorder::Box& box = messageBoxes.boxes()[0];
        EXPECT_EQ(box.title, c.title);
        for (const std::string& part : c.told) {
            EXPECT_NE(box.text.find(part), std::string::npos) << part << " in " << box.text;
        }
        EXPECT_EQ(snapshot(), before);
        ASSERT_TRUE(device().waitForIdle());
        EXPECT_EQ(device().received(), "");
        messageBoxes.clear();
    }
}

// What is no file is refused before a byte is read: a FIFO without a writer
// would hold the window, /dev/zero would fill its memory.
TEST_F(ConfigurationFileTest, ImportRefusesWhatIsNoFileAtOnce) {
    startDevice(deviceWith("1.07", 1, 2));
    connectAndPassHoldoff();
    const QString fifo = pathOf("fifo.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString directory = pathOf("directory.json");
    ASSERT_TRUE(QDir().mkdir(directory));
    const struct {
        QString path;
        TextId reason;
    } cases[] = {
        {fifo, TXT_FILE_NOT_REGULAR},
        {QStringLiteral("/dev/zero"), TXT_FILE_NOT_REGULAR},
        {directory, TXT_FILE_IS_DIRECTORY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const WindowSnapshot before = snapshot();
        importFrom(c.path);
        ASSERT_EQ(messageBoxes.boxes().size(), 1u);
        const std::string told = messageBoxes.boxes()[0].text;
        EXPECT_NE(told.find("could not be read"), std::string::npos) << told;
        EXPECT_NE(told.find(text(c.reason)), std::string::npos) << told;
        EXPECT_EQ(snapshot(), before);
        ASSERT_TRUE(device().waitForIdle());
        EXPECT_EQ(device().received(), "");
        messageBoxes.clear();
    }
}

// ---------------------------------------------------------------------------
// Export failures and cancelled choices.

TEST_F(ConfigurationFileTest, FailedExportIsReportedAndCancelledChoicesDoNothing) {
    startDevice(deviceWith("1.07", 1, 1), kGerman);
    connectAndPassHoldoff();
    const WindowSnapshot before = snapshot();

    const QString unwritable = pathOf("no-such-folder/exported.json");
    exportTo(unwritable);
    ASSERT_EQ(messageBoxes.boxes().size(), 1u);
    EXPECT_EQ(messageBoxes.boxes()[0].title, "Konfiguration exportieren");
    EXPECT_NE(messageBoxes.boxes()[0].text.find("ließ sich nicht in " + unwritable.toStdString() +
                                                " schreiben"),
              std::string::npos)
        << messageBoxes.boxes()[0].text;
    EXPECT_FALSE(QFile::exists(unwritable));
    messageBoxes.clear();

    exportTo(QString());
    importFrom(QString());
    EXPECT_EQ(choices_, (std::vector{FileChoice::Export, FileChoice::Export, FileChoice::Import}));
    EXPECT_TRUE(messageBoxes.boxes().empty());
    EXPECT_EQ(snapshot(), before);
    ASSERT_TRUE(device().waitForIdle());
    EXPECT_EQ(device().received(), "");
}

// A connection that ends while the file dialog is open leaves nothing to
// export or import into.
TEST_F(ConfigurationFileTest, ConnectionLostWhileChoosingDoesNothing) {
    const struct {
        TextId entry;
        TextId title;
    } cases[] = {{TXT_MENU_EXPORT, TXT_EXPORT_TITLE}, {TXT_MENU_IMPORT, TXT_IMPORT_TITLE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        startDevice(deviceWith("1.07", 1, 2));
        connectAndPassHoldoff();
        DeviceSettings settings = context().deviceSettings;
        settings.leadTime = 4;
        const QString path = pathOf("lost.json");
        const QByteArray onDisk = configurationDocumentJson({}, settings);
        writeFile(path, onDisk);
        whileChoosing_ = [this] {
            device().disappear();
            tick();
        };
        useMenu(text(c.entry), path);
        whileChoosing_ = nullptr;

        ASSERT_FALSE(context().appState.connected);
        ASSERT_EQ(messageBoxes.boxes().size(), 1u);
        EXPECT_EQ(messageBoxes.boxes()[0].title, text(c.title));
        EXPECT_EQ(messageBoxes.boxes()[0].text, text(TXT_FILE_NOT_CONNECTED));
        EXPECT_EQ(textOf(IDC_INTERVAL_LEAD_TIME), "2");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), onDisk);
        messageBoxes.clear();
    }
}

// ---------------------------------------------------------------------------
// The menu offers both entries, and the change history beside them, only
// while a device is connected.

TEST_F(ConfigurationFileTest, MenuEntriesAreEnabledOnlyWhileConnected) {
    const struct {
        int language;
        const char* exportEntry;
        const char* importEntry;
        const char* historyEntry;
    } cases[] = {
        {kEnglish, "Export configuration…", "Import configuration…", "History…"},
        {kGerman, "Konfiguration exportieren…", "Konfiguration importieren…", "Verlauf…"},
    };
    const std::string about = CVarnexConfigurationDlg::IDS_ABOUTBOX;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        startDevice(deviceWith("1.07", 1, 2), c.language);
        for (const bool connected : {false, true, false}) {
            SCOPED_TRACE(connected);
            if (connected) {
                connectAndPassHoldoff();
            } else if (context().appState.connected) {
                window().OnDisconnect();
            }
            const std::vector<MenuEntry> expected = {{about, true},
                                                     {c.exportEntry, connected},
                                                     {c.importEntry, connected},
                                                     {c.historyEntry, connected}};
            EXPECT_EQ(useMenu(), expected);
        }
        EXPECT_TRUE(choices_.empty());
    }
}

} // namespace
