/*
 * Each direction evaluates two of the copied polynomials and undoes the other's shifts, so the
 * order of phase shift, wrap and datum shift in the two methods belongs together.
 */
#include "charts/bsb/RasterTransform.h"

#include "charts/bsb/RasterChartInfo.h"

namespace marlix {

RasterTransform::RasterTransform(const RasterChartInfo& info)
    : phaseShift_(info.phaseShift)
    , latitudeShift_(info.latitudeShift)
    , longitudeShift_(info.longitudeShift)
    , width_(info.width)
    , height_(info.height)
{
    for (int k = 0; k < 4; ++k)
        polynomials_[k] = info.polynomials[k];
}

NavPoint RasterTransform::pointToPosition(const NavPoint& point) const
{
    // Subtracting in double means a height of 0 gives -1 instead of wrapping. With height 100, y =
    // 0 becomes row 99.
    const double row = (double(height_) - 1.0) - point.y;
    float lon = float(polynomials_[int(RasterPolynomialKind::pwx)].evaluate(point.x, row));
    const float lat = float(polynomials_[int(RasterPolynomialKind::pwy)].evaluate(point.x, row));
    lon -= phaseShift_;
    // With a phase shift of 10, a fitted -175 becomes -185 here and wraps to 175.
    if (lon < -180.0f)
        lon += 360.0f;
    return {double(lon + longitudeShift_), double(lat + latitudeShift_)};
}

NavPoint RasterTransform::positionToPoint(const NavPoint& position) const
{
    double a = position.x + phaseShift_;
    if (a > 180.0)
        a -= 360.0;
    a -= longitudeShift_;
    const double b = position.y - latitudeShift_;
    const float x = float(polynomials_[int(RasterPolynomialKind::wpx)].evaluate(a, b));
    const float y = float(polynomials_[int(RasterPolynomialKind::wpy)].evaluate(a, b));
    return {double(x), (double(height_) - 1.0) - double(y)};
}

} // namespace marlix
