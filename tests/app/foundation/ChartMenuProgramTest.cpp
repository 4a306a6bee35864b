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
#include "platform/Process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include <unistd.h>

namespace marlix::test {
namespace {

struct Screen {
    QImage image;
    bool valid() const { return !image.isNull(); }
    quint32 at(int x, int y) const { return image.pixel(x, y) & 0xffffffu; }
};

class Display {
public:
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    ProcessResult run(const QString& program, const QStringList& args) { return runOnDisplay(env, program, args); }
    QString xdotool(const QStringList& args) { return QString::fromUtf8(run(QStringLiteral("xdotool"), args).output).trimmed(); }
    Screen screen() { return Screen{imageFromXwd(run(QStringLiteral("xwd"), {"-root", "-silent"}).output)}; }
    // Waits until two dumps 400 ms apart are the same and `ready` holds for the last.
    Screen settled(const std::function<bool(const Screen&)>& ready, int limitMs = 90000)
    {
        QElapsedTimer clock;
        clock.start();
        Screen last = screen();
        while (clock.elapsed() < limitMs) {
            QThread::msleep(400);
            Screen now = screen();
            if (now.valid() && now.image == last.image && ready(now))
                return now;
            last = std::move(now);
        }
        return Screen{};
    }
};

int countWhere(const Screen& screen, const QRect& area, const std::function<bool(quint32)>& test)
{
    const QRect in = area.intersected(screen.image.rect());
    int found = 0;
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            found += test(screen.at(x, y)) ? 1 : 0;
    return found;
}

bool labelYellow(quint32 p)
{
    return (p >> 16 & 0xff) > 200 && (p >> 8 & 0xff) > 200 && (p & 0xff) < 90;
}

// Chart ink: not the light grey of the background and its grid.
bool ink(quint32 p)
{
    const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
    const bool grey = std::abs(r - g) < 10 && std::abs(g - b) < 10;
    return !(grey && r > 150);
}

std::optional<QPoint> emptyArea(const Screen& screen, const QRect& within, const QSize& size)
{
    for (int y = within.top(); y + size.height() <= within.bottom(); y += 10)
        for (int x = within.left(); x + size.width() <= within.right(); x += 10)
            if (countWhere(screen, QRect(QPoint(x, y), size), ink) == 0)
                return QPoint(x, y);
    return std::nullopt;
}

QRect boundsWhere(const Screen& screen, const QRect& area, const std::function<bool(quint32)>& test)
{
    QRect box;
    const QRect in = area.intersected(screen.image.rect());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            if (test(screen.at(x, y)))
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

TEST(ChartMenuProgram, NewWaypointAndGotoFromTheChartsContextMenu)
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
    const QString number = QStringLiteral(":%1").arg(560 + getpid() % 400);
    display.env.insert("DISPLAY", number);
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"), {number, "-screen", "0", "2400x1000x24", "-dpi", "96", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted(10000));
    QElapsedTimer clock;
    clock.start();
    while (display.run(QStringLiteral("xdotool"), {"getdisplaygeometry"}).exitCode != 0 && clock.elapsed() < 10000)
        QThread::msleep(100);
    ASSERT_LT(clock.elapsed(), 10000) << "Xvfb did not come up on " << number.toStdString();

    // A first start on the sample, at 15.07 N 5.07 W and 1:50,000.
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
    struct Guard {
        std::function<void()> end;
        ~Guard() { end(); }
    } guard{finish};
    if (chart.isEmpty()) {
        finish();
        FAIL() << "no chart window: " << marlix.readAllStandardError().toStdString();
    }
    constexpr int kLeft = 1300, kTop = 100;
    display.xdotool({"windowsize", chart, "1000", "800"});
    display.xdotool({"windowmove", chart, QString::number(kLeft), QString::number(kTop)});
    display.xdotool({"windowraise", chart});
    const QRect inner(kLeft + 150, kTop + 100, 500, 400);
    const auto drawn = [&](const Screen& s) { return countWhere(s, inner, ink) > 2000; };
    const Screen start = display.settled(drawn);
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
        while (waited.elapsed() < 10000) {
            for (const QString& id : display.xdotool({"search", "--onlyvisible", "--class", ""}).split(QLatin1Char('\n'))) {
                if (id.isEmpty())
                    continue;
                int x = 0, y = 0, width = 0, height = 0;
                for (const QString& line : display.xdotool({"getwindowgeometry", "--shell", id}).split(QLatin1Char('\n'))) {
                    const QString value = line.section(QLatin1Char('='), 1);
                    if (line.startsWith(QLatin1String("X=")))
                        x = value.toInt();
                    else if (line.startsWith(QLatin1String("Y=")))
                        y = value.toInt();
                    else if (line.startsWith(QLatin1String("WIDTH=")))
                        width = value.toInt();
                    else if (line.startsWith(QLatin1String("HEIGHT=")))
                        height = value.toInt();
                }
                if (wanted(QRect(x, y, width, height)))
                    return true;
            }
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
    const Screen made = display.settled([&](const Screen& s) { return countWhere(s, labelArea, labelYellow) > 60; });
    ASSERT_TRUE(made.valid()) << "no waypoint drawn after New Waypoint";
    const QRect label = boundsWhere(made, labelArea, labelYellow);

    // The simulator gives the own ship a position (the GPS menu's first entry).
    display.xdotool({"windowfocus", "--sync", chart});
    display.xdotool({"key", "alt+g"});
    // The GPS menu drops from the menu bar at the window's top.
    ASSERT_TRUE(windowWhere([&](const QRect& r) {
        return r.height() > 30 && QRect(kLeft, kTop + 10, 400, 60).contains(r.topLeft());
    })) << "no GPS menu";
    display.xdotool({"key", "Return"});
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
        gone = display.settled([&](const Screen& s) { return countWhere(s, gotoLabel, labelYellow) > 60; }, 5000);
    }
    ASSERT_TRUE(gone.valid()) << "no goto waypoint drawn";
    // The menu on the waypoint's label, with the chart under it.
    rightClick(label.center());
    ASSERT_TRUE(menuShown(label.center())) << "no menu on the label";
    const Screen menu = display.settled([&](const Screen& s) {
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
    display.xdotool({"windowfocus", "--sync", chart});
    display.xdotool({"key", "ctrl+q"});
    clock.restart();
    while (marlix.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
        // The questions are windows named like the program, taller than the mode strip (27).
        for (const QString& id : display.xdotool({"search", "--onlyvisible", "--class", ""}).split(QLatin1Char('\n'))) {
            if (id.isEmpty() || display.xdotool({"getwindowname", id}) != QLatin1String("Marlix"))
                continue;
            const QString shape = display.xdotool({"getwindowgeometry", "--shell", id});
            const QRegularExpressionMatch height = QRegularExpression(QStringLiteral("HEIGHT=([0-9]+)")).match(shape);
            if (!height.hasMatch() || height.captured(1).toInt() < 40)
                continue;
            display.xdotool({"windowfocus", "--sync", id});
            display.xdotool({"key", "Return"});
        }
        marlix.waitForFinished(500);
    }
    EXPECT_EQ(marlix.state(), QProcess::NotRunning) << "the quit did not end the program";
    finish();

    const QString file = root.filePath("data/Marlix/Preferences/MarlixWaypoints.plist");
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
} // namespace marlix::test
