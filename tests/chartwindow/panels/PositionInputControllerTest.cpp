// The position entry panel: what it shows for a coordinate in each format, and what OK and
// Cancel do with a typed one.

#include "chartwindow/PositionInputController.h"
#include "core/Alert.h"
#include "core/UnitsModel.h"
#include "navdata/Waypoint.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QValidator>

#include <gtest/gtest.h>

namespace marlix {
namespace {

class FormatGuard {
public:
    explicit FormatGuard(uint32_t format) : saved_(UnitsModel::units()->positionFormatUnits())
    {
        UnitsModel::units()->setPositionFormatUnits(format);
    }
    ~FormatGuard() { UnitsModel::units()->setPositionFormatUnits(saved_); }

private:
    uint32_t saved_;
};

std::shared_ptr<Waypoint> waypointAt(float latitude, float longitude)
{
    auto w = Waypoint::waypoint();
    w->setLatitude(latitude);
    w->setLongitude(longitude);
    return w;
}

TEST(PositionInputController, FillsTheFieldsOfEachFormat)
{
    struct Case {
        uint32_t format;
        int orientation;
        float value;
        const char *degrees, *minutes, *seconds, *hemisphere;
        bool minutesOn, secondsOn;
    };
    const Case cases[] = {
        {0, 0, 45.5f, "45", "30.00", "", "N", true, false},
        {3, 0, 45.5f, "45", "30", "0.0", "N", true, true},
        {2, 0, 45.5f, "45.500000", "", "", "N", false, false},
        {1, 1, -0.25f, "0", "15.000", "", "W", true, false},
        // 0 counts as south.
        {0, 0, 0.0f, "0", "0.00", "", "S", true, false},
        {3, 1, -122.5125f, "122", "30", "45.0", "W", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " value " << c.value);
        FormatGuard guard(c.format);
        PositionInputController panel;
        auto w = c.orientation == 0 ? waypointAt(c.value, 10.0f) : waypointAt(10.0f, c.value);
        panel.setWaypoint(w, c.orientation);
        EXPECT_EQ(panel.degreesField()->text(), QString::fromLatin1(c.degrees));
        EXPECT_EQ(panel.minutesField()->text(), QString::fromLatin1(c.minutes));
        EXPECT_EQ(panel.secondsField()->text(), QString::fromLatin1(c.seconds));
        EXPECT_EQ(panel.hemisphereComboBox()->currentText(), QString::fromLatin1(c.hemisphere));
        EXPECT_EQ(panel.hemisphereComboBox()->count(), 2);
        EXPECT_EQ(panel.minutesField()->isEnabled(), c.minutesOn);
        EXPECT_EQ(panel.secondsField()->isEnabled(), c.secondsOn);
        EXPECT_EQ(panel.positionPanel()->windowTitle(), c.orientation == 0 ? "Latitude" : "Longitude");
        // What is shown reads back as the coordinate.
        EXPECT_NEAR(panel.position(), c.value, 1e-3);
    }
}

// OK takes a coordinate that reads whole and lies inside the open range; anything else is
// refused with the reason in a sheet on the panel, and the waypoint stays where it was.
TEST(PositionInputController, OkTakesWhatReadsWholeAndRefusesTheRestWithTheReason)
{
    struct Case {
        uint32_t format;
        int orientation;
        const char *degrees, *minutes;
        int hemisphereItem;
        float expected;        // the coordinate afterwards (it starts at 10)
        const char* refusedAs; // the reason's key, when refused
    };
    const Case cases[] = {
        {2, 0, "90", "", 1, 10.0f, "NSInvalidLatitudeRange3"}, // 90 is refused
        {0, 0, "91", "0", 1, 10.0f, "NSInvalidLatitudeRange1"},
        {2, 0, "89.99", "", 1, 89.99f, nullptr},               // just inside
        {2, 0, "90", "", 0, 10.0f, "NSInvalidLatitudeRange3"}, // -90 too
        {2, 1, "179.5", "", 0, -179.5f, nullptr},
        {2, 1, "180", "", 1, 10.0f, "NSInvalidLongitudeRange3"},
        {0, 0, "12", "75", 1, 13.25f, nullptr},                 // 75 minutes are taken
        {0, 0, "0", "0", 1, 0.0f, nullptr},                     // 0 with "N" is the equator, asked for
        {0, 0, "12", "30", -1, 10.0f, "NSPositionNoHemisphere"}, // no hemisphere: the waypoint stays
        {9, 0, "12", "30", 1, 10.0f, "NSInvalidLatitudeRange1"}, // unknown format: -10000 is refused
        // A field the format uses that holds no number is refused, not read as 0.
        {0, 0, "", "30", 1, 10.0f, "NSPositionFieldNotNumber"},
        {0, 1, "6", "", 1, 10.0f, "NSPositionFieldNotNumber"},
        {2, 0, ".", "", 1, 10.0f, "NSPositionFieldNotNumber"},
        {2, 0, "45.5", "junk", 1, 45.5f, nullptr}, // the minutes are no part of format 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << ": " << c.degrees << " " << c.minutes << " item "
                                        << c.hemisphereItem);
        FormatGuard guard(c.format);
        PositionInputController panel;
        auto w = waypointAt(10.0f, 10.0f);
        panel.setWaypoint(w, c.orientation);
        // Shown, as when the user presses OK: a message goes on the window it concerns only
        // while that window shows.
        panel.positionPanel()->show();
        panel.degreesField()->setText(QString::fromLatin1(c.degrees));
        panel.minutesField()->setText(QString::fromLatin1(c.minutes));
        panel.hemisphereComboBox()->setCurrentIndex(c.hemisphereItem);
        panel.onOK();
        auto* sheet = panel.positionPanel()->findChild<QMessageBox*>();
        if (c.refusedAs) {
            ASSERT_TRUE(sheet);
            const QString reason = Alert::localizedStringWithKey(QString::fromLatin1(c.refusedAs));
            EXPECT_TRUE(sheet->informativeText().startsWith(reason.left(reason.indexOf(QLatin1Char('%')))))
                << sheet->informativeText().toStdString();
            // "91" reads: it is out of range, not unreadable.
            const bool range = QByteArray(c.refusedAs).contains("Range");
            EXPECT_EQ(sheet->text(), Alert::localizedStringWithKey(
                                         range ? QStringLiteral("NSPositionOutOfRange") : QStringLiteral("NSPositionNotRead")));
            sheet->accept();
        } else {
            EXPECT_FALSE(sheet);
        }
        EXPECT_NEAR(c.orientation == 0 ? w->latitude() : w->longitude(), c.expected, 1e-4);
        EXPECT_FLOAT_EQ(c.orientation == 0 ? w->longitude() : w->latitude(), 10.0f);
    }
}

TEST(PositionInputController, RunsModallyAndCancelLeavesTheWaypoint)
{
    FormatGuard guard(0);
    PositionInputController panel;
    auto w = waypointAt(45.5f, 10.0f);
    panel.setWaypoint(w, 0);
    // The fields read with a point whatever the locale, and the hemisphere is not typed.
    EXPECT_FALSE(panel.hemisphereComboBox()->isEditable());
    EXPECT_EQ(panel.degreesField()->validator()->locale(), QLocale::c());
    int answered = 0;
    {
        test::ModalAnswerer answer([&](QWidget* dialog) {
            if (dialog != panel.positionPanel())
                return;
            ++answered;
            panel.degreesField()->setText(QStringLiteral("3"));
            panel.cancelButton()->click();
        });
        panel.open();
    }
    EXPECT_EQ(answered, 1);
    EXPECT_FLOAT_EQ(w->latitude(), 45.5f);

    {
        test::ModalAnswerer answer([&](QWidget* dialog) {
            if (dialog == panel.positionPanel())
                panel.okButton()->click();
        });
        panel.degreesField()->setText(QStringLiteral("3"));
        panel.open();
    }
    EXPECT_FLOAT_EQ(w->latitude(), 3.5f);
}

} // namespace
} // namespace marlix
