// The built program under Xvfb at 1366x768, without a window manager (as kiosk and boat computers
// run it) and under openbox: the GPS, Waypoints and AIS windows opened from their menus, and the
// Weather window a handed-over GRIB file opens,
// lie wholly on the screen and clear of the chart window's menu bar and toolbar (without a window
// manager they opened at the screen's top-left corner, over the menus, and nobody could move
// them); and, with and without a window manager, the messages a start with three broken files
// raises are answered top-most first by three Returns, the test giving the keyboard to no window:
// the message on top has it (under openbox the second Return answered one openbox stacked below
// another when the messages went on different windows).
// The GPS, instruments, waypoints and download windows stay over the chart window as each of its
// menus is clicked, and each comes forward from the Window menu. Without a window manager at
// 1920x1080, a start-up message on top takes the keyboard back from the chart window while charts
// load.
// MARLIX_PLACED_SHOT=folder keeps a picture of the screen with the windows open, for each.

#include "support/ProgramScreen.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRect>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace marlix::test {
namespace windows_placed_test {
namespace {

// The chart window's menu bar and toolbar strip: the first rows of its inside, at least this tall.
constexpr int kMenusAndToolbar = 48;
// The title bar openbox gives a window, at least this tall.
constexpr int kTitleBar = 18;

// The program on a 1366x768 display of its own, under openbox or without a window manager.
struct Started {
    ProgramOnXvfb display;
    QProcess windowManager;
    QString chart;
    bool managed = false;

    ~Started()
    {
        display.finish();
        if (windowManager.state() != QProcess::NotRunning) {
            windowManager.terminate();
            windowManager.waitForFinished(10000);
        }
    }

    ::testing::AssertionResult start(bool underOpenbox, const QStringList& files,
                                     const QString& screen = QStringLiteral("1366x768"))
    {
        managed = underOpenbox;
        display.screenSize = screen;
        if (!display.makeHome() || !display.writePreferences(ProgramOnXvfb::chartPlace(15.07, -5.07, 3)))
            return ::testing::AssertionFailure() << "cannot make the home";
        if (!display.startDisplay())
            return ::testing::AssertionFailure() << "Xvfb did not come up";
        if (underOpenbox) {
            windowManager.setProcessEnvironment(display.env);
            windowManager.start(QStringLiteral("openbox"), {});
            if (!windowManager.waitForStarted(10000))
                return ::testing::AssertionFailure() << "openbox did not start";
            // Managing once it has taken the screen: it names itself on the root window then.
            QElapsedTimer clock;
            clock.start();
            while (display.run(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"}).output.indexOf("window id") < 0
                   && clock.elapsed() < kHangBoundMs)
                QThread::msleep(100);
        }
        if (!(files.isEmpty() ? display.startProgram(600000) : display.startProgram(600000, files)))
            return ::testing::AssertionFailure() << "the program did not start";
        chart = display.chartWindow();
        if (chart.isEmpty())
            return ::testing::AssertionFailure() << "no chart window: " << display.finishedErrors();
        return ::testing::AssertionSuccess();
    }

    // Waits for the library to be read and the account's start to offer its window or not; the
    // first start's account window is set aside: it comes and goes whenever the account's steps
    // come round, and is placed by the companions' rule, not the ones tested here.
    ::testing::AssertionResult setAccountAside()
    {
        if (!display.startupMark("catalogs read", 90000))
            return ::testing::AssertionFailure() << "the library was not read: " << display.finishedErrors();
        const char* account = display.startupMarks({"account offered", "account not offered"}, 90000);
        if (!account)
            return ::testing::AssertionFailure() << "the account's start did not end: " << display.finishedErrors();
        if (std::string_view(account) == "account offered" && display.visibleWindow("Kelvara Chart Account", 30000))
            for (const QString& id : display.xdotool({"search", "--onlyvisible", "--name", "Kelvara Chart Account"})
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                display.xdotool({"windowunmap", "--sync", id});
        return ::testing::AssertionSuccess();
    }

    // The program's windows from the bottom of the stack to the top.
    QStringList stackingOrder() { return display.stackingOrder(managed); }

    QRect inside(const QString& id) { return display.insideOf(id); }

    // Whether the window `id` is a message: named like the program and taller than the mode strip.
    bool isMessage(const QString& id)
    {
        return id != chart && display.xdotool({"getwindowname", id}) == QLatin1String("Marlix")
               && display.geometry(id).height() >= 40;
    }

    void shot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("MARLIX_PLACED_SHOT");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        display.image().save(folder + QLatin1Char('/') + name + (managed ? "-openbox.png" : "-nowm.png"));
    }
};

class WindowsPlacedProgram : public ::testing::TestWithParam<bool> {};

TEST_P(WindowsPlacedProgram, WindowsOpenedFromTheMenusLieClearOfTheChartWindowsMenusAndToolbar)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    Started program;
    ASSERT_TRUE(program.start(GetParam(), {}));
    ProgramOnXvfb& display = program.display;
    ASSERT_TRUE(program.setAccountAside());

    const QRect screen(0, 0, 1366, 768);
    struct Entry {
        const char* what;
        QStringList keys;   // from the chart window, through its menus
        const char* title;  // of the window it opens
    };
    const Entry entries[] = {
        // Connect AIS, the GPS menu's second entry from its end while no AIS input is there (its
        // filters and alarm are off); first, as after GPS > Simulate two Ups missed it. With no port
        // chosen it opens the AIS window and its settings drawer.
        {"AIS window (GPS > Connect AIS)", {"alt+g", "Up", "Up", "Return"}, "^AIS$"},
        {"GPS window (GPS > Simulate)", {"alt+g", "Return"}, "^GPS$"},
        {"Waypoints window (Waypoints > Waypoints Window)", {"alt+w", "Return"}, "^Waypoints$"},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.what);
        const QRect chartFrame = program.inside(program.chart);
        // The chart window's menus and toolbar.
        const QRect band(chartFrame.left(), chartFrame.top(), chartFrame.width(), kMenusAndToolbar);
        display.xdotool({"windowactivate", "--sync", program.chart});
        display.xdotool({"windowfocus", "--sync", program.chart});
        // The menu opens; its entries' keys once it shows (a window of its own).
        const QStringList before = display.windows();
        display.xdotool({"key", e.keys.front()});
        QElapsedTimer menu;
        menu.start();
        const auto opened = [&] {
            const QStringList now = display.windows();
            return std::any_of(now.cbegin(), now.cend(), [&](const QString& id) { return !before.contains(id); });
        };
        while (!opened() && menu.elapsed() < kHangBoundMs)
            QThread::msleep(50);
        ASSERT_TRUE(opened()) << "the menu did not open";
        display.xdotool(QStringList{"key"} + e.keys.mid(1));
        QString window;
        QElapsedTimer clock;
        clock.start();
        while (window.isEmpty() && clock.elapsed() < kHangBoundMs && !display.programEnded()) {
            window = display.xdotool({"search", "--onlyvisible", "--name", QLatin1String(e.title)})
                         .section(QLatin1Char('\n'), 0, 0);
            if (window.isEmpty())
                QThread::msleep(100);
        }
        ASSERT_FALSE(window.isEmpty()) << "the window did not open: " << display.finishedErrors();
        // Placed before it was mapped; a window manager frames it as it maps it: read once two
        // looks agree.
        QRect frame = program.inside(window), last;
        for (int look = 0; frame != last && look < 50; ++look) {
            last = frame;
            QThread::msleep(200);
            frame = program.inside(window);
        }
        EXPECT_TRUE(screen.contains(frame)) << "past the screen's edge";
        if (program.managed)
            frame.setTop(frame.top() - kTitleBar);
        EXPECT_FALSE(frame.intersects(band)) << "over the chart window's menus: window at " << frame.x() << ","
                                             << frame.y() << " " << frame.width() << "x" << frame.height()
                                             << ", chart window's inside at " << chartFrame.x() << "," << chartFrame.y();
        program.shot(QString::fromLatin1(e.title).remove('^').remove('$'));
    }
    program.shot(QStringLiteral("all"));
}

// The Weather window a GRIB file handed over at start opens (Show GRIB waits for a file): placed
// by the same rule, clear of the chart window's menus and toolbar.
TEST_P(WindowsPlacedProgram, TheWeatherWindowOfAHandedOverGribLiesClearOfTheChartWindowsMenusAndToolbar)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    Started program;
    ASSERT_TRUE(program.start(GetParam(), {dataPath(QStringLiteral("ecdis-chart1/ENC_ROOT/CATALOG.031")),
                                           dataPath(QStringLiteral("grib/uv_on_different_levels.grib"))}));
    ProgramOnXvfb& display = program.display;
    QString window;
    QElapsedTimer clock;
    clock.start();
    while (window.isEmpty() && clock.elapsed() < kHangBoundMs && !display.programEnded()) {
        window = display.xdotool({"search", "--onlyvisible", "--name", "^Weather$"}).section(QLatin1Char('\n'), 0, 0);
        if (window.isEmpty())
            QThread::msleep(100);
    }
    ASSERT_FALSE(window.isEmpty()) << "the Weather window did not open: " << display.finishedErrors();
    const QRect chartFrame = program.inside(program.chart);
    const QRect band(chartFrame.left(), chartFrame.top(), chartFrame.width(), kMenusAndToolbar);
    QRect frame = program.inside(window), last;
    for (int look = 0; frame != last && look < 50; ++look) {
        last = frame;
        QThread::msleep(200);
        frame = program.inside(window);
    }
    EXPECT_TRUE(QRect(0, 0, 1366, 768).contains(frame)) << "past the screen's edge";
    if (program.managed)
        frame.setTop(frame.top() - kTitleBar);
    EXPECT_FALSE(frame.intersects(band)) << "over the chart window's menus: window at " << frame.x() << "," << frame.y()
                                         << " " << frame.width() << "x" << frame.height() << ", chart window's inside at "
                                         << chartFrame.x() << "," << chartFrame.y();
    program.shot(QStringLiteral("Weather"));
}

// The windows of the chart window stay over it (they fell behind it under openbox at the next
// click on its menus, and nothing brought them back) and each comes forward from the Window menu:
// GPS ▸ Simulate, GPS ▸ Connect Instruments, Waypoints ▸ Waypoints Window and File ▸ Chart
// Downloads opened, then every menu of the chart window clicked open and closed in turn: after
// each, every one of those windows lies above the chart window as the X server or the window
// manager stacks them. Then each window the Window menu lists (after its four entries of its
// own) chosen in turn is the one in use and no window lies over it.
TEST_P(WindowsPlacedProgram, PanelsStayOverTheChartWindowAndComeForwardFromTheWindowMenu)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    Started program;
    ASSERT_TRUE(program.start(GetParam(), {}));
    ProgramOnXvfb& display = program.display;
    ASSERT_TRUE(program.setAccountAside());

    MenuBarOnScreen menus{display, program.chart};
    enum { fileMenu = 0, gpsMenu = 2, waypointsMenu = 3, windowMenu = 7 };
    const struct {
        int menu, entry;
        const char* title;
    } panels[] = {
        {gpsMenu, 0, "GPS"},            // Simulate
        {gpsMenu, 7, "Instruments"},    // Connect Instruments (no port: it opens its settings too)
        {waypointsMenu, 0, "Waypoints"},  // Waypoints Window
        {fileMenu, 6, "Chart Downloads"},
    };
    QStringList ids;
    for (const auto& p : panels) {
        SCOPED_TRACE(p.title);
        ASSERT_TRUE(menus.choose(p.menu, p.entry));
        const QString id = display.xdotool({"search", "--onlyvisible", "--name", QStringLiteral("^%1$").arg(QLatin1String(p.title))})
                               .section(QLatin1Char('\n'), 0, 0);
        QString found = id;
        QElapsedTimer clock;
        clock.start();
        while (found.isEmpty() && clock.elapsed() < kHangBoundMs && !display.programEnded()) {
            QThread::msleep(100);
            found = display.xdotool({"search", "--onlyvisible", "--name", QStringLiteral("^%1$").arg(QLatin1String(p.title))})
                        .section(QLatin1Char('\n'), 0, 0);
        }
        ASSERT_FALSE(found.isEmpty()) << "did not open: " << display.finishedErrors();
        ids << found;
    }
    const QStringList titles = {"File", "View", "GPS", "Waypoints", "Routes", "Tracks", "Weather", "Window", "Help"};
    ASSERT_EQ(menus.titles().size(), titles.size());
    for (int m = 0; m < titles.size(); ++m) {
        SCOPED_TRACE(("after clicking the " + titles[m] + " menu").toStdString());
        const QString menu = menus.open(m);
        ASSERT_FALSE(menu.isEmpty());
        display.xdotool({"key", "Escape"});
        QElapsedTimer clock;
        clock.start();
        while (display.windows().contains(menu) && clock.elapsed() < kHangBoundMs)
            QThread::msleep(50);
        // The window manager restacks as it handles the click: read once two reads agree.
        QStringList order = program.stackingOrder(), last;
        for (int look = 0; order != last && look < 20; ++look) {
            last = order;
            QThread::msleep(200);
            order = program.stackingOrder();
        }
        ASSERT_TRUE(order.contains(program.chart));
        for (int i = 0; i < ids.size(); ++i)
            EXPECT_GT(order.indexOf(ids[i]), order.indexOf(program.chart)) << panels[i].title << " fell behind the chart window";
    }
    program.shot(QStringLiteral("panels-after-menus"));

    // The Window menu: its own four entries (chart window, palette, overview, account), then the
    // windows open.
    const QString menu = menus.open(windowMenu);
    ASSERT_FALSE(menu.isEmpty());
    const int entries = int(menus.rows(menu).size());
    display.xdotool({"key", "Escape"});
    QStringList cameForward;
    for (int entry = 4; entry < entries; ++entry) {
        ASSERT_TRUE(menus.choose(windowMenu, entry));
        // The window chosen is made the one in use: the keyboard's window without a window
        // manager, the window manager's active one with it.
        QString chosen;
        QElapsedTimer clock;
        clock.start();
        for (QString last; clock.elapsed() < 10000; QThread::msleep(200)) {
            chosen = program.managed ? display.xdotool({"getactivewindow"}) : display.xdotool({"getwindowfocus"});
            if (!chosen.isEmpty() && chosen == last && chosen != program.chart)
                break;
            last = chosen;
        }
        const QString title = display.xdotool({"getwindowname", chosen});
        SCOPED_TRACE(("Window menu entry " + QString::number(entry) + ": " + title).toStdString());
        const QStringList order = program.stackingOrder();
        ASSERT_TRUE(order.contains(chosen));
        const QRect frame = program.inside(chosen);
        for (qsizetype above = order.indexOf(chosen) + 1; above < order.size(); ++above)
            EXPECT_FALSE(program.inside(order[above]).intersects(frame))
                << display.xdotool({"getwindowname", order[above]}).toStdString() << " lies over it";
        cameForward << title;
    }
    for (const auto& p : panels)
        EXPECT_TRUE(cameForward.contains(QLatin1String(p.title))) << p.title << " not in the Window menu: "
                                                                    << cameForward.join(", ").toStdString();
    program.shot(QStringLiteral("panels-window-menu"));
}

class MessagesAnsweredProgram : public ::testing::TestWithParam<bool> {};

TEST_P(MessagesAnsweredProgram, ReturnAnswersTheMessageOnTopFirst)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    Started program;
    const QStringList files = brokenChartFiles(program.display.root);
    ASSERT_EQ(files.size(), 3);
    ASSERT_TRUE(program.start(GetParam(), files));
    ProgramOnXvfb& display = program.display;

    const auto messages = [&] {
        QStringList found;
        for (const QString& id : program.stackingOrder())
            if (program.isMessage(id))
                found << id;
        return found;
    };
    // The three shown, stacked.
    QStringList shown;
    QElapsedTimer clock;
    clock.start();
    while ((shown = messages()).size() < 3 && clock.elapsed() < kHangBoundMs && !display.programEnded())
        QThread::msleep(100);
    ASSERT_GE(shown.size(), 3) << display.finishedErrors();
    program.shot(QStringLiteral("messages"));
    int answered = 0;
    while (!shown.isEmpty()) {
        const QString top = shown.back();
        display.xdotool({"key", "Return"});
        QElapsedTimer gone;
        gone.start();
        QStringList now = messages();
        // Until one has gone (or the bound, when the keys reached none).
        while (now.size() >= shown.size() && gone.elapsed() < 10000 && !display.programEnded()) {
            QThread::msleep(50);
            now = messages();
        }
        // Judged once two reads agree: on a loaded machine a read while the window manager
        // restacks after a close can miss the messages still shown.
        for (QStringList again; gone.elapsed() < 10000 && !display.programEnded(); now = again) {
            QThread::msleep(300);
            again = messages();
            if (again == now)
                break;
        }
        ASSERT_FALSE(now.contains(top)) << "Return " << answered + 1 << " did not answer the message on top"
                                        << (now.size() < shown.size() ? " (it answered another)" : "");
        ++answered;
        shown = now;
    }
    EXPECT_GE(answered, 3);
}

// Without a window manager at 1920x1080, with the Maui sets loading and a start-up message on top
// (three broken files handed over with them), another client gives the chart window the keyboard
// (as anything that sets the focus at the server's time does): the message on top takes it back,
// and Return answers it. It stayed on the chart window, and Return did nothing until a click: Qt
// handed the focus to the message with a time the X server ignored.
TEST(MessageKeyboardProgram, TheMessageOnTopTakesTheKeyboardBackWhileChartsLoad)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    Started program;
    QStringList files = brokenChartFiles(program.display.root);
    ASSERT_EQ(files.size(), 3);
    for (const char* set : {"US4HA23M", "US5HA24M"})
        files.prepend(dataPath(QStringLiteral("s57/maui/%1_ENC_ROOT/CATALOG.031").arg(QLatin1String(set))));
    ASSERT_TRUE(program.start(false, files, QStringLiteral("1920x1080")));
    ProgramOnXvfb& display = program.display;
    const auto topMessage = [&]() -> QString {
        const QStringList order = program.stackingOrder();
        for (auto it = order.crbegin(); it != order.crend(); ++it)
            if (program.isMessage(*it))
                return *it;
        return {};
    };
    const auto messages = [&] {
        QStringList found;
        for (const QString& id : program.stackingOrder())
            if (program.isMessage(id))
                found << id;
        return found;
    };
    // The three up, and what the stack does as they come done: two reads a second apart agree.
    QStringList shown, last;
    QElapsedTimer clock;
    clock.start();
    while ((shown.size() < 3 || shown != last) && clock.elapsed() < kHangBoundMs && !display.programEnded()) {
        last = shown;
        QThread::msleep(1000);
        shown = messages();
    }
    ASSERT_GE(shown.size(), 3) << display.finishedErrors();
    // The keyboard given to the chart window, at the server's time.
    display.xdotool({"windowfocus", program.chart});
    // The message on top takes it back (the stack may restack meanwhile: whichever is on top).
    QString focus, top;
    clock.restart();
    do {
        QThread::msleep(100);
        focus = display.xdotool({"getwindowfocus"});
        top = topMessage();
    } while ((focus != top || top.isEmpty()) && clock.elapsed() < 20000);
    ASSERT_EQ(focus, top) << "the keyboard stayed on " << display.xdotool({"getwindowname", focus}).toStdString();
    program.shot(QStringLiteral("message-keyboard"));
    display.xdotool({"key", "Return"});
    clock.restart();
    while (program.stackingOrder().contains(top) && clock.elapsed() < 10000)
        QThread::msleep(100);
    EXPECT_FALSE(program.stackingOrder().contains(top)) << "Return did not answer the message on top";
}

const auto byWindowManager = [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "UnderOpenbox" : "WithoutWindowManager";
};
INSTANTIATE_TEST_SUITE_P(, WindowsPlacedProgram, ::testing::Values(false, true), byWindowManager);
INSTANTIATE_TEST_SUITE_P(, MessagesAnsweredProgram, ::testing::Values(false, true), byWindowManager);

} // namespace
} // namespace windows_placed_test
} // namespace marlix::test
