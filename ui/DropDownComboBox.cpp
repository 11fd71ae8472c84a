#include "ui/DropDownComboBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

DropDownComboBox::DropDownComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setDuplicatesEnabled(true);
    // QComboBox selects and activates the item whose text the operator typed
    // when the edit field loses the focus or takes Enter. A selection counts
    // only when it is made in the open list, so typed text acts on nothing.
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
}

void DropDownComboBox::appendItem(const QString& text) {
    const bool hadSelection = currentIndex() >= 0;
    const QString editText = currentText();
    addItem(text);
    // QComboBox makes the first item of an empty list current; a selector
    // shows no selection until one is made.
    if (!hadSelection && currentIndex() >= 0) {
        setCurrentIndex(-1);
        setEditText(editText);
    }
}

void DropDownComboBox::showPopup() {
    emit aboutToDropDown();
    QComboBox::showPopup();
    // Item details make rows wider than the box; widen the list to show them.
    QWidget* popup = view()->window();
    if (popup == window()) {
        return; // no list window (the combo box is not shown)
    }
    int needed = view()->sizeHintForColumn(0) + 2 * view()->frameWidth() +
                 (popup->width() - view()->width());
    if (view()->verticalScrollBar()->isVisible()) {
        needed += view()->verticalScrollBar()->width();
    }
    if (popup->width() < needed) {
        popup->resize(needed, popup->height());
    }
}

void DropDownComboBox::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        showPopup();
        event->accept();
        return;
    default:
        QComboBox::keyPressEvent(event);
    }
}

void DropDownComboBox::wheelEvent(QWheelEvent* event) {
    event->ignore();
}
