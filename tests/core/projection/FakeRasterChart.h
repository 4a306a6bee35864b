#pragma once
// A raster chart with a plain linear georeference, standing in for a BSB/KAP chart: pixel
// (0, 0) is the bottom-left pixel at `origin`, every pixel `step` degrees further on.
// Counts the rotation calls the projection makes.

#include "core/NavMath.h"
#include "core/RasterGeoreference.h"

#include <atomic>
#include <cmath>

namespace marlix::test {

class FakeRasterChart : public RasterGeoreference {
public:
    NavPoint origin{10.0, 54.0};       // position of pixel (0, 0)
    NavPoint step{0.001, 0.0006};      // degrees per pixel
    RasterSize pixels{4000.0, 3000.0};
    float skew = 0.0f;
    bool georeferenced = true;

    float viewRotate = 0.0f;
    std::atomic<int> setRotateCalls{0};
    std::atomic<int> resetCalls{0};
    std::atomic<int> rotatedPointCalls{0};

    NavPoint pointToPosition(const NavPoint& pixel) const override
    {
        if (!georeferenced)
            return {-10000.0, -10000.0};
        return {origin.x + pixel.x * step.x, origin.y + pixel.y * step.y};
    }
    NavPoint positionToPoint(const NavPoint& position) const override
    {
        if (!georeferenced)
            return {-10000.0, -10000.0};
        return {(position.x - origin.x) / step.x, (position.y - origin.y) / step.y};
    }
    NavPoint originOnGPSPosition() const override { return pointToPosition({0.0, 0.0}); }
    NavPoint extentOnGPSPosition() const override
    {
        return pointToPosition({pixels.width - 1.0, pixels.height - 1.0});
    }
    RasterSize size() const override { return pixels; }
    float angle() const override { return skew; }

    NavPoint rotatedPoint(const NavPoint& p) override
    {
        ++rotatedPointCalls;
        if (skew == 0.0f && viewRotate == 0.0f)
            return p;
        const double r = NavMath::fixBearing(360.0 - skew - viewRotate) * M_PI / 180.0;
        return {p.x * std::cos(r) - p.y * std::sin(r), p.x * std::sin(r) + p.y * std::cos(r)};
    }
    void setRotate(float degrees) override
    {
        ++setRotateCalls;
        viewRotate = degrees;
    }
    void resetAngleTransform() override { ++resetCalls; }
};

} // namespace marlix::test
