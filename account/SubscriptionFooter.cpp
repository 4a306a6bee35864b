/*
 * Builds the bar's switch and links, then places them by the current width: two controls keep to
 * the left edge and two follow the right edge.
 */
#include "account/SubscriptionFooter.h"

#include "account/AccountPalette.h"
#include "account/Toggle.h"
#include "platform/Fonts.h"
#include "store/ui/Label.h"
#include "store/ui/Link.h"
#include "store/ui/Placement.h"
#include "store/ui/Text.h"

namespace marlix {

SubscriptionFooter::SubscriptionFooter(QWidget* parent)
    : LayerView(parent), topLineView_(new RuleView(AccountPalette::color(AccountColor::darkRule), this)),
      autoDownloadToggle_(new Toggle(text::localized(QStringLiteral("Auto Download")), this)),
      downloadNow_(new Link(this)), syncNow_(new Link(this)), noaaCharts_(new Link(this))
{
    // The size is set before `layout()` runs at the end, because the positions are computed from
    // the width.
    setGeometry(0, 0, 900, 42);
    setBackground(AccountPalette::color(AccountColor::band));
    const std::pair<Link*, const char*> links[] = {
        {downloadNow_, "Download Now"}, {syncNow_, "Sync Now"}, {noaaCharts_, "NOAA Charts"}};
    for (const auto& [link, key] : links) {
        link->label()->setText(text::localized(QString::fromLatin1(key)));
        link->label()->setFont(Fonts::named(QStringLiteral("Kodchasan"), 17));
    }
    layout();
}

void SubscriptionFooter::layout()
{
    const double W = width();
    placeLeftTop(topLineView_, 0, 0, W, 2);
    placeLeftCenterY(autoDownloadToggle_, 4, 0, 190, 30);
    // Starts after the switch: 4 + 190 + 5 = 199.
    placeLeftCenterY(noaaCharts_, 4 + 190 + 5, 0, 190, 30);
    // Counted from the right edge: at width 900 this link starts at 706 and ends at 896, and
    // "Download Now" runs from 512 to 702.
    placeLeftCenterY(syncNow_, W - 194, 0, 190, 30);
    placeLeftCenterY(downloadNow_, W - 388, 0, 190, 30);
}

} // namespace marlix
