#include "ui/CVarnexConfigurationDlg.h"

#include "ui/ControlGroups.h"
#include "ui/DigitField.h"
#include "ui/FieldControls.h"
#include "ui/MainTemplate.h"
#include "ui/PictureNames.h"
#include "ui/WindowImages.h"
#include "window/Language.h"

#include <QLabel>

// The window's state as it opens: lamps off, texts in the chosen language,
// selector items, field limits, every control but Exit disabled, the service
// panel hidden, the ports scanned, and names for assistive technology.

void CVarnexConfigurationDlg::initDialog(const LanguageStep& languageStep) {
    showInterval(IntervalLamp::Dark);
    showTransfer(TransferLamps::Dark);
    setWindowIcon(windowImages::applicationIcon());

    model_.setLanguage(languageStep ? languageStep() : chooseLanguage());
    setTexts();

    comboReset(IDC_DISPENSE_MODE);
    comboAdd(IDC_DISPENSE_MODE, model_.text(TXT_MANUAL));
    comboAdd(IDC_DISPENSE_MODE, model_.text(TXT_INTERVAL));
    comboReset(IDC_DEVICE_TYPE);
    comboAdd(IDC_DEVICE_TYPE, model_.text(TXT_UPRIGHT2));
    comboAdd(IDC_DEVICE_TYPE, model_.text(TXT_INVERSE));
    comboReset(IDC_KEY_MODE);
    for (TextId mode : {TXT_KEYMODE_0, TXT_KEYMODE_1, TXT_KEYMODE_2, TXT_KEYMODE_3}) {
        comboAdd(IDC_KEY_MODE, model_.text(mode));
    }

    for (const FieldControls& field : kFieldControls) {
        static_cast<DigitField*>(control(field.input))->setTypingLimit(field.typingLimit);
    }

    enable(IDC_PORT_LIST, true);
    // The port list is enabled again by the scan when it finds a port.
    enable(IDC_DISCONNECT, false);
    enable(IDC_PORT_LIST, false);
    enableAll(controlgroups::kDisconnected, false);
    show(IDC_KEY_MODE_LABEL, false);
    show(IDC_KEY_MODE, false);
    showAll(controlgroups::kServicePanel, false);

    model_.scanPorts();
    setText(IDC_PORT_LIST, model_.text(TXT_SELECT_PORT));

    nameFieldsForAccessibility();
    control(IDC_EXIT)->setFocus();
}

void CVarnexConfigurationDlg::setTexts() {
    setWindowTitle(QString::fromUtf8(model_.text(TXT_APP_TITLE)));
    const struct {
        ControlId id;
        TextId text;
    } texts[] = {
        {IDC_DISCONNECT, TXT_DISCONNECT},
        {IDC_SEND_SETTINGS, TXT_SEND_SETTINGS},
        {IDC_SAVE_SETTINGS, TXT_SAVE_SETTINGS},
        {IDC_INTERVAL_GROUP, TXT_INTERVAL_MODE},
        {IDC_MANUAL_GROUP, TXT_MANUAL_MODE},
        {IDC_COMMANDS_GROUP, TXT_COMMANDS},
        {IDC_COUNTER_LABEL, TXT_COUNTER},
        {IDC_DISPENSE_MODE_LABEL, TXT_OPERATING_MODE},
        {IDC_ZERO, TXT_ZERO},
        {IDC_PORT_GROUP, TXT_COM_PORT},
        {IDC_EXIT, TXT_EXIT},
        {IDC_SETTINGS_GROUP, TXT_SETTINGS},
        {IDC_STATUS_LABEL, TXT_STATUS},
        {IDC_STATUS_TEXT, TXT_SELECT_COM_PORT},
        {IDC_STOP, TXT_STOP},
        {IDC_INIT_SYSTEM, TXT_SYSTEM_INIT},
        {IDC_INVERSE_GROUP, TXT_INVERSE},
        {IDC_INTERVAL_DURATION_LABEL, TXT_INTERVAL_DURATION},
        {IDC_TIMEBASE_LABEL, TXT_TIME_BASIS},
        {IDC_UPRIGHT_GROUP, TXT_UPRIGHT2},
        {IDC_DEVICE_TYPE_LABEL, TXT_DEVICE_TYPE},
        {IDC_FACTORY_SETTINGS, TXT_FACTORY_SETTINGS},
        {IDC_KEY_MODE_LABEL, TXT_START_STOP_KEY},
    };
    for (const auto& entry : texts) {
        setText(entry.id, model_.text(entry.text));
    }
    for (const FieldControls& field : kFieldControls) {
        setText(field.label, model_.text(field.labelText));
    }
}

void CVarnexConfigurationDlg::nameFieldsForAccessibility() {
    // A field is named by the label beside it; the two lead-time fields share
    // a label text, so each gets a name that says its mode. The status,
    // firmware and interval-duration texts keep what they show as their name;
    // their captions are tied to them as labels all the same.
    const struct {
        ControlId label;
        ControlId field;
    } buddies[] = {
        {IDC_COUNTER_LABEL, IDC_COUNTER},
        {IDC_DISPENSE_MODE_LABEL, IDC_DISPENSE_MODE},
        {IDC_DEVICE_TYPE_LABEL, IDC_DEVICE_TYPE},
        {IDC_KEY_MODE_LABEL, IDC_KEY_MODE},
        {IDC_STATUS_LABEL, IDC_STATUS_TEXT},
        {IDC_FIRMWARE_LABEL, IDC_FIRMWARE_TEXT},
        {IDC_INTERVAL_DURATION_LABEL, IDC_INTERVAL_DURATION},
    };
    for (const FieldControls& field : kFieldControls) {
        static_cast<QLabel*>(control(field.label))->setBuddy(control(field.input));
    }
    for (const auto& pair : buddies) {
        static_cast<QLabel*>(control(pair.label))->setBuddy(control(pair.field));
    }
    const auto modeName = [this](TextId field, TextId mode) {
        return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(model_.text(field)),
                                             QString::fromUtf8(model_.text(mode)));
    };
    control(IDC_MANUAL_LEAD_TIME)->setAccessibleName(modeName(TXT_LEAD_TIME, TXT_MANUAL_MODE));
    control(IDC_INTERVAL_LEAD_TIME)->setAccessibleName(modeName(TXT_LEAD_TIME, TXT_INTERVAL_MODE));
    control(IDC_PORT_LIST)->setAccessibleName(QString::fromUtf8(model_.text(TXT_COM_PORT)));
    for (ControlId radio : {IDC_TIMEBASE_1S, IDC_TIMEBASE_100MS}) {
        control(radio)->setAccessibleDescription(QString::fromUtf8(model_.text(TXT_TIME_BASIS)));
    }
    // Pictures have no text to be read; the lamps were drawn before the
    // language was chosen, so their colours are described again.
    const int language = model_.language();
    if (auto* logo = findChild<QLabel*>(QString::fromLatin1(kLogoName))) {
        logo->setAccessibleName(QString::fromUtf8(logoName(language)));
    }
    for (ControlId lamp : {IDC_INTERVAL_LED, IDC_LED_UNSENT, IDC_LED_UNSAVED, IDC_LED_SAVED}) {
        control(lamp)->setAccessibleName(QString::fromUtf8(lampName(lamp, language)));
        control(lamp)->setAccessibleDescription(
            QString::fromUtf8(lampColourName(picture(lamp), language)));
    }
    // The transfer lamps show colours only; their tool tip is the legend.
    for (ControlId lamp : {IDC_LED_UNSENT, IDC_LED_UNSAVED, IDC_LED_SAVED}) {
        setToolTip(lamp, model_.text(TXT_TIP_TRANSFER_LAMPS));
    }
}
