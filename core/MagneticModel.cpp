// IGRF-10 field synthesis.
//
// Notation
//   phi, lam     geodetic latitude and longitude (radians); h height above the ellipsoid (km)
//   theta, r     geocentric colatitude (radians) and radius (km)
//   n, m         degree and order; g, h Schmidt semi-normalised coefficients (nT)
//   P, dP        Schmidt semi-normalised associated Legendre functions of cos(theta) and their
//                derivatives by theta
//   X, Y, Z      field components north, east and down (nT)

#include "core/MagneticModel.h"

#include <array>
#include <cmath>
#include <numbers>

namespace marlix {

namespace {

constexpr int kMaxDegree = 13;
constexpr int kSize = kMaxDegree + 1;

struct Coefficient {
    int n, m;
    double g, h, gdot, hdot;
};

constexpr Coefficient kIGRF10[] = {
#include "core/IGRF10Coefficients.inc"
};
static_assert(std::size(kIGRF10) == kSize * (kSize + 1) / 2 - 1, "one row per n = 1..13, m = 0..n");

constexpr bool rowsInOrder()
{
    int row = 0;
    for (int n = 1; n < kSize; ++n)
        for (int m = 0; m <= n; ++m, ++row)
            if (kIGRF10[row].n != n || kIGRF10[row].m != m)
                return false;
    return true;
}
static_assert(rowsInOrder(), "the synthesis walks the rows in n, m order");

// The ellipsoid the model turns geodetic positions with (km^2), and the reference radius (km).
constexpr double kA2 = 40680924.9856;
constexpr double kB2 = 40408584.8306;
constexpr double kReferenceRadius = 6371.2;

using Table = std::array<std::array<double, kSize>, kSize>;

// Factors of the Schmidt recursion, read-only once built:
//   P(n,m) = ((2n-1) cos(theta) P(n-1,m) - root1(n,m) P(n-2,m)) * inverseRoot2(n,m)     n > m
//   P(n,n) = diagonal(n) sin(theta) P(n-1,n-1)                                            n > 1
struct RecursionFactors {
    Table root1{};        // sqrt((n-1)^2 - m^2)
    Table inverseRoot2{}; // 1 / sqrt(n^2 - m^2)
    std::array<double, kSize> diagonal{}; // sqrt((2n-1) / 2n)

    RecursionFactors()
    {
        for (int n = 1; n < kSize; ++n) {
            diagonal[n] = n == 1 ? 1.0 : std::sqrt((2.0 * n - 1.0) / (2.0 * n));
            for (int m = 0; m < n; ++m) {
                const double r1 = static_cast<double>((n - 1) * (n - 1) - m * m);
                root1[n][m] = r1 > 0.0 ? std::sqrt(r1) : 0.0;
                inverseRoot2[n][m] = 1.0 / std::sqrt(static_cast<double>(n * n - m * m));
            }
        }
    }
};

const RecursionFactors& recursionFactors()
{
    static const RecursionFactors factors; // built on the first call; thread-safe initialisation
    return factors;
}

} // namespace

long long MagneticModel::yymmddToDayNumber(int y, int m, int d)
{
    // 64-bit throughout: broken-down time of a far date must not overflow.
    const long long year = y >= 50 ? 1900LL + y : 2000LL + y;
    const long long month = m, day = d;
    const long long k = (month - 14) / 12;
    return day - 32075 + 1461 * (year + 4800 + k) / 4 + 367 * (month - 2 - 12 * k) / 12
        - 3 * ((year + 4900 + k) / 100) / 4;
}

double MagneticModel::magneticVariation(long long dayNumber, double latitude, double longitude, double heightKm)
{
    const RecursionFactors& f = recursionFactors();
    const double years = static_cast<double>(dayNumber - kEpochDayNumber) / 365.25;

    // Geodetic to geocentric.
    const double sphi = std::sin(latitude), cphi = std::cos(latitude);
    const double hk = heightKm;
    const double q = std::sqrt(kA2 * cphi * cphi + kB2 * sphi * sphi);
    const double theta = std::atan2((hk * q + kA2) * cphi, (hk * q + kB2) * sphi);
    const double a4 = kA2 * kA2, b4 = kB2 * kB2;
    const double r = std::sqrt((a4 - (a4 - b4) * sphi * sphi) / (kA2 - (kA2 - kB2) * sphi * sphi) + hk * hk + 2.0 * hk * q);

    const double ct = std::cos(theta), st = std::sin(theta);

    // Legendre functions and derivatives.
    Table p{}, dp{};
    p[0][0] = 1.0;
    for (int n = 1; n < kSize; ++n) {
        for (int m = 0; m < n; ++m) {
            const double pn2 = n >= 2 ? p[n - 2][m] : 0.0;
            const double dpn2 = n >= 2 ? dp[n - 2][m] : 0.0;
            p[n][m] = ((2.0 * n - 1.0) * ct * p[n - 1][m] - f.root1[n][m] * pn2) * f.inverseRoot2[n][m];
            dp[n][m] = ((2.0 * n - 1.0) * (ct * dp[n - 1][m] - st * p[n - 1][m]) - f.root1[n][m] * dpn2)
                * f.inverseRoot2[n][m];
        }
        p[n][n] = f.diagonal[n] * st * p[n - 1][n - 1];
        dp[n][n] = f.diagonal[n] * (st * dp[n - 1][n - 1] + ct * p[n - 1][n - 1]);
    }

    std::array<double, kSize> cml{}, sml{};
    for (int m = 0; m < kSize; ++m) {
        cml[m] = std::cos(m * longitude);
        sml[m] = std::sin(m * longitude);
    }

    // Synthesis in the geocentric frame.
    const double ar = kReferenceRadius / r;
    double x = 0.0, y = 0.0, z = 0.0;
    double arn = ar * ar; // (a/r)^(n+2)
    int row = 0;
    for (int n = 1; n < kSize; ++n) {
        arn *= ar;
        for (int m = 0; m <= n; ++m, ++row) {
            const Coefficient& c = kIGRF10[row];
            const double g = c.g + c.gdot * years;
            const double h = c.h + c.hdot * years;
            const double gh = g * cml[m] + h * sml[m];
            x += arn * gh * dp[n][m];
            y += arn * m * (g * sml[m] - h * cml[m]) * p[n][m];
            z -= arn * (n + 1) * gh * p[n][m];
        }
    }
    y /= st == 0.0 ? st + 1e-8 : st;

    // Back to the geodetic vertical: rotate by the angle between the two verticals.
    const double psi = theta - (std::numbers::pi / 2.0 - latitude);
    const double xGeodetic = x * std::cos(psi) + z * std::sin(psi);

    if (xGeodetic == 0.0 && y == 0.0)
        return 0.0;
    return std::atan2(y, xGeodetic);
}

} // namespace marlix
