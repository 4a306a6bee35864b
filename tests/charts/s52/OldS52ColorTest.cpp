// The calibrated CIE → display conversion: the monitor-description reader, the matrix step
// against the IHO worked example (../shared/testdata/s52/COLOUR-CALIBRATION.md), the drive-level
// interpolation, the faults that used to read unwritten memory or give NaN colours, and the
// sRGB description we ship.

#include "charts/s52/OldS52Color.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace marlix {
namespace {

// Chromaticity pairs of the red, green and blue primaries. They are x, y by default, but hold u',
// v' when the description says coord=uv.
struct Primaries {
    double xr, yr, xg, yg, xb, yb;
};

// The IHO S-52 Annex B worked example.
constexpr Primaries kExample{0.600, 0.360, 0.300, 0.590, 0.100, 0.070};
// sRGB.
constexpr Primaries kSrgb{0.64, 0.33, 0.30, 0.60, 0.15, 0.06};

// One row of the monitor table: a drive level and the luminance each primary gives at it, in the
// unit named by Description::luminance.
struct Reading {
    int level;
    double red, green, blue;
};

// Five readings, each primary alike: 0→0, 64→10, 128→30, 192→60, 255→100 (cd/m²).
const std::vector<Reading> kFiveReadings{
    {0, 0, 0, 0}, {64, 10, 10, 10}, {128, 30, 30, 30}, {192, 60, 60, 60}, {255, 100, 100, 100}};

// A linear 0..255 table: level n gives n/255 × peak.
std::vector<Reading> linearReadings(double red, double green, double blue)
{
    std::vector<Reading> readings;
    // Multiplying first keeps the arithmetic in double; n / 255 alone would be integer division
    // and give 0 for every level below 255.
    for (int n = 0; n < 256; ++n)
        readings.push_back({n, red * n / 255, green * n / 255, blue * n / 255});
    return readings;
}

// Builds the text of a monitor description. The defaults form a complete, usable one, so a test
// changes only the fields it is about.
struct Description {
    std::string coord = "xy";
    std::string count; // empty: the number of readings
    std::string luminance = "cd";
    Primaries primaries = kExample;
    std::vector<Reading> readings = kFiveReadings;
    std::string lineEnd = "\r\n";

    std::string text() const
    {
        // std::to_string writes six decimals, so converted values such as blue u' = 0.175439 are
        // rounded, and what is read back can only be compared within a tolerance.
        const auto n = [](double v) { return std::to_string(v); };
        std::vector<std::string> lines{"[general]", "coord=" + coord,
                                       "count=" + (count.empty() ? std::to_string(readings.size()) : count),
                                       "luminance=" + luminance, "[gamma]",
                                       "xr=" + n(primaries.xr), "yr=" + n(primaries.yr),
                                       "xg=" + n(primaries.xg), "yg=" + n(primaries.yg),
                                       "xb=" + n(primaries.xb), "yb=" + n(primaries.yb)};
        const char* sections[] = {"red", "green", "blue"};
        // The readings are held by row but written by primary: each colour gets its own section,
        // which repeats every level as the key.
        for (int primary = 0; primary < 3; ++primary) {
            lines.push_back(std::string("[") + sections[primary] + " luminance]");
            for (const Reading& r : readings) {
                const double v = primary == 0 ? r.red : primary == 1 ? r.green : r.blue;
                lines.push_back(std::to_string(r.level) + "=" + n(v));
            }
        }
        std::string out;
        for (const auto& line : lines)
            out += line + lineEnd;
        return out;
    }
};

class OldS52ColorTest : public ::testing::Test {
protected:
    // Each call writes a new numbered file, so several converters in one test never share a
    // description. The QFile closes on return, which flushes the text before the path is opened
    // for reading.
    QString write(const std::string& text)
    {
        const QString path = dir_.filePath(QString("CIE2RGB-%1.ini").arg(++files_));
        QFile file(path);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), qint64(text.size()));
        return path;
    }
    OldS52Color converter(const Description& d) { return OldS52Color(write(d.text())); }

    // Removed together with the fixture, and every test gets its own fixture, so no description
    // outlives its test.
    QTemporaryDir dir_;
    int files_ = 0;
};

TEST_F(OldS52ColorTest, MatrixStepMatchesTheWorkedExample)
{
    const OldS52Color c = converter(Description{});
    ASSERT_TRUE(c.isCalibrated());
    // Each column is a primary and the rows are x/y, 1 and z/y, with z = 1 - x - y. Red gives
    // 0.600/0.360 = 1.6667 and 0.040/0.360 = 0.1111.
    const double a[3][3] = {{1.6667, 0.5085, 1.4286}, {1, 1, 1}, {0.1111, 0.1864, 11.8571}};
    const double inv[3][3] = {{0.8590, -0.4242, -0.0677}, {-0.8646, 1.4429, -0.0175}, {0.0055, -0.0187, 0.0852}};
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) {
            // The reference figures have four decimals, so the tolerance is half a unit of the
            // last one.
            EXPECT_NEAR(c.aNormal()->m[r][col], a[r][col], 5e-5) << r << col;
            EXPECT_NEAR(c.aInv()->m[r][col], inv[r][col], 5e-5) << r << col;
        }
    }
    // x 0.28, y 0.31, L 45 → X 40.645, Y 45, Z 59.516 → Lr 11.80, Lg 28.75, Lb 4.46.
    const auto lum = c.primaryLuminances(0.28, 0.31, 45);
    ASSERT_TRUE(lum);
    // First row of the inverse times XYZ: 0.8590 × 40.645 - 0.4242 × 45 - 0.0677 × 59.516 = 11.80.
    EXPECT_NEAR((*lum)[0], 11.80, 0.005);
    EXPECT_NEAR((*lum)[1], 28.75, 0.005);
    EXPECT_NEAR((*lum)[2], 4.46, 0.005);

    // With a linear table of peak 100 cd/m² per primary the levels are lum/100 × 255, rounded.
    Description linear;
    linear.readings = linearReadings(100, 100, 100);
    const QColor colour = converter(linear).colorFromCIE(0.28f, 0.31f, 45.0f);
    EXPECT_EQ(colour, QColor(30, 73, 11)); // 11.80, 28.75, 4.46 % of 255
}

TEST_F(OldS52ColorTest, DriveLevelsInterpolateBetweenNeighbouringReadings)
{
    const OldS52Color c = converter(Description{});
    struct Case {
        double luminance;
        int level;
    };
    // 20 lies halfway between the readings 10 and 30, so the level is halfway between 64 and 128,
    // which is 96. 29.9 gives 127.68, rounded to 128. Values beyond the table clamp to 0 or 255.
    const Case cases[] = {
        {0, 0},     {5, 32},    {10, 64},   {20, 96},  {29.9, 128}, {45, 160},
        {60, 192},  {100, 255}, {100.1, 255}, {1e9, 255}, {-3, 0},
    };
    for (const Case& k : cases) {
        for (int primary = 0; primary < 3; ++primary)
            EXPECT_EQ(c.driveLevel(primary, k.luminance), k.level) << k.luminance << " " << primary;
    }

    // Below the first reading the level is proportional to it; a reading of 0 luminance gives 0.
    Description offset;
    // The table starts at level 16, not 0, and only green starts at luminance 0, so the
    // proportional rule has nothing to divide by there. Green still gives level 0, not 16.
    offset.readings = {{16, 2, 0, 2}, {255, 100, 100, 100}};
    const OldS52Color o = converter(offset);
    EXPECT_EQ(o.driveLevel(0, 1.0), 8);    // 1/2 × 16 + 0.5
    EXPECT_EQ(o.driveLevel(0, 0.0), 0);
    EXPECT_EQ(o.driveLevel(1, 0.0), 0);    // first green reading 0
    EXPECT_EQ(o.driveLevel(0, -1e300), 0); // far below: no overflow, clamped
}

TEST_F(OldS52ColorTest, CoordinatesAsUvAndReadingsInFootLamberts)
{
    // The sRGB primaries as CIE 1976 u', v'.
    const auto uv = [](double x, double y, double& u, double& v) {
        // For the red primary d = -1.28 + 3.96 + 3 = 5.68, so u' = 2.56 / 5.68 = 0.4507 and v' =
        // 2.97 / 5.68 = 0.5229.
        const double d = -2 * x + 12 * y + 3;
        u = 4 * x / d;
        v = 9 * y / d;
    };
    Description asUv;
    asUv.coord = "uv";
    Primaries p = kSrgb;
    uv(kSrgb.xr, kSrgb.yr, p.xr, p.yr);
    uv(kSrgb.xg, kSrgb.yg, p.xg, p.yg);
    uv(kSrgb.xb, kSrgb.yb, p.xb, p.yb);
    asUv.primaries = p;
    asUv.readings = linearReadings(20, 60, 6);
    // The copy differs only in its coordinates, so a difference in the resulting colours can come
    // only from the u', v' conversion. "cie" is read as x, y, just like "xy".
    Description asXy = asUv;
    asXy.coord = "cie";
    asXy.primaries = kSrgb;
    const OldS52Color fromUv = converter(asUv);
    const OldS52Color fromXy = converter(asXy);
    EXPECT_NEAR(fromUv.ph()->xb, 0.15, 1e-5);
    EXPECT_NEAR(fromUv.ph()->yg, 0.60, 1e-5);
    for (const auto& [x, y, L] : {std::tuple{0.28f, 0.31f, 40.0f}, {0.48f, 0.30f, 25.0f}, {0.21f, 0.22f, 45.0f}})
        EXPECT_EQ(fromUv.colorFromCIE(x, y, L), fromXy.colorFromCIE(x, y, L)) << x << y << L;

    Description fl;
    fl.luminance = "fl";
    const OldS52Color footLamberts = converter(fl);
    ASSERT_EQ(footLamberts.lt().size(), 5u);
    // One foot-lambert counts as 3.42 cd/m², so the reading of 10 becomes 34.2 and that of 100
    // becomes 342. The drive levels are not scaled.
    EXPECT_DOUBLE_EQ(footLamberts.lt()[1].red, 34.2);
    EXPECT_DOUBLE_EQ(footLamberts.lt()[4].blue, 342.0);
    EXPECT_EQ(footLamberts.lt()[3].level, 192);

    // Bare line feeds: "uv" is still recognised.
    asUv.lineEnd = "\n";
    EXPECT_NEAR(converter(asUv).ph()->xb, 0.15, 1e-5);
}

TEST_F(OldS52ColorTest, CountStatedAboveTheReadingsUsesTheReadingsStored)
{
    Description d;
    d.count = "300";
    const OldS52Color c = converter(d);
    // countReadings() reports the number stated in the description, while lt() holds the rows
    // actually read; lookups must go by the latter.
    EXPECT_EQ(c.countReadings(), 300);
    ASSERT_EQ(c.lt().size(), 5u);
    EXPECT_EQ(c.driveLevel(0, 20), 96);
    EXPECT_EQ(c.driveLevel(0, 100), 255);
    EXPECT_EQ(c.driveLevel(0, 150), 255);

    // A count below the readings stores only that many: above the last stored is 255.
    d.count = "3";
    // Only levels 0, 64 and 128 are stored. With all five readings 50 would give 171, but here it
    // exceeds the last stored luminance of 30 and gives 255.
    const OldS52Color three = converter(d);
    ASSERT_EQ(three.lt().size(), 3u);
    EXPECT_EQ(three.lt().back().level, 128);
    EXPECT_EQ(three.driveLevel(0, 20), 96);
    EXPECT_EQ(three.driveLevel(0, 50), 255);
}

TEST_F(OldS52ColorTest, IncompleteOrDegenerateDescriptionsGiveNoColour)
{
    // An invalid QColor is the sign of failure; the text tells which description was at fault.
    const auto noColour = [&](const OldS52Color& c, const char* why) {
        EXPECT_FALSE(c.colorFromCIE(0.28f, 0.31f, 40.0f).isValid()) << why;
    };
    noColour(OldS52Color(QString()), "no description");
    noColour(OldS52Color(dir_.filePath("missing.ini")), "missing file");

    Description d;
    d.count = "0";
    noColour(converter(d), "count 0");
    d.count = "-4";
    noColour(converter(d), "negative count");

    std::string text = Description{}.text();
    // Erases the whole line including its CR LF, leaving the rest of the description intact.
    text.erase(text.find("coord="), std::string("coord=xy\r\n").size());
    noColour(OldS52Color(write(text)), "no coord");
    text = Description{}.text();
    // Offset just past the section header; the erase then runs through the next CR LF, removing
    // exactly the first reading below it.
    const size_t at = text.find("[green luminance]\r\n") + std::string("[green luminance]\r\n").size();
    text.erase(at, text.find("\r\n", at) + 2 - at); // green level 0 missing
    const OldS52Color noGreen(write(text));
    // The primaries are still read, but one missing green value leaves the whole table empty, not
    // just that row.
    EXPECT_TRUE(noGreen.ph());
    EXPECT_TRUE(noGreen.lt().empty());
    noColour(noGreen, "red reading without green");

    // Singular: red and green the same primary. A primary with y = 0. Either used to give NaN.
    Primaries same = kExample;
    // Equal primaries give two equal matrix columns, so the determinant is 0 and there is no
    // inverse.
    same.xg = same.xr;
    same.yg = same.yr;
    d = Description{};
    d.primaries = same;
    const OldS52Color singular = converter(d);
    EXPECT_FALSE(singular.aInv());
    noColour(singular, "singular matrix");
    Primaries zeroY = kExample;
    // The matrix columns are divided by y, so a primary with y = 0 has no usable column.
    zeroY.yb = 0;
    d.primaries = zeroY;
    noColour(converter(d), "primary with y 0");

    // Colours that cannot be worked out.
    const OldS52Color good = converter(Description{});
    // The same converter first gives a valid colour, so the refusals that follow come from the
    // requested values: y = 0 is a divisor, and NaN or infinity has no drive level.
    EXPECT_TRUE(good.colorFromCIE(0.28f, 0.31f, 40.0f).isValid());
    EXPECT_FALSE(good.colorFromCIE(0.28f, 0.0f, 40.0f).isValid());
    EXPECT_FALSE(good.colorFromCIE(NAN, 0.31f, 40.0f).isValid());
    EXPECT_FALSE(good.colorFromCIE(0.28f, 0.31f, INFINITY).isValid());
}

TEST_F(OldS52ColorTest, ShippedDescriptionIsAnSrgbDisplay)
{
    const QString path = test::sourcePath("resources/CIE2RGB.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Equal counts mean that every line feed is preceded by a carriage return.
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));

    const OldS52Color c(path);
    ASSERT_TRUE(c.isCalibrated());
    EXPECT_EQ(c.countReadings(), 256);
    ASSERT_EQ(c.lt().size(), 256u);
    // The peaks are the sRGB luminance weights times 80 cd/m². The weights add up to 1, so full
    // drive on all three primaries gives 80.
    EXPECT_DOUBLE_EQ(c.lt()[255].red, 80 * 0.2126);
    EXPECT_DOUBLE_EQ(c.lt()[255].green, 80 * 0.7152);
    EXPECT_DOUBLE_EQ(c.lt()[255].blue, 80 * 0.0722);
    EXPECT_DOUBLE_EQ(c.ph()->xr, 0.64);
    EXPECT_DOUBLE_EQ(c.ph()->yb, 0.06);

    // DAY colours of the library against the sRGB standard: XYZ/80 through the IEC 61966-2-1
    // matrix and transfer curve, rounded (python3: see tools/cie2rgb/cie2rgb.py for the display).
    struct Case {
        const char* token;
        float x, y, L;
        int r, g, b;
    };
    // Channels outside the display's range are clipped: CHWHT works out at about 1.06 in linear
    // green and 1.24 in blue, so both are 255, while red at 0.73 becomes 222.
    const Case cases[] = {
        {"CHBLK", 0.28f, 0.31f, 0.0f, 0, 0, 0},       {"CHWHT", 0.28f, 0.31f, 80.0f, 222, 255, 255},
        {"CHGRF", 0.28f, 0.31f, 25.0f, 131, 155, 167}, {"CHYLW", 0.41f, 0.49f, 70.0f, 248, 248, 64},
        {"CHMGD", 0.30f, 0.17f, 20.0f, 212, 77, 231},  {"DEPVS", 0.21f, 0.22f, 45.0f, 108, 203, 255},
        {"LANDA", 0.35f, 0.39f, 50.0f, 211, 210, 158}, {"CHRED", 0.48f, 0.30f, 25.0f, 255, 94, 125},
    };
    for (const Case& k : cases) {
        const QColor colour = c.colorFromCIE(k.x, k.y, k.L);
        // An invalid QColor reads as 0, 0, 0, so without this check a failed conversion would pass
        // for CHBLK.
        ASSERT_TRUE(colour.isValid()) << k.token;
        // One level of slack, since the converter interpolates in a table of readings while the
        // expected values come straight from the transfer curve.
        EXPECT_NEAR(colour.red(), k.r, 1) << k.token;
        EXPECT_NEAR(colour.green(), k.g, 1) << k.token;
        EXPECT_NEAR(colour.blue(), k.b, 1) << k.token;
        EXPECT_EQ(colour.alpha(), 255) << k.token;
    }
}

} // namespace
} // namespace marlix
