/*
 * Draws the part of a world picture that lies under a tile, as the backdrop for its charts.
 * prepare loads the picture once and must come before drawing, since drawCrop returns false
 * without one. The strand queue_ guards the picture pointer and the prepared flag, while loading
 * and drawing run on the calling thread.
 */
#include "engine/render/World.h"

#include "chartwindow/BaseChartModel.h"
#include "chartwindow/WorldPyramid.h"
#include "engine/render/Map.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QPainter>

namespace marlix {

World& World::shared()
{
    // Never deleted, so threads still drawing at exit keep a live object.
    static World* shared = new World([] { return BaseChartModel::baseChart()->pyramid(); });
    return *shared;
}

World::World(std::function<std::shared_ptr<WorldPyramid>()> load, std::shared_ptr<Executor> executor)
    : load_(std::move(load)), queue_("World", std::move(executor))
{
}

void World::prepare()
{
    if (queue_.sync([this] { return prepared_; }))
        return;
    // Loaded off the strand, so a slow load does not block the other calls.
    std::shared_ptr<WorldPyramid> picture = load_ ? load_() : nullptr;
    if (!picture)
        qCWarning(lcEngine) << "the world picture is missing: tiles get no quick image and so no charts";
    queue_.sync([&] {
        // Set even when the load gave nothing: a missing picture is not tried again.
        prepared_ = true;
        picture_ = std::move(picture);
    });
}

bool World::hasPicture()
{
    return queue_.sync([this] { return picture_ != nullptr; });
}

// Interpolates linearly between two opposite corners of the world, without clamping. kTop and
// kBottom count up from the picture's lower edge: ty = 1 gives row height - kTop, ty = 0 gives
// height - kBottom.
QPointF World::pixelOf(const Map& map, const QPointF& point, double height) const
{
    const QPointF c = map.pointOf(QPointF(-180, -60));
    const QPointF d = map.pointOf(QPointF(180, 75));
    const double tx = (point.x() - c.x()) / (d.x() - c.x());
    const double ty = (point.y() - c.y()) / (d.y() - c.y());
    return {kLeft + (kRight - kLeft) * tx, (height - kTop) + (kTop - kBottom) * (1 - ty)};
}

QPointF World::pixel(const Map& map, const QPointF& point)
{
    return queue_.sync([&] { return pixelOf(map, point, picture_ ? picture_->size().height() : 0); });
}

bool World::drawCrop(QPainter& painter, const Map& map, const QRectF& rect, const QRectF& target)
{
    // The source rectangle is worked out on the strand; the pyramid serves any thread, so the
    // drawing itself (and any decode it needs) runs outside.
    const auto [picture, source] = queue_.sync([&]() -> std::pair<std::shared_ptr<WorldPyramid>, QRectF> {
        if (!picture_)
            return {};
        const double height = picture_->size().height();
        // View y grows upwards, so the rectangle's largest y becomes the top of the crop; the
        // other way round the source would have negative height and fail isValid.
        const QPointF a = pixelOf(map, QPointF(rect.left(), rect.top() + rect.height()), height);
        const QPointF b = pixelOf(map, QPointF(rect.left() + rect.width(), rect.top()), height);
        return {picture_, QRectF(a, b)};
    });
    if (!picture || !source.isValid() || !source.intersects(QRectF(QPointF(0, 0), QSizeF(picture->size()))))
        return false;
    const double height = picture->size().height();
    const QRectF box(kLeft, height - kTop, kRight - kLeft, kTop - kBottom);
    const QRectF part = source.intersected(box);
    // Over the picture but outside its world box there is nothing to paint, yet the crop counts as
    // drawn.
    if (part.isEmpty())
        return true;
    // Shrinks the target in step with the clipped source: if 25 of 100 source pixels are cut off
    // at the left and the target is 200 wide, sx is 2 and drawing starts 50 further right, 150
    // wide.
    const double sx = target.width() / source.width();
    const double sy = target.height() / source.height();
    const QRectF into(target.x() + (part.x() - source.x()) * sx, target.y() + (part.y() - source.y()) * sy,
                      part.width() * sx, part.height() * sy);
    picture->draw(painter, into, part, WorldPyramid::Decode::onCaller);
    return true;
}

} // namespace marlix
