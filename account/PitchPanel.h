#pragma once
// The invitation panel of the marketing view: the "Sailor" picture across the top and the
// invitation text below it, on a navy panel with a shadow.

#include "account/LayerView.h"

namespace marlix {

class ImageView;
class Label;

class PitchPanel : public LayerView {
    Q_OBJECT
public:
    explicit PitchPanel(QWidget* parent = nullptr);

    ImageView* sailorView() const { return sailorView_; }
    Label* pitchLabel() const { return pitchLabel_; }

    void layout() override;

private:
    ImageView* sailorView_;
    Label* pitchLabel_;
};

} // namespace marlix
