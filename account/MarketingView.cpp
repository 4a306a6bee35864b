/*
 * Builds the children of the marketing view once, with their texts, fonts and colours, and places
 * them in layout, which the base class runs at every resize. The quotation and the rule are placed
 * from the top left; the switch and the link are placed from the bottom left, so they stay at the
 * foot when the height changes.
 */
#include "account/MarketingView.h"

#include "account/AccountPalette.h"
#include "account/Derovoz.h"
#include "account/PitchPanel.h"
#include "account/Toggle.h"
#include "platform/Fonts.h"
#include "store/ui/Label.h"
#include "store/ui/Link.h"
#include "store/ui/Placement.h"
#include "store/ui/Text.h"

namespace marlix {

MarketingView::MarketingView(QWidget* parent)
    : LayerView(parent), topLineView_(new RuleView(AccountPalette::color(AccountColor::marketingRule), this)),
      quoteLabel_(Label::withText(QString(), this)),
      showToggle_(new Toggle(text::localized(QStringLiteral("Show on Launch")), this)), noaaCharts_(new Link(this)),
      pitchPanel_(new PitchPanel(this))
{
    setBackground(AccountPalette::color(AccountColor::marketingPaper));
    quoteLabel_->setText(text::localized(QStringLiteral("HEART OF DARKNESS")));
    quoteLabel_->setWordWrap(true);
    quoteLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    quoteLabel_->setFont(Fonts::named(QStringLiteral("Apple Chancery"), 16));
    quoteLabel_->setTextColor(AccountPalette::color(AccountColor::quoteInk));
    noaaCharts_->label()->setText(text::localized(QStringLiteral("NOAA Charts")));
    noaaCharts_->label()->setFont(Fonts::named(QStringLiteral("Kodchasan"), 17));
    // Without an account document the marketing view has no invitation panel.
    pitchPanel_->setVisible(Derovoz::sailor() != nullptr);
}

void MarketingView::layout()
{
    const double W = width();
    const double H = height();
    placeLeftTop(quoteLabel_, 40, 70, 500, 200);
    placeFrame(showToggle_, 8, 8, 200, 36);
    // Measured from the right edge: in a view 900 wide the link runs from 390 to 580 and ends 20
    // before the invitation panel, which starts at 600.
    placeFrame(noaaCharts_, W - 510, 8, 190, 30);
    // Centred in the height and 40 short of the right edge; a view 516 high gives y 88.
    placeFrame(pitchPanel_, W - 300, (H - 340) / 2, 260, 340);
    placeLeftTop(topLineView_, 0, 0, W, 2);
}

} // namespace marlix
