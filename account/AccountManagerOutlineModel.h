#pragma once
// The item model of the account manager window's outline: a flat list, one row per
// subscription of the controller's account, one column per identifier of
// AccountManagerController::kColumns. It holds no rows of its own: every question goes to the
// controller at the moment the view asks, so the rows are those of the account as it is when
// drawn. It announces no changes while the window is open. A row past the account's current
// end shows empty texts. Main thread.

#include <QAbstractTableModel>

#include <memory>

namespace marlix {

class AccountManagerController;
class Subscription;

class AccountManagerOutlineModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit AccountManagerOutlineModel(AccountManagerController* controller, QObject* parent = nullptr);
    ~AccountManagerOutlineModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    std::shared_ptr<Subscription> subscriptionAtRow(int row) const;

private:
    AccountManagerController* controller_;
};

} // namespace marlix
