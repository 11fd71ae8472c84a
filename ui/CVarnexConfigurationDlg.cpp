#include "ui/CVarnexConfigurationDlg.h"

#include "app/CAboutDlg.h"
#include "ui/DialogUnits.h"
#include "ui/DigitField.h"
#include "ui/DropDownComboBox.h"
#include "ui/ElidedCheckBox.h"
#include "ui/ElidedLabel.h"
#include "ui/GroupFrame.h"
#include "ui/ItemDetailDelegate.h"
#include "ui/MainTemplate.h"
#include "ui/PictureNames.h"
#include "ui/ServiceKeyFilter.h"
#include "ui/WindowImages.h"
#include "window/Connection.h"
#include "window/DispensingCommands.h"
#include "window/FieldEditing.h"
#include "window/Language.h"
#include "window/ModeSelection.h"
#include "window/PortList.h"
#include "window/ServicePanel.h"
#include "window/SettingsTransfer.h"
#include "window/StatusPoll.h"
#include "window/TextTable.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <algorithm>
#include <cstring>

namespace {

QString fromUtf8(const char* text) {
    return QString::fromUtf8(text ? text : "");
}

// Copies at most size - 1 bytes of text's UTF-8 form and a terminating zero,
// never splitting a character. Returns the number of bytes copied.
int copyUtf8(const QString& text, char* buffer, int size) {
    if (!buffer || size <= 0) {
        return 0;
    }
    const QByteArray utf8 = text.toUtf8();
    qsizetype count = std::min<qsizetype>(utf8.size(), size - 1);
    while (count > 0 && count < utf8.size() &&
           (static_cast<unsigned char>(utf8[count]) & 0xC0) == 0x80) {
        --count;
    }
    std::memcpy(buffer, utf8.constData(), static_cast<size_t>(count));
    buffer[count] = '\0';
    return static_cast<int>(count);
}

// The six setting fields with their typing limits.
struct FieldLimit {
    ControlId id;
    int characters;
};
constexpr FieldLimit kFieldLimits[] = {
    {IDC_DROP_COUNT, 4},         {IDC_MANUAL_LEAD_TIME, 3},  {IDC_PRESS_DURATION, 4},
    {IDC_INTERVAL_LEAD_TIME, 3}, {IDC_INTERVAL_DISPENSE, 4}, {IDC_IDLE_TIME, 4},
};

} // namespace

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

CVarnexConfigurationDlg::~CVarnexConfigurationDlg() = default;

QWidget* CVarnexConfigurationDlg::control(ControlId id) const {
    return controls_.value(id);
}

void CVarnexConfigurationDlg::createControls(const DialogUnits& units) {
    buttonTextPadding_ = units.baseX();
    timeBaseGroup_ = new QButtonGroup(this);
    timeBaseGroup_->setExclusive(true);
    QList<QWidget*> tabStops;
    QList<QWidget*> frames;
    for (const ControlTemplate& entry : mainTemplate()) {
        QWidget* widget = createControl(entry, units);
        widget->setObjectName(QString::fromLatin1(entry.name));
        if (entry.id != 0) {
            controls_.insert(entry.id, widget);
        }
        switch (entry.kind) {
        case ControlKind::PushButton:
        case ControlKind::PushLikeCheckBox:
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
        case ControlKind::TextLeft:
        case ControlKind::TextRight:
            fitRooms_.insert(entry.id, fitRoom(entry, mainTemplate(), units));
            break;
        default:
            break;
        }
        if (entry.tabStop) {
            tabStops.append(widget);
        }
        if (entry.kind == ControlKind::GroupBox) {
            frames.append(widget);
        }
    }
    // Frames lie beneath the controls they enclose, so those take the mouse.
    for (QWidget* frame : frames) {
        frame->lower();
    }
    for (qsizetype i = 1; i < tabStops.size(); ++i) {
        setTabOrder(tabStops[i - 1], tabStops[i]);
    }
    for (auto it = fitRooms_.cbegin(); it != fitRooms_.cend(); ++it) {
        fitText(static_cast<ControlId>(it.key()));
    }
}

void CVarnexConfigurationDlg::fitText(ControlId id) {
    const auto room = fitRooms_.constFind(id);
    QWidget* widget = control(id);
    if (room == fitRooms_.cend() || !widget) {
        return;
    }
    int needed = 0;
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        needed = button->fontMetrics().horizontalAdvance(button->text()) + 2 * buttonTextPadding_;
    } else {
        needed = widget->sizeHint().width();
    }
    widget->setGeometry(fittedRect(*room, needed));
    bool cut = needed > widget->width();
    if (const auto* label = qobject_cast<const ElidedLabel*>(widget)) {
        cut = label->isCut();
    } else if (const auto* checkBox = qobject_cast<const ElidedCheckBox*>(widget)) {
        cut = checkBox->isCut();
    }
    if (cut || cutTexts_.contains(id)) {
        if (cut) {
            cutTexts_.insert(id);
        } else {
            cutTexts_.remove(id);
        }
        updateToolTip(id);
    }
}

void CVarnexConfigurationDlg::updateToolTip(ControlId id) {
    QWidget* widget = control(id);
    if (!widget) {
        return;
    }
    // A text cut to fit its room is shown whole in the tool tip, which
    // assistive technology also reads as the control's description.
    QStringList lines;
    if (cutTexts_.contains(id)) {
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            lines.append(label->text());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            lines.append(button->text());
        }
    }
    const QString own = toolTips_.value(id);
    if (!own.isEmpty()) {
        lines.append(own);
    }
    QString tip = lines.join(QLatin1Char('\n'));
    // Tool tips would render markup; a text that looks like markup is escaped
    // so it shows as it is.
    if (Qt::mightBeRichText(tip)) {
        tip = Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal);
    }
    widget->setToolTip(tip);
}

QWidget* CVarnexConfigurationDlg::createControl(const ControlTemplate& entry,
                                                const DialogUnits& units) {
    const QString text = QString::fromUtf8(entry.text);
    QRect rect = units.toPixels(entry.x, entry.y, entry.w, entry.h);
    QWidget* widget = nullptr;
    switch (entry.kind) {
    case ControlKind::PushButton:
    case ControlKind::PushLikeCheckBox: {
        auto* button = new QPushButton(text, this);
        // No button is ever the dialog's default: Enter clicks only a
        // focused push button (keyPressEvent).
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setCheckable(entry.kind == ControlKind::PushLikeCheckBox);
        widget = button;
        break;
    }
    case ControlKind::CheckBox:
        widget = new ElidedCheckBox(text, this);
        break;
    case ControlKind::RadioButton: {
        auto* radio = new QRadioButton(text, this);
        timeBaseGroup_->addButton(radio);
        widget = radio;
        break;
    }
    case ControlKind::ComboBox: {
        auto* combo = new DropDownComboBox(this);
        combo->setItemDelegate(new ItemDetailDelegate(combo));
        const int listDlu = entry.h - kComboEditHeightDlu;
        combo->setMaxVisibleItems(std::max(1, listDlu / 8));
        rect.setHeight(units.toPixelsY(kComboEditHeightDlu));
        widget = combo;
        break;
    }
    case ControlKind::DigitField:
        widget = new DigitField(this);
        break;
    case ControlKind::Display: {
        auto* display = new QLineEdit(this);
        display->setReadOnly(true);
        display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        display->setEnabled(false);
        widget = display;
        break;
    }
    case ControlKind::TextLeft:
    case ControlKind::TextRight: {
        auto* label = new ElidedLabel(this);
        // Device replies are shown as they are, never as markup.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setAlignment(
            (entry.kind == ControlKind::TextRight ? Qt::AlignRight : Qt::AlignLeft) |
            Qt::AlignVCenter);
        widget = label;
        break;
    }
    case ControlKind::GroupBox:
        widget = new GroupFrame(text, this);
        break;
    case ControlKind::Picture: {
        auto* picture = new QLabel(this);
        picture->setAlignment(Qt::AlignCenter);
        if (entry.id == 0) {
            const qreal ratio = devicePixelRatioF();
            QPixmap logo = windowImages::logo();
            if (!logo.isNull()) {
                logo =
                    logo.scaled(rect.size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                logo.setDevicePixelRatio(ratio);
                picture->setPixmap(logo);
            }
        } else {
            // The lamp grows with the layout: its bitmap's side, drawn for the
            // template's font, converted like the dialog units around it. A
            // lamp a little larger than its box overflows it evenly.
            const int side = units.fromTemplatePixels(windowImages::lamp(entry.picture).width());
            lampSides_.insert(entry.id, side);
            QRect lampRect(0, 0, side, side);
            lampRect.moveCenter(rect.center());
            rect = rect.united(lampRect);
            picture->setPixmap(windowImages::lamp(entry.picture, side, devicePixelRatioF()));
        }
        widget = picture;
        break;
    }
    }
    if (entry.tabStop) {
        widget->setFocusPolicy(Qt::StrongFocus);
    } else if (entry.kind == ControlKind::RadioButton) {
        widget->setFocusPolicy(Qt::ClickFocus);
    } else {
        widget->setFocusPolicy(Qt::NoFocus);
    }
    widget->setGeometry(rect);
    return widget;
}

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
    for (const FieldLimit& field : kFieldLimits) {
        const ControlId id = field.id;
        connect(static_cast<QLineEdit*>(control(id)), &QLineEdit::textChanged, this,
                [this, id] { runChangeHandler(id); });
    }
    for (ControlId id : {IDC_INTERVAL_LEAD_TIME, IDC_IDLE_TIME, IDC_INTERVAL_DISPENSE,
                         IDC_MANUAL_LEAD_TIME, IDC_PRESS_DURATION}) {
        control(id)->installEventFilter(this);
    }
}

void CVarnexConfigurationDlg::initDialog(const LanguageStep& languageStep) {
    setPicture(IDC_INTERVAL_LED, BitmapId::IDB_LED_GREY);
    setPicture(IDC_LED_UNSENT, BitmapId::IDB_LED_GREY_SMALL);
    setPicture(IDC_LED_UNSAVED, BitmapId::IDB_LED_GREY_SMALL);
    setPicture(IDC_LED_SAVED, BitmapId::IDB_LED_GREY_SMALL);
    setWindowIcon(windowImages::applicationIcon());

    ctx_.appState.languageIndex = languageStep ? languageStep() : chooseLanguage();
    setTexts();

    comboReset(IDC_DISPENSE_MODE);
    comboAdd(IDC_DISPENSE_MODE, ctx_.text(TXT_MANUAL));
    comboAdd(IDC_DISPENSE_MODE, ctx_.text(TXT_INTERVAL));
    comboReset(IDC_DEVICE_TYPE);
    comboAdd(IDC_DEVICE_TYPE, ctx_.text(TXT_UPRIGHT2));
    comboAdd(IDC_DEVICE_TYPE, ctx_.text(TXT_INVERSE));
    comboReset(IDC_KEY_MODE);
    for (TextId mode : {TXT_KEYMODE_0, TXT_KEYMODE_1, TXT_KEYMODE_2, TXT_KEYMODE_3}) {
        comboAdd(IDC_KEY_MODE, ctx_.text(mode));
    }

    for (const FieldLimit& field : kFieldLimits) {
        static_cast<DigitField*>(control(field.id))->setTypingLimit(field.characters);
    }

    enable(IDC_PORT_LIST, true);
    for (ControlId id : {IDC_DISCONNECT,
                         IDC_SEND_SETTINGS,
                         IDC_SAVE_SETTINGS,
                         IDC_PRESS_DURATION,
                         IDC_IDLE_TIME,
                         IDC_INTERVAL_DISPENSE,
                         IDC_MANUAL_LEAD_TIME,
                         IDC_FIRMWARE_TEXT,
                         IDC_MANUAL_GROUP,
                         IDC_MANUAL_LEAD_LABEL,
                         IDC_PRESS_DURATION_LABEL,
                         IDC_SETTINGS_GROUP,
                         IDC_START,
                         IDC_COUNTER_TIME,
                         IDC_ZERO,
                         IDC_INTERVAL_GROUP,
                         IDC_INTERVAL_DURATION_LABEL,
                         IDC_INTERVAL_DISPENSE_LABEL,
                         IDC_COMMANDS_GROUP,
                         IDC_COUNTER_LABEL,
                         IDC_DISPENSE_MODE_LABEL,
                         IDC_STOP,
                         IDC_TIMEBASE_1S,
                         IDC_TIMEBASE_100MS,
                         IDC_INIT_SYSTEM,
                         IDC_INVERSE_GROUP,
                         IDC_DROP_COUNT_LABEL,
                         IDC_DROP_COUNT,
                         IDC_PORT_LIST,
                         IDC_KEY_MODE_LABEL,
                         IDC_KEY_MODE}) {
        enable(id, false);
    }
    show(IDC_KEY_MODE_LABEL, false);
    show(IDC_KEY_MODE, false);
    for (ControlId id :
         {IDC_FIRMWARE_LABEL, IDC_UPRIGHT_GROUP, IDC_DISPENSE_MODE, IDC_TIMEBASE_LABEL,
          IDC_MANUAL_LEAD_CALC, IDC_PRESS_DURATION_CALC, IDC_INTERVAL_LEAD_CALC,
          IDC_INTERVAL_DURATION, IDC_INTERVAL_DISPENSE_CALC, IDC_IDLE_LABEL, IDC_IDLE_CALC,
          IDC_INTERVAL_LEAD_TIME, IDC_INTERVAL_LEAD_LABEL}) {
        enable(id, false);
    }
    const ControlId servicePanel[] = {IDC_DEVICE_TYPE_LABEL, IDC_DEVICE_TYPE, IDC_SERVICE_GROUP,
                                      IDC_FACTORY_SETTINGS};
    for (ControlId id : servicePanel) {
        enable(id, false);
    }
    for (ControlId id : servicePanel) {
        show(id, false);
    }

    scanPorts(*this);
    setText(IDC_PORT_LIST, ctx_.text(TXT_SELECT_PORT));

    nameFieldsForAccessibility();
    control(IDC_EXIT)->setFocus();
}

void CVarnexConfigurationDlg::setTexts() {
    setWindowTitle(fromUtf8(ctx_.text(TXT_APP_TITLE)));
    const struct {
        ControlId id;
        TextId text;
    } texts[] = {
        {IDC_DISCONNECT, TXT_DISCONNECT},
        {IDC_SEND_SETTINGS, TXT_SEND_SETTINGS},
        {IDC_SAVE_SETTINGS, TXT_SAVE_SETTINGS},
        {IDC_PRESS_DURATION_LABEL, TXT_DURATION_PER_PRESS},
        {IDC_MANUAL_LEAD_LABEL, TXT_LEAD_TIME},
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
        {IDC_DROP_COUNT_LABEL, TXT_DROPS_PER_PRESS},
        {IDC_INTERVAL_LEAD_LABEL, TXT_LEAD_TIME},
        {IDC_INTERVAL_DURATION_LABEL, TXT_INTERVAL_DURATION},
        {IDC_INTERVAL_DISPENSE_LABEL, TXT_DURATION_PER_INTERVAL},
        {IDC_IDLE_LABEL, TXT_IDLING_TIME},
        {IDC_TIMEBASE_LABEL, TXT_TIME_BASIS},
        {IDC_UPRIGHT_GROUP, TXT_UPRIGHT2},
        {IDC_DEVICE_TYPE_LABEL, TXT_DEVICE_TYPE},
        {IDC_FACTORY_SETTINGS, TXT_FACTORY_SETTINGS},
        {IDC_KEY_MODE_LABEL, TXT_START_STOP_KEY},
    };
    for (const auto& entry : texts) {
        setText(entry.id, ctx_.text(entry.text));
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
        {IDC_DROP_COUNT_LABEL, IDC_DROP_COUNT},
        {IDC_MANUAL_LEAD_LABEL, IDC_MANUAL_LEAD_TIME},
        {IDC_PRESS_DURATION_LABEL, IDC_PRESS_DURATION},
        {IDC_INTERVAL_LEAD_LABEL, IDC_INTERVAL_LEAD_TIME},
        {IDC_INTERVAL_DISPENSE_LABEL, IDC_INTERVAL_DISPENSE},
        {IDC_IDLE_LABEL, IDC_IDLE_TIME},
        {IDC_COUNTER_LABEL, IDC_COUNTER},
        {IDC_DISPENSE_MODE_LABEL, IDC_DISPENSE_MODE},
        {IDC_DEVICE_TYPE_LABEL, IDC_DEVICE_TYPE},
        {IDC_KEY_MODE_LABEL, IDC_KEY_MODE},
        {IDC_STATUS_LABEL, IDC_STATUS_TEXT},
        {IDC_FIRMWARE_LABEL, IDC_FIRMWARE_TEXT},
        {IDC_INTERVAL_DURATION_LABEL, IDC_INTERVAL_DURATION},
    };
    for (const auto& pair : buddies) {
        static_cast<QLabel*>(control(pair.label))->setBuddy(control(pair.field));
    }
    const auto modeName = [this](TextId field, TextId mode) {
        return QStringLiteral("%1 (%2)").arg(fromUtf8(ctx_.text(field)), fromUtf8(ctx_.text(mode)));
    };
    control(IDC_MANUAL_LEAD_TIME)->setAccessibleName(modeName(TXT_LEAD_TIME, TXT_MANUAL_MODE));
    control(IDC_INTERVAL_LEAD_TIME)->setAccessibleName(modeName(TXT_LEAD_TIME, TXT_INTERVAL_MODE));
    control(IDC_PORT_LIST)->setAccessibleName(fromUtf8(ctx_.text(TXT_COM_PORT)));
    for (ControlId radio : {IDC_TIMEBASE_1S, IDC_TIMEBASE_100MS}) {
        control(radio)->setAccessibleDescription(fromUtf8(ctx_.text(TXT_TIME_BASIS)));
    }
    // Pictures have no text to be read; the lamps were drawn before the
    // language was chosen, so their colours are described again.
    const int language = ctx_.appState.languageIndex;
    if (auto* logo = findChild<QLabel*>(QString::fromLatin1(kLogoName))) {
        logo->setAccessibleName(fromUtf8(logoName(language)));
    }
    for (ControlId lamp : {IDC_INTERVAL_LED, IDC_LED_UNSENT, IDC_LED_UNSAVED, IDC_LED_SAVED}) {
        control(lamp)->setAccessibleName(fromUtf8(lampName(lamp, language)));
        control(lamp)->setAccessibleDescription(fromUtf8(lampColourName(picture(lamp), language)));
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

// View operations

void CVarnexConfigurationDlg::enable(ControlId id, bool enabled) {
    // The counter is a display only the program writes: it stays disabled, so
    // it can never take the focus or input.
    if (id == IDC_COUNTER) {
        return;
    }
    if (QWidget* widget = control(id)) {
        if (!enabled) {
            keepKeyboardInert(widget);
        }
        widget->setEnabled(enabled);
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

bool CVarnexConfigurationDlg::isEnabled(ControlId id) const {
    const QWidget* widget = control(id);
    return widget && widget->isEnabled();
}

void CVarnexConfigurationDlg::show(ControlId id, bool shown) {
    if (QWidget* widget = control(id)) {
        if (!shown) {
            keepKeyboardInert(widget);
        }
        widget->setVisible(shown);
    }
}

void CVarnexConfigurationDlg::setText(ControlId id, const char* text) {
    QWidget* widget = control(id);
    const QString value = fromUtf8(text);
    if (auto* field = qobject_cast<DigitField*>(widget)) {
        // Setting a field runs its change handler, as typing does, even when
        // the text stays the same (QLineEdit emits nothing then).
        if (field->text() == value) {
            field->setProgramText(value);
            runChangeHandler(id);
        } else {
            field->setProgramText(value);
        }
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->setEditText(value);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(value);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(value);
        fitText(id);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(value);
        fitText(id);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(value);
    }
}

int CVarnexConfigurationDlg::getText(ControlId id, char* buffer, int size) const {
    const QWidget* widget = control(id);
    QString value;
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        value = combo->currentText();
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        value = edit->text();
    } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        value = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        value = button->text();
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        value = group->title();
    }
    return copyUtf8(value, buffer, size);
}

void CVarnexConfigurationDlg::setToolTip(ControlId id, const char* text) {
    if (!control(id)) {
        return;
    }
    toolTips_.insert(id, fromUtf8(text));
    updateToolTip(id);
}

void CVarnexConfigurationDlg::setCheck(ControlId id, int checked) {
    auto* button = qobject_cast<QAbstractButton*>(control(id));
    if (!button) {
        return;
    }
    // Setting one radio button leaves the other as it is (an exclusive group
    // would also refuse to clear its checked button).
    const bool grouped = button->group() != nullptr;
    if (grouped) {
        button->group()->setExclusive(false);
    }
    button->setChecked(checked != 0);
    if (grouped) {
        button->group()->setExclusive(true);
    }
}

int CVarnexConfigurationDlg::check(ControlId id) const {
    const auto* button = qobject_cast<const QAbstractButton*>(control(id));
    return button && button->isChecked() ? 1 : 0;
}

void CVarnexConfigurationDlg::comboReset(ControlId id) {
    if (auto* combo = qobject_cast<QComboBox*>(control(id))) {
        combo->clear();
        combo->clearEditText();
    }
}

void CVarnexConfigurationDlg::comboAdd(ControlId id, const char* text) {
    if (auto* combo = qobject_cast<DropDownComboBox*>(control(id))) {
        combo->appendItem(fromUtf8(text));
    }
}

int CVarnexConfigurationDlg::comboCount(ControlId id) const {
    const auto* combo = qobject_cast<const QComboBox*>(control(id));
    return combo ? combo->count() : 0;
}

void CVarnexConfigurationDlg::comboSelect(ControlId id, int index) {
    auto* combo = qobject_cast<QComboBox*>(control(id));
    if (!combo) {
        return;
    }
    if (index >= 0 && index < combo->count()) {
        combo->setCurrentIndex(index);
        combo->setEditText(combo->itemText(index));
    } else {
        combo->setCurrentIndex(-1);
        combo->clearEditText();
    }
}

int CVarnexConfigurationDlg::comboSelection(ControlId id) const {
    const auto* combo = qobject_cast<const QComboBox*>(control(id));
    return combo ? combo->currentIndex() : -1;
}

int CVarnexConfigurationDlg::comboItemText(ControlId id, int index, char* buffer, int size) const {
    const auto* combo = qobject_cast<const QComboBox*>(control(id));
    if (!combo || index < 0 || index >= combo->count()) {
        copyUtf8(QString(), buffer, size);
        return -1;
    }
    return copyUtf8(combo->itemText(index), buffer, size);
}

void CVarnexConfigurationDlg::comboDelete(ControlId id, int index) {
    auto* combo = qobject_cast<QComboBox*>(control(id));
    if (!combo || index < 0 || index >= combo->count()) {
        return;
    }
    const bool wasSelected = combo->currentIndex() == index;
    const QString editText = combo->currentText();
    combo->removeItem(index);
    // Removing the selected item leaves no selection (QComboBox would select
    // a neighbour); the edit field keeps its text.
    if (wasSelected) {
        combo->setCurrentIndex(-1);
        combo->setEditText(editText);
    }
}

void CVarnexConfigurationDlg::comboSetItemDetail(ControlId id, int index, const char* detail) {
    auto* combo = qobject_cast<QComboBox*>(control(id));
    if (!combo || index < 0 || index >= combo->count()) {
        return;
    }
    const QString value = fromUtf8(detail);
    combo->setItemData(index, value, kItemDetailRole);
    combo->setItemData(index, value, Qt::ToolTipRole);
    combo->setItemData(index, value, Qt::AccessibleDescriptionRole);
}

void CVarnexConfigurationDlg::setPicture(ControlId id, BitmapId bitmap) {
    auto* label = qobject_cast<QLabel*>(control(id));
    if (!label) {
        return;
    }
    const QPixmap lamp = windowImages::lamp(bitmap, lampSides_.value(id), devicePixelRatioF());
    if (lamp.isNull()) {
        label->clear();
    } else {
        label->setPixmap(lamp);
    }
    // A screen reader cannot see the colour, so the lamp's description says
    // it; the poll sets the lamps every tick, so only a change is announced.
    const QString colour = fromUtf8(lampColourName(picture(id), ctx_.appState.languageIndex));
    if (label->accessibleDescription() != colour) {
        label->setAccessibleDescription(colour);
    }
}

BitmapId CVarnexConfigurationDlg::picture(ControlId id) const {
    const auto* label = qobject_cast<const QLabel*>(control(id));
    return label ? windowImages::identify(label->pixmap()) : BitmapId::None;
}

void CVarnexConfigurationDlg::messageBox(const char* text, const char* title) {
    QMessageBox box(QMessageBox::Critical, fromUtf8(title), fromUtf8(text), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void CVarnexConfigurationDlg::startStatusTimer() {
    stopStatusTimer();
    statusTimer_ = startTimer(kStatusTimerPeriodMs);
}

void CVarnexConfigurationDlg::stopStatusTimer() {
    if (statusTimer_ != 0) {
        killTimer(statusTimer_);
        statusTimer_ = 0;
    }
}

void CVarnexConfigurationDlg::repaintNow(ControlId id) {
    if (QWidget* widget = control(id)) {
        widget->repaint();
    }
}

void CVarnexConfigurationDlg::endDialog() {
    done(QDialog::Accepted);
}

// Events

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

void CVarnexConfigurationDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    const QAction* about = menu.addAction(QString::fromUtf8(IDS_ABOUTBOX));
    if (menu.exec(event->globalPos()) == about) {
        OnSysCommand(IDM_ABOUTBOX);
    }
}

void CVarnexConfigurationDlg::accept() {
    OnOK();
}

// Handlers

void CVarnexConfigurationDlg::OnPortSelected() {
    onPortSelected(ctx_, *this);
}
void CVarnexConfigurationDlg::OnPortListDropDown() {
    onPortListDropDown(ctx_, *this);
}
void CVarnexConfigurationDlg::OnDisconnect() {
    onDisconnect(ctx_, *this);
}
void CVarnexConfigurationDlg::OnExit() {
    onExit(ctx_, *this);
}
void CVarnexConfigurationDlg::OnSendSettings() {
    onSendSettings(ctx_, *this);
}
void CVarnexConfigurationDlg::OnSaveSettings() {
    onSaveSettings(ctx_, *this);
}
void CVarnexConfigurationDlg::OnStartToggled() {
    onStartToggled(ctx_, *this);
}
void CVarnexConfigurationDlg::OnStop() {
    onStop(ctx_, *this);
}
void CVarnexConfigurationDlg::OnZero() {
    onZero(ctx_, *this);
}
void CVarnexConfigurationDlg::OnTimeBase1s() {
    onTimeBase1s(ctx_, *this);
}
void CVarnexConfigurationDlg::OnTimeBase100ms() {
    onTimeBase100ms(ctx_, *this);
}
void CVarnexConfigurationDlg::OnInitSystemClicked() {
    onInitSystemClicked(ctx_, *this);
}
void CVarnexConfigurationDlg::OnKillFocusIntervalLeadTime() {
    onKillFocusIntervalLeadTime(ctx_, *this);
}
void CVarnexConfigurationDlg::OnKillFocusIdleTime() {
    onKillFocusIdleTime(ctx_, *this);
}
void CVarnexConfigurationDlg::OnKillFocusIntervalDispense() {
    onKillFocusIntervalDispense(ctx_, *this);
}
void CVarnexConfigurationDlg::OnKillFocusManualLeadTime() {
    onKillFocusManualLeadTime(ctx_, *this);
}
void CVarnexConfigurationDlg::OnKillFocusPressDuration() {
    onKillFocusPressDuration(ctx_, *this);
}
void CVarnexConfigurationDlg::OnChangeIntervalLeadTime() {
    onChangeIntervalLeadTime(ctx_, *this);
}
void CVarnexConfigurationDlg::OnChangeIdleTime() {
    onChangeIdleTime(ctx_, *this);
}
void CVarnexConfigurationDlg::OnChangeIntervalDispense() {
    onChangeIntervalDispense(ctx_, *this);
}
void CVarnexConfigurationDlg::OnChangeManualLeadTime() {
    onChangeManualLeadTime(ctx_, *this);
}
void CVarnexConfigurationDlg::OnChangePressDuration() {
    onChangePressDuration(ctx_, *this);
}
void CVarnexConfigurationDlg::OnChangeDropCount() {
    onChangeDropCount(ctx_, *this);
}
void CVarnexConfigurationDlg::OnDispenseModeSelected() {
    onDispenseModeSelected(ctx_, *this);
}
void CVarnexConfigurationDlg::OnKeyModeSelected() {
    onKeyModeSelected(ctx_, *this);
}
void CVarnexConfigurationDlg::OnDeviceTypeSelected() {
    onDeviceTypeSelected(ctx_, *this);
}
void CVarnexConfigurationDlg::OnFactorySettings() {
    onFactorySettings(ctx_, *this);
}

void CVarnexConfigurationDlg::OnTimer(int timerId) {
    if (inTimerCycle_) {
        return;
    }
    inTimerCycle_ = true;
    onTimer(ctx_, *this, timerId);
    inTimerCycle_ = false;
}

void CVarnexConfigurationDlg::OnSysCommand(unsigned command) {
    if ((command & 0xFFF0u) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.exec();
    }
}

void CVarnexConfigurationDlg::OnOK() {}
