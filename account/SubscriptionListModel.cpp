#include "account/SubscriptionListModel.h"

#include "account/Derovoz.h"
#include "account/Sailor.h"
#include "account/Subscription.h"
#include "platform/MainQueue.h"
#include "store/persist/Basket.h"

#include <QPointer>

#include <algorithm>
#include <atomic>

namespace marlix {

namespace {

// Callbacks cannot be taken off a basket: one pair is registered per basket and reaches the
// models alive at the time (main thread).
std::vector<QPointer<SubscriptionListModel>>& liveModels()
{
    static std::vector<QPointer<SubscriptionListModel>> models;
    return models;
}

// One reload waits for the main thread at a time: a sync that adds hundreds of subscriptions
// in one transaction announces each, and a reload per announcement kept the main thread
// sorting the whole list hundreds of times over.
std::atomic<bool> reloadPosted{false};

void reloadLiveModels()
{
    // Cleared before the list is read: a change announced from here on posts another reload.
    reloadPosted = false;
    auto& models = liveModels();
    models.erase(std::remove_if(models.begin(), models.end(), [](const auto& m) { return m.isNull(); }), models.end());
    const auto copy = models;
    for (const auto& model : copy) {
        if (model)
            model->reload();
    }
}

void listenToBasket()
{
    static std::weak_ptr<Basket> listened;
    const auto basket = Derovoz::basket();
    if (!basket || listened.lock() == basket)
        return;
    listened = basket;
    // Posted once the transaction that announced has been written, so the window shows a
    // sync's outcome in one step rather than its rows as they are added.
    auto post = [weak = std::weak_ptr<Basket>(basket)](const std::shared_ptr<Domain>&) {
        if (reloadPosted.exchange(true))
            return;
        if (const auto shared = weak.lock())
            shared->afterTransactions([] { MainQueue::async(reloadLiveModels); });
        else
            MainQueue::async(reloadLiveModels);
    };
    basket->addBlock<Sailor>(DomainAction::added, post);
    basket->addBlock<Subscription>(DomainAction::removed, post);
}

} // namespace

SubscriptionListModel::SubscriptionListModel(QObject* parent) : QAbstractListModel(parent)
{
    liveModels().emplace_back(this);
    listenToBasket();
}

SubscriptionListModel::~SubscriptionListModel() = default;

int SubscriptionListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SubscriptionListModel::data(const QModelIndex& index, int role) const
{
    const auto subscription = subscriptionAt(index.row());
    if (!index.isValid() || !subscription || role != Qt::DisplayRole)
        return {};
    return subscription->displayName();
}

std::shared_ptr<Subscription> SubscriptionListModel::subscriptionAt(int row) const
{
    if (row < 0 || size_t(row) >= rows_.size())
        return nullptr;
    return rows_[size_t(row)];
}

void SubscriptionListModel::sortByDisplayName(std::vector<std::shared_ptr<Subscription>>& list)
{
    std::vector<std::pair<QString, std::shared_ptr<Subscription>>> keyed;
    keyed.reserve(list.size());
    for (auto& s : list)
        keyed.emplace_back(s ? s->displayName() : QString(), std::move(s));
    // QString's < compares UTF-16 code units: the plain comparison, upper case first.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < list.size(); ++i)
        list[i] = std::move(keyed[i].second);
}

void SubscriptionListModel::reload()
{
    listenToBasket();
    std::vector<std::shared_ptr<Subscription>> rows;
    if (const auto account = Derovoz::sailor())
        rows = account->subscriptions();
    rows.erase(std::remove(rows.begin(), rows.end(), nullptr), rows.end());
    sortByDisplayName(rows);
    beginResetModel();
    rows_ = std::move(rows);
    ++reloads_;
    endResetModel();
}

} // namespace marlix
