/*
 * Builds the table's title bar from the same column table that the rows are painted with, so
 * titles and texts stay aligned.
 */
#include "account/SubscriptionHeader.h"

#include "account/AccountPalette.h"
#include "platform/Fonts.h"
#include "store/ui/Label.h"
#include "store/ui/Placement.h"
#include "store/ui/Text.h"

namespace marlix {

SubscriptionHeader::SubscriptionHeader(QWidget* parent)
    : LayerView(parent), topLineView_(new RuleView(AccountPalette::color(AccountColor::darkRule), this)),
      bottomLineView_(new RuleView(AccountPalette::color(AccountColor::darkRule), this))
{
    setGeometry(0, 0, 900, 42);
    setBackground(AccountPalette::color(AccountColor::band));
    const auto& columns = SubscriptionCell::columns();
    // Label `i` belongs to column `i`; `layout()` relies on this pairing when it places the
    // labels.
    for (size_t i = 0; i < labels_.size(); ++i) {
        Label* label = Label::withText(text::localized(QString::fromLatin1(columns[i].headerKey)), this);
        label->setFont(Fonts::named(QStringLiteral("American Typewriter"), 14));
        label->setTextColor(AccountPalette::color(AccountColor::darkRule));
        label->setAlignment(columns[i].alignment);
        labels_[i] = label;
    }
    // Runs last, since it needs the size set above and every label already created.
    layout();
}

void SubscriptionHeader::layout()
{
    // The header treats its own area as one row starting at 0, 0, so at height 42 the labels sit
    // at y = 13, as in a painted row.
    const QRectF row(0, 0, width(), height());
    for (int i = 0; i < SubscriptionCell::kColumnCount; ++i)
        labels_[size_t(i)]->setGeometry(SubscriptionCell::labelRect(SubscriptionCell::ColumnIndex(i), row).toRect());
    placeLeftTop(topLineView_, 0, 0, width(), 2);
    placeFrame(bottomLineView_, 0, 0, width(), 2);
}

} // namespace marlix
