#pragma once

#include <QRect>
#include <span>

class DialogUnits;
struct ControlTemplate;

// Lets a control whose text is wider than its template box (another font
// than the template's, a longer translation, a status text) grow into the
// free room beside it instead of cutting the text. The room reaches to one
// dialog unit short of the nearest control on the same row and of the line of
// the enclosing group's frame; the box never moves into another control or
// the frame, and a text longer than the room is cut inside it.
struct FitRoom {
    QRect home;                  // the template box, in pixels
    int minLeft = 0;             // leftmost x the box may reach
    int maxRight = 0;            // x the box's right edge may reach (exclusive)
    bool growsLeftFirst = false; // right-aligned texts and push buttons keep their right edge
};

// The room of one control of the template.
FitRoom fitRoom(const ControlTemplate& entry, std::span<const ControlTemplate> all,
                const DialogUnits& units);
// The box for a text of neededWidth pixels: the template box (less any part
// outside the room) when the text fits, else widened on the preferred side
// first, then on the other, never beyond the room.
QRect fittedRect(const FitRoom& room, int neededWidth);
