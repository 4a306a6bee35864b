#pragma once
// One drawing request of the second engine: the view it is for, the chart projection and the
// scale. The map view makes one per display pass on the main thread; tile keys keep it and the
// features draw and hit-test with it on the tile threads.
//
// Threads: everything a tile thread needs is taken when the map is made, on the main thread —
// the projection snapshot the controller had published (every conversion of this request goes
// through it, so a scroll or zoom during the pass cannot mix two projections), its scale and the
// device pixel ratio of the view's screen. Afterwards the map is immutable and read from any
// thread; the view is only a weak reference (QPointer) for the main thread, never touched by
// tile threads.

#include "core/ChartProjection.h"
#include "core/S57Controller.h"
#include "engine/render/LatLon.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <memory>

namespace marlix {

// What decides where a position lands in a view: the scale, the chart size and the rotation
// (angle and centre). Two maps with equal keys draw features at the same points, so the feature
// caches and tile keys are filed by it.
struct ProjectionKey {
    unsigned scale = 0;
    double chartWidth = 0;
    double chartHeight = 0;
    float rotate = 0;
    double rotateX = 0;
    double rotateY = 0;

    static ProjectionKey of(const ChartProjection& projection);
    // "[scale][width x height][rotate @ (x, y)]" with the shortest exact decimal numbers.
    QString description() const;
    friend bool operator==(const ProjectionKey&, const ProjectionKey&) = default;
};

class Map {
public:
    // Main thread: reads the controller's published projection and the view's screen. A null
    // view draws at device pixel ratio 1.
    Map(QWidget* view, std::shared_ptr<S57Controller> s57Controller);

    // Main thread only.
    QWidget* view() const { return view_.data(); }
    const std::shared_ptr<S57Controller>& s57Controller() const { return s57Controller_; }
    // The snapshot this request converts through.
    const ChartProjection& projection() const { return *projection_; }
    // The chart scale denominator of the request.
    unsigned scale() const { return scale_; }
    double devicePixelRatio() const { return devicePixelRatio_; }
    const ProjectionKey& key() const { return key_; }

    // The whole-view point of a position: Mercator with the rotation, through the snapshot.
    QPointF pointOf(const LatLon& position) const;
    QPointF pointOf(const QPointF& lonLat) const;
    // The position (x longitude, y latitude) of a whole-view point, through the snapshot.
    QPointF positionOf(const QPointF& point) const;

private:
    QPointer<QWidget> view_;
    std::shared_ptr<S57Controller> s57Controller_;
    std::shared_ptr<const ChartProjection> projection_;
    unsigned scale_ = 0;
    double devicePixelRatio_ = 1;
    ProjectionKey key_;
};

} // namespace marlix

template <>
struct std::hash<marlix::ProjectionKey> {
    std::size_t operator()(const marlix::ProjectionKey& key) const noexcept;
};
