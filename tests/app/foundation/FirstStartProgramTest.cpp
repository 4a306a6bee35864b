// A first start of the built program under Xvfb without a window manager, as a new user meets
// it: the chart window with its menus, the account window offered beside it and not over the
// menus, both wholly on the screen; Escape closes the account window, the menus open with Alt and
// their letter, and Ctrl+Q quits from the chart window. MARLIX_SCREENSHOT_DIR=folder keeps the
// first picture as first-start-no-wm.png.

#include "support/ProgramScreen.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <gtest/gtest.h>

namespace marlix::test {
namespace {

// The first visible window named `name`, waited for up to `limitMs`; empty when none showed.
QString windowNamed(ProgramOnXvfb& display, const QString& name, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    do {
        const QString id = display.xdotool({"search", "--onlyvisible", "--name", name}).section(QLatin1Char('\n'), 0, 0);
        if (!id.isEmpty())
            return id;
        QThread::msleep(250);
    } while (clock.elapsed() < limitMs);
    return {};
}

// Whether `check` holds within `limitMs`.
bool within(int limitMs, const std::function<bool()>& check)
{
    QElapsedTimer clock;
    clock.start();
    do {
        if (check())
            return true;
        QThread::msleep(200);
    } while (clock.elapsed() < limitMs);
    return false;
}

// A window of the program that was not there in `before` (a menu's popup), waited for.
QString newWindow(ProgramOnXvfb& display, const QStringList& before, int limitMs = 20000)
{
    QString found;
    within(limitMs, [&] {
        for (const QString& id : display.windows())
            if (!before.contains(id))
                found = id;
        return !found.isEmpty();
    });
    return found;
}

TEST(FirstStartProgram, TheAccountWindowClosesWithEscapeAndTheMenusAreReachable)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    ProgramOnXvfb display;
    ASSERT_TRUE(display.makeHome());  // no preferences at all: a first start
    ASSERT_TRUE(display.startDisplay()) << display.displayName();
    ASSERT_TRUE(display.startProgram(240000));
    const QString chart = display.chartWindow();
    ASSERT_FALSE(chart.isEmpty()) << display.finishedErrors();
    const QString account = windowNamed(display, QStringLiteral("Kelvara Chart Account"), 90000);
    ASSERT_FALSE(account.isEmpty()) << "the account window was not offered";
    // The account window is placed before it is shown, and the mark is written once it was
    // asked to show: past the mark and visible on the display, its frame is the one to check.
    ASSERT_TRUE(display.startupMark("account offered", 90000)) << display.finishedErrors();

    const QRect screen(0, 0, 2400, 1000);
    const QRect chartFrame = display.geometry(chart);
    const QRect accountFrame = display.geometry(account);
    EXPECT_TRUE(screen.contains(chartFrame)) << chartFrame.y() << "+" << chartFrame.height();
    EXPECT_TRUE(screen.contains(accountFrame)) << accountFrame.x() << "," << accountFrame.y();
    // The chart window's menu bar (its first rows) stays clear.
    EXPECT_FALSE(accountFrame.intersects(QRect(chartFrame.x(), chartFrame.y(), chartFrame.width(), 30)))
        << accountFrame.x() << "," << accountFrame.y();
    if (const QString dir = qEnvironmentVariable("MARLIX_SCREENSHOT_DIR"); !dir.isEmpty()) {
        const QImage picture = display.image();
        ASSERT_FALSE(picture.isNull());
        picture.copy(screen.intersected(chartFrame.united(accountFrame))).save(QDir(dir).filePath("first-start-no-wm.png"));
    }

    // Escape closes the window in front, the account window.
    display.xdotool({"windowfocus", "--sync", account});
    display.xdotool({"key", "Escape"});
    EXPECT_TRUE(within(10000, [&] { return !display.windows().contains(account); })) << "Escape did not close it";

    // The menus open with Alt and their letter, and close with Escape.
    for (const char* keys : {"alt+f", "alt+v", "alt+n", "alt+h"}) {
        const QStringList before = display.windows();
        display.xdotool({"windowfocus", "--sync", chart});
        display.xdotool({"key", keys});
        const QString popup = newWindow(display, before);
        EXPECT_FALSE(popup.isEmpty()) << keys << " opened no menu";
        display.xdotool({"key", "Escape"});
        if (!popup.isEmpty()) {
            EXPECT_TRUE(within(10000, [&] { return !display.windows().contains(popup); })) << keys;
        }
    }

    // Ctrl+Q quits through the quit path.
    EXPECT_TRUE(display.quitAnsweringSave(chart));
    EXPECT_EQ(display.marlix.exitCode(), 0);
}

} // namespace
} // namespace marlix::test
