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
#include "platform/StartupTrace.h"
#include "platform/YUpPainter.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>
#include <QPaintEngine>
#include <QPainter>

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
    for (int i = 1; i < n; ++i) {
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

} // namespace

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
            if (!path.isEmpty())
                trackPathArray_.push_back(TrackPathEntry{navigation_->trackColorAt(i), std::move(path)});
            i = std::max(next, i + 1);
        }
    }
    built.clear();
    trackPathsChanged(before);
    // The kept pixels' image is made ahead of the paint that strokes the track first.
    if (!trackPathArray_.empty() && keepsTrackPixels_ && navigation_->showTrack()) {
        const qreal ratio = chartView() ? chartView()->devicePixelRatioF() : 1.0;
        trackLayer_.prepare(QRectF(QPointF(0, 0), visibleRect().size() * ratio).toAlignedRect().size(), ratio);
    }
}

void NSChartAnnotateView::trackPathsChanged(const std::vector<TrackPathPrint>& before)
{
    const std::vector<TrackPathEntry>& after = trackPathArray_;
    // Nothing kept (after a zoom, the first change already made it all stale): nothing to
    // compare, only the prints to take.
    const bool compare = !trackLayer_.kept().isEmpty();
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

void NSChartAnnotateView::setKeepsTrackPixels(bool on)
{
    keepsTrackPixels_ = on;
    trackLayer_.clear();
}

void NSChartAnnotateView::drawTrack(QPainter& painter)
{
    if (!navigation_ || !navigation_->showTrack()) {
        trackLayer_.clear();
        return;
    }
    // The segments near an area of chart points, each as the whole line draws it there.
    const auto stroke = [this](QPainter& p, const QRectF& area) {
        for (const TrackPathEntry& entry : trackPathArray_) {
            const qreal reach = strokeReach(entry.path);
            const QRectF b = entry.path.bounds();
            if (!entry.path.isEmpty() &&
                (b.width() == 0 || b.height() == 0 || b.intersects(area.adjusted(-reach, -reach, reach, reach))))
                strokeNear(p, entry.path, entry.color, area);
        }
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
        if (keepsTrackPixels_)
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
    const std::vector<OverlayNavigation::WaypointItem> items = navigation_->waypointItems();
    // A name is laid out once, not at every frame (its width and its glyphs as drawText places
    // them): the cache is dropped when renames and other lists have left it far larger than
    // this one.
    if (waypointLabels_.size() > 2 * qsizetype(items.size()) + 1024)
        waypointLabels_.clear();
    const auto laidOut = [&](const QString& name) -> const WaypointLabel& {
        auto it = waypointLabels_.constFind(name);
        if (it == waypointLabels_.cend()) {
            WaypointLabel label;
            label.width = metrics.horizontalAdvance(name);
            QTextLayout layout(name, labelFont_);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(std::numeric_limits<int>::max() / 4);
            layout.endLayout();
            label.ascent = line.ascent();
            label.glyphs = layout.glyphRuns();
            it = waypointLabels_.insert(name, std::move(label));
        }
        return *it;
    };
    // The cached glyphs are those of the screen's font: another device (a printer page) lays
    // the names out for itself.
    const bool rasterGlyphs = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
    // The label font and pen are set once for the layer (the boxes and dots take their own pen
    // and brush and leave these as they were).
    painter.save();
    painter.setFont(labelFont_);
    painter.setPen(colors_.black);

    for (const OverlayNavigation::WaypointItem& item : items) {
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
        const QSizeF text = item.name.isEmpty() ? QSizeF(0, 0) : QSizeF(laidOut(item.name).width, lineHeight);
        const QRectF label(o, text);
        if (!needsToDrawRect(QRectF(p.x() - 4, p.y() - 4, (o.x() - p.x()) + text.width() + 8, text.height() + 8)))
            continue;

        if (hasIcon) {
            const QImage icon = navigation_->waypointIconImage(item.iconIndex);
            if (!icon.isNull())
                YUpPainter::drawImage(painter, p, icon);
        }

        const QPainterPath box = OSXUtil::bezierPathWithRoundedRect(label.adjusted(-2, -1, 2, 1), 2.5, 2.5);
        painter.fillPath(box, boxFill);
        if (isGoto || onGotoRoute)
            painter.strokePath(box, YUpPainter::pen(colors_.red, 2));
        else
            painter.strokePath(box, YUpPainter::pen(boxOutline, 1));

        navigation_->setWaypointHitRect(w, label);
        // Where drawLabel puts it (its baseline origin), in the state set above.
        if (!item.name.isEmpty() && rasterGlyphs) {
            const WaypointLabel& laid = laidOut(item.name);
            painter.save();
            painter.translate(o.x(), o.y() + descent);
            painter.scale(1, -1);
            for (const QGlyphRun& run : laid.glyphs)
                painter.drawGlyphRun(QPointF(0, -laid.ascent), run);
            painter.restore();
        } else if (!item.name.isEmpty()) {
            YUpPainter::drawText(painter, QPointF(o.x(), o.y() + descent), item.name);
        }

        const bool red = isGoto || onGotoRoute || (measure && w == hitWaypoint_);
        painter.fillPath(circle(p, 8), red ? colors_.red : colors_.green);
    }
    painter.restore();
}

} // namespace marlix
