#pragma once

#include "ui/BitmapId.h"
#include "ui/ControlId.h"

#include <span>

// The main window's template: its 58 controls in creation order, which is
// also the tab order, with kind, place and size in dialog units and the text
// the template gives them before the window sets its own.
enum class ControlKind {
    PushButton,
    CheckBox,
    PushLikeCheckBox, // a check box drawn as a push button that stays pressed
    RadioButton,
    ComboBox,   // drop-down list with an edit field, unsorted
    DigitField, // edit field accepting digits only from the keyboard
    Display,    // edit field the program writes; never focused or edited
    TextLeft,
    TextRight,
    GroupBox,
    Picture,
};

struct ControlTemplate {
    int id;           // ControlId, or 0 for the logo, which has none
    const char* name; // object name: the IDC_ name, "logo" for the logo
    ControlKind kind;
    bool tabStop;
    int x, y, w, h;   // dialog units; a combo box's h includes its list
    const char* text; // UTF-8
    BitmapId picture; // the template's picture of a lamp
};

// The window's client area in dialog units.
constexpr int kMainWidthDlu = 491;
constexpr int kMainHeightDlu = 470;
// Height of a combo box's edit part in dialog units (its template height
// includes the drop-down list).
constexpr int kComboEditHeightDlu = 13;
// The logo's object name; it has no control identifier.
inline constexpr const char kLogoName[] = "logo";

std::span<const ControlTemplate> mainTemplate();
// The template entry of a control; nullptr for an unknown identifier.
const ControlTemplate* templateOf(ControlId id);
// The IDC_ name of a control; "" for an unknown identifier.
const char* controlName(ControlId id);
