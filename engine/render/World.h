#pragma once
// The world background picture under the second engine's tiles: "world.jpg", the picture the
// first engine's world base chart shows, drawn from the pyramid BaseChartModel keeps (one copy of
// the decoded tiles for both engines, at the level each tile's scale needs; never the whole
// picture). Tiles crop from it; what lies outside its box (longitude −180 to 180, latitude −60 to
// 75) stays transparent.
//
// The box in picture points from the lower left: left 216, bottom 270, right 8045, top 4445.
//
// Threads: the pyramid is taken on the main thread (`prepare`, from the first display pass: the
// first engine's model is main-thread only); the crops run on the tile threads, which decode the
// pyramid tiles they miss themselves. A tile rendered before the pyramid is taken gets no quick
// image that pass.

#include "engine/render/Executor.h"

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>

class QPainter;

namespace marlix {

class Map;
class WorldPyramid;

class World {
public:
    static constexpr double kLeft = 216;
    static constexpr double kBottom = 270;
    static constexpr double kRight = 8045;
    static constexpr double kTop = 4445;

    // The picture of the first engine's world base chart; made on first use, never freed.
    static World& shared();

    // `load` gives the picture's pyramid (main thread, once); null leaves the world without one.
    explicit World(std::function<std::shared_ptr<WorldPyramid>()> load, std::shared_ptr<Executor> executor = nullptr);
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Main thread: takes the pyramid at the first call.
    void prepare();
    bool hasPicture();

    // The picture pixel (rows counted from the top) under a whole-view point of `map`.
    QPointF pixel(const Map& map, const QPointF& point);

    // Draws the part of the picture under `rect` (whole-view points, y up) scaled into `target`
    // (the painter's own coordinates, y down); false, drawing nothing, without a picture or when
    // that part lies wholly outside the picture.
    bool drawCrop(QPainter& painter, const Map& map, const QRectF& rect, const QRectF& target);

private:
    QPointF pixelOf(const Map& map, const QPointF& point, double height) const;

    std::function<std::shared_ptr<WorldPyramid>()> load_;
    Strand queue_;
    // Strand only.
    bool prepared_ = false;
    std::shared_ptr<WorldPyramid> picture_;
};

} // namespace marlix
