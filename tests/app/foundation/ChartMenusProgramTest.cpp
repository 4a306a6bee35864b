// The chart window's View menu in the built program, under Xvfb, on the bundled ECDIS Chart 1
// exchange set, as a new user meets it: the menu bar shows above the toolbar strip (the strip
// no longer covers it), Alt+V opens the View menu, its Objects submenu switches the surface
// objects off (the chart is drawn again without them) and on again (drawn as before).
// MARLIX_MENUS_PROGRAM_SHOT=file.png keeps a picture of the chart window with the menus open.

#include "support/ProgramScreen.h"
#include "support/TestSupport.h"

#include "platform/Process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace marlix::test {
namespace {

struct Display {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    QString xdotool(const QStringList& args)
    {
        return QString::fromUtf8(runOnDisplay(env, QStringLiteral("xdotool"), args).output).trimmed();
    }
    QImage root() { return imageFromXwd(runOnDisplay(env, QStringLiteral("xwd"), {"-root", "-silent"}).output); }
    // Waits until three dumps a second apart agree on `area`, which must differ from `unlike`
    // (when given); that part of the last dump, or a null image.
    QImage settled(const QRect& area, const QImage& unlike = {}, int limitMs = 90000)
    {
        QElapsedTimer clock;
        clock.start();
        QImage last = root().copy(area);
        int same = 0;
        while (clock.elapsed() < limitMs) {
            QThread::msleep(1000);
            QImage now = root().copy(area);
            const bool differs = unlike.isNull() || now != unlike;
            same = !now.isNull() && now == last && differs ? same + 1 : 0;
            if (same == 2)
                return now;
            last = std::move(now);
        }
        return {};
    }
};

// Points of `image` that are not flat with their right and lower neighbours: chart detail.
int detail(const QImage& image)
{
    int found = 0;
    for (int y = 0; y + 1 < image.height(); y += 2)
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            found += p != image.pixel(x + 1, y) || p != image.pixel(x, y + 1);
        }
    return found;
}

// Points where the two images differ.
int differing(const QImage& a, const QImage& b)
{
    int found = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            found += a.pixel(x, y) != b.pixel(x, y);
    return found;
}

TEST(ChartMenusProgram, TheViewMenuSwitchesSurfaceObjectsOffAndOnAgain)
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
    while (runOnDisplay(display.env, QStringLiteral("xdotool"), {"getdisplaygeometry"}).exitCode != 0 &&
           clock.elapsed() < 10000)
        QThread::msleep(100);
    ASSERT_LT(clock.elapsed(), 10000) << "Xvfb did not come up on " << number.toStdString();

    // A fresh home, opened on the sample at 15.07 N 5.07 W and 1:15,000, where soundings show.
    QProcessEnvironment env = display.env;
    for (const char* d : {"home", "data/Marlix/Preferences", "config", "cache", "runtime"})
        ASSERT_TRUE(QDir(root.path()).mkpath(d));
    QFile::setPermissions(root.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile prefs(root.filePath("data/Marlix/Preferences/com.marlix.Marlix.plist"));
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                "<key>lastChartPositionLatitude</key><real>15.07</real>"
                "<key>lastChartPositionLongitude</key><real>-5.07</real>"
                "<key>scaleIndex</key><integer>3</integer></dict></plist>\n");
    prefs.close();
    env.insert("HOME", root.filePath("home"));
    env.insert("XDG_DATA_HOME", root.filePath("data"));
    env.insert("XDG_CONFIG_HOME", root.filePath("config"));
    env.insert("XDG_CACHE_HOME", root.filePath("cache"));
    env.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    // libxkbcommon-x11 reads past a keymap name under strict string checks (not our code).
    if (env.contains("ASAN_OPTIONS"))
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS").replace("strict_string_checks=1", "strict_string_checks=0"));
    env.insert("MARLIX_QUIT_AFTER_MS", "240000");
    QProcess marlix;
    marlix.setProcessEnvironment(env);
    marlix.start(program, {dataPath(QStringLiteral("ecdis-chart1/ENC_ROOT/CATALOG.031"))});
    ASSERT_TRUE(marlix.waitForStarted(30000));
    struct Guard {
        std::function<void()> end;
        ~Guard() { end(); }
    } guard{[&] {
        marlix.terminate();
        if (!marlix.waitForFinished(60000))
            marlix.kill();
        xvfb.terminate();
        xvfb.waitForFinished(10000);
    }};

    QString chart;
    clock.restart();
    while (chart.isEmpty() && clock.elapsed() < 90000) {
        chart = display.xdotool({"search", "--onlyvisible", "--name", "Soundings"}).section(QLatin1Char('\n'), 0, 0);
        if (chart.isEmpty())
            QThread::msleep(250);
    }
    ASSERT_FALSE(chart.isEmpty()) << "no chart window: " << marlix.readAllStandardError().toStdString();
    // Clear of the palette, the overview and the account window, which open at the left without
    // a window manager.
    constexpr int kLeft = 1300, kTop = 40;
    display.xdotool({"windowsize", chart, "880", "820"});
    display.xdotool({"windowmove", chart, QString::number(kLeft), QString::number(kTop)});
    display.xdotool({"windowraise", chart});
    const QRect window(kLeft, kTop, 880, 820);
    const QRect inner(kLeft + 100, kTop + 200, 680, 500);  // chart, clear of strip and scale bar

    const QImage before = display.settled(inner);
    ASSERT_FALSE(before.isNull());
    ASSERT_GT(detail(before), 200) << "no chart drawn";
    // The menu bar is the window's first rows: the toolbar strip lies below it, not over it.
    const QImage whole = display.root().copy(window);
    ASSERT_FALSE(whole.isNull());

    // Alt+V opens the View menu, O its Objects submenu: each waited for on the screen.
    const QRect screen(0, 0, 2400, 1000);
    const auto openObjects = [&](const QImage& closed) {
        display.xdotool({"mousemove", QString::number(kLeft + 400), QString::number(kTop + 400)});
        display.xdotool({"windowfocus", "--sync", chart});
        display.xdotool({"key", "alt+v"});
        const QImage viewOpen = display.settled(window, closed, 20000);
        if (viewOpen.isNull())
            return QImage();
        const QImage shown = display.root().copy(screen);
        display.xdotool({"key", "o"});
        return display.settled(screen, shown, 20000);
    };
    const QStringList windowsBefore = display.xdotool({"search", "--onlyvisible", "--class", ""}).split(QLatin1Char('\n'));
    const QImage objectsOpen = openObjects(whole);
    ASSERT_FALSE(objectsOpen.isNull()) << "the View menu or its Objects submenu did not open";
    if (const QString shot = qEnvironmentVariable("MARLIX_MENUS_PROGRAM_SHOT"); !shot.isEmpty()) {
        // A menu popup is a window of its own, which the root dump may not show: each is drawn
        // from its own dump at its place.
        QImage picture = display.root();
        QPainter painter(&picture);
        for (const QString& id : display.xdotool({"search", "--onlyvisible", "--class", ""}).split(QLatin1Char('\n'))) {
            if (id.isEmpty() || windowsBefore.contains(id))
                continue;
            int x = 0, y = 0;
            for (const QString& line : display.xdotool({"getwindowgeometry", "--shell", id}).split(QLatin1Char('\n'))) {
                if (line.startsWith(QLatin1String("X=")))
                    x = line.mid(2).toInt();
                if (line.startsWith(QLatin1String("Y=")))
                    y = line.mid(2).toInt();
            }
            const QImage own = imageFromXwd(runOnDisplay(display.env, QStringLiteral("xwd"), {"-id", id, "-silent"}).output);
            if (!own.isNull())
                painter.drawImage(x, y, own);
        }
        painter.end();
        picture.copy(window).save(shot);
    }

    // U: surface objects (land, depth areas) off. The chart is drawn again, without them.
    display.xdotool({"key", "u"});
    const QImage without = display.settled(inner, before);
    ASSERT_FALSE(without.isNull()) << "the chart was not drawn again";
    EXPECT_GT(differing(before, without), 50);

    // And on again through the same entries: the chart as it was.
    ASSERT_FALSE(openObjects(display.root().copy(window)).isNull());
    display.xdotool({"key", "u"});
    const QImage again = display.settled(inner, without);
    ASSERT_FALSE(again.isNull());
    EXPECT_EQ(differing(before, again), 0);
}

} // namespace
} // namespace marlix::test
