#pragma once

#include <QRect>

class QFont;

// Converts dialog units to pixels the way a Windows dialog template does: a
// horizontal unit is a quarter of the font's average character width, a
// vertical unit an eighth of its height. Layouts given in these units grow
// with the font, so they keep fitting their texts at any font size or scale.
class DialogUnits {
public:
    // Base units of a font: the average width of the 52 Latin letters
    // (rounded, as Windows measures it) and the line height.
    static DialogUnits forFont(const QFont& font);
    DialogUnits(int baseX, int baseY);

    int baseX() const { return baseX_; }
    int baseY() const { return baseY_; }
    int toPixelsX(int dluX) const;
    int toPixelsY(int dluY) const;
    QRect toPixels(int x, int y, int w, int h) const;
    // A length drawn in pixels for the template's own font (MS Shell Dlg 8 pt
    // at 96 dpi, base units 6 x 13), such as a bitmap's side, in pixels of
    // this conversion. It grows as the less grown of the two axes, so that a
    // square picture stays square and no wider or taller than its layout.
    int fromTemplatePixels(int pixels) const;

private:
    int baseX_;
    int baseY_;
};
