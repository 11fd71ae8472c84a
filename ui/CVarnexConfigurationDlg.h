#pragma once

#include "ui/BitmapId.h"
#include "ui/ControlId.h"
#include "ui/TextFit.h"
#include "window/MainView.h"
#include "window/WindowModel.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

class DialogUnits;
class QButtonGroup;
struct ControlTemplate;

// The tool's one window: a fixed-size dialog with the 58 controls of its
// template. It shows what its model tells it, in the model's terms, on its
// controls, and turns the controls' events into the handlers below, each of
// which hands the operator's action to the model.
//
// Events: a combo box's "selection confirmed" is its activation by the
// operator (never a programmatic change); the port list announces its
// drop-down before the list opens; "text changed" runs synchronously inside
// setText, also for an unchanged text, but not for a text the model shows; a
// setting field's "focus lost" arrives before the click of the button that
// took the focus.
//
// IDC_COUNTER is a display only the program writes: it stays disabled, so
// it never takes the focus or input, whatever enable() is asked.
//
// Keys: Enter clicks a focused push button and does nothing elsewhere; Esc
// and the close box end the dialog at once. The status timer is a QObject
// timer whose ticks (QEvent::Timer on this dialog) become OnTimer(); the
// ticks of any other timer do not.
class CVarnexConfigurationDlg : public QDialog, public MainView {
    Q_OBJECT
public:
    // The language step of the initialisation: returns the text column. The
    // default chooses from the user's locale (chooseLanguage); tests and the
    // screenshot tool pass one that fixes the column.
    using LanguageStep = std::function<int()>;

    // How the operator picks the file of an export or an import; an empty
    // path means the choice was cancelled. The default opens the standard
    // file dialogs; tests, which cannot drive them, put their own choice here.
    enum class FileChoice { Export, Import };
    using FileChooser = std::function<QString(FileChoice)>;

    explicit CVarnexConfigurationDlg(LanguageStep languageStep = {});
    ~CVarnexConfigurationDlg() override;

    // The control of an identifier (nullptr for an unknown one).
    QWidget* control(ControlId id) const;
    // The model the window's handlers hand the operator's actions to.
    WindowModel& model() { return model_; }
    const WindowModel& model() const { return model_; }
    // The model's records, for tests that set up or look at one state.
    AppContext& context() { return model_.context(); }
    const AppContext& context() const { return model_.context(); }
    bool isStatusTimerRunning() const { return statusTimer_ != 0; }
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

    // The controls by identifier (MainWindowView.cpp): what the window's own
    // code and the tests of its widgets work with.
    void enable(ControlId id, bool enabled);
    bool isEnabled(ControlId id) const;
    void show(ControlId id, bool shown);
    void setText(ControlId id, const char* text);
    int getText(ControlId id, char* buffer, int size) const;
    void setToolTip(ControlId id, const char* text);
    void setCheck(ControlId id, int checked);
    int check(ControlId id) const;
    void comboReset(ControlId id);
    void comboAdd(ControlId id, const char* text);
    int comboCount(ControlId id) const;
    void comboSelect(ControlId id, int index);
    int comboSelection(ControlId id) const;
    int comboItemText(ControlId id, int index, char* buffer, int size) const;
    void comboDelete(ControlId id, int index);
    void comboSetItemDetail(ControlId id, int index, const char* detail);
    void comboSetItemNumber(ControlId id, int index, int number);
    int comboItemNumber(ControlId id, int index) const;
    void repaintNow(ControlId id);

    // MainView: the model's terms mapped onto the controls
    // (MainWindowMapping.cpp; the lamps, the message box, the timer and the
    // end in MainWindowView.cpp).
    void showStatus(const char* text) override;
    void showStatusNow(const char* text) override;
    void explainStatus(const char* tip) override;
    void showPortText(const char* text) override;
    void offerPortChoice(bool offered) override;
    void addPortChoices(std::span<const PortChoice> ports) override;
    void clearPortChoices() override;
    void selectPortChoice(int portNumber) override;
    void explainPorts(const char* tip) override;
    void showConnected(bool connected) override;
    void showFirmware(const char* text) override;
    void showKeyModeSelector(bool shown) override;
    void offerCommands() override;
    void showLayout(DropMode dropMode, bool switchSelectors) override;
    void showServicePanel(bool shown) override;
    void showOperatingMode(OperatingMode operatingMode) override;
    void showDropMode(DropMode dropMode) override;
    void showKeyMode(KeyMode keyMode) override;
    void showTimeBase(TimeBase timeBase) override;
    void showInitSystem(bool on) override;
    void showInitSystemCaption(const char* text) override;
    void showField(SettingField field, const char* text) override;
    void showDuration(SettingField field, const char* text) override;
    void showIntervalTotal(const char* text) override;
    void showCounter(const char* text) override;
    void showCounterCaption(const char* text) override;
    void showCounterTime(const char* text) override;
    void showRun(bool running) override;
    void showRunControls(DropMode dropMode, bool running) override;
    void offerStart(bool offered) override;
    void explainStartLock(const char* tip) override;
    void offerTransfer(bool offered) override;
    void showTransfer(TransferLamps lamps) override;
    void showInterval(IntervalLamp lamp) override;
    void showSettingsNow() override;
    void report(const char* text, const char* title) override;
    bool ask(const char* text, const char* title) override;
    void startStatusTimer() override;
    void stopStatusTimer() override;
    void endDialog() override;

    // Lamp pictures: one shared image per BitmapId, compared by identity.
    void setPicture(ControlId id, BitmapId bitmap);
    BitmapId picture(ControlId id) const;

    // The QWidget and QObject members of the same names stay reachable.
    using QDialog::isEnabled;
    using QDialog::setToolTip;
    using QWidget::show;

    // Event handlers.
    void OnPortSelected();
    void OnPortListDropDown();
    void OnDisconnect();
    void OnExit();
    void OnSendSettings();
    void OnSaveSettings();
    void OnStartToggled();
    void OnStop();
    void OnZero();
    void OnTimeBase1s();
    void OnTimeBase100ms();
    void OnInitSystemClicked();
    void OnDispenseModeSelected();
    void OnKeyModeSelected();
    void OnDeviceTypeSelected();
    void OnFactorySettings();
    void OnExportConfiguration();
    void OnImportConfiguration();
    // The right-click menu's History…: this port's change history.
    void OnShowHistory();
    // One tick of the status timer; the model drops a tick that comes while
    // a cycle runs.
    void OnTimer();
    // System commands; IDM_ABOUTBOX opens the About box.
    void OnSysCommand(unsigned command);
    // The OK command (Enter outside a push button): does nothing.
    void OnOK();

    // The About entry's command and text.
    static constexpr unsigned IDM_ABOUTBOX = 0x0010;
    static constexpr const char IDS_ABOUTBOX[] = "&Info über Nolvane Configuration Tool...";

    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Widgets from the template (MainWindowBuilder.cpp).
    void createControls(const DialogUnits& units);
    QWidget* createControl(const ControlTemplate& entry, const DialogUnits& units);
    // Widens a text-bearing control into its free room when its text needs it;
    // a text the room cannot hold is cut and shown whole in the tool tip.
    void fitText(ControlId id);

    // The one table of controls' signals and their handlers
    // (MainWindowEvents.cpp).
    void connectEvents();
    // Runs the change handler of a setting field, as a change of its text does.
    void runChangeHandler(ControlId id);
    // A setting field's text as the model takes it with an edit or a focus loss.
    std::string fieldText(ControlId id) const;
    // A change of a field's text by the operator (or by the window's own
    // setText) goes to the model; one the model shows is the model's already.
    void fieldChanged(SettingField field);
    // The drop mode of the dispensing-mode selector's entry; nothing when none
    // is selected (MainWindowMapping.cpp, beside its inverse).
    std::optional<DropMode> chosenDropMode() const;

    // The state the window opens in (MainWindowInit.cpp).
    void initDialog(const LanguageStep& languageStep);
    void setTexts();
    void nameFieldsForAccessibility();

    // The tool tip: the whole text of a cut control, then the one set by
    // setToolTip (MainWindowView.cpp, with the view operations).
    void updateToolTip(ControlId id);

    // Enables or shows every control of a group (MainWindowMapping.cpp).
    void enableAll(std::span<const ControlId> group, bool enabled);
    void showAll(std::span<const ControlId> group, bool shown);

    // Moves the focus to the window itself when widget, about to be disabled
    // or hidden, holds it.
    void keepKeyboardInert(QWidget* widget);

    WindowModel model_{*this};
    QHash<int, QWidget*> controls_;
    QHash<int, FitRoom> fitRooms_;
    // Tool tips set by setToolTip, and the controls whose text is cut.
    QHash<int, QString> toolTips_;
    QSet<int> cutTexts_;
    // Side of each lamp picture in pixels, scaled with the layout.
    QHash<int, int> lampSides_;
    // Room a push button's text needs on either side, in pixels.
    int buttonTextPadding_ = 0;
    QButtonGroup* timeBaseGroup_ = nullptr;
    int statusTimer_ = 0;
    // The model is writing a setting field's text (showField).
    bool modelWritesField_ = false;
    // The control whose focus the window took over; Tab goes on from there.
    QPointer<QWidget> inertFocusFrom_;
    // The standard file dialog for an export or an import.
    QString showFileDialog(FileChoice choice);
    FileChooser chooseFile_ = [this](FileChoice choice) { return showFileDialog(choice); };
};
