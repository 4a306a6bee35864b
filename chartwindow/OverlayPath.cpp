/*
 * Turns a path's width, join and dash into a pen and paints the path as a line or a filled area. A
 * separate pass records, run by run, where the path lies and how far it has come, and must follow
 * the last change to the geometry.
 */
#include "chartwindow/OverlayPath.h"

#include "platform/PathCut.h"
#include "platform/YUpPainter.h"

#include <algorithm>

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

void OverlayPath::buildWalk()
{
    auto chunks = std::make_shared<std::vector<WalkChunk>>();
    const int n = path_.elementCount();
    if (n >= 2) {
        // Element 0 starts no run: 600 elements give 599 / 256 + 1 = 3 runs, starting at 1, 257
        // and 513.
        chunks->reserve(std::size_t((n - 1) / kWalkChunk + 1));
        QPointF last = path_.elementAt(0);
        qreal length = 0;
        int along = 0;
        for (int first = 1; first < n; first += kWalkChunk) {
            WalkChunk chunk;
            chunk.first = first;
            chunk.before = last;
            chunk.length = length;
            chunk.along = along;
            qreal left = last.x();
            qreal right = left;
            qreal top = last.y();
            qreal bottom = top;
            for (int i = first; i < std::min(n, first + kWalkChunk); ++i) {
                const QPainterPath::Element e = path_.elementAt(i);
                const QPointF p(e.x, e.y);
                left = std::min(left, p.x());
                right = std::max(right, p.x());
                top = std::min(top, p.y());
                bottom = std::max(bottom, p.y());
                // A move restarts the line count but adds nothing to the length, which carries on
                // across subpaths.
                if (e.isMoveTo()) {
                    along = 0;
                } else {
                    ++along;
                    const QPointF d = p - last;
                    length += std::sqrt(d.x() * d.x() + d.y() * d.y());
                }
                last = p;
            }
            chunk.bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
            chunks->push_back(chunk);
        }
    }
    // Under two elements this is an empty list, not null. Copies of the path keep the list they
    // already share.
    walk_ = std::move(chunks);
    walkElements_ = n;
}

void OverlayPath::fill(QPainter& painter, const QColor& color) const
{
    // The fill rule is set on a copy, leaving the member unchanged; winding keeps overlaps of
    // subpaths running the same way filled, where odd-even would leave holes.
    QPainterPath filled = path_;
    filled.setFillRule(Qt::WindingFill);
    painter.fillPath(filled, color);
}

} // namespace marlix
