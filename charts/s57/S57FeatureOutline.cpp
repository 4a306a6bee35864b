// Outlines of features in chart points (Qt paths).
#include "core/ChartProjection.h"
#include "core/S57Controller.h"
#include "platform/ConcurrentQueue.h"
#include "platform/PathCut.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Depth.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57FeatureSpatial.h"
#include "charts/s57/S57Vector.h"

#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace marlix {

namespace {

QPointF chartPoint(const ChartProjection& projection, const S57Coordinate& coordinate)
{
    const NavPoint point = coordinate.hasPosition()
                               ? projection.positionToPoint(coordinate.positionOnGPS(), coordinate.mercatorLatitude())
                               : projection.positionToPoint(coordinate.positionOnGPS());
    return {point.x, point.y};
}

} // namespace

void S57FeatureSpatial::buildEdgePath(PathCut::PolylineBuilder& path, const ChartProjection& projection, bool moveFirst,
                                      const EdgeVectors& nodes) const
{
    if (!nodes.edge)
        return;
    if (nodes.beginNode) {
        const QPointF begin = chartPoint(projection, nodes.beginNode->s57Coordinates().front());
        if (moveFirst)
            path.moveTo(begin);
        else
            path.lineTo(begin);
    }
    if (path.elementCount() == 0)
        return;
    const std::vector<S57Coordinate>& coordinates = nodes.edge->s57Coordinates();
    if (orient_ == reverse) {
        for (auto it = coordinates.rbegin(); it != coordinates.rend(); ++it)
            path.lineTo(chartPoint(projection, *it));
    } else {
        for (const S57Coordinate& coordinate : coordinates)
            path.lineTo(chartPoint(projection, coordinate));
    }
    if (nodes.endNode)
        path.lineTo(chartPoint(projection, nodes.endNode->s57Coordinates().front()));
}

QPainterPath S57Feature::buildEdgePath(const S57ChartItems& cell, const S57Controller& projection) const
{
    // One published state for every point: the controller would load it once per point.
    const std::shared_ptr<const ChartProjection> state = projection.projection();
    return buildEdgePath(cell, *state);
}

QPainterPath S57Feature::buildEdgePath(const S57ChartItems& cell, const ChartProjection& projection) const
{
    if (geometry_ != area && geometry_ != line) {
        QPainterPath empty;
        empty.setFillRule(Qt::WindingFill);
        return empty;
    }
    // Each drawing thread keeps its builder and look-up list from outline to outline (their room
    // is reused, the path's own is reserved once), so an outline allocates its path and nothing else.
    struct Scratch {
        PathCut::PolylineBuilder path;
        std::vector<S57FeatureSpatial::EdgeVectors> edges;
        bool clean = true;
    };
    thread_local Scratch scratch;
    // Another outline's leftovers, if a build before this one threw.
    if (!scratch.clean)
        scratch = Scratch();
    scratch.clean = false;
    scratch.edges.clear();
    PathCut::PolylineBuilder& path = scratch.path;
    path.setFillRule(Qt::WindingFill);
    qsizetype points = 0;
    for (const S57FeatureSpatial& spatial : spatials_) {
        const S57FeatureSpatial::EdgeVectors& nodes = scratch.edges.emplace_back(spatial.edgeVectors(cell));
        if (nodes.edge)
            points += static_cast<qsizetype>(nodes.edge->s57Coordinates().size()) + (nodes.beginNode ? 1 : 0) +
                      (nodes.endNode ? 1 : 0);
    }
    path.reserve(points);
    if (geometry_ == area) {
        bool moveNext = true;
        const S57Vector* ringStart = nullptr;
        for (std::size_t i = 0; i < spatials_.size(); ++i) {
            const S57FeatureSpatial::EdgeVectors& nodes = scratch.edges[i];
            if (moveNext)
                ringStart = nodes.beginNode;
            spatials_[i].buildEdgePath(path, projection, moveNext, nodes);
            // The ring closes at the edge that ends where its first edge began.
            moveNext = ringStart && nodes.endNode == ringStart;
        }
    } else {
        for (std::size_t i = 0; i < spatials_.size(); ++i)
            spatials_[i].buildEdgePath(path, projection, true, scratch.edges[i]);
    }
    QPainterPath outline = path.take();
    scratch.clean = true;
    // A coastline of a large cell would otherwise hold its room on every thread for good.
    constexpr qsizetype kKeptPoints = 1 << 12;
    if (points > kKeptPoints)
        scratch = Scratch();
    return outline;
}

namespace {

// A path as the drawing threads read it: its bounds worked out now, kept inside the path (which
// every copy shares), so no reader writes them.
std::shared_ptr<const QPainterPath> keptPath(QPainterPath path)
{
    path.boundingRect();
    path.controlPointRect();
    return std::make_shared<const QPainterPath>(std::move(path));
}

} // namespace

QPainterPath S57Feature::edgePath(const S57ChartItems& cell, const S57Controller& projection)
{
    return edgePath(cell, *projection.projection());
}

QPainterPath S57Feature::edgePath(const S57ChartItems& cell, const ChartProjection& projection)
{
    if (const std::shared_ptr<const Drawing> kept = drawing(projection.generation); kept && kept->outline)
        return *kept->outline;
    const std::shared_ptr<const QPainterPath> outline = keptPath(buildEdgePath(cell, projection));
    publish(projection.generation, [&outline](Drawing& d) {
        if (!d.outline)
            d.outline = outline;
    });
    return *outline;
}

namespace {

constexpr std::size_t kOutlineSlice = 64;

// Runs `build(first, last)` over [0, count) in slices of kOutlineSlice on `queue`'s workers and
// returns once every slice is done; a slice the queue refuses (quitting) runs here. The workers
// may read what the caller owns: the caller waits for them without serving its main queue, so
// nothing changes under them. A slice that throws is counted done (the queue logs it) and leaves
// its results empty for the caller to make again.
void buildInSlices(std::size_t count, ConcurrentQueue& queue, const std::function<void(std::size_t, std::size_t)>& build)
{
    struct Job {
        std::mutex mutex;
        std::condition_variable done;
        std::size_t remaining = 0;
    };
    const auto job = std::make_shared<Job>();
    const std::size_t slices = (count + kOutlineSlice - 1) / kOutlineSlice;
    job->remaining = slices;
    const auto run = [job, &build](std::size_t first, std::size_t last) {
        struct Done {
            Job& job;
            ~Done()
            {
                std::lock_guard lock(job.mutex);
                if (--job.remaining == 0)
                    job.done.notify_all();
            }
        } done{*job};
        build(first, last);
    };
    for (std::size_t slice = 0; slice < slices; ++slice) {
        const std::size_t first = slice * kOutlineSlice;
        const std::size_t last = std::min(count, first + kOutlineSlice);
        if (queue.async([run, first, last] { run(first, last); }))
            continue;
        try {
            run(first, last);
        } catch (...) {
        }
    }
    std::unique_lock lock(job->mutex);
    job->done.wait(lock, [&job] { return job->remaining == 0; });
}

} // namespace

void S57Feature::buildEdgePaths(const S57ChartItems& cell, const std::vector<std::shared_ptr<S57Feature>>& features,
                                const S57Controller& projection, ConcurrentQueue* queue,
                                const std::function<bool()>& stopping)
{
    const std::shared_ptr<const ChartProjection> state = projection.projection();
    std::vector<S57Feature*> missing;
    for (const std::shared_ptr<S57Feature>& feature : features) {
        if (feature && !feature->hasEdgePath(state->generation))
            missing.push_back(feature.get());
    }
    if (missing.empty())
        return;
    if (!queue || missing.size() < kParallelOutlines) {
        for (S57Feature* feature : missing) {
            if (stopping && stopping())
                return;
            feature->edgePath(cell, *state);
        }
        return;
    }
    // Each slice makes and keeps its own features' outlines (a feature's record is published
    // whole), and a slice begun after a stop makes none.
    buildInSlices(missing.size(), *queue, [&](std::size_t first, std::size_t last) {
        if (stopping && stopping())
            return;
        for (std::size_t i = first; i < last; ++i)
            missing[i]->edgePath(cell, *state);
    });
}

std::shared_ptr<const PathCut::Spans> S57Feature::edgeSpans(const S57ChartItems& cell, const S57Controller& projection)
{
    const std::shared_ptr<const ChartProjection> state = projection.projection();
    if (const std::shared_ptr<const Drawing> kept = drawing(state->generation); kept && kept->spans)
        return kept->spans;
    const QPainterPath outline = edgePath(cell, *state);
    auto spans = std::make_shared<const PathCut::Spans>(outline);
    std::shared_ptr<const PathCut::Spans> made;
    publish(state->generation, [&](Drawing& d) {
        if (!d.outline)
            d.outline = keptPath(outline);
        if (!d.spans)
            d.spans = spans;
        made = d.spans;
    });
    return made;
}

namespace {

// `path` scaled by `factor`, each run of points closer than `tolerance` to the last one kept
// thinned to its last point (every subpath keeps its first and last points, so rings stay
// closed). A copy at the overview's sixteenth kept every vertex of the full outline: a cell's
// coastline holds dozens a pixel there, and its copies were the overview's largest memory.
QPainterPath thinnedScaled(const QPainterPath& path, double factor, double tolerance)
{
    // First which points stay, so that the copy is made at its size (a path grown a point at a
    // time holds up to twice its room).
    const double least = tolerance * tolerance;
    const int count = path.elementCount();
    std::vector<char> keep(std::size_t(count), 0);
    int kept = 0;
    QPointF last;
    int skipped = -1;
    const auto flush = [&] {
        if (skipped >= 0) {
            keep[std::size_t(skipped)] = 1;
            ++kept;
        }
        skipped = -1;
    };
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p(e.x * factor, e.y * factor);
        if (e.type == QPainterPath::LineToElement) {
            const QPointF d = p - last;
            if (d.x() * d.x() + d.y() * d.y() < least) {
                skipped = i;
                continue;
            }
            skipped = -1;
        } else {
            flush();
        }
        keep[std::size_t(i)] = 1;
        ++kept;
        if (e.type == QPainterPath::MoveToElement || e.type == QPainterPath::LineToElement)
            last = p;
        else if (e.type == QPainterPath::CurveToElement && i + 2 < count)
            last = QPointF(path.elementAt(i + 2).x * factor, path.elementAt(i + 2).y * factor);
    }
    flush();
    QPainterPath out;
    out.reserve(kept);
    for (int i = 0; i < count; ++i) {
        if (!keep[std::size_t(i)])
            continue;
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p(e.x * factor, e.y * factor);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            out.moveTo(p);
            break;
        case QPainterPath::LineToElement:
            out.lineTo(p);
            break;
        case QPainterPath::CurveToElement:
            if (i + 2 < count) {
                const QPainterPath::Element c2 = path.elementAt(i + 1), to = path.elementAt(i + 2);
                out.cubicTo(p, QPointF(c2.x * factor, c2.y * factor), QPointF(to.x * factor, to.y * factor));
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return out;
}

} // namespace

QPainterPath S57Feature::scaledEdgePath(const S57ChartItems& cell, const S57Controller& projection, double factor)
{
    const std::shared_ptr<const ChartProjection> state = projection.projection();
    const std::shared_ptr<const Drawing> kept = drawing(state->generation);
    if (kept && kept->scaled && kept->scaledFactor == factor)
        return *kept->scaled;
    // An outline let go while far from the chart's view is not kept again for its copy.
    const QPainterPath path = kept && kept->outline ? *kept->outline : buildEdgePath(cell, *state);
    QPainterPath copy = thinnedScaled(path, factor, kScaledTolerance);
    copy.setFillRule(Qt::WindingFill);
    const std::shared_ptr<const QPainterPath> made = keptPath(std::move(copy));
    publish(state->generation, [&](Drawing& d) {
        d.scaled = made;
        d.scaledFactor = factor;
    });
    return *made;
}

void S57Feature::buildScaledEdgePaths(const std::vector<CellFeature>& features, const S57Controller& projection,
                                      double factor, ConcurrentQueue* queue)
{
    const std::shared_ptr<const ChartProjection> state = projection.projection();
    std::vector<CellFeature> missing;
    for (const CellFeature& item : features) {
        if (item.cell && item.feature && !item.feature->hasScaledEdgePath(state->generation, factor))
            missing.push_back(item);
    }
    if (missing.empty())
        return;
    if (!queue || missing.size() < kParallelOutlines) {
        for (const CellFeature& item : missing)
            item.feature->scaledEdgePath(*item.cell, projection, factor);
        return;
    }
    // As scaledEdgePath makes and keeps each (a feature's record is published whole): from the
    // kept outline where there is one, else from one built for the copy alone and not kept.
    buildInSlices(missing.size(), *queue, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            missing[i].feature->scaledEdgePath(*missing[i].cell, projection, factor);
    });
}

std::shared_ptr<const S57Feature::DepthPoints> S57Feature::depthPoints(const std::vector<S57Depth>& depths,
                                                                       const S57Controller& projection)
{
    const std::shared_ptr<const ChartProjection> state = projection.projection();
    const std::shared_ptr<const Drawing> kept = drawing(state->generation);
    // A node changed since (an update applied to a loaded cell) is projected again.
    if (kept && kept->depths && kept->depths->points.size() == depths.size())
        return kept->depths;
    auto made = std::make_shared<DepthPoints>();
    std::vector<NavPoint>& points = made->points;
    points.reserve(depths.size());
    for (const S57Depth& depth : depths)
        points.push_back(depth.hasPosition() ? state->positionToPoint(depth.positionOnGPS(), depth.mercatorLatitude())
                                             : state->positionToPoint(depth.positionOnGPS()));
    std::vector<DepthRun>& runs = made->runs;
    runs.reserve((points.size() + kDepthRun - 1) / kDepthRun);
    for (std::size_t i = 0; i < points.size(); i += kDepthRun) {
        DepthRun& run = runs.emplace_back();
        run.finite = true;
        const std::size_t end = std::min(points.size(), i + kDepthRun);
        for (std::size_t j = i; j < end; ++j) {
            const NavPoint& point = points[j];
            run.finite = std::isfinite(point.x) && std::isfinite(point.y);
            if (!run.finite)
                break;
            if (j == i) {
                run.left = run.right = point.x;
                run.bottom = run.top = point.y;
            } else {
                run.left = std::min(run.left, point.x), run.bottom = std::min(run.bottom, point.y);
                run.right = std::max(run.right, point.x), run.top = std::max(run.top, point.y);
            }
        }
    }
    std::shared_ptr<const DepthPoints> result = std::move(made);
    publish(state->generation, [&result](Drawing& d) { d.depths = result; });
    return result;
}

std::optional<NavPoint> S57Feature::anchorPoint(const S57Controller& projection)
{
    const std::shared_ptr<const ChartProjection> state = projection.projection();
    if (const std::shared_ptr<const Drawing> kept = drawing(state->generation); kept && kept->anchorPoint)
        return *kept->anchorPoint;
    std::optional<NavPoint> point;
    if (anchor_)
        point = state->positionToPoint(NavPoint{anchor_->longitude(), anchor_->latitude()});
    publish(state->generation, [&point](Drawing& d) { d.anchorPoint = point; });
    return point;
}

} // namespace marlix
