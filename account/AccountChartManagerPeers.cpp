#include "account/AccountChartManagerPeers.h"

#include "account/AccountManagerController.h"
#include "account/Derovoz.h"
#include "account/Sailor.h"
#include "account/Subscription.h"

namespace marlix {

AccountChartManagerPeers::~AccountChartManagerPeers() = default;

QStringList AccountChartManagerPeers::subscriptionDisplayNames() const
{
    QStringList names;
    if (const auto account = Derovoz::sailor()) {
        for (const auto& subscription : account->subscriptions())
            names.append(subscription->display());
    }
    return names;
}

void AccountChartManagerPeers::onKelvaraChartAccount()
{
    auto* made = new AccountManagerController(Derovoz::sailor());
    Derovoz::setAccountManagerController(made);
    // The facade owns it from here; only a later hand-over deletes it, and none comes while
    // the window is modal.
    made->showModal();
}

} // namespace marlix
