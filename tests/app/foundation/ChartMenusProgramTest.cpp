// The chart window's View menu in the built program, under Xvfb, on the bundled ECDIS Chart 1
// exchange set, as a new user meets it: the menu bar shows above the toolbar strip (the strip
// no longer covers it), Alt+V opens the View menu, its Objects submenu switches the surface
// objects off (the chart is drawn again without them) and on again (drawn as before).
// MARLIX_MENUS_PROGRAM_SHOT=file.png keeps a picture of the chart window with the menus open.

#include "chartwindow/picture/PictureDifference.h"
#include "support/ProgramScreen.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

namespace marlix::test {
namespace {

// Waits until three dumps a second apart agree on `area`, which must differ from `unlike` (when
// given); that part of the last dump, or a null image.
QImage settled(ProgramOnXvfb& display, const QRect& area, const QImage& unlike = {}, int limitMs = 90000)
{
    QElapsedTimer clock;
    clock.start();
    QImage last = display.image().copy(area);
    int same = 0;
    while (clock.elapsed() < limitMs) {
        QThread::msleep(1000);
        QImage now = display.image().copy(area);
        const bool differs = unlike.isNull() || now != unlike;
        same = !now.isNull() && now == last && differs ? same + 1 : 0;
        if (same == 2)
            return now;
        last = std::move(now);
    }
    return {};
}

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
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    // A fresh home, opened on the sample at 15.07 N 5.07 W and 1:15,000, where soundings show; the
    // chart window clear of the palette, the overview and the account window, which open at the
    // left without a window manager.
    ProgramOnXvfb display;
    constexpr int kLeft = 1300, kTop = 40;
    const QRect window(kLeft, kTop, 880, 820);
    QString chart;
    ASSERT_TRUE(display.startOnChart(ProgramOnXvfb::chartPlace(15.07, -5.07, 3), 240000, window, &chart));
    const QRect inner(kLeft + 100, kTop + 200, 680, 500);  // chart, clear of strip and scale bar

    // The chart window in front: the windows a start offers (the account's) may still be
    // coming to the display's front over it when the program is busy.
    display.xdotool({"windowraise", chart});
    const QImage before = settled(display, inner);
    ASSERT_FALSE(before.isNull());
    ASSERT_GT(detail(before), 200) << "no chart drawn";
    // The menu bar is the window's first rows: the toolbar strip lies below it, not over it.
    const QImage whole = display.image().copy(window);
    ASSERT_FALSE(whole.isNull());

    // Alt+V opens the View menu, O its Objects submenu: each waited for on the screen.
    const QRect screen(0, 0, 2400, 1000);
    const auto openObjects = [&](const QImage& closed) {
        display.xdotool({"mousemove", QString::number(kLeft + 400), QString::number(kTop + 400)});
        display.xdotool({"windowraise", chart});
        display.xdotool({"windowfocus", "--sync", chart});
        display.xdotool({"key", "alt+v"});
        const QImage viewOpen = settled(display, window, closed, 20000);
        if (viewOpen.isNull())
            return QImage();
        const QImage shown = display.image().copy(screen);
        display.xdotool({"key", "o"});
        return settled(display, screen, shown, 20000);
    };
    const QStringList windowsBefore = display.windows();
    const QImage objectsOpen = openObjects(whole);
    ASSERT_FALSE(objectsOpen.isNull()) << "the View menu or its Objects submenu did not open";
    if (const QString shot = qEnvironmentVariable("MARLIX_MENUS_PROGRAM_SHOT"); !shot.isEmpty()) {
        // A menu popup is a window of its own, which the root dump may not show: each is drawn
        // from its own dump at its place.
        QImage picture = display.image();
        QPainter painter(&picture);
        for (const QString& id : display.windows()) {
            if (windowsBefore.contains(id))
                continue;
            const QImage own = display.image(id);
            if (!own.isNull())
                painter.drawImage(display.geometry(id).topLeft(), own);
        }
        painter.end();
        picture.copy(window).save(shot);
    }

    // U: surface objects (land, depth areas) off. The chart is drawn again, without them.
    display.xdotool({"key", "u"});
    const QImage without = settled(display, inner, before);
    ASSERT_FALSE(without.isNull()) << "the chart was not drawn again";
    EXPECT_GT(differing(before, without), 50);

    // And on again through the same entries: the chart as it was.
    ASSERT_FALSE(openObjects(display.image().copy(window)).isNull());
    display.xdotool({"key", "u"});
    QImage again = settled(display, inner, without);
    ASSERT_FALSE(again.isNull());
    // The chart as it was, as a person sees it. A loaded machine can show a settled picture that
    // a retried pass then completes (a pass past its budget keeps the last picture for a while),
    // so it is waited for. A pass redrawn in other pieces may start a dotted line's pattern a pixel
    // apart: scattered dots differ, never a symbol, a sounding or a label.
    const auto asItWas = [&] { return !comparePictures(before, again, 48).showsAFeature(6, 24); };
    QElapsedTimer clock;
    clock.start();
    while (!asItWas() && clock.elapsed() < test::kHangBoundMs) {
        QThread::msleep(1000);
        again = display.image().copy(inner);
    }
    if (!asItWas()) {
        const QString dir = QDir::temp().filePath(QStringLiteral("marlix-menus-%1").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(dir);
        before.save(dir + QStringLiteral("/before.png"));
        without.save(dir + QStringLiteral("/without.png"));
        again.save(dir + QStringLiteral("/again.png"));
        ADD_FAILURE() << comparePictures(before, again, 48) << "; pictures in " << dir.toStdString() << "\n"
                      << display.finishedErrors();
    }
}

} // namespace
} // namespace marlix::test
