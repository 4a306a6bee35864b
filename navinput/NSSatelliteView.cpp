/*
 * Paints a sky plot, signal bars and three figures from what the controller holds at that moment,
 * keeping no satellite data of its own. paintEvent works with y growing upward and takes the size
 * of plot and bars from h, the height left inside the margins. Satellites are gathered and sorted
 * first, then each gets its plot mark and its bar in one pass, in the same colour and through the
 * same box helper.
 */
#include "navinput/NSSatelliteView.h"

#include "core/Alert.h"
#include "core/NSLenFormatter.h"
#include "core/NavMath.h"
#include "core/OSXUtil.h"
#include "navinput/GPSSatelliteController.h"
#include "platform/DimImages.h"
#include "platform/YUpPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace marlix {

namespace {

QColor strengthColour(std::uint32_t strength)
{
    // The tests run from the highest limit down, so 20 falls through to yellow and 1 to red.
    if (strength >= 21)
        return Qt::green;
    if (strength >= 2)
        return Qt::yellow;
    return Qt::red;
}

// A rounded box with corner radii 3, filled and outlined in the ink.
void drawBox(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& ink)
{
    const QPainterPath path = OSXUtil::bezierPathWithRoundedRect(rect, 3, 3);
    painter.fillPath(path, fill);
    painter.strokePath(path, QPen(ink, 1));
}

} // namespace

NSSatelliteView::NSSatelliteView(GPSSatelliteController* controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    // With this off, Qt fills the background before each paint. paintEvent draws only the marks,
    // so old ones would otherwise remain between them.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QString NSSatelliteView::distance(float feet)
{
    const NSLenFormatter formatter;
    // trunc cuts toward zero: 12.9 gives 12 and -3.7 gives -3. If the formatter has no text for
    // the value, the result is an empty string.
    return formatter.stringForObjectValue(QVariant(std::trunc(feet))).value_or(QString());
}

QFont NSSatelliteView::textFont()
{
    // The design's 12 points are 12 logical pixels (its figures and bars are placed in pixels).
    QFont font;
    font.setPixelSize(12);
    font.setBold(true);
    return font;
}

// Needs a controller that is not null; paintEvent tests for that before it calls. It also picks
// the entries by index, so their order and number must stay.
QStringList NSSatelliteView::figures() const
{
    const auto word = [](const char* key) { return Alert::localizedStringWithKey(QString::fromLatin1(key)); };
    return {
        QStringLiteral("%1 %2").arg(word("NSHDOP"), QString::asprintf("%.1f", double(controller_->hDop()))),
        QStringLiteral("%1 %2").arg(word("NSHPE"), distance(controller_->epe())),
        QStringLiteral("%1 %2").arg(word("NSALT"), distance(controller_->altitude())),
    };
}

void NSSatelliteView::paintEvent(QPaintEvent*)
{
    if (!window()->isVisible() || !controller_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    YUpPainter flip(painter, height());
    const QFont font = textFont();
    painter.setFont(font);
    const QFontMetricsF metrics(font);

    // At the preferred height of 170 this leaves h = 170 - 36 = 134. A widget 36 pixels high or
    // less has no room and draws nothing.
    const QRectF r = QRectF(rect()).adjusted(16, 18, -16, -18);
    const double h = r.height();
    if (h <= 0)
        return;

    // The palette's ink, and strength colours no brighter than it in a dark palette (Low Light).
    const QColor ink = palette().color(QPalette::WindowText);
    const int ceiling = paletteCeiling(palette());
    painter.setPen(ink);
    const auto text = [&](double x, double y, const QString& s) { YUpPainter::drawText(painter, QPointF(x, y), s); };
    const QStringList shownFigures = figures();
    text(h + 10, h + 20, shownFigures[0]);
    text(h + 80, h + 20, shownFigures[1]);
    text(h + 160, h + 20, shownFigures[2]);

    painter.setPen(QPen(ink, 2));
    painter.setBrush(Qt::NoBrush);
    const QRectF horizon(r.x(), r.y(), h, h);
    painter.drawEllipse(horizon);
    // A quarter of h is half the horizon's radius, where the scale used for the satellites below
    // puts elevation 45.
    painter.drawEllipse(horizon.center(), h / 4, h / 4);
    painter.setPen(ink);
    text(h / 2 + 12, h + 18, QStringLiteral("N"));
    text(h / 2 + 12, 0, QStringLiteral("S"));
    text(0, h / 2 + 12, QStringLiteral("W"));
    text(h + 20, h / 2 + 12, QStringLiteral("E"));

    std::vector<const Satellite*> shown;
    // Number 0 marks a slot with nothing to show. The pointers collected here belong to the
    // controller and are used only during this paint.
    for (std::uint32_t i = 0; i < GPSSatelliteController::kSlots; ++i)
        if (const Satellite* s = controller_->satellite(i); s && s->number() != 0)
            shown.push_back(s);
    // Stable, so satellites sharing a number keep their slot order and their bars do not swap
    // places between paints.
    std::stable_sort(shown.begin(), shown.end(),
        [](const Satellite* a, const Satellite* b) { return a->number() < b->number(); });

    for (std::size_t i = 0; i < shown.size(); ++i) {
        const Satellite& s = *shown[i];
        const QString label = QString::asprintf("%02u", s.number());
        const double w = metrics.horizontalAdvance(label);
        const double t = metrics.height();
        const QColor colour = dimmedTo(strengthColour(s.strength()), ceiling);
        // Elevation 0 is on no plot; one beyond 90 is not an elevation (GSS reports -1), so that
        // satellite keeps only its bar.
        if (s.elevation() != 0 && s.elevation() <= 90) {
            // Elevation 90 lies at the centre and low ones near the rim: with h = 134, elevation
            // 30 gives 67 / 90 x 60, about 44.7 pixels.
            const double radius = (h / 2 / 90) * (90 - double(s.elevation()));
            const double angle = double(NavMath::fixBearing(float(360.0 - double(s.degrees())))) * std::numbers::pi / 180;
            // Compass degrees run clockwise, hence the 360 minus above and the minus sign here.
            // Azimuth 90 gives angle 270, whose sine is -1, so the point lies to the right, at
            // east.
            const QPointF p(-radius * std::sin(angle) + h / 2, radius * std::cos(angle) + h / 2);
            // p leaves out the margins that the circles include. The box's centre lands at p plus
            // w across and t up, and that shift takes their place.
            drawBox(painter, QRectF(p.x() + w / 2 - 1, p.y() + t / 2 - 1, w + 2, t + 2), colour, ink);
            painter.setPen(ink);
            text(p.x() + w / 2, p.y() + t / 2 + metrics.descent(), label);
        }
        // i counts satellites without a plot mark too, so each shown one has its own bar place.
        const double x = (h + 30) + double(i) * (w + 3);
        painter.setPen(ink);
        text(x, metrics.descent(), label);
        // Strength 50 gives a bar half of h high. The minimum of 2 keeps a satellite with strength
        // 0 visible.
        const double bar = std::max(2.0, double(s.strength()) / 100.0 * h);
        drawBox(painter, QRectF(x, t + 2, w, bar), colour, ink);
    }
}

} // namespace marlix
