#include "platform/PathCut.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <vector>

namespace marlix::PathCut {

namespace {

bool polygonal(const QPainterPath& path)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::ElementType type = path.elementAt(i).type;
        if (type != QPainterPath::MoveToElement && type != QPainterPath::LineToElement)
            return false;
    }
    return true;
}

// The four borders of the rectangle, each keeping the points on its inner side.
enum class Side { left, right, bottom, top };

bool inside(const QPointF& p, Side side, const QRectF& r)
{
    switch (side) {
    case Side::left: return p.x() >= r.left();
    case Side::right: return p.x() <= r.right();
    case Side::bottom: return p.y() >= r.top();
    case Side::top: return p.y() <= r.bottom();
    }
    return true;
}

QPointF crossing(const QPointF& p, const QPointF& q, Side side, const QRectF& r)
{
    switch (side) {
    case Side::left:
    case Side::right: {
        const double x = side == Side::left ? r.left() : r.right();
        const double t = (x - p.x()) / (q.x() - p.x());
        return {x, p.y() + t * (q.y() - p.y())};
    }
    case Side::bottom:
    case Side::top: {
        const double y = side == Side::bottom ? r.top() : r.bottom();
        const double t = (y - p.y()) / (q.y() - p.y());
        return {p.x() + t * (q.x() - p.x()), y};
    }
    }
    return p;
}

// One Sutherland-Hodgman pass of a closed ring against one border.
void cutRing(const std::vector<QPointF>& in, std::vector<QPointF>& out, Side side, const QRectF& r)
{
    out.clear();
    if (in.empty())
        return;
    QPointF previous = in.back();
    bool previousIn = inside(previous, side, r);
    for (const QPointF& p : in) {
        const bool pIn = inside(p, side, r);
        if (pIn != previousIn)
            out.push_back(crossing(previous, p, side, r));
        if (pIn)
            out.push_back(p);
        previous = p;
        previousIn = pIn;
    }
}

void addRing(QPainterPath& path, std::vector<QPointF>& ring, std::vector<QPointF>& scratch, const QRectF& rect)
{
    if (ring.size() < 3) {
        ring.clear();
        return;
    }
    for (Side side : {Side::left, Side::right, Side::bottom, Side::top}) {
        cutRing(ring, scratch, side, rect);
        ring.swap(scratch);
        if (ring.size() < 3)
            break;
    }
    if (ring.size() >= 3) {
        path.moveTo(ring.front());
        for (std::size_t i = 1; i < ring.size(); ++i)
            path.lineTo(ring[i]);
        path.closeSubpath();
    }
    ring.clear();
}

// Liang-Barsky: the part of p..q inside r as parameters t0 <= t1; false when none.
bool cutSegment(const QPointF& p, const QPointF& q, const QRectF& r, double& t0, double& t1)
{
    t0 = 0;
    t1 = 1;
    const double dx = q.x() - p.x();
    const double dy = q.y() - p.y();
    const double pk[4] = {-dx, dx, -dy, dy};
    const double qk[4] = {p.x() - r.left(), r.right() - p.x(), p.y() - r.top(), r.bottom() - p.y()};
    for (int i = 0; i < 4; ++i) {
        if (pk[i] == 0) {
            if (qk[i] < 0)
                return false;
            continue;
        }
        const double t = qk[i] / pk[i];
        if (pk[i] < 0) {
            if (t > t1)
                return false;
            if (t > t0)
                t0 = t;
        } else {
            if (t < t0)
                return false;
            if (t < t1)
                t1 = t;
        }
    }
    return true;
}

} // namespace

QPainterPath forFill(const QPainterPath& path, const QRectF& rect)
{
    const QRectF box = path.controlPointRect();
    if (rect.contains(box) || !polygonal(path))
        return path;
    QPainterPath cut;
    cut.setFillRule(path.fillRule());
    // A box without area fills nothing.
    if (!box.intersects(rect))
        return cut;
    std::vector<QPointF> ring;
    std::vector<QPointF> scratch;
    ring.reserve(64);
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo())
            addRing(cut, ring, scratch, rect);
        ring.emplace_back(e.x, e.y);
    }
    addRing(cut, ring, scratch, rect);
    return cut;
}

QPainterPath forStroke(const QPainterPath& path, const QRectF& rect)
{
    const QRectF box = path.controlPointRect();
    if (rect.contains(box) || !polygonal(path))
        return path;
    QPainterPath cut;
    cut.setFillRule(path.fillRule());
    bool open = false; // the last segment drawn ended where the next one starts
    QPointF previous;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p(e.x, e.y);
        if (e.isMoveTo()) {
            open = false;
            previous = p;
            continue;
        }
        double t0 = 0;
        double t1 = 1;
        if (cutSegment(previous, p, rect, t0, t1)) {
            const QPointF d = p - previous;
            if (!open || t0 > 0)
                cut.moveTo(previous + t0 * d);
            cut.lineTo(t1 < 1 ? previous + t1 * d : p);
            open = t1 >= 1;
        } else {
            open = false;
        }
        previous = p;
    }
    return cut;
}

double pixelsPerUnit(const QPainter& painter)
{
    const QTransform t = painter.combinedTransform();
    const double sx = std::hypot(t.m11(), t.m12());
    const double sy = std::hypot(t.m21(), t.m22());
    const double s = std::min(sx, sy);
    return std::isfinite(s) ? s : 0;
}

QRectF shownRect(const QPainter& painter, double margin)
{
    const double perUnit = pixelsPerUnit(painter);
    if (!(perUnit > 0))
        return {};
    QRectF shown;
    if (painter.hasClipping()) {
        shown = painter.clipBoundingRect();
    } else if (painter.device()) {
        bool invertible = false;
        const QTransform toUser = painter.combinedTransform().inverted(&invertible);
        if (!invertible)
            return {};
        shown = toUser.mapRect(QRectF(0, 0, painter.device()->width(), painter.device()->height()));
    }
    if (shown.isEmpty())
        return {};
    const double grow = margin / perUnit;
    return shown.adjusted(-grow, -grow, grow, grow);
}

} // namespace marlix::PathCut
