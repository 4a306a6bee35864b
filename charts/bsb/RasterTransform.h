#pragma once
// The pixel <-> position transforms of one opened raster chart: an immutable copy of the
// chart's four polynomials, phase shift, datum shift and height, so any thread may convert
// through it while the chart itself is reopened or closed. Standard library only.
//
// Coordinates
//   chart point  x = pixel column, y = pixel row counted from the BOTTOM row 0
//   file row     r = (height - 1) - y, the row counted from the top
//   position     x = longitude, y = latitude (degrees)
//
// pointToPosition: lon = float(PWX(x, r)) - phase shift (+ 360 when below -180), lat =
// float(PWY(x, r)); the datum shift is added to both.
// positionToPoint: a = lon + phase shift (- 360 when above 180) - longitude shift, b = lat -
// latitude shift; x = float(WPX(a, b)), y = (height - 1) - float(WPY(a, b)).

#include "core/NavMath.h"
#include "charts/bsb/RasterPolynomial.h"

#include <cstdint>

namespace marlix {

struct RasterChartInfo;

class RasterTransform {
public:
    explicit RasterTransform(const RasterChartInfo& info);

    NavPoint pointToPosition(const NavPoint& point) const;
    NavPoint positionToPoint(const NavPoint& position) const;

    float phaseShift() const { return phaseShift_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    const RasterPolynomial& polynomial(RasterPolynomialKind kind) const { return polynomials_[int(kind)]; }

private:
    RasterPolynomial polynomials_[4];
    float phaseShift_ = 0.0f;
    float latitudeShift_ = 0.0f;
    float longitudeShift_ = 0.0f;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

} // namespace marlix
