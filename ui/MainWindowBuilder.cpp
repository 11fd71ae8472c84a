#include "ui/CVarnexConfigurationDlg.h"

#include "ui/DialogUnits.h"
#include "ui/DigitField.h"
#include "ui/DropDownComboBox.h"
#include "ui/ElidedCheckBox.h"
#include "ui/ElidedLabel.h"
#include "ui/GroupFrame.h"
#include "ui/ItemDetailDelegate.h"
#include "ui/MainTemplate.h"
#include "ui/WindowImages.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

// Building the main window's widgets from its template: kind, place, focus
// policy and tab order of each control, lamps sized with the layout, and texts
// fitted into the room beside them.

void CVarnexConfigurationDlg::createControls(const DialogUnits& units) {
    buttonTextPadding_ = units.baseX();
    timeBaseGroup_ = new QButtonGroup(this);
    timeBaseGroup_->setExclusive(true);
    // QButtonGroup makes its checked button a tab stop, so that Tab enters the
    // group there; the time-base radios are no tab stops at all.
    connect(timeBaseGroup_, &QButtonGroup::buttonToggled, this, [this] {
        for (QAbstractButton* radio : timeBaseGroup_->buttons()) {
            radio->setFocusPolicy(Qt::ClickFocus);
        }
    });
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
