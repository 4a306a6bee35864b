/*
 * Translates the view's row and column questions into calls on the controller: a column number
 * becomes an identifier or title key through kColumns, and a row number becomes a subscription
 * through subscriptionAtRow(). The controller is held as a plain pointer and must outlive every
 * question the view asks.
 */
#include "account/AccountManagerOutlineModel.h"

#include "account/AccountManagerController.h"
#include "account/Subscription.h"
#include "store/ui/Text.h"

#include <iterator>

namespace marlix {

AccountManagerOutlineModel::AccountManagerOutlineModel(AccountManagerController* controller, QObject* parent)
    : QAbstractTableModel(parent), controller_(controller)
{
}

AccountManagerOutlineModel::~AccountManagerOutlineModel() = default;

int AccountManagerOutlineModel::rowCount(const QModelIndex& parent) const
{
    // Only the invisible root has rows. Answering 0 for a valid parent keeps the outline flat;
    // otherwise each row would seem to hold the whole list again.
    return parent.isValid() ? 0 : controller_->numberOfChildrenOfItem(nullptr);
}

int AccountManagerOutlineModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(std::size(AccountManagerController::kColumns));
}

QVariant AccountManagerOutlineModel::data(const QModelIndex& index, int role) const
{
    // The column is checked before it indexes kColumns. The row needs no check here, as a row past
    // the end becomes a null item and then an empty text.
    if (role != Qt::DisplayRole || !index.isValid() || index.column() >= columnCount())
        return {};
    return controller_->objectValue(QString::fromLatin1(AccountManagerController::kColumns[index.column()].identifier),
                                    subscriptionAtRow(index.row()));
}

QVariant AccountManagerOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    return text::localized(QString::fromLatin1(AccountManagerController::kColumns[section].titleKey));
}

std::shared_ptr<Subscription> AccountManagerOutlineModel::subscriptionAtRow(int row) const
{
    return controller_->child(row, nullptr);
}

} // namespace marlix
