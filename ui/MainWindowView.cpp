#include "ui/CVarnexConfigurationDlg.h"

#include "ui/ControlId.h"
#include "ui/DigitField.h"
#include "ui/DropDownComboBox.h"
#include "ui/ItemDetailDelegate.h"
#include "ui/PictureNames.h"
#include "ui/WindowImages.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <algorithm>
#include <cstring>

// The window's controls by identifier, and the lamps, the message box, the
// status timer and the end, which the model asks for by what they mean.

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

} // namespace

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
    // Some tips are told every poll; only a change reaches the widget.
    const QString tip = fromUtf8(text);
    if (toolTips_.contains(id) && toolTips_.value(id) == tip) {
        return;
    }
    toolTips_.insert(id, tip);
    updateToolTip(id);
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

void CVarnexConfigurationDlg::comboSetItemNumber(ControlId id, int index, int number) {
    auto* combo = qobject_cast<QComboBox*>(control(id));
    if (combo && index >= 0 && index < combo->count()) {
        combo->setItemData(index, number, kItemNumberRole);
    }
}

int CVarnexConfigurationDlg::comboItemNumber(ControlId id, int index) const {
    const auto* combo = qobject_cast<const QComboBox*>(control(id));
    if (!combo || index < 0 || index >= combo->count()) {
        return 0;
    }
    return combo->itemData(index, kItemNumberRole).toInt();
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
    const QString colour = fromUtf8(lampColourName(picture(id), model_.language()));
    if (label->accessibleDescription() != colour) {
        label->setAccessibleDescription(colour);
    }
}

BitmapId CVarnexConfigurationDlg::picture(ControlId id) const {
    const auto* label = qobject_cast<const QLabel*>(control(id));
    return label ? windowImages::identify(label->pixmap()) : BitmapId::None;
}

void CVarnexConfigurationDlg::showTransfer(TransferLamps lamps) {
    // Each state lights one lamp in its colour; the others stay grey.
    const auto lit = [lamps](TransferLamps own, BitmapId colour) {
        return lamps == own ? colour : BitmapId::IDB_LED_GREY_SMALL;
    };
    setPicture(IDC_LED_UNSENT, lit(TransferLamps::Unsent, BitmapId::IDB_LED_RED_SMALL));
    setPicture(IDC_LED_UNSAVED, lit(TransferLamps::Unsaved, BitmapId::IDB_LED_YELLOW_SMALL));
    setPicture(IDC_LED_SAVED, lit(TransferLamps::Saved, BitmapId::IDB_LED_GREEN_SMALL));
}

void CVarnexConfigurationDlg::showInterval(IntervalLamp lamp) {
    BitmapId colour = BitmapId::IDB_LED_GREY;
    if (lamp == IntervalLamp::Valid) {
        colour = BitmapId::IDB_LED_GREEN;
    } else if (lamp == IntervalLamp::Invalid) {
        colour = BitmapId::IDB_LED_RED;
    }
    setPicture(IDC_INTERVAL_LED, colour);
}

void CVarnexConfigurationDlg::report(const char* text, const char* title) {
    QMessageBox box(QMessageBox::Critical, fromUtf8(title), fromUtf8(text), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool CVarnexConfigurationDlg::ask(const char* text, const char* title) {
    QMessageBox box(QMessageBox::Warning, fromUtf8(title), fromUtf8(text),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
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
