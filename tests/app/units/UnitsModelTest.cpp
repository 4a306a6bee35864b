// The units model's settings keys and the units window, driven offscreen without a modal run.

#include "core/OldSettings.h"
#include "app/UnitsController.h"
#include "core/UnitsModel.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <limits>

namespace marlix {
namespace {

// A private settings store for one test.
class UnitsSettingsTest : public ::testing::Test {
protected:
    // The old value is read before it is replaced, as TearDown needs it. The reload comes last:
    // OldSettings keeps values in memory, and without it a test would start with those of the
    // store used before.
    void SetUp() override
    {
        previous_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dir_.path().toLocal8Bit());
        OldSettings::reloadFromDisk();
    }
    // The same steps backwards: the variable first, then the reload, so that what is read comes
    // from the former place and not from this test's directory.
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", previous_);
        OldSettings::reloadFromDisk();
    }

private:
    // Googletest makes a new fixture object for each test, so each has its own empty directory.
    // QTemporaryDir deletes it on destruction, which is after TearDown has turned the store away
    // from it.
    QTemporaryDir dir_;
    QByteArray previous_;
};

// Expected values are written as bare brace lists, so the order of the fields is part of every
// such expectation: position, distance, depth, boat, wind, temperature, fuel, mode.
struct Codes {
    uint32_t position, distance, depth, boat, wind, temperature, fuel, mode;
    bool operator==(const Codes&) const = default;
};

// Takes all eight codes at once, so that a test also notices a change in a field it did not mean
// to touch. The getters must stay in the field order of Codes: all are uint32_t, and the compiler
// would accept two of them swapped.
Codes codesOf(const UnitsModel& m)
{
    return {m.positionFormatUnits(), m.surfaceDistanceUnits(), m.waterDepthUnits(), m.boatSpeedUnits(),
            m.windSpeedUnits(),      m.temperatureUnits(),     m.fuelUnits(),       m.modeUnits()};
}

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Codes.
// Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Codes& c, std::ostream* os)
{
    *os << "{" << c.position << "," << c.distance << "," << c.depth << "," << c.boat << "," << c.wind << ","
        << c.temperature << "," << c.fuel << "," << c.mode << "}";
}

TEST_F(UnitsSettingsTest, FreshInstallationShowsNauticalDefaults)
{
    // The store is empty here and loading leaves a field alone when its key is absent, so the
    // distance code 2 is the model's own starting value.
    UnitsModel model;
    model.loadSettings();
    // Degrees and decimal minutes, plain nautical miles, feet, knots, Fahrenheit.
    EXPECT_EQ(codesOf(model), (Codes{0, 2, 0, 0, 0, 0, 0, 0}));
}

// Three outcomes are told apart: a number within 0 to 4 is taken, a number outside becomes 0, and
// text or an absent key leaves the 4 the model already held.
TEST_F(UnitsSettingsTest, LoadingKeepsCodesInRangeAndReadsOthersAsZero)
{
    struct Case {
        const char* what;
        QVariant stored;
        uint32_t expected;  // surfaceDistanceUnits after loading over a model holding 4
    };
    // The value beyond 32 bits is 4294967297. Cut to 32 bits it would be 1, a valid code, so the
    // expected 0 shows that the range is checked on the full value. Reals lose their fraction
    // first: 3.9 gives 3, and -0.5 gives 0.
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
        // The store lives through the whole loop. Without the removal the absent case would read
        // the value left by the case before it.
        OldSettings::removeItem(QStringLiteral("surfaceDistanceUnits"));
        if (c.stored.isValid())
            OldSettings::setItem(QStringLiteral("surfaceDistanceUnits"), c.stored);
        UnitsModel model;
        // 4 is neither the starting value 2 nor the 0 of a rejected number, so a field left
        // untouched can be recognized.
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
        // The number of codes, so count - 1 is the last valid one and count itself the first that
        // is out of range.
        qint64 count;
    } keys[] = {{"positionFormatUnits", 4}, {"surfaceDistanceUnits", 5}, {"waterDepthUnits", 3},
                {"boatSpeedUnits", 3},      {"windSpeedUnits", 4},       {"temperatureUnits", 3},
                {"fuelUnits", 2},           {"modeUnits", 3}};
    for (const auto& k : keys)
        OldSettings::setItem(QString::fromLatin1(k.key), k.count - 1);
    // The rows of the table are in the order of Codes, so the expected list is each count less
    // one: 4, 5, 3, 3, 4, 3, 2, 3 gives 3, 4, 2, 2, 3, 2, 1, 2.
    UnitsModel model;
    model.loadSettings();
    EXPECT_EQ(codesOf(model), (Codes{3, 4, 2, 2, 3, 2, 1, 2}));

    // The same model is loaded again and still holds mode 2, so the 0 must come from this load.
    // The other seven keys keep their valid values in the store.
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
    // Fuel is stored as 1 and later set to 0 in the model. Saving must leave the 1 standing, so a
    // save that wrote the fuel code would be seen.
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

    // Taken before OldSettings::save(), so this looks at what the model handed to the settings;
    // the file gets its own check at the end.
    const QVariantMap stored = OldSettings::dictionary();
    const QVariantMap expected{{"positionFormatUnits", qint64(3)}, {"surfaceDistanceUnits", qint64(1)},
                               {"waterDepthUnits", qint64(2)},     {"boatSpeedUnits", qint64(1)},
                               {"windSpeedUnits", qint64(3)},      {"temperatureUnits", qint64(2)},
                               {"modeUnits", qint64(1)}};
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_TRUE(stored.contains(it.key()));
        // The type is compared as well as the value, because toLongLong would also turn a stored
        // text "3" or a real 3.0 into 3.
        EXPECT_EQ(stored.value(it.key()).typeId(), QMetaType::LongLong);
        EXPECT_EQ(stored.value(it.key()).toLongLong(), it.value().toLongLong());
    }
    // Left as it was found.
    EXPECT_EQ(stored.value("fuelUnits").toLongLong(), 1);

    // And it all reads back through the store file.
    ASSERT_TRUE(OldSettings::save());
    // Throws away the values in memory, so that the next model can only get what was written to
    // the file.
    OldSettings::reloadFromDisk();
    UnitsModel reread;
    reread.loadSettings();
    // The seventh code is the 1 stored at the start, not the 0 set in the model, because fuel was
    // never saved.
    EXPECT_EQ(codesOf(reread), (Codes{3, 1, 2, 1, 3, 2, 1, 1}));
}

// The units window over a model of its own, opened without a modal run.
class UnitsWindowTest : public UnitsSettingsTest {
protected:
    // The base first turns the store to the temporary directory, so these two values never reach
    // the user's settings. They are written before the controller exists because its making and
    // awakening is what loads the model.
    void SetUp() override
    {
        UnitsSettingsTest::SetUp();
        OldSettings::setItem(QStringLiteral("surfaceDistanceUnits"), qint64(3));
        OldSettings::setItem(QStringLiteral("temperatureUnits"), qint64(1));
        controller = std::make_unique<UnitsController>(&model);
        controller->awakeFromNib();
    }
    void TearDown() override
    {
        // Ends the controller, and with it its use of the model, while the test's own store is
        // still the current one.
        controller.reset();
        UnitsSettingsTest::TearDown();
    }
    // A failed assertion returns from this helper alone. The test goes on without the click, so
    // later failures may only follow from the missing button.
    void press(const char* button)
    {
        auto* b = controller->unitsPanel()->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }
    // Position, boat, depth, distance, wind, temperature: tests pair this with their own numbers
    // by index, so a new list needs a matching count there.
    std::vector<QComboBox*> lists() const
    {
        return {controller->positionFormatUnitsComboBox(), controller->boatSpeedUnitsComboBox(),
                controller->depthUnitsComboBox(),          controller->distanceUnitsComboBox(),
                controller->windSpeedUnitsComboBox(),      controller->temperatureUnitsComboBox()};
    }

    // Members are destroyed in reverse order, so the model outlives the controller that was given
    // its address.
    UnitsModel model;
    std::unique_ptr<UnitsController> controller;
};

TEST_F(UnitsWindowTest, ListsHoldEveryCodeInOrder)
{
    // Made by the controller: the stored choices are loaded already.
    EXPECT_EQ(model.surfaceDistanceUnits(), 3u);
    EXPECT_EQ(model.temperatureUnits(), 1u);

    // These equal the ranges in EveryKeyHasItsOwnRange, in the order of lists(): a valid code is
    // an index into its list.
    const std::vector<int> counts{4, 3, 3, 5, 4, 3};
    const auto all = lists();
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_NE(all[i], nullptr);
        EXPECT_EQ(all[i]->count(), counts[i]) << all[i]->objectName().toStdString();
        if (i > 0) {  // every list but the position formats shows all entries at once
            EXPECT_EQ(all[i]->maxVisibleItems(), counts[i]) << all[i]->objectName().toStdString();
        }
    }
    QComboBox* formats = controller->positionFormatUnitsComboBox();
    EXPECT_EQ(formats->itemText(0), QStringLiteral("DDD°MM.MM'H"));
    EXPECT_EQ(formats->itemText(1), QStringLiteral("HDDD.MM.MMM"));
    EXPECT_EQ(formats->itemText(2), QStringLiteral("DDD.DDDDDDH"));
    EXPECT_EQ(formats->itemText(3), QStringLiteral("DDD°MM'SS.S\"H"));
    // Localized texts, not keys (the table has them all): entries, labels, buttons and title.
    QStringList shown{controller->unitsPanel()->windowTitle()};
    for (QComboBox* list : all)
        for (int i = 0; i < list->count(); ++i)
            shown << list->itemText(i);
    for (const QLabel* label : controller->unitsPanel()->findChildren<QLabel*>())
        shown << label->text();
    for (const QPushButton* button : controller->unitsPanel()->findChildren<QPushButton*>())
        shown << button->text();
    EXPECT_GE(shown.size(), 1 + 22 + 6 + 2);
    for (const QString& text : shown)
        EXPECT_FALSE(text.isEmpty() || text.startsWith(QLatin1String("NS"))) << text.toStdString();
}

TEST_F(UnitsWindowTest, OpeningSelectsTheModelsCodes)
{
    // Set before opening, because it is the opening that brings the model's codes into the lists.
    // Distance and temperature are left at the 3 and 1 from SetUp.
    model.setPositionFormatUnits(2);
    model.setBoatSpeedUnits(1);
    model.setWaterDepthUnits(2);
    model.setWindSpeedUnits(3);
    controller->openModeless();
    EXPECT_TRUE(controller->unitsPanel()->isVisible());
    EXPECT_FALSE(controller->unitsPanel()->isModal());
    EXPECT_EQ(controller->positionFormatUnitsComboBox()->currentIndex(), 2);
    EXPECT_EQ(controller->boatSpeedUnitsComboBox()->currentIndex(), 1);
    EXPECT_EQ(controller->depthUnitsComboBox()->currentIndex(), 2);
    EXPECT_EQ(controller->distanceUnitsComboBox()->currentIndex(), 3);
    EXPECT_EQ(controller->windSpeedUnitsComboBox()->currentIndex(), 3);
    EXPECT_EQ(controller->temperatureUnitsComboBox()->currentIndex(), 1);
    controller->onCancel();
}

TEST_F(UnitsWindowTest, AcceptCopiesEveryListAndAlwaysCountsAsAChange)
{
    const Codes before = codesOf(model);
    controller->openModeless();
    EXPECT_FALSE(controller->changed());
    press("acceptButton");
    EXPECT_TRUE(controller->changed());  // nothing was changed, but it was accepted
    EXPECT_FALSE(controller->unitsPanel()->isVisible());
    EXPECT_EQ(codesOf(model), before);

    controller->openModeless();
    EXPECT_FALSE(controller->changed());  // cleared by opening
    controller->positionFormatUnitsComboBox()->setCurrentIndex(3);
    controller->boatSpeedUnitsComboBox()->setCurrentIndex(2);
    controller->depthUnitsComboBox()->setCurrentIndex(1);
    controller->distanceUnitsComboBox()->setCurrentIndex(0);
    controller->windSpeedUnitsComboBox()->setCurrentIndex(2);
    controller->temperatureUnitsComboBox()->setCurrentIndex(2);
    press("acceptButton");
    EXPECT_TRUE(controller->changed());
    // Distance was chosen fourth but stands second here, as Codes has its own order. Fuel and mode
    // are not among these lists and keep their 0.
    EXPECT_EQ(codesOf(model), (Codes{3, 0, 1, 2, 2, 2, 0, 0}));
}

TEST_F(UnitsWindowTest, CancelLeavesModelAndFlagAlone)
{
    controller->openModeless();
    press("acceptButton");
    ASSERT_TRUE(controller->changed());

    // Taken after the accepted run and before the new choices, which differ from it: position goes
    // from 0 to 1 and distance from 3 to 4, so a cancel that copied them would show.
    const Codes before = codesOf(model);
    controller->openModeless();
    controller->positionFormatUnitsComboBox()->setCurrentIndex(1);
    controller->distanceUnitsComboBox()->setCurrentIndex(4);
    press("cancelButton");
    EXPECT_FALSE(controller->unitsPanel()->isVisible());
    EXPECT_EQ(codesOf(model), before);
    EXPECT_FALSE(controller->changed());  // cleared when opened, untouched by the cancel

    // Escape (a plain reject of the panel) is a cancel too.
    controller->openModeless();
    controller->temperatureUnitsComboBox()->setCurrentIndex(0);
    controller->unitsPanel()->reject();
    EXPECT_EQ(codesOf(model), before);
}

TEST_F(UnitsWindowTest, CodeWithoutAnEntryIsKeptByAccept)
{
    // Setters do not check; an unknown code selects nothing and survives an accept.
    model.setWindSpeedUnits(9);
    controller->openModeless();
    // Qt's index for no selection. Accept must not copy it, or the model would lose the 9 it
    // holds.
    EXPECT_EQ(controller->windSpeedUnitsComboBox()->currentIndex(), -1);
    press("acceptButton");
    EXPECT_EQ(model.windSpeedUnits(), 9u);
}

TEST_F(UnitsWindowTest, SaveSettingsWritesTheModel)
{
    model.setBoatSpeedUnits(2);
    controller->saveSettings();
    EXPECT_EQ(OldSettings::integerItem(QStringLiteral("boatSpeedUnits"), -1), 2);
    EXPECT_FALSE(OldSettings::hasItem(QStringLiteral("fuelUnits")));
}

} // namespace
} // namespace marlix
