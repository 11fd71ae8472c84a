#include "ui/CVarnexConfigurationDlg.h"

#include "ui/DropDownComboBox.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QLineEdit>

// The window's events: which signal of which control runs which handler, in
// one table that the connections, the fields' change handlers and the
// duration fields' focus loss all look up.

namespace {

using Dlg = CVarnexConfigurationDlg;

enum class Signal {
    Clicked,     // a button's click
    Activated,   // a selection the operator confirmed in a combo box's list
    DropDown,    // the port list about to open its list
    TextChanged, // a setting field's text, typed or set by the program
    FocusLost,   // a duration field losing the focus to another control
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
    {IDC_DROP_COUNT, Signal::TextChanged, &Dlg::OnChangeDropCount},
    {IDC_MANUAL_LEAD_TIME, Signal::TextChanged, &Dlg::OnChangeManualLeadTime},
    {IDC_PRESS_DURATION, Signal::TextChanged, &Dlg::OnChangePressDuration},
    {IDC_INTERVAL_LEAD_TIME, Signal::TextChanged, &Dlg::OnChangeIntervalLeadTime},
    {IDC_INTERVAL_DISPENSE, Signal::TextChanged, &Dlg::OnChangeIntervalDispense},
    {IDC_IDLE_TIME, Signal::TextChanged, &Dlg::OnChangeIdleTime},
    {IDC_INTERVAL_LEAD_TIME, Signal::FocusLost, &Dlg::OnKillFocusIntervalLeadTime},
    {IDC_IDLE_TIME, Signal::FocusLost, &Dlg::OnKillFocusIdleTime},
    {IDC_INTERVAL_DISPENSE, Signal::FocusLost, &Dlg::OnKillFocusIntervalDispense},
    {IDC_MANUAL_LEAD_TIME, Signal::FocusLost, &Dlg::OnKillFocusManualLeadTime},
    {IDC_PRESS_DURATION, Signal::FocusLost, &Dlg::OnKillFocusPressDuration},
};

// Runs the handler the table binds to signal of the control source; does
// nothing for a control without one.
void runHandler(Dlg& dialog, Signal signal, const QObject* source) {
    for (const EventBinding& event : kEvents) {
        if (event.signal == signal && dialog.control(event.id) == source) {
            (dialog.*event.handler)();
            return;
        }
    }
}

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
        case Signal::TextChanged:
            connect(static_cast<QLineEdit*>(widget), &QLineEdit::textChanged, this, event.handler);
            break;
        case Signal::FocusLost:
            // A widget announces its focus loss only as an event, which
            // eventFilter turns into the handler.
            widget->installEventFilter(this);
            break;
        }
    }
}

void CVarnexConfigurationDlg::runChangeHandler(ControlId id) {
    runHandler(*this, Signal::TextChanged, control(id));
}

bool CVarnexConfigurationDlg::eventFilter(QObject* watched, QEvent* event) {
    // A drop-down list or menu opening takes no focus from the field.
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        runHandler(*this, Signal::FocusLost, watched);
    }
    return QDialog::eventFilter(watched, event);
}
