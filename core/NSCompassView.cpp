/*
 * Holds the values of a compass strip and paints them on a scale centred on the heading. The
 * setters store a value and ask for a redraw only when it changes something; paintEvent then works
 * out the whole picture afresh from the stored fields. While the strip is disabled, values are
 * still stored but only a plain ground is painted. Since disable() also clears the heading, it
 * takes setHeading to turn the strip on again. Marks, ticks and labels share one mapping from
 * degree to x, so they stay aligned.
 */
#include "core/NSCompassView.h"

#include "core/NavMath.h"
#include "platform/DimImages.h"
#include "platform/YUpPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace marlix {

NSCompassView::NSCompassView(QWidget* parent) : QWidget(parent)
{
    // Painted whole at every paint (below): nothing under it needs painting first. (Painting
    // nothing while blank, over a see-through ground, kept the day's ground on screen in the strip
    // once the panel had given it a fill colour at night.)
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void NSCompassView::redraw()
{
    // Counts requests, not paints: Qt may merge several update() calls into one paint.
    ++redrawRequests_;
    update();
}

void NSCompassView::setHeading(std::int32_t degrees)
{
    // An equal heading still has to pass while the strip is blank, otherwise it would stay blank.
    if (degrees == heading_ && enabled_)
        return;
    enabled_ = true;
    heading_ = degrees;
    redraw();
}

void NSCompassView::setCourse(std::int32_t degrees)
{
    if (degrees == course_)
        return;
    course_ = degrees;
    redraw();
}

void NSCompassView::setXte(float value)
{
    if (value == xte_)
        return;
    xte_ = value;
    redraw();
}

void NSCompassView::setRange(std::int32_t degrees)
{
    if (degrees == range_)
        return;
    range_ = degrees;
    redraw();
}

void NSCompassView::setVariation(float degrees)
{
    if (degrees == variation_ && enabled_)
        return;
    variation_ = degrees;
    // Without a heading the value is only kept, with no redraw asked for; the next setHeading
    // draws with it.
    if (heading_ != kNone) {
        enabled_ = true;
        redraw();
    }
}

QColor NSCompassView::backgroundColor() const { return palette().color(QPalette::Base); }

void NSCompassView::disable()
{
    enabled_ = false;
    heading_ = kNone;
    course_ = kNone;
    redraw();
}

namespace {

// The compass degree (0 to 359) a scale degree stands for.
int bearingOf(double degrees)
{
    const float b = NavMath::fixBearing(degrees);
    // A value that is not finite has no defined conversion to int, so it counts as 0.
    return std::isfinite(b) ? static_cast<int>(b) : 0;
}

} // namespace

void NSCompassView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!enabled_) {
        painter.fillRect(rect(), palette().color(QPalette::Window));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const double W = width();
    const double H = height();
    YUpPainter yUp(painter, H);

    const QPalette& colours = palette();
    const int ceiling = paletteCeiling(colours);
    const QColor ink = colours.color(QPalette::Text);
    const QColor red = dimmedTo(QColor(Qt::red), ceiling);
    painter.fillRect(QRectF(0, 0, W, H), colours.color(QPalette::Base));

    if (xte_ != kNoXte) {
        painter.setPen(Qt::NoPen);
        // Offsets smaller than 0.01 either way draw no triangle.
        if (xte_ >= 0.01f) {
            painter.setBrush(red);
            painter.drawPolygon(QPolygonF({ QPointF(W, 0), QPointF(W - 16, H / 2), QPointF(W, H) }));
        } else if (xte_ <= -0.01f) {
            painter.setBrush(dimmedTo(QColor(Qt::green), ceiling));
            painter.drawPolygon(QPolygonF({ QPointF(0, 0), QPointF(16, H / 2), QPointF(0, H) }));
        }
    }

    // Integer division and truncation, as the scale has always been laid out.
    const std::int32_t half = range_ / 2;
    const auto v = static_cast<std::int32_t>(variation_);
    const std::int64_t first = std::int64_t(heading_) - half - v;
    const std::int64_t last = std::int64_t(heading_) + half - v;
    const int m = bearingOf(double(heading_) - double(variation_));
    // kNone lies outside 0 to 359, so with no course the dot test below never matches.
    const int c = course_ == kNone ? kNone : bearingOf(double(course_) - double(variation_));

    if (first < last && range_ > 0) {
        // Pixels per degree. With W 180, range 120, heading 90 and no variation, first is 30, s is
        // 1.5 and the heading falls at i = 60, x = 90, the middle.
        const double s = W / range_;
        const std::int64_t count = 2 * std::int64_t(half);

        painter.setPen(Qt::NoPen);
        for (std::int64_t i = 0; i < count; ++i) {
            const double x = double(i) * s;
            const int b = bearingOf(double(first + i));
            if (b == c) {
                painter.setBrush(red);
                painter.drawEllipse(QRectF(x - H / 3.2, H / 3.2, H / 1.6, H / 1.6));
            }
            if (b == m) {
                painter.setBrush(ink);
                painter.drawPolygon(QPolygonF({ QPointF(x - H / 4, 0), QPointF(x, H / 3), QPointF(x + H / 4, 0) }));
            }
        }

        QFont big = font();
        // Kept at 1 or more, since Qt rejects a pixel size of 0 or less.
        big.setPixelSize(std::max(1, int(H - 3)));
        QFont small = font();
        small.setPixelSize(std::max(1, int(H - 6)));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ink, 2));
        // A second pass over the same degrees, so that ticks and labels lie over the dot and the
        // heading mark.
        for (std::int64_t i = 0; i < count; ++i) {
            const double x = double(i) * s;
            const int b = bearingOf(double(first + i));
            if (b % 30 == 0) {
                const bool cardinal = b % 90 == 0;
                const QString text = b == 0 ? QStringLiteral("N")
                    : b == 90              ? QStringLiteral("E")
                    : b == 180             ? QStringLiteral("S")
                    : b == 270             ? QStringLiteral("W")
                                           : QString::asprintf("%03d", b);
                painter.setFont(cardinal ? big : small);
                const double width = QFontMetricsF(painter.font()).horizontalAdvance(text);
                YUpPainter::drawText(painter, QPointF(x - width / 2, cardinal ? 1 : 3), text);
            }
            if (b % 5 == 0) {
                // The tick is H / 3 at 10 and 20, but H / 6 at 5, at 15 and at 30, where a label
                // stands.
                const double k = (b % 10 == 0 && b % 30 != 0) ? 3 : 6;
                painter.drawLine(QPointF(x, 0), QPointF(x, H / k));
            }
        }
    }

    // Drawn last, so that the frame covers marks that run to the edge.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::Dark), 2));
    painter.drawRect(QRectF(0, 0, W, H));
}

} // namespace marlix
