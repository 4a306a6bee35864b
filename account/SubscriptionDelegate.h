#pragma once
// Paints the subscription table's rows from SubscriptionListModel with one SubscriptionCell:
// 42 points high, the row's colour, no selection or focus highlight.

#include "account/SubscriptionCell.h"

#include <QStyledItemDelegate>

namespace marlix {

class SubscriptionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SubscriptionDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // How many rows were painted (the bench).
    int painted() const { return painted_; }

private:
    mutable SubscriptionCell cell_;
    mutable int painted_ = 0;
};

} // namespace marlix
