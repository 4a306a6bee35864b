// The chart's mouse and keyboard in the built program, under Xvfb, driven by xdotool on the
// bundled ECDIS Chart 1 exchange set: a grab-move drag (the palette's first mode) pans the chart
// by the mouse's movement, and an arrow key scrolls it. Screens are compared as
// xwd dumps of the root window. Without a window manager every window opens at (0, 0): the chart
// window is moved clear of the others.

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

#include <unistd.h>

namespace marlix::test {
namespace {

// One xwd dump of the root window: 24 or 32 bits a pixel.
struct Screen {
    int width = 0, height = 0, bytesPerLine = 0, bytesPerPixel = 0;
    QByteArray pixels;
    bool valid() const { return width > 0 && !pixels.isEmpty(); }
    quint32 at(int x, int y) const
    {
        const auto* p = reinterpret_cast<const uchar*>(pixels.constData()) + y * bytesPerLine + x * bytesPerPixel;
        return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16;
    }
    bool operator==(const Screen& o) const { return pixels == o.pixels; }
};

Screen parseXwd(const QByteArray& dump)
{
    Screen s;
    if (dump.size() < 100)
        return s;
    const auto field = [&](int i) { return qFromBigEndian<quint32>(dump.constData() + 4 * i); };
    const quint32 header = field(0), bitsPerPixel = field(11), colours = field(19);
    s.width = int(field(4));
    s.height = int(field(5));
    s.bytesPerLine = int(field(12));
    s.bytesPerPixel = int(bitsPerPixel / 8);
    const qint64 offset = qint64(header) + qint64(colours) * 12;
    if (s.bytesPerPixel < 3 || offset + qint64(s.bytesPerLine) * s.height > dump.size())
        return Screen{};
    s.pixels = dump.mid(offset, qint64(s.bytesPerLine) * s.height);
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

    ProcessResult run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        ProcessResult r;
        r.started = p.waitForStarted(10000);
        if (!r.started)
            return r;
        p.waitForFinished(30000);
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.output = p.readAllStandardOutput();
        return r;
    }
    QString xdotool(const QStringList& args) { return QString::fromUtf8(run(QStringLiteral("xdotool"), args).output).trimmed(); }
    Screen screen()
    {
        const QByteArray dump = run(QStringLiteral("xwd"), {"-root", "-silent"}).output;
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

TEST(ChartInputProgram, AGrabMoveDragPansAndAnArrowKeyScrolls)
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
    finish();
    EXPECT_EQ(marlix.exitStatus(), QProcess::NormalExit);
}

} // namespace
} // namespace marlix::test
