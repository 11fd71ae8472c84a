#include "history/HistoryAppend.h"
#include "history/HistoryRecord.h"
#include "history/HistoryVerification.h"
#include "ui/ServiceKeyFilter.h"
#include "uisupport/DeviceWindowFixture.h"
#include "uisupport/OperatorInput.h"
#include "window/PortHistory.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <variant>
#include <vector>

namespace {

class ChangeHistoryWindowTest : public DeviceWindowFixture {
protected:
    void SetUp() override {
        DeviceWindowFixture::SetUp();
        ASSERT_TRUE(dir_.isValid());
        useHistory(dir_.filePath(QStringLiteral("history.jsonl")));
    }
    void TearDown() override {
        DeviceWindowFixture::TearDown();
        qputenv("NOLVANE_HISTORY", "off");
    }
    void useHistory(const QString& path) {
        path_ = path;
        qputenv("NOLVANE_HISTORY", QFile::encodeName(path));
    }
    std::vector<HistoryRecord> records() const {
        std::vector<HistoryRecord> found;
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) {
            return found;
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.isEmpty()) {
                continue;
            }
            const auto parsed = parseHistoryRecord(line);
            EXPECT_TRUE(std::holds_alternative<HistoryRecord>(parsed)) << line.toStdString();
            if (const auto* record = std::get_if<HistoryRecord>(&parsed)) {
                found.push_back(*record);
            }
        }
        return found;
    }
    std::string received() {
        EXPECT_TRUE(device().waitForIdle());
        const std::string bytes = device().received();
        device().clearReceived();
        return bytes;
    }
    void showServicePanel() {
        QTest::keyClick(&window(), static_cast<Qt::Key>(Qt::Key_A + (kServiceKeyLetter - 'A')),
                        Qt::AltModifier);
    }
    // Opens History… and gives the table's rows and headings as it shows
    // them, and the note below it; closes the dialog again.
    struct Shown {
        QStringList headings;
        std::vector<QStringList> rows;
        bool editable = true;
        QString note;
        QString title;
    };
    Shown openHistory() {
        Shown shown;
        QTimer::singleShot(0, [&shown] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            shown.title = dialog->windowTitle();
            auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("IDC_HISTORY_LIST"));
            ASSERT_NE(table, nullptr);
            shown.editable = table->editTriggers() != QAbstractItemView::NoEditTriggers;
            for (int column = 0; column < table->columnCount(); ++column) {
                shown.headings << table->horizontalHeaderItem(column)->text();
            }
            for (int row = 0; row < table->rowCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < table->columnCount(); ++column) {
                    cells << table->item(row, column)->text();
                }
                shown.rows.push_back(cells);
            }
            if (auto* note = dialog->findChild<QLabel*>(QStringLiteral("IDC_HISTORY_NOTE"))) {
                shown.note = note->text();
            }
            dialog->close();
        });
        window().OnShowHistory();
        return shown;
    }

    QTemporaryDir dir_;
    QString path_;
};

} // namespace

// Every change the window makes on the device is recorded before and after:
// two records with the same id, the window's program and port, what the
// device held before.
TEST_F(ChangeHistoryWindowTest, EveryChangeIsRecordedBeforeAndAfter) {
    const struct {
        const char* name;
        std::function<void()> change;
        HistoryAction action;
        bool saved;
        bool after;
    } cases[] = {
        {"Send", [this] { window().OnSendSettings(); }, HistoryAction::Send, false, true},
        {"Save", [this] { window().OnSaveSettings(); }, HistoryAction::Save, true, true},
        {"Zero", [this] { window().OnZero(); }, HistoryAction::Zero, false, false},
        {"Start", [this] { operatorinput::click(widget(IDC_START)); }, HistoryAction::Start, false,
         false},
        {"Stop",
         [this] {
             operatorinput::click(widget(IDC_START));
             window().OnStop();
         },
         HistoryAction::Stop, false, false},
        {"device type",
         [this] {
             showServicePanel();
             operatorinput::choose(this->template widget<QComboBox>(IDC_DEVICE_TYPE), 0);
         },
         HistoryAction::DeviceType, false, false},
        {"factory reset",
         [this] {
             showServicePanel();
             operatorinput::click(widget(IDC_FACTORY_SETTINGS));
         },
         HistoryAction::FactoryReset, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useHistory(dir_.filePath(QStringLiteral("%1.jsonl").arg(QLatin1String(c.name))));
        startDevice(deviceWith("1.07", 1, 1));
        connectAndPassHoldoff();
        const DeviceSettings before = context().deviceSettings;
        c.change();
        const std::vector<HistoryRecord> found = records();
        ASSERT_GE(found.size(), 2u);
        // Stop's case starts a run first: its change is the last.
        const HistoryRecord& started = found[found.size() - 2];
        const HistoryRecord& outcome = found.back();
        EXPECT_EQ(started.id, outcome.id);
        EXPECT_EQ(started.action, c.action);
        EXPECT_EQ(started.result, HistoryResult::Started);
        EXPECT_EQ(outcome.result, HistoryResult::Done);
        EXPECT_EQ(started.program, QStringLiteral("nolvane-config"));
        EXPECT_EQ(started.port, QStringLiteral("COM9"));
        EXPECT_EQ(started.firmware.toStdString(), context().deviceFacts.firmwareText);
        EXPECT_EQ(started.before, before);
        EXPECT_EQ(outcome.saved, c.saved);
        EXPECT_EQ(outcome.after.has_value(), c.after);
        EXPECT_EQ(outcome.sent, outcome.planned);
        EXPECT_TRUE(messageBoxes.boxes().empty());
        EXPECT_EQ(verifyHistory(path_).outcome, HistoryVerification::Outcome::Intact);
    }
}

// A change whose read-back shows the device did not take it is recorded as
// not taken, not done; the operator is told in a box as well.
TEST_F(ChangeHistoryWindowTest, AChangeTheDeviceDidNotTakeIsRecordedSo) {
    const struct {
        const char* name;
        // The device's drop mode: interval mode is no factory setting.
        int dropMode;
        const char* ignored;
        std::function<void()> change;
        HistoryAction action;
    } cases[] = {
        {"Save", 1, "!leadtime",
         [this] {
             operatorinput::typeInto(widget(IDC_MANUAL_LEAD_TIME), "7");
             window().OnSaveSettings();
         },
         HistoryAction::Save},
        {"factory reset", 2, "!firmwaredefaults",
         [this] {
             showServicePanel();
             operatorinput::click(widget(IDC_FACTORY_SETTINGS));
         },
         HistoryAction::FactoryReset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useHistory(dir_.filePath(QStringLiteral("%1 not taken.jsonl").arg(QLatin1String(c.name))));
        startDevice(deviceWith("1.07", 1, c.dropMode));
        connectAndPassHoldoff();
        device().ignore(c.ignored);
        c.change();
        const std::vector<HistoryRecord> found = records();
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(found[0].action, c.action);
        EXPECT_EQ(found[1].result, HistoryResult::NotTaken);
        EXPECT_EQ(messageBoxes.boxes().size(), 1u);
        messageBoxes.clear();
    }
}

// A record that cannot be written: the window asks whether to change the
// device without one, No the default; No sends nothing, Yes sends without a
// record.
TEST_F(ChangeHistoryWindowTest, AnUnwritableHistoryAsksAndSendsNothingUnlessTold) {
    for (const int language : {kEnglish, kGerman}) {
        SCOPED_TRACE(language);
        startDevice(deviceWith("1.07", 1, 1), language);
        connectAndPassHoldoff();
        useHistory(dir_.path());
        received();
        messageBoxes.clear();
        messageBoxes.answerQuestionsWith(QMessageBox::No);
        window().OnSendSettings();
        window().OnZero();
        ASSERT_EQ(messageBoxes.boxes().size(), 2u);
        const MessageBoxRecorder::Box& box = messageBoxes.boxes()[0];
        EXPECT_EQ(box.title, text(TXT_HISTORY_TITLE));
        EXPECT_EQ(box.defaultButton, QMessageBox::No);
        EXPECT_NE(box.text.find(dir_.path().toStdString() + " is a directory, not a regular file"),
                  std::string::npos)
            << box.text;
        EXPECT_NE(box.text.find(language == kGerman ? "ohne Eintrag" : "without a record"),
                  std::string::npos)
            << box.text;
        EXPECT_EQ(received(), "");

        messageBoxes.clear();
        messageBoxes.answerQuestionsWith(QMessageBox::Yes);
        window().OnZero();
        EXPECT_EQ(messageBoxes.boxes().size(), 1u);
        EXPECT_EQ(received(), "\r!dropctr 0\r");
        useHistory(dir_.filePath(QStringLiteral("history.jsonl")));
    }
}

// History… shows this port's records, in the window's language, read-only;
// lines that are no records are left out and counted below the table.
TEST_F(ChangeHistoryWindowTest, HistoryShowsThisPortsRecordsReadOnly) {
    {
        QFile file(path_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a record\n");
    }
    for (const int language : {kEnglish, kGerman}) {
        SCOPED_TRACE(language);
        startDevice(deviceWith("1.07", 1, 1), language);
        connectAndPassHoldoff();
        widget<QLineEdit>(IDC_PRESS_DURATION)->clear();
        operatorinput::typeInto(widget(IDC_PRESS_DURATION), "33");
        window().OnSendSettings();
    }
    const Shown shown = openHistory();
    EXPECT_FALSE(shown.editable);
    EXPECT_EQ(shown.headings, (QStringList{"Zeit (UTC)", "Benutzer", "Programm", "Aktion",
                                           "Ergebnis", "Änderungen"}));
    EXPECT_TRUE(shown.title.endsWith(QStringLiteral("COM9"))) << shown.title.toStdString();
    ASSERT_EQ(shown.rows.size(), 4u);
    EXPECT_EQ(shown.rows[0][3], QStringLiteral("Übertragen"));
    EXPECT_EQ(shown.rows[0][4], QStringLiteral("begonnen"));
    EXPECT_EQ(shown.rows[1][4], QStringLiteral("erledigt"));
    EXPECT_EQ(shown.rows[1][2], QStringLiteral("nolvane-config"));
    EXPECT_TRUE(shown.rows[1][5].startsWith(QStringLiteral("dropNr ")) &&
                shown.rows[1][5].endsWith(QStringLiteral(" -> 33")))
        << shown.rows[1][5].toStdString();
    EXPECT_TRUE(shown.note.contains(QStringLiteral("nicht gezeigt: 1 ")))
        << shown.note.toStdString();
}

// A change of one command whose port is gone by the time it is sent did not
// reach the device: its outcome is failed with nothing sent, never done.
TEST_F(ChangeHistoryWindowTest, AChangeOnALostPortIsRecordedAsFailed) {
    const struct {
        const char* name;
        std::function<void()> change;
        HistoryAction action;
    } cases[] = {
        {"Zero", [this] { window().OnZero(); }, HistoryAction::Zero},
        {"Start", [this] { operatorinput::click(widget(IDC_START)); }, HistoryAction::Start},
        {"device type",
         [this] { operatorinput::choose(this->template widget<QComboBox>(IDC_DEVICE_TYPE), 0); },
         HistoryAction::DeviceType},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useHistory(dir_.filePath(QStringLiteral("%1 lost.jsonl").arg(QLatin1String(c.name))));
        startDevice(deviceWith("1.07", 1, 1));
        connectAndPassHoldoff();
        showServicePanel();
        device().disappear();
        // The loss reaches the channel through the event loop; the window
        // learns of it at its next poll, after the operator's click.
        ASSERT_TRUE(QTest::qWaitFor([this] { return context().serialLink.portLost(); }, 5000));
        c.change();
        const std::vector<HistoryRecord> found = records();
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(found[0].action, c.action);
        EXPECT_EQ(found[1].result, HistoryResult::Failed);
        EXPECT_EQ(found[1].sent, 0);
        messageBoxes.clear();
    }
}

namespace {

// The dialog's table as it stands: whether each cell's text fits inside the
// cell, the first that does not, and whether every column can be seen: inside
// the view, or reached by scrolling where the screen is too narrow.
struct TableFit {
    std::string firstCut;
    bool columnsReached = false;
};

TableFit fitOf(const QTableWidget& table) {
    TableFit fit;
    const QFontMetrics metrics(table.font());
    for (int row = 0; row < table.rowCount() && fit.firstCut.empty(); ++row) {
        for (int column = 0; column < table.columnCount(); ++column) {
            const QTableWidgetItem* item = table.item(row, column);
            const QSize needed = metrics
                                     .boundingRect(QRect(0, 0, 10000, 10000),
                                                   Qt::AlignLeft | Qt::AlignTop, item->text())
                                     .size();
            const QRect cell = table.visualItemRect(item);
            if (needed.width() > cell.width() || needed.height() > cell.height()) {
                fit.firstCut = item->text().toStdString();
                break;
            }
        }
    }
    const int beyond = table.horizontalHeader()->length() - table.viewport()->width();
    fit.columnsReached = beyond <= 0 || table.horizontalScrollBar()->maximum() >= beyond;
    return fit;
}

} // namespace

// A change of many settings, in either language: every cell of the table is
// shown whole, a line a change, and every column can be seen.
TEST_F(ChangeHistoryWindowTest, HistoryShowsEveryCellWhole) {
    HistoryRecord record =
        newHistoryRecord(QStringLiteral("nolvane-cli"), HistoryAction::FactoryReset);
    record.port = QStringLiteral("COM9");
    DeviceSettings before;
    before.operatingMode = OperatingMode::Inverse;
    before.dropMode = DropMode::Interval;
    before.dropNr = 5000;
    before.leadTime = 250;
    before.intervalDispense = 900;
    before.interval = 3000;
    before.timeBase = 0.1;
    before.initSystem = 1;
    before.initTime = 120;
    before.keyMode = KeyMode::FunctionOffLedOn;
    record.before = before;
    DeviceSettings after;
    after.operatingMode = OperatingMode::Inverse;
    after.dropMode = DropMode::Manual;
    after.dropNr = 10;
    after.leadTime = 2;
    after.intervalDispense = 5;
    after.interval = 20;
    after.timeBase = 1.0;
    after.initTime = 30;
    after.keyMode = KeyMode::FunctionOnLedOff;
    record.after = after;
    record.result = HistoryResult::NotTaken;
    record.user = QStringLiteral("m.keller-lab2");
    ASSERT_FALSE(appendHistoryRecord(HistoryLocation{false, path_, false}, record).has_value());
    for (const int language : {kEnglish, kGerman}) {
        SCOPED_TRACE(language);
        startDevice(deviceWith("1.07", 1, 1), language);
        connectAndPassHoldoff();
        TableFit fit;
        int changeLines = 0;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("IDC_HISTORY_LIST"));
            ASSERT_NE(table, nullptr);
            ASSERT_EQ(table->rowCount(), 1);
            // The scroll bars follow the layout once the dialog shows.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            QApplication::processEvents();
            fit = fitOf(*table);
            changeLines = static_cast<int>(table->item(0, 5)->text().count(u'\n')) + 1;
            dialog->close();
        });
        window().OnShowHistory();
        EXPECT_EQ(fit.firstCut, "");
        EXPECT_TRUE(fit.columnsReached);
        EXPECT_GE(changeLines, 8);
    }
}

// The operator on the keyboard: the menu key opens the window's menu (the
// focused button has none of its own), the arrow keys reach History…, Enter
// opens it; Esc or Enter closes it again. Until the window system has made
// the dialog the active window its keys still reach the window behind it,
// where they must do nothing: Enter would press the focused Zero, Esc would
// close the window.
TEST_F(ChangeHistoryWindowTest, HistoryOpensAndClosesFromTheKeyboard) {
    startDevice(deviceWith("1.07", 1, 1));
    connectAndPassHoldoff();
    window().OnZero();
    for (const Qt::Key closing : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(QKeySequence(closing).toString().toStdString());
        // The window is active again once the last dialog has closed.
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        widget(IDC_ZERO)->setFocus();
        // The operator acts once on each thing shown: on the menu; on the
        // window behind the dialog as soon as the dialog shows; on the dialog
        // once it has the keys, as a person waits to see it take them.
        enum class Step { Menu, Behind, Dialog, Done };
        Step step = Step::Menu;
        bool keysBehindIgnored = false;
        std::string picked;
        int rowsShown = -1;
        bool keyReachedDialog = false;
        bool closedByKey = false;
        QElapsedTimer waited;
        QTimer operatorHand;
        operatorHand.setInterval(10);
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            // A key through the window system runs the event loop, where the
            // next tick would act again before this one is done.
            const QSignalBlocker oneAtATime(operatorHand);
            if (step == Step::Menu) {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (menu == nullptr) {
                    return;
                }
                step = Step::Behind;
                // From the top, Up wraps round to the last entry.
                QTest::keyClick(menu, Qt::Key_Up);
                if (menu->activeAction() != nullptr) {
                    picked = menu->activeAction()->text().toStdString();
                }
                QTest::keyClick(menu, Qt::Key_Return);
                waited.start();
                return;
            }
            QWidget* dialog = QApplication::activeModalWidget();
            if (step == Step::Done || dialog == nullptr) {
                return;
            }
            if (step == Step::Behind) {
                step = Step::Dialog;
                const size_t recordsBefore = records().size();
                QTest::keyClick(window().windowHandle(), Qt::Key_Return);
                QTest::keyClick(window().windowHandle(), Qt::Key_Escape);
                keysBehindIgnored = records().size() == recordsBefore && window().isVisible() &&
                                    dialog->isVisible();
            }
            if (QApplication::activeWindow() != dialog) {
                if (waited.hasExpired(5000)) {
                    step = Step::Done;
                    dialog->close();
                }
                return;
            }
            step = Step::Done;
            auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("IDC_HISTORY_LIST"));
            rowsShown = table != nullptr ? table->rowCount() : 0;
            QWidget* focused = QApplication::focusWidget();
            keyReachedDialog = focused != nullptr && focused->window() == dialog;
            QTest::keyClick(focused, closing);
            closedByKey = !dialog->isVisible();
            if (!closedByKey) {
                dialog->close();
            }
        });
        operatorHand.start();
        // What the window system sends for the menu key: a context menu event
        // from the keyboard, to the widget with the focus.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                  focused->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(focused, &menuKey);
        operatorHand.stop();
        EXPECT_EQ(picked, text(TXT_MENU_HISTORY));
        EXPECT_EQ(step, Step::Done);
        EXPECT_TRUE(keysBehindIgnored);
        EXPECT_EQ(rowsShown, 2);
        EXPECT_TRUE(keyReachedDialog);
        EXPECT_TRUE(closedByKey);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_EQ(records().size(), 2u);
}

// What only reads the device or the history changes nothing and is not
// recorded: the connect and its read, the poll, an export, an import into
// the fields (sent only by a later Send), the History dialog, a disconnect.
TEST_F(ChangeHistoryWindowTest, WhatChangesNoDeviceIsNotRecorded) {
    startDevice(deviceWith("1.07", 1, 1));
    connectAndPassHoldoff();
    for (int i = 0; i < 3; ++i) {
        pollOnce();
    }
    const QString exported = dir_.filePath(QStringLiteral("exported.json"));
    window().model().exportFile(exported);
    ASSERT_TRUE(QFile::exists(exported));
    window().model().importFile(exported);
    EXPECT_EQ(openHistory().rows.size(), 0u);
    window().OnDisconnect();
    EXPECT_FALSE(QFile::exists(path_));
    EXPECT_TRUE(messageBoxes.boxes().empty());
}

// The record before a Send written, its outcome not (the file may grow no
// further): the change is made and the operator is told that its outcome is
// missing, in the window's language; the history holds the first record.
TEST_F(ChangeHistoryWindowTest, AnOutcomeThatCannotBeWrittenIsSaid) {
    for (const int language : {kEnglish, kGerman}) {
        SCOPED_TRACE(language);
        useHistory(dir_.filePath(QStringLiteral("outcome %1.jsonl").arg(language)));
        startDevice(deviceWith("1.07", 1, 1), language);
        connectAndPassHoldoff();
        operatorinput::typeInto(widget(IDC_MANUAL_LEAD_TIME), "7");
        // Room for the first record, not for both; the limit is this
        // process's, so it is lifted again at once.
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{1024, old.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        window().OnSendSettings();
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);

        ASSERT_EQ(messageBoxes.boxes().size(), 1u);
        const MessageBoxRecorder::Box& box = messageBoxes.boxes()[0];
        EXPECT_EQ(box.title, text(TXT_HISTORY_TITLE));
        EXPECT_NE(box.text.find(language == kGerman ? "Ergebnis" : "outcome"), std::string::npos)
            << box.text;
        EXPECT_NE(box.text.find("File too large"), std::string::npos) << box.text;
        ASSERT_TRUE(device().waitForIdle());
        EXPECT_EQ(device().state().leadTime, 7);
        const std::vector<HistoryRecord> found = records();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].result, HistoryResult::Started);
        messageBoxes.clear();
    }
}

// A port with more records than the table shows: the newest are shown, and
// the note below the table says how many older ones are not and where to
// find them all, rather than leaving them out unsaid.
TEST_F(ChangeHistoryWindowTest, OlderRecordsBeyondTheTableAreSaid) {
    constexpr int kOlder = 5;
    const int total = static_cast<int>(kShownHistoryRows) + kOlder;
    {
        QFile file(path_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        HistoryRecord record = newHistoryRecord(QStringLiteral("nolvane-cli"), HistoryAction::Zero);
        record.port = QStringLiteral("COM9");
        record.prev = QString(64, u'0');
        for (int i = 0; i < total; ++i) {
            record.user = QStringLiteral("u%1").arg(i);
            file.write(historyRecordLine(record) + '\n');
        }
    }
    for (const int language : {kEnglish, kGerman}) {
        SCOPED_TRACE(language);
        startDevice(deviceWith("1.07", 1, 1), language);
        connectAndPassHoldoff();
        QElapsedTimer clock;
        clock.start();
        const Shown shown = openHistory();
        std::printf("History dialog of %d rows opened and closed in %lld ms\n",
                    static_cast<int>(shown.rows.size()), static_cast<long long>(clock.elapsed()));
        ASSERT_EQ(shown.rows.size(), kShownHistoryRows);
        EXPECT_EQ(shown.rows.front()[1], QStringLiteral("u%1").arg(kOlder));
        EXPECT_EQ(shown.rows.back()[1], QStringLiteral("u%1").arg(total - 1));
        const QString expected = language == kGerman
                                     ? QStringLiteral("Nur die neuesten 10000 Einträge dieser "
                                                      "Schnittstelle sind gezeigt, 5 ältere nicht "
                                                      "(nolvane-cli history --port COM9")
                                     : QStringLiteral("Only the newest 10000 records of this port "
                                                      "are shown, 5 older ones are not "
                                                      "(nolvane-cli history --port COM9");
        EXPECT_TRUE(shown.note.contains(expected)) << shown.note.toStdString();
    }
}
