// The units window over a model of its own, driven offscreen without a modal run.

#include "app/UnitsController.h"
#include "core/OldSettings.h"
#include "core/UnitsModel.h"
#include "core/units/UnitsFixtures.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <vector>

namespace marlix {
namespace {

using test::Codes;
using test::codesOf;
using test::UnitsSettingsTest;

// The units window over a model of its own, opened without a modal run.
class UnitsWindowTest : public UnitsSettingsTest {
protected:
    // The base fixture goes first, so that the two values land in the store it has prepared. They
    // must be in place before the controller is made and awakened, since the tests expect the
    // model to hold them without any further load. The numbers 3 and 1 differ from the 2 and 0 a
    // model has with nothing stored, so a load that did not happen would show.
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
        // The controller works on this fixture's model and the settings store, so it goes before
        // the base takes the store down.
        controller.reset();
        UnitsSettingsTest::TearDown();
    }
    // Finds the button by its object name, not by its localized text. The assertion leaves only
    // this helper: with a wrong name the test is marked failed, but the caller's next lines still
    // run.
    void press(const char* button)
    {
        auto* b = controller->unitsPanel()->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }
    // The order here is what the counts in ListsHoldEveryCodeInOrder are matched against by index.
    // It is not the order of Codes, where distance comes second.
    std::vector<QComboBox*> lists() const
    {
        return {controller->positionFormatUnitsComboBox(), controller->boatSpeedUnitsComboBox(),
                controller->depthUnitsComboBox(),          controller->distanceUnitsComboBox(),
                controller->windSpeedUnitsComboBox(),      controller->temperatureUnitsComboBox()};
    }

    // Declared before the controller, which is given its address, so that it is also destroyed
    // after it.
    UnitsModel model;
    std::unique_ptr<UnitsController> controller;
};

TEST_F(UnitsWindowTest, ListsHoldEveryCodeInOrder)
{
    // Made by the controller: the stored choices are loaded already.
    EXPECT_EQ(model.surfaceDistanceUnits(), 3u);
    EXPECT_EQ(model.temperatureUnits(), 1u);

    // One count for each entry of lists(), in the same order: 5 is the distance list, at index 3.
    // They add up to the 22 entries used in the total below.
    const std::vector<int> counts{4, 3, 3, 5, 4, 3};
    const auto all = lists();
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_NE(all[i], nullptr);
        EXPECT_EQ(all[i]->count(), counts[i]) << all[i]->objectName().toStdString();
        if (i > 0) {  // every list but the position formats shows all entries at once
            EXPECT_EQ(all[i]->maxVisibleItems(), counts[i]) << all[i]->objectName().toStdString();
        }
    }
    // The index of an entry is the code the model stores, so moving an entry would change the
    // meaning of saved settings.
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
    // At least 31 texts: one title, 22 list entries, six labels and two buttons. The lower bound
    // keeps the check below from passing on a panel where little was found.
    EXPECT_GE(shown.size(), 1 + 22 + 6 + 2);
    for (const QString& text : shown)
        EXPECT_FALSE(text.isEmpty() || text.startsWith(QLatin1String("NS"))) << text.toStdString();
}

TEST_F(UnitsWindowTest, OpeningSelectsTheModelsCodes)
{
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
    // Not set in this test: 3 here and 1 for the temperature are the values stored by SetUp.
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
    // In the order of Codes: position 3, distance 0, depth 1, boat 2, wind 2, temperature 2. The
    // last two, fuel and mode, have no list among those set here and stay 0.
    EXPECT_EQ(codesOf(model), (Codes{3, 0, 1, 2, 2, 2, 0, 0}));
}

TEST_F(UnitsWindowTest, CancelLeavesModelAndFlagAlone)
{
    // An accepted run first, to raise the flag. Otherwise the false at the end could simply be its
    // initial value.
    controller->openModeless();
    press("acceptButton");
    ASSERT_TRUE(controller->changed());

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
    // The wind list has entries 0 to 3, so 9 matches none and Qt reports -1. Accept has to pass
    // over such a list: -1 put into an unsigned 32-bit code would become 4294967295.
    EXPECT_EQ(controller->windSpeedUnitsComboBox()->currentIndex(), -1);
    press("acceptButton");
    EXPECT_EQ(model.windSpeedUnits(), 9u);
}

TEST_F(UnitsWindowTest, SaveSettingsWritesTheModel)
{
    model.setBoatSpeedUnits(2);
    controller->saveSettings();
    // The fallback of -1 is no valid code, so a key that was never written cannot pass for a saved
    // one.
    EXPECT_EQ(OldSettings::integerItem(QStringLiteral("boatSpeedUnits"), -1), 2);
    EXPECT_FALSE(OldSettings::hasItem(QStringLiteral("fuelUnits")));
}

} // namespace
} // namespace marlix
