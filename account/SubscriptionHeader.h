#pragma once
// The column titles above the subscription table, on the band colour between two rules; the
// titles stand exactly over SubscriptionCell's columns.

#include "account/LayerView.h"
#include "account/SubscriptionCell.h"

#include <array>

namespace marlix {

class Label;

class SubscriptionHeader : public LayerView {
    Q_OBJECT
public:
    explicit SubscriptionHeader(QWidget* parent = nullptr);

    Label* label(SubscriptionCell::ColumnIndex column) const { return labels_[size_t(column)]; }
    RuleView* topLineView() const { return topLineView_; }
    RuleView* bottomLineView() const { return bottomLineView_; }

    void layout() override;

private:
    std::array<Label*, SubscriptionCell::kColumnCount> labels_{};
    RuleView* topLineView_;
    RuleView* bottomLineView_;
};

} // namespace marlix
