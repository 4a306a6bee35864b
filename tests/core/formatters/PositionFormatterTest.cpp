// Position texts in the four formats, the NMEA fields, typed text back into degrees (round
// trips and every error key), the keystroke filter, and GeoConvert as a peer for the parsed
// degrees, minutes and seconds.

#include "FormatterTestSupport.h"

#include "core/NSPositionFormatter.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QValidator>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace marlix {
namespace {

using test::nil;
using test::notANumber;

// Short names keep the tables below narrow. The orientation picks the letters, the number of
// degree digits and which error keys a refusal gives.
constexpr uint32_t LAT = NSPositionFormatter::latitude;
constexpr uint32_t LON = NSPositionFormatter::longitude;

// The float just below 46 (46 - 2^-18): its minutes are 59.99977, which round to 60.
constexpr double justBelow46 = 46.0 - 3.814697265625e-6;

// One case for the two display calls. The value is a QVariant rather than a double so that a row
// can also hand in text, which must be refused even when it reads as a number.
struct FormatRow {
    uint32_t format;
    uint32_t orientation;
    bool align;
    bool highPrecision;
    QVariant value;
    const char* expected;  // nullptr: no text
};

// Sets the shared format, builds a formatter and asks it twice, through formatPosition and
// stringForObjectValue. Only values on which both calls agree belong here; a missing value and NaN
// give different answers and have their own test.
TEST(PositionFormatter, FormatsByPositionFormat)
{
    // Must be a named object that lives to the end of the test: each row overwrites the shared
    // position format, and a temporary would put the old one back at once.
    test::ScopedUnits keep;
    // The sign goes into the letter and the fraction becomes minutes: -33.5 is 33 degrees and 0.5
    // * 60 = 30 minutes, S. For 179.99999 the minutes are 59.9994, shown as 60.00 with two
    // decimals, so the degrees go up to 180. Format 3 does not carry: 59.97 seconds would round to
    // 60.0 and are shown as 59.9 instead.
    const FormatRow rows[] = {
        // Format 0: degrees and decimal minutes.
        {0, LAT, false, false, -33.5, "33°30.00'S"},
        {0, LAT, true, false, -33.5, "  33°30.00'S"},
        {0, LON, true, false, -33.5, "033°30.00'W"},  // longitudes are never padded
        {0, LON, false, false, 0.0, "000°00.00'W"},   // longitude 0 is west
        {0, LAT, false, false, 0.0, "00°00.00'N"},
        {0, LON, false, false, 5.125, "005°07.50'E"},
        {0, LAT, false, true, 45.5083333, "45°30.500'N"},
        {0, LAT, true, true, -45.5083333, "  45°30.500'S"},
        {0, LON, false, true, 122.2541667, "122°15.250'E"},
        // Minutes that round to 60 carry into the degrees.
        {0, LAT, false, false, justBelow46, "46°00.00'N"},
        {0, LAT, false, true, justBelow46, "46°00.000'N"},
        {0, LON, false, false, 179.99999, "180°00.00'E"},
        {0, LAT, false, false, -1000.0, "1000°00.00'S"},
        // Format 1: letter first, minutes with thousandths.
        {1, LAT, false, false, -12.5083333, "S12.30.500"},
        {1, LAT, true, false, 12.5083333, "  N12.30.500"},
        {1, LON, false, false, 5.5, "E005.30.000"},
        {1, LON, true, false, -0.0, "W000.00.000"},
        {1, LAT, false, false, justBelow46, "N46.00.000"},
        // Format 2: decimal degrees.
        {2, LAT, false, false, 45.25, "45.250000N"},
        {2, LAT, true, false, -5.25, "  05.250000S"},
        {2, LON, false, false, -122.5, "122.500000W"},
        {2, LON, false, false, 0.0, "000.000000W"},
        // Format 3: degrees, minutes and seconds, limited to 59.9 rather than shown as 60.
        {3, LAT, false, false, 45.25, "45°15'00.0\"N"},
        {3, LAT, true, false, 45.25, "  45°15'00.0\"N"},
        {3, LON, false, false, -122.2583333, "122°15'30.0\"W"},
        {3, LAT, false, false, 45.0 + 15 / 60.0 + 59.97 / 3600, "45°15'59.9\"N"},
        {3, LAT, false, false, justBelow46, "45°59'59.9\"N"},
        // Other codes, non-numbers: no text. No value: the empty text (see below).
        {4, LAT, false, false, 45.0, nullptr},
        {7, LON, true, true, 45.0, nullptr},
        {0, LAT, false, false, QVariant(QStringLiteral("45")), nullptr},
    };
    for (const FormatRow& r : rows) {
        UnitsModel::units()->setPositionFormatUnits(r.format);
        NSPositionFormatter f(r.orientation);
        f.setAlign(r.align);
        f.setPositionFormat1MinutesHighPrecision(r.highPrecision);
        // Names the failing row in the test output, since the checks below stand on the same two
        // lines for every row. Alignment and precision are not printed, so rows that differ only
        // in those look alike here.
        SCOPED_TRACE("format " + std::to_string(r.format) + " orientation " + std::to_string(r.orientation) +
                     " value " + r.value.toString().toStdString());
        // The comparison goes through the printable form, where no text is nil and an empty text
        // is a pair of quotes, so the two can't pass for each other.
        EXPECT_TEXT(f.formatPosition(r.value), r.expected);
        EXPECT_TEXT(f.stringForObjectValue(r.value), r.expected);
    }
}

// Fixes the one difference between the two display calls: with nothing to show,
// stringForObjectValue answers an empty text and formatPosition answers nil. Code that calls
// either one may depend on which it gets.
TEST(PositionFormatter, NoValueIsEmptyTextButNilFromFormatPosition)
{
    test::ScopedUnits keep;
    UnitsModel::units()->setPositionFormatUnits(0);
    NSPositionFormatter f;
    EXPECT_EQ(f.orientation(), LON);  // the plain constructor makes a longitude formatter
    EXPECT_FALSE(f.align());
    EXPECT_FALSE(f.positionFormat1MinutesHighPrecision());
    EXPECT_TEXT(f.stringForObjectValue(nil), "");
    EXPECT_TEXT(f.stringForObjectValue(notANumber), "");
    EXPECT_TEXT(f.formatPosition(nil), nullptr);
    EXPECT_TEXT(f.formatPosition(notANumber), nullptr);
    // Beyond any count of degrees.
    EXPECT_TEXT(f.stringForObjectValue(1e10), "");
    // A value that is merely outside the globe is still written: the table above expects
    // 1000°00.00'S for -1000. Only a far larger number such as this one is treated like a missing
    // value.
    EXPECT_TEXT(f.formatPosition(1e10), nullptr);
}

// The field is the degrees, two digits for a latitude and three for a longitude, followed directly
// by the minutes with three decimals. For -5.0125 that is 05 and 0.0125 * 60 = 0.75 minutes, so
// 0500.750, with the sign dropped.
TEST(PositionFormatter, NmeaFields)
{
    const struct {
        uint32_t orientation;
        QVariant value;
        const char* expected;
    } rows[] = {
        {LAT, 45.5, "4530.000"},
        {LAT, -5.0125, "0500.750"},  // no hemisphere: the caller adds it
        {LON, -5.25, "00515.000"},
        {LON, 122.2541667, "12215.250"},
        {LAT, justBelow46, "4600.000"},  // carried, never "4560.000"
        {LON, 0.0, "00000.000"},
        {LAT, nil, nullptr},
        {LON, notANumber, nullptr},
    };
    for (const auto& r : rows) {
        // The position format does not matter.
        test::ScopedUnits keep;
        // Format 3 shows seconds on screen, so a field that wrongly followed the shared setting
        // would differ from the expected text at once.
        UnitsModel::units()->setPositionFormatUnits(3);
        EXPECT_TEXT(NSPositionFormatter(r.orientation).nmeaFormat(r.value), r.expected)
            << r.value.toString().toStdString();
    }
}

// A null error and an empty one mean different things: null expects success and a check of the
// degrees, while an empty text expects a refusal that names no key.
struct ParseRow {
    uint32_t format;
    uint32_t orientation;
    const char* text;
    double degrees;     // when error is null
    const char* error;  // the error key, "" for a refusal without one
};

// Typed text must give signed degrees or a refusal with the right key, and a refusal must leave
// the caller's value alone.
TEST(PositionFormatter, ParsesTypedPositionsAndNamesTheFault)
{
    test::ScopedUnits keep;
    // The letter gives the sign: 45°30.5'S is -(45 + 30.5 / 60) = -45.508333. Text of the wrong
    // shape gives a Format key; text of the right shape with a number out of bounds gives a Range
    // key. The bounds themselves are refused: 90 for latitudes, 180 for longitudes, 60 for minutes
    // and seconds. The key's last digit is the format plus one, except that format 3 reports its
    // range errors with 1.
    const ParseRow rows[] = {
        {0, LAT, "45°30.5'N", 45.508333333, nullptr},
        {0, LAT, "45*30.5'n", 45.508333333, nullptr},
        {0, LAT, "45¼30.5'S", -45.508333333, nullptr},
        {0, LAT, "  45 ° 30.5 ' N  ", 45.508333333, nullptr},
        {0, LAT, "0°0'N", 0.0, nullptr},
        {0, LON, "122°15.25'W", -122.254166667, nullptr},
        {0, LON, "179°59.99'e", 179.999833333, nullptr},
        {0, LAT, "45°30.5'", 0, "NSInvalidLatitudeFormat1"},
        {0, LAT, "45°30.5'E", 0, "NSInvalidLatitudeFormat1"},  // a longitude's letter
        {0, LAT, "45°30.5N", 0, "NSInvalidLatitudeFormat1"},
        {0, LAT, "45 30.5'N", 0, "NSInvalidLatitudeFormat1"},
        {0, LAT, "45°30.5'N 12", 0, "NSInvalidLatitudeFormat1"},
        {0, LAT, "abc", 0, "NSInvalidLatitudeFormat1"},
        {0, LAT, "   ", 0, "NSInvalidLatitudeFormat1"},
        {0, LAT, "95°00.0'N", 0, "NSInvalidLatitudeRange1"},
        {0, LAT, "90°00.0'N", 0, "NSInvalidLatitudeRange1"},
        {0, LAT, "45°60.0'N", 0, "NSInvalidLatitudeRange1"},
        {0, LAT, "-5°00.0'N", 0, "NSInvalidLatitudeRange1"},
        {0, LAT, "99999999999999999999°00.0'N", 0, "NSInvalidLatitudeRange1"},
        {0, LON, "180°00.0'E", 0, "NSInvalidLongitudeRange1"},
        {0, LON, "12°00.0'N", 0, "NSInvalidLongitudeFormat1"},
        // Format 1: three or more digits of the minute's fraction (thousandths as shown,
        // finer as files write them).
        {1, LAT, "S12.30.500", -12.508333333, nullptr},
        {1, LAT, "N45.30.5000", 45.508333333, nullptr},
        {1, LON, "E012.26.33333", 12.438888833, nullptr},
        {1, LAT, "n 45 . 7 . 050", 45.11750, nullptr},
        {1, LON, "W122.15.250", -122.254166667, nullptr},
        {1, LAT, "N45.30.5", 0, "NSInvalidLatitudeFormat2"},
        {1, LAT, "N45.30.50", 0, "NSInvalidLatitudeFormat2"},
        {1, LAT, "45.30.500", 0, "NSInvalidLatitudeFormat2"},
        {1, LAT, "N45.30", 0, "NSInvalidLatitudeFormat2"},
        {1, LAT, "N45.60.000", 0, "NSInvalidLatitudeRange2"},
        {1, LON, "E180.00.000", 0, "NSInvalidLongitudeRange2"},
        {1, LON, "E12.30.+50", 0, "NSInvalidLongitudeFormat2"},
        // Format 2.
        {2, LAT, "45.508333N", 45.508333, nullptr},
        {2, LON, "122.5w", -122.5, nullptr},
        {2, LON, "5E", 5.0, nullptr},  // "E" is the hemisphere, not an exponent
        {2, LAT, "45.5", 0, "NSInvalidLatitudeFormat3"},
        {2, LAT, "N45.5", 0, "NSInvalidLatitudeFormat3"},
        {2, LAT, "90.0N", 0, "NSInvalidLatitudeRange3"},
        {2, LON, "180E", 0, "NSInvalidLongitudeRange3"},
        {2, LON, "-12W", 0, "NSInvalidLongitudeRange3"},
        // Format 3.
        {3, LAT, "45°15'30.5\"N", 45.258472222, nullptr},
        {3, LON, "122*15'00\"W", -122.25, nullptr},
        {3, LAT, "45°15'30.5N", 0, "NSInvalidLatitudeFormat4"},
        {3, LAT, "45°15.5'30\"N", 0, "NSInvalidLatitudeFormat4"},
        {3, LON, "45°15'30\"", 0, "NSInvalidLongitudeFormat4"},
        {3, LAT, "45°15'60\"N", 0, "NSInvalidLatitudeRange1"},
        {3, LON, "45°60'00\"E", 0, "NSInvalidLongitudeRange1"},
        // Refused without a reason: empty text, or a format with no typed form.
        {0, LAT, "", 0, ""},
        {4, LAT, "45°30.5'N", 0, ""},
    };
    for (const ParseRow& r : rows) {
        UnitsModel::units()->setPositionFormatUnits(r.format);
        NSPositionFormatter f(r.orientation);
        SCOPED_TRACE(std::string("format ") + std::to_string(r.format) + " \"" + r.text + "\"");
        // No valid position is 999, so finding it again after a refusal shows that the output was
        // not written.
        QVariant out(999);
        QString error;
        const bool ok = f.getObjectValue(out, QString::fromUtf8(r.text), &error);
        if (!r.error) {
            // Stops the whole test, not just this row, because the value checked next means
            // nothing after a failed parse.
            ASSERT_TRUE(ok) << error.toStdString();
            // The table gives nine decimals or fewer, so a repeating fraction such as 45.508333333
            // is itself about 3e-10 short of the exact value.
            EXPECT_NEAR(out.toDouble(), r.degrees, 1e-9);
            EXPECT_TRUE(error.isNull());
        } else {
            EXPECT_FALSE(ok);
            // A null error and an empty one both turn into an empty std::string, so rows without a
            // key accept either.
            EXPECT_EQ(error.toStdString(), r.error);
            EXPECT_EQ(out, QVariant(999));
        }
    }
}

// Writes each value and parses the result with the same formatter and settings, so a change to a
// written form that the parser does not follow fails here.
TEST(PositionFormatter, EveryFormatReadsBackWhatItWrites)
{
    test::ScopedUnits keep;
    // Tolerance: half of the last shown digit, plus the float the value is read as.
    const struct {
        uint32_t format;
        bool highPrecision;
        // The first term turns half of the last digit into degrees: 0.005 / 60 is about 8.3e-5.
        // The second covers the float: between 128 and 256 its steps are 2^-16, about 1.5e-5, so
        // rounding is off by at most 7.6e-6.
        double tolerance;  // degrees
    } formats[] = {
        {0, false, 0.005 / 60 + 1e-5}, {0, true, 0.0005 / 60 + 1e-5}, {1, false, 0.0005 / 60 + 1e-5},
        {2, false, 5e-7 + 1e-5},        {3, false, 0.05 / 3600 + 1e-5},
    };
    // The values stay clear of 90 and 180, which the parser refuses and which a value just below
    // them can round up to when written.
    const double latitudes[] = {0.0, 0.0001, -0.25, 12.3456789, -33.5, 45.999, -60.0083, 89.99};
    const double longitudes[] = {0.0, -0.0001, 5.125, -45.5, 122.2541667, -150.875, 179.99};
    for (const auto& fmt : formats) {
        UnitsModel::units()->setPositionFormatUnits(fmt.format);
        for (uint32_t orientation : {LAT, LON}) {
            NSPositionFormatter f(orientation);
            // Aligned text may start with blanks, so this also checks that the parser skips them.
            f.setAlign(true);
            f.setPositionFormat1MinutesHighPrecision(fmt.highPrecision);
            // The arrays differ in length and so in type; copying them into vectors gives both
            // branches of the conditional one type to loop over.
            for (double v : orientation == LAT ? std::vector<double>(std::begin(latitudes), std::end(latitudes))
                                               : std::vector<double>(std::begin(longitudes), std::end(longitudes))) {
                const std::optional<QString> text = f.stringForObjectValue(v);
                ASSERT_TRUE(text);
                SCOPED_TRACE(text->toStdString());
                QVariant out;
                QString error;
                ASSERT_TRUE(f.getObjectValue(out, *text, &error)) << error.toStdString();
                // For example, 0.0001 degrees is 0.006 minutes, written as 00.01 in format 0 and
                // read back as 0.000167. The difference of 6.7e-5 is within that format's 9.3e-5.
                EXPECT_NEAR(out.toDouble(), v, fmt.tolerance);
                // Zero reads back as +0 or -0 by its hemisphere letter; anything else keeps its side.
                if (v != 0) {
                    EXPECT_EQ(std::signbit(out.toDouble()), std::signbit(v));
                }
            }
        }
    }
}

// A position formatter that counts its beeps.
class CountingFormatter : public NSPositionFormatter {
public:
    // Mutable because beep() is const in the base class and the override still has to count.
    mutable int beeps = 0;

protected:
    void beep() const override { ++beeps; }
};

// The filter judges characters, not whole positions: the unfinished 45*30¼W passes. Which
// characters are allowed depends on the shared format, and format 3 lets everything through.
TEST(PositionFormatter, KeystrokeFilterBeepsOnRefusedCharacters)
{
    test::ScopedUnits keep;
    const struct {
        uint32_t format;
        const char* partial;
        bool ok;
    } rows[] = {
        {0, "", true},
        {0, "45°30.5'N", true},
        {0, "45*30¼W", true},
        {0, "45x", false},
        {0, "45 30", false},  // no white space while typing
        {0, "45°30n", false},  // letters in capitals only
        {0, "45\"", false},
        {1, "N45.30.500", true},
        {1, "N45°", false},
        {2, "45.5E", true},
        {2, "45.5'", false},
        {3, "anything at all \"x\"", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.partial);
        UnitsModel::units()->setPositionFormatUnits(r.format);
        // A new formatter for each row starts the count at 0. It is a longitude formatter by
        // default, yet the rows with N pass, so the filter does not tie the letters to the
        // orientation.
        CountingFormatter f;
        QString replacement;
        EXPECT_EQ(f.isPartialStringValid(QString::fromUtf8(r.partial), &replacement, nullptr), r.ok);
        EXPECT_EQ(f.beeps, r.ok ? 0 : 1);
        EXPECT_TRUE(replacement.isNull());  // never a replacement text
    }
}

// Runs the same filter through a real line edit, which drops an insertion its validator calls
// invalid and keeps the text it had.
TEST(PositionFormatter, ValidatorRefusesTypedCharactersInALineEdit)
{
    test::ScopedUnits keep;
    UnitsModel::units()->setPositionFormatUnits(0);
    // Declared before the edit so that it outlives it: the callback holds a reference to this
    // counter.
    int beeps = 0;
    QLineEdit edit;
    edit.setValidator(NSPositionFormatter::makeValidator(&edit, [&beeps] { ++beeps; }));
    edit.insert(QStringLiteral("45°30"));
    edit.insert(QStringLiteral("x"));
    EXPECT_EQ(edit.text(), QStringLiteral("45°30"));
    EXPECT_EQ(beeps, 1);
    edit.insert(QStringLiteral(".5'N"));
    EXPECT_EQ(edit.text(), QStringLiteral("45°30.5'N"));
    EXPECT_EQ(beeps, 1);

    // The format is read at every keystroke.
    UnitsModel::units()->setPositionFormatUnits(3);
    // Format 0 refuses both the blank and the x. They get in now although the validator was made
    // while format 0 was set, so it can't have kept the format from then.
    edit.insert(QStringLiteral(" x"));
    EXPECT_EQ(edit.text(), QStringLiteral("45°30.5'N x"));
}

// GeoConvert (GeographicLib) reads the same degrees-minutes-seconds texts.
TEST(PositionFormatter, ParsedDegreesAgreeWithGeoConvert)
{
    // The variable is tested for null first, because a std::string must not be built from a null
    // pointer. On CI a missing tool is a failure, so the comparison can't drop out unnoticed;
    // elsewhere the test is skipped.
    const bool ci = std::getenv("CI") && std::string(std::getenv("CI")) == "true";
    if (Process::findExecutable(QStringLiteral("GeoConvert")).isEmpty()) {
        if (ci)
            FAIL() << "GeoConvert (geographiclib-tools) missing";
        GTEST_SKIP() << "GeoConvert (geographiclib-tools) not installed";
    }
    test::ScopedUnits keep;
    struct Pair {
        uint32_t format;
        QString lat, lon;
    };
    std::vector<Pair> pairs;
    const char* hemispheres[] = {"N", "S"};
    const char* sides[] = {"E", "W"};
    int i = 0;
    // Five degrees, four minutes and three seconds give 60 combinations, each written in formats 3
    // and 0, so 120 pairs. The counter i varies the letters so that all four quadrants occur.
    for (int d : {0, 1, 12, 45, 89})
        for (int m : {0, 7, 30, 59})
            for (double s : {0.0, 12.3, 59.9}) {
                // The remainder keeps longitudes below 180, which the parser would refuse: 89 * 2
                // + 59 = 237 becomes 57.
                const int lonDegrees = (d * 2 + m) % 180;
                ++i;
                pairs.push_back({3, QString::asprintf("%02d°%02d'%04.1f\"%s", d, m, s, hemispheres[i % 2]),
                                 QString::asprintf("%03d°%02d'%04.1f\"%s", lonDegrees, m, s, sides[(i / 2) % 2])});
                // The largest minutes, 59 + 59.9 / 60 = 59.99833, print as 59.998, so the text
                // never shows 60.000. Rounding here does no harm, as both sides read the same
                // printed text.
                pairs.push_back({0, QString::asprintf("%02d°%06.3f'%s", d, m + s / 60, hemispheres[(i / 3) % 2]),
                                 QString::asprintf("%03d°%06.3f'%s", lonDegrees, m + s / 60, sides[i % 2])});
            }
    // All pairs go to one run of the tool, one per line with the latitude first, rather than
    // starting a process for each.
    QByteArray input;
    for (const Pair& p : pairs)
        input += (p.lat + u' ' + p.lon + u'\n').toUtf8();
    // The option -p 9 asks for more decimals than the default; without it the tool's own rounding
    // would exceed the tolerance below.
    const ProcessResult peer = Process::run(QStringLiteral("GeoConvert"), {QStringLiteral("-p"), QStringLiteral("9")},
                                            ProcessOptions{input, 30000});
    ASSERT_TRUE(peer.ok()) << peer.errorOutput.toStdString();
    const QStringList lines = QString::fromUtf8(peer.output).split(u'\n', Qt::SkipEmptyParts);
    // Answers are matched to pairs by position alone, so a missing or extra line would compare the
    // wrong positions.
    ASSERT_EQ(lines.size(), qsizetype(pairs.size()));
    for (size_t k = 0; k < pairs.size(); ++k) {
        const QStringList fields = lines[qsizetype(k)].split(u' ', Qt::SkipEmptyParts);
        ASSERT_EQ(fields.size(), 2) << lines[qsizetype(k)].toStdString();
        // The parser follows the shared format, so it must be set to the one this pair was written
        // in before either text is read.
        UnitsModel::units()->setPositionFormatUnits(pairs[k].format);
        QVariant lat, lon;
        QString error;
        ASSERT_TRUE(NSPositionFormatter(LAT).getObjectValue(lat, pairs[k].lat, &error)) << error.toStdString();
        ASSERT_TRUE(NSPositionFormatter(LON).getObjectValue(lon, pairs[k].lon, &error)) << error.toStdString();
        SCOPED_TRACE((pairs[k].lat + u' ' + pairs[k].lon).toStdString());
        // Much tighter than in the round trip, because the value goes from text straight to a
        // double. Doubles near 180 are about 2.8e-14 apart, which leaves room for a few rounding
        // steps on each side.
        EXPECT_NEAR(lat.toDouble(), fields[0].toDouble(), 1e-12);
        EXPECT_NEAR(lon.toDouble(), fields[1].toDouble(), 1e-12);
    }
}

} // namespace
} // namespace marlix
