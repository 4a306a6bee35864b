// The units model's settings keys: defaults, the range of every code, and what saving writes.

#include "UnitsFixtures.h"

#include "core/OldSettings.h"
#include "core/UnitsModel.h"

#include <gtest/gtest.h>

#include <limits>

namespace marlix {
namespace {

using test::Codes;
using test::codesOf;
using test::UnitsSettingsTest;

// The store is private to the test and nothing is written to it first, so loading finds no keys
// and the codes are the model's own defaults. Distance is the one default that isn't 0.
TEST_F(UnitsSettingsTest, FreshInstallationShowsNauticalDefaults)
{
    UnitsModel model;
    model.loadSettings();
    // Degrees and decimal minutes, plain nautical miles, feet, knots, Fahrenheit.
    EXPECT_EQ(codesOf(model), (Codes{0, 2, 0, 0, 0, 0, 0, 0}));
}

// The model holds 4 before each load, which separates the outcomes: a usable number replaces the
// 4, a number out of range becomes 0, and text or a missing key leaves the 4 alone.
TEST_F(UnitsSettingsTest, LoadingKeepsCodesInRangeAndReadsOthersAsZero)
{
    struct Case {
        const char* what;
        QVariant stored;
        uint32_t expected;  // surfaceDistanceUnits after loading over a model holding 4
    };
    // 0x100000001 cut to 32 bits would be 1, a valid code, so expecting 0 requires the range check
    // to come before any narrowing. Reals lose their fraction: 3.9 loads as 3.
    const Case cases[] = {
        {"a code", QVariant(qint64(3)), 3},
        {"the last code", QVariant(qint64(4)), 4},
        {"one past the last", QVariant(qint64(5)), 0},
        {"far too large", QVariant(qint64(7)), 0},
        {"negative", QVariant(qint64(-1)), 0},
        {"beyond 32 bits", QVariant(qint64(0x100000001LL)), 0},
        {"a real, cut towards zero", QVariant(3.9), 3},
        {"a negative real", QVariant(-0.5), 0},
        {"a real out of range", QVariant(1e30), 0},
        {"not a number", QVariant(std::numeric_limits<double>::quiet_NaN()), 0},
        {"a boolean", QVariant(true), 1},
        {"text is not a number", QVariant(QStringLiteral("3")), 4},
        {"absent", QVariant(), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The store outlives each pass of the loop. Without the removal, the absent row would
        // still find the text stored by the row before it.
        OldSettings::removeItem(QStringLiteral("surfaceDistanceUnits"));
        if (c.stored.isValid())
            OldSettings::setItem(QStringLiteral("surfaceDistanceUnits"), c.stored);
        UnitsModel model;
        model.setSurfaceDistanceUnits(4);
        model.loadSettings();
        EXPECT_EQ(model.surfaceDistanceUnits(), c.expected);
    }
}

TEST_F(UnitsSettingsTest, EveryKeyHasItsOwnRange)
{
    // The last code of each field loads; one more reads as 0 without touching the others.
    const struct {
        const char* key;
        // The number of codes, so count - 1 is the last valid one and count the first invalid:
        // temperatureUnits loads 2 but reads 3 as 0. Rows follow the field order of Codes, which
        // the expected values rely on.
        qint64 count;
    } keys[] = {{"positionFormatUnits", 4}, {"surfaceDistanceUnits", 5}, {"waterDepthUnits", 3},
                {"boatSpeedUnits", 3},      {"windSpeedUnits", 4},       {"temperatureUnits", 3},
                {"fuelUnits", 2},           {"modeUnits", 3}};
    for (const auto& k : keys)
        OldSettings::setItem(QString::fromLatin1(k.key), k.count - 1);
    UnitsModel model;
    model.loadSettings();
    EXPECT_EQ(codesOf(model), (Codes{3, 4, 2, 2, 3, 2, 1, 2}));

    // The same model is loaded again while its mode is 2, so the 0 must come from rejecting the 5.
    OldSettings::setItem(QStringLiteral("modeUnits"), qint64(5));
    model.loadSettings();
    EXPECT_EQ(codesOf(model), (Codes{3, 4, 2, 2, 3, 2, 1, 0}));

    for (const auto& k : keys)
        OldSettings::setItem(QString::fromLatin1(k.key), k.count);
    model.loadSettings();
    EXPECT_EQ(codesOf(model), (Codes{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(UnitsSettingsTest, SavingWritesIntegersButNotFuelUnits)
{
    // The store gets 1 and the model is later set to 0, so a save that wrote fuelUnits would show
    // up as a changed value.
    OldSettings::setItem(QStringLiteral("fuelUnits"), qint64(1));
    UnitsModel model;
    model.loadSettings();
    model.setPositionFormatUnits(3);
    model.setSurfaceDistanceUnits(1);
    model.setWaterDepthUnits(2);
    model.setBoatSpeedUnits(1);
    model.setWindSpeedUnits(3);
    model.setTemperatureUnits(2);
    model.setModeUnits(1);
    model.setFuelUnits(0);
    model.saveSettings();

    const QVariantMap stored = OldSettings::dictionary();
    const QVariantMap expected{{"positionFormatUnits", qint64(3)}, {"surfaceDistanceUnits", qint64(1)},
                               {"waterDepthUnits", qint64(2)},     {"boatSpeedUnits", qint64(1)},
                               {"windSpeedUnits", qint64(3)},      {"temperatureUnits", qint64(2)},
                               {"modeUnits", qint64(1)}};
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_TRUE(stored.contains(it.key()));
        // The type needs its own check because toLongLong() would also convert a real or numeric
        // text.
        EXPECT_EQ(stored.value(it.key()).typeId(), QMetaType::LongLong);
        EXPECT_EQ(stored.value(it.key()).toLongLong(), it.value().toLongLong());
    }
    // Left as it was found.
    EXPECT_EQ(stored.value("fuelUnits").toLongLong(), 1);

    // And it all reads back through the store file.
    ASSERT_TRUE(OldSettings::save());
    OldSettings::reloadFromDisk();
    UnitsModel reread;
    reread.loadSettings();
    // Fuel reads 1, the stored value, although the saving model held 0.
    EXPECT_EQ(codesOf(reread), (Codes{3, 1, 2, 1, 3, 2, 1, 1}));
}

} // namespace
} // namespace marlix
