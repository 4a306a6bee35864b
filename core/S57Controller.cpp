/*
 * Keeps a view's projection as an immutable snapshot behind an atomic pointer. Setters pass a
 * small edit to update(), which copies the current snapshot under a lock, applies the edit and
 * publishes the copy. Getters and conversions load the pointer without taking that lock, so a
 * snapshot a reader holds keeps its values while later ones are published. Snapshots share the
 * raster chart by pointer, and a rotation change is passed on to that chart object too.
 */
#include "core/S57Controller.h"

#include <atomic>
#include <cmath>
#include <utility>

namespace marlix {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

// The planes of every controller of the process, numbered as they are published.
std::uint64_t nextGeneration()
{
    // Numbering starts at 1 and is shared by all controllers, so planes of different views do not
    // get the same number. Relaxed order is enough because only uniqueness matters.
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

S57Controller::S57Controller(unsigned screenDpi)
{
    auto p = std::make_shared<ChartProjection>();
    p->dpi = screenDpi <= ChartProjection::kMaxDpi ? screenDpi : ChartProjection::kMaxDpi;
    p->value85 = ChartProjection::kValue85;
    p->scale = ChartProjection::kDefaultScale;
    p->chartSize = ChartProjection::chartSizeFor(p->dpi, p->scale);
    p->generation = nextGeneration();
    current_.store(std::move(p));
}

S57Controller::S57Controller(std::shared_ptr<const ChartProjection> state)
{
    // A state handed in keeps its generation, so it still counts as the plane it was taken from;
    // only the defaults built here get a new number.
    if (!state) {
        auto p = std::make_shared<ChartProjection>();
        p->chartSize = ChartProjection::chartSizeFor(p->dpi, p->scale);
        p->generation = nextGeneration();
        state = std::move(p);
    }
    current_.store(std::move(state));
}

S57Controller::~S57Controller()
{
    // Publishes a state without the chart; a snapshot still held elsewhere keeps its own reference
    // to it.
    setBSBChart(nullptr);
}

template <typename Change>
void S57Controller::update(Change&& change)
{
    // The lock spans the read, the edit and the store, so two setters cannot lose each other's
    // change. It is not recursive: an edit must not call a setter of the same controller.
    std::lock_guard lock(writeMutex_);
    const std::shared_ptr<const ChartProjection> current = current_.load();
    auto next = std::make_shared<ChartProjection>(*current);
    // An edit that answers false drops the copy, and the published state stays the same object.
    if (!change(*next))
        return;
    if (!next->samePlane(*current))
        next->generation = nextGeneration();
    current_.store(std::move(next));
}

std::shared_ptr<const ChartProjection> S57Controller::projection() const
{
    return current_.load();
}

ChartSize S57Controller::chartSize()
{
    ChartSize size;
    update([&size](ChartProjection& p) {
        p.chartSize = ChartProjection::chartSizeFor(p.dpi, p.scale);
        size = p.chartSize;
        return true;
    });
    return size;
}

ChartSize S57Controller::currentChartSize() const
{
    return current_.load()->chartSize;
}

int S57Controller::scale() const
{
    return current_.load()->scale;
}

void S57Controller::setScale(int scale)
{
    update([scale](ChartProjection& p) {
        p.scale = scale;
        return true;
    });
}

float S57Controller::rotate() const
{
    return current_.load()->rotate;
}

void S57Controller::setRotate(float degrees)
{
    update([degrees](ChartProjection& p) {
        if (degrees == p.rotate)
            return false;
        p.rotate = degrees;
        if (degrees != 0.0f) {
            // For 90 degrees phi is 270 degrees in radians: s is -1 and c about 0, so sinphi holds
            // 1 and -1.
            const float phi = static_cast<float>((360.0 - degrees) * kDegreesToRadians);
            const float s = sinf(phi);
            const float c = cosf(phi);
            p.cosphi[0] = c;
            p.cosphi[1] = c;
            p.sinphi[0] = -s;
            p.sinphi[1] = s;
        }
        if (p.bsbChart) {
            p.bsbChart->setRotate(degrees);
            p.computeBSBScale();
        }
        return true;
    });
}

bool S57Controller::courseUp() const
{
    return current_.load()->courseUp;
}

void S57Controller::setCourseUp(bool on)
{
    update([on](ChartProjection& p) {
        p.courseUp = on;
        return true;
    });
}

void S57Controller::setRotatePosition(const NavPoint& position)
{
    update([&position](ChartProjection& p) {
        // Converted without the turn, since the present rotation would otherwise shift the new
        // centre. The point is worked out once, at the scale now in force; setScale() does not
        // move it.
        p.rotatePoint = p.unrotatedPositionToPoint(position);
        return true;
    });
}

NavPoint S57Controller::rotatePoint() const
{
    return current_.load()->rotatePoint;
}

unsigned S57Controller::dpi() const
{
    return current_.load()->dpi;
}

float S57Controller::value85() const
{
    return current_.load()->value85;
}

std::shared_ptr<RasterGeoreference> S57Controller::bsbChart() const
{
    return current_.load()->bsbChart;
}

void S57Controller::setBSBChart(std::shared_ptr<RasterGeoreference> chart)
{
    update([&chart](ChartProjection& p) {
        if (!chart && !p.bsbChart)
            return false;
        p.bsbChart = std::move(chart);
        if (!p.bsbChart) {
            p.bsbScale = BSBScale{};
            return true;
        }
        p.bsbChart->setRotate(p.rotate);
        // The chart's setRotate drops the cached turn only when the angle changes, so a chart
        // already at this angle needs the explicit reset.
        p.bsbChart->resetAngleTransform();
        p.computeBSBScale();
        return true;
    });
}

void S57Controller::calcBSBScale()
{
    update([](ChartProjection& p) {
        if (!p.bsbChart)
            return false;
        p.computeBSBScale();
        return true;
    });
}

BSBScale S57Controller::bsbScale() const
{
    return current_.load()->bsbScale;
}

NavPoint S57Controller::pointToPosition(const NavPoint& point) const
{
    return current_.load()->pointToPosition(point);
}

NavPoint S57Controller::positionToPoint(const NavPoint& position) const
{
    return current_.load()->positionToPoint(position);
}

void S57Controller::positionsToPoints(std::span<const NavPoint> in, std::span<NavPoint> out) const
{
    // One load serves the whole span, so all its points go through the same state even if a setter
    // publishes meanwhile.
    current_.load()->positionsToPoints(in, out);
}

void S57Controller::pointsToPositions(std::span<const NavPoint> in, std::span<NavPoint> out) const
{
    current_.load()->pointsToPositions(in, out);
}

NavPoint S57Controller::mercatorPositionToPoint(const NavPoint& position) const
{
    return current_.load()->mercatorPositionToPoint(position);
}

NavPoint S57Controller::mercatorPointToPosition(const NavPoint& point) const
{
    return current_.load()->mercatorPointToPosition(point);
}

NavPoint S57Controller::bsbPositionToPoint(const NavPoint& position) const
{
    return current_.load()->bsbPositionToPoint(position);
}

NavPoint S57Controller::bsbPointToPosition(const NavPoint& point) const
{
    return current_.load()->bsbPointToPosition(point);
}

} // namespace marlix
