#pragma once

#include <QStyledItemDelegate>

// Role of a combo box item's detail: a second text shown beside the item in
// the drop-down list only (for a port: its device path and adapter).
constexpr int kItemDetailRole = Qt::UserRole + 1;
// The role of the number an item keeps unseen (the port number of a port).
constexpr int kItemNumberRole = Qt::UserRole + 2;

// Draws an item's text and, in a muted colour beside it, its detail; the
// details of all items start in one column.
class ItemDetailDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Room between the item text and its detail, in pixels.
    static int gap(const QStyleOptionViewItem& option);
    // Width of the widest item text of the list.
    static int textColumnWidth(const QStyleOptionViewItem& option, const QModelIndex& index);
};
