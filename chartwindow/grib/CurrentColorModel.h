#pragma once
// The colour scale of current speeds shared by the chart's GRIB layer: 20 colours from deep
// blue to dark red, four a knot (0.25 kn a step); 4.75 kn and more take the last colour.
// Made on first use and kept for the whole run. Main thread only.

#include <QColor>

#include <cstdint>
#include <vector>

namespace marlix {

class CurrentColorModel {
public:
    static CurrentColorModel* currentColor();

    // The colour for a speed in knots: index min(int(speed x scale), count - 1); an invalid
    // colour for a speed below 0 or not a number (nothing is drawn then).
    QColor colorForSpeed(float knots) const;
    static QColor rgbColor(unsigned red, unsigned green, unsigned blue);

    const std::vector<QColor>& colorArray() const { return colorArray_; }
    float scale() const { return scale_; }
    std::uint32_t count() const { return count_; }

private:
    CurrentColorModel();

    std::vector<QColor> colorArray_;
    float scale_ = 0.0f;
    std::uint32_t count_ = 0;
};

} // namespace marlix
