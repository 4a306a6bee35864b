// The value formatters other than positions: one table per formatter over its unit codes, with
// the boundaries, the program's own factors, negative and missing (-1000) values and the
// difference between no text (nil), "" and "---".

#include "FormatterTestSupport.h"

#include "core/NSAwaFormatter.h"
#include "core/NSAwsFormatter.h"
#include "core/NSCogFormatter.h"
#include "core/NSDptFormatter.h"
#include "core/NSDtwFormatter.h"
#include "core/NSEtaFormatter.h"
#include "core/NSLenFormatter.h"
#include "core/NSSogFormatter.h"
#include "core/NSTmpFormatter.h"
#include "core/NSXteFormatter.h"
#include "platform/Bundle.h"

#include <gtest/gtest.h>

namespace marlix {
namespace {

using test::infinite;
using test::nil;
using test::notANumber;

// Compares the exact text the value formatters give for chosen inputs, down to signs, grouping
// commas and trailing spaces. Table tests go through check, which writes a row's unit code into
// the shared UnitsModel and then formats, so a formatter built beforehand must read the units at
// the moment of the call. Tests that need options, a variation or labels from the bundle call
// their formatter directly. Where an option is set on a formatter it stays set for the steps after
// it, so the order of those steps matters.
struct Row {
    uint32_t code;
    // A QVariant lets one table mix doubles, the integer -1000, a missing value, NaN and infinity.
    QVariant value;
    const char* expected;  // nullptr: no text at all
};

// Runs `rows` through `f` with the code set by `setCode` on the shared model.
template <typename SetCode>
void check(const NSFormatter& f, SetCode setCode, std::initializer_list<Row> rows)
{
    // The rows below overwrite codes in the shared model, so this object has to live until the
    // last row is done.
    test::ScopedUnits keep;
    for (const Row& r : rows) {
        setCode(UnitsModel::units(), r.code);
        // The rows share one expectation line, so a failure could not be told apart without its
        // code and value.
        SCOPED_TRACE("code " + std::to_string(r.code) + " value " + r.value.toString().toStdString());
        EXPECT_TEXT(f.stringForObjectValue(r.value), r.expected);
    }
}

const auto boatSpeed = [](UnitsModel* m, uint32_t c) { m->setBoatSpeedUnits(c); };
const auto distance = [](UnitsModel* m, uint32_t c) { m->setSurfaceDistanceUnits(c); };
const auto depth = [](UnitsModel* m, uint32_t c) { m->setWaterDepthUnits(c); };
const auto temperature = [](UnitsModel* m, uint32_t c) { m->setTemperatureUnits(c); };
const auto windSpeed = [](UnitsModel* m, uint32_t c) { m->setWindSpeedUnits(c); };
// For a formatter tested without units: the model is left alone and the code in its rows is only a
// filler.
const auto noCode = [](UnitsModel*, uint32_t) {};

TEST(DecimalText, GroupsAndRoundsHalfEvenOnTheShortestDecimal)
{
    const struct {
        double value;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {1013.4, "#,###,##0", "1,013"},
        {1012.5, "#,###,##0", "1,012"},       // a tie goes to the even neighbour
        {1013.5, "#,###,##0", "1,014"},
        {2.675, "#,###,##0.00", "2.68"},      // decided on "2.675", not on the binary 2.67499...
        {0.125, "#,###,##0.00", "0.12"},
        {999.995, "#,###,##0.00", "1,000.00"}, // the carry runs into a new group
        {1234567.891, "#,###,##0.00", "1,234,567.89"},
        {0.0, "+#,###,##0", "+0"},
        {1.5, "+#,###,##0.00", "+1.50"},
        {0.3, "#,###,##0.0", "0.3"},
        {-1000.0, "#,###,##0.0", "-1,000.0"},
        {-0.04, "#,###,##0.0", "-0.0"},
        {123456.0, "##,##0", "123,456"},
        {1e20, "#,###,##0", "100,000,000,000,000,000,000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSFormatter::decimalText(c.value, c.pattern).toStdString(), c.expected)
            << c.value << " " << c.pattern;
}

TEST(FormatterValues, OnlyFiniteNumbersAreValues)
{
    EXPECT_EQ(NSFormatter::floatValue(QVariant(2.5)), 2.5f);
    EXPECT_EQ(NSFormatter::floatValue(QVariant(7)), 7.0f);
    // A boolean counts as a number here, so true is not refused.
    EXPECT_EQ(NSFormatter::floatValue(QVariant(true)), 1.0f);
    EXPECT_FALSE(NSFormatter::floatValue(nil));
    EXPECT_FALSE(NSFormatter::floatValue(notANumber));
    EXPECT_FALSE(NSFormatter::floatValue(infinite));
    // 1e39 is finite as a double but above the largest float, about 3.4e38, so the range must be
    // checked as well as finiteness.
    EXPECT_FALSE(NSFormatter::floatValue(QVariant(1e39)));  // no float holds it
    // QVariant could convert this text to 12.5, so the type has to be looked at before any
    // conversion.
    EXPECT_FALSE(NSFormatter::floatValue(QVariant(QStringLiteral("12.5"))));
}

TEST(SogFormatter, SpeedsByBoatSpeedUnits)
{
    NSSogFormatter f;
    EXPECT_TRUE(f.showUnits());
    // An unknown code gives an empty text, not nil. -1000 is formatted like any other speed,
    // without a grouping comma.
    check(f, boatSpeed,
          {
              {0, 12.34, "12.3 KTS"},
              {1, 12.34, "14.2 MPH"},   // × 1.1516
              {2, 12.34, "22.9 KM/H"},  // × 1.8533
              {3, 12.34, ""},
              {0, 0.15, "0.2 KTS"},     // read as the float 0.150000006
              {0, -1000, "-1000.0 KTS"},
              {0, nil, ""},
              {0, notANumber, ""},
              {2, infinite, ""},
          });
    f.showUnits(false);
    // Turning the units off drops the suffix for knots only; code 1 still shows MPH.
    check(f, boatSpeed, {{0, 12.34, "12.3"}, {1, 12.34, "14.2 MPH"}});
}

// Spaces around the number are accepted, and so is a missing leading zero. A sign, an exponent, a
// comma, a unit or a value of 100 and more is refused.
TEST(SogFormatter, ParsesOneNumberBelowAHundredKnots)
{
    test::ScopedUnits keep;
    NSSogFormatter f;
    const struct {
        uint32_t code;
        const char* text;
        bool ok;
        double knots;
    } cases[] = {
        {0, "12.5", true, 12.5},
        {2, " 12.5 ", true, 12.5},  // the units do not matter: typed values are knots
        {0, "0", true, 0},
        {0, "99.99", true, 99.99},
        {0, ".5", true, 0.5},
        {0, "100", false, 0},
        {0, "12.5 kn", false, 0},
        {0, "-1", false, 0},
        {0, "1e1", false, 0},
        {0, "nan", false, 0},
        {0, "", false, 0},
        {0, "12,5", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        UnitsModel::units()->setBoatSpeedUnits(c.code);
        QVariant out;
        QString error;
        EXPECT_EQ(f.getObjectValue(out, QString::fromUtf8(c.text), &error), c.ok);
        // A refusal is told by the return value alone; the error text stays null either way.
        EXPECT_TRUE(error.isNull());
        if (c.ok) {
            EXPECT_DOUBLE_EQ(out.toDouble(), c.knots);
        }
    }
}

TEST(DtwFormatter, DistancesByDistanceUnits)
{
    NSDtwFormatter f;
    EXPECT_TRUE(f.showFractional());
    // Codes 0 and 1 use the short unit below one mile: 0.9999 × 2026.8 rounds to 2,027 YDS, but
    // 1.0 is already 1.00 NM. Negative, missing and unknown-code cases give "---", where the speed
    // formatter gives an empty text or a negative number.
    check(f, distance,
          {
              {0, 0.5, "1,013 YDS"},  // 2026.8 yards to the mile
              {1, 0.5, "927 m"},      // 1853.3 metres
              {2, 0.5, "0.50 NM"},
              {3, 0.5, "0.93 KM"},
              {4, 0.5, "0.58 mi"},
              {0, 0.9999, "2,027 YDS"},
              {0, 1.0, "1.00 NM"},
              {1, 1.0, "1.00 NM"},
              {3, 1.5, "2.78 KM"},
              {2, 1234567.0, "1,234,567.00 NM"},
              {0, 0.0, "0 YDS"},
              {5, 0.5, "---"},
              {0, -1, "---"},
              {2, -1000, "---"},
              {2, nil, "---"},
              {2, notANumber, "---"},
          });
    f.setShowFeet(true);
    // Feet replace yards only, 0.5 × 6080.4 = 3040.2; metres and distances from a mile up are
    // unchanged.
    check(f, distance, {{0, 0.5, "3,040'"}, {1, 0.5, "927 m"}, {0, 2.0, "2.00 NM"}});
    f.setShowSign(true);
    // The feet option is still on here, so the sign is tested together with it.
    check(f, distance, {{0, 0.5, "+3,040'"}, {2, 1.5, "+1.50 NM"}});
    f.setShowFractional(false);
    f.setShowSign(false);
    // Without decimals ties still go to the even number, so 1.5 and 2.5 both read 2 NM.
    check(f, distance, {{2, 1.5, "2 NM"}, {2, 2.5, "2 NM"}, {2, 3.5, "4 NM"}, {3, 0.2, "0 KM"}});
}

TEST(XteFormatter, CrossTrackErrorsEitherSide)
{
    // The side is dropped, so 0.5 and -0.5 read alike, and -1000 shows as a plain magnitude. The
    // mile and kilometre texts end in a space, the feet and metre texts do not.
    check(NSXteFormatter(), distance,
          {
              {0, 0.5, "3,040'"},  // 6080.4 feet to the mile
              {0, -0.5, "3,040'"},
              {1, 0.5, "927 m"},
              {0, 1.5, "1.50 NM "},
              {1, -2.0, "2.00 NM "},
              {2, 0.5, "0.50 NM "},
              {3, 0.5, "0.93 KM "},
              {4, 0.5, "0.58 mi "},
              {2, -1000, "1000.00 NM "},
              {5, 0.5, ""},
              {0, nil, ""},
          });
}

TEST(CogFormatter, TrueOrMagneticCourses)
{
    const QString t = Bundle::localizedString(QStringLiteral("NSTrue"));
    const QString m = Bundle::localizedString(QStringLiteral("NSMag"));
    NSCogFormatter f;
    // Captures the formatter by reference, so each call sees the variation and magnetic setting of
    // that moment.
    auto text = [&](const QVariant& v) { return f.stringForObjectValue(v); };
    EXPECT_EQ(text(45.0), QStringLiteral("045° ") + t);
    EXPECT_EQ(text(0.0), QStringLiteral("000° ") + t);
    // Degrees are cut, not rounded; rounding 359.7 would give 360.
    EXPECT_EQ(text(359.7), QStringLiteral("359° ") + t);  // never 360
    // A negative course means no course and is not wrapped round to 359.
    EXPECT_EQ(text(-1.0), QString(""));
    EXPECT_EQ(text(-1000.0), QString(""));
    EXPECT_EQ(text(nil), QString(""));

    f.setVariation(10);  // a variation makes the text magnetic even with magnetic() off
    EXPECT_EQ(text(45.0), QStringLiteral("035° ") + m);
    // 5 - 10 = -5 wraps to 355: the variation is subtracted and the result brought back into the
    // circle.
    EXPECT_EQ(text(5.0), QStringLiteral("355° ") + m);
    f.setVariation(-0.6f);
    EXPECT_EQ(text(358.9), QStringLiteral("359° ") + m);  // 359.5 magnetic, still not 360
    // 359.5 + 0.6 = 360.1, which wraps to 000.
    EXPECT_EQ(text(359.5), QStringLiteral("000° ") + m);
    f.setMagnetic(true);
    f.setVariation(0.005f);
    // 45 - 0.005 cut to whole degrees would read 044; so small a variation must not cost a degree.
    EXPECT_EQ(text(45.0), QStringLiteral("045° ") + m);
    f.setMagnetic(false);  // also drops the variation
    EXPECT_EQ(f.variation(), 0.0f);
    EXPECT_EQ(text(45.0), QStringLiteral("045° ") + t);
    f.setVariation(std::numeric_limits<float>::quiet_NaN());
    // A variation that is not a number empties the text even though the course itself is valid.
    EXPECT_EQ(text(45.0), QString(""));
}

TEST(EtaFormatter, TimesToGo)
{
    // Below one minute the text is seconds, from there on hours and minutes. Seconds are cut:
    // 0.0166 h is 59.76 s and reads ":59". Zero and negative times give "---", a missing one the
    // empty text.
    check(NSEtaFormatter(), noCode,
          {
              {0, 0.01, ":36"},  // 0.01 h in single precision is 36 s
              {0, 0.0166, ":59"},
              {0, 0.0001, ":00"},
              {0, 0.016666668, "0:01"},
              {0, 2.5, "2:30"},
              {0, 1.1, "1:06"},
              {0, 100000.25, "100000:15"},
              {0, 4294967040.0, "4294967040:00"},  // the largest float below 2^32 hours
              {0, 0.0, "---"},
              {0, -1000, "---"},
              {0, nil, ""},
              // No hour count fits these: the empty text instead of an undefined conversion.
              {0, 4294967296.0, ""},
              {0, 1e30, ""},
              {0, infinite, ""},
              {0, notANumber, ""},
          });
}

TEST(DptFormatter, DepthsByDepthUnits)
{
    // Values come in feet and pass through a float first: as a decimal 0.35 would be a tie going
    // to 0.4, but the float lies just below it and gives 0.3.
    check(NSDptFormatter(), depth,
          {
              {0, 1234.5, "1,234.5'"},
              {1, 1234.5, "376.3 m"},
              {2, 1234.5, "205.7 ftm"},
              {2, 60000.0, "9,996.0 ftm"},  // 0.1666 fathoms to the foot, not 1/6
              {0, 0.35, "0.3'"},            // the float 0.3499999940
              {3, 10.0, ""},
              {0, -1000, "-1,000.0'"},
              {1, nil, ""},
          });
}

TEST(TmpFormatter, TemperaturesByTemperatureUnits)
{
    // Values come in Fahrenheit. The large inputs expose the factor: (18032 - 32) × 0.5555 = 9999,
    // where 5/9 would give 10000. No grouping comma appears, even at 10000K.
    check(NSTmpFormatter(), temperature,
          {
              {0, 59.0, "59°F"},
              {1, 59.0, "15°C"},
              {2, 59.0, "288K"},
              {1, 18032.0, "9999°C"},   // × 0.5555
              {2, 17540.33, "10000K"},  // × 0.5555556
              {1, 0.0, "-18°C"},
              {0, -1000, "-1000°F"},
              {3, 59.0, ""},
              {0, nil, ""},
          });
}

TEST(AwaFormatter, ApparentWindAngles)
{
    const std::string s = Bundle::localizedString(QStringLiteral("NSStarboard")).toStdString();
    const std::string p = Bundle::localizedString(QStringLiteral("NSPort")).toStdString();
    NSAwaFormatter f;
    // The side labels are looked up at run time, so the expected texts are built as std::string
    // rather than put into Row.
    const struct {
        QVariant value;
        std::string expected;
    } cases[] = {
        {45.0, "045° " + s}, {-30.0, "030° " + p},   {1.0, "001° " + s},   {-1.0, "001° " + p},
        {0.5, "000° "},      {-0.9, "001° "},        {179.6, "180° " + s}, {-1000, "1000° " + p},
        {nil, ""},
    };
    // The result is dereferenced, so a missing value must yield an empty text here, not nil.
    for (const auto& c : cases)
        EXPECT_EQ(f.stringForObjectValue(c.value)->toStdString(), c.expected) << c.value.toString().toStdString();
}

TEST(AwsFormatter, WindSpeedsByWindUnits)
{
    // Code 4 with a number gives nil, yet with a missing value it gives "": the value is checked
    // before the unit.
    check(NSAwsFormatter(), windSpeed,
          {
              {0, 10.0, "10.0 KTS"},
              {1, 10.0, "11.5 MPH"},
              {2, 10.0, "18.5 KP/H"},  // the program's spelling
              {3, 10.0, "5.1 m/s"},
              {0, -1000, "-1000.0 KTS"},
              {4, 10.0, nullptr},  // no text at all
              {4, nil, ""},
          });
}

TEST(LenFormatter, LengthsByDistanceUnits)
{
    // Codes 0, 2 and 4 show whole feet, 1 and 3 metres with one decimal. 12.5 feet is a tie and
    // goes to 12.
    check(NSLenFormatter(), distance,
          {
              {0, 1234.4, "1,234'"},
              {2, 1234.4, "1,234'"},
              {4, 12.5, "12'"},
              {1, 1234.4, "376.2 m"},
              {3, 40.0, "12.2 m"},
              {0, -1000, "-1,000'"},
              {5, 10.0, ""},
              {0, nil, ""},
          });
}

TEST(Formatters, OnlyPositionsAndSpeedsParse)
{
    // The 42 is a marker: a formatter that refused the text but still wrote a result would change
    // it.
    QVariant out(42);
    QString error;
    for (const NSFormatter* f : std::initializer_list<const NSFormatter*>{
             new NSDtwFormatter, new NSXteFormatter, new NSCogFormatter, new NSEtaFormatter, new NSDptFormatter,
             new NSTmpFormatter, new NSAwaFormatter, new NSAwsFormatter, new NSLenFormatter}) {
        // "12" is a number the speed formatter would accept, so the refusal comes from the
        // formatter and not from the text. A failed EXPECT carries on, so the delete below is
        // still reached.
        EXPECT_FALSE(f->getObjectValue(out, QStringLiteral("12"), &error));
        delete f;
    }
    EXPECT_EQ(out, QVariant(42));
    EXPECT_TRUE(error.isNull());
}

} // namespace
} // namespace marlix
