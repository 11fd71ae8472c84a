#include "ui/TextFit.h"

#include "ui/DialogUnits.h"
#include "ui/GroupFrame.h"
#include "ui/MainTemplate.h"

#include <algorithm>
#include <climits>

namespace {

// Space kept free inside the window's edge.
constexpr int kGapDlu = 2;
// Space kept free between a box and a control beside it or a frame's line.
constexpr int kNeighbourGapDlu = 1;

QRect templateRect(const ControlTemplate& entry, const DialogUnits& units) {
    const int h = entry.kind == ControlKind::ComboBox ? kComboEditHeightDlu : entry.h;
    return units.toPixels(entry.x, entry.y, entry.w, h);
}

bool contains(const ControlTemplate& outer, const ControlTemplate& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

} // namespace

FitRoom fitRoom(const ControlTemplate& entry, std::span<const ControlTemplate> all,
                const DialogUnits& units) {
    FitRoom room;
    room.home = templateRect(entry, units);
    room.growsLeftFirst = entry.kind == ControlKind::TextRight ||
                          entry.kind == ControlKind::PushButton ||
                          entry.kind == ControlKind::PushLikeCheckBox;
    const int gap = units.toPixelsX(kGapDlu);
    const int neighbourGap = units.toPixelsX(kNeighbourGapDlu);

    // The innermost group around the control, else the window.
    int left = gap;
    int right = units.toPixelsX(kMainWidthDlu) - gap;
    const ControlTemplate* group = nullptr;
    for (const ControlTemplate& other : all) {
        if (other.kind == ControlKind::GroupBox && &other != &entry && contains(other, entry) &&
            (!group || other.w * other.h < group->w * group->h)) {
            group = &other;
        }
    }
    if (group) {
        const QRect frame = units.toPixels(group->x, group->y, group->w, group->h);
        left = frame.left() + GroupFrame::kLineInset + neighbourGap;
        right = frame.x() + frame.width() - GroupFrame::kLineInset - neighbourGap;
    }

    // Controls on the same row bound the room on either side; which side is
    // told by their middles, as boxes that meet in dialog units may overlap
    // by a rounded pixel.
    const int top = room.home.top();
    const int bottom = room.home.bottom();
    const int homeMiddle2 = room.home.left() + room.home.x() + room.home.width();
    for (const ControlTemplate& other : all) {
        if (&other == &entry || other.kind == ControlKind::GroupBox) {
            continue;
        }
        const QRect box = templateRect(other, units);
        if (box.bottom() < top || box.top() > bottom) {
            continue;
        }
        const int boxRight = box.x() + box.width();
        if (box.left() + boxRight < homeMiddle2) {
            left = std::max(left, boxRight + neighbourGap);
        } else {
            right = std::min(right, box.left() - neighbourGap);
        }
    }
    room.minLeft = left;
    room.maxRight = std::max(left, right);
    return room;
}

QRect fittedRect(const FitRoom& room, int neededWidth) {
    // A template box that reaches a neighbour or the frame's line gives up
    // that part first, so a gap always stays.
    QRect rect = room.home;
    rect.setLeft(std::clamp(rect.left(), room.minLeft, room.maxRight));
    rect.setRight(std::clamp(rect.x() + rect.width(), rect.left(), room.maxRight) - 1);
    int extra = neededWidth - rect.width();
    if (extra <= 0) {
        return rect;
    }
    const auto growLeft = [&] {
        const int take = std::min(extra, rect.left() - room.minLeft);
        rect.setLeft(rect.left() - take);
        extra -= take;
    };
    const auto growRight = [&] {
        const int take = std::min(extra, room.maxRight - (rect.x() + rect.width()));
        rect.setWidth(rect.width() + take);
        extra -= take;
    };
    if (room.growsLeftFirst) {
        growLeft();
        growRight();
    } else {
        growRight();
        growLeft();
    }
    return rect;
}
