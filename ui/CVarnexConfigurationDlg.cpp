#include "ui/CVarnexConfigurationDlg.h"

#include "ui/CAboutDlg.h"
#include "ui/DialogUnits.h"
#include "ui/FieldControls.h"
#include "ui/HistoryDialog.h"
#include "ui/MainTemplate.h"
#include "ui/ServiceKeyFilter.h"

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
    new ServiceKeyFilter(this, model_);
    initDialog(languageStep);
}

QString CVarnexConfigurationDlg::showFileDialog(FileChoice choice) {
    const QString filter = QString::fromUtf8(model_.text(TXT_FILE_FILTER));
    if (choice == FileChoice::Export) {
        return QFileDialog::getSaveFileName(this, QString::fromUtf8(model_.text(TXT_EXPORT_TITLE)),
                                            QString(), filter);
    }
    return QFileDialog::getOpenFileName(this, QString::fromUtf8(model_.text(TXT_IMPORT_TITLE)),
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
        OnTimer();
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
    QAction* exportEntry = menu.addAction(QString::fromUtf8(model_.text(TXT_MENU_EXPORT)));
    QAction* importEntry = menu.addAction(QString::fromUtf8(model_.text(TXT_MENU_IMPORT)));
    QAction* historyEntry = menu.addAction(QString::fromUtf8(model_.text(TXT_MENU_HISTORY)));
    exportEntry->setEnabled(model_.connected());
    importEntry->setEnabled(model_.connected());
    historyEntry->setEnabled(model_.connected());
    const QAction* chosen = menu.exec(event->globalPos());
    if (chosen == about) {
        OnSysCommand(IDM_ABOUTBOX);
    } else if (chosen == exportEntry) {
        OnExportConfiguration();
    } else if (chosen == importEntry) {
        OnImportConfiguration();
    } else if (chosen == historyEntry) {
        OnShowHistory();
    }
}

void CVarnexConfigurationDlg::accept() {
    OnOK();
}

// Handlers: each hands the operator's action to the window's model.

std::string CVarnexConfigurationDlg::fieldText(ControlId id) const {
    char text[kFieldTextSize] = {};
    getText(id, text, sizeof text);
    return text;
}

void CVarnexConfigurationDlg::fieldChanged(SettingField field) {
    if (!modelWritesField_) {
        model_.editField(field, fieldText(controlsOf(field).input));
    }
}

void CVarnexConfigurationDlg::OnPortSelected() {
    // The port number travels with the list's entry; an entry without one
    // (nothing selected) is no port.
    model_.selectPort(comboItemNumber(IDC_PORT_LIST, comboSelection(IDC_PORT_LIST)));
}
void CVarnexConfigurationDlg::OnPortListDropDown() {
    model_.refreshPorts();
}
void CVarnexConfigurationDlg::OnDisconnect() {
    model_.disconnect();
}
void CVarnexConfigurationDlg::OnExit() {
    model_.exit();
}
void CVarnexConfigurationDlg::OnSendSettings() {
    model_.send();
}
void CVarnexConfigurationDlg::OnSaveSettings() {
    model_.save();
}
void CVarnexConfigurationDlg::OnStartToggled() {
    model_.toggleRun(check(IDC_START) == 1);
}
void CVarnexConfigurationDlg::OnStop() {
    model_.stop();
}
void CVarnexConfigurationDlg::OnZero() {
    model_.zero();
}
void CVarnexConfigurationDlg::OnTimeBase1s() {
    model_.selectTimeBase(TimeBase::OneSecond);
}
void CVarnexConfigurationDlg::OnTimeBase100ms() {
    model_.selectTimeBase(TimeBase::TenthOfSecond);
}
void CVarnexConfigurationDlg::OnInitSystemClicked() {
    model_.toggleInitSystem(check(IDC_INIT_SYSTEM) == 1);
}
void CVarnexConfigurationDlg::OnDispenseModeSelected() {
    model_.selectDropMode(chosenDropMode());
}
void CVarnexConfigurationDlg::OnKeyModeSelected() {
    // The key mode selector lists the modes by the device's number.
    model_.selectKeyMode(KeyMode{comboSelection(IDC_KEY_MODE)});
}
void CVarnexConfigurationDlg::OnDeviceTypeSelected() {
    // The device type selector lists the types by the device's number.
    const OperatingMode type{comboSelection(IDC_DEVICE_TYPE)};
    model_.selectOperatingMode(isKnown(type) ? std::optional(type) : std::nullopt);
}
void CVarnexConfigurationDlg::OnFactorySettings() {
    model_.resetToFactorySettings();
}

void CVarnexConfigurationDlg::OnExportConfiguration() {
    const QString path = chooseFile_(FileChoice::Export);
    if (!path.isEmpty()) {
        model_.exportFile(path);
    }
}
void CVarnexConfigurationDlg::OnImportConfiguration() {
    const QString path = chooseFile_(FileChoice::Import);
    if (!path.isEmpty()) {
        model_.importFile(path);
    }
}

void CVarnexConfigurationDlg::OnShowHistory() {
    HistoryDialog dialog(model_, model_.history(), this);
    dialog.exec();
}

void CVarnexConfigurationDlg::OnTimer() {
    model_.tick();
}

void CVarnexConfigurationDlg::OnSysCommand(unsigned command) {
    if ((command & 0xFFF0u) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.exec();
    }
}

void CVarnexConfigurationDlg::OnOK() {}
