#pragma once
// What the account window shows in place of the subscription table while the user has no
// chart-service account: a quotation, the "Show on Launch" switch, a "NOAA Charts" link and,
// when there is an account document, the invitation panel.

#include "account/LayerView.h"

namespace marlix {

class Label;
class Link;
class PitchPanel;
class RuleView;
class Toggle;

class MarketingView : public LayerView {
    Q_OBJECT
public:
    explicit MarketingView(QWidget* parent = nullptr);

    RuleView* topLineView() const { return topLineView_; }
    Label* quoteLabel() const { return quoteLabel_; }
    Toggle* showToggle() const { return showToggle_; }
    Link* noaaCharts() const { return noaaCharts_; }
    PitchPanel* pitchPanel() const { return pitchPanel_; }

    void layout() override;

private:
    RuleView* topLineView_;
    Label* quoteLabel_;
    Toggle* showToggle_;
    Link* noaaCharts_;
    PitchPanel* pitchPanel_;
};

} // namespace marlix
