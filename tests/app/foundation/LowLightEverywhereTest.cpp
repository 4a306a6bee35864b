// Low Light reaches every window a mariner looks at, not only the chart: with it on, a grab of each
// window, of an open menu, the chart's context menu, a message and a tool tip holds (almost) no
// pixel brighter than the brightest colour of the night chart. The chart's own picture is left out
// (it is the chart's night table itself), as are the colours the own ship, targets, waypoints and
// routes are drawn in. The shares are printed before and after (`MARLIX_LOW_LIGHT_SHARES=1`); the
// grabs are kept in a folder with `MARLIX_LOW_LIGHT_GRABS=folder`.

#include "FoundationFixtures.h"
#include "account/Derovoz.h"
#include "app/MainInterface.h"
#include "chartwindow/ChartController.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/LowLightColors.h"
#include "chartwindow/NSChartView.h"
#include "chartwindow/OverViewController.h"
#include "core/Alert.h"
#include "core/NSCompassView.h"
#include "library/ChartManagerController.h"
#include "navdata/WaypointController.h"
#include "navinput/AISController.h"
#include "navinput/GPSController.h"
#include "navinput/GPSMonitorController.h"
#include "navinput/GPSWaypointController.h"
#include "navinput/InstrumentsController.h"
#include "support/TestBarriers.h"
#include "support/TestSupport.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace marlix;
using namespace marlix::test;

namespace {

// The share (0 to 1) of the pixels of `picture` outside `leftOut` whose grey level is above
// `ceiling`.
// What the screen shows of `window` once the pending work and events are done, not a fresh
// drawing of it (the offscreen screen's grab of a window is what the window last put on
// screen); kept as "<name>.png" where MARLIX_LOW_LIGHT_GRABS names a folder.
QImage shownOnScreen(QWidget* window, const QString& name)
{
    test::runPending();
    QCoreApplication::processEvents();
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    if (const QString dir = qEnvironmentVariable("MARLIX_LOW_LIGHT_GRABS"); !dir.isEmpty())
        shown.save(QStringLiteral("%1/%2.png").arg(dir, name));
    return shown;
}

double brightShare(const QImage& picture, int ceiling, const QRect& leftOut = {})
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    qint64 bright = 0, counted = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (leftOut.contains(x, y))
                continue;
            ++counted;
            bright += qGray(row[x]) > ceiling ? 1 : 0;
        }
    }
    return counted ? double(bright) / double(counted) : 0.0;
}

struct Shown {
    const char* name;
    std::function<QWidget*()> widget;
    // The part of the grab that is the chart's own picture, in the widget's coordinates.
    std::function<QRect()> chartPicture = [] { return QRect(); };
};

} // namespace

TEST(LowLightEverywhere, EveryWindowMenuMessageAndToolTipIsNoBrighterThanTheNightChart)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    const AppController::Outlets& o = ui.outlets();
    ChartController* chart = o.chartController;
    chart->open();
    ModalAnswerer keepOpen([](QWidget*) {});

    QMessageBox* message = nullptr;
    QMenu* fileMenu = ui.menuBar()->findChild<QMenu*>(QStringLiteral("fileMenu"));
    QMenu* contextMenu = chart->nsChartView()->outlets().contextMenu;
    ASSERT_NE(fileMenu, nullptr);
    ASSERT_NE(contextMenu, nullptr);
    QWidget* strip = o.chartSettingsController->chartToolbarView();
    const std::vector<Shown> windows = {
        {"chart window (menu bar, strip; the chart left out)", [chart] { return chart->window(); },
         [chart] {
             const QWidget* view = chart->window()->findChild<QAbstractScrollArea*>(QStringLiteral("scrollView"));
             QRect picture = view ? QRect(view->mapTo(chart->window(), QPoint(0, 0)), view->size()) : QRect();
             // The strip lies over the chart's top edge: it is counted.
             if (const QWidget* bar = chart->window()->findChild<QWidget*>(QStringLiteral("chartToolbarWindow")))
                 picture.setTop(bar->mapTo(chart->window(), QPoint(0, bar->height())).y());
             return picture;
         }},
        {"toolbar strip", [strip] { return strip; }},
        {"palette", [&o] { return o.chartSettingsController->settingsPanel(); }},
        {"overview (no chart: its grid)", [&o] { return o.overViewController->overViewPanel(); }},
        {"chart manager", [&o] { return o.chartManagerController->chartManagerWindow(); }},
        {"GPS window", [&o] { return o.gpsController->window(); }},
        {"active waypoint", [&ui] { return ui.gpsWaypointController()->waypointDrawer(); }},
        {"AIS window", [&o] { return o.aisController->window(); }},
        {"instruments window", [&o] { return o.instrumentsController->window(); }},
        {"waypoints window", [&o] { return o.waypointController->waypointWindow(); }},
        {"chart account window (its paper and picture)", [] { return Derovoz::kelvaraWindow(); }},
        {"File menu", [fileMenu] { return fileMenu; }},
        {"context menu", [contextMenu] { return contextMenu; }},
        {"message", [&message] { return message; }},
    };
    // Everything shows, as a user would open it.
    for (const Shown& s : windows) {
        if (QWidget* w = s.widget())
            w->show();
    }
    o.waypointController->openWaypoints(false);
    fileMenu->popup(chart->window()->mapToGlobal(QPoint(10, 10)));
    contextMenu->popup(chart->window()->mapToGlobal(QPoint(200, 200)));

    const int ceiling = LowLightColors::night().brightestLuminance();
    struct Share {
        double day = 0, night = 0;
    };
    std::vector<Share> shares(windows.size() + 1);
    auto measure = [&](bool night) {
        // A message raised as a message is (not before the light changed: it is dimmed as it shows).
        Alert::showMessage(chart->window(), QStringLiteral("Low light"));
        ASSERT_TRUE(spinUntil([&] {
            message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return message != nullptr;
        }));
        test::runPending();
        for (std::size_t i = 0; i < windows.size(); ++i) {
            QWidget* w = windows[i].widget();
            ASSERT_NE(w, nullptr) << windows[i].name;
            const QImage grab = w->grab().toImage();
            (night ? shares[i].night : shares[i].day) = brightShare(grab, ceiling, windows[i].chartPicture());
            if (const QString dir = qEnvironmentVariable("MARLIX_LOW_LIGHT_GRABS"); !dir.isEmpty())
                grab.save(QStringLiteral("%1/%2-%3.png").arg(dir).arg(i).arg(night ? "night" : "day"));
        }
        QToolTip::showText(chart->window()->mapToGlobal(QPoint(40, 40)), QStringLiteral("Zoom In"), chart->window());
        QWidget* tip = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->inherits("QTipLabel") && w->isVisible())
                    tip = w;
            return tip != nullptr;
        }));
        (night ? shares.back().night : shares.back().day) = brightShare(tip->grab().toImage(), ceiling);
        QToolTip::hideText();
        message->accept();
        message = nullptr;
    };
    measure(false);
    ASSERT_FALSE(HasFatalFailure());
    const QPalette day = QApplication::palette();
    chart->onViewLowLight();
    ASSERT_TRUE(chart->viewLowLightMenuItem()->isChecked());
    test::runPending();
    measure(true);
    ASSERT_FALSE(HasFatalFailure());

    const bool print = qEnvironmentVariableIsSet("MARLIX_LOW_LIGHT_SHARES");
    if (print) {
        const LowLightColors& n = LowLightColors::night();
        for (const auto& [name, c] : std::vector<std::pair<const char*, QColor>>{
                 {"brightest", n.brightest()}, {"ink", n.ink()}, {"edge", n.stripEdge()}, {"fill", n.stripFill()},
                 {"paper", n.paper()}, {"selection", n.selection()}, {"switched on", n.switchedOn()}})
            std::printf("%-12s %s grey %d\n", name, qPrintable(c.name()), LowLightColors::luminance(c));
    }
    for (std::size_t i = 0; i <= windows.size(); ++i) {
        const char* name = i < windows.size() ? windows[i].name : "tool tip";
        if (print)
            std::printf("%-52s over grey %d by day %5.1f %%, at night %5.2f %%\n", name, ceiling, 100 * shares[i].day,
                        100 * shares[i].night);
        // Anti-aliased edges of the night palette's own lines may touch the ceiling: a pixel in a
        // thousand, no more.
        EXPECT_LE(shares[i].night, 0.001) << name << ": " << 100 * shares[i].night << " % over grey " << ceiling;
    }

    // Back to day: the program's palette by day again.
    chart->onViewLowLight();
    EXPECT_EQ(QApplication::palette(), day);
    fileMenu->hide();
    contextMenu->hide();
}

// The GPS and instruments windows as they are under way: a heading, a course to the waypoint and
// the cross-track mark on the compass strip. At night almost nothing in them is brighter than grey
// 100 (the strip's ground, scale and marks come from the palette like the fields around them),
// whether the window was open when Low Light came on or opened after.
TEST(LowLightEverywhere, TheGPSAndInstrumentsWindowsUnderWayAreDarkAtNight)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    const AppController::Outlets& o = ui.outlets();
    ChartController* chart = o.chartController;
    chart->open();
    GPSController* gps = o.gpsController;
    InstrumentsController* instruments = o.instrumentsController;
    NSCompassView* gpsCompass = gps->compassView();
    gpsCompass->setHeading(75);
    gpsCompass->setCourse(90);
    gpsCompass->setXte(0.3f);
    NSCompassView* instrumentsCompass = instruments->compassView();
    instrumentsCompass->setHeading(200);
    instrumentsCompass->setCourse(190);
    instrumentsCompass->setXte(-0.3f);

    constexpr int kGrey = 100;
    const auto brightAt = [&](QWidget* window) {
        test::runPending();
        const QImage grab = window->grab().toImage();
        if (const QString dir = qEnvironmentVariable("MARLIX_LOW_LIGHT_GRABS"); !dir.isEmpty())
            grab.save(QStringLiteral("%1/%2-night.png").arg(dir, window->objectName()));
        return brightShare(grab, kGrey);
    };
    // Open before night: the GPS window; opened at night: the instruments window.
    gps->window()->show();
    ASSERT_TRUE(gps->compassView()->isEnabledStrip());
    EXPECT_GT(brightAt(gps->window()), 0.5) << "by day the window is light";
    chart->onViewLowLight();
    ASSERT_TRUE(chart->viewLowLightMenuItem()->isChecked());
    instruments->window()->show();
    EXPECT_LE(brightAt(gps->window()), 0.01) << "GPS window at night";
    EXPECT_LE(brightAt(instruments->window()), 0.01) << "instruments window at night";
    // Dark, yet read: the scale (grey ink, not the red or green marks) stands out from the
    // strip's ground; black ink on the night ground left only the marks.
    for (NSCompassView* compass : {gpsCompass, instrumentsCompass}) {
        const QImage strip = compass->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int ground = qGray(compass->backgroundColor().rgb());
        qint64 ink = 0;
        for (int y = 0; y < strip.height(); ++y)
            for (int x = 0; x < strip.width(); ++x) {
                const QRgb p = strip.pixel(x, y);
                const bool grey = std::abs(qRed(p) - qGreen(p)) < 24 && std::abs(qGreen(p) - qBlue(p)) < 24;
                ink += grey && qGray(p) > ground + 30 ? 1 : 0;
            }
        EXPECT_GT(double(ink) / double(strip.width() * strip.height()), 0.02) << compass->window()->objectName().toStdString();
    }

    chart->onViewLowLight();
    gps->window()->close();
    instruments->window()->close();
}

// The GPS monitor under way: sentences it handled in green, others in yellow, on a black ground.
// At night the drawer is as dark as the windows around it (the text it already shows, and what
// comes after), and its text still reads: the inks stand out from the ground, green from yellow.
TEST(LowLightEverywhere, TheGPSMonitorIsDarkAtNightAndStillReads)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    ChartController* chart = ui.outlets().chartController;
    chart->open();
    GPSController* gps = ui.outlets().gpsController;
    GPSMonitorController* monitor = gps->gpsMonitorController();
    gps->window()->show();
    QTest::mouseClick(gps->monitorButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(monitor->monitorView()));
    QTest::mouseClick(monitor->startButton(), Qt::LeftButton);
    ASSERT_TRUE(monitor->start());
    const auto sentences = [&] {
        for (int i = 0; i < 12; ++i) {
            monitor->append(QStringLiteral("$GPRMC,1251%1,A,2124.3,N,15752.1,W,6.1,274.0,180626,,,A*00\n").arg(i, 2, 10, QLatin1Char('0')), true);
            monitor->append(QStringLiteral("$PGRME,15.0,M,45.0,M,25.0,M*00\n"), false);
        }
    };
    sentences();

    // Pixels of the text view's grab: above grey 100, ink (30 grey levels over the ground), and of
    // them the greenish and the yellowish ones.
    struct Count {
        double bright = 0, ink = 0;
        qint64 green = 0, yellow = 0;
    };
    const auto count = [&](const char* when) {
        QWidget* drawer = monitor->monitorView();
        const QImage grab = shownOnScreen(drawer, QStringLiteral("gps-monitor-%1").arg(QString::fromLatin1(when)));
        Count c;
        c.bright = brightShare(grab, 100);
        const QWidget* text = monitor->monitorTextView()->viewport();
        const QRect area(text->mapTo(drawer, QPoint(0, 0)), text->size());
        const int ground = qGray(monitor->monitorTextView()->palette().color(QPalette::Base).rgb());
        qint64 ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = grab.pixel(x, y);
                if (qGray(p) < ground + 30)
                    continue;
                ++ink;
                if (qGreen(p) > qRed(p) + 20 && qGreen(p) > qBlue(p) + 20)
                    ++c.green;
                else if (std::abs(qRed(p) - qGreen(p)) < 20 && qRed(p) > qBlue(p) + 20)
                    ++c.yellow;
            }
        c.ink = double(ink) / double(area.width() * area.height());
        return c;
    };
    const Count day = count("day");
    EXPECT_GT(day.bright, 0.05) << "by day the yellow and green inks are bright";
    chart->onViewLowLight();
    ASSERT_TRUE(chart->viewLowLightMenuItem()->isChecked());
    sentences();
    const Count night = count("night");
    EXPECT_LE(night.bright, 0.01) << 100 * night.bright << " % of the monitor over grey 100";
    EXPECT_GT(night.ink, 0.02) << "the text stands out from its ground";
    EXPECT_GT(night.green, 0) << "handled sentences are still green";
    EXPECT_GT(night.yellow, 0) << "other sentences are still yellow";

    // Back by day the monitor is as it was.
    chart->onViewLowLight();
    const Count back = count("back");
    EXPECT_GT(back.bright, 0.05);
    gps->window()->close();
}

// What the screen shows of the GPS window, not a fresh drawing of it: a window open by day whose
// compass strip has nothing to show yet (no heading) kept the day's ground on screen in that strip
// when Low Light came on, although a grab (which draws the window anew) was dark. The offscreen
// screen's grab of a window is what the window last put on screen.
TEST(LowLightEverywhere, TheGPSWindowOpenByDayIsDarkOnScreenAtNightBeforeItsFirstHeading)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    ChartController* chart = ui.outlets().chartController;
    chart->open();
    GPSController* gps = ui.outlets().gpsController;
    QWidget* window = gps->window();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_FALSE(gps->compassView()->isEnabledStrip());
    const auto onScreen = [&](const char* when) {
        return brightShare(shownOnScreen(window, QStringLiteral("gps-window-on-screen-%1").arg(QString::fromLatin1(when))), 100);
    };
    EXPECT_GT(onScreen("day"), 0.5) << "by day the window is light";
    chart->onViewLowLight();
    ASSERT_TRUE(chart->viewLowLightMenuItem()->isChecked());
    const double night = onScreen("night");
    EXPECT_LE(night, 0.01) << 100 * night << " % of the GPS window on screen over grey 100";
    chart->onViewLowLight();
    window->close();
}
