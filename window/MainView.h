#pragma once

#include "window/ControlId.h"
#include "window/IntervalLamp.h"
#include "window/TransferLamps.h"

// The view operations of the main window: the one narrow interface through
// which every module changes what the window shows. Texts are UTF-8.
// Implemented by the real window; nothing else touches widgets.
class MainView {
public:
    virtual ~MainView() = default;

    // A disabled control is greyed and takes no input and no focus. Enabling a
    // hidden control does not show it.
    virtual void enable(ControlId id, bool enabled) = 0;
    virtual bool isEnabled(ControlId id) const = 0;
    // Hidden controls vanish and take no input; shown ones keep their enabled state.
    virtual void show(ControlId id, bool shown) = 0;

    // Replaces the caption of a button, check box, radio button, group box or
    // static text, the whole text of an edit field, or the edit text of a combo
    // box. Setting an edit field's text runs the field's change handler before
    // this call returns, also when the text is unchanged.
    virtual void setText(ControlId id, const char* text) = 0;
    // Copies at most size - 1 bytes of an edit field's (or combo box's) text and
    // a terminating zero into buffer; returns the number of bytes copied.
    virtual int getText(ControlId id, char* buffer, int size) const = 0;
    // Tooltip of a control; an empty text removes it.
    virtual void setToolTip(ControlId id, const char* text) = 0;

    // Check state of a check box, radio button or the push-like Start button:
    // 1 checked, 0 unchecked. Setting it raises no click event.
    virtual void setCheck(ControlId id, int checked) = 0;
    virtual int check(ControlId id) const = 0;

    // Combo boxes. comboSelect with an index outside the list clears the
    // selection and the edit text; selecting raises no selection event.
    virtual void comboReset(ControlId id) = 0;
    virtual void comboAdd(ControlId id, const char* text) = 0;
    virtual int comboCount(ControlId id) const = 0;
    virtual void comboSelect(ControlId id, int index) = 0;
    virtual int comboSelection(ControlId id) const = 0; // -1 when none is selected
    virtual int comboItemText(ControlId id, int index, char* buffer, int size) const = 0;
    virtual void comboDelete(ControlId id, int index) = 0;
    // A second line shown beside an item in the drop-down only (for the port
    // list: the device path and adapter description); the item's text stays.
    virtual void comboSetItemDetail(ControlId id, int index, const char* detail) = 0;
    // A number kept with an item, unseen by the operator (for the port list:
    // the port number); 0 for an item without one.
    virtual void comboSetItemNumber(ControlId id, int index, int number) = 0;
    virtual int comboItemNumber(ControlId id, int index) const = 0;

    // The interval lamp beside the interval total.
    virtual void showInterval(IntervalLamp lamp) = 0;
    // The transfer lamps, set top, middle, bottom.
    virtual void showTransfer(TransferLamps lamps) = 0;

    // Reports an error to the operator in a modal box owned by the window with
    // an OK button; returns when the operator closes it. Timer ticks keep being
    // delivered meanwhile.
    virtual void report(const char* text, const char* title) = 0;

    // The status timer (identifier 1, 400 ms); each period produces one
    // OnTimer(1). Ticks never pile up and never re-enter a running cycle.
    virtual void startStatusTimer() = 0;
    virtual void stopStatusTimer() = 0;

    // Draws a control's pending changes now, while the handler goes on.
    virtual void repaintNow(ControlId id) = 0;

    // Ends the modal window as its OK action does (Exit).
    virtual void endDialog() = 0;
};
