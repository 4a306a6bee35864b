#pragma once
// What the chart manager window reaches outside the chart library: the chart account's
// subscriptions (a catalog named like one of them is an account package and keeps its name)
// and the chart-account window. The composition root hands the window a subclass that reaches
// the account; this base does the least harmful thing. Main thread only.

#include <QStringList>

namespace marlix {

class ChartManagerPeers {
public:
    ChartManagerPeers() = default;
    virtual ~ChartManagerPeers();
    ChartManagerPeers(const ChartManagerPeers&) = delete;
    ChartManagerPeers& operator=(const ChartManagerPeers&) = delete;

    // The display names of the chart account's subscriptions (account/AccountChartManagerPeers
    // reads them from the account's documents); the base knows no account and has none.
    virtual QStringList subscriptionDisplayNames() const;
    // Shows the chart-account window. The base has no account to show.
    virtual void onKelvaraChartAccount();
};

} // namespace marlix
