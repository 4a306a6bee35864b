#pragma once
// The primary display as the hand-built views size themselves by it: its sides in logical
// pixels turned landscape, the known size it matches and its aspect-ratio class. Made once.

#include <QSizeF>
#include <QRectF>

#include <functional>
#include <optional>

namespace marlix {

class Screen {
public:
    enum class Model { iPhone, iPad, mac, other };
    enum class Dimensions {
        dim320x480, dim320x568, dim375x667, dim414x736, dim360x780, dim375x812, dim390x844,
        dim393x852, dim414x896, dim428x926, dim430x932, dim1024x768, dim1080x810, dim1112x834,
        dim1366x1024, dim1180x820, dim1194x834, dim1133x744, dimOther
    };
    enum class Ratio { rat067, rat056, rat046, rat133, rat143, rat152, other };

    static constexpr Ratio kAllRatios[] = {Ratio::rat067, Ratio::rat056, Ratio::rat046, Ratio::rat133,
                                           Ratio::rat143, Ratio::rat152, Ratio::other};
    static double ratioValue(Ratio ratio);

    // The description of a display of `size` (no display: 1024 × 768).
    explicit Screen(std::optional<QSizeF> size);

    // Made on first use from the size source (by default the primary QScreen).
    static const Screen& shared();
    // Replaces where shared() reads the display size; only before its first use (tests).
    using SizeSource = std::function<std::optional<QSizeF>()>;
    static void setSizeSource(SizeSource source);

    Model model = Model::other;
    Dimensions dimensions = Dimensions::dimOther;
    Ratio ratio = Ratio::other;
    double width = 0;  // the larger side
    double height = 0; // the smaller side
    double s = 1;      // height / 768
    double scaler = 1;

    QSizeF size() const { return {width, height}; }
    QRectF rect() const { return {0, 0, width, height}; }
    bool isIPhone() const { return model == Model::iPhone; }
    bool isIPad() const { return model == Model::iPad; }
    bool isMac() const { return model == Model::mac; }
};

// Distance and height conversions, computed as written so they are exact in double arithmetic.
struct Earth {
    static constexpr double milesPerDegree = 69.05480555555556; // statute miles
    static constexpr double feetPerMile = 5280;
    static constexpr double inchesPerFoot = 12;
    static constexpr double centimetersPerMeter = 100;
    static constexpr double feetPerMeter = centimetersPerMeter / (inchesPerFoot * 2.54);
    static constexpr double metersPerMile = feetPerMile * inchesPerFoot * 2.54 / centimetersPerMeter;
};

} // namespace marlix
