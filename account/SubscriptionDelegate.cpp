/*
 * Draws each table row by loading its subscription into one shared cell and painting that cell at
 * once.
 */
#include "account/SubscriptionDelegate.h"

#include "account/SubscriptionListModel.h"

#include <QPainter>

namespace marlix {

SubscriptionDelegate::SubscriptionDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void SubscriptionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const SubscriptionListModel*>(index.model());
    // The cell still holds the row painted before, so it is configured first; an index from
    // another model type gives an empty row.
    cell_.configure(model ? model->subscriptionAt(index.row()) : nullptr);
    cell_.paint(*painter, QRectF(option.rect), index.row(), option.palette);
    ++painted_;
}

QSize SubscriptionDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), int(SubscriptionCell::kRowHeight)};
}

} // namespace marlix
