// The chart's context menu in the built program, under Xvfb, driven by xdotool on the bundled
// ECDIS Chart 1 exchange set: a right click on empty chart and the entry "New Waypoint" makes a
// waypoint whose label is drawn there; a right click on that label opens the menu with the
// waypoint's entries enabled; with the simulator giving the own ship a position, "Goto Here" on
// empty chart makes the goto waypoint, and on the new waypoint's label starts the goto to it.
// After the quit (lists saved) the waypoints file, read with Python's plistlib, holds both.
// Entries are picked by their mnemonic keys (the menu holds the keyboard while it is open).
// With MARLIX_SCREENSHOT_DIR set, the open menu over the chart is saved there as
// chart-context-menu.png.

#include "support/ProgramScreen.h"
#include "support/TestSupport.h"

#include "platform/Bundle.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRect>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace marlix::test::chart_menu_program_test {
namespace {

// Waits until two dumps 400 ms apart are the same within `area` and `ready` holds for the last.
// Only the chart window's area is compared: the GPS window's clock, wherever it lies, changes
// every second, and on a loaded machine two dumps of the whole screen seldom fall in one second.
Screen settled(ProgramOnXvfb& display, const QRect& area, const std::function<bool(const Screen&)>& ready,
               int limitMs = 90000)
{
    QElapsedTimer clock;
    clock.start();
    Screen last{display.image()};
    while (clock.elapsed() < limitMs) {
        QThread::msleep(400);
        Screen now{display.image()};
        if (now.valid() && last.valid() && now.image.copy(area) == last.image.copy(area) && ready(now))
            return now;
        last = std::move(now);
    }
    return Screen{};
}

TEST(ChartMenuProgram, NewWaypointAndGotoFromTheChartsContextMenu)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    // A first start on the sample, at 15.07 N 5.07 W and 1:50,000.
    ProgramOnXvfb display;
    constexpr int kLeft = 1300, kTop = 100;
    const QRect chartArea(kLeft, kTop, 1000, 800);
    QString chart;
    ASSERT_TRUE(display.startOnChart(ProgramOnXvfb::chartPlace(15.07, -5.07, 5), 240000,
                                     QRect(kLeft, kTop, 1000, 800), &chart));
    const QRect inner(kLeft + 150, kTop + 100, 500, 400);
    const auto drawn = [&](const Screen& s) { return countWhere(s, inner, ink) > 2000; };
    const Screen start = settled(display, chartArea, drawn);
    ASSERT_TRUE(start.valid());
    const auto n = [](int v) { return QString::number(v); };
    const auto rightClick = [&](const QPoint& p) {
        display.xdotool({"mousemove", n(p.x()), n(p.y()), "click", "3"});
    };
    // The menu is a window of its own with a corner at the click (below it, or above it near the
    // screen's bottom); it takes the keyboard once it is mapped.
    const auto windowWhere = [&](const std::function<bool(const QRect&)>& wanted) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < test::kHangBoundMs) {
            for (const QString& id : display.windows())
                if (wanted(display.geometry(id)))
                    return true;
            QThread::msleep(100);
        }
        return false;
    };
    const auto menuShown = [&](const QPoint& click) {
        return windowWhere([&](const QRect& r) {
            return r.width() > 100 && r.height() > 200 && std::abs(r.x() - click.x()) <= 4
                && (std::abs(r.y() - click.y()) <= 4 || std::abs(r.y() + r.height() - click.y()) <= 4);
        });
    };
    const auto pick = [&](const QPoint& click, const char* key) {
        if (!menuShown(click))
            return false;
        display.xdotool({"key", QString::fromLatin1(key)});
        return true;
    };

    // New Waypoint at an empty stretch of chart: its yellow label is drawn there.
    const std::optional<QPoint> empty = emptyArea(start, QRect(kLeft + 40, kTop + 100, 920, 640), QSize(240, 200));
    ASSERT_TRUE(empty) << "no empty stretch of chart";
    const QPoint at = *empty + QPoint(20, 40);
    const QRect labelArea(at.x() - 10, at.y() - 30, 120, 40);
    rightClick(at);
    ASSERT_TRUE(pick(at, "n")) << "no menu on empty chart";
    display.xdotool({"mousemove", n(kLeft + 500), n(kTop + 850)});
    const Screen made = settled(display, chartArea, [&](const Screen& s) { return countWhere(s, labelArea, labelYellow) > 60; });
    ASSERT_TRUE(made.valid()) << "no waypoint drawn after New Waypoint";
    const QRect label = boundsWhere(made, labelArea, labelYellow);

    // The simulator gives the own ship a position (the GPS menu's first entry). Its GPS window
    // shows when the entry was taken; on a loaded machine a Return pressed as the menu maps can
    // reach the menu before it has the keyboard, so the menu is asked once more then.
    const auto gpsWindowShown = [&](int limitMs) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < limitMs) {
            if (!display.xdotool({"search", "--onlyvisible", "--name", "^GPS$"}).trimmed().isEmpty())
                return true;
            QThread::msleep(100);
        }
        return false;
    };
    bool simulating = false;
    for (int attempt = 0; attempt < 2 && !simulating; ++attempt) {
        display.xdotool({"windowfocus", "--sync", chart});
        display.xdotool({"key", "alt+g"});
        // The GPS menu drops from the menu bar at the window's top.
        ASSERT_TRUE(windowWhere([&](const QRect& r) {
            return r.height() > 30 && QRect(kLeft, kTop + 10, 400, 60).contains(r.topLeft());
        })) << "no GPS menu";
        display.xdotool({"key", "Return"});
        simulating = gpsWindowShown(30000);
        if (!simulating)
            display.xdotool({"key", "Escape"});
    }
    ASSERT_TRUE(simulating) << "GPS > Simulate showed no GPS window";
    display.xdotool({"windowraise", chart});

    // Goto Here on empty chart below the waypoint makes the goto waypoint; then the goto to the
    // new waypoint from its label (the hit waypoint is the target).
    const QPoint place = at + QPoint(110, 120);
    // The entry is enabled once the simulator's first fix has reached the chart: tried until then.
    const QRect gotoLabel(place.x() - 10, place.y() - 30, 120, 40);
    Screen gone;
    for (int attempt = 0; attempt < 12 && !gone.valid(); ++attempt) {
        rightClick(place);
        ASSERT_TRUE(pick(place, "g")) << "no menu on empty chart";
        display.xdotool({"key", "Escape"});
        display.xdotool({"mousemove", n(kLeft + 500), n(kTop + 850)});
        gone = settled(display, chartArea, [&](const Screen& s) { return countWhere(s, gotoLabel, labelYellow) > 60; }, 5000);
    }
    ASSERT_TRUE(gone.valid()) << "no goto waypoint drawn";
    // The menu on the waypoint's label, with the chart under it.
    rightClick(label.center());
    ASSERT_TRUE(menuShown(label.center())) << "no menu on the label";
    const Screen menu = settled(display, chartArea, [&](const Screen& s) {
        // The menu's light panel right of and below the click.
        return countWhere(s, QRect(label.center() + QPoint(5, 5), QSize(120, 200)), [](quint32 p) {
                   return (p >> 16 & 0xff) > 220 && (p >> 8 & 0xff) > 220 && (p & 0xff) > 220;
               }) > 8000;
    }, 20000);
    ASSERT_TRUE(menu.valid()) << "no context menu on the label";
    if (const QString dir = qEnvironmentVariable("MARLIX_SCREENSHOT_DIR"); !dir.isEmpty()) {
        const QRect crop = QRect(QPoint(label.center().x() - 430, label.center().y() - 200),
                                 QPoint(kLeft + 999, label.center().y() + 360)).intersected(menu.image.rect());
        menu.image.copy(crop).save(QDir(dir).filePath(QStringLiteral("chart-context-menu.png")));
    }
    display.xdotool({"key", "Escape"});

    rightClick(label.center());
    ASSERT_TRUE(pick(label.center(), "g")) << "no menu on the label";

    // Quit; the "save?" questions are answered with their default, Save.
    EXPECT_TRUE(display.quitAnsweringSave(chart)) << "the quit did not end the program";
    display.finish();

    const QString file = display.preferencesFolder() + "/MarlixWaypoints.plist";
    const ProcessResult python = display.run(
        QStringLiteral("python3"),
        {"-c", "import plistlib,sys\nd=plistlib.load(open(sys.argv[1],'rb'))\n"
               "for v in sorted(d.values(), key=lambda v: v['name']): print(v['name'], round(v['latitude'],2), "
               "round(v['longitude'],2))",
         file});
    if (peerMissing(python, "python3"))
        return;
    ASSERT_EQ(python.exitCode, 0) << python.output.toStdString();
    const QStringList entries = QString::fromUtf8(python.output).trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(entries.size(), 2) << python.output.toStdString();
    EXPECT_TRUE(entries[0].startsWith(Bundle::localizedString(QStringLiteral("NSGoto")) + QLatin1Char(' ')))
        << entries[0].toStdString();
    EXPECT_TRUE(entries[1].startsWith(QLatin1String("WP"))) << entries[1].toStdString();
}

} // namespace
} // namespace marlix::test::chart_menu_program_test
