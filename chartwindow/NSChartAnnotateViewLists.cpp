// The overlay's layers for the user's navigation lists: annotation strokes (fourth in the
// drawing order), the track and its selected point (fifth), the selected route (sixth) and the
// waypoints with their labels and arrival circle (ninth), with the caches they own: the route
// path and the track segments here, each annotation segment's path in its start point.
//
// The lists are read through OverlayNavigation once per layer and pass; a chart point worked
// out here is stored back in its marker, as the placement rule of the other layers does.

#include "chartwindow/NSChartAnnotateView.h"

#include "chartwindow/NSChartView.h"

#include "core/OSXUtil.h"
#include "core/S57Controller.h"
#include "platform/MainQueue.h"
#include "platform/StartupTrace.h"
#include "platform/YUpPainter.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QElapsedTimer>
#include <QPointer>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <unordered_set>

namespace marlix {

namespace {

constexpr float kNoValue = NSChartAnnotateView::kNoValue;

QPainterPath circle(const QPointF& centre, qreal diameter)
{
    QPainterPath path;
    path.addEllipse(centre, diameter / 2, diameter / 2);
    return path;
}

// Adds `p` to the path: the first point placed starts it (a move), every later one ends a
// segment. A segment whose first point cannot be placed thus starts at its first placeable
// point instead of at the chart origin.
void addPoint(QPainterPath& path, const QPointF& p)
{
    if (path.elementCount() == 0)
        path.moveTo(p);
    else
        path.lineTo(p);
}

// Segments per stroke of a long line.
constexpr int kRunElements = 256;

constexpr qreal kTrackLineWidth = 2;

// The pen's reach beyond a line's points: half the width, and the mitre a sharp corner puts out
// (limit 10).
qreal strokeReach(const OverlayPath& line)
{
    return line.lineWidth() * 5 + 1;
}

// The part [t0, t1] of the segment a-b that lies in `r` (Liang-Barsky); false when it misses.
bool clipSegment(const QPointF& a, const QPointF& b, const QRectF& r, qreal& t0, qreal& t1)
{
    t0 = 0;
    t1 = 1;
    const qreal dx = b.x() - a.x();
    const qreal dy = b.y() - a.y();
    const qreal p[4] = {-dx, dx, -dy, dy};
    const qreal q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const qreal t = q[i] / p[i];
        if (p[i] < 0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
    }
    return true;
}

// Strokes the parts of a line (one subpath of straight segments) that come near `area`: each run
// of consecutive segments through the area grown by the line's reach is stroked alone, cut where
// it leaves that grown area and with its dash phase set to the length of line before it, so the
// pixels in the area are those of the whole line. A fix's small redraw then costs the few
// segments under it, not the thousands of dashes of a 50000-point track or a route across the
// chart; a full redraw strokes the line in one run.
void strokeNear(QPainter& painter, const OverlayPath& line, const QColor& colour, const QRectF& area)
{
    const QPainterPath& whole = line.path();
    const int n = whole.elementCount();
    if (n < 2)
        return;  // a lone start point draws nothing
    const qreal reach = strokeReach(line);
    const QRectF near = area.adjusted(-reach, -reach, reach, reach);
    const qreal period = std::accumulate(line.dash().begin(), line.dash().end(), qreal(0));
    qreal length = 0;
    QPointF last = whole.elementAt(0);
    // Segments since the subpath's start: runs are cut at the same segments whatever the area,
    // so a small redraw draws the joins the whole line draws.
    int along = 0;
    OverlayPath run;
    bool open = false;
    const auto flush = [&] {
        if (open)
            run.stroke(painter, colour);
        open = false;
    };
    // The runs of elements that do not come near the area are passed over whole, the walk set to
    // where it stands after them (what their segments would have done: each ends the open run).
    const std::vector<OverlayPath::WalkChunk>* walk = line.walk();
    std::size_t chunk = 0;
    for (int i = 1; i < n; ++i) {
        if (walk && chunk < walk->size() && (*walk)[chunk].first == i) {
            const QRectF& b = (*walk)[chunk].bounds;
            ++chunk;
            if (b.left() > near.right() || b.right() < near.left() || b.top() > near.bottom() ||
                b.bottom() < near.top()) {
                flush();
                if (chunk == walk->size())
                    break;
                const OverlayPath::WalkChunk& next = (*walk)[chunk];
                last = next.before;
                length = next.length;
                along = next.along;
                i = next.first - 1;
                continue;
            }
        }
        const QPainterPath::Element e = whole.elementAt(i);
        const QPointF p(e.x, e.y);
        if (e.isMoveTo()) {
            flush();
            last = p;
            along = 0;
            continue;
        }
        ++along;
        const QPointF d = p - last;
        const qreal segment = std::sqrt(d.x() * d.x() + d.y() * d.y());
        qreal t0 = 0;
        qreal t1 = 1;
        if (clipSegment(last, p, near, t0, t1)) {
            if (!open) {
                run = OverlayPath(QPainterPath(last + t0 * d), line.lineWidth());
                run.setDash(line.dash(), period > 0 ? std::fmod(line.dashPhase() + length + t0 * segment, period) : 0);
                run.setJoinStyle(line.joinStyle());
                open = true;
            }
            run.path().lineTo(last + t1 * d);
            // The raster engine fills one stroke outline at a cost that grows faster than its
            // size: a long run is stroked in parts (the join at the cut is left out).
            if (t1 < 1 || along % kRunElements == 0)
                flush();
        } else {
            flush();
        }
        length += segment;
        last = p;
    }
    flush();
}

} // namespace

QPointF NSChartAnnotateView::placedPoint(const NavPoint& position, const QPointF& cached,
                                         const std::function<void(const QPointF&)>& store) const
{
    if (isKnown(cached))
        return cached;
    const QPointF p = chartPointForPosition(position);
    if (!isKnown(p))
        return noPosition<QPointF>();
    if (store)
        store(p);
    return p;
}

bool NSChartAnnotateView::showWaypoint(OverlayNavigation::Ref waypoint) const
{
    return navigation_ && waypoint && navigation_->showWaypoint(waypoint);
}

// ---------------------------------------------------------------- 4. annotations

OverlayPath NSChartAnnotateView::buildAnnotateSegmentPath(OverlayNavigation::Ref startPoint)
{
    OverlayPath path;
    if (!startPoint || !navigation_)
        return path;
    if (std::optional<OverlayPath> cached = navigation_->annotatePath(startPoint))
        return *cached;
    path.setLineWidth(3);
    // The hit dash is fixed here: the input side drops the path when the hit point changes.
    if (startPoint == hitAnnotate_)
        path.setDash({3, 2});
    for (const OverlayNavigation::AnnotatePoint& a : navigation_->annotateSegment(startPoint)) {
        const QPointF p = placedPoint(a.position, a.positionOnChart, {});
        if (isKnown(p))
            addPoint(path.path(), p);
    }
    navigation_->setAnnotatePath(startPoint, path);
    return path;
}

void NSChartAnnotateView::drawAnnotation(QPainter& painter)
{
    if (!navigation_ || !navigation_->showAnnotation())
        return;
    for (OverlayNavigation::Ref start : navigation_->annotateStarts()) {
        const OverlayPath path = buildAnnotateSegmentPath(start);
        // A straight pen stroke along a parallel or meridian has bounds without height or width,
        // which no dirty rectangle meets: drawn without the test, like the other lines.
        if (!path.isEmpty() && needsToDrawPath(path))
            path.stroke(painter, navigation_->annotateColor(start));
    }
}

// ---------------------------------------------------------------- 5. the track

qsizetype NSChartAnnotateView::buildTrackSegment(qsizetype first, OverlayPath& path)
{
    // Built in the memory the path holds (the segment's last build): a rebuild after a zoom
    // touches no new pages. clear() keeps it, and leaves a lone move that the first point
    // placed replaces.
    QPainterPath& line = path.path();
    line.clear();
    path.setLineWidth(kTrackLineWidth);
    path.setDash({6, 3});
    bool started = false;
    const auto add = [&](const QPointF& p) {
        if (started) {
            line.lineTo(p);
        } else {
            line.moveTo(p);
            started = true;
        }
    };
    const qsizetype n = navigation_->trackPointCount();
    const auto place = [this](const OverlayNavigation::TrackPoint& t) {
        return placedPoint(t.position, t.positionOnChart, [this, &t](const QPointF& p) {
            navigation_->setTrackPositionOnChart(t.point, p);
        });
    };
    qsizetype next = n;
    const QPointF start = place(navigation_->trackPointAt(first));
    if (isKnown(start))
        add(start);
    for (qsizetype j = first + 1; j < n; ++j) {
        const OverlayNavigation::TrackPoint t = navigation_->trackPointAt(j);
        const QPointF p = place(t);
        if (!isKnown(p))
            continue;
        if (t.isStart) {
            next = j;
            break;
        }
        add(p);
    }
    if (!started)
        line = QPainterPath();
    return next;
}

namespace {

// A fingerprint of the path's elements (FNV-1a over their coordinates and types), and of its
// first `prefix` elements in `atPrefix` when it has that many.
quint64 fingerprint(const QPainterPath& path, int prefix, quint64* atPrefix)
{
    quint64 h = 14695981039346656037ull;
    const auto mix = [&h](quint64 v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        quint64 x = 0;
        quint64 y = 0;
        std::memcpy(&x, &e.x, sizeof x);
        std::memcpy(&y, &e.y, sizeof y);
        mix(x);
        mix(y);
        mix(quint64(e.type));
        if (i + 1 == prefix && atPrefix)
            *atPrefix = h;
    }
    return h;
}

// The bounds of the path's elements from `first` on.
QRectF boundsFrom(const QPainterPath& path, int first)
{
    qreal left = std::numeric_limits<qreal>::max();
    qreal top = left;
    qreal right = -left;
    qreal bottom = -left;
    for (int i = std::max(first, 0); i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        left = std::min(left, e.x);
        right = std::max(right, e.x);
        top = std::min(top, e.y);
        bottom = std::max(bottom, e.y);
    }
    return left > right ? QRectF() : QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Where the points of `view` on the plane of `was` lie on the plane of `is`, as one mapping
// (exact for a change of scale, which moves every point from the plane's corner; near enough
// elsewhere for pixels shown until the track is stroked again). Nothing when the plane did not
// move or a corner has no position.
std::optional<QTransform> planeMove(const ChartProjection& was, const ChartProjection& is, const QRectF& view)
{
    if (view.isEmpty())
        return std::nullopt;
    const QPolygonF from({view.topLeft(), view.topRight(), view.bottomRight(), view.bottomLeft()});
    QPolygonF to;
    bool moved = false;
    for (const QPointF& p : from) {
        const NavPoint q = is.positionToPoint(was.pointToPosition(NavPoint{p.x(), p.y()}));
        if (!isKnown(QPointF(q.x, q.y)) || !std::isfinite(q.x) || !std::isfinite(q.y))
            return std::nullopt;
        moved = moved || std::abs(q.x - p.x()) > 1e-6 || std::abs(q.y - p.y()) > 1e-6;
        to << QPointF(q.x, q.y);
    }
    QTransform t;
    if (!moved || !QTransform::quadToQuad(from, to, t))
        return std::nullopt;
    return t;
}

} // namespace

void NSChartAnnotateView::strokeTrack(QPainter& painter, const std::vector<TrackPathEntry>& segments,
                                      const QRectF& area)
{
    // The segments near an area of chart points, each as the whole line draws it there. Runs on
    // the worker too, on copies: it reads the paths' elements only (their bounds were taken when
    // they were built; QPainterPath works them out into the data its copies share).
    for (const TrackPathEntry& entry : segments) {
        const qreal reach = strokeReach(entry.path);
        const QRectF b = entry.bounds;
        if (!entry.path.isEmpty() &&
            (b.width() == 0 || b.height() == 0 || b.intersects(area.adjusted(-reach, -reach, reach, reach))))
            strokeNear(painter, entry.path, entry.color, area);
    }
}

void NSChartAnnotateView::buildTrackPaths()
{
    // The new segments are built in the old ones' memory; what the kept pixels need to tell
    // what changed is the old ones' prints.
    std::vector<TrackPathPrint> before = std::move(trackPathPrints_);
    trackPathPrints_.clear();
    std::vector<TrackPathEntry> built = std::move(trackPathArray_);
    trackPathArray_.clear();
    std::size_t reused = 0;
    if (navigation_) {
        const qsizetype n = navigation_->trackPointCount();
        // Walked by index and always forward: a segment that cannot tell where the next one starts
        // still moves the walk on by one point.
        for (qsizetype i = 0; i < n;) {
            OverlayPath path;
            if (reused < built.size())
                path = std::move(built[reused++].path);
            const qsizetype next = buildTrackSegment(i, path);
            if (!path.isEmpty()) {
                path.buildWalk();
                const QRectF bounds = path.bounds();
                trackPathArray_.push_back(TrackPathEntry{navigation_->trackColorAt(i), std::move(path), bounds});
            }
            i = std::max(next, i + 1);
        }
    }
    built.clear();
    // Every point placed anew on another plane (a zoom): the kept pixels show, so mapped, until
    // the track is stroked again; nothing of them is compared.
    const std::shared_ptr<const ChartProjection> projection =
        s57Controller_ ? s57Controller_->projection() : std::shared_ptr<const ChartProjection>();
    if (trackProjection_ && projection && projection != trackProjection_) {
        if (const std::optional<QTransform> moved = planeMove(*trackProjection_, *projection, visibleRect()))
            trackLayer_.remap(*moved);
    }
    trackProjection_ = projection;
    trackPathsChanged(before);
}

void NSChartAnnotateView::trackPathsChanged(const std::vector<TrackPathPrint>& before)
{
    const std::vector<TrackPathEntry>& after = trackPathArray_;
    // Nothing kept or being stroked (after a zoom, the first change already made it all stale):
    // nothing to compare, only the prints to take.
    const bool compare = trackLayer_.holds();
    const qreal reach = strokeReach(OverlayPath(QPainterPath(), kTrackLineWidth));
    const auto stale = [this, reach](const QRectF& bounds) {
        trackLayer_.invalidate(bounds.adjusted(-reach, -reach, reach, reach));
    };
    trackPathPrints_.reserve(after.size());
    for (std::size_t k = 0; k < after.size(); ++k) {
        const QPainterPath& is = after[k].path.path();
        const TrackPathPrint* was = k < before.size() ? &before[k] : nullptr;
        quint64 prefix = 0;
        const quint64 print = fingerprint(is, was ? was->count : 0, &prefix);
        trackPathPrints_.push_back(TrackPathPrint{after[k].color, is.elementCount(), print, after[k].path.bounds()});
        if (!compare)
            continue;
        if (!was) {
            stale(after[k].path.bounds());
        } else if (was->color != after[k].color) {
            stale(was->bounds);
            stale(after[k].path.bounds());
        } else if (was->count == is.elementCount() && was->print == print) {
            // unchanged
        } else if (was->count > 0 && was->count < is.elementCount() && was->print == prefix) {
            // A segment that only grew (a captured point) changes from its old last point on: the
            // dashes before it stay where they were.
            stale(boundsFrom(is, was->count - 1));
        } else {
            stale(was->bounds);
            stale(after[k].path.bounds());
        }
    }
    if (compare)
        for (std::size_t k = after.size(); k < before.size(); ++k)
            stale(before[k].bounds);
}

OverlayPath NSChartAnnotateView::buildTrackPath(OverlayNavigation::Ref firstPoint, qint32& nextIndex)
{
    OverlayPath path(QPainterPath(), kTrackLineWidth);
    path.setDash({6, 3});
    if (!navigation_ || !firstPoint)
        return path;
    const qsizetype first = navigation_->trackIndexOf(firstPoint);
    if (first < 0)
        return path;
    nextIndex = qint32(buildTrackSegment(first, path));
    return path;
}

void NSChartAnnotateView::setKeepsTrackPixels(bool on, bool offMainThread)
{
    keepsTrackPixels_ = on;
    strokesTrackOffMainThread_ = offMainThread;
    trackLayer_.clear();
}

void NSChartAnnotateView::drawTrack(QPainter& painter)
{
    if (!navigation_ || !navigation_->showTrack()) {
        trackLayer_.clear();
        return;
    }
    const auto stroke = [this](QPainter& p, const QRectF& area) { strokeTrack(p, trackPathArray_, area); };
    // The worker strokes copies of the segments (their paths shared, not copied) and reads
    // nothing else of the overlay.
    const auto copy = [this]() -> OverlayPathLayer::Stroke {
        auto segments = std::make_shared<const std::vector<TrackPathEntry>>(trackPathArray_);
        return [segments](QPainter& p, const QRectF& area) { strokeTrack(p, *segments, area); };
    };
    QRectF reach;
    bool drawn = false;
    for (const TrackPathEntry& entry : trackPathArray_) {
        if (entry.path.isEmpty())
            continue;
        const qreal r = strokeReach(entry.path);
        reach = reach.united(entry.path.bounds().adjusted(-r, -r, r, r));
        drawn = drawn || needsToDrawPath(entry.path);
    }
    if (trackPathArray_.empty())
        trackLayer_.clear();
    if (drawn) {
        if (keepsTrackPixels_ && strokesTrackOffMainThread_)
            trackLayer_.paint(painter, dirtyRect_, visibleRect(), reach, stroke, copy);
        else if (keepsTrackPixels_)
            trackLayer_.paint(painter, dirtyRect_, visibleRect(), reach, stroke);
        else
            stroke(painter, dirtyRect_);
        StartupTrace::mark("track drawn");
    }

    // The selected point: the own-ship shape along its course (north-up without one), drawn
    // whatever the dirty rectangle.
    const OverlayNavigation::Ref selected = navigation_->selectedTrack();
    if (!selected)
        return;
    OverlayPath shape = buildPositionPath(prefs().positionIconSize);
    const float course = navigation_->trackCourse(selected);
    if (course != kNoValue)
        shape.transform(rotationForDirection(course));
    const QPointF p = positionOnChartForTrack(selected);
    if (!isKnown(p))
        return;
    shape.translate(p.x(), p.y());
    shape.stroke(painter, colors_.white);
    if (!prefs().positionIconTransparent)
        shape.fill(painter, colors_.darkGray);
    painter.fillPath(circle(p, 8), colors_.black);
}

// ---------------------------------------------------------------- 6. the selected route

OverlayPath NSChartAnnotateView::buildRoutePath(OverlayNavigation::Ref route)
{
    const std::vector<OverlayNavigation::RoutePoint> points =
        route && navigation_ ? navigation_->routePoints(route) : std::vector<OverlayNavigation::RoutePoint>{};
    // The key guards the cache against a route changed behind it (a waypoint moved or a leg
    // added without the cache being dropped): a stale route line is never drawn.
    std::vector<std::pair<OverlayNavigation::Ref, NavPoint>> key;
    key.reserve(points.size());
    for (const OverlayNavigation::RoutePoint& r : points)
        key.emplace_back(r.waypoint, r.position);
    const auto sameKey = [&] {
        return std::equal(key.begin(), key.end(), cachedRouteKey_.begin(), cachedRouteKey_.end(),
                          [](const auto& a, const auto& b) {
                              return a.first == b.first && a.second.x == b.second.x && a.second.y == b.second.y;
                          });
    };
    if (route && cachedRoutePath_ && route == cachedRoute_ && !cachedRoutePath_->isEmpty() && sameKey())
        return *cachedRoutePath_;
    cachedRoute_ = nullptr;
    cachedRoutePath_.reset();
    cachedRouteKey_.clear();

    OverlayPath path;
    if (!route || points.empty())
        return path;
    path.setLineWidth(2);
    path.setDash({6, 3});
    const auto place = [this](const OverlayNavigation::RoutePoint& r) {
        if (!r.waypoint || !isKnown(r.position))
            return noPosition<QPointF>();
        return placedPoint(r.position, r.positionOnChart, [this, &r](const QPointF& p) {
            navigation_->setWaypointPositionOnChart(r.waypoint, p);
        });
    };
    // Nothing is drawn unless the first waypoint is on the chart.
    const QPointF first = place(points.front());
    if (isKnown(first)) {
        path.path().moveTo(first);
        NavPoint previous = points.front().position;
        for (std::size_t k = 1; k < points.size(); ++k) {
            const QPointF p = place(points[k]);
            if (!isKnown(p))
                continue;
            addGreatCircle(path.path(), previous, points[k].position);
            path.path().lineTo(p);
            previous = points[k].position;
        }
    }
    path.buildWalk();
    cachedRoute_ = route;
    cachedRoutePath_ = path;
    cachedRouteKey_ = std::move(key);
    return path;
}

void NSChartAnnotateView::drawSelectedRoute(QPainter& painter)
{
    if (!navigation_)
        return;
    const OverlayNavigation::Ref route = navigation_->showSelectedRoute();
    if (!route || navigation_->routeWaypoints(route).empty())
        return;
    const OverlayPath path = buildRoutePath(route);
    if (!path.isEmpty() && needsToDrawPath(path))
        strokeNear(painter, path, colors_.blue, dirtyRect_);
}

// ---------------------------------------------------------------- 9. waypoints

// A label's box has the same shape wherever it is, and so has the dot: each is made once at the
// origin and drawn by moving the painter to its place, rather than built, with its corners,
// per label and frame. The painter keeps a path's converted form with the path.
//
// On the screen a box and a dot are copied in as pixels drawn beforehand: an antialiased fill
// and outline cost the raster engine some microseconds each, whatever their size, and thousands
// of labels in view made them most of a frame. What a box looks like depends on its colours and
// height and on where its edges fall within a pixel, and only near its ends on its width: it is
// copied in three pieces, its left end, a run of the columns between (all alike) and its right
// end, each drawn for its edges' place within the pixel to a sixteenth. An edge thus lies at
// most 1/32 pixel from where the path puts it: the fill's and the outline's antialiased pixels
// differ from the path's by a few of 255 per channel (22 at worst in the tests), the rest not
// at all. The dot likewise. The pieces kept come to a few megabytes at most (16 x 16 places
// per end).
struct NSChartAnnotateView::WaypointShapes {
    // A box by its text's size (width, height).
    QHash<std::pair<qreal, qreal>, QPainterPath> boxes;
    QPainterPath dot = circle(QPointF(0, 0), 8);

    const QPainterPath& box(const QSizeF& text)
    {
        // Widths come and go with renames: a few thousand shapes at most are kept.
        if (boxes.size() > 4096)
            boxes.clear();
        const std::pair<qreal, qreal> key(text.width(), text.height());
        auto it = boxes.constFind(key);
        if (it == boxes.cend())
            it = boxes.insert(key, OSXUtil::bezierPathWithRoundedRect(
                                       QRectF(QPointF(0, 0), text).adjusted(-2, -1, 2, 1), 2.5, 2.5));
        return *it;
    }

    // Places within a pixel a piece is drawn for, per axis.
    static constexpr int kPhases = 16;
    // Columns of a box's end piece: from 2 left of its left edge's pixel, and to 2 right of its
    // right edge's; the corners' arcs and the outline around them lie within.
    static constexpr int kEnd = 8;
    static constexpr int kLong = 64;     // the box a piece is cut from
    static constexpr int kRun = 128;     // columns of the run piece, copied as often as needed
    enum class Piece : quint8 { Left, Run, Right, Dot };
    struct Key {
        Piece piece;
        int phaseX;
        int phaseY;
        QRgb fill;
        QRgb line;
        qreal lineWidth;
        qreal height;
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& k, size_t seed = 0)
        {
            return qHashMulti(seed, int(k.piece), k.phaseX, k.phaseY, k.fill, k.line, k.lineWidth, k.height);
        }
    };
    QHash<Key, QImage> pieces;
    // The names' text as pixels, kept with their layouts (WaypointLabel::text).
    WaypointTextImages texts;

    // Whether a device coordinate is near enough the device for `split`.
    static bool nearDevice(qreal v) { return std::abs(v) < 1e6; }
    // A device coordinate as a whole pixel and the sixteenths past it.
    static std::pair<int, int> split(qreal v)
    {
        const qreal q = std::round(v * kPhases);
        const int whole = int(std::floor(q / kPhases));
        return {whole, int(q) - whole * kPhases};
    }

    // The long box drawn as the layer draws a box, its top `top` and its left edge `left`
    // device pixels into an image `columns` wide.
    static QImage longBox(int columns, qreal left, qreal top, qreal height, const QBrush& fill, const QPen& line)
    {
        QImage image(columns, rows(height), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setWorldTransform(QTransform(1, 0, 0, -1, left, top + height));
        const QPainterPath box = OSXUtil::bezierPathWithRoundedRect(QRectF(0, 0, kLong, height), 2.5, 2.5);
        p.fillPath(box, fill);
        p.strokePath(box, line);
        return image;
    }
    static int rows(qreal height) { return int(std::ceil(height)) + 5; }

    // The pieces of the styles (colours, pen, height) met last, by piece and place: a label
    // finds its four without hashing a key. A frame meets a few styles (the boxes' pens, the
    // dots' colours).
    struct StylePieces {
        QRgb fill;
        QRgb line;
        qreal lineWidth;
        qreal height;
        std::vector<QImage> byPlace;  // piece * kPhases² + phaseX * kPhases + phaseY
    };
    static constexpr std::size_t kRecentStyles = 8;
    std::vector<StylePieces> recent;

    const QImage& piece(const Key& key, const QBrush& fill, const QPen& line)
    {
        if (pieces.size() > 8192) {
            pieces.clear();
            recent.clear();
        }
        auto style = std::find_if(recent.begin(), recent.end(), [&](const StylePieces& s) {
            return s.fill == key.fill && s.line == key.line && s.lineWidth == key.lineWidth && s.height == key.height;
        });
        if (style == recent.end()) {
            if (recent.size() >= kRecentStyles)
                recent.erase(recent.begin());
            recent.push_back(StylePieces{key.fill, key.line, key.lineWidth, key.height,
                                         std::vector<QImage>(4 * kPhases * kPhases)});
            style = recent.end() - 1;
        }
        QImage& held = style->byPlace[std::size_t((int(key.piece) * kPhases + key.phaseX) * kPhases + key.phaseY)];
        if (held.isNull())
            held = madePiece(key, fill, line);
        return held;
    }

    const QImage& madePiece(const Key& key, const QBrush& fill, const QPen& line)
    {
        auto it = pieces.constFind(key);
        if (it != pieces.cend())
            return *it;
        const qreal fx = qreal(key.phaseX) / kPhases;
        const qreal fy = 2 + qreal(key.phaseY) / kPhases;
        QImage image;
        switch (key.piece) {
        case Piece::Left:
            image = longBox(kLong + 8, 2 + fx, fy, key.height, fill, line).copy(0, 0, kEnd, rows(key.height));
            break;
        case Piece::Right:
            image = longBox(kLong + 16, 13 + fx, fy, key.height, fill, line)
                        .copy(kLong + 16 - kEnd, 0, kEnd, rows(key.height));
            break;
        case Piece::Run: {
            const QImage from = longBox(kLong + 8, 2, fy, key.height, fill, line);
            image = QImage(kRun, from.height(), QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < from.height(); ++y) {
                const QRgb c = reinterpret_cast<const QRgb*>(from.constScanLine(y))[kLong / 2];
                QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                std::fill(row, row + kRun, c);
            }
            break;
        }
        case Piece::Dot: {
            image = QImage(12, 12, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setWorldTransform(QTransform(1, 0, 0, -1, 6 + fx, 4 + fy));
            p.fillPath(dot, fill);
            break;
        }
        }
        return *pieces.insert(key, std::move(image));
    }

    // Copies the box whose device rectangle is `d` in; false when it is too narrow for its ends
    // to be apart or lies far off (then drawn as a path).
    bool copyBox(QPainter& painter, const QRectF& d, const QBrush& fill, const QPen& line)
    {
        if (!nearDevice(d.left()) || !nearDevice(d.right()) || !nearDevice(d.top()))
            return false;
        const auto [left, phaseLeft] = split(d.left());
        const auto [top, phaseTop] = split(d.top());
        const auto [right, phaseRight] = split(d.right());
        const int run = (right - 5) - (left + kEnd - 2);
        if (run < 0)
            return false;
        Key key{Piece::Left, phaseLeft, phaseTop, fill.color().rgba(), line.color().rgba(), line.widthF(),
                d.height()};
        painter.drawImage(QPoint(left - 2, top - 2), piece(key, fill, line));
        key.piece = Piece::Run;
        key.phaseX = 0;
        const QImage& columns = piece(key, fill, line);
        for (int x = 0; x < run; x += kRun)
            painter.drawImage(QPoint(left + kEnd - 2 + x, top - 2), columns,
                              QRect(0, 0, std::min(kRun, run - x), rows(d.height())));
        key.piece = Piece::Right;
        key.phaseX = phaseRight;
        painter.drawImage(QPoint(right - 5, top - 2), piece(key, fill, line));
        return true;
    }

    bool copyDot(QPainter& painter, const QPointF& centre, const QBrush& fill)
    {
        if (!nearDevice(centre.x()) || !nearDevice(centre.y()))
            return false;
        const auto [x, phaseX] = split(centre.x());
        const auto [y, phaseY] = split(centre.y());
        const Key key{Piece::Dot, phaseX, phaseY, fill.color().rgba(), 0, 0, 0};
        painter.drawImage(QPoint(x - 6, y - 6), piece(key, fill, QPen()));
        return true;
    }
};

void NSChartAnnotateView::setWaypointTextBudget(qint64 bytes, qint64 makingNsPerFrame)
{
    if (!waypointShapes_)
        waypointShapes_ = std::make_shared<WaypointShapes>();
    // Taken at once: the images kept go, the next frame makes what the new budget holds.
    for (auto& named : waypointLabels_)
        named.second.text = WaypointTextImages::Slot();
    waypointShapes_->texts.forgetAll();
    waypointShapes_->texts.setBudget(bytes, makingNsPerFrame);
}

qint64 NSChartAnnotateView::waypointTextBytes() const
{
    return waypointShapes_ ? waypointShapes_->texts.bytes() : 0;
}

// Laid out once, not at every frame: its width and its glyphs as drawText places them. The
// width is the line's advance, the same as the label font's metrics give the name, unless the
// name holds a line separator (the glyphs end there, the width does not).
NSChartAnnotateView::WaypointLabel& NSChartAnnotateView::waypointLabel(const QString& name)
{
    auto it = waypointLabels_.find(name);
    if (it != waypointLabels_.end())
        return it->second;
    WaypointLabel label;
    QTextLayout layout(name, labelFont_);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(std::numeric_limits<int>::max() / 4);
    layout.endLayout();
    label.width = line.textLength() == name.size() ? line.horizontalAdvance()
                                                   : QFontMetricsF(labelFont_).horizontalAdvance(name);
    label.ascent = line.ascent();
    label.glyphs = layout.glyphRuns();
    widestWaypointLabel_ = std::max(widestWaypointLabel_, label.width);
    return waypointLabels_.emplace(name, std::move(label)).first->second;
}

void NSChartAnnotateView::layOutPendingWaypointNames()
{
    pendingWaypointTurnQueued_ = false;
    // Bounded by time, not by a count: a name's layout costs several times more on a busy
    // machine, and a turn should stay short there too. At least one name a turn. Each name's
    // text image is made with it, for the place the frame met it at: the redraw that brings
    // the labels in copies their text in rather than drawing every glyph.
    QElapsedTimer turn;
    turn.start();
    WaypointTextImages* texts = waypointShapes_ ? &waypointShapes_->texts : nullptr;
    const qreal lineHeight = QFontMetricsF(labelFont_).height();
    const WaypointTextImages::SlotWalk walk = everyWaypointText();
    bool room = true;
    for (auto next = pendingWaypointNames_.begin(); next != pendingWaypointNames_.end();) {
        WaypointLabel& label = waypointLabel(next.key());
        const PendingWaypointName want = next.value();
        if (room && texts && want.phaseX >= 0 && want.generation == texts->generation())
            room = texts->makeAt(label.text, want.phaseX, want.phaseY, label.ascent, label.width, lineHeight,
                                 label.glyphs, walk);
        next = pendingWaypointNames_.erase(next);
        if (turn.nsecsElapsed() >= kWaypointNamesTurnNs)
            break;
    }
    if (texts)
        texts->endFrame();
    if (!pendingWaypointNames_.isEmpty()) {
        queuePendingWaypointNames();
        return;
    }
    const QRectF area = pendingWaypointArea_;
    pendingWaypointArea_ = QRectF();
    setNeedsDisplayInRect(area);
}

void NSChartAnnotateView::makePendingWaypointTexts()
{
    pendingWaypointTextTurnQueued_ = false;
    // Asked for whatever became of the images: a label left out of a frame is drawn by this
    // redraw, from its image or, where none could be made, as glyphs.
    const auto redrawLeftOut = [this] {
        const QRectF area = laterWaypointArea_;
        laterWaypointArea_ = QRectF();
        if (!area.isEmpty())
            setNeedsDisplayInRect(area);
    };
    if (!waypointShapes_) {
        pendingWaypointTexts_.clear();
        pendingWaypointTextsDone_ = 0;
        redrawLeftOut();
        return;
    }
    // The places each slot noted are its last frame's; one drawn from its image since is passed
    // over. The glyphs that frame drew are these pixels already: nothing is redrawn.
    WaypointTextImages& texts = waypointShapes_->texts;
    const qreal lineHeight = QFontMetricsF(labelFont_).height();
    const WaypointTextImages::SlotWalk walk = everyWaypointText();
    QElapsedTimer turn;
    turn.start();
    while (pendingWaypointTextsDone_ < pendingWaypointTexts_.size()) {
        WaypointLabel& label = *pendingWaypointTexts_[pendingWaypointTextsDone_++];
        if (!texts.makeWanted(label.text, label.ascent, label.width, lineHeight, label.glyphs, walk)) {
            // No room left beside the last frame's images: the next frame notes again what it
            // needs, its notes taken here.
            for (; pendingWaypointTextsDone_ < pendingWaypointTexts_.size(); ++pendingWaypointTextsDone_)
                pendingWaypointTexts_[pendingWaypointTextsDone_]->text.wanted = 0;
            break;
        }
        if (turn.nsecsElapsed() >= kWaypointNamesTurnNs)
            break;
    }
    texts.endFrame();
    if (pendingWaypointTextsDone_ >= pendingWaypointTexts_.size()) {
        pendingWaypointTexts_.clear();
        pendingWaypointTextsDone_ = 0;
        redrawLeftOut();
        return;
    }
    queuePendingWaypointTexts();
}

void NSChartAnnotateView::queueWaypointTurn(bool& queued, void (NSChartAnnotateView::*work)())
{
    if (queued)
        return;
    queued = true;
    // The view may be gone by then (its window closed): its work goes with it.
    MainQueue::async([view = QPointer<NSChartAnnotateView>(this), work] {
        if (view)
            (view.data()->*work)();
    });
}

void NSChartAnnotateView::queuePendingWaypointTexts()
{
    queueWaypointTurn(pendingWaypointTextTurnQueued_, &NSChartAnnotateView::makePendingWaypointTexts);
}

WaypointTextImages::SlotWalk NSChartAnnotateView::everyWaypointText()
{
    return [this](const std::function<void(WaypointTextImages::Slot&)>& f) {
        for (auto& named : waypointLabels_)
            f(named.second.text);
    };
}

void NSChartAnnotateView::freeRetiredWaypointLabels()
{
    retiredWaypointTurnQueued_ = false;
    QElapsedTimer turn;
    turn.start();
    while (!retiredWaypointLabels_.empty()) {
        auto& oldest = retiredWaypointLabels_.front();
        for (int n = 0; !oldest.empty() && (n % 64 != 0 || turn.nsecsElapsed() < kWaypointNamesTurnNs); ++n)
            oldest.erase(oldest.begin());
        if (!oldest.empty())
            break;
        retiredWaypointLabels_.erase(retiredWaypointLabels_.begin());
    }
    if (!retiredWaypointLabels_.empty())
        queueRetiredWaypointLabels();
}

void NSChartAnnotateView::queueRetiredWaypointLabels()
{
    queueWaypointTurn(retiredWaypointTurnQueued_, &NSChartAnnotateView::freeRetiredWaypointLabels);
}

void NSChartAnnotateView::queuePendingWaypointNames()
{
    queueWaypointTurn(pendingWaypointTurnQueued_, &NSChartAnnotateView::layOutPendingWaypointNames);
}

void NSChartAnnotateView::drawWaypoints(QPainter& painter)
{
    if (!navigation_)
        return;
    const bool low = lowLight();
    const QColor boxFill = low ? colors_.orange : colors_.yellow;
    const QColor boxOutline = low ? colors_.darkGray : colors_.black;
    const OverlayNavigation::Ref target = navigation_->gotoWaypoint();
    const bool alarm = target && navigation_->waypointArrivalAlarm();
    const bool measure = paletteMeasure();
    std::unordered_set<OverlayNavigation::Ref> inGotoRoute;
    if (const OverlayNavigation::Ref gotoRoute = navigation_->gotoRoute())
        for (OverlayNavigation::Ref w : navigation_->routeWaypoints(gotoRoute))
            if (w)
                inGotoRoute.insert(w);

    const QFontMetricsF metrics(labelFont());
    const qreal lineHeight = metrics.height();
    const qreal descent = metrics.descent();
    shownWaypointsNear(dirtyRect_, drawnWaypointItems_);
    const std::vector<OverlayNavigation::WaypointItem>& items = drawnWaypointItems_;
    // The names' layouts are kept: the cache is dropped when renames and other lists have left
    // it far larger than this one.
    if (waypointLabels_.size() > 2 * std::size_t(navigation_->waypointCount()) + 1024) {
        // Freed over the next turns: tens of thousands of layouts and images take tens of
        // milliseconds to free.
        retiredWaypointLabels_.push_back(std::move(waypointLabels_));
        waypointLabels_.clear();
        waypointLabelOfItem_.clear();
        widestWaypointLabel_ = 0;
        pendingWaypointTexts_.clear();
        pendingWaypointTextsDone_ = 0;
        queueRetiredWaypointLabels();
        if (waypointShapes_)
            waypointShapes_->texts.forgetAll();
    }
    // Waypoints met in other frames: those of this one are kept, the others go.
    if (waypointLabelOfItem_.size() > 4 * items.size() + 4096)
        waypointLabelOfItem_.clear();
    // The cached glyphs are those of the screen's font: another device (a printer page) draws
    // the names' text itself.
    const bool rasterGlyphs = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
    // Names new to the layer (thousands after a start or an import) are laid out up to a frame's
    // share here; the labels of the others are left out of this frame and drawn, once later
    // turns laid their names out, by a redraw of the area they take (up to this frame's right
    // edge, as their widths are not known yet). Their dots and icons are drawn now. A printed
    // page (another paint engine) has no later frame: all its names are laid out at once.
    const int newNamesAllowed = rasterGlyphs ? kWaypointNamesPerFrame : std::numeric_limits<int>::max();
    int newNames = 0;
    QRectF pendingArea;
    if (!waypointShapes_)
        waypointShapes_ = std::make_shared<WaypointShapes>();
    WaypointShapes& shapes = *waypointShapes_;
    // Brushes and pens made once: the paint engine sets its fill up again only when handed
    // another brush or pen than the last.
    const QBrush boxBrush(boxFill);
    const QBrush greenDot(colors_.green);
    const QBrush redDot(colors_.red);
    const QPen outline = YUpPainter::pen(boxOutline, 1);
    const QPen gotoOutline = YUpPainter::pen(colors_.red, 2);
    // The label font and pen are set once for the layer (the boxes and dots take their own pen
    // and brush and leave these as they were). Each label's parts are drawn by moving the
    // painter from `base` and back, with no save and restore of its whole state.
    painter.save();
    painter.setFont(labelFont_);
    painter.setPen(colors_.black);
    const QTransform base = painter.worldTransform();
    // Pieces are copied where the chart's points are the device's pixels, flipped, and nothing
    // else (opacity, another way of compositing) would tell a copy from a path. The device
    // transform holds what the world transform leaves out: a high-density screen's scale (no
    // pieces there) and a widget's place in its window, whole pixels that leave every place
    // within a pixel as it was.
    const QTransform onDevice = painter.deviceTransform();
    const auto wholePixels = [](qreal v) { return std::abs(v) < 1e9 && v == std::round(v); };
    const bool copies = rasterGlyphs && base.type() <= QTransform::TxScale && base.m11() == 1 && base.m22() == -1 &&
        onDevice.type() <= QTransform::TxScale && onDevice.m11() == 1 && onDevice.m22() == -1 &&
        wholePixels(onDevice.dx() - base.dx()) && wholePixels(onDevice.dy() - base.dy()) && painter.opacity() == 1 &&
        painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    const QTransform device;
    // The names' text is copied in as pixels where the boxes are, and the painter's pixels are
    // what an image's are (WaypointTextImages::suits); elsewhere its glyphs are drawn.
    const WaypointTextImages::SlotWalk everyText = everyWaypointText();
    const bool textImages = copies && shapes.texts.suits(painter, labelFont_);
    if (textImages)
        shapes.texts.beginFrame(labelFont_, colors_.black, painter.renderHints(), everyText);
    const auto moveTo = [&](const QPointF& origin) {
        QTransform t = base;
        t.translate(origin.x(), origin.y());
        painter.setWorldTransform(t);
    };

    bool textsPending = false;
    int glyphLabels = 0;
    QRectF laterArea;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const OverlayNavigation::WaypointItem& item = items[k];
        if (!item.shown || !item.waypoint)
            continue;
        const OverlayNavigation::Ref w = item.waypoint;
        const QPointF p = placedPoint(item.position, item.positionOnChart,
                                      [this, w](const QPointF& c) { navigation_->setWaypointPositionOnChart(w, c); });
        if (!isKnown(p))
            continue;
        const bool isGoto = w == target;
        const bool onGotoRoute = inGotoRoute.count(w) > 0;

        if (isGoto && alarm) {
            const OverlayPath perimeter = buildPerimeterPath(w, prefs().waypointApproachDistance);
            if (!perimeter.isEmpty() && needsToDrawRect(perimeter.bounds()))
                perimeter.stroke(painter, colors_.red);
        }

        const bool hasIcon = item.iconIndex != 0;
        const QPointF o = p + (hasIcon ? QPointF(19, 1) : QPointF(2, 2));
        // The label box reaches from p - (4, 4) up by the line height and right by the name's
        // width: a point right of, above or below the dirty area is skipped before the name is
        // measured (most of 2000 waypoints at a fix's small redraw).
        if (p.x() - 4 >= dirtyRect_.right() || p.y() - 4 >= dirtyRect_.bottom() ||
            p.y() - 4 + lineHeight + 8 <= dirtyRect_.top())
            continue;
        WaypointLabel* laid = nullptr;
        bool pending = false;
        if (!item.name.isEmpty()) {
            std::pair<QString, WaypointLabel*>& known = waypointLabelOfItem_[item.waypoint];
            if (known.second && known.first.constData() == item.name.constData() &&
                known.first.size() == item.name.size()) {
                laid = known.second;
            } else {
                auto it = waypointLabels_.find(item.name);
                if (it != waypointLabels_.end()) {
                    laid = &it->second;
                } else if (newNames < newNamesAllowed) {
                    ++newNames;
                    laid = &waypointLabel(item.name);
                } else {
                    pending = true;
                }
                known = {laid ? item.name : QString(), laid};
            }
        }
        const QSizeF text = laid ? QSizeF(laid->width, lineHeight) : QSizeF(0, 0);
        const QRectF label(o, text);
        if (pending) {
            // As far as the label may reach: the redraw that brings it in.
            const QRectF reach(p.x() - 4, p.y() - 4, dirtyRect_.right() - (p.x() - 4), lineHeight + 8);
            if (!needsToDrawRect(reach))
                continue;
            // The place its text will be drawn at, for the image made with its layout (the first
            // place met, as a frame keeps).
            if (!pendingWaypointNames_.contains(item.name)) {
                PendingWaypointName want;
                if (textImages &&
                    WaypointTextImages::place(base.map(QPointF(o.x(), o.y() + descent)), lineHeight, want.phaseX,
                                              want.phaseY))
                    want.generation = shapes.texts.generation();
                pendingWaypointNames_.insert(item.name, want);
            }
            pendingArea |= reach & dirtyRect_;
        } else if (!needsToDrawRect(
                       QRectF(p.x() - 4, p.y() - 4, (o.x() - p.x()) + text.width() + 8, text.height() + 8))) {
            continue;
        }
        // Past the frame's share of glyphs, a label whose text has no image here waits for it:
        // box and text together, so no box is ever seen empty.
        bool later = false;
        if (laid && textImages && glyphLabels >= kWaypointGlyphLabelsPerFrame) {
            const bool handedOn = laid->text.wanted != 0;
            later = shapes.texts.leaveForLater(laid->text, base.map(QPointF(o.x(), o.y() + descent)), lineHeight);
            if (later) {
                if (!handedOn)
                    pendingWaypointTexts_.push_back(laid);
                textsPending = true;
                laterArea |= QRectF(p.x() - 4, p.y() - 4, (o.x() - p.x()) + text.width() + 8, text.height() + 8) &
                    dirtyRect_;
                navigation_->setWaypointHitRect(w, label);
            }
        }

        if (hasIcon) {
            const QImage icon = navigation_->waypointIconImage(item.iconIndex);
            if (!icon.isNull())
                YUpPainter::drawImage(painter, p, icon);
        }

        if (!pending && !later) {
            const QPen& line = isGoto || onGotoRoute ? gotoOutline : outline;
            painter.setWorldTransform(device);
            if (!copies || !shapes.copyBox(painter, base.mapRect(label.adjusted(-2, -1, 2, 1)), boxBrush, line)) {
                const QPainterPath& box = shapes.box(text);
                moveTo(o);
                painter.fillPath(box, boxBrush);
                painter.strokePath(box, line);
            }
            navigation_->setWaypointHitRect(w, label);
        }
        // Where drawLabel puts it (its baseline origin), in the state set above.
        bool textCopied = later;
        if (laid && textImages && !later) {
            painter.setWorldTransform(device);
            const WaypointTextImages::Drawn drawn =
                shapes.texts.draw(painter, laid->text, base.map(QPointF(o.x(), o.y() + descent)), laid->ascent,
                                  laid->width, lineHeight, laid->glyphs, everyText);
            textCopied = drawn == WaypointTextImages::Drawn::Copied;
            if (drawn == WaypointTextImages::Drawn::Later) {
                pendingWaypointTexts_.push_back(laid);
                textsPending = true;
            }
        }
        if (laid && textImages && !textCopied)
            ++glyphLabels;
        if (textCopied) {
            // drawn, or left for later
        } else if (laid && rasterGlyphs) {
            QTransform t = base;
            t.translate(o.x(), o.y() + descent);
            t.scale(1, -1);
            painter.setWorldTransform(t);
            for (const QGlyphRun& run : laid->glyphs)
                painter.drawGlyphRun(QPointF(0, -laid->ascent), run);
        } else if (laid) {
            painter.setWorldTransform(base);
            YUpPainter::drawText(painter, QPointF(o.x(), o.y() + descent), item.name);
        }

        const bool red = isGoto || onGotoRoute || (measure && w == hitWaypoint_);
        painter.setWorldTransform(device);
        if (!copies || !shapes.copyDot(painter, base.map(p), red ? redDot : greenDot)) {
            moveTo(p);
            painter.fillPath(shapes.dot, red ? redDot : greenDot);
        }
        painter.setWorldTransform(base);
    }
    painter.restore();
    if (textImages)
        shapes.texts.endFrame();
    if (!pendingArea.isEmpty()) {
        pendingWaypointArea_ |= pendingArea;
        queuePendingWaypointNames();
    }
    if (!laterArea.isEmpty())
        laterWaypointArea_ |= laterArea;
    if (textsPending)
        queuePendingWaypointTexts();
}

} // namespace marlix
