#include "ui/CVarnexConfigurationDlg.h"

#include "ui/DropDownComboBox.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QLineEdit>

// The window's events: which signal of which control runs which handler.

void CVarnexConfigurationDlg::connectEvents() {
    using Dlg = CVarnexConfigurationDlg;
    auto* portList = static_cast<DropDownComboBox*>(control(IDC_PORT_LIST));
    connect(portList, &QComboBox::activated, this, &Dlg::OnPortSelected);
    connect(portList, &DropDownComboBox::aboutToDropDown, this, &Dlg::OnPortListDropDown);
    const struct {
        ControlId id;
        void (Dlg::*handler)();
    } selections[] = {
        {IDC_DISPENSE_MODE, &Dlg::OnDispenseModeSelected},
        {IDC_KEY_MODE, &Dlg::OnKeyModeSelected},
        {IDC_DEVICE_TYPE, &Dlg::OnDeviceTypeSelected},
    };
    for (const auto& selection : selections) {
        connect(static_cast<QComboBox*>(control(selection.id)), &QComboBox::activated, this,
                selection.handler);
    }
    const struct {
        ControlId id;
        void (Dlg::*handler)();
    } clicks[] = {
        {IDC_DISCONNECT, &Dlg::OnDisconnect},
        {IDC_SAVE_SETTINGS, &Dlg::OnSaveSettings},
        {IDC_SEND_SETTINGS, &Dlg::OnSendSettings},
        {IDC_START, &Dlg::OnStartToggled},
        {IDC_ZERO, &Dlg::OnZero},
        {IDC_STOP, &Dlg::OnStop},
        {IDC_TIMEBASE_1S, &Dlg::OnTimeBase1s},
        {IDC_TIMEBASE_100MS, &Dlg::OnTimeBase100ms},
        {IDC_INIT_SYSTEM, &Dlg::OnInitSystemClicked},
        {IDC_FACTORY_SETTINGS, &Dlg::OnFactorySettings},
        {IDC_EXIT, &Dlg::OnExit},
    };
    for (const auto& click : clicks) {
        connect(static_cast<QAbstractButton*>(control(click.id)), &QAbstractButton::clicked, this,
                click.handler);
    }
    // QButtonGroup makes its checked button a tab stop, so that Tab enters the
    // group there; the time-base radios are no tab stops at all.
    connect(timeBaseGroup_, &QButtonGroup::buttonToggled, this, [this] {
        for (QAbstractButton* radio : timeBaseGroup_->buttons()) {
            radio->setFocusPolicy(Qt::ClickFocus);
        }
    });
    for (ControlId id : {IDC_DROP_COUNT, IDC_MANUAL_LEAD_TIME, IDC_PRESS_DURATION,
                         IDC_INTERVAL_LEAD_TIME, IDC_INTERVAL_DISPENSE, IDC_IDLE_TIME}) {
        connect(static_cast<QLineEdit*>(control(id)), &QLineEdit::textChanged, this,
                [this, id] { runChangeHandler(id); });
    }
    for (ControlId id : {IDC_INTERVAL_LEAD_TIME, IDC_IDLE_TIME, IDC_INTERVAL_DISPENSE,
                         IDC_MANUAL_LEAD_TIME, IDC_PRESS_DURATION}) {
        control(id)->installEventFilter(this);
    }
}

void CVarnexConfigurationDlg::runChangeHandler(ControlId id) {
    switch (id) {
    case IDC_DROP_COUNT:
        OnChangeDropCount();
        break;
    case IDC_MANUAL_LEAD_TIME:
        OnChangeManualLeadTime();
        break;
    case IDC_PRESS_DURATION:
        OnChangePressDuration();
        break;
    case IDC_INTERVAL_LEAD_TIME:
        OnChangeIntervalLeadTime();
        break;
    case IDC_INTERVAL_DISPENSE:
        OnChangeIntervalDispense();
        break;
    case IDC_IDLE_TIME:
        OnChangeIdleTime();
        break;
    default:
        break;
    }
}

bool CVarnexConfigurationDlg::eventFilter(QObject* watched, QEvent* event) {
    // A drop-down list or menu opening takes no focus from the field.
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        if (watched == control(IDC_INTERVAL_LEAD_TIME)) {
            OnKillFocusIntervalLeadTime();
        } else if (watched == control(IDC_IDLE_TIME)) {
            OnKillFocusIdleTime();
        } else if (watched == control(IDC_INTERVAL_DISPENSE)) {
            OnKillFocusIntervalDispense();
        } else if (watched == control(IDC_MANUAL_LEAD_TIME)) {
            OnKillFocusManualLeadTime();
        } else if (watched == control(IDC_PRESS_DURATION)) {
            OnKillFocusPressDuration();
        }
    }
    return QDialog::eventFilter(watched, event);
}
