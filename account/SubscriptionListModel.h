#pragma once
// The rows of the account window's subscription table: a snapshot of the account's
// subscriptions, sorted by display name (plain comparison: upper case before lower case), taken
// at each reload. The table asks only for rows of the snapshot it was last given, so a
// subscription removed meanwhile (a NOAA district switched off) never sends a row index past
// the end of the account's list; the row shows the removed subscription until the reload.
//
// Reloads: `reload` (the window, the package installation), and on the store's "added" notices
// of the account and "removed" notices of a subscription, handed to the main thread.
//
// Main thread only.

#include <QAbstractListModel>

#include <memory>
#include <vector>

namespace marlix {

class Subscription;

class SubscriptionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit SubscriptionListModel(QObject* parent = nullptr);
    ~SubscriptionListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: the display name.
    QVariant data(const QModelIndex& index, int role) const override;

    // The subscription of a row of the snapshot; none outside it.
    std::shared_ptr<Subscription> subscriptionAt(int row) const;
    // Takes a new snapshot of the account document's subscriptions (none without one).
    void reload();
    // How many snapshots were taken (tests and the bench).
    int reloads() const { return reloads_; }

    // The display names sorted as the table shows them.
    static void sortByDisplayName(std::vector<std::shared_ptr<Subscription>>& list);

private:
    std::vector<std::shared_ptr<Subscription>> rows_;
    int reloads_ = 0;
};

} // namespace marlix
