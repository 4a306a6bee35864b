#include "chartwindow/OverlayPath.h"

#include "platform/PathCut.h"
#include "platform/YUpPainter.h"

namespace marlix {

QPen OverlayPath::pen(const QColor& color) const
{
    QPen p = YUpPainter::pen(color, lineWidth_);
    p.setJoinStyle(joinStyle_);
    if (!dash_.isEmpty())
        YUpPainter::setDash(p, dash_, dashPhase_);
    return p;
}

void OverlayPath::stroke(QPainter& painter, const QColor& color) const
{
    // Cut to what the painter shows: a route leg or a track across the chart at a large scale
    // is millions of pixels long, and Qt's stroker walks all of it.
    PathCut::strokeBounded(painter, path_, pen(color));
}

void OverlayPath::fill(QPainter& painter, const QColor& color) const
{
    QPainterPath filled = path_;
    filled.setFillRule(Qt::WindingFill);
    painter.fillPath(filled, color);
}

} // namespace marlix
