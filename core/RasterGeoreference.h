#pragma once
// What the chart projection needs from a raster (BSB/KAP) chart to convert through the chart's
// own georeferencing instead of the Mercator formulas. The raster chart class implements it; the
// projection holds the attached chart through a shared pointer, so a conversion running on a
// reader thread keeps the chart alive while the main thread detaches it.
//
// Coordinates
//   position     x = longitude, y = latitude (degrees)
//   pixel point  x = column, y = row counted from the BOTTOM row (0) upwards
//   (-10000, -10000) in either means "none": a chart without georeferencing (no open reader)
//   answers it to both conversions.
//
// Threads
//   pointToPosition, positionToPoint, originOnGPSPosition, extentOnGPSPosition, size and angle
//   may be called from any thread at the same time, also while the main thread calls the
//   rotation members; they must not change the chart. The rotation members (rotatedPoint,
//   setRotate, resetAngleTransform) are called on the main thread only.
//
// Standard library only.

#include "core/NavMath.h"

namespace marlix {

// Width and height of a raster image (pixels).
struct RasterSize {
    double width = 0.0;
    double height = 0.0;
};

class RasterGeoreference {
public:
    virtual ~RasterGeoreference() = default;

    // Position of a pixel point; (-10000, -10000) without georeferencing.
    virtual NavPoint pointToPosition(const NavPoint& pixel) const = 0;
    // Pixel point of a position; (-10000, -10000) without georeferencing.
    virtual NavPoint positionToPoint(const NavPoint& position) const = 0;
    // Positions of pixel (0, 0), the bottom-left pixel, and of (width - 1, height - 1), the
    // top-right one; (-10000, -10000) while the chart is not loaded.
    virtual NavPoint originOnGPSPosition() const = 0;
    virtual NavPoint extentOnGPSPosition() const = 0;
    // Image size (pixels). May be 0 by 0 for a damaged or unloaded chart.
    virtual RasterSize size() const = 0;
    // The chart's skew angle (degrees).
    virtual float angle() const = 0;

    // A point turned by the chart's skew angle and the view's rotation (may cache the turn).
    virtual NavPoint rotatedPoint(const NavPoint& point) = 0;
    // The view's rotation (degrees); drops the cached turn when it changes.
    virtual void setRotate(float degrees) = 0;
    // Drops the cached turn.
    virtual void resetAngleTransform() = 0;
};

} // namespace marlix
