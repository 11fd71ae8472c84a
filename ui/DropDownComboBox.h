#pragma once

#include <QComboBox>

// A drop-down combo box with an edit field, as the window's selectors are:
// items stay in the order added, typed text is never inserted as an item,
// nothing is completed while typing, and adding the first item selects
// nothing. It announces each drop-down before the list opens, so the list can
// be rebuilt first.
//
// A selection is confirmed (activated) only in the open list, by click or
// Enter; typed text never selects or activates an item. Browsing keys on the closed box
// open the list rather than confirming each item they pass, and the mouse
// wheel does not change the selection.
class DropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownComboBox(QWidget* parent = nullptr);

    // Appends an item; a combo box without a selection keeps none.
    void appendItem(const QString& text);

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

signals:
    void aboutToDropDown();
};
