#include "platform/NSDataReadyView.h"

#include "platform/DimImages.h"

#include <QPainter>
#include <QPainterPath>

namespace marlix {

NSDataReadyView::NSDataReadyView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void NSDataReadyView::drawDataReady(std::uint32_t state)
{
    if (state == dataReadyState_)
        return;
    dataReadyState_ = state;
    update();
}

void NSDataReadyView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const double w = bounds.width();
    const QPointF centre = bounds.center();

    painter.setPen(Qt::NoPen);
    switch (dataReadyState_) {
    case 0: lampColour_ = Qt::red; break;
    case 1: lampColour_ = Qt::yellow; break;
    case 2: lampColour_ = Qt::green; break;
    default: break; // no colour of its own: the lamp keeps the one it had
    }
    // In a dark palette (Low Light) the lamp and its ring stay under the text around them.
    const int ceiling = paletteCeiling(palette());
    painter.setBrush(dimmedTo(lampColour_, ceiling));
    // The bounds moved 2 points inwards at the origin and 2 points smaller.
    painter.drawEllipse(QRectF(bounds.x() + 2, bounds.y() + 2, bounds.width() - 2, bounds.height() - 2));

    const double ring = (w - 2) * 0.5;
    painter.setBrush(Qt::NoBrush);
    const QColor white = dimmedTo(QColor(Qt::white), ceiling);
    painter.setPen(QPen(white, 3));
    QPainterPath arc;
    arc.arcMoveTo(QRectF(centre.x() - ring, centre.y() - ring, 2 * ring, 2 * ring), 0);
    arc.arcTo(QRectF(centre.x() - ring, centre.y() - ring, 2 * ring, 2 * ring), 0, 359);
    painter.drawPath(arc);

    const double dot = (w - 2) * 0.125;
    painter.setPen(Qt::NoPen);
    painter.setBrush(white);
    painter.drawEllipse(centre, dot, dot);
}

} // namespace marlix
