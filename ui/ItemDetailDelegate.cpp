#include "ui/ItemDetailDelegate.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>

int ItemDetailDelegate::gap(const QStyleOptionViewItem& option) {
    return option.fontMetrics.horizontalAdvance(QStringLiteral("   "));
}

int ItemDetailDelegate::textColumnWidth(const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
    int widest = 0;
    const QAbstractItemModel* model = index.model();
    for (int row = 0; model && row < model->rowCount(index.parent()); ++row) {
        const QString text = model->index(row, index.column(), index.parent()).data().toString();
        widest = std::max(widest, option.fontMetrics.horizontalAdvance(text));
    }
    return widest;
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
    QRect detailRect = textRect;
    detailRect.setLeft(textRect.left() + textColumnWidth(opt, index) + gap(opt));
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
        const int textWidth = option.fontMetrics.horizontalAdvance(index.data().toString());
        size.rwidth() += textColumnWidth(option, index) - textWidth + gap(option) +
                         option.fontMetrics.horizontalAdvance(detail);
    }
    return size;
}
