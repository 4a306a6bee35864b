// Notation as in RasterPolynomial.h; in the solver also
//   u, v      the centred, scaled variables: u = (a - meanA) / spanA, v = (b - meanB) / spanB
//   d_t       the fitted coefficient of term t in u and v, expanded back into c_t of a and b
//   M         the normal equations: n rows, n coefficient columns and the right-hand side

#include "charts/bsb/RasterPolynomial.h"

#include <algorithm>
#include <cmath>

namespace marlix {

namespace {

// Powers of a and b of each term, in coefficient order.
constexpr int kPowerA[RasterPolynomial::kCoefficients] = {0, 1, 0, 2, 1, 0, 3, 2, 1, 0, 0, 0};
constexpr int kPowerB[RasterPolynomial::kCoefficients] = {0, 0, 1, 0, 1, 2, 0, 1, 2, 3, 4, 5};

// A pivot below this fraction of the number of points (the size of the diagonal of the
// centred, scaled normal equations) means the points do not determine the terms.
constexpr double kSingularPivot = 1e-12;

int termIndex(int powerA, int powerB)
{
    for (int t = 0; t < RasterPolynomial::kCoefficients; ++t)
        if (kPowerA[t] == powerA && kPowerB[t] == powerB)
            return t;
    return -1;
}

double binomial(int n, int k)
{
    double r = 1.0;
    for (int i = 1; i <= k; ++i)
        r = r * (n - k + i) / i;
    return r;
}

// The variables of one reference point for a fit in the given direction.
void variables(const RasterReferencePoint& p, RasterFitDirection direction, RasterFitDependent dependent,
               float phaseShift, double& a, double& b, double& observed)
{
    double lon = p.longitude + phaseShift;
    if (lon > 180.0)
        lon -= 360.0;
    if (direction == RasterFitDirection::positionToPixel) {
        a = lon;
        b = p.latitude;
        observed = dependent == RasterFitDependent::first ? p.x : p.y;
    } else {
        a = p.x;
        b = p.y;
        observed = dependent == RasterFitDependent::first ? lon : p.latitude;
    }
}

void termValues(double u, double v, int n, double* out)
{
    for (int t = 0; t < n; ++t)
        out[t] = std::pow(u, kPowerA[t]) * std::pow(v, kPowerB[t]);
}

} // namespace

int RasterPolynomial::termCount(std::uint32_t order)
{
    switch (order) {
    case 1: return 3;
    case 2: return 6;
    case 3: return 10;
    case 4: return 11;
    case 5: return 12;
    default: return 0;
    }
}

double RasterPolynomial::evaluate(const double* c, std::uint32_t order, double a, double b)
{
    if (order < 1 || order > 5)
        return 0.0;
    double sum = c[0] + c[1] * a + c[2] * b;
    if (order >= 2)
        sum += c[3] * a * a + c[4] * a * b + c[5] * b * b;
    if (order >= 3)
        sum += c[6] * a * a * a + c[7] * a * a * b + c[8] * a * b * b + c[9] * b * b * b;
    if (order >= 4)
        sum += c[10] * b * b * b * b;
    if (order >= 5)
        sum += c[11] * b * b * b * b * b;
    return sum;
}

std::uint32_t leastSquaresSolve(const RasterReferencePoint* points, std::size_t count, double* coefficients,
                                RasterFitDirection direction, RasterFitDependent dependent, std::uint32_t order,
                                float phaseShift)
{
    const int n = order <= 3 ? RasterPolynomial::termCount(order) : 0;
    if (n == 0 || !points || count < std::size_t(n))
        return 0;

    double meanA = 0.0, meanB = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        double a, b, observed;
        variables(points[i], direction, dependent, phaseShift, a, b, observed);
        meanA += a;
        meanB += b;
    }
    meanA /= double(count);
    meanB /= double(count);
    double spanA = 0.0, spanB = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        double a, b, observed;
        variables(points[i], direction, dependent, phaseShift, a, b, observed);
        spanA = std::max(spanA, std::fabs(a - meanA));
        spanB = std::max(spanB, std::fabs(b - meanB));
    }
    // All points on one meridian, parallel, column or row: the a or b term is a multiple of
    // the constant one.
    if (!(spanA > 0.0) || !(spanB > 0.0) || !std::isfinite(spanA) || !std::isfinite(spanB))
        return 0;

    double m[10][11] = {};
    for (std::size_t i = 0; i < count; ++i) {
        double a, b, observed;
        variables(points[i], direction, dependent, phaseShift, a, b, observed);
        double term[10];
        termValues((a - meanA) / spanA, (b - meanB) / spanB, n, term);
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < n; ++k)
                m[j][k] += term[j] * term[k];
            m[j][n] += term[j] * observed;
        }
    }

    // Gaussian elimination with partial pivoting (the first row on ties).
    const double tiny = kSingularPivot * double(count);
    for (int i = 0; i < n; ++i) {
        int pivotRow = i;
        for (int r = i + 1; r < n; ++r)
            if (std::fabs(m[r][i]) > std::fabs(m[pivotRow][i]))
                pivotRow = r;
        if (pivotRow != i)
            std::swap(m[i], m[pivotRow]);
        const double pivot = m[i][i];
        if (!(std::fabs(pivot) > tiny))
            return 0;
        for (int r = i + 1; r < n; ++r) {
            const double factor = m[r][i] / pivot;
            for (int k = i; k < n; ++k)
                m[r][k] -= factor * m[i][k];
            m[r][n] -= factor * m[i][n];
        }
        if (pivot != 1.0) {
            for (int k = i; k <= n; ++k)
                m[i][k] /= pivot;
        }
    }
    double d[10] = {};
    for (int i = n - 1; i >= 0; --i) {
        double sum = m[i][n];
        for (int k = i + 1; k < n; ++k)
            sum -= m[i][k] * d[k];
        d[i] = sum;
    }

    // u = alpha a + beta, v = gamma b + delta: expand each u^i v^j into terms of a and b.
    const double alpha = 1.0 / spanA, beta = -meanA / spanA;
    const double gamma = 1.0 / spanB, delta = -meanB / spanB;
    for (int t = 0; t < n; ++t)
        coefficients[t] = 0.0;
    for (int t = 0; t < n; ++t) {
        const int i = kPowerA[t], j = kPowerB[t];
        for (int k = 0; k <= i; ++k) {
            const double fa = binomial(i, k) * std::pow(alpha, k) * std::pow(beta, i - k);
            for (int l = 0; l <= j; ++l) {
                const double fb = binomial(j, l) * std::pow(gamma, l) * std::pow(delta, j - l);
                coefficients[termIndex(k, l)] += d[t] * fa * fb;
            }
        }
    }
    for (int t = 0; t < n; ++t)
        if (!std::isfinite(coefficients[t]))
            return 0;
    return order;
}

std::uint32_t rasterChartFitPolynomial(const RasterReferencePoint* points, std::size_t count,
                                       RasterPolynomial& polynomial, RasterPolynomialKind kind,
                                       std::uint32_t order, float phaseShift)
{
    double* c = polynomial.coefficients;
    std::fill(c, c + 10, 0.0);
    if (!points || count < 2)
        return 0;

    if (count == 2) {
        const RasterReferencePoint& p0 = points[0];
        const RasterReferencePoint& p1 = points[1];
        switch (kind) {
        case RasterPolynomialKind::wpx:
            c[1] = (p1.x - p0.x) / (p1.longitude - p0.longitude);
            c[0] = p1.x - c[1] * p1.longitude;
            break;
        case RasterPolynomialKind::wpy:
            c[2] = (p1.y - p0.y) / (p1.latitude - p0.latitude);
            c[0] = p1.y - c[2] * p1.latitude;
            break;
        case RasterPolynomialKind::pwx:
            c[1] = (p1.longitude - p0.longitude) / (p1.x - p0.x);
            c[0] = p1.longitude - c[1] * p1.x;
            break;
        case RasterPolynomialKind::pwy:
            c[2] = (p1.latitude - p0.latitude) / (p1.y - p0.y);
            c[0] = p1.latitude - c[2] * p1.y;
            break;
        }
        // Equal coordinates make a slope infinite or not a number: no line.
        if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2])) {
            std::fill(c, c + 3, 0.0);
            return 0;
        }
        return 1;
    }

    if (order != 1 && order != 2)
        return 0;
    const bool toPixel = kind == RasterPolynomialKind::wpx || kind == RasterPolynomialKind::wpy;
    const bool first = kind == RasterPolynomialKind::wpx || kind == RasterPolynomialKind::pwx;
    return leastSquaresSolve(points, count, c,
                             toPixel ? RasterFitDirection::positionToPixel : RasterFitDirection::pixelToPosition,
                             first ? RasterFitDependent::first : RasterFitDependent::second, order, phaseShift);
}

} // namespace marlix
