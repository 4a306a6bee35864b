#pragma once
// Calibrated conversion of S-52 colours (CIE 1931 x, y and luminance L) to display colours,
// by the S-52 method: a monitor description gives the chromaticities of the display's red,
// green and blue primaries and, per primary, the luminance measured at a series of drive
// levels; the matrix built from the primaries turns XYZ into the luminance wanted from each
// primary, and the measured readings turn each luminance into a drive level 0..255.
//
// The description is the resource "CIE2RGB" of type "ini" (we ship one for an sRGB display,
// made by tools/cie2rgb): CR LF text of "[section]" lines and "key=value" lines.
//   [general]        coord=xy|uv (primaries as CIE 1931 x, y or CIE 1976 u', v'),
//                    count=<readings>, luminance=cd|fl (cd/m² or foot-lamberts)
//   [gamma]          xr, yr, xg, yg, xb, yb
//   [red luminance]  <level 0..255>=<luminance>; the same levels in [green luminance] and
//                    [blue luminance]
// Only the first section of a name is read, and the first line of a key in it.
//
// A converter is used by the thread that made it; it does not change after it is made.

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace marlix {

class OldS52Color {
public:
    // Chromaticities of the primaries: red x, red y, green x, green y, blue x, blue y.
    struct tagPH {
        double xr = 0, yr = 0, xg = 0, yg = 0, xb = 0, yb = 0;
    };
    // One measured reading: drive level 0..255 and the luminance of each primary (cd/m²).
    struct tagLUMTABLE {
        int32_t level = 0;
        double red = 0, green = 0, blue = 0;
    };
    // 3 × 3, row by row: m[row][column].
    struct tagAMATRIX {
        double m[3][3] = {};
    };

    static constexpr int maxReadings = 256;

    // A converter for the shipped description; one without calibration when it is missing.
    static std::unique_ptr<OldS52Color> s52ColoQr();

    // A converter for the description at `path`; without calibration when `path` is empty or
    // the file is missing, unreadable or incomplete.
    explicit OldS52Color(const QString& path);

    // The display colour of (x, y, L), opaque; an invalid QColor (no colour) when the converter
    // has no complete calibration or the colour cannot be worked out (y = 0, values that are
    // not finite). L in cd/m².
    QColor colorFromCIE(float x, float y, float luminance) const;

    // The steps of colorFromCIE, for tests and tools.
    // (Lr, Lg, Lb) = a_inv × (X, Y, Z) with X = x/y·L, Y = L, Z = (1 − x − y)/y·L; nothing
    // without matrices or when the result is not finite.
    std::optional<std::array<double, 3>> primaryLuminances(double x, double y, double L) const;
    // The drive level of primary 0 (red), 1 (green) or 2 (blue) for `luminance`, by linear
    // interpolation in the readings, rounded; 0..255. Needs readings.
    int driveLevel(int primary, double luminance) const;

    // The matrix from primary luminances to XYZ (columns red, green, blue).
    static tagAMATRIX normalMatrix(const tagPH& ph);
    // The inverse by cofactors; nothing when `a` is singular or not finite.
    static std::optional<tagAMATRIX> invert(const tagAMATRIX& a);

    const std::optional<tagPH>& ph() const { return ph_; }
    // The readings stored, ascending levels; at most min(count, 256).
    const std::vector<tagLUMTABLE>& lt() const { return lt_; }
    // The number of readings the description states ("count").
    int32_t countReadings() const { return count_readings_; }
    const std::optional<tagAMATRIX>& aNormal() const { return a_normal_; }
    const std::optional<tagAMATRIX>& aInv() const { return a_inv_; }
    bool isCalibrated() const { return ph_ && !lt_.empty() && a_normal_ && a_inv_; }

private:
    void readCIE2RGB(const QString& path);
    void calculateMatrix();

    std::optional<tagPH> ph_;
    std::vector<tagLUMTABLE> lt_;
    std::optional<tagAMATRIX> a_normal_;
    std::optional<tagAMATRIX> a_inv_;
    int32_t count_readings_ = 0;
};

} // namespace marlix
