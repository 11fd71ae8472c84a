#include "ui/ItemDetailDelegate.h"

#include <QApplication>
#include <QPainter>

int ItemDetailDelegate::gap(const QStyleOptionViewItem& option) {
    return option.fontMetrics.horizontalAdvance(QStringLiteral("   "));
}

void ItemDetailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    const QString detail = index.data(kItemDetailRole).toString();
    if (detail.isEmpty()) {
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const int textWidth = opt.fontMetrics.horizontalAdvance(opt.text);
    QRect detailRect = textRect;
    detailRect.setLeft(textRect.left() + textWidth + gap(opt));
    const bool selected = opt.state & QStyle::State_Selected;
    QColor colour = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    colour.setAlphaF(0.65f);
    painter->save();
    painter->setPen(colour);
    painter->setFont(opt.font);
    painter->drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, detail);
    painter->restore();
}

QSize ItemDetailDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QString detail = index.data(kItemDetailRole).toString();
    if (!detail.isEmpty()) {
        size.rwidth() += gap(option) + option.fontMetrics.horizontalAdvance(detail);
    }
    return size;
}
