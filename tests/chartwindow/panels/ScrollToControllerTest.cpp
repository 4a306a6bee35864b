// The scroll-to panel: it starts at the chart's centre (0 without one), answers the typed position after Scroll To and none
// after Cancel, refuses with the reason what does not read, and edits a coordinate through the
// position entry panel.

#include "chartwindow/PositionInputController.h"
#include "chartwindow/ScrollToController.h"
#include "core/Alert.h"
#include "core/NSPositionFormatter.h"
#include "core/UnitsModel.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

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

// Opened from the chart, the panel starts at the chart's centre (it started at 0°, in the Gulf of
// Guinea); a character the position format has no use for is refused as it is typed, and the
// line under the fields says which and how a coordinate is typed (it was swallowed without a
// word); the next edit that is taken clears the line.
TEST(ScrollToController, OpensAtTheChartsCentreAndSaysWhyATypedCharacterIsRefused)
{
    const uint32_t saved = UnitsModel::units()->positionFormatUnits();
    UnitsModel::units()->setPositionFormatUnits(0);
    ScrollToController panel;
    QString shown, refused, after;
    QString fieldAfterRefusal;
    {
        test::ModalAnswerer answer([&](QWidget* dialog) {
            if (dialog != panel.scrollToPanel())
                return;
            shown = panel.latitudeField()->text() + QLatin1Char(' ') + panel.longitudeField()->text();
            panel.latitudeField()->setFocus();
            panel.latitudeField()->end(false);
            QTest::keyClicks(panel.latitudeField(), QStringLiteral("x"));
            fieldAfterRefusal = panel.latitudeField()->text();
            refused = panel.refusedLabel()->text();
            panel.latitudeField()->backspace();
            QTest::keyClicks(panel.latitudeField(), QStringLiteral("N"));
            after = panel.refusedLabel()->text();
            panel.cancelButton()->click();
        });
        panel.open(QPointF(-156.675, 20.875));
    }
    EXPECT_EQ(shown, latitudeText(20.875) + QLatin1Char(' ') + longitudeText(-156.675));
    EXPECT_EQ(fieldAfterRefusal, latitudeText(20.875)) << "the refused character is not taken";
    EXPECT_TRUE(refused.contains(QStringLiteral("“x”"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(Alert::localizedStringWithKey(QStringLiteral("NSInvalidLatitudeFormat1"))))
        << refused.toStdString();
    EXPECT_TRUE(after.isEmpty()) << after.toStdString();
    EXPECT_FALSE(isKnown(panel.scrollTo()));
    UnitsModel::units()->setPositionFormatUnits(saved);
}

// Each typed position either reads to the place it names or is refused with the reason, the
// panel kept open: never taken as 0 (a degree sign left out once scrolled the chart to 0° E).
TEST(ScrollToController, TypedPositionsReadWholeOrAreRefusedWithTheReason)
{
    const uint32_t saved = UnitsModel::units()->positionFormatUnits();
    struct Row {
        uint32_t format;
        const char *latitude, *longitude;
        double lat, lon;       // the place, when read
        const char* refusedAs; // the reason's key, when refused
    };
    const Row rows[] = {
        {0, "45°30.5'N", "006°00.00'E", 45.508333, 6.0, nullptr},
        {0, "45°30.5'N", "00600.00'E", 0, 0, "NSInvalidLongitudeFormat1"}, // the degree sign left out
        {0, "", "006°00.00'E", 0, 0, "NSInvalidLatitudeFormat1"},          // nothing typed
        {0, "95°00.0'N", "006°00.00'E", 0, 0, "NSInvalidLatitudeRange1"},
        {1, "S12.30.500", "W122.15.25000", -12.508333, -122.254167, nullptr},
        {1, "S12.30.5", "W122.15.250", 0, 0, "NSInvalidLatitudeFormat2"},
        {2, "45.5N", "122.5W", 45.5, -122.5, nullptr},
        {2, "45.5N", "122.5", 0, 0, "NSInvalidLongitudeFormat3"}, // no hemisphere
        {3, "45°15'30.5\"N", "122*15'00\"W", 45.258472, -122.25, nullptr},
        {3, "45°15'60\"N", "122*15'00\"W", 0, 0, "NSInvalidLatitudeRange1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "format " << row.format << ": " << row.latitude << " " << row.longitude);
        UnitsModel::units()->setPositionFormatUnits(row.format);
        ScrollToController panel;
        QString refusal;
        int opened = 0;
        {
            test::ModalAnswerer answer([&](QWidget* dialog) {
                if (auto* sheet = qobject_cast<QMessageBox*>(dialog)) {
                    refusal = sheet->text() + QLatin1Char('\n') + sheet->informativeText();
                    sheet->accept();
                    return;
                }
                if (dialog != panel.scrollToPanel())
                    return;
                if (opened++ > 0 || !refusal.isEmpty()) {
                    // Still open after the refusal: the user gives up.
                    panel.cancelButton()->click();
                    return;
                }
                panel.latitudeField()->setText(QString::fromUtf8(row.latitude));
                panel.longitudeField()->setText(QString::fromUtf8(row.longitude));
                panel.scrollToButton()->click();
            });
            panel.open();
        }
        if (row.refusedAs) {
            EXPECT_FALSE(isKnown(panel.scrollTo()));
            EXPECT_TRUE(refusal.contains(Alert::localizedStringWithKey(QString::fromLatin1(row.refusedAs))))
                << refusal.toStdString();
            // A text that reads but lies out of range is not said to be unreadable.
            const bool range = QByteArray(row.refusedAs).contains("Range");
            EXPECT_TRUE(refusal.startsWith(Alert::localizedStringWithKey(
                range ? QStringLiteral("NSPositionOutOfRange") : QStringLiteral("NSPositionNotRead"))))
                << refusal.toStdString();
        } else {
            EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
            EXPECT_NEAR(panel.scrollTo().y(), row.lat, 1e-5);
            EXPECT_NEAR(panel.scrollTo().x(), row.lon, 1e-5);
        }
    }
    UnitsModel::units()->setPositionFormatUnits(saved);
}

} // namespace
} // namespace marlix
