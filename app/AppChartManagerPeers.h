#pragma once
// The chart manager window's neighbours in this program: the chart-account window is what the
// File menu's chart-account entry shows. The account's subscriptions are not kept yet, so no
// catalog counts as an account package (the base's answer).

#include "library/ChartManagerPeers.h"

#include <QPointer>

namespace marlix {

class AppController;

class AppChartManagerPeers : public ChartManagerPeers {
public:
    explicit AppChartManagerPeers(AppController* app);
    ~AppChartManagerPeers() override;

    // stand-in: filled by the account manager window; until then the File menu's
    // chart-account entry.
    void onKelvaraChartAccount() override;

private:
    QPointer<AppController> app_;
};

} // namespace marlix
