#pragma once
// The bar below the subscription table: the "Auto Download" switch and the links "NOAA
// Charts", "Download Now" and "Sync Now", each 190 × 30 and centred vertically. The window
// hides "Download Now" while automatic download is on; the others keep their places.

#include "account/LayerView.h"

namespace marlix {

class Link;
class Toggle;

class SubscriptionFooter : public LayerView {
    Q_OBJECT
public:
    explicit SubscriptionFooter(QWidget* parent = nullptr);

    RuleView* topLineView() const { return topLineView_; }
    Toggle* autoDownloadToggle() const { return autoDownloadToggle_; }
    Link* downloadNow() const { return downloadNow_; }
    Link* syncNow() const { return syncNow_; }
    Link* noaaCharts() const { return noaaCharts_; }

    void layout() override;

private:
    RuleView* topLineView_;
    Toggle* autoDownloadToggle_;
    Link* downloadNow_;
    Link* syncNow_;
    Link* noaaCharts_;
};

} // namespace marlix
