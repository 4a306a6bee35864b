/*
 * Sets up a tree view to look and behave like a flat table, and looks up the subscription behind a
 * row through its outline model.
 */
#include "account/AccountManagerTableView.h"

#include "account/AccountManagerOutlineModel.h"

#include <QItemSelectionModel>

namespace marlix {

AccountManagerTableView::AccountManagerTableView(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets the view measure one row and use that height for all, so rows must not differ in
    // height.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
}

AccountManagerTableView::~AccountManagerTableView() = default;

void AccountManagerTableView::unselectAll()
{
    // There is no selection model until a model has been set.
    if (QItemSelectionModel* selection = selectionModel())
        selection->clearSelection();
}

void AccountManagerTableView::selectAllByStatus() {}

std::shared_ptr<Subscription> AccountManagerTableView::subscriptionAtRow(int row) const
{
    // The cast gives null for another kind of model or for none, and the answer is then null too.
    const auto* outline = qobject_cast<const AccountManagerOutlineModel*>(model());
    return outline ? outline->subscriptionAtRow(row) : nullptr;
}

} // namespace marlix
