#include "ui/CVarnexConfigurationDlg.h"

#include "ui/ControlGroups.h"
#include "ui/DigitField.h"
#include "ui/FieldControls.h"

// The model's terms mapped onto the controls: which controls show a state,
// in the order the window has always changed them.

namespace {

// The dispensing-mode selector's entries: manual first, interval second.
constexpr int kManualEntry = 0;
constexpr int kIntervalEntry = 1;

} // namespace

void CVarnexConfigurationDlg::enableAll(std::span<const ControlId> group, bool enabled) {
    for (const ControlId id : group) {
        enable(id, enabled);
    }
}

void CVarnexConfigurationDlg::showAll(std::span<const ControlId> group, bool shown) {
    for (const ControlId id : group) {
        show(id, shown);
    }
}

void CVarnexConfigurationDlg::showStatus(const char* text) {
    setText(IDC_STATUS_TEXT, text);
}

void CVarnexConfigurationDlg::showStatusNow(const char* text) {
    setText(IDC_STATUS_TEXT, text);
    repaintNow(IDC_STATUS_TEXT);
}

void CVarnexConfigurationDlg::explainStatus(const char* tip) {
    setToolTip(IDC_STATUS_TEXT, tip);
}

void CVarnexConfigurationDlg::showPortText(const char* text) {
    setText(IDC_PORT_LIST, text);
}

void CVarnexConfigurationDlg::offerPortChoice(bool offered) {
    enable(IDC_PORT_LIST, offered);
}

void CVarnexConfigurationDlg::addPortChoices(std::span<const PortChoice> ports) {
    for (const PortChoice& port : ports) {
        comboAdd(IDC_PORT_LIST, port.text.c_str());
        const int index = comboCount(IDC_PORT_LIST) - 1;
        comboSetItemDetail(IDC_PORT_LIST, index, port.detail.toUtf8().constData());
        comboSetItemNumber(IDC_PORT_LIST, index, port.number);
    }
}

void CVarnexConfigurationDlg::clearPortChoices() {
    for (int index = comboCount(IDC_PORT_LIST) - 1; index >= 0; --index) {
        comboDelete(IDC_PORT_LIST, index);
    }
}

void CVarnexConfigurationDlg::selectPortChoice(int portNumber) {
    const int count = comboCount(IDC_PORT_LIST);
    for (int index = 0; index < count; ++index) {
        if (comboItemNumber(IDC_PORT_LIST, index) == portNumber) {
            if (comboSelection(IDC_PORT_LIST) != index) {
                comboSelect(IDC_PORT_LIST, index);
            }
            return;
        }
    }
}

void CVarnexConfigurationDlg::explainPorts(const char* tip) {
    setToolTip(IDC_PORT_LIST, tip);
}

void CVarnexConfigurationDlg::showConnected(bool connected) {
    if (connected) {
        enableAll(controlgroups::kConnectedBase, true);
        return;
    }
    enable(IDC_DISCONNECT, false);
    enable(IDC_PORT_LIST, true);
    enableAll(controlgroups::kDisconnected, false);
    showAll(controlgroups::kServicePanel, false);
}

void CVarnexConfigurationDlg::showFirmware(const char* text) {
    setText(IDC_FIRMWARE_TEXT, text);
}

void CVarnexConfigurationDlg::showKeyModeSelector(bool shown) {
    for (const ControlId id : {IDC_KEY_MODE_LABEL, IDC_KEY_MODE}) {
        show(id, shown);
        enable(id, shown);
    }
}

void CVarnexConfigurationDlg::offerCommands() {
    enableAll(controlgroups::kCommands, true);
}

void CVarnexConfigurationDlg::showLayout(DropMode dropMode, bool switchSelectors) {
    if (!isKnown(dropMode)) {
        return;
    }
    // Every panel is switched, none left as it was, so that the window never
    // shows parts of two modes at once.
    enableAll(controlgroups::kUpright, dropMode == DropMode::Drops);
    enableAll(controlgroups::kManual, dropMode == DropMode::Manual);
    enableAll(controlgroups::kInterval, dropMode == DropMode::Interval);
    if (switchSelectors) {
        enableAll(controlgroups::kInverseSelectors, dropMode != DropMode::Drops);
    }
}

void CVarnexConfigurationDlg::showServicePanel(bool shown) {
    enableAll(controlgroups::kServicePanel, shown);
    showAll(controlgroups::kServicePanel, shown);
}

void CVarnexConfigurationDlg::showOperatingMode(OperatingMode operatingMode) {
    // The device type selector lists the types by the device's number.
    comboSelect(IDC_DEVICE_TYPE, deviceNumber(operatingMode));
}

void CVarnexConfigurationDlg::showDropMode(DropMode dropMode) {
    comboSelect(IDC_DISPENSE_MODE, dropMode == DropMode::Interval ? kIntervalEntry : kManualEntry);
}

std::optional<DropMode> CVarnexConfigurationDlg::chosenDropMode() const {
    switch (comboSelection(IDC_DISPENSE_MODE)) {
    case kManualEntry:
        return DropMode::Manual;
    case kIntervalEntry:
        return DropMode::Interval;
    default:
        return std::nullopt;
    }
}

void CVarnexConfigurationDlg::showKeyMode(KeyMode keyMode) {
    // The key mode selector lists the modes by the device's number.
    comboSelect(IDC_KEY_MODE, deviceNumber(keyMode));
}

void CVarnexConfigurationDlg::showTimeBase(TimeBase timeBase) {
    const bool oneSecond = timeBase == TimeBase::OneSecond;
    setCheck(IDC_TIMEBASE_1S, oneSecond ? 1 : 0);
    setCheck(IDC_TIMEBASE_100MS, oneSecond ? 0 : 1);
}

void CVarnexConfigurationDlg::showInitSystem(bool on) {
    setCheck(IDC_INIT_SYSTEM, on ? 1 : 0);
}

void CVarnexConfigurationDlg::showInitSystemCaption(const char* text) {
    setText(IDC_INIT_SYSTEM, text);
}

void CVarnexConfigurationDlg::showField(SettingField field, const char* text) {
    // The model takes the text as the field's own itself, so the change
    // handler stays out of it.
    modelWritesField_ = true;
    static_cast<DigitField*>(control(controlsOf(field).input))
        ->setProgramText(QString::fromUtf8(text));
    modelWritesField_ = false;
}

void CVarnexConfigurationDlg::showDuration(SettingField field, const char* text) {
    if (const std::optional<ControlId> display = controlsOf(field).duration) {
        setText(*display, text);
    }
}

void CVarnexConfigurationDlg::showIntervalTotal(const char* text) {
    setText(IDC_INTERVAL_DURATION, text);
}

void CVarnexConfigurationDlg::showCounter(const char* text) {
    setText(IDC_COUNTER, text);
}

void CVarnexConfigurationDlg::showCounterCaption(const char* text) {
    setText(IDC_COUNTER_LABEL, text);
}

void CVarnexConfigurationDlg::showCounterTime(const char* text) {
    setText(IDC_COUNTER_TIME, text);
}

void CVarnexConfigurationDlg::showRun(bool running) {
    setCheck(IDC_START, running ? 1 : 0);
}

void CVarnexConfigurationDlg::showRunControls(DropMode dropMode, bool running) {
    enable(IDC_STOP, running);
    enableAll(controlgroups::runLock(dropMode), !running);
}

void CVarnexConfigurationDlg::offerStart(bool offered) {
    enable(IDC_START, offered);
}

void CVarnexConfigurationDlg::explainStartLock(const char* tip) {
    setToolTip(IDC_START, tip);
    setToolTip(IDC_STOP, tip);
}

void CVarnexConfigurationDlg::offerTransfer(bool offered) {
    enable(IDC_SEND_SETTINGS, offered);
    enable(IDC_SAVE_SETTINGS, offered);
}

void CVarnexConfigurationDlg::showSettingsNow() {
    for (const FieldControls& controls : kFieldControls) {
        repaintNow(controls.input);
    }
    repaintNow(IDC_DISPENSE_MODE);
}
