// Window placement: frames kept wholly inside the screen's free area, and a window offered
// beside another, clear of its menus.

#include "platform/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace marlix {
namespace {

const QRect kArea(0, 0, 1600, 1000);

TEST(ScreenPlacement, FramesAreMovedWhollyInsideTheArea)
{
    struct Case {
        const char* what;
        QRect frame, expected;
    };
    const Case cases[] = {
        { "inside stays", QRect(100, 100, 300, 200), QRect(100, 100, 300, 200) },
        { "wholly below (a drawer under a low panel)", QRect(0, 1001, 400, 120), QRect(0, 880, 400, 120) },
        { "partly past the bottom", QRect(10, 315, 1024, 700), QRect(10, 300, 1024, 700) },
        { "past the right and above", QRect(1500, -40, 300, 200), QRect(1300, 0, 300, 200) },
        { "left of the screen", QRect(-90, 20, 300, 200), QRect(0, 20, 300, 200) },
        { "larger than the area keeps its title bar on screen", QRect(50, 50, 1700, 1100), QRect(0, 0, 1700, 1100) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(clampedFrame(c.frame, kArea), c.expected) << c.what;
}

TEST(ScreenPlacement, AWindowBesideAnotherTakesTheFreeSideAndLeavesItsMenusClear)
{
    const QSize account(900, 600);
    // Room on the right.
    EXPECT_EQ(besideFrame(QRect(0, 0, 600, 700), account, kArea, 25), QRect(600, 0, 900, 600));
    // Room only on the left.
    EXPECT_EQ(besideFrame(QRect(1000, 100, 600, 700), account, kArea, 125), QRect(100, 100, 900, 600));
    // No room either side: at the foot of the screen, below the chart window's menus.
    const QRect chart(0, 0, 1024, 700);
    const QRect foot = besideFrame(chart, account, kArea, 25);
    EXPECT_TRUE(kArea.contains(foot)) << foot.x() << "," << foot.y();
    EXPECT_GE(foot.top(), 25);
    // A screen too short for that: whole on the screen comes first, so it sits as low as the
    // screen allows and covers as little of the menu bar as it can (5 of its 25 rows here).
    const QRect shortArea(0, 0, 1600, 620);
    const QRect low = besideFrame(chart, account, shortArea, 25);
    EXPECT_TRUE(shortArea.contains(low)) << low.x() << "," << low.y();
    EXPECT_EQ(low.size(), account);
    EXPECT_EQ(low.bottom(), shortArea.bottom());
}

TEST(ScreenPlacement, AWindowMovedOffTheScreenComesBackOnIt)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    QWidget window;
    window.resize(200, 100);
    moveWhollyOnScreen(&window, area.bottomLeft() + QPoint(0, 1));
    EXPECT_TRUE(area.contains(window.frameGeometry())) << window.frameGeometry().y();
    window.move(area.right() - 50, area.top());
    keepWhollyOnScreen(&window);
    EXPECT_TRUE(area.contains(window.frameGeometry())) << window.frameGeometry().x();
}

} // namespace
} // namespace marlix
