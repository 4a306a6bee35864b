/*
 * Turns one subscription into seven ready texts and draws them as a table row. Configuring takes
 * the texts once, and painting then works from those copies, so a later change to the subscription
 * shows only after the cell is configured again. The column table gives the positions for the
 * drawing.
 */
#include "account/SubscriptionCell.h"

#include "account/AccountPalette.h"
#include "account/Subscription.h"
#include "platform/DimImages.h"
#include "platform/Fonts.h"
#include "store/ui/DateFormatter.h"
#include "store/ui/Dates.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QTimeZone>

namespace marlix {

namespace {

const QString kDatePattern = QStringLiteral("MM/d/yy");

} // namespace

const std::array<SubscriptionCell::Column, SubscriptionCell::kColumnCount>& SubscriptionCell::columns()
{
    // The entries must stand in the order of `ColumnIndex`, which indexes both this table and the
    // texts. The header key cannot identify a column, since "Chart" appears twice. The last column
    // ends at 820 + 76 = 896.
    static const std::array<Column, kColumnCount> table = {{
        {"Chart", 10, 348, Qt::AlignLeft | Qt::AlignVCenter},
        {"SKU", 361, 100, Qt::AlignCenter},
        {"Subscription", 464, 96, Qt::AlignCenter},
        {"Updated", 563, 76, Qt::AlignCenter},
        {"Installed", 642, 76, Qt::AlignCenter},
        {"Chart", 721, 96, Qt::AlignCenter},
        {"Expires", 820, 76, Qt::AlignCenter},
    }};
    return table;
}

SubscriptionCell::SubscriptionCell() : font_(Fonts::named(QStringLiteral("American Typewriter"), 14)) {}

QString SubscriptionCell::utcDayText(const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid())
        return {};
    // Built on the first call that has a valid date and kept, so the system locale of that moment
    // stays in use for these texts.
    static const DateFormatter utc(kDatePattern, QLocale::system(), QTimeZone::utc());
    return utc.string(*date);
}

QString SubscriptionCell::localDateText(const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid())
        return {};
    return dates::string(*date, kDatePattern);
}

void SubscriptionCell::configure(const std::shared_ptr<Subscription>& subscription)
{
    subscription_ = subscription;
    if (!subscription) {
        // One cell can serve many rows, so the texts of the previous subscription have to be
        // cleared.
        texts_ = {};
        return;
    }
    texts_[name] = subscription->displayName();
    texts_[sku] = subscription->sku();
    texts_[subscriptionStatus] = subscription->statusText();
    texts_[updated] = utcDayText(subscription->updated());
    texts_[installed] = localDateText(subscription->installed());
    texts_[chartStatus] = subscription->chartStatusText();
    texts_[expires] = utcDayText(subscription->expires());
}

QString SubscriptionCell::shownText(ColumnIndex column) const
{
    if (column != name)
        return texts_[column];
    // Measured with `font_`, the font that painting sets, so the cut fits the drawn width of 348.
    return QFontMetricsF(font_).elidedText(texts_[name], Qt::ElideRight, columns()[name].width);
}

QRectF SubscriptionCell::labelRect(ColumnIndex column, const QRectF& row)
{
    const Column& c = columns()[column];
    // For a row at top 42 and 42 high, the top of the box is 42 + (42 - 16) / 2 = 55.
    return {row.left() + c.x, row.top() + (row.height() - kLabelHeight) / 2, c.width, kLabelHeight};
}

QColor SubscriptionCell::rowColor(int row)
{
    return AccountPalette::color(row % 2 == 0 ? AccountColor::paper : AccountColor::lightPaper);
}

void SubscriptionCell::paint(QPainter& painter, const QRectF& row, int rowIndex, const QPalette& palette) const
{
    // The font and pen set below must not leak into what the caller draws next with this painter.
    painter.save();
    painter.fillRect(row, inPalette(rowColor(rowIndex), palette));
    painter.setFont(font_);
    painter.setPen(inPalette(AccountPalette::color(AccountColor::rowInk), palette));
    for (int i = 0; i < kColumnCount; ++i) {
        const auto column = ColumnIndex(i);
        // A 16-point box is lower than the face's line: the text is centred on it, not clipped.
        const QRectF box = labelRect(column, row);
        // The box centre less half the row height is the row's top again, so the text gets the
        // full 42 points of height but keeps its column's left edge and width.
        const QRectF line(box.left(), box.center().y() - row.height() / 2, box.width(), row.height());
        painter.drawText(line, int(columns()[column].alignment), shownText(column));
    }
    // Drawn after the background fill, which would otherwise cover it; in a 42-point row it takes
    // the last point, from 41 to 42.
    painter.fillRect(QRectF(row.left(), row.bottom() - 1, row.width(), 1),
                     inPalette(AccountPalette::color(AccountColor::rowRule), palette));
    painter.restore();
}

} // namespace marlix
