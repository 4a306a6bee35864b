#pragma once
// The georeferencing polynomials of a raster chart and their least-squares fit from the
// chart's reference points. Standard library only.
//
// Notation
//   a, b      the two variables of a polynomial:
//               WPX, WPY (position -> pixel): a = longitude + phase shift, b = latitude (degrees)
//               PWX, PWY (pixel -> position): a = pixel column, b = pixel row from the TOP (0)
//   c0..c11   coefficients of the terms 1, a, b, a^2, ab, b^2, a^3, a^2 b, a b^2, b^3, b^4, b^5
//   order     1: c0..c2, 2: c0..c5, 3: c0..c9, 4: c0..c10, 5: c0..c11; 0 = absent; any other
//             order evaluates to 0 (so do orders 4 and 5 only add the b^4 and b^5 terms)
//
// Fitting (rasterChartFitPolynomial)
//   2 points: a straight line through them (order 1). 3 or more: least squares over the
//   first 3 (order 1) or 6 (order 2) terms. The reference data are centred on their means
//   and scaled to about +-1 before the normal equations are built, and the solution is
//   expanded back into coefficients of the raw a and b: the result is the same polynomial,
//   but a harbour chart spanning a few hundredths of a degree keeps its accuracy (raw normal
//   equations over such data lose ten digits and misplace reference points by many pixels).
//   A fit fails (order 0) with fewer than 2 points, for equal coordinates that make the
//   line's slope infinite, for a singular or numerically singular system (all points on one
//   line, all points equal) and whenever a coefficient would not be finite.
//
// Accuracy enforced by tests/charts/bsb: on synthetic charts the fitted transforms agree
// with gdaltransform -order 1|2 (GDAL's own least-squares GCP fit) within 1e-6 degrees and
// 1e-3 pixels.

#include <cstddef>
#include <cstdint>

namespace marlix {

// One REF/ record: pixel column x, pixel row y counted from the top row 0, and its position.
struct RasterReferencePoint {
    double x = 0.0;
    double y = 0.0;
    double latitude = 0.0;   // degrees
    double longitude = 0.0;  // degrees
};

// Which of a chart's four polynomials (also their order in the chart header's tables).
enum class RasterPolynomialKind : int { wpx = 0, wpy = 1, pwx = 2, pwy = 3 };

struct RasterPolynomial {
    static constexpr int kCoefficients = 12;

    std::uint32_t order = 0;  // 0 = absent
    double coefficients[kCoefficients] = {};

    // The polynomial at (a, b); 0 for orders outside 1..5.
    double evaluate(double a, double b) const { return evaluate(coefficients, order, a, b); }
    static double evaluate(const double* coefficients, std::uint32_t order, double a, double b);
    // Terms in coefficient order for an order (3, 6, 10, 11, 12; 0 for other orders).
    static int termCount(std::uint32_t order);
};

// Fits one polynomial from `count` reference points: sets its coefficients c0..c9 to 0
// first, then fits. Answers the order achieved (1 for two points, else `order`, which must
// be 1 or 2), 0 on failure. The phase shift (degrees) is added to longitudes, minus 360 above
// 180; the two-point line ignores it.
std::uint32_t rasterChartFitPolynomial(const RasterReferencePoint* points, std::size_t count,
                                       RasterPolynomial& polynomial, RasterPolynomialKind kind,
                                       std::uint32_t order, float phaseShift);

// Which way a least-squares fit goes and which value it explains.
enum class RasterFitDirection { positionToPixel, pixelToPosition };
enum class RasterFitDependent { first, second };  // x or longitude / y or latitude

// Least squares over the first termCount(order) terms (orders 1..3) through the normal
// equations, solved by Gaussian elimination with partial pivoting on centred, scaled data.
// Writes coefficients 0..termCount-1 and answers `order`, or 0 for fewer points than terms, a
// singular system or a result that is not finite (the coefficients are then unspecified).
std::uint32_t leastSquaresSolve(const RasterReferencePoint* points, std::size_t count, double* coefficients,
                                RasterFitDirection direction, RasterFitDependent dependent, std::uint32_t order,
                                float phaseShift);

} // namespace marlix
