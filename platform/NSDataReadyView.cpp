#include "platform/NSDataReadyView.h"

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
    painter.setBrush(lampColour_);
    // The bounds moved 2 points inwards at the origin and 2 points smaller.
    painter.drawEllipse(QRectF(bounds.x() + 2, bounds.y() + 2, bounds.width() - 2, bounds.height() - 2));

    const double ring = (w - 2) * 0.5;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 3));
    QPainterPath arc;
    arc.arcMoveTo(QRectF(centre.x() - ring, centre.y() - ring, 2 * ring, 2 * ring), 0);
    arc.arcTo(QRectF(centre.x() - ring, centre.y() - ring, 2 * ring, 2 * ring), 0, 359);
    painter.drawPath(arc);

    const double dot = (w - 2) * 0.125;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, dot, dot);
}

} // namespace marlix
