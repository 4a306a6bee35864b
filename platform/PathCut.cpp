#include "platform/PathCut.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace marlix::PathCut {

namespace {

bool polygonal(const QPainterPath& path)
{
    for (int i = 0, count = path.elementCount(); i < count; ++i) {
        const QPainterPath::ElementType type = path.elementAt(i).type;
        if (type != QPainterPath::MoveToElement && type != QPainterPath::LineToElement)
            return false;
    }
    return true;
}

QPointF pointAt(const QPainterPath& path, int element)
{
    const QPainterPath::Element e = path.elementAt(element);
    return {e.x, e.y};
}

// The four borders of the rectangle, each keeping the points on its inner side.
enum class Side { left, right, bottom, top };

template <Side side>
bool inside(const QPointF& p, const QRectF& r)
{
    if constexpr (side == Side::left)
        return p.x() >= r.left();
    else if constexpr (side == Side::right)
        return p.x() <= r.right();
    else if constexpr (side == Side::bottom)
        return p.y() >= r.top();
    else
        return p.y() <= r.bottom();
}

template <Side side>
QPointF crossing(const QPointF& p, const QPointF& q, const QRectF& r)
{
    if constexpr (side == Side::left || side == Side::right) {
        const double x = side == Side::left ? r.left() : r.right();
        const double t = (x - p.x()) / (q.x() - p.x());
        return {x, p.y() + t * (q.y() - p.y())};
    } else {
        const double y = side == Side::bottom ? r.top() : r.bottom();
        const double t = (y - p.y()) / (q.y() - p.y());
        return {p.x() + t * (q.x() - p.x()), y};
    }
}

// One Sutherland-Hodgman pass of a closed ring against one border (made per border: the pass
// runs over every point of every ring a band or strip crosses).
template <Side side>
void cutRing(const std::vector<QPointF>& in, std::vector<QPointF>& out, const QRectF& r)
{
    out.clear();
    if (in.empty())
        return;
    QPointF previous = in.back();
    bool previousIn = inside<side>(previous, r);
    for (const QPointF& p : in) {
        const bool pIn = inside<side>(p, r);
        if (pIn != previousIn)
            out.push_back(crossing<side>(previous, p, r));
        if (pIn)
            out.push_back(p);
        previous = p;
        previousIn = pIn;
    }
}

void cutRing(const std::vector<QPointF>& in, std::vector<QPointF>& out, Side side, const QRectF& r)
{
    switch (side) {
    case Side::left: cutRing<Side::left>(in, out, r); return;
    case Side::right: cutRing<Side::right>(in, out, r); return;
    case Side::bottom: cutRing<Side::bottom>(in, out, r); return;
    case Side::top: cutRing<Side::top>(in, out, r); return;
    }
}

// The borders of `rect` that points of `box` lie beyond, in the order the rings are cut. A pass
// over a border with every point on its inner side gives the ring back as it was, so only these
// are made (a band of the picture crosses one of its borders, not four).
struct Sides {
    Side side[4];
    int count = 0;
};

Sides sidesCrossed(const QRectF& box, const QRectF& rect)
{
    Sides sides;
    if (box.left() < rect.left())
        sides.side[sides.count++] = Side::left;
    if (box.right() > rect.right())
        sides.side[sides.count++] = Side::right;
    if (box.top() < rect.top())
        sides.side[sides.count++] = Side::bottom;
    if (box.bottom() > rect.bottom())
        sides.side[sides.count++] = Side::top;
    return sides;
}

void addRing(PolylineBuilder& path, std::vector<QPointF>& ring, std::vector<QPointF>& scratch, const QRectF& rect,
             const Sides& sides)
{
    if (ring.size() < 3) {
        ring.clear();
        return;
    }
    for (int i = 0; i < sides.count; ++i) {
        cutRing(ring, scratch, sides.side[i], rect);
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
    // Both ends inside: what the steps below give, without them (most segments of a cut).
    const double left = r.left();
    const double right = r.right();
    const double top = r.top();
    const double bottom = r.bottom();
    if (p.x() >= left && p.x() <= right && p.y() >= top && p.y() <= bottom && q.x() >= left && q.x() <= right
        && q.y() >= top && q.y() <= bottom)
        return true;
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

// How the raster engine will dash a pen: its pixel stroker for lines of at most one device pixel,
// its dasher (whose dashes are then outlined and filled) for wider ones.
enum class Dasher { unknown, pixel, outline };

Dasher dasherFor(const QPainter& painter, const QPen& pen)
{
    const QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice())
        return Dasher::unknown;
    if (pen.style() != Qt::CustomDashLine || pen.capStyle() != Qt::FlatCap || pen.isCosmetic()
        || !(pen.widthF() > 0) || pen.brush().style() != Qt::SolidPattern)
        return Dasher::unknown;
    const QVector<qreal> pattern = pen.dashPattern();
    if (pattern.isEmpty() || pattern.size() % 2 != 0 || pattern.size() > 32)
        return Dasher::unknown;
    qreal period = 0;
    for (qreal dash : pattern)
        period += std::max<qreal>(dash, 0);
    if (!(period * pen.widthF() > 1e-6))
        return Dasher::unknown;
    const QTransform& t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale)
        return Dasher::unknown;
    // The engine's own test: a pen of at most one pixel under a uniform scale goes to the pixel
    // stroker, whose dashes follow the anti-aliased line only when anti-aliasing is on.
    const qreal sx = std::abs(t.m11());
    const qreal sy = std::abs(t.m22());
    const bool uniform = t.type() <= QTransform::TxTranslate || qFuzzyCompare(sx, sy);
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    const qreal scale = t.type() <= QTransform::TxTranslate ? 1.0 : std::max(sx, sy);
    if ((uniform || !antialiased) && pen.widthF() * scale <= 1)
        return antialiased ? Dasher::pixel : Dasher::unknown;
    return Dasher::outline;
}

// One axis of the pixel stroker's clip below: the segment's coordinates u limited to lo..hi, the
// other coordinate v moved along the segment with them; false when nothing is left.
bool clipAxis(double& u1, double& v1, double& u2, double& v2, double lo, double hi)
{
    if (u1 < lo) {
        if (u2 <= lo)
            return false;
        v1 += (v2 - v1) / (u2 - u1) * (lo - u1);
        u1 = lo;
    } else if (u1 > hi) {
        if (u2 >= hi)
            return false;
        v1 += (v2 - v1) / (u2 - u1) * (hi - u1);
        u1 = hi;
    }
    if (u2 < lo) {
        v2 += (v2 - v1) / (u2 - u1) * (lo - u2);
        u2 = lo;
    } else if (u2 > hi) {
        v2 += (v2 - v1) / (u2 - u1) * (hi - u2);
        u2 = hi;
    }
    return true;
}

// The pixel stroker's rough clip of a device segment (one pixel beyond the device's near edges,
// two beyond its far ones); false when nothing of it is left. Its dash phase only advances over
// what is left.
bool clipToDevice(double& x1, double& y1, double& x2, double& y2, const QRectF& bounds)
{
    return clipAxis(x1, y1, x2, y2, bounds.left(), bounds.right()) &&
           clipAxis(y1, x1, y2, x2, bounds.top(), bounds.bottom());
}

// The pixel stroker's dash advance over one device segment: its extent along its longer axis, in
// 1/64 pixels (26.6 fixed point). The stroker truncates the coordinates (`truncated`); the
// whole line's phase is measured with them floored, so it does not change when the view moves by
// whole pixels (the two differ only below 0, where the stroker sees at most one pixel). A
// coordinate a rounding error below a 1/64 boundary counts as on it: the same point of two views
// may lie on either side.
long long pixelAdvance(const QPointF& from, const QPointF& to, bool truncated = false)
{
    const auto fixed = [truncated](double v) {
        // Far beyond any device, and not a number, alike: the advance only needs to be finite.
        const double units = std::isfinite(v) ? std::clamp(v * 64., -1e15, 1e15) : 0.;
        return static_cast<long long>(truncated ? units : std::floor(units + 1e-6));
    };
    const long long dx = std::llabs(fixed(to.x()) - fixed(from.x()));
    const long long dy = std::llabs(fixed(to.y()) - fixed(from.y()));
    return dx < dy ? dy : dx;
}

void strokePixelDashed(QPainter& painter, const QPainterPath& path, const QPen& pen, const QRectF& rect)
{
    // The pattern in 1/64 pixels, each dash at least one unit, as the pixel stroker rounds it.
    long long period = 0;
    for (qreal dash : pen.dashPattern())
        period += static_cast<long long>(std::max(1.0, dash * 64.));
    const long long start = static_cast<long long>(pen.dashOffset() * 64.);
    const QTransform& toDevice = painter.deviceTransform();
    const QPaintDevice* device = painter.paintEngine()->paintDevice();
    const QRectF bounds(-1, -1, device->width() + 2, device->height() + 2);
    const QRectF exitBounds = bounds.adjusted(-2, -2, 2, 2);

    // Each run is a new path (take()), not a cleared one: Qt 6.4 keeps a cleared path's cached
    // vector form and strokes the old piece again.
    PolylineBuilder run;
    long long runPhase = 0;
    auto flush = [&] {
        const QPainterPath piece = run.take();
        if (piece.elementCount() > 1) {
            QPen runPen = pen;
            runPen.setDashOffset(static_cast<double>(runPhase) / 64.);
            painter.strokePath(piece, runPen);
        }
    };
    const QTransform toPainter = toDevice.inverted();
    long long phase = 0;
    QPointF previous;
    QPointF previousDevice;
    for (int i = 0, count = path.elementCount(); i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p(e.x, e.y);
        const QPointF pDevice = toDevice.map(p);
        if (e.isMoveTo()) {
            flush();
            phase = start;
        } else {
            double t0 = 0;
            double t1 = 1;
            if (cutSegment(previous, p, rect, t0, t1)) {
                // Whole segments: the stroker then clips and steps them as it does the whole
                // path's. One that starts off the device is handed over from where it comes on,
                // with the phase the whole line has there: the stroker would start the pattern's
                // walk there, so its dashes would move as the view does.
                double x1 = previousDevice.x(), y1 = previousDevice.y(), x2 = pDevice.x(), y2 = pDevice.y();
                if (!bounds.contains(previousDevice)) {
                    flush();
                    if (clipToDevice(x1, y1, x2, y2, bounds)) {
                        // The phase the stroker must start with there to reach the segment's end
                        // with the whole line's phase, as it will measure from that point (which
                        // may come back from the painter's units a hair off the device's edge).
                        const QPointF entry = toPainter.map(QPointF(x1, y1));
                        const long long lead = pixelAdvance(previousDevice, pDevice)
                                               - pixelAdvance(toDevice.map(entry), pDevice, true);
                        run.moveTo(entry);
                        runPhase = ((phase + lead) % period + period) % period;
                    }
                } else if (run.elementCount() == 0) {
                    run.moveTo(previous);
                    runPhase = ((phase % period) + period) % period;
                }
                if (run.elementCount() > 0) {
                    // The stroker walks a segment from its start, so one that leaves the device
                    // ends where it leaves, a little beyond the stroker's own clip: what it
                    // paints is the same, and no point far off reaches it.
                    double u1 = previousDevice.x(), v1 = previousDevice.y(), u2 = pDevice.x(), v2 = pDevice.y();
                    if (exitBounds.contains(pDevice)) {
                        run.lineTo(p);
                    } else {
                        if (clipToDevice(u1, v1, u2, v2, exitBounds))
                            run.lineTo(toPainter.map(QPointF(u2, v2)));
                        flush();
                    }
                }
            } else {
                flush();
            }
            phase = (phase + pixelAdvance(previousDevice, pDevice)) % period;
        }
        previous = p;
        previousDevice = pDevice;
    }
    flush();
}

// Qt's dasher (QDashStroker) as far as where its dashes fall: the dash it is in and how far into
// it, walked dash by dash along each segment. Qt's own dasher skips a segment that misses the
// device (grown by a padding) in whole patterns and then at most one pattern's dash boundaries,
// restarting at the next dash when those run out: the phase after it then depends on where the
// device lies on the chart, and a line's dashes shift as the chart pans (a pan's strip would
// not meet the dashes drawn before it). Here every segment is walked: the phase is the pattern's
// offset plus the length along the subpath.
class OutlineDashPhase {
public:
    OutlineDashPhase(const QPen& pen)
    {
        for (qreal dash : pen.dashPattern()) {
            // dasherFor takes patterns of at most 32 entries.
            if (count_ == kMaxDashes)
                break;
            dashes_[count_] = std::max<qreal>(dash, 0) * pen.widthF();
            period_ += dashes_[count_];
            longest_ = std::max(longest_, dashes_[count_]);
            // Summed in the order phase() summed them dash by dash, so it gives the same sums.
            before_[count_ + 1] = before_[count_] + dashes_[count_];
            ++count_;
        }
        double offset = std::fmod(pen.dashOffset() * pen.widthF(), period_);
        if (offset < 0)
            offset += period_;
        start_ = offset;
        restart();
    }

    double period() const { return period_; }
    double longest() const { return longest_; }

    // At the start of a subpath.
    void restart() { set(start_); }

    // Where in the pattern the dasher is, from the pattern's start.
    double phase() const
    {
        return before_[index_] + offset_;
    }

    // After `length` walked dash by dash.
    void walk(double length) { set(std::fmod(phase() + length, period_)); }

    // Calls `dash(from, to, goesOn)` for each part of a dash between `from` and `to` along a segment,
    // walking there dash by dash from the phase at `from` (`goesOn`: the dash goes on past `to`);
    // the phase ends at `to`.
    template <typename Dash>
    void dashes(double from, double to, const Dash& dash)
    {
        for (double at = from; at < to;) {
            const double step = std::max(0.0, dashes_[index_] - offset_);
            const double end = at + step;
            // So far along that a dash no longer moves a double (a point near a double's limits):
            // nothing more can be told apart, and the walk would not end.
            if (step > 0 && !(end > at))
                return;
            if (end > to) {
                if (index_ % 2 == 0)
                    dash(at, to, true);
                offset_ += to - at;
                return;
            }
            if (index_ % 2 == 0 && end > at)
                dash(at, end, false);
            at = end;
            index_ = (index_ + 1) % count_;
            offset_ = 0;
        }
    }

    // At `along` from the start of the subpath (walked there without dashes).
    void at(double along) { set(std::fmod(start_ + along, period_)); }

private:
    void set(double phase)
    {
        index_ = 0;
        // Bounded: rounding may leave the phase a hair past the last dash.
        for (std::size_t n = 0; n < 2 * count_ && phase >= dashes_[index_]; ++n) {
            phase -= dashes_[index_];
            index_ = (index_ + 1) % count_;
        }
        offset_ = std::max(phase, 0.0);
    }

    // Fixed arrays: a copy (a piece's lead-in) costs no allocation.
    static constexpr std::size_t kMaxDashes = 32;
    std::array<double, kMaxDashes> dashes_{};
    // The sum of the dashes before each.
    std::array<double, kMaxDashes + 1> before_{};
    std::size_t count_ = 0;
    double period_ = 0;
    double longest_ = 0;
    double start_ = 0;
    std::size_t index_ = 0;
    double offset_ = 0;
};

// `pixels` in the painter's units; 0 (nothing thinned) when the painter cannot tell.
double thinning(const QPainter& painter, double pixels)
{
    const double perUnit = pixelsPerUnit(painter);
    return pixels > 0 && perUnit > 0 ? pixels / perUnit : 0;
}

// A polyline being gathered to be thinned: its points, and which of them must be kept.
struct ThinRun {
    std::vector<QPointF> points;
    std::vector<unsigned char> kept;

    void add(const QPointF& p, bool keep)
    {
        points.push_back(p);
        kept.push_back(keep ? 1 : 0);
    }
    void clear()
    {
        points.clear();
        kept.clear();
    }
};

// Every this many elements of an outline a vertex is kept whatever thinning would do with it.
// Thinning then decides between two such vertices from the vertices between them alone, so a
// line cut anywhere (a strip, a band) is thinned as the whole line is, a few vertices past the
// cut on.
constexpr int kThinKeepEvery = 16;

// Device pixels past a stroke's outline that its anti-aliasing may paint.
constexpr double kStrokeFringe = 2.0;

bool keptByThinning(int element)
{
    return element % kThinKeepEvery == 0;
}

// Hands the polyline `run` to `path` as a subpath of its own, without the vertices that lie
// within `tolerance` of the straight line drawn in their place (each dropped vertex is measured
// against that line, so the stroke never strays further) and are not marked kept. Its ends are
// kept. A tolerance of 0 keeps every vertex.
void addThinned(PolylineBuilder& path, const ThinRun& run, double tolerance)
{
    const std::vector<QPointF>& points = run.points;
    if (points.empty())
        return;
    path.moveTo(points.front());
    if (!(tolerance > 0)) {
        for (std::size_t i = 1; i < points.size(); ++i)
            path.lineTo(points[i]);
        return;
    }
    const double tolerance2 = tolerance * tolerance;
    std::size_t anchor = 0;
    for (std::size_t j = 2; j < points.size(); ++j) {
        bool near = !run.kept[j - 1];
        const QPointF a = points[anchor];
        const QPointF d = points[j] - a;
        const double length2 = d.x() * d.x() + d.y() * d.y();
        for (std::size_t k = anchor + 1; near && k < j; ++k) {
            const QPointF v = points[k] - a;
            if (!(length2 > 0)) {
                // A line back to where it started: only vertices at its point are on it.
                near = v.x() * v.x() + v.y() * v.y() <= tolerance2;
                continue;
            }
            const double cross = v.x() * d.y() - v.y() * d.x();
            const double along = v.x() * d.x() + v.y() * d.y();
            near = along >= 0 && along <= length2 && cross * cross <= tolerance2 * length2;
        }
        if (!near) {
            path.lineTo(points[j - 1]);
            anchor = j - 1;
        }
    }
    if (points.size() > 1)
        path.lineTo(points.back());
}

// Dashes a stroke is drawn in at once (see strokeOutlineDashed; Qt's rasterizer costs about the
// square of the dashes it fills in one pass).
constexpr int kRunDashes = 4;

// Strokes `path` with a wide dashed `pen`: each dash where Qt's dasher puts it along a line it
// does not skip (the phase as OutlineDashPhase follows it), given to Qt's stroker as a subpath of
// its own and stroked with the pen made solid, a few dashes at a time. What reaches the stroker is
// what Qt's dasher gives it, so the outlines are the same; the dasher's own walk, which measures
// every segment and every dash again, is not made. Only the dashes of segments that reach `rect`
// are drawn, each thinned to `tolerance` (its ends stay where they are). `path` has no curves.
void strokeOutlineDashed(QPainter& painter, const QPainterPath& path, const QPen& pen, QRectF rect, double tolerance,
                         const Spans* spans, const QRectF* shown)
{
    OutlineDashPhase dasher(pen);
    // Nothing paints on the device from beyond it grown by the longest dash times the larger of
    // the pen's width and its miter limit (what Qt's dasher looks for dashes in).
    const QPaintDevice* device = painter.paintEngine()->paintDevice();
    const QRectF clip = painter.deviceTransform().inverted().mapRect(QRectF(0, 0, device->width(), device->height()));
    const double padding = std::max<double>(pen.widthF(), pen.miterLimit()) * dasher.longest();
    rect &= clip.adjusted(-padding, -padding, padding, padding);
    if (rect.isEmpty())
        return;

    QPen solid = pen;
    solid.setStyle(Qt::SolidLine);
    // Given what the painter shows, the lines of each run that cannot paint there are dropped.
    const double perUnit = shown ? pixelsPerUnit(painter) : 0;
    const auto strokeRun = [&](const QPainterPath& piece) {
        const QPainterPath drawn = shown ? trimStroke(piece, *shown, solid, perUnit) : piece;
        if (drawn.elementCount() > 1)
            painter.strokePath(drawn, solid);
    };
    // A new path for each run (take()), not a cleared one: Qt 6.4 keeps a cleared path's cached
    // vector form.
    PolylineBuilder run;
    ThinRun dash;
    int dashes = 0;
    bool open = false; // the last dash reaches the end of the last segment and goes on
    QPointF previous;
    for (int i = 0, count = path.elementCount(); i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p(e.x, e.y);
        if (e.isMoveTo()) {
            dasher.restart();
            open = false;
        } else {
            const QPointF d = p - previous;
            const double length = std::sqrt(d.x() * d.x() + d.y() * d.y());
            double t0 = 0;
            double t1 = 1;
            // An endless segment (points near the limits of a double) has no dashes to walk.
            if (!(length > 0) || !std::isfinite(length)) {
                open = open && length == 0;
            } else if (cutSegment(previous, p, rect, t0, t1)) {
                if (t0 > 0) {
                    dasher.walk(t0 * length);
                    open = false;
                }
                const QPointF from = previous;
                dasher.dashes(t0 * length, t1 * length, [&](double a, double b, bool goesOn) {
                    if (!open || a > 0) {
                        addThinned(run, dash, tolerance);
                        dash.clear();
                        if (dashes >= kRunDashes) {
                            strokeRun(run.take());
                            dashes = 0;
                        }
                        dash.add(from + d * (a / length), true);
                        ++dashes;
                    }
                    const bool vertex = b >= length;
                    dash.add(vertex ? p : from + d * (b / length), !vertex || keptByThinning(i));
                    open = goesOn && vertex;
                });
                if (t1 < 1) {
                    dasher.walk((1 - t1) * length);
                    open = false;
                }
            } else {
                dasher.walk(length);
                open = false;
            }
        }
        previous = p;
        // A run of spans outside the rectangle is passed over at once: the phase at its last
        // point is its length along the subpath, as the spans measured it (the walk above sums
        // the same lengths, so a strip and the whole picture differ only in rounding).
        if (const int end = spans ? spans->runEnd(i, rect) : -1; end > i) {
            const Spans::Span& last = spans->spanAt(end - end % Spans::kElements);
            if (!std::isfinite(last.lead + last.length))
                continue;
            dasher.at(last.lead + last.length);
            open = false;
            i = end;
            previous = pointAt(path, i);
        }
    }
    addThinned(run, dash, tolerance);
    strokeRun(run.take());
}

// A dashed stroke of the parts of `path` that reach `rect`, see strokeDashed; with `shown` (what
// the painter shows), a wide pen's runs drop the lines that cannot paint there (trimStroke).
bool strokeDashedIn(QPainter& painter, const QPainterPath& path, const QPen& pen, const QRectF& rect, double thinPixels,
                    const Spans* spans, const QRectF* shown)
{
    const Dasher dasher = dasherFor(painter, pen);
    if (dasher == Dasher::unknown || rect.isEmpty())
        return false;
    const QRectF box = path.controlPointRect();
    // A path with spans has no curves (see Spans).
    const Spans* pathSpans = Spans::of(spans, path);
    if (!pathSpans && !polygonal(path))
        return false;
    // Nothing of the path reaches the rectangle (a line along one axis has a box without area).
    if (box.right() < rect.left() || box.left() > rect.right() || box.bottom() < rect.top() || box.top() > rect.bottom())
        return true;
    if (dasher == Dasher::outline) {
        strokeOutlineDashed(painter, path, pen, rect, thinning(painter, thinPixels), pathSpans, shown);
        return true;
    }
    // Qt's pixel stroker takes the whole line's phase only from a line wholly on the device: of one
    // that comes onto it, it would start the pattern where it does.
    const QPaintDevice* device = painter.paintEngine()->paintDevice();
    if (rect.contains(box)
        && QRectF(0, 0, device->width(), device->height()).contains(painter.deviceTransform().mapRect(box)))
        painter.strokePath(path, pen);
    else
        strokePixelDashed(painter, path, pen, rect);
    return true;
}

// ---- pieces ----

// A cut outline of more elements than this is drawn in pieces.
constexpr int kPieceElements = 1000;
// Pieces are not split below this many device pixels on a side.
constexpr double kSmallestPiece = 128;
constexpr int kMaxDepth = 12;
// A cut outline of more elements than this is drawn in a grid of at most kMostGridPieces
// pieces first.
constexpr int kGridElements = 4 * kPieceElements;
constexpr int kMostGridPieces = 256;

// Whether pieces can be split along whole device rows and columns: the raster engine under a
// transform that neither turns nor shears.
bool splittable(const QPainter& painter)
{
    const QPaintEngine* engine = painter.paintEngine();
    return engine && engine->type() == QPaintEngine::Raster && painter.combinedTransform().type() <= QTransform::TxScale;
}

// Halves `piece` (painter units) at the whole device row or column nearest its middle, across
// its longer device side; false when both device sides are too short. `a` and `b` share the
// cut line exactly; `alongX` tells which coordinate it is.
bool splitPiece(const QRectF& piece, const QTransform& t, QRectF& a, QRectF& b, bool& alongX)
{
    const QRectF device = t.mapRect(piece);
    alongX = device.width() >= device.height();
    const double lo = alongX ? device.left() : device.top();
    const double hi = alongX ? device.right() : device.bottom();
    if (!(hi - lo >= 2 * kSmallestPiece))
        return false;
    const double row = std::round((lo + hi) / 2);
    const double scale = alongX ? t.m11() : t.m22();
    const double offset = alongX ? t.dx() : t.dy();
    if (scale == 0)
        return false;
    const double at = (row - offset) / scale;
    a = piece;
    b = piece;
    if (alongX) {
        if (!(at > piece.left() && at < piece.right()))
            return false;
        a.setRight(at);
        b.setLeft(at);
    } else {
        if (!(at > piece.top() && at < piece.bottom()))
            return false;
        a.setBottom(at);
        b.setTop(at);
    }
    return true;
}

void fillPieces(QPainter& painter, const QPainterPath& cut, const QBrush& brush, const QRectF& piece,
                const QTransform& t, int depth)
{
    QRectF a;
    QRectF b;
    bool alongX = false;
    if (cut.elementCount() > kPieceElements && depth < kMaxDepth && splitPiece(piece, t, a, b, alongX)) {
        // Cut exactly at a pixel border: every pixel is covered by one piece as by the whole.
        fillPieces(painter, forFill(cut, a), brush, a, t, depth + 1);
        fillPieces(painter, forFill(cut, b), brush, b, t, depth + 1);
        return;
    }
    if (!cut.isEmpty())
        painter.fillPath(cut, brush);
}

// The whole device rows (or columns, `alongX`) that cut [lo, hi] of `piece` into `parts` of
// nearly equal length, as painter coordinates in the order of `piece`'s own, its two ends
// included as they are.
std::vector<double> gridBorders(const QRectF& piece, const QTransform& t, bool alongX, int parts)
{
    const double scale = alongX ? t.m11() : t.m22();
    const double offset = alongX ? t.dx() : t.dy();
    const double first = alongX ? piece.left() : piece.top();
    const double last = alongX ? piece.right() : piece.bottom();
    std::vector<double> borders{first};
    for (int i = 1; i < parts; ++i) {
        const double device = std::round(scale * (first + (last - first) * i / parts) + offset);
        const double at = (device - offset) / scale;
        if (at > borders.back() && at < last)
            borders.push_back(at);
    }
    borders.push_back(last);
    return borders;
}

// A large cut outline in a grid of pieces, each cut once from the whole with its spans: halving
// it again and again cut every level from the one above, so a land area of 100,000 points was
// read and written out once per level, its arrays made anew each time (under a sanitizer each
// over 128 KB is mapped and faulted in page by page). Cells meet on whole device rows and
// columns, as halves do, and a cell still too full is halved as before.
void fillGrid(QPainter& painter, const QPainterPath& cut, const QBrush& brush, const QRectF& shown, const QTransform& t)
{
    const QRectF device = t.mapRect(shown);
    const int pieces = std::min(cut.elementCount() / kPieceElements, kMostGridPieces);
    const auto fit = [](double length) { return std::max(1, static_cast<int>(length / kSmallestPiece)); };
    const double aspect = device.height() > 0 ? device.width() / device.height() : 1;
    const int columns = std::clamp(static_cast<int>(std::lround(std::sqrt(pieces * aspect))), 1, fit(device.width()));
    const int rows = std::clamp((pieces + columns - 1) / columns, 1, fit(device.height()));
    if (!(t.m11() != 0 && t.m22() != 0) || (columns == 1 && rows == 1)) {
        fillPieces(painter, cut, brush, shown, t, 0);
        return;
    }
    const Spans spans(cut);
    const std::vector<double> xs = gridBorders(shown, t, true, columns);
    const std::vector<double> ys = gridBorders(shown, t, false, rows);
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            const QRectF cell(QPointF(xs[i], ys[j]), QPointF(xs[i + 1], ys[j + 1]));
            const QPainterPath part = forFill(cut, cell, &spans);
            if (!part.isEmpty())
                fillPieces(painter, part, brush, cell, t, 1);
        }
    }
}

// Strokes `cut` (already cut to `piece` grown by `grow`) in pieces, each clipped at the pixel
// border it shares with its neighbour; `recut` cuts a piece's part again, `draw` strokes it.
template <typename Recut, typename Draw>
void strokePieces(QPainter& painter, const QPainterPath& cut, const QRectF& piece, double grow, const QTransform& t,
                  int depth, const Recut& recut, const Draw& draw)
{
    QRectF halves[2];
    bool alongX = false;
    if (cut.elementCount() > kPieceElements && depth < kMaxDepth && splitPiece(piece, t, halves[0], halves[1], alongX)) {
        // The shared border as a whole device row or column; the clip is set in device pixels,
        // where a rectangle clips exactly (in the painter's units it would be rounded).
        const QRectF device = t.mapRect(halves[0]);
        const QRectF other = t.mapRect(halves[1]);
        const double border = std::round(alongX ? (device.center().x() < other.center().x() ? device.right() : device.left())
                                                : (device.center().y() < other.center().y() ? device.bottom() : device.top()));
        for (int i = 0; i < 2; ++i) {
            const QRectF& half = halves[i];
            const QPainterPath part = recut(cut, half.adjusted(-grow, -grow, grow, grow));
            if (part.isEmpty())
                continue;
            // Only the shared border clips: the other sides stay the painter's own clip.
            constexpr int kFar = 1 << 28;
            const double centre = alongX ? t.mapRect(half).center().x() : t.mapRect(half).center().y();
            const int at = static_cast<int>(border);
            QRect clip(QPoint(-kFar, -kFar), QPoint(kFar, kFar));
            if (alongX)
                centre < border ? clip.setRight(at - 1) : clip.setLeft(at);
            else
                centre < border ? clip.setBottom(at - 1) : clip.setTop(at);
            painter.save();
            const QTransform own = painter.worldTransform();
            painter.resetTransform();
            painter.setClipRect(clip, Qt::IntersectClip);
            painter.setWorldTransform(own);
            strokePieces(painter, part, half, grow, t, depth + 1, recut, draw);
            painter.restore();
        }
        return;
    }
    if (!cut.isEmpty())
        draw(cut);
}

} // namespace

void fill(QPainter& painter, const QPainterPath& path, const QBrush& brush, double fringe, const Spans* spans)
{
    const QRectF shown = shownRect(painter, fringe);
    if (shown.isEmpty()) {
        painter.fillPath(path, brush);
        return;
    }
    const QPainterPath cut = forFill(path, shown, spans);
    if (cut.elementCount() <= kPieceElements || !splittable(painter) || !polygonal(cut)) {
        painter.fillPath(cut, brush);
        return;
    }
    const QTransform t = painter.combinedTransform();
    if (cut.elementCount() > kGridElements) {
        fillGrid(painter, cut, brush, shown, t);
        return;
    }
    fillPieces(painter, cut, brush, shown, t, 0);
}

void stroke(QPainter& painter, const QPainterPath& path, const QPen& pen, double reach, double thinPixels,
            const Spans* spans)
{
    const double perUnit = pixelsPerUnit(painter);
    const QRectF shown = shownRect(painter, 0);
    if (shown.isEmpty() || !(perUnit > 0)) {
        painter.strokePath(path, pen);
        return;
    }
    const double grow = reach / perUnit;
    const QPainterPath cut = trimStroke(
        forStroke(path, shown.adjusted(-grow, -grow, grow, grow), thinning(painter, thinPixels), spans), shown, pen,
        perUnit);
    if (cut.elementCount() <= kPieceElements || !splittable(painter) || !polygonal(cut)) {
        painter.strokePath(cut, pen);
        return;
    }
    strokePieces(
        painter, cut, shown, grow, painter.combinedTransform(), 0,
        [](const QPainterPath& part, const QRectF& rect) { return forStroke(part, rect); },
        [&](const QPainterPath& part) { painter.strokePath(part, pen); });
}

bool strokeDashed(QPainter& painter, const QPainterPath& path, const QPen& pen, double reach, double thinPixels,
                  const Spans* spans)
{
    const double perUnit = pixelsPerUnit(painter);
    const QRectF shown = shownRect(painter, 0);
    if (shown.isEmpty() || !(perUnit > 0))
        return false;
    const double grow = reach / perUnit;
    return strokeDashedIn(painter, path, pen, shown.adjusted(-grow, -grow, grow, grow), thinPixels, spans, &shown);
}


namespace {

// `path` with its curves flattened to within a sixteenth of a device pixel (`perUnit` device
// pixels to a unit), as finely as Qt's stroker flattens them.
QPainterPath flattened(const QPainterPath& path, double perUnit)
{
    // Qt flattens to half a unit of the coordinates it is given.
    const double fine = 8 * perUnit;
    const QTransform back = QTransform::fromScale(1 / fine, 1 / fine);
    PolylineBuilder lines;
    lines.setFillRule(path.fillRule());
    for (const QPolygonF& polygon : path.toSubpathPolygons(QTransform::fromScale(fine, fine))) {
        if (polygon.isEmpty())
            continue;
        lines.moveTo(back.map(polygon.front()));
        for (qsizetype i = 1; i < polygon.size(); ++i)
            lines.lineTo(back.map(polygon[i]));
    }
    return lines.take();
}

} // namespace

void strokeBounded(QPainter& painter, const QPainterPath& path, const QPen& pen, double reach, double thinPixels,
                   const Spans* spans)
{
    if (path.isEmpty() || pen.style() == Qt::NoPen)
        return;
    reach = std::clamp(reach, 0.0, kBoundPixels);
    const double perUnit = pixelsPerUnit(painter);
    const QRectF shown = shownRect(painter, reach);
    if (shown.isEmpty() || !(perUnit > 0))
        return;
    // A curve near what the painter shows (a light's sector, an anchor berth's circle) is Qt's to
    // flatten; one that reaches far off is flattened here and cut as a line is.
    if (!polygonal(path) && shown.contains(path.controlPointRect())) {
        painter.strokePath(path, pen);
        return;
    }
    const QPainterPath lines = polygonal(path) ? path : flattened(path, perUnit);
    const Spans* own = Spans::of(spans, lines);
    if (pen.style() == Qt::SolidLine) {
        stroke(painter, lines, pen, reach, thinPixels, own);
        return;
    }
    if (!strokeDashed(painter, lines, pen, reach, thinPixels, own))
        strokeDashedRuns(painter, lines, pen, shown, own);
}

void strokeBounded(QPainter& painter, const QPainterPath& path, const QPen& pen, const Spans* spans)
{
    const bool miter = pen.joinStyle() == Qt::MiterJoin || pen.joinStyle() == Qt::SvgMiterJoin;
    const double widths = miter ? std::max<double>(0.5, pen.miterLimit()) : 1.0;
    const double width = std::max<double>(pen.widthF(), 1.0);
    const double pixels = pen.isCosmetic() ? width : width * pixelsPerUnit(painter);
    strokeBounded(painter, path, pen, kStrokeFringe + widths * pixels, 0, spans);
}

void strokeDashedRuns(QPainter& painter, const QPainterPath& path, const QPen& pen, const QRectF& rect,
                      const Spans* given)
{
    const double perUnit = pixelsPerUnit(painter);
    if (rect.isEmpty() || !(perUnit > 0))
        return;
    // A pen of at most a device pixel goes to Qt's pixel stroker, which counts its pattern in
    // device pixels along each line's longer device axis; a wider one to its dasher, which counts
    // it in pen widths along the line in the painter's units. The phase is measured as the
    // stroker that draws the runs measures it, so a run that starts within the device (a strip's)
    // meets the dashes of one that starts elsewhere.
    const double width = pen.widthF();
    const bool pixels = (pen.isCosmetic() ? std::max(width, 1.0) : width * perUnit) <= 1;
    const double unit = pixels ? 1.0 : width;
    const QTransform toDevice = painter.deviceTransform();
    const auto measure = [&](double dx, double dy) {
        if (!pixels)
            return std::sqrt(dx * dx + dy * dy);
        const double u = std::abs(toDevice.m11() * dx + toDevice.m21() * dy);
        const double v = std::abs(toDevice.m12() * dx + toDevice.m22() * dy);
        return std::max(u, v);
    };
    // The spans sum lengths in the painter's units: a pixel pen's walk measures every segment.
    const Spans* spans = pixels ? nullptr : Spans::of(given, path);
    double period = 0;
    for (qreal dash : pen.dashPattern())
        period += std::max<qreal>(dash, 0) * unit;
    const double start = pen.dashOffset() * unit;
    // Of the segments within `rect`, only those near what the painter shows, or whose join at
    // either end reaches into it, can paint there (an end without a neighbour counts as reaching).
    const StrokeReach reach(shownRect(painter, 0), pen, perUnit);
    PolylineBuilder run;
    double runPhase = 0;
    const auto flush = [&] {
        const QPainterPath piece = run.take();
        if (piece.elementCount() < 2)
            return;
        QPen runPen = pen;
        if (period > 0 && std::isfinite(runPhase))
            runPen.setDashOffset(std::fmod(start + runPhase, period) / unit);
        painter.strokePath(piece, runPen);
    };
    double along = 0;
    bool open = false; // the run reaches the end of the previous segment
    QPointF p;
    QPointF before; // the point before p on its subpath, when `joined`
    bool joined = false;
    const int count = path.elementCount();
    const auto paints = [&](const QPointF& from, const QPointF& to, int at) {
        if (!reach.trims() || reach.lineMeets(from, to) || !joined || reach.joinReaches(before, from, to))
            return true;
        if (at + 1 >= count)
            return true;
        const QPainterPath::Element next = path.elementAt(at + 1);
        return !next.isLineTo() || reach.joinReaches(from, to, QPointF(next.x, next.y));
    };
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF q(e.x, e.y);
        if (e.isMoveTo()) {
            flush();
            along = 0;
            open = false;
            p = q;
            joined = false;
            continue;
        }
        const double dx = q.x() - p.x();
        const double dy = q.y() - p.y();
        const double length = measure(dx, dy);
        double t0 = 0;
        double t1 = 1;
        if (std::isfinite(length) && cutSegment(p, q, rect, t0, t1) && t0 <= t1 && paints(p, q, i)) {
            if (!open || t0 > 0) {
                flush();
                run.moveTo(QPointF(p.x() + t0 * dx, p.y() + t0 * dy));
                runPhase = along + t0 * length;
            }
            run.lineTo(QPointF(p.x() + t1 * dx, p.y() + t1 * dy));
            open = t1 >= 1;
        } else {
            flush();
            open = false;
        }
        if (std::isfinite(length))
            along += length;
        before = p;
        joined = true;
        p = q;
        // A run of segments wholly outside: only its length counts, and the spans have it (how
        // far along the subpath its last point lies, summed segment by segment as above).
        if (const int end = spans ? spans->runEnd(i, rect) : -1; end > i) {
            const Spans::Span& last = spans->spanAt(end - end % Spans::kElements);
            along = last.lead + last.length;
            p = pointAt(path, end);
            before = pointAt(path, end - 1);
            i = end;
            flush();
            open = false;
        }
    }
    flush();
}

QPainterPath forFill(const QPainterPath& path, const QRectF& rect, const Spans* given)
{
    const Spans* spans = Spans::of(given, path);
    const QRectF box = path.controlPointRect();
    if (rect.contains(box))
        return path;
    PolylineBuilder cut;
    cut.setFillRule(path.fillRule());
    // A box without area fills nothing.
    if (!box.intersects(rect))
        return polygonal(path) ? cut.take() : path;
    const Sides sides = sidesCrossed(box, rect);
    std::vector<QPointF> ring;
    std::vector<QPointF> scratch;
    ring.reserve(64);
    for (int i = 0, count = path.elementCount(); i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo())
            addRing(cut, ring, scratch, rect, sides);
        else if (!e.isLineTo())
            return path; // curves are answered whole
        ring.emplace_back(e.x, e.y);
        // From the first point of a run outside to its last (read next).
        if (const int end = spans ? spans->runEnd(i, rect) : -1; end >= 0)
            i = std::max(i, end - 1);
    }
    addRing(cut, ring, scratch, rect, sides);
    return cut.take();
}

QPainterPath forStroke(const QPainterPath& path, const QRectF& rect, double tolerance, const Spans* given)
{
    const Spans* spans = Spans::of(given, path);
    const QRectF box = path.controlPointRect();
    if (rect.contains(box) && !(tolerance > 0))
        return path;
    PolylineBuilder cut;
    cut.setFillRule(path.fillRule());
    ThinRun run;
    bool open = false; // the last segment drawn ended where the next one starts
    QPointF previous;
    // Qt joins a subpath's last line to its first where it ends at the point it began: a ring cut
    // into runs keeps that join when its first run, from the start, goes on from the end of its
    // last. The first run is held until the subpath ends.
    ThinRun head;
    bool headHeld = false;
    bool runIsHead = false;
    QPointF start;
    int startElement = -1;
    const auto endSubpath = [&] {
        if (headHeld) {
            if (open && previous == start && !run.points.empty()) {
                // The closing point is a vertex of the ring, kept as the whole ring keeps it.
                run.kept.back() = 1;
                run.points.insert(run.points.end(), head.points.begin() + 1, head.points.end());
                run.kept.insert(run.kept.end(), head.kept.begin() + 1, head.kept.end());
            } else {
                addThinned(cut, head, tolerance);
            }
            head.clear();
            headHeld = false;
        }
        runIsHead = false;
    };
    for (int i = 0, count = path.elementCount(); i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p(e.x, e.y);
        if (e.isMoveTo()) {
            endSubpath();
            open = false;
            previous = p;
            start = p;
            startElement = i;
            continue;
        }
        if (!e.isLineTo())
            return path; // curves are answered whole
        double t0 = 0;
        double t1 = 1;
        if (cutSegment(previous, p, rect, t0, t1)) {
            const QPointF d = p - previous;
            if (!open || t0 > 0) {
                if (runIsHead) {
                    std::swap(head, run);
                    headHeld = true;
                } else {
                    addThinned(cut, run, tolerance);
                }
                run.clear();
                run.add(previous + t0 * d, true);
                runIsHead = i == startElement + 1 && t0 == 0;
            }
            const bool vertex = t1 >= 1;
            run.add(vertex ? p : previous + t1 * d, !vertex || keptByThinning(i));
            open = vertex;
        } else {
            open = false;
        }
        previous = p;
        if (const int end = spans ? spans->runEnd(i, rect) : -1; end >= 0) {
            i = end;
            previous = pointAt(path, i);
            open = false;
        }
    }
    endSubpath();
    addThinned(cut, run, tolerance);
    return cut.take();
}

namespace {

// How far the join of two lines at their common point reaches from it, in pen widths: half a
// width where the line goes on straight (and for round and bevel joins), more for a miter the
// sharper the turn, up to the pen's miter limit, where Qt cuts the miter off. `in` ends at the
// point, `out` starts there.
double joinReach(const QPointF& in, const QPointF& out, const QPen& pen)
{
    if (pen.joinStyle() != Qt::MiterJoin && pen.joinStyle() != Qt::SvgMiterJoin)
        return 0.5;
    const double limit = std::max<double>(0.5, pen.miterLimit());
    const double a = std::sqrt(in.x() * in.x() + in.y() * in.y());
    const double b = std::sqrt(out.x() * out.x() + out.y() * out.y());
    if (!(a > 0) || !(b > 0) || !std::isfinite(a) || !std::isfinite(b))
        return limit;
    // The tip of a miter lies half a width over the sine of half the angle between the lines.
    const double cosine = -(in.x() * out.x() + in.y() * out.y()) / (a * b);
    const double halfSine = std::sqrt(std::max(0.0, (1 - cosine) / 2));
    return halfSine * limit > 0.5 ? std::max(0.5, 0.5 / halfSine) : limit;
}

} // namespace

StrokeReach::StrokeReach(const QRectF& shown, const QPen& pen, double pixelsPerUnit)
    : shown_(shown), pen_(pen)
{
    if (pen.capStyle() != Qt::FlatCap || pen.isCosmetic() || !(pixelsPerUnit > 0) || !shown.isValid())
        return;
    valid_ = true;
    // As wide as the callers' reach counts a pen (a thinner one is drawn a unit wide or less).
    width_ = std::max<double>(pen.widthF(), 1.0);
    fringe_ = kStrokeFringe / pixelsPerUnit;
    const double body = width_ / 2 + fringe_;
    near_ = shown.adjusted(-body, -body, body, body);
    const double farthest = std::max<double>(0.5, pen.miterLimit()) * width_ + fringe_;
    reachable_ = shown.adjusted(-farthest, -farthest, farthest, farthest);
}

bool StrokeReach::lineMeets(const QPointF& p, const QPointF& q) const
{
    double t0 = 0;
    double t1 = 1;
    return !valid_ || cutSegment(p, q, near_, t0, t1);
}

bool StrokeReach::joinReaches(const QPointF& in, const QPointF& at, const QPointF& out) const
{
    if (!valid_)
        return true;
    if (!reachable_.contains(at))
        return false;
    const double reach = joinReach(at - in, out - at, pen_) * width_ + fringe_;
    return shown_.adjusted(-reach, -reach, reach, reach).contains(at);
}

QPainterPath trimStroke(const QPainterPath& cut, const QRectF& shown, const QPen& pen, double pixelsPerUnit)
{
    const StrokeReach reach(shown, pen, pixelsPerUnit);
    if (!reach.trims() || reach.near().contains(cut.controlPointRect()))
        return cut;
    PolylineBuilder trimmed;
    trimmed.setFillRule(cut.fillRule());
    std::vector<QPointF> points;
    std::vector<unsigned char> keep;
    const auto subpath = [&] {
        const std::size_t n = points.size();
        if (n < 2) {
            points.clear();
            return;
        }
        const std::size_t lines = n - 1;
        keep.assign(lines, 0);
        bool all = true;
        for (std::size_t i = 0; i < lines; ++i) {
            keep[i] = reach.lineMeets(points[i], points[i + 1]) ? 1 : 0;
            all = all && keep[i] != 0;
        }
        // Qt joins the last line to the first where a subpath ends where it began.
        const bool closed = n > 2 && points.front() == points.back();
        if (!all) {
            for (std::size_t i = 1; i + 1 < n; ++i)
                if (!(keep[i - 1] && keep[i]) && reach.joinReaches(points[i - 1], points[i], points[i + 1]))
                    keep[i - 1] = keep[i] = 1;
            if (closed && !(keep[lines - 1] && keep[0]) && reach.joinReaches(points[n - 2], points[0], points[1]))
                keep[lines - 1] = keep[0] = 1;
        }
        // A line kept for a join ends where the next line is dropped: no join there reaches
        // inside (it would have kept both), and its end lies outside near() (the dropped line
        // does not meet it), so its flat end paints nothing inside either.
        // A ring cut open starts after a line it drops: a run kept across its closing point stays
        // one run, with its join there.
        std::size_t start = 0;
        if (closed) {
            const auto dropped = std::find(keep.begin(), keep.end(), 0);
            if (dropped != keep.end())
                start = static_cast<std::size_t>(dropped - keep.begin()) + 1;
        }
        bool open = false;
        for (std::size_t step = 0; step < lines; ++step) {
            const std::size_t i = (start + step) % lines;
            if (!keep[i]) {
                open = false;
                continue;
            }
            if (!open)
                trimmed.moveTo(points[i]);
            trimmed.lineTo(points[i + 1]);
            open = true;
        }
        points.clear();
    };
    for (int i = 0, count = cut.elementCount(); i < count; ++i) {
        const QPainterPath::Element e = cut.elementAt(i);
        if (e.isMoveTo())
            subpath();
        else if (!e.isLineTo())
            return cut; // curves are answered whole
        points.emplace_back(e.x, e.y);
    }
    subpath();
    return trimmed.take();
}

bool strokeDashed(QPainter& painter, const QPainterPath& path, const QPen& pen, const QRectF& rect, double thinPixels,
                  const Spans* spans)
{
    return strokeDashedIn(painter, path, pen, rect, thinPixels, spans, nullptr);
}

namespace {

// The sides of `rect` that `box` lies wholly beyond, a bit each (none: the boxes meet).
unsigned sidesBeyond(const QRectF& box, const QRectF& rect)
{
    return (box.right() < rect.left() ? 1u : 0u) | (box.left() > rect.right() ? 2u : 0u)
           | (box.bottom() < rect.top() ? 4u : 0u) | (box.top() > rect.bottom() ? 8u : 0u);
}

} // namespace

int Spans::runEnd(int element, const QRectF& rect) const
{
    if (element % kElements != 0 || element < 0 || element >= elementCount_)
        return -1;
    std::size_t last = static_cast<std::size_t>(element / kElements);
    unsigned sides = spans_[last].broken ? 0u : sidesBeyond(spans_[last].box, rect);
    if (sides == 0)
        return -1;
    while (last + 1 < spans_.size()) {
        const std::size_t next = last + 1;
        if (next % kSpansPerBlock == 0) {
            const Block& block = blocks_[next / kSpansPerBlock];
            if (const unsigned both = block.joins ? sides & sidesBeyond(block.box, rect) : 0u) {
                sides = both;
                last = std::min(next + kSpansPerBlock, spans_.size()) - 1;
                continue;
            }
        }
        const Span& span = spans_[next];
        const unsigned both = span.broken || span.startsSubpath ? 0u : sides & sidesBeyond(span.box, rect);
        if (both == 0)
            break;
        sides = both;
        last = next;
    }
    return spanEnd(static_cast<int>(last) * kElements);
}

Spans::Spans(const QPainterPath& path)
{
    // A short path is read whole at no cost worth saving; a path with curves is not cut.
    if (path.elementCount() < 2 * kElements || !polygonal(path))
        return;
    elementCount_ = path.elementCount();
    spans_.reserve(static_cast<std::size_t>((elementCount_ + kElements - 1) / kElements));
    QPointF previous;
    double along = 0; // from the start of the subpath
    for (int first = 0; first < elementCount_; first += kElements) {
        Span span;
        double left = 0;
        double top = 0;
        double right = 0;
        double bottom = 0;
        const int last = std::min(elementCount_, first + kElements) - 1;
        for (int i = first; i <= last; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            const QPointF p(e.x, e.y);
            // A point that is not a number is in no box: such a span is never passed over.
            if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
                span.broken = true;
            if (i == first) {
                left = right = p.x();
                top = bottom = p.y();
            } else {
                left = std::min(left, p.x()), right = std::max(right, p.x());
                top = std::min(top, p.y()), bottom = std::max(bottom, p.y());
            }
            if (!e.isMoveTo() && i > 0) {
                const double dx = p.x() - previous.x();
                const double dy = p.y() - previous.y();
                const double length = std::sqrt(dx * dx + dy * dy);
                length_ += length;
                along += length;
                if (i > first)
                    span.length += length;
            }
            if (e.isMoveTo() && i > first)
                span.broken = true;
            if (e.isMoveTo() && i == first)
                span.startsSubpath = true;
            if (e.isMoveTo())
                along = 0;
            if (i == first)
                span.lead = along;
            previous = p;
        }
        span.box = QRectF(QPointF(left, top), QPointF(right, bottom));
        spans_.push_back(span);
    }
    blocks_.reserve((spans_.size() + kSpansPerBlock - 1) / kSpansPerBlock);
    for (std::size_t first = 0; first < spans_.size(); first += kSpansPerBlock) {
        // By hand: QRectF's union drops a box of one point (a null rectangle).
        Block block;
        QRectF box = spans_[first].box;
        double left = box.left(), right = box.right(), top = box.top(), bottom = box.bottom();
        for (std::size_t s = first; s < std::min(first + kSpansPerBlock, spans_.size()); ++s) {
            box = spans_[s].box;
            left = std::min(left, box.left()), right = std::max(right, box.right());
            top = std::min(top, box.top()), bottom = std::max(bottom, box.bottom());
            block.joins = block.joins && !spans_[s].broken && !spans_[s].startsSubpath;
        }
        block.box = QRectF(QPointF(left, top), QPointF(right, bottom));
        blocks_.push_back(block);
    }
}

Spans Spans::translated(const QPointF& by) const
{
    Spans moved = *this;
    for (Span& span : moved.spans_)
        span.box.translate(by);
    for (Block& block : moved.blocks_)
        block.box.translate(by);
    return moved;
}

void PolylineBuilder::moveTo(const QPointF& p)
{
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
        return;
    // A lone move is replaced, as QPainterPath replaces a move that ends the path.
    if (points_.size() > 1)
        flush();
    points_.clear();
    points_.push_back(p);
}

void PolylineBuilder::closeSubpath()
{
    if (points_.empty())
        return;
    flush();
    path_.closeSubpath();
}

void PolylineBuilder::flush()
{
    if (points_.empty())
        return;
    if (points_.size() == 1) {
        path_.moveTo(points_.front());
    } else {
        // addPolygon moves to the first point and appends the rest as they are; the last through
        // lineTo, which sets the path's convexity hint as lineTo after lineTo would.
        polygon_.resize(static_cast<qsizetype>(points_.size() - 1));
        std::copy(points_.begin(), points_.end() - 1, polygon_.begin());
        path_.addPolygon(polygon_);
        path_.lineTo(points_.back());
    }
    points_.clear();
}

void PolylineBuilder::reserve(qsizetype elements)
{
    if (elements <= 0)
        return;
    const qsizetype total = path_.elementCount() + static_cast<qsizetype>(points_.size()) + elements;
    if (total <= std::numeric_limits<int>::max())
        path_.reserve(static_cast<int>(total));
    points_.reserve(points_.size() + static_cast<std::size_t>(elements));
}

QPainterPath PolylineBuilder::take()
{
    flush();
    QPainterPath path = std::move(path_);
    path_ = QPainterPath();
    // Setting a rule gives a path its data (a move to the origin): only when it is not the default.
    if (path.fillRule() != Qt::OddEvenFill)
        path_.setFillRule(path.fillRule());
    return path;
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
