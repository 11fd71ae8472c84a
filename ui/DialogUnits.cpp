#include "ui/DialogUnits.h"

#include <QFont>
#include <QFontMetrics>
#include <algorithm>

namespace {

// Base units of the template's font, MS Shell Dlg 8 pt at 96 dpi.
constexpr int kTemplateBaseX = 6;
constexpr int kTemplateBaseY = 13;

// Rounded a * b / c for non-negative operands, as Windows' MulDiv rounds.
int mulDiv(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long rounded = product >= 0 ? (product + c / 2) / c : (product - c / 2) / c;
    return static_cast<int>(rounded);
}

} // namespace

DialogUnits DialogUnits::forFont(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Windows halves the width of 26 letter pairs and rounds: (cx / 26 + 1) / 2.
    return DialogUnits((letters / 26 + 1) / 2, metrics.height());
}

DialogUnits::DialogUnits(int baseX, int baseY)
    : baseX_(std::max(1, baseX)), baseY_(std::max(1, baseY)) {}

int DialogUnits::toPixelsX(int dluX) const {
    return mulDiv(dluX, baseX_, 4);
}

int DialogUnits::toPixelsY(int dluY) const {
    return mulDiv(dluY, baseY_, 8);
}

QRect DialogUnits::toPixels(int x, int y, int w, int h) const {
    return QRect(toPixelsX(x), toPixelsY(y), toPixelsX(w), toPixelsY(h));
}

int DialogUnits::fromTemplatePixels(int pixels) const {
    return std::min(mulDiv(pixels, baseX_, kTemplateBaseX), mulDiv(pixels, baseY_, kTemplateBaseY));
}
