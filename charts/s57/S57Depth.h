#pragma once
// A sounding: one position of an SG3D field with its depth and the six texts the chart shows
// for it (feet, metres, fathoms, each small at 9 points and large at 11).
//
// A text is a short run of characters in the chart font at its size, of which the last may be
// "lowered": drawn one point smaller with its baseline moved down by size / 2.5 (the decimetre
// of a depth in metres, the feet of a depth in fathoms). The texts are built when the depth is
// set; measuring them needs fonts and lives with the drawing code (S57DepthMetrics.cpp, Qt).

#include "charts/s57/S57Coordinate.h"

#include <array>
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

    // Depth in metres (positive down): keeps it and builds the six texts.
    void setDepth(float meters);
    float depth() const { return depth_; }

    // One text of value `value` in `unit` at font size `size`:
    //  - "%.1f" when the value is below 10 and its fraction (with the value's sign) is at least
    //    0.2, otherwise "%.0f" (whole metres, feet and fathoms are rounded);
    //  - feet drop the point and the tenth; metres drop the point and lower the tenth; fathoms
    //    show the whole fathoms and, lowered, the whole feet of the fraction (fraction x 6,
    //    truncated), both taken from the unrounded value: 1.99 fm is 1 fm 5 ft.
    static S57DepthText depthText(float value, float size, Unit unit);

    const S57DepthText& depthInFeetSmall() const { return texts_[0]; }
    const S57DepthText& depthInMetersSmall() const { return texts_[1]; }
    const S57DepthText& depthInFathomsSmall() const { return texts_[2]; }
    const S57DepthText& depthInFeetLarge() const { return texts_[3]; }
    const S57DepthText& depthInMetersLarge() const { return texts_[4]; }
    const S57DepthText& depthInFathomsLarge() const { return texts_[5]; }

    // The size of a text in the chart font (defined with the drawing code; needs Qt).
    static S57TextSize size(const S57DepthText& text);

private:
    float depth_ = 0;
    std::array<S57DepthText, 6> texts_;
};

} // namespace marlix
