#pragma once
// One row of the account window's subscription table: what it shows of one Subscription in
// seven columns, and how it is painted. Rows are painted by SubscriptionDelegate with this
// class, one at a time, so the table holds no widget per row.
//
// Columns (x and width in points, every text 16 high and centred vertically in the 42-point
// row; each starts 3 points after the one before it; the header uses the same table):
//   1 name "Chart" 10 348 left · 2 SKU "SKU" 361 100 · 3 purchase status "Subscription" 464 96
//   4 edition "Updated" 563 76 · 5 installed "Installed" 642 76 · 6 chart status "Chart" 721 96
//   7 end "Expires" 820 76 — all centred but the first, which is cut at the tail with "…".
//
// Dates are "MM/d/yy", or empty when absent. The edition and the end of a subscription are
// backend days read in UTC (a day at midnight UTC), so they are shown in UTC: in the user's zone
// they would fall a day early west of UTC. The installation is an instant of this machine and
// is shown in the user's zone.

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class QPainter;

namespace marlix {

class Subscription;

class SubscriptionCell {
public:
    struct Column {
        const char* headerKey;
        double x;
        double width;
        Qt::Alignment alignment;
    };
    enum ColumnIndex { name, sku, subscriptionStatus, updated, installed, chartStatus, expires, kColumnCount };
    static const std::array<Column, kColumnCount>& columns();

    static constexpr double kRowHeight = 42;
    static constexpr double kLabelHeight = 16;

    SubscriptionCell();

    // Shows `subscription` (none: every text empty).
    void configure(const std::shared_ptr<Subscription>& subscription);

    const std::shared_ptr<Subscription>& subscription() const { return subscription_; }
    // The text of a column as configured, not cut.
    const QString& text(ColumnIndex column) const { return texts_[size_t(column)]; }
    // The text as drawn in a row: the name cut at the tail with an ellipsis to its width.
    QString shownText(ColumnIndex column) const;

    // Where a column's text lies in a row of `rowHeight` at the left of `row`.
    static QRectF labelRect(ColumnIndex column, const QRectF& row);
    // Paper for even rows, light paper for odd ones.
    static QColor rowColor(int row);

    // The row: its colour, the seven texts, the separator along its bottom; in a dark palette
    // (Low Light) in the colours `inPalette` (platform/DimImages) turns them to.
    void paint(QPainter& painter, const QRectF& row, int rowIndex, const QPalette& palette = QPalette()) const;

    const QFont& font() const { return font_; }

    // "MM/d/yy" of a day read in UTC, or of an instant in the user's zone; empty for none.
    static QString utcDayText(const std::optional<QDateTime>& date);
    static QString localDateText(const std::optional<QDateTime>& date);

private:
    std::shared_ptr<Subscription> subscription_;
    std::array<QString, kColumnCount> texts_;
    QFont font_;
};

} // namespace marlix
