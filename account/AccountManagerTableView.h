#pragma once
// The outline of the account manager window (AccountManagerController): one flat row per
// subscription, its columns named by identifier. Its delegate slot and stored row index are
// kept for callers outside the window; nothing in the program sets or reads them.

#include <QObject>
#include <QPointer>
#include <QTreeView>

#include <memory>

namespace marlix {

class Subscription;

// What a delegate of the outline would answer; nothing asks anything of it yet.
class AccountManagerTableViewDelegate : public QObject {
public:
    using QObject::QObject;
};

class AccountManagerTableView : public QTreeView {
    Q_OBJECT
public:
    explicit AccountManagerTableView(QWidget* parent = nullptr);
    ~AccountManagerTableView() override;

    // Not owned; none once it is destroyed.
    AccountManagerTableViewDelegate* tableViewDelegate() const { return tableViewDelegate_.data(); }
    void setTableViewDelegate(AccountManagerTableViewDelegate* delegate) { tableViewDelegate_ = delegate; }
    qint64 selectedSubscriptionRowIndex() const { return selectedSubscriptionRowIndex_; }
    void setSelectedSubscriptionRowIndex(qint64 row) { selectedSubscriptionRowIndex_ = row; }

    // Deselects every row.
    void unselectAll();
    // Does nothing.
    void selectAllByStatus();
    // The subscription shown in `row`; none outside the rows (or over another model).
    std::shared_ptr<Subscription> subscriptionAtRow(int row) const;

private:
    QPointer<AccountManagerTableViewDelegate> tableViewDelegate_;
    qint64 selectedSubscriptionRowIndex_ = 0;
};

} // namespace marlix
