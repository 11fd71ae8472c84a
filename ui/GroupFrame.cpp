#include "ui/GroupFrame.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>

GroupFrame::GroupFrame(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

void GroupFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const int lineHeight = metrics.height();
    const int indent = metrics.averageCharWidth();
    const int pad = metrics.horizontalAdvance(QLatin1Char(' ')) / 2 + 1;
    const QString caption = title();

    QRect captionRect;
    if (!caption.isEmpty()) {
        const int captionWidth = std::min(metrics.horizontalAdvance(caption) + 2 * pad,
                                          std::max(0, width() - 2 * indent));
        captionRect = QRect(indent, 0, captionWidth, lineHeight);
    }

    // The frame is drawn here rather than by the style, whose group-box frame
    // keeps clear of a caption placed above it.
    painter.save();
    QRegion clip(rect());
    clip -= captionRect;
    painter.setClipRegion(clip);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(1.5, lineHeight / 2 + 1.5, -1.5, -1.5);
    const QColor window = palette().color(QPalette::Window);
    painter.setPen(QPen(QColor(255, 255, 255, 160), 1.0));
    painter.drawRoundedRect(frame.translated(0.5, 0.5), 2.0, 2.0);
    painter.setPen(QPen(window.darker(140), 1.0));
    painter.drawRoundedRect(frame.translated(-0.5, -0.5), 2.0, 2.0);
    painter.restore();

    if (!caption.isEmpty()) {
        style()->drawItemText(&painter, captionRect.adjusted(pad, 0, -pad, 0),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextHideMnemonic, palette(),
                              isEnabled(), caption, QPalette::WindowText);
    }
}
