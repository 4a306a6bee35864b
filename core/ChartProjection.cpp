// Notation
//   lon, lat    position (degrees); x = lon, y = lat in NavPoint
//   x, y        chart point (points), y northwards
//   W, H        chartSize.width, chartSize.height
//   u           lon as a fraction of the width, (lon + 180) / 360
//   a           lat in radians, rounded to float
//   m           Mercator ordinate ln(1/cos a + tan a), float
//   rx, ry      rotatePoint
//   c, s        cosphi[i], sinphi[i]: cos and sin of (360 - rotate); i = 1 forward, 0 back
//
// The turn about (rx, ry) is x' = rx + c(x - rx) + s(y - ry), y' = ry + c(y - ry) - s(x - rx).
// It is computed as a turn about the origin, rounded to float, plus the double offset
// ((1 - c) rx - s ry, (1 - c) ry + s rx). With s = sinphi[1] = sin(360 - rotate) it turns the
// plane counter-clockwise by `rotate`; with sinphi[0] = -sinphi[1] the same formula turns it
// back, so a point comes back to itself up to the float rounding.

#include "core/ChartProjection.h"
#include "core/NoPosition.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace marlix {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr float kPiFloat = 3.1415927f;

} // namespace

PlaneRotation PlaneRotation::byDegrees(double degrees)
{
    const double r = degrees * (M_PI / 180.0);
    const double c = std::cos(r);
    const double s = std::sin(r);
    return PlaneRotation{c, s, -s, c};
}

ChartSize ChartProjection::chartSizeFor(unsigned dpi, int scale)
{
    const float d = static_cast<float>(dpi);
    const float n = static_cast<float>(scale);
    const float width = d * kEquatorInches / n;
    const float height = d * kMeridianInches / n;
    return {static_cast<double>(width), static_cast<double>(height)};
}

NavPoint ChartProjection::turn(const NavPoint& p, float c, float s) const
{
    const double cd = c;
    const double sd = s;
    const float tx = static_cast<float>(cd * p.x + sd * p.y);
    const float ty = static_cast<float>(cd * p.y - sd * p.x);
    const double oneMinusC = static_cast<double>(1.0f - c);
    return {static_cast<double>(tx) + oneMinusC * rotatePoint.x - sd * rotatePoint.y,
            static_cast<double>(ty) + oneMinusC * rotatePoint.y + sd * rotatePoint.x};
}

float ChartProjection::mercatorLatitude(double latitude)
{
    const float a = static_cast<float>(latitude * kDegreesToRadians);
    return logf(1.0f / cosf(a) + tanf(a));
}

NavPoint ChartProjection::unrotatedPoint(const NavPoint& position, float m) const
{
    const double u = (position.x + 180.0) / 360.0;
    const double y0 = static_cast<double>(m / value85 + 1.0f);
    return {u * chartSize.width, y0 * chartSize.height * 0.5};
}

NavPoint ChartProjection::unrotatedPositionToPoint(const NavPoint& position) const
{
    return unrotatedPoint(position, mercatorLatitude(position.y));
}

NavPoint ChartProjection::positionToPoint(const NavPoint& position, float m) const
{
    if (bsbChart)
        return positionToPoint(position);
    const NavPoint p = unrotatedPoint(position, m);
    return rotate == 0.0f ? p : turn(p, cosphi[1], sinphi[1]);
}

NavPoint ChartProjection::mercatorPositionToPoint(const NavPoint& position) const
{
    const NavPoint p = unrotatedPositionToPoint(position);
    if (rotate == 0.0f)
        return p;
    return turn(p, cosphi[1], sinphi[1]);
}

NavPoint ChartProjection::mercatorPointToPosition(const NavPoint& point) const
{
    const NavPoint p = rotate == 0.0f ? point : turn(point, cosphi[0], sinphi[0]);
    const double lon = p.x / chartSize.width * 360.0 - 180.0;
    const float t = static_cast<float>((2.0 * p.y / chartSize.height - 1.0) * static_cast<double>(value85));
    const float lat = atanf(sinhf(t)) * 180.0f / kPiFloat;
    return {lon, static_cast<double>(lat)};
}

namespace {

// The georeferencing polynomials are fitted to reference points on the chart's image and answer
// positions that do not exist far from it (a latitude of 129 degrees beside a Hawaiian chart):
// only a pixel on the image, or within kRasterMargin pixels of it, is converted through them.
constexpr double kRasterMargin = 1.0;

bool onImage(const RasterGeoreference& chart, const NavPoint& pixel)
{
    const RasterSize size = chart.size();
    return pixel.x >= -kRasterMargin && pixel.y >= -kRasterMargin && pixel.x <= size.width - 1.0 + kRasterMargin
           && pixel.y <= size.height - 1.0 + kRasterMargin;
}

// A position far from the chart can fold back onto the image through a polynomial of order 2
// or 3: it must also lie near the chart, within the box of its corner positions widened by
// that box's own span on every side (a skewed chart's other corners lie inside that).
bool nearChart(const RasterGeoreference& chart, const NavPoint& position)
{
    const NavPoint a = chart.originOnGPSPosition();
    const NavPoint b = chart.extentOnGPSPosition();
    if (!isKnown(a) || !isKnown(b))
        return true;
    const double spanX = std::fabs(a.x - b.x), spanY = std::fabs(a.y - b.y);
    return position.x >= std::min(a.x, b.x) - spanX && position.x <= std::max(a.x, b.x) + spanX
           && position.y >= std::min(a.y, b.y) - spanY && position.y <= std::max(a.y, b.y) + spanY;
}

} // namespace

NavPoint ChartProjection::bsbPositionToPoint(const NavPoint& position) const
{
    if (!bsbChart || !bsbScale.usable)
        return noPosition<NavPoint>();
    if (!nearChart(*bsbChart, position))
        return noPosition<NavPoint>();
    const NavPoint pixel = bsbChart->positionToPoint(position);
    // A chart without georeferencing has no pixel for anything; the origin plus a scaled
    // (-10000, -10000) would be a point on the chart that means nothing.
    if (!isKnown(pixel) || !onImage(*bsbChart, pixel))
        return noPosition<NavPoint>();
    const NavPoint q = bsbScale.positionToPointTransform.apply(pixel);
    const double k = bsbScale.scale;
    return {bsbScale.originOnChartPoint.x + k * q.x, bsbScale.originOnChartPoint.y + k * q.y};
}

NavPoint ChartProjection::bsbPointToPosition(const NavPoint& point) const
{
    if (!bsbChart || !bsbScale.usable)
        return noPosition<NavPoint>();
    const double k = bsbScale.scale;
    const NavPoint q{(point.x - bsbScale.originOnChartPoint.x) / k, (point.y - bsbScale.originOnChartPoint.y) / k};
    const NavPoint pixel = bsbScale.pointToPositionTransform.apply(q);
    if (!onImage(*bsbChart, pixel))
        return noPosition<NavPoint>();
    return bsbChart->pointToPosition(pixel);
}

bool ChartProjection::bsbConverts() const
{
    // The chart lies on the plane by its corner positions, which only a georeferenced, loaded
    // chart knows: beside such a chart the plane is Mercator.
    return bsbChart && bsbScale.usable && isKnown(bsbChart->originOnGPSPosition());
}

NavPoint ChartProjection::pointToPosition(const NavPoint& point) const
{
    if (!bsbChart)
        return mercatorPointToPosition(point);
    const NavPoint position = bsbPointToPosition(point);
    return isKnown(position) || !bsbConverts() ? position : mercatorPointToPosition(point);
}

NavPoint ChartProjection::positionToPoint(const NavPoint& position) const
{
    if (!bsbChart)
        return mercatorPositionToPoint(position);
    const NavPoint point = bsbPositionToPoint(position);
    return isKnown(point) || !bsbConverts() ? point : mercatorPositionToPoint(position);
}

void ChartProjection::positionsToPoints(std::span<const NavPoint> in, std::span<NavPoint> out) const
{
    assert(in.size() == out.size());
    const std::size_t n = std::min(in.size(), out.size());
    if (bsbChart) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = positionToPoint(in[i]);
    } else if (rotate == 0.0f) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = unrotatedPositionToPoint(in[i]);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = turn(unrotatedPositionToPoint(in[i]), cosphi[1], sinphi[1]);
    }
}

void ChartProjection::pointsToPositions(std::span<const NavPoint> in, std::span<NavPoint> out) const
{
    assert(in.size() == out.size());
    const std::size_t n = std::min(in.size(), out.size());
    for (std::size_t i = 0; i < n; ++i)
        out[i] = pointToPosition(in[i]);
}

void ChartProjection::computeBSBScale()
{
    if (!bsbChart)
        return;
    BSBScale next;
    next.originOnChartPoint = mercatorPositionToPoint(bsbChart->originOnGPSPosition());
    next.extentOnChartPoint = mercatorPositionToPoint(bsbChart->extentOnGPSPosition());

    const float dx = std::fabs(static_cast<float>(next.originOnChartPoint.x - next.extentOnChartPoint.x)) + 1.0f;
    const float dy = std::fabs(static_cast<float>(next.originOnChartPoint.y - next.extentOnChartPoint.y)) + 1.0f;
    const NavPoint r = bsbChart->rotatedPoint({dx, dy});
    const RasterSize size = bsbChart->size();

    // An image without pixels has no scale (the ratios would divide by zero): such a chart
    // converts nothing rather than sending every point to infinity.
    if (size.width > 0.0 && size.height > 0.0) {
        next.scale = static_cast<float>(std::fabs(r.x) / size.width + std::fabs(r.y) / size.height) * 0.5f;
        next.usable = std::isfinite(next.scale) && next.scale > 0.0f;
    }
    if (!next.usable)
        next.scale = 0.0f;

    const double angle = bsbChart->angle();
    next.positionToPointTransform = PlaneRotation::byDegrees(NavMath::fixBearing(angle + rotate));
    next.pointToPositionTransform = PlaneRotation::byDegrees(NavMath::fixBearing(360.0 - angle - rotate));
    bsbScale = next;
}

} // namespace marlix

namespace marlix {

namespace {

bool samePoint(const NavPoint& a, const NavPoint& b)
{
    return a.x == b.x && a.y == b.y;
}

bool sameRotation(const PlaneRotation& a, const PlaneRotation& b)
{
    return a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22;
}

} // namespace

bool ChartProjection::samePlane(const ChartProjection& other) const
{
    return scale == other.scale && chartSize.width == other.chartSize.width
           && chartSize.height == other.chartSize.height && dpi == other.dpi && value85 == other.value85
           && rotate == other.rotate && samePoint(rotatePoint, other.rotatePoint) && cosphi[0] == other.cosphi[0]
           && cosphi[1] == other.cosphi[1] && sinphi[0] == other.sinphi[0] && sinphi[1] == other.sinphi[1]
           && bsbChart == other.bsbChart && bsbScale.scale == other.bsbScale.scale
           && samePoint(bsbScale.originOnChartPoint, other.bsbScale.originOnChartPoint)
           && samePoint(bsbScale.extentOnChartPoint, other.bsbScale.extentOnChartPoint)
           && sameRotation(bsbScale.pointToPositionTransform, other.bsbScale.pointToPositionTransform)
           && sameRotation(bsbScale.positionToPointTransform, other.bsbScale.positionToPointTransform)
           && bsbScale.usable == other.bsbScale.usable;
}

} // namespace marlix
