#pragma once
// The projection of one chart view: converts between geographic positions (x = longitude,
// y = latitude, degrees) and chart points (points of the whole Mercator world drawn at the
// view's scale, y northwards). Each chart view, the overview, the chart library and the second
// chart engine hold or share one. See ChartProjection.h for the plane, the precision and the
// accuracy.
//
// It can be rotated about a fixed geographic position (course-up display), and while a raster
// chart is attached positionToPoint/pointToPosition go through that chart's georeferencing;
// the mercator... conversions never do.
//
// Quirks callers rely on
//   - setScale() does not recompute the chart size: call chartSize() afterwards.
//   - Setting the rotation it already has does nothing (the raster state is not recomputed).
//   - Setting the rotation 0 keeps the old sine and cosine; no conversion uses them then.
//
// Threads
//   The setters run on one thread at a time (the main thread; they are serialised by a lock
//   all the same). Every change publishes a new immutable ChartProjection; the getters and the
//   conversions read the one last published and may be called from any thread. A conversion
//   on this object loads the published state once per call; a loop over many points should
//   take projection() once and convert through it (or use the span overloads).
//
// Standard library only.

#include "core/ChartProjection.h"
#include "core/NavMath.h"
#include "core/RasterGeoreference.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <span>

namespace marlix {

class S57Controller {
public:
    // The resolution asked for when the screen of the charts is unknown (dots per inch). The
    // chart-account facade holds no window in this program, so that is every screen.
    static constexpr unsigned kNoScreenDpi = 72;

    // `screenDpi`: the resolution of the screen the charts are shown on; the projection uses
    // at most 66 dpi. Scale 1:200000; the chart size is computed.
    explicit S57Controller(unsigned screenDpi = kNoScreenDpi);
    // A controller that answers from `state` (a snapshot another controller published): a
    // chart picture drawn on a worker converts through the view as it was when the picture was
    // asked for, whatever the view's own controller publishes meanwhile. Null: the defaults.
    explicit S57Controller(std::shared_ptr<const ChartProjection> state);
    // Detaches the raster chart first.
    ~S57Controller();
    S57Controller(const S57Controller&) = delete;
    S57Controller& operator=(const S57Controller&) = delete;

    // Instances made by the main interface are woken like the controllers; nothing to do.
    void awakeFromNib() {}

    // Recomputes the chart size from the scale and the resolution, stores and returns it.
    ChartSize chartSize();
    // The size last computed, without recomputing.
    ChartSize currentChartSize() const;

    // Chart scale denominator (1:n); must be positive.
    int scale() const;
    void setScale(int scale);

    // Rotation (degrees, counter-clockwise; 0 = north up).
    float rotate() const;
    void setRotate(float degrees);
    bool courseUp() const;
    void setCourseUp(bool on);
    // The centre of rotation becomes the unrotated chart point of `position`, so the chart
    // always turns about that geographic position.
    void setRotatePosition(const NavPoint& position);
    NavPoint rotatePoint() const;

    unsigned dpi() const;
    float value85() const;

    // The attached raster chart (null when none). Attaching passes it the rotation, drops its
    // cached turn and computes the raster state; null detaches.
    std::shared_ptr<RasterGeoreference> bsbChart() const;
    void setBSBChart(std::shared_ptr<RasterGeoreference> chart);
    // Recomputes the raster state from the attached chart (nothing without one).
    void calcBSBScale();
    BSBScale bsbScale() const;

    // The published state, for readers that convert many points.
    std::shared_ptr<const ChartProjection> projection() const;
    // The published state's plane (ChartProjection::generation).
    std::uint64_t generation() const { return current_.load()->generation; }

    // Through the raster chart when one is attached, else Mercator.
    NavPoint pointToPosition(const NavPoint& point) const;
    NavPoint positionToPoint(const NavPoint& position) const;
    void positionsToPoints(std::span<const NavPoint> in, std::span<NavPoint> out) const;
    void pointsToPositions(std::span<const NavPoint> in, std::span<NavPoint> out) const;
    // Mercator (with the rotation), raster chart or not.
    NavPoint mercatorPositionToPoint(const NavPoint& position) const;
    NavPoint mercatorPointToPosition(const NavPoint& point) const;
    // Through the raster chart; (-10000, -10000) when none is attached or it converts nothing.
    NavPoint bsbPositionToPoint(const NavPoint& position) const;
    NavPoint bsbPointToPosition(const NavPoint& point) const;

private:
    // Copies the published state, lets `change` edit the copy, publishes it. Under the lock.
    template <typename Change>
    void update(Change&& change);

    std::mutex writeMutex_;
    std::atomic<std::shared_ptr<const ChartProjection>> current_;
};

} // namespace marlix
