/*
 * Holds the latest delivery state of each SKU in a map behind one mutex and turns a state into the
 * line a window can show. `set` stores a state and emits `changed` with the SKU alone, so a
 * listener reads the rest back through `state`. `describe` needs no lock, which lets `set` use it
 * to decide whether the shown text differs.
 */
#include "account/DeliveryReports.h"

#include "store/ui/Text.h"

#include <QCoreApplication>

#include <algorithm>

namespace marlix {

DeliveryReports* DeliveryReports::shared()
{
    static auto* reports = [] {
        auto* made = new DeliveryReports;  // the windows listen until the process ends
        // The first call may come from another thread; the object must belong to the application's
        // thread for queued signals and slots to run there.
        if (QCoreApplication::instance())
            made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return reports;
}

DeliveryReports::State DeliveryReports::state(const QString& sku) const
{
    std::lock_guard lock(mutex_);
    const auto it = states_.find(sku);
    return it == states_.end() ? State() : it->second;
}

void DeliveryReports::set(const QString& sku, State state)
{
    bool shown;
    {
        std::lock_guard lock(mutex_);
        // An unknown SKU gets a default entry here, so a first state that equals the default is
        // stored but not announced.
        State& held = states_[sku];
        // Progress arrives with every block received: the windows hear of it when what they
        // show changes (a whole percent, a tenth of a megabyte), not thousands of times.
        shown = held.phase != state.phase || held.reason != state.reason || held.display != state.display ||
                describe(held) != describe(state);
        held = std::move(state);
    }
    // Emitted after the lock is released: a directly connected slot that calls `state` would
    // otherwise lock the same non-recursive mutex again.
    if (shown)
        Q_EMIT changed(sku);
}

bool DeliveryReports::anyFailed(const QStringList& skus) const
{
    std::lock_guard lock(mutex_);
    return std::any_of(skus.begin(), skus.end(), [this](const QString& sku) {
        const auto it = states_.find(sku);
        return it != states_.end() && it->second.phase == State::Phase::failed;
    });
}

void DeliveryReports::clear()
{
    std::lock_guard lock(mutex_);
    // No `changed` is emitted for the forgotten entries.
    states_.clear();
}

QString DeliveryReports::describe(const State& state)
{
    switch (state.phase) {
    case State::Phase::none:
        return {};
    case State::Phase::downloading:
        // Whole percent, rounded down: 1,050,000 of 2,500,000 bytes gives 42. The clamp holds it
        // at 100 when more arrives than was expected.
        if (state.expected > 0)
            return text::localized(QStringLiteral("Downloading")) +
                   QStringLiteral(" %1 %").arg(std::clamp<qint64>(state.received * 100 / state.expected, 0, 100));
        if (state.received > 0)
            return text::localized(QStringLiteral("Downloading")) +
                   QStringLiteral(" %1 MB").arg(double(state.received) / 1e6, 0, 'f', 1);
        return text::localized(QStringLiteral("Downloading"));
    case State::Phase::installing:
        return text::localized(QStringLiteral("Installing"));
    case State::Phase::failed:
        return text::localized(QStringLiteral("Download failed")) + QStringLiteral(": ") + state.reason;
    case State::Phase::installed:
        return text::localized(QStringLiteral("Installed"));
    }
    return {};
}

} // namespace marlix
