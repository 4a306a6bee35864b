// The chart's mouse and keyboard in the built program, under Xvfb, driven by xdotool on the
// bundled ECDIS Chart 1 exchange set: a grab-move drag (the palette's first mode) pans the chart
// by the mouse's movement, and an arrow key scrolls it; in the measure mode a double click makes
// a waypoint that is drawn, a double click on its label opens the name editor that renames it, a
// drag shows the measuring line and window; the quit's "save the waypoints?" answered Save
// writes the renamed waypoint to the waypoints file (read back with Python's plistlib).
// Screens are compared as xwd dumps of the root window. Without a window manager every window
// opens at (0, 0): the chart window is moved clear of the others. The mode strip lies inside the
// chart window along the chart's top edge: its cells are found in the window's own dump
// (`xwd -id`) and clicked there.

#include "support/ProgramScreen.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRect>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace marlix::test::chart_input_program_test {
namespace {

// The points of `area` sampled every 3 pixels that are not flat (chart content, not background).
int contentSamples(const Screen& screen, const QRect& area)
{
    int found = 0;
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 3) {
            const quint32 p = screen.at(x, y);
            found += p == screen.at(x + 1, y) && p == screen.at(x, y + 1) ? 0 : 1;
        }
    return found;
}

// The root window, or one window by its id. MARLIX_INPUT_PROGRAM_KEEP=folder keeps every dump
// there to look at.
Screen screen(ProgramOnXvfb& display, const QString& window = {})
{
    static int dumps = 0;
    const QByteArray dump = display.xwd(window);
    if (const QString keep = qEnvironmentVariable("MARLIX_INPUT_PROGRAM_KEEP"); !keep.isEmpty()) {
        QFile file(QStringLiteral("%1/screen-%2.xwd").arg(keep).arg(dumps++, 3, 10, QLatin1Char('0')));
        if (file.open(QIODevice::WriteOnly))
            file.write(dump);
    }
    return Screen{imageFromXwd(dump)};
}

// Waits until three dumps a second apart are the same and show chart content in `area` (the
// cells loaded and drawn); the last dump.
Screen settled(ProgramOnXvfb& display, const QRect& area, int limitMs = test::kHangBoundMs)
{
    QElapsedTimer clock;
    clock.start();
    Screen last = screen(display);
    int same = 0;
    while (clock.elapsed() < limitMs) {
        QThread::msleep(1000);
        Screen now = screen(display);
        // Only the chart's area counts: anything else on the screen that changes (with no window
        // manager the focus follows the pointer, and a field it rests over blinks its caret) kept
        // the whole screen from matching twice in 90 s beside a loaded run, once.
        same = now.valid() && last.valid() && now.image.copy(area) == last.image.copy(area) &&
                       contentSamples(now, area) > 200
                   ? same + 1
                   : 0;
        if (same == 2)
            return now;
        last = std::move(now);
    }
    return Screen{};
}

// How many of the ink points sampled in `area` of `before` reappear in `after` moved by (dx, dy).
double movedFraction(const Screen& before, const Screen& after, int dx, int dy, const QRect& area)
{
    int same = 0, sampled = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            const quint32 p = before.at(x, y);
            if (!ink(p))
                continue;
            ++sampled;
            same += after.at(x + dx, y + dy) == p ? 1 : 0;
        }
    }
    return sampled > 50 ? double(same) / sampled : 0.0;
}

// The waypoint's dot (green), the measuring line (blue), dark text.
bool dotGreen(quint32 p)
{
    return (p >> 16 & 0xff) < 90 && (p >> 8 & 0xff) > 180 && (p & 0xff) < 90;
}
bool lineBlue(quint32 p)
{
    return (p >> 16 & 0xff) < 90 && (p >> 8 & 0xff) < 90 && (p & 0xff) > 180;
}
bool darkText(quint32 p)
{
    return (p >> 16 & 0xff) < 110 && (p >> 8 & 0xff) < 110 && (p & 0xff) < 110;
}

// The centres of the mode strip's five cells (grab move, zoom, measure, waypoint, pen) in the
// chart window's dump: the strip's rows are those that cross the pen's colour well (the red
// cell), and the cells are the five images drawn left of it (dark grey strokes, blue for the
// mode that is on), found as runs of columns with ink in those rows. Empty when not shown yet.
std::vector<QPoint> modeCells(const Screen& window)
{
    const auto red = [](quint32 p) { return (p >> 16 & 0xff) > 150 && (p >> 8 & 0xff) < 60 && (p & 0xff) < 60; };
    int top = -1, bottom = -1, well = -1;
    for (int y = 0; y < std::min(window.height(), 160); ++y)
        for (int x = 0; x < window.width(); ++x)
            if (red(window.at(x, y))) {
                if (top < 0)
                    top = y;
                bottom = y;
                well = well < 0 ? x : std::min(well, x);
                break;
            }
    if (well < 0 || bottom - top < 8)
        return {};
    const auto ink = [](quint32 p) {
        const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
        return std::max({r, g, b}) < 130 || (b > 150 && r < 110);
    };
    std::vector<std::pair<int, int>> runs;  // right to left: [first, last] columns
    int gap = 0;
    for (int x = well - 3; x >= 0 && runs.size() < 6; --x) {
        bool inked = false;
        for (int y = top + 2; y <= bottom - 2 && !inked; ++y)
            inked = ink(window.at(x, y));
        if (inked) {
            if (!runs.empty() && gap < 5)
                runs.back().first = x;
            else
                runs.emplace_back(x, x);
            gap = 0;
        } else {
            ++gap;
        }
    }
    std::vector<QPoint> cells;
    for (const auto& [first, last] : runs)
        if (last - first >= 8)
            cells.emplace_back((first + last) / 2, (top + bottom) / 2);
    if (cells.size() < 5)
        return {};
    cells.resize(5);
    std::reverse(cells.begin(), cells.end());
    return cells;
}

TEST(ChartInputProgram, PanScrollWaypointRenameAndMeasure)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    // A first start on the sample, at 15.07 N 5.07 W and 1:50,000 (as scripts/run opens it), the
    // chart window clear of the windows at (0, 0).
    ProgramOnXvfb display;
    constexpr int kLeft = 1300, kTop = 100;
    QString chart;
    ASSERT_TRUE(display.startOnChart(ProgramOnXvfb::chartPlace(15.07, -5.07, 5), 240000,
                                     QRect(kLeft, kTop, 1000, 800), &chart));
    const auto x = [](int v) { return QString::number(kLeft + v); };
    const auto y = [](int v) { return QString::number(kTop + v); };
    const QRect inner(kLeft + 150, kTop + 100, 500, 400); // inside the chart, clear of the scale bar

    const Screen before = settled(display, inner);
    ASSERT_TRUE(before.valid());
    // Press, move in steps, release: the first move only records where the drag began, so the
    // chart follows the nine moves after it, (-108, +54).
    display.xdotool({"mousemove", x(500), y(400), "mousedown", "1"});
    for (int i = 1; i <= 10; ++i)
        display.xdotool({"mousemove", x(500 - 12 * i), y(400 + 6 * i)});
    display.xdotool({"mouseup", "1"});
    const Screen panned = settled(display, inner);
    ASSERT_TRUE(panned.valid());
    // The chart moved left and down with the mouse: by the movement after the first drag event,
    // which comes from the first of the moves the window system did not merge.
    QPoint shift;
    double best = 0;
    for (int dy = 0; dy <= 70; ++dy)
        for (int dx = -140; dx <= 0; ++dx)
            if (const double f = movedFraction(before, panned, dx, dy, inner); f > best) {
                best = f;
                shift = QPoint(dx, dy);
            }
    // How many moves reach the program as drag events is the window system's and the load's
    // choice (a busy program gets the first moves merged into one), so the shift is any whole
    // number of the later moves: at least five of them, never more than all nine.
    EXPECT_GT(best, 0.6);
    EXPECT_LE(shift.x(), -60);
    EXPECT_GE(shift.x(), -108 - 2);
    EXPECT_GE(shift.y(), 30);
    EXPECT_NEAR(double(shift.y()) / shift.x(), -0.5, 0.05) << shift.x() << ", " << shift.y();

    // A tap of the right arrow key scrolls the chart a step to the east: its content moves left.
    display.xdotool({"key", "Right"});
    const Screen scrolled = settled(display, inner);
    ASSERT_TRUE(scrolled.valid());
    double stepped = 0;
    int step = 0;
    for (int dx = -200; dx <= -10; ++dx)
        if (const double f = movedFraction(panned, scrolled, dx, 0, inner); f > stepped) {
            stepped = f;
            step = dx;
        }
    EXPECT_GT(stepped, 0.6) << step;

    // The measure mode, clicked in the mode strip: a child of the chart window along the chart's
    // top edge below the menu bar, its five cells found in the chart window's own dump.
    std::vector<QPoint> cells;
    QElapsedTimer clock;
    clock.start();
    while (cells.empty() && clock.elapsed() < test::kHangBoundMs) {
        cells = modeCells(screen(display, chart));
        if (cells.empty())
            QThread::msleep(250);
    }
    ASSERT_EQ(cells.size(), 5u) << "mode cells not found in the chart window";
    display.xdotool({"mousemove", x(cells[2].x()), y(cells[2].y()), "click", "1"});

    // A double click on an empty stretch of chart makes a waypoint: its yellow label and green dot
    // are drawn where the click was (the label above and right of the dot).
    const std::optional<QPoint> empty = emptyArea(scrolled, QRect(kLeft + 40, kTop + 100, 920, 640), QSize(300, 200));
    ASSERT_TRUE(empty) << "no empty stretch of chart";
    const QPoint at = *empty + QPoint(20, 40);
    const QRect labelArea(at.x() - 10, at.y() - 30, 120, 40);
    ASSERT_EQ(countWhere(scrolled, labelArea, labelYellow), 0);
    const auto rootX = [](int v) { return QString::number(v); };
    display.xdotool({"mousemove", rootX(at.x()), rootX(at.y()), "click", "--repeat", "2", "--delay", "80", "1"});
    // Off the chart, so the measuring window that follows the mouse is put away.
    display.xdotool({"mousemove", x(500), y(850)});
    const Screen made = settled(display, inner);
    ASSERT_TRUE(made.valid());
    EXPECT_GT(countWhere(made, labelArea, labelYellow), 60);
    EXPECT_GT(countWhere(made, QRect(at.x() - 5, at.y() - 5, 11, 11), dotGreen), 20);
    const QRect label = boundsWhere(made, labelArea, labelYellow);

    // A double click on the label opens the name editor over it; typing a name and Return renames
    // the waypoint, and the label grows with the longer name.
    display.xdotool({"mousemove", rootX(label.center().x()), rootX(label.center().y()), "click", "--repeat", "2",
                     "--delay", "80", "1"});
    // The editor's white field over the label.
    const QRect field = label.adjusted(-2, -6, 60, 6);
    const auto white = [](quint32 p) { return p == 0xffffff; };
    const int whiteBefore = countWhere(made, field, white);
    clock.restart();
    bool editing = false;
    while (!editing && clock.elapsed() < test::kHangBoundMs) {
        editing = countWhere(screen(display), field, white) > whiteBefore + 100;
        if (!editing)
            QThread::msleep(200);
    }
    ASSERT_TRUE(editing) << "no name editor";
    display.xdotool({"type", "--delay", "40", "Harbour Mouth"});
    display.xdotool({"key", "Return"});
    display.xdotool({"mousemove", x(500), y(850)});
    const Screen renamed = settled(display, inner);
    ASSERT_TRUE(renamed.valid());
    const QRect longer = boundsWhere(renamed, labelArea.adjusted(0, 0, 120, 0), labelYellow);
    EXPECT_GT(longer.width(), label.width() + 30) << label.width() << " -> " << longer.width();

    // A measure drag from the waypoint's dot to the south-east: the blue line between the ends and
    // the measuring window's text right of the mouse, both while the button is held.
    const QPoint to = at + QPoint(150, 100);
    display.xdotool({"mousemove", rootX(at.x()), rootX(at.y()), "mousedown", "1"});
    for (int i = 1; i <= 10; ++i)
        display.xdotool({"mousemove", rootX(at.x() + 15 * i), rootX(at.y() + 10 * i)});
    const Screen measuring = settled(display, inner);
    display.xdotool({"mouseup", "1"});
    ASSERT_TRUE(measuring.valid());
    EXPECT_GT(countWhere(measuring, QRect(at.x() + 40, at.y() + 20, 70, 60), lineBlue), 40);
    EXPECT_GT(countWhere(measuring, QRect(to.x() + 14, to.y() - 40, 110, 90), darkText), 80);
    EXPECT_EQ(countWhere(renamed, QRect(to.x() + 14, to.y() - 40, 110, 90), darkText), 0);

    // Quit from the chart window; the questions that follow ("save the waypoints?", and the
    // routes') are answered with their default button, Save.
    EXPECT_TRUE(display.quitAnsweringSave(chart)) << "the quit did not end the program";
    display.finish();
    EXPECT_EQ(display.marlix.exitStatus(), QProcess::NormalExit);

    // The waypoints file holds the renamed waypoint, read by Python's plistlib.
    const QString file = display.preferencesFolder() + "/MarlixWaypoints.plist";
    const ProcessResult python = display.run(
        QStringLiteral("python3"),
        {"-c", "import plistlib,sys\nd=plistlib.load(open(sys.argv[1],'rb'))\n"
               "for k,v in d.items(): print(k, v['name'], round(v['latitude'],3), round(v['longitude'],3))",
         file});
    if (peerMissing(python, "python3"))
        return;
    ASSERT_EQ(python.exitCode, 0) << python.output.toStdString();
    const QStringList entries = QString::fromUtf8(python.output).trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(entries.size(), 1) << python.output.toStdString();
    const QStringList fields = entries.front().split(QLatin1Char(' '));
    ASSERT_EQ(fields.size(), 6) << entries.front().toStdString();
    EXPECT_EQ(fields[0] + QLatin1Char(' ') + fields[1], QStringLiteral("Harbour Mouth"));
    EXPECT_EQ(fields[2] + QLatin1Char(' ') + fields[3], QStringLiteral("Harbour Mouth"));
    // On the sample's chart, near where the view was opened.
    EXPECT_NEAR(fields[4].toDouble(), 15.07, 0.2);
    EXPECT_NEAR(fields[5].toDouble(), -5.07, 0.2);
}

} // namespace
} // namespace marlix::test::chart_input_program_test
