// A first start of the built program under Xvfb at 1366x768 and 1920x1080, without a window
// manager and under openbox: the windows it shows with the chart window (the palette, the Chart
// Manager, the Overview, the account window) each lie either in front, wholly on the screen, clear
// of the chart window's menus, toolbar and scale bar and of each other, or wholly behind the chart
// window; never half hidden behind it, and the chart window stays at least 60 % uncovered. (The
// Chart Manager lay half behind the chart window, or at the screen's corner behind its menus; the
// Overview sat docked over the scale bar.) Placing the Overview leaves its docking preference on.
// MARLIX_PLACED_SHOT=folder keeps a picture of the screen for each.

#include "support/ProgramScreen.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegion>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <tuple>

namespace marlix::test {
namespace first_start_companions_test {
namespace {

// The chart window's menu bar and toolbar strip: the first rows of its inside, at least this tall.
constexpr int kMenusAndToolbar = 48;
// The scale bar along the chart's foot, above the window's scroll bar: within this many rows of
// the inside's bottom.
constexpr int kFoot = 40;

struct Shown {
    QString id, title;
    QRect frame;  // with the window manager's decoration
};

class FirstStartCompanionsProgram : public ::testing::TestWithParam<std::tuple<const char*, bool>> {
protected:
    void TearDown() override
    {
        display.finish();
        if (windowManager.state() != QProcess::NotRunning) {
            windowManager.terminate();
            windowManager.waitForFinished(10000);
        }
    }

    QRect insideOf(const QString& id) { return display.insideOf(id); }

    // The same with the window manager's decoration.
    QRect frameOf(const QString& id)
    {
        QRect frame = insideOf(id);
        // left, right, top, bottom
        const QString extents = QString::fromUtf8(
            display.run(QStringLiteral("xprop"), {"-id", id, "_NET_FRAME_EXTENTS"}).output);
        const QStringList m = extents.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (extents.contains(QLatin1Char('=')) && m.size() == 4)
            frame.adjust(-m[0].trimmed().toInt(), -m[2].trimmed().toInt(), m[1].trimmed().toInt(), m[3].trimmed().toInt());
        return frame;
    }

    // The program's windows from the bottom of the stack to the top.
    QStringList stackingOrder() { return display.stackingOrder(managed); }

    QList<Shown> companions()
    {
        QList<Shown> found;
        for (const char* title : {"Chart Settings", "Chart Manager", "Overview", "Kelvara Chart Account"})
            for (const QString& id : display.xdotool({"search", "--onlyvisible", "--name",
                                                      QStringLiteral("^%1$").arg(QLatin1String(title))})
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                found.append({id, QLatin1String(title), frameOf(id)});
        return found;
    }

    ProgramOnXvfb display;
    QProcess windowManager;
    bool managed = false;
};

TEST_P(FirstStartCompanionsProgram, EachCompanionLiesInFrontClearOfTheChartsMenusAndOfTheOthersOrWhollyBehind)
{
    if (const auto why = ProgramOnXvfb::unavailable())
        GTEST_SKIP() << *why;
    const QString size = QLatin1String(std::get<0>(GetParam()));
    managed = std::get<1>(GetParam());
    display.screenSize = size;
    const QRect screen(QPoint(0, 0), QSize(size.section('x', 0, 0).toInt(), size.section('x', 1, 1).toInt()));
    ASSERT_TRUE(display.makeHome());  // no preferences at all: a first start
    ASSERT_TRUE(display.startDisplay()) << display.displayName();
    if (managed) {
        windowManager.setProcessEnvironment(display.env);
        windowManager.start(QStringLiteral("openbox"), {});
        ASSERT_TRUE(windowManager.waitForStarted(10000)) << "openbox did not start";
        QElapsedTimer clock;
        clock.start();
        while (display.run(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"}).output.indexOf("window id") < 0
               && clock.elapsed() < kHangBoundMs)
            QThread::msleep(100);
    }
    ASSERT_TRUE(display.startProgram(600000));
    const QString chart = display.chartWindow();
    ASSERT_FALSE(chart.isEmpty()) << display.finishedErrors();
    const char* account = display.startupMarks({"account offered", "account not offered"}, 90000);
    ASSERT_NE(account, nullptr) << display.finishedErrors();
    if (std::string_view(account) == "account offered")
        ASSERT_TRUE(display.visibleWindow("Kelvara Chart Account", 30000)) << display.finishedErrors();
    // At rest: the same windows at the same places for two seconds.
    QList<Shown> shown;
    QRect chartFrame;
    {
        QElapsedTimer clock;
        clock.start();
        QList<QRect> last;
        int still = 0;
        while (still < 10 && clock.elapsed() < kHangBoundMs && !display.programEnded()) {
            shown = companions();
            chartFrame = frameOf(chart);
            QList<QRect> now{chartFrame};
            for (const Shown& s : shown)
                now << s.frame;
            still = now == last ? still + 1 : 0;
            last = now;
            QThread::msleep(200);
        }
        ASSERT_GE(still, 10) << "the windows did not come to rest";
    }
    if (const QString folder = qEnvironmentVariable("MARLIX_PLACED_SHOT"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        display.image().save(QStringLiteral("%1/first-start-placed-%2-%3.png")
                                 .arg(folder, size, managed ? QStringLiteral("openbox") : QStringLiteral("no-wm")));
    }
    const QStringList order = stackingOrder();
    const QRect chartInside = insideOf(chart);
    const QRect band(chartFrame.left(), chartFrame.top(), chartFrame.width(),
                     chartInside.top() - chartFrame.top() + kMenusAndToolbar);
    const QRect foot(chartInside.left(), chartInside.bottom() + 1 - kFoot, chartInside.width(), kFoot);
    ASSERT_TRUE(order.contains(chart));
    ASSERT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [](const Shown& s) { return s.title == "Chart Manager"; }))
        << "the first start shows the Chart Manager";
    QList<QRect> inFront;
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.title.toStdString());
        const auto where = QStringLiteral("%1,%2 %3x%4").arg(s.frame.x()).arg(s.frame.y()).arg(s.frame.width()).arg(s.frame.height()).toStdString();
        EXPECT_TRUE(screen.contains(s.frame)) << "past the screen's edge: " << where;
        ASSERT_TRUE(order.contains(s.id));
        // Below the chart window in the stacking order hides only what it meets: a window beside the
        // chart window (the X server's order of two windows that do not meet is whatever the maps
        // left) is judged as one in front.
        if (order.indexOf(s.id) < order.indexOf(chart) && s.frame.intersects(chartFrame)) {
            EXPECT_TRUE(chartFrame.contains(s.frame))
                << "half hidden behind the chart window: " << where << ", the chart window's frame "
                << chartFrame.x() << "," << chartFrame.y() << " " << chartFrame.width() << "x" << chartFrame.height();
            continue;
        }
        EXPECT_FALSE(s.frame.intersects(band)) << "over the chart window's menus or toolbar: " << where;
        EXPECT_FALSE(s.frame.intersects(foot)) << "over the chart's scale bar: " << where;
        for (const QRect& other : inFront)
            EXPECT_FALSE(s.frame.intersects(other)) << "meets another window in front: " << where;
        inFront << s.frame;
    }
    QRegion uncovered(chartFrame);
    for (const QRect& r : inFront)
        uncovered -= r;
    qint64 pixels = 0;
    for (const QRect& r : uncovered)
        pixels += qint64(r.width()) * r.height();
    EXPECT_GE(double(pixels) / (double(chartFrame.width()) * chartFrame.height()), 0.6);

    // Placing the Overview is no move of the user's: the docking preference stays on.
    ASSERT_TRUE(display.quitAnsweringSave(chart));
    QFile preferences(QDir(display.preferencesFolder()).filePath(QStringLiteral("com.marlix.Marlix.plist")));
    ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(preferences.readAll());
    const qsizetype key = text.indexOf(QLatin1String("<key>dockOverviewToChartView</key>"));
    ASSERT_GE(key, 0);
    EXPECT_TRUE(text.mid(key).section(QLatin1Char('\n'), 1, 1).trimmed() == QLatin1String("<true/>"))
        << text.mid(key, 80).toStdString();
}

INSTANTIATE_TEST_SUITE_P(, FirstStartCompanionsProgram,
                         ::testing::Combine(::testing::Values("1366x768", "1920x1080"), ::testing::Values(false, true)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, bool>>& info) {
                             return QStringLiteral("At%1%2")
                                 .arg(QLatin1String(std::get<0>(info.param)),
                                      std::get<1>(info.param) ? QStringLiteral("UnderOpenbox")
                                                              : QStringLiteral("WithoutWindowManager"))
                                 .toStdString();
                         });

} // namespace
} // namespace first_start_companions_test
} // namespace marlix::test
