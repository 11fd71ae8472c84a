#include "ui/CVarnexConfigurationDlg.h"

#include "ui/DropDownComboBox.h"
#include "ui/FieldControls.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QLineEdit>

// The window's events: which signal of which control runs which handler, in
// one table; and the setting fields' typing and focus loss, which go to the
// model for every field of the fields' rows alike.

namespace {

using Dlg = CVarnexConfigurationDlg;

enum class Signal {
    Clicked,   // a button's click
    Activated, // a selection the operator confirmed in a combo box's list
    DropDown,  // the port list about to open its list
};

struct EventBinding {
    ControlId id;
    Signal signal;
    void (Dlg::*handler)();
};

constexpr EventBinding kEvents[] = {
    {IDC_PORT_LIST, Signal::Activated, &Dlg::OnPortSelected},
    {IDC_PORT_LIST, Signal::DropDown, &Dlg::OnPortListDropDown},
    {IDC_DISPENSE_MODE, Signal::Activated, &Dlg::OnDispenseModeSelected},
    {IDC_KEY_MODE, Signal::Activated, &Dlg::OnKeyModeSelected},
    {IDC_DEVICE_TYPE, Signal::Activated, &Dlg::OnDeviceTypeSelected},
    {IDC_DISCONNECT, Signal::Clicked, &Dlg::OnDisconnect},
    {IDC_SAVE_SETTINGS, Signal::Clicked, &Dlg::OnSaveSettings},
    {IDC_SEND_SETTINGS, Signal::Clicked, &Dlg::OnSendSettings},
    {IDC_START, Signal::Clicked, &Dlg::OnStartToggled},
    {IDC_ZERO, Signal::Clicked, &Dlg::OnZero},
    {IDC_STOP, Signal::Clicked, &Dlg::OnStop},
    {IDC_TIMEBASE_1S, Signal::Clicked, &Dlg::OnTimeBase1s},
    {IDC_TIMEBASE_100MS, Signal::Clicked, &Dlg::OnTimeBase100ms},
    {IDC_INIT_SYSTEM, Signal::Clicked, &Dlg::OnInitSystemClicked},
    {IDC_FACTORY_SETTINGS, Signal::Clicked, &Dlg::OnFactorySettings},
    {IDC_EXIT, Signal::Clicked, &Dlg::OnExit},
};

} // namespace

void CVarnexConfigurationDlg::connectEvents() {
    for (const EventBinding& event : kEvents) {
        QWidget* widget = control(event.id);
        switch (event.signal) {
        case Signal::Clicked:
            connect(static_cast<QAbstractButton*>(widget), &QAbstractButton::clicked, this,
                    event.handler);
            break;
        case Signal::Activated:
            connect(static_cast<QComboBox*>(widget), &QComboBox::activated, this, event.handler);
            break;
        case Signal::DropDown:
            connect(static_cast<DropDownComboBox*>(widget), &DropDownComboBox::aboutToDropDown,
                    this, event.handler);
            break;
        }
    }
    for (const FieldControls& controls : kFieldControls) {
        QWidget* input = control(controls.input);
        // The text typed, or set by the program.
        connect(static_cast<QLineEdit*>(input), &QLineEdit::textChanged, this,
                [this, field = controls.field] { fieldChanged(field); });
        // A widget announces its focus loss only as an event, which
        // eventFilter hands to the model.
        input->installEventFilter(this);
    }
}

void CVarnexConfigurationDlg::runChangeHandler(ControlId id) {
    if (const std::optional<SettingField> field = fieldOfInput(id)) {
        fieldChanged(*field);
    }
}

bool CVarnexConfigurationDlg::eventFilter(QObject* watched, QEvent* event) {
    // A drop-down list or menu opening takes no focus from the field.
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        for (const FieldControls& controls : kFieldControls) {
            if (control(controls.input) == watched) {
                model_.leaveField(controls.field, fieldText(controls.input));
                break;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
