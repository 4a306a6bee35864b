// Window placement: frames kept wholly inside the screen's free area, and a window offered
// beside the chart window, clear of its menus, toolbar and scale bar.

#include "platform/ScreenPlacement.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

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

// The chart window as a first start shows it: 1024x700 inside, with or without a window
// manager's decoration; its band is the title bar, the menu bar and the toolbar; the scale bar
// runs along the foot of the chart.
struct ChartFrame {
    QRect frame, band, scaleBar;
};

ChartFrame chartFrame(QPoint topLeft, int title, int border)
{
    const QRect frame(topLeft, QSize(1024 + 2 * border, 700 + title + border));
    const QRect band(frame.left(), frame.top(), frame.width(), title + 24 + 32);
    const QRect scaleBar(frame.left(), frame.bottom() - border - 35, frame.width(), 36 + border);
    return {frame, band, scaleBar};
}

qint64 coveredOf(const QRect& frame, const QRect& anchor)
{
    const QRect common = frame.intersected(anchor);
    return qint64(common.width()) * common.height();
}

TEST(ScreenPlacement, CompanionsLeaveTheChartWindowsMenusToolbarAndScaleBarInSight)
{
    const QSize screens[] = {{1366, 768}, {1600, 1000}, {1920, 1080}, {1366, 700}};
    const QSize windows[] = {{320, 560} /* palette */, {900, 600} /* account */, {900, 660} /* account, tall */};
    struct Decoration {
        const char* what;
        int title, border;
    };
    const Decoration decorations[] = {{"no window manager", 0, 0}, {"openbox", 23, 1}};
    for (const QSize& screen : screens) {
        const QRect area(QPoint(0, 0), screen);
        for (const Decoration& d : decorations) {
            const QSize outer(1024 + 2 * d.border, 700 + d.title + d.border);
            const QPoint origins[] = {{0, 0}, {(screen.width() - outer.width()) / 2, 0},
                                      {screen.width() - outer.width(), screen.height() - outer.height()}};
            for (const QPoint& origin : origins) {
                const ChartFrame chart = chartFrame(origin, d.title, d.border);
                for (const QSize& size : windows) {
                    const QString what = QStringLiteral("%1x%2 %3, chart at %4,%5, window %6x%7")
                                             .arg(screen.width()).arg(screen.height()).arg(QLatin1String(d.what))
                                             .arg(origin.x()).arg(origin.y()).arg(size.width()).arg(size.height());
                    const CompanionPlace place = companionFrame(chart.frame, chart.band, {chart.scaleBar}, size, area);
                    EXPECT_EQ(place.frame.size(), size) << qPrintable(what);
                    EXPECT_TRUE(area.contains(place.frame)) << qPrintable(what);
                    // Every place on the screen, every 4 px, that leaves 60 % of the chart window
                    // in sight: what is clear of everything, and what is clear of the band only,
                    // at the least covered.
                    std::optional<qint64> clear, clearOfBand;
                    for (int y = 0; y + size.height() <= screen.height(); y += 4) {
                        for (int x = 0; x + size.width() <= screen.width(); x += 4) {
                            const QRect frame(QPoint(x, y), size);
                            if (frame.intersects(chart.band) || coveredOf(frame, chart.frame) * 10 > qint64(chart.frame.width()) * chart.frame.height() * 4)
                                continue;
                            const qint64 cost = coveredOf(frame, chart.frame);
                            if (!clearOfBand || cost < *clearOfBand)
                                clearOfBand = cost;
                            if (!frame.intersects(chart.scaleBar) && (!clear || cost < *clear))
                                clear = cost;
                        }
                    }
                    if (clearOfBand) {
                        ASSERT_FALSE(place.behind) << qPrintable(what);
                        EXPECT_FALSE(place.frame.intersects(chart.band)) << qPrintable(what);
                        EXPECT_GE(uncoveredShare(chart.frame, {place.frame}), kAnchorInSight) << qPrintable(what);
                    } else {
                        EXPECT_TRUE(place.behind) << qPrintable(what);
                        continue;
                    }
                    if (clear) {
                        EXPECT_FALSE(place.frame.intersects(chart.scaleBar)) << qPrintable(what);
                        EXPECT_LE(coveredOf(place.frame, chart.frame), *clear) << qPrintable(what);
                    } else {
                        EXPECT_LE(coveredOf(place.frame, chart.frame), *clearOfBand) << qPrintable(what);
                    }
                }
            }
        }
    }
}

TEST(ScreenPlacement, ACompanionGoesBesideTheChartWindowWhereThereIsRoom)
{
    const QRect area(0, 0, 1600, 1000);
    // Right of it, level with its top.
    ChartFrame chart = chartFrame(QPoint(0, 0), 23, 1);
    EXPECT_EQ(companionFrame(chart.frame, chart.band, {chart.scaleBar}, QSize(320, 560), area).frame,
              QRect(1026, 0, 320, 560));
    // Left of it when the right is taken.
    chart = chartFrame(QPoint(550, 100), 23, 1);
    EXPECT_EQ(companionFrame(chart.frame, chart.band, {chart.scaleBar}, QSize(320, 560), area).frame,
              QRect(230, 100, 320, 560));
    // No room beside: over its right part, just under its toolbar.
    chart = chartFrame(QPoint(0, 0), 0, 0);
    EXPECT_EQ(companionFrame(chart.frame, chart.band, {chart.scaleBar}, QSize(900, 600), area).frame,
              QRect(700, 56, 900, 600));
    // A narrower screen, the palette beside it: wherever the account window went in front it
    // would hide more than 40 % of the chart (558 x 532 points at the least), so it goes behind.
    const QRect low(0, 0, 1366, 768), palette(1024, 0, 320, 560);
    const CompanionPlace account =
        companionFrame(chart.frame, chart.band, {chart.scaleBar}, QSize(900, 600), low, {palette});
    EXPECT_TRUE(account.behind);
    EXPECT_TRUE(low.contains(account.frame));
    // Another companion in front of the chart counts too: with one over its left part (36 %), a
    // window that alone would leave 73 % in sight finds no place in front that leaves 60 %, and
    // goes behind. A window that is only shown (it may lie behind the chart) does not count.
    const QRect paletteOver(0, 56, 400, 644);
    EXPECT_FALSE(companionFrame(chart.frame, chart.band, {chart.scaleBar}, QSize(900, 600), area).behind);
    EXPECT_FALSE(
        companionFrame(chart.frame, chart.band, {chart.scaleBar}, QSize(900, 600), area, {paletteOver}).behind);
    EXPECT_TRUE(companionFrame(chart.frame, chart.band, {chart.scaleBar}, QSize(900, 600), area, {paletteOver},
                               {paletteOver})
                    .behind);
}

// The companions of a first start, placed one after another: a place in front never meets a
// companion already in front (the one of them would be half hidden); with none such left that
// keeps 60 % of the chart window in sight, it goes behind.
TEST(ScreenPlacement, ACompanionInFrontMeetsNoOtherInFrontElseItGoesBehind)
{
    struct Case {
        const char* what;
        QRect area;
        QList<QRect> inFront;
        QSize size;
        bool behind;
        QRect expected;
    };
    // The chart window as openbox frames it on a first start.
    const ChartFrame chart{QRect(0, 0, 1026, 725), QRect(0, 0, 1026, 72), QRect(0, 666, 1026, 59)};
    const QRect small(0, 0, 1366, 768), large(0, 0, 1920, 1080);
    const QRect paletteOver(918, 72, 448, 395), paletteBeside(1026, 0, 448, 395), managerBeside(1026, 535, 762, 545);
    const Case cases[] = {
        // In front at the screen's bottom-right it would leave 69 % of the chart in sight, and
        // cover the palette's foot.
        {"Chart Manager, no room beside, the palette over the chart: behind", small, {paletteOver}, QSize(762, 545), true,
         QRect(264, 72, 762, 545)},
        {"Overview, the palette over the chart: beside the chart under the palette", small, {paletteOver},
         QSize(258, 217), false, QRect(1026, 551, 258, 217)},
        {"Chart Manager, the palette beside: beside under it", large, {paletteBeside}, QSize(762, 545), false,
         managerBeside},
        {"Overview, both beside: below the chart window", large, {paletteBeside, managerBeside}, QSize(258, 217), false,
         QRect(0, 863, 258, 217)},
    };
    for (const Case& c : cases) {
        const CompanionPlace place =
            companionFrame(chart.frame, chart.band, {chart.scaleBar}, c.size, c.area, c.inFront, c.inFront);
        EXPECT_EQ(place.behind, c.behind) << c.what;
        EXPECT_EQ(place.frame, c.expected) << c.what;
        if (!place.behind)
            for (const QRect& other : c.inFront)
                EXPECT_FALSE(place.frame.intersects(other)) << c.what;
    }
}

// A companion still to be placed does not push those placed before it: the Chart Manager shows
// before the chart window is framed, where the window manager (or the screen's corner) puts it.
TEST(ScreenPlacement, ACompanionStillToBePlacedDoesNotPushAnEarlierOne)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget chart;
    chart.setGeometry(area.left(), area.top(), area.width() / 2, area.height() / 2);
    chart.show();
    QWidget later;
    const QRect beside(chart.frameGeometry().right() + 1, chart.frameGeometry().top(), 200, 150);
    later.setGeometry(beside);
    later.show();
    awaitCompanionPlace(&later);
    {
        QWidget palette;
        palette.resize(200, 150);
        EXPECT_FALSE(placeCompanion(&palette, &chart));
        EXPECT_EQ(palette.frameGeometry().topLeft(), beside.topLeft()) << "right of the chart, level with its top";
    }
    // Once placed, it counts.
    markPlaced(&later);
    QWidget palette;
    palette.resize(200, 150);
    EXPECT_FALSE(placeCompanion(&palette, &chart));
    EXPECT_FALSE(palette.frameGeometry().intersects(later.frameGeometry()));
}

TEST(ScreenPlacement, AWindowTheProgramOpensGoesBesideTheChartWindowElseOverItsLeastClearOfItsMenus)
{
    struct Case {
        const char* what;
        QRect area;
        ChartFrame chart;
        QList<QRect> others;
        QRect expected;
        QSize size = QSize(420, 520);
    };
    const ChartFrame whole = chartFrame(QPoint(0, 0), 0, 0);
    const ChartFrame wide{QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 56), QRect(0, 732, 1366, 36)};
    const Case cases[] = {
        {"room right of it: there, level with its top", QRect(0, 0, 1600, 1000), chartFrame(QPoint(0, 0), 23, 1), {},
         QRect(1026, 0, 420, 520)},
        // A chart window at the right of a wide screen with a narrow strip beside it: the panel
        // goes into the room on the left, not over the chart, where it would take the chart's
        // mouse.
        {"little room right, much left: left of it", QRect(0, 0, 2400, 1000),
         {QRect(1300, 100, 1000, 800), QRect(1300, 100, 1000, 56), QRect(1300, 864, 1000, 36)}, {},
         QRect(880, 100, 420, 520)},
        {"no room beside: over its right part, just under its toolbar", QRect(0, 0, 1366, 768), wide, {},
         QRect(946, 56, 420, 520)},
        {"no room beside, another panel there: over its left part", QRect(0, 0, 1366, 768), wide,
         {QRect(946, 56, 420, 520)}, QRect(0, 56, 420, 520)},
        {"taller than the screen under the menus: as low as the screen lets it", QRect(0, 0, 1366, 700), whole, {},
         QRect(604, 0, 420, 700), QSize(420, 700)},
    };
    for (const Case& c : cases) {
        const QRect frame = panelFrame(c.chart.frame, c.chart.band, {c.chart.scaleBar}, c.size, c.area, c.others);
        EXPECT_EQ(frame, c.expected) << c.what;
        EXPECT_TRUE(c.area.contains(frame)) << c.what;
    }
}

// A window shown for the first time gets its place once: shown again, it stays where it was left
// (a user moved it); one moved before it showed (a stored frame) keeps that.
TEST(ScreenPlacement, AWindowGetsItsFirstPlaceOnceAndAPlaceOfItsOwnIsKept)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    QMainWindow chart;
    chart.menuBar()->addMenu(QStringLiteral("File"));
    chart.setGeometry(area.left(), area.top(), area.width() / 2, area.height() / 2);
    chart.show();
    const QRect band = inSightPartsOf(&chart).band;
    ASSERT_TRUE(band.isValid());

    QWidget panel;
    panel.resize(200, 150);
    EXPECT_TRUE(placeFirst(&panel, &chart));
    panel.show();
    EXPECT_TRUE(area.contains(panel.frameGeometry()));
    EXPECT_FALSE(panel.frameGeometry().intersects(chart.frameGeometry())) << "room right of the chart window";
    EXPECT_FALSE(panel.frameGeometry().intersects(band));
    panel.hide();
    panel.move(area.topLeft() + QPoint(5, 7));
    EXPECT_FALSE(placeFirst(&panel, &chart));
    EXPECT_EQ(panel.pos(), area.topLeft() + QPoint(5, 7));

    QWidget stored;
    stored.resize(200, 150);
    stored.move(area.topLeft() + QPoint(3, 4));
    EXPECT_FALSE(placeFirst(&stored, &chart));
    EXPECT_EQ(stored.pos(), area.topLeft() + QPoint(3, 4));
    // A dialog centred where it covers the chart window's menus is moved clear of them.
    QWidget dialog;
    dialog.resize(200, 150);
    dialog.move(chart.geometry().topLeft());
    EXPECT_TRUE(placeFirst(&dialog, &chart, true));
    EXPECT_FALSE(dialog.frameGeometry().intersects(band));
}

TEST(ScreenPlacement, UncoveredShareCountsOverlapsOnce)
{
    const QRect anchor(0, 0, 100, 100);
    EXPECT_DOUBLE_EQ(uncoveredShare(anchor, {}), 1.0);
    EXPECT_DOUBLE_EQ(uncoveredShare(anchor, {QRect(50, 0, 100, 100)}), 0.5);
    // Two windows over the same quarter hide a quarter, not a half.
    EXPECT_DOUBLE_EQ(uncoveredShare(anchor, {QRect(0, 0, 50, 50), QRect(0, 0, 50, 50)}), 0.75);
    EXPECT_DOUBLE_EQ(uncoveredShare(anchor, {QRect(-10, -10, 200, 200)}), 0.0);
}

TEST(ScreenPlacement, ADrawerGoesBesideItsPanelNeverOverItWhereTheScreenHasRoom)
{
    const QRect area(0, 0, 1366, 768);
    const QSize drawer(300, 200);
    struct Case {
        const char* what;
        QRect panel;
        Side preferred;
        QList<QRect> others;
        QRect expected;
    };
    const Case cases[] = {
        {"room below: under the panel, level with its left edge", QRect(100, 100, 300, 400), Side::below, {},
         QRect(100, 500, 300, 200)},
        {"a panel low on the screen: right of it, not pushed up over its fields", QRect(100, 400, 300, 368),
         Side::below, {}, QRect(400, 400, 300, 200)},
        {"right taken by another panel: left of it", QRect(400, 400, 300, 368), Side::below,
         {QRect(700, 300, 400, 468)}, QRect(100, 400, 300, 200)},
        {"right preferred, at the screen's right edge: below", QRect(1066, 100, 300, 400), Side::right, {},
         QRect(1066, 500, 300, 200)},
        {"no room on any side: the preferred side moved onto the screen", QRect(0, 0, 1366, 768), Side::below, {},
         QRect(0, 568, 300, 200)},
    };
    for (const Case& c : cases) {
        const QRect frame = besideFrame(c.panel, drawer, area, c.preferred, c.others);
        EXPECT_EQ(frame, c.expected) << c.what;
        EXPECT_TRUE(area.contains(frame)) << c.what;
    }
}

// Every drawer of the GPS, instruments and AIS panels, its panel at each edge and corner of a
// 1366x768 and a 1920x1080 screen, with the chart window's menus and toolbar along the top and
// the palette standing in front at the right: the drawer hangs beside its panel (a side shared,
// a third of the shorter in line), wholly on the screen, never over the panel, and meets no other
// window wherever some place beside the panel would meet none (found here by trying every
// place along every side).
TEST(ScreenPlacement, EveryDrawerHangsBesideItsPanelAtEachEdgeOfBothScreens)
{
    struct Drawer {
        const char* what;
        QSize panel, size;
        Side side;
    };
    const Drawer drawers[] = {
        {"GPS settings", QSize(477, 313), QSize(470, 260), Side::below},
        {"GPS monitor", QSize(477, 313), QSize(280, 267), Side::left},
        {"GPS satellites", QSize(477, 313), QSize(300, 320), Side::right},
        {"GPS simulator", QSize(477, 313), QSize(470, 184), Side::below},
        {"instruments settings", QSize(481, 293), QSize(292, 123), Side::below},
        {"instruments monitor", QSize(481, 293), QSize(280, 267), Side::right},
        {"AIS settings", QSize(584, 267), QSize(197, 149), Side::below},
        {"AIS monitor", QSize(584, 267), QSize(280, 267), Side::right},
    };
    // Where the panel lies, as fractions of the room the screen leaves it under the band.
    const QPointF spots[] = {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1}, {0, 1}, {0, 0.5}, {0.5, 0.5}};
    auto adjacent = [](const QRect& frame, const QRect& panel) {
        const auto overlap = [](int a0, int a1, int b0, int b1) { return std::min(a1, b1) - std::max(a0, b0) + 1; };
        const int across = overlap(frame.left(), frame.right(), panel.left(), panel.right());
        const int along = overlap(frame.top(), frame.bottom(), panel.top(), panel.bottom());
        const int wide = std::min(frame.width(), panel.width()) / 3, tall = std::min(frame.height(), panel.height()) / 3;
        return ((frame.top() == panel.bottom() + 1 || frame.bottom() == panel.top() - 1) && across >= std::max(1, wide))
               || ((frame.left() == panel.right() + 1 || frame.right() == panel.left() - 1) && along >= std::max(1, tall));
    };
    auto meetsAny = [](const QRect& frame, const QList<QRect>& others) {
        return std::any_of(others.cbegin(), others.cend(), [&frame](const QRect& r) { return r.intersects(frame); });
    };
    for (const QSize screen : {QSize(1366, 768), QSize(1920, 1080)}) {
        const QRect area(QPoint(0, 0), screen);
        const QRect band(0, 0, 1026, 72);
        const QRect palette(screen.width() - 448, 72, 448, 395);
        for (const Drawer& d : drawers) {
            for (const QPointF& spot : spots) {
                const QRect room(0, band.bottom() + 1, screen.width(), screen.height() - band.height());
                const QRect panel(int(room.left() + spot.x() * (room.width() - d.panel.width())),
                                  int(room.top() + spot.y() * (room.height() - d.panel.height())), d.panel.width(),
                                  d.panel.height());
                QList<QRect> others{band};
                if (!palette.intersects(panel))
                    others << palette;
                const QRect frame = besideFrame(panel, d.size, area, d.side, others);
                const std::string what = std::string(d.what) + " of a panel at " + std::to_string(panel.x()) + ","
                                         + std::to_string(panel.y()) + " on " + std::to_string(screen.width()) + "x"
                                         + std::to_string(screen.height());
                EXPECT_TRUE(area.contains(frame)) << what;
                // Whether some place beside the panel, on the screen, passes `test`: every place
                // along each of its four sides.
                auto placeExists = [&](const std::function<bool(const QRect&)>& test) {
                    const int w = d.size.width(), h = d.size.height();
                    for (int x = panel.left() - w + 1; x <= panel.right(); ++x)
                        for (int y : {panel.bottom() + 1, panel.top() - h})
                            if (const QRect at(x, y, w, h); area.contains(at) && adjacent(at, panel) && test(at))
                                return true;
                    for (int y = panel.top() - h + 1; y <= panel.bottom(); ++y)
                        for (int x : {panel.right() + 1, panel.left() - w})
                            if (const QRect at(x, y, w, h); area.contains(at) && adjacent(at, panel) && test(at))
                                return true;
                    return false;
                };
                if (!adjacent(frame, panel) || frame.intersects(panel)) {
                    EXPECT_FALSE(placeExists([](const QRect&) { return true; }))
                        << what << ": not beside its panel though there was room";
                    continue;
                }
                if (meetsAny(frame, others)) {
                    EXPECT_FALSE(placeExists([&](const QRect& at) { return !meetsAny(at, others); }))
                        << what << ": meets another window though a place beside the panel met none";
                }
            }
        }
    }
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
