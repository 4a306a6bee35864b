// The scroll-to panel: it starts at 0, answers the typed position after Scroll To and none
// after Cancel, and edits a coordinate through the position entry panel.

#include "chartwindow/PositionInputController.h"
#include "chartwindow/ScrollToController.h"
#include "core/NSPositionFormatter.h"
#include "core/UnitsModel.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace marlix {
namespace {

QString latitudeText(double v) { return *NSPositionFormatter(0).stringForObjectValue(v); }
QString longitudeText(double v) { return *NSPositionFormatter(1).stringForObjectValue(v); }

TEST(ScrollToController, AnswersTheTypedPositionOrNone)
{
    const uint32_t saved = UnitsModel::units()->positionFormatUnits();
    UnitsModel::units()->setPositionFormatUnits(2);
    ScrollToController panel;
    {
        test::ModalAnswerer answer([&](QWidget* dialog) {
            if (dialog != panel.scrollToPanel())
                return;
            // Reset to 0 at every opening.
            EXPECT_EQ(panel.latitudeField()->text(), latitudeText(0));
            EXPECT_EQ(panel.longitudeField()->text(), longitudeText(0));
            panel.latitudeField()->setText(latitudeText(-33.5));
            panel.longitudeField()->setText(longitudeText(151.25));
            panel.scrollToButton()->click();
        });
        panel.open();
    }
    EXPECT_NEAR(panel.scrollTo().x(), 151.25, 1e-4);
    EXPECT_NEAR(panel.scrollTo().y(), -33.5, 1e-4);
    {
        test::ModalAnswerer answer([&](QWidget* dialog) {
            if (dialog == panel.scrollToPanel())
                panel.cancelButton()->click();
        });
        panel.open();
    }
    EXPECT_FALSE(isKnown(panel.scrollTo()));

    // The Set button edits one coordinate in the entry panel; the fields show the result.
    PositionInputController input;
    panel.setPositionInputController(&input);
    panel.latitudeField()->setText(latitudeText(10.0));
    panel.longitudeField()->setText(longitudeText(20.0));
    {
        test::ModalAnswerer answer([&](QWidget* dialog) {
            if (dialog != input.positionPanel())
                return;
            EXPECT_EQ(input.degreesField()->text(), "10.000000");
            input.degreesField()->setText(QStringLiteral("12.25"));
            input.hemisphereComboBox()->setCurrentIndex(0);
            input.okButton()->click();
        });
        panel.onSetLatitude();
    }
    EXPECT_EQ(panel.latitudeField()->text(), latitudeText(-12.25));
    EXPECT_EQ(panel.longitudeField()->text(), longitudeText(20.0));
    UnitsModel::units()->setPositionFormatUnits(saved);
}

} // namespace
} // namespace marlix
