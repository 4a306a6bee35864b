// The user's lists on the chart in the built program, under Xvfb, on the bundled ECDIS Chart 1
// exchange set: a home whose lists (written by the program's own list classes) hold five
// waypoints, the route "Approach" through three of them, selected in the routes window that the
// settings open at start, and a track of two segments in two colours; the chart opens centred on
// them at 1:5,000. The overlay draws the route blue, both track colours and the yellow labels:
// the test waits for all of them on the screen. With MARLIX_SCREENSHOT_DIR set, the chart window
// is saved there as chart-lists-program.png.

#include "support/ProgramScreen.h"
#include "support/SampleLists.h"
#include "support/TestSupport.h"

#include "navdata/RoutesModel.h"
#include "navdata/TracksModel.h"
#include "navdata/WaypointsModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace marlix::test {
namespace {

// Points of `image` within 12 of `colour` in each channel.
int countNear(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - colour.red()) <= 12 && std::abs(qGreen(p) - colour.green()) <= 12 &&
                    std::abs(qBlue(p) - colour.blue()) <= 12
                ? 1
                : 0;
        }
    return n;
}

const QColor kRouteBlue(0, 0, 255);
const QColor kLabelYellow(255, 217, 0);
const QColor kFirstSegment = kSampleTrackFirst;
const QColor kSecondSegment = kSampleTrackSecond;

// The lists, through the classes the program reads them with, into the data folder's Preferences.
void writeLists(const QString& preferences, QPointF centre)
{
    WaypointsModel waypoints;
    RoutesModel routes{&waypoints};
    TracksModel tracks;
    addSampleLists(waypoints, routes, tracks, centre, {0, 1, 3});
    ASSERT_TRUE(waypoints.save(preferences + "/MarlixWaypoints.plist"));
    ASSERT_TRUE(routes.save(preferences + "/MarlixRoutes.plist"));
    ASSERT_TRUE(tracks.save(preferences + "/MarlixTracks.plist"));
}

TEST(ListsOnChartProgram, WaypointsTheSelectedRouteAndATwoColourTrackAreDrawnOnTheChart)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    ProgramOnXvfb display;
    ASSERT_TRUE(display.makeHome());
    const QPointF centre(-5.0555, 15.1165); // on the harbour cell AA5C1CDE
    writeLists(display.preferencesFolder(), centre);
    if (HasFatalFailure())
        return;
    // The chart centred on the lists at 1:5,000; the routes window opens at start with "Approach"
    // selected, whose show switch is on from the start. Without a window manager every window
    // opens at (0, 0): the chart window goes clear of them.
    const QRect frame(1300, 100, 1000, 800);
    QString chart;
    ASSERT_TRUE(display.startOnChart(ProgramOnXvfb::chartPlace(centre.y(), centre.x(), 1) +
                                         "<key>selectedRoute</key><string>Approach</string>"
                                         "<key>routeVisible</key><true/>",
                                     120000, frame, &chart));

    // Until the chart window shows the route, both track segments and the labels, and two dumps
    // in a row are the same (the chart's cells drawn under them).
    QImage shown, last;
    std::string seen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < test::kHangBoundMs) {
        const QImage now = display.image().copy(frame);
        const int blue = countNear(now, kRouteBlue), first = countNear(now, kFirstSegment),
                  second = countNear(now, kSecondSegment), yellow = countNear(now, kLabelYellow);
        seen = "route " + std::to_string(blue) + ", segments " + std::to_string(first) + " and " +
               std::to_string(second) + ", labels " + std::to_string(yellow);
        const bool lists = !now.isNull() && blue > 100 && first > 100 && second > 100 && yellow > 500;
        if (lists && now == last) {
            shown = now;
            break;
        }
        last = lists ? now : QImage();
        QThread::msleep(250);
    }
    ASSERT_FALSE(shown.isNull()) << "the lists were not drawn: " << seen;
    if (const QString dir = qEnvironmentVariable("MARLIX_SCREENSHOT_DIR"); !dir.isEmpty()) {
        EXPECT_TRUE(shown.save(QDir(dir).filePath("chart-lists-program.png")));
    }
}

} // namespace
} // namespace marlix::test
