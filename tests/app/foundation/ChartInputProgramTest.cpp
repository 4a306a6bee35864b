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

#include "platform/Process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

#include <unistd.h>

namespace marlix::test {
namespace {

// One xwd dump of the root window or of one window.
struct Screen {
    QImage image;
    int width = 0, height = 0;
    bool valid() const { return width > 0; }
    quint32 at(int x, int y) const { return image.pixel(x, y) & 0xffffffu; }
    bool operator==(const Screen& o) const { return image == o.image; }
};

Screen parseXwd(const QByteArray& dump)
{
    Screen s;
    s.image = imageFromXwd(dump);
    s.width = s.image.width();
    s.height = s.image.height();
    return s;
}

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

class Display {
public:
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    ProcessResult run(const QString& program, const QStringList& args) { return runOnDisplay(env, program, args); }
    QString xdotool(const QStringList& args) { return QString::fromUtf8(run(QStringLiteral("xdotool"), args).output).trimmed(); }
    // The root window, or one window by its id.
    Screen screen(const QString& window = {})
    {
        const QByteArray dump = run(QStringLiteral("xwd"), window.isEmpty() ? QStringList{"-root", "-silent"}
                                                                           : QStringList{"-id", window, "-silent"})
                                    .output;
        // MARLIX_INPUT_PROGRAM_KEEP=folder keeps every dump there to look at.
        if (const QString keep = qEnvironmentVariable("MARLIX_INPUT_PROGRAM_KEEP"); !keep.isEmpty()) {
            QFile file(QStringLiteral("%1/screen-%2.xwd").arg(keep).arg(dumps++, 3, 10, QLatin1Char('0')));
            if (file.open(QIODevice::WriteOnly))
                file.write(dump);
        }
        return parseXwd(dump);
    }
    int dumps = 0;
    // Waits until three dumps a second apart are the same and show chart content in `area` (the
    // cells loaded and drawn); the last dump.
    Screen settled(const QRect& area, int limitMs = 90000)
    {
        QElapsedTimer clock;
        clock.start();
        Screen last = screen();
        int same = 0;
        while (clock.elapsed() < limitMs) {
            QThread::msleep(1000);
            Screen now = screen();
            same = now.valid() && now == last && contentSamples(now, area) > 200 ? same + 1 : 0;
            if (same == 2)
                return now;
            last = std::move(now);
        }
        return Screen{};
    }
};

// Chart ink: not the light grey of the background and its grid (which stay where they are).
bool ink(quint32 p)
{
    const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
    const bool grey = std::abs(r - g) < 10 && std::abs(g - b) < 10;
    return !(grey && r > 150);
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

// Points of `area` matching `test`, every pixel.
int countWhere(const Screen& screen, const QRect& area, const std::function<bool(quint32)>& test)
{
    int found = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), screen.height - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), screen.width - 1); ++x)
            found += test(screen.at(x, y)) ? 1 : 0;
    return found;
}

// The waypoint label's fill (yellow), its dot (green), the measuring line (blue), dark text.
bool labelYellow(quint32 p)
{
    return (p >> 16 & 0xff) > 200 && (p >> 8 & 0xff) > 200 && (p & 0xff) < 90;
}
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

// The top-left corner of a `size` area inside `within` with no chart ink at all, or nothing.
std::optional<QPoint> emptyArea(const Screen& screen, const QRect& within, const QSize& size)
{
    for (int y = within.top(); y + size.height() <= within.bottom(); y += 10)
        for (int x = within.left(); x + size.width() <= within.right(); x += 10)
            if (countWhere(screen, QRect(QPoint(x, y), size), [](quint32 p) { return ink(p); }) == 0)
                return QPoint(x, y);
    return std::nullopt;
}

// The bounding box of the points of `area` matching `test`.
QRect boundsWhere(const Screen& screen, const QRect& area, const std::function<bool(quint32)>& test)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(screen.at(x, y)))
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

// The centres of the mode strip's five cells (grab move, zoom, measure, waypoint, pen) in the
// strip's own dump: the five framed boxes left of the pen's colour well (the first red run) on
// the strip's middle row.
std::vector<QPoint> modeCells(const Screen& strip)
{
    const int y = strip.height / 2;
    int well = -1;
    for (int x = 0; x < strip.width && well < 0; ++x) {
        const quint32 p = strip.at(x, y);
        if ((p >> 16 & 0xff) > 150 && (p >> 8 & 0xff) < 60 && (p & 0xff) < 60)
            well = x;
    }
    std::vector<int> edges; // right to left
    for (int x = well - 1; x >= 0 && edges.size() < 10; --x) {
        const quint32 p = strip.at(x, y);
        const int grey = int(p >> 16 & 0xff);
        if (grey < 200 && (x == 0 || (strip.at(x - 1, y) >> 16 & 0xff) >= 200))
            edges.push_back(x);
    }
    std::vector<QPoint> cells;
    if (well < 0 || edges.size() < 10)
        return cells;
    for (int k = 9; k > 0; k -= 2)
        cells.emplace_back((edges[std::size_t(k)] + edges[std::size_t(k - 1)]) / 2, y);
    return cells;
}

TEST(ChartInputProgram, PanScrollWaypointRenameAndMeasure)
{
    const QString program = binaryPath("marlix");
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "marlix not built: " << program.toStdString();
    for (const char* peer : {"Xvfb", "xdotool", "xwd"}) {
        ProcessResult probe;
        probe.started = !Process::findExecutable(QLatin1String(peer)).isEmpty();
        if (peerMissing(probe, peer))
            GTEST_SKIP() << peer << " missing";
    }
    QTemporaryDir root;
    Display display;
    const QString number = QStringLiteral(":%1").arg(140 + getpid() % 400);
    display.env.insert("DISPLAY", number);
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"), {number, "-screen", "0", "2400x1000x24", "-dpi", "96", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted(10000));
    QElapsedTimer clock;
    clock.start();
    while (display.run(QStringLiteral("xdotool"), {"getdisplaygeometry"}).exitCode != 0 && clock.elapsed() < 10000)
        QThread::msleep(100);
    ASSERT_LT(clock.elapsed(), 10000) << "Xvfb did not come up on " << number.toStdString();

    // A first start on the sample, at 15.07 N 5.07 W and 1:50,000 (as scripts/run opens it).
    QProcessEnvironment env = display.env;
    for (const char* d : {"home", "data/Marlix/Preferences", "config", "cache", "runtime"})
        ASSERT_TRUE(QDir(root.path()).mkpath(d));
    QFile::setPermissions(root.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile prefs(root.filePath("data/Marlix/Preferences/com.marlix.Marlix.plist"));
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                "<key>lastChartPositionLatitude</key><real>15.07</real>"
                "<key>lastChartPositionLongitude</key><real>-5.07</real>"
                "<key>scaleIndex</key><integer>5</integer></dict></plist>\n");
    prefs.close();
    env.insert("HOME", root.filePath("home"));
    env.insert("XDG_DATA_HOME", root.filePath("data"));
    env.insert("XDG_CONFIG_HOME", root.filePath("config"));
    env.insert("XDG_CACHE_HOME", root.filePath("cache"));
    env.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    // libxkbcommon-x11 reads a keymap name past its end under strict string checks (a sanitizer
    // report in a library we do not build): the sanitizer tree's program runs without them.
    if (env.contains("ASAN_OPTIONS"))
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS").replace("strict_string_checks=1", "strict_string_checks=0"));
    env.insert("MARLIX_QUIT_AFTER_MS", "240000");
    QProcess marlix;
    marlix.setProcessEnvironment(env);
    marlix.start(program, {dataPath(QStringLiteral("ecdis-chart1/ENC_ROOT/CATALOG.031"))});
    ASSERT_TRUE(marlix.waitForStarted(30000));

    QString chart;
    clock.restart();
    while (chart.isEmpty() && clock.elapsed() < 90000) {
        chart = display.xdotool({"search", "--onlyvisible", "--name", "Soundings"}).section(QLatin1Char('\n'), 0, 0);
        if (chart.isEmpty())
            QThread::msleep(250);
    }
    const auto finish = [&] {
        marlix.terminate();
        if (!marlix.waitForFinished(60000))
            marlix.kill();
        xvfb.terminate();
        xvfb.waitForFinished(10000);
    };
    // Whatever assertion ends the test, the program and the display end with it.
    struct Guard {
        std::function<void()> end;
        ~Guard() { end(); }
    } guard{finish};
    if (chart.isEmpty()) {
        finish();
        FAIL() << "no chart window: " << marlix.readAllStandardError().toStdString();
    }
    // Clear of the windows at (0, 0).
    constexpr int kLeft = 1300, kTop = 100;
    display.xdotool({"windowsize", chart, "1000", "800"});
    display.xdotool({"windowmove", chart, QString::number(kLeft), QString::number(kTop)});
    display.xdotool({"windowraise", chart});
    const auto x = [](int v) { return QString::number(kLeft + v); };
    const auto y = [](int v) { return QString::number(kTop + v); };
    const QRect inner(kLeft + 150, kTop + 100, 500, 400); // inside the chart, clear of the scale bar

    const Screen before = display.settled(inner);
    ASSERT_TRUE(before.valid());
    // Press, move in steps, release: the first move only records where the drag began, so the
    // chart follows the nine moves after it, (-108, +54).
    display.xdotool({"mousemove", x(500), y(400), "mousedown", "1"});
    for (int i = 1; i <= 10; ++i)
        display.xdotool({"mousemove", x(500 - 12 * i), y(400 + 6 * i)});
    display.xdotool({"mouseup", "1"});
    const Screen panned = display.settled(inner);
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
    EXPECT_GT(best, 0.6);
    EXPECT_LE(shift.x(), -96);
    EXPECT_GE(shift.y(), 48);
    EXPECT_NEAR(double(shift.y()) / shift.x(), -0.5, 0.05) << shift.x() << ", " << shift.y();

    // A tap of the right arrow key scrolls the chart a step to the east: its content moves left.
    display.xdotool({"key", "Right"});
    const Screen scrolled = display.settled(inner);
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
    // top edge below the menu bar, found in the chart window's own dump as the row on which the
    // five cells show (the middle one of those rows).
    std::vector<QPoint> cells;
    std::vector<int> cellRows;
    clock.restart();
    while (cellRows.empty() && clock.elapsed() < 20000) {
        const Screen window = display.screen(chart);
        for (int row = 0; window.valid() && row < std::min(window.height, 160); ++row) {
            Screen line;
            line.image = window.image.copy(0, row, window.width, 1);
            line.width = window.width;
            line.height = 1;
            std::vector<QPoint> found = modeCells(line);
            if (found.size() == 5) {
                cellRows.push_back(row);
                if (cellRows.size() == 1)
                    cells = found;
            }
        }
        if (cellRows.empty())
            QThread::msleep(250);
    }
    ASSERT_EQ(cells.size(), 5u) << "mode cells not found in the chart window";
    for (QPoint& cell : cells)
        cell.setY(cellRows[cellRows.size() / 2]);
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
    const Screen made = display.settled(inner);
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
    while (!editing && clock.elapsed() < 20000) {
        editing = countWhere(display.screen(), field, white) > whiteBefore + 100;
        if (!editing)
            QThread::msleep(200);
    }
    ASSERT_TRUE(editing) << "no name editor";
    display.xdotool({"type", "--delay", "40", "Harbour Mouth"});
    display.xdotool({"key", "Return"});
    display.xdotool({"mousemove", x(500), y(850)});
    const Screen renamed = display.settled(inner);
    ASSERT_TRUE(renamed.valid());
    const QRect longer = boundsWhere(renamed, labelArea.adjusted(0, 0, 120, 0), labelYellow);
    EXPECT_GT(longer.width(), label.width() + 30) << label.width() << " -> " << longer.width();

    // A measure drag from the waypoint's dot to the south-east: the blue line between the ends and
    // the measuring window's text right of the mouse, both while the button is held.
    const QPoint to = at + QPoint(150, 100);
    display.xdotool({"mousemove", rootX(at.x()), rootX(at.y()), "mousedown", "1"});
    for (int i = 1; i <= 10; ++i)
        display.xdotool({"mousemove", rootX(at.x() + 15 * i), rootX(at.y() + 10 * i)});
    const Screen measuring = display.settled(inner);
    display.xdotool({"mouseup", "1"});
    ASSERT_TRUE(measuring.valid());
    EXPECT_GT(countWhere(measuring, QRect(at.x() + 40, at.y() + 20, 70, 60), lineBlue), 40);
    EXPECT_GT(countWhere(measuring, QRect(to.x() + 14, to.y() - 40, 110, 90), darkText), 80);
    EXPECT_EQ(countWhere(renamed, QRect(to.x() + 14, to.y() - 40, 110, 90), darkText), 0);

    // The program's other windows (its dialogs are named like it).
    const auto programWindows = [&] {
        QStringList named;
        for (const QString& id : display.xdotool({"search", "--onlyvisible", "--class", ""}).split(QLatin1Char('\n')))
            if (!id.isEmpty() && display.xdotool({"getwindowname", id}) == QLatin1String("Marlix"))
                named << id;
        return named;
    };
    // Quit from the chart window; the questions that follow ("save the waypoints?", and the
    // routes') are answered with their default button, Save.
    display.xdotool({"windowfocus", "--sync", chart});
    display.xdotool({"key", "ctrl+q"});
    clock.restart();
    while (marlix.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
        for (const QString& id : programWindows()) {
            display.xdotool({"windowfocus", "--sync", id});
            display.xdotool({"key", "Return"});
        }
        marlix.waitForFinished(500);
    }
    EXPECT_EQ(marlix.state(), QProcess::NotRunning) << "the quit did not end the program";
    finish();
    EXPECT_EQ(marlix.exitStatus(), QProcess::NormalExit);

    // The waypoints file holds the renamed waypoint, read by Python's plistlib.
    const QString file = root.filePath("data/Marlix/Preferences/MarlixWaypoints.plist");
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
} // namespace marlix::test
