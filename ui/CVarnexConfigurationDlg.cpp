#include "ui/CVarnexConfigurationDlg.h"

#include "ui/CAboutDlg.h"
#include "ui/DialogUnits.h"
#include "ui/MainTemplate.h"
#include "ui/ServiceKeyFilter.h"
#include "window/ConfigurationFile.h"
#include "window/Connection.h"
#include "window/DispensingCommands.h"
#include "window/FieldEditing.h"
#include "window/ModeSelection.h"
#include "window/PortList.h"
#include "window/ServicePanel.h"
#include "window/SettingsTransfer.h"
#include "window/StatusPoll.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>

CVarnexConfigurationDlg::CVarnexConfigurationDlg(LanguageStep languageStep)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("IDD_MAIN"));
    setWindowTitle(QStringLiteral("Nolvane Configuration Tool"));
    const DialogUnits units = DialogUnits::forFont(font());
    setFixedSize(units.toPixelsX(kMainWidthDlu), units.toPixelsY(kMainHeightDlu));
    createControls(units);
    connectEvents();
    new ServiceKeyFilter(this, ctx_, *this);
    initDialog(languageStep);
}

QString CVarnexConfigurationDlg::showFileDialog(FileChoice choice) {
    const QString filter = QString::fromUtf8(ctx_.text(TXT_FILE_FILTER));
    if (choice == FileChoice::Export) {
        return QFileDialog::getSaveFileName(this, QString::fromUtf8(ctx_.text(TXT_EXPORT_TITLE)),
                                            QString(), filter);
    }
    return QFileDialog::getOpenFileName(this, QString::fromUtf8(ctx_.text(TXT_IMPORT_TITLE)),
                                        QString(), filter);
}

CVarnexConfigurationDlg::~CVarnexConfigurationDlg() = default;

QWidget* CVarnexConfigurationDlg::control(ControlId id) const {
    return controls_.value(id);
}

// Keys and focus

void CVarnexConfigurationDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter) {
        QDialog::keyPressEvent(event); // Esc ends the dialog
        return;
    }
    // Enter clicks the focused push button; anywhere else it is the OK
    // command, which does nothing.
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if (button && !button->isCheckable() && button->isEnabled() && button->isVisible()) {
        button->click();
    } else {
        OnOK();
    }
}

void CVarnexConfigurationDlg::keepKeyboardInert(QWidget* widget) {
    // Qt hands the focus of a control that is disabled or hidden to the next
    // one, where the operator's next Enter or Space would act (on Exit, on
    // Zero). The window takes it instead, where keys do nothing until the
    // operator moves on; Tab goes on from the control that had it.
    const QWidget* focused = focusWidget();
    if (focused == nullptr || (focused != widget && !widget->isAncestorOf(focused))) {
        return;
    }
    inertFocusFrom_ = widget;
    setFocus(Qt::OtherFocusReason);
}

bool CVarnexConfigurationDlg::focusNextPrevChild(bool next) {
    if (focusWidget() != this || inertFocusFrom_ == nullptr) {
        return QDialog::focusNextPrevChild(next);
    }
    QWidget* candidate = inertFocusFrom_;
    inertFocusFrom_ = nullptr;
    for (int step = 0; step < static_cast<int>(children().size()) + 1; ++step) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate == this) {
            continue;
        }
        if (candidate->isEnabled() && candidate->isVisible() &&
            (candidate->focusPolicy() & Qt::TabFocus) != 0 && isAncestorOf(candidate) &&
            candidate->focusProxy() == nullptr) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QDialog::focusNextPrevChild(next);
}

// Timer and context menu

void CVarnexConfigurationDlg::timerEvent(QTimerEvent* event) {
    if (statusTimer_ != 0 && event->timerId() == statusTimer_) {
        QElapsedTimer cycle;
        cycle.start();
        OnTimer(kStatusTimerId);
        // After a cycle longer than the period (a silent device) the next tick
        // would be due at once, ahead of the clicks and keys that came during
        // the cycle; restarting the timer lets that input go first.
        if (statusTimer_ != 0 && cycle.elapsed() >= kStatusTimerPeriodMs) {
            startStatusTimer();
        }
        return;
    }
    QDialog::timerEvent(event);
}

void CVarnexConfigurationDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    const QAction* about = menu.addAction(QString::fromUtf8(IDS_ABOUTBOX));
    menu.addSeparator();
    // Both entries work on the device's settings as the window knows them.
    QAction* exportEntry = menu.addAction(QString::fromUtf8(ctx_.text(TXT_MENU_EXPORT)));
    QAction* importEntry = menu.addAction(QString::fromUtf8(ctx_.text(TXT_MENU_IMPORT)));
    exportEntry->setEnabled(ctx_.appState.connected);
    importEntry->setEnabled(ctx_.appState.connected);
    const QAction* chosen = menu.exec(event->globalPos());
    if (chosen == about) {
        OnSysCommand(IDM_ABOUTBOX);
    } else if (chosen == exportEntry) {
        OnExportConfiguration();
    } else if (chosen == importEntry) {
        OnImportConfiguration();
    }
}

void CVarnexConfigurationDlg::accept() {
    OnOK();
}

// Handlers

void CVarnexConfigurationDlg::OnPortSelected() {
    connectSelectedPort(ctx_, *this);
}
void CVarnexConfigurationDlg::OnPortListDropDown() {
    refreshPortList(ctx_, *this);
}
void CVarnexConfigurationDlg::OnDisconnect() {
    disconnectDevice(ctx_, *this);
}
void CVarnexConfigurationDlg::OnExit() {
    exitWindow(ctx_, *this);
}
void CVarnexConfigurationDlg::OnSendSettings() {
    sendSettings(ctx_, *this);
}
void CVarnexConfigurationDlg::OnSaveSettings() {
    saveSettings(ctx_, *this);
}
void CVarnexConfigurationDlg::OnStartToggled() {
    toggleRun(ctx_, *this);
}
void CVarnexConfigurationDlg::OnStop() {
    stopRunning(ctx_, *this);
}
void CVarnexConfigurationDlg::OnZero() {
    zeroDropCounter(ctx_, *this);
}
void CVarnexConfigurationDlg::OnTimeBase1s() {
    selectTimeBase1s(ctx_, *this);
}
void CVarnexConfigurationDlg::OnTimeBase100ms() {
    selectTimeBase100ms(ctx_, *this);
}
void CVarnexConfigurationDlg::OnInitSystemClicked() {
    toggleInitSystem(ctx_, *this);
}
void CVarnexConfigurationDlg::OnKillFocusIntervalLeadTime() {
    leaveIntervalLeadTime(ctx_, *this);
}
void CVarnexConfigurationDlg::OnKillFocusIdleTime() {
    leaveIdleTime(ctx_, *this);
}
void CVarnexConfigurationDlg::OnKillFocusIntervalDispense() {
    leaveIntervalDispense(ctx_, *this);
}
void CVarnexConfigurationDlg::OnKillFocusManualLeadTime() {
    leaveManualLeadTime(ctx_, *this);
}
void CVarnexConfigurationDlg::OnKillFocusPressDuration() {
    leavePressDuration(ctx_, *this);
}
void CVarnexConfigurationDlg::OnChangeIntervalLeadTime() {
    editIntervalLeadTime(ctx_, *this);
}
void CVarnexConfigurationDlg::OnChangeIdleTime() {
    editIdleTime(ctx_, *this);
}
void CVarnexConfigurationDlg::OnChangeIntervalDispense() {
    editIntervalDispense(ctx_, *this);
}
void CVarnexConfigurationDlg::OnChangeManualLeadTime() {
    editManualLeadTime(ctx_, *this);
}
void CVarnexConfigurationDlg::OnChangePressDuration() {
    editPressDuration(ctx_, *this);
}
void CVarnexConfigurationDlg::OnChangeDropCount() {
    editDropCount(ctx_, *this);
}
void CVarnexConfigurationDlg::OnDispenseModeSelected() {
    selectDispenseMode(ctx_, *this);
}
void CVarnexConfigurationDlg::OnKeyModeSelected() {
    selectKeyMode(ctx_, *this);
}
void CVarnexConfigurationDlg::OnDeviceTypeSelected() {
    selectDeviceType(ctx_, *this);
}
void CVarnexConfigurationDlg::OnFactorySettings() {
    resetToFactorySettings(ctx_, *this);
}

void CVarnexConfigurationDlg::OnExportConfiguration() {
    const QString path = chooseFile_(FileChoice::Export);
    if (!path.isEmpty()) {
        exportConfiguration(ctx_, *this, path);
    }
}
void CVarnexConfigurationDlg::OnImportConfiguration() {
    const QString path = chooseFile_(FileChoice::Import);
    if (!path.isEmpty()) {
        importConfiguration(ctx_, *this, path);
    }
}

void CVarnexConfigurationDlg::OnTimer(int timerId) {
    if (inTimerCycle_) {
        return;
    }
    inTimerCycle_ = true;
    pollTick(ctx_, *this, timerId);
    inTimerCycle_ = false;
}

void CVarnexConfigurationDlg::OnSysCommand(unsigned command) {
    if ((command & 0xFFF0u) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.exec();
    }
}

void CVarnexConfigurationDlg::OnOK() {}
