#pragma once
// The chart manager window's neighbours in the chart account (the composition root hands the
// window one): the display names of the account's subscriptions, so a catalog installed from
// the account keeps its package's name, and the account manager window behind the window's
// account button. Main thread only.

#include "library/ChartManagerPeers.h"

namespace marlix {

class AccountChartManagerPeers : public ChartManagerPeers {
public:
    AccountChartManagerPeers() = default;
    ~AccountChartManagerPeers() override;

    // The `display` of every subscription of the account document (Derovoz::sailor), in the
    // account's order; none without an account.
    QStringList subscriptionDisplayNames() const override;
    // Makes an account manager window for the account document, hands its controller to the
    // facade (which keeps it) and shows it modally; returns once it has closed.
    void onKelvaraChartAccount() override;
};

} // namespace marlix
