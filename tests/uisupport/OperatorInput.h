#pragma once

#include <string>

class QComboBox;
class QWidget;

// The operator's hands on the real controls: typing, clicking and choosing,
// with the focus changes and events that these bring along.
namespace operatorinput {

// Clicks into an edit field, deletes its whole text and types text (nothing
// for an empty text). The field must be enabled.
void typeInto(QWidget* field, const std::string& text);

// Clicks a button (a push button, the push-like Start button, a radio button
// or a check box) with the left mouse button.
void click(QWidget* button);

// Chooses item index of a combo box as a click in its drop-down list does: the
// item becomes the selection and the combo box reports the confirmed choice.
void choose(QComboBox* combo, int index);

} // namespace operatorinput
