#pragma once
// One immutable state of a chart view's projection, and the conversions between geographic
// positions and chart points it defines. S57Controller builds a new one at every change and
// publishes it; a reader on any thread takes one (S57Controller::projection()) and converts
// as many points as it likes through it without locks.
//
// Chart plane
//   A spherical Mercator world whose height covers latitudes -85 .. +85 degrees and whose
//   width covers longitudes -180 .. +180; y grows northwards. Latitude 0 lies at half the
//   height, +85 at the full height, -85 at 0; longitude -180 at x = 0, +180 at the full width.
//   The plane is drawn at chartSize points: width = dpi x 1577762304 / scale and
//   height = dpi x 1575118208 / scale (the equatorial and meridional circumference of the
//   Earth in inches). Because the height uses the meridional circumference while the Mercator
//   ordinate is that of a sphere, the plane is about 0.16 % taller than a true Mercator map of
//   the same width.
//
// Precision
//   The Mercator formulas run in single precision on purpose (every chart picture, symbol
//   and hit rectangle of the program is placed through them, and they must agree with each
//   other, not with a geodesist): logf(1/cosf + tanf) forward, atanf(sinhf) back, pi as the
//   float 3.1415927. A rotated point is rounded to float once. The float ordinate limits a
//   point's resolution to about 6e-8 of the chart height (2.5 points at 1:2,500). South of
//   60 S the sum 1/cos a + tan a cancels and the ordinate loses up to 5e-6 of the height.
//
// Accuracy enforced by tests/core/projection
//   position -> point -> position, every scale step 1:2,500 .. 1:20,000,000, rotations 0, 90,
//   180, 270 and arbitrary, latitudes up to +-85: within 1e-4 degrees of latitude (5e-5 north
//   of the equator) and 5e-5 degrees of longitude. Against proj's Mercator on normalised
//   coordinates (x / width, 2y / height - 1): 1e-9 in x; 1e-6 in y, 1.2e-5 south of 60 S.
//
// Special answers
//   No latitude is clipped: beyond +-85 the point lies beyond the plane; at +-90 the ordinate
//   is not finite (infinite or NaN: 90 degrees rounded to a float radian lies past the pole). A raster conversion answers (-10000, -10000) when no raster chart is
//   attached, when the chart has no georeferencing, when its image has no pixels, or for a
//   point off its image; positionToPoint and pointToPosition are Mercator there instead.
//
// Standard library only.

#include "core/NavMath.h"
#include "core/NoPosition.h"
#include "core/RasterGeoreference.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace marlix {

// Width and height of the chart plane (chart points).
struct ChartSize {
    double width = 0.0;
    double height = 0.0;
};

// A counter-clockwise rotation about the origin by an angle in degrees, in double precision.
struct PlaneRotation {
    double m11 = 1.0, m12 = 0.0, m21 = 0.0, m22 = 1.0;

    static PlaneRotation byDegrees(double degrees);
    NavPoint apply(const NavPoint& p) const { return {m11 * p.x + m21 * p.y, m12 * p.x + m22 * p.y}; }
};

// The raster conversion state of an attached raster chart.
struct BSBScale {
    float scale = 0.0f;  // chart points per raster pixel
    NavPoint originOnChartPoint{};
    NavPoint extentOnChartPoint{};
    PlaneRotation pointToPositionTransform;
    PlaneRotation positionToPointTransform;
    // False while no raster chart is attached and for a chart whose image has no pixels or
    // whose scale comes out zero or not finite: the raster conversions then answer no point.
    bool usable = false;
};

struct ChartProjection {
    static constexpr float kValue85 = 3.1313007f;  // ln(tan(45 + 85/2 degrees))
    static constexpr float kEquatorInches = 1577762304.0f;
    static constexpr float kMeridianInches = 1575118208.0f;
    static constexpr int kDefaultScale = 200000;
    static constexpr unsigned kMaxDpi = 66;

    // The plane's size at `dpi` and scale 1:`scale`, in single precision. `scale` must be
    // positive (0 gives an infinite size).
    static ChartSize chartSizeFor(unsigned dpi, int scale);

    std::int32_t scale = kDefaultScale;
    ChartSize chartSize;
    std::uint32_t dpi = kMaxDpi;
    float value85 = kValue85;
    float rotate = 0.0f;        // degrees, counter-clockwise; 0 = north up
    NavPoint rotatePoint{};     // centre of rotation, unrotated chart point
    bool courseUp = false;      // kept for the chart window; no conversion uses it
    // cos and sin of (360 - rotate) degrees: index 1 turns forward, index 0 turns back.
    float cosphi[2] = {1.0f, 1.0f};
    float sinphi[2] = {0.0f, 0.0f};
    std::shared_ptr<RasterGeoreference> bsbChart;  // null when none is attached
    BSBScale bsbScale;
    // Names the plane: a new state takes a new number only when a field that moves chart
    // points changed (scale, size, rotation, raster chart), so what was worked out in chart
    // points (a feature's outline) holds while the number stays. Unique across every
    // controller of the process; 0 for a state no controller published.
    std::uint64_t generation = 0;

    // Through the raster chart when one is attached and the point lies on its image, else
    // Mercator (beside the chart; none while the attached chart converts nothing).
    NavPoint pointToPosition(const NavPoint& point) const;
    NavPoint positionToPoint(const NavPoint& position) const;

    // Mercator, including the rotation, whether a raster chart is attached or not.
    NavPoint mercatorPositionToPoint(const NavPoint& position) const;
    NavPoint mercatorPointToPosition(const NavPoint& point) const;
    // Mercator without the rotation.
    NavPoint unrotatedPositionToPoint(const NavPoint& position) const;

    // The latitude's Mercator ordinate m (see ChartProjection.cpp), which is the same at every
    // scale: a position that keeps it (S57Coordinate) is converted again after a zoom without
    // its trigonometry. positionToPoint(position, mercatorLatitude(position.y)) is exactly
    // positionToPoint(position).
    static float mercatorLatitude(double latitude);
    NavPoint positionToPoint(const NavPoint& position, float mercatorLatitude) const;

    // Through the attached raster chart's georeferencing; (-10000, -10000) when not usable and
    // for a point off the chart's image (its polynomials hold only on it).
    NavPoint bsbPositionToPoint(const NavPoint& position) const;
    NavPoint bsbPointToPosition(const NavPoint& point) const;
    // A raster chart is attached that converts (georeferenced, loaded, with pixels).
    bool bsbConverts() const;

    // Many at once: out[i] = positionToPoint(in[i]) (or pointToPosition). The spans must have
    // the same length; they may be the same memory.
    void positionsToPoints(std::span<const NavPoint> in, std::span<NavPoint> out) const;
    void pointsToPositions(std::span<const NavPoint> in, std::span<NavPoint> out) const;

    // Recomputes bsbScale from the attached chart and this projection's Mercator (with its
    // rotation). Main thread: it asks the chart for its rotated point.
    void computeBSBScale();
    // Whether `other` places every position at the same chart point (all but courseUp and
    // generation agree).
    bool samePlane(const ChartProjection& other) const;

private:
    NavPoint turn(const NavPoint& p, float c, float s) const;
    NavPoint unrotatedPoint(const NavPoint& position, float m) const;
};

} // namespace marlix
