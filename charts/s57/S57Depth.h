#pragma once
// A sounding: one position of an SG3D field with its depth and the six texts the chart shows
// for it (feet, metres, fathoms, each small at 9 points and large at 11).
//
// A text is a short run of characters in the chart font at its size, of which the last may be
// "lowered": drawn one point smaller with its baseline moved down by size / 2.5 (the decimetre
// of a depth in metres, the feet of a depth in fathoms). The texts are made from the depth when
// asked (none before a depth is set): kept, the six made a sounding 270 bytes where its place
// and depth take 20, and a cell holds tens of thousands. Measuring them needs fonts and lives
// with the drawing code (S57DepthMetrics.cpp, Qt).

#include "charts/s57/S57Coordinate.h"

#include <string>

namespace marlix {

// One sounding text.
struct S57DepthText {
    std::string text;     // UTF-8 (digits and a minus sign)
    int smallIndex = -1;  // index in `text` from which characters are lowered; -1 none
    float fontSize = 0;   // points; lowered characters use fontSize - 1
    // Baseline offset of the lowered characters (points, y upwards: negative is down).
    float smallBaselineOffset() const { return fontSize / -2.5f; }
    bool operator==(const S57DepthText&) const = default;
};

// Width and height of a measured text (points).
struct S57TextSize {
    double width = 0;
    double height = 0;
};

class S57Depth : public S57Coordinate {
public:
    enum Unit { feet = 0, meters = 1, fathoms = 2 };
    static constexpr float kSmallSize = 9;
    static constexpr float kLargeSize = 11;
    static constexpr float kFeetPerMeter = 3.28084f;
    static constexpr float kFathomsPerMeter = 0.5468f;

    S57Depth() = default;

    // Depth in metres (positive down).
    void setDepth(float meters)
    {
        depth_ = meters;
        hasDepth_ = true;
    }
    float depth() const { return depth_; }

    // One text of value `value` in `unit` at font size `size`:
    //  - "%.1f" when the value is below 10 and its fraction (with the value's sign) is at least
    //    0.2, otherwise "%.0f" (whole metres, feet and fathoms are rounded);
    //  - feet drop the point and the tenth; metres drop the point and lower the tenth; fathoms
    //    show the whole fathoms and, lowered, the whole feet of the fraction (fraction x 6,
    //    truncated), both taken from the unrounded value: 1.99 fm is 1 fm 5 ft.
    static S57DepthText depthText(float value, float size, Unit unit);

    // The text of the depth in `unit` at the small or large size; an empty text before a depth is set.
    S57DepthText depthText(Unit unit, bool large) const;
    S57DepthText depthInFeetSmall() const { return depthText(feet, false); }
    S57DepthText depthInMetersSmall() const { return depthText(meters, false); }
    S57DepthText depthInFathomsSmall() const { return depthText(fathoms, false); }
    S57DepthText depthInFeetLarge() const { return depthText(feet, true); }
    S57DepthText depthInMetersLarge() const { return depthText(meters, true); }
    S57DepthText depthInFathomsLarge() const { return depthText(fathoms, true); }

    // The size of a text in the chart font (defined with the drawing code; needs Qt).
    static S57TextSize size(const S57DepthText& text);

private:
    float depth_ = 0;
    bool hasDepth_ = false;
};

} // namespace marlix
