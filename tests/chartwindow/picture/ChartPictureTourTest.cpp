// The chart picture over every fixture set (the bundled sample, the ECDIS Chart 1 set, US4MD81M
// with its updates, the US1AK90M set that reaches the 180th meridian, the S-58 cell across it) at
// every scale step of the palette, centred on the cells, just beside them and on the far side of
// the world, by day and by night, drawn as the chart window draws (aliased, in bands): no frame
// runs past a bound of processor time far above what any takes. Lines a projection puts millions
// of pixels off the device once cost minutes here: Qt's strokers walk them whole. The longest
// frame is printed, with the render-chart arguments that replay it.
#include "tools/render-chart/RenderChartScene.h"
#include "tools/render-chart/ViewTour.h"

#include "charts/s52/S52Render.h"
#include "platform/FrameCancel.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

using namespace marlix;
using namespace marlix::test;

namespace {

// Small views keep the tour's cost low; a line's length off the device does not depend on them.
const QSize kTourSize(320, 240);

// Processor seconds any frame stays under in the sanitizer tree on a loaded machine (the whole
// tour's frames take milliseconds to a few tenths; a walk of an uncut line took minutes).
constexpr double kFrameBound = 5.0;

struct FixtureSet {
    const char* name;
    QString path;
};

std::vector<FixtureSet> fixtureSets()
{
    return {
        {"the bundled sample", sourcePath(QStringLiteral("resources/samples/ENC_ROOT/CATALOG.031"))},
        {"ECDIS Chart 1", dataPath(QStringLiteral("ecdis-chart1/ENC_ROOT/CATALOG.031"))},
        {"US4MD81M with updates", sharedDataPath(QStringLiteral("s57/US4MD81M/US4MD81M.000"))},
        {"US1AK90M to the 180th meridian", dataPath(QStringLiteral("s57/US1AK90M_ENC_ROOT/CATALOG.031"))},
        {"S-58 cell across the 180th meridian", dataPath(QStringLiteral("s58/AA3MSPAN/AA3MSPAN.000"))},
    };
}

} // namespace

TEST(ChartPictureTour, EveryViewOfEveryFixtureSetIsDrawnWithinItsBound)
{
    double longest = 0;
    QString longestView;
    for (const FixtureSet& set : fixtureSets()) {
        SCOPED_TRACE(set.name);
        if (set.path.isEmpty() || !QFileInfo::exists(set.path)) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                ADD_FAILURE() << set.name << " is missing";
            continue;
        }
        RenderChartScene scene;
        QString error;
        ASSERT_TRUE(scene.load(set.path, &error)) << error.toStdString();
        scene.setAntialiased(false);
        scene.setView(NavPoint{}, 50000, kTourSize);
        for (const TourView& view : tourViews(scene)) {
            const double seconds = drawTourView(scene, view, kTourSize);
            const QString described = QStringLiteral("%1 %2").arg(set.path, view.describe(kTourSize));
            EXPECT_LT(seconds, kFrameBound) << described.toStdString();
            if (seconds > longest) {
                longest = seconds;
                longestView = described;
            }
        }
    }
    std::printf("longest frame of the tour: %.3f s (%s)\n", longest, qPrintable(longestView));
}

// A pass past its budget, or while the program quits, stops at its next feature on every
// drawing thread and says so (its owner then keeps the last whole picture); a pass that ends is
// whole. A debug build logs the view of a slow pass as render-chart's arguments.
TEST(ChartPictureTour, APassPastItsBudgetOrAtAQuitStopsAndSaysSo)
{
    RenderChartScene scene;
    QString error;
    ASSERT_TRUE(scene.load(dataPath(QStringLiteral("ecdis-chart1/ENC_ROOT/AA5C1CDE.000")), &error))
        << error.toStdString();
    scene.setView(NavPoint{-5.05, 15.114}, 5000, QSize(400, 300));
    NSChartImageView& picture = scene.picture();
    for (const bool bands : {true, false}) {
        SCOPED_TRACE(bands ? "in bands" : "on the main thread");
        picture.setDrawsInBands(bands);
        const QImage whole = scene.render();
        EXPECT_FALSE(picture.lastPassAbandoned());

        picture.setPassBudget(std::chrono::milliseconds(0));
        EXPECT_NE(scene.render(), whole);
        EXPECT_TRUE(picture.lastPassAbandoned());
        picture.setPassBudget(std::chrono::minutes(10));
        EXPECT_EQ(scene.render(), whole);
        EXPECT_FALSE(picture.lastPassAbandoned());

        FrameCancel::cancelAll();
        EXPECT_NE(scene.render(), whole);
        EXPECT_TRUE(picture.lastPassAbandoned());
        FrameCancel::resumeAll();
        picture.setPassBudget(std::nullopt);
    }

#ifndef NDEBUG
    LogCapture log;
    picture.setSlowPassSeconds(0);
    scene.render();
    picture.setSlowPassSeconds(2.0);
    ASSERT_FALSE(log.lines().isEmpty());
    const QString line = log.lines().last();
    EXPECT_TRUE(line.contains(QStringLiteral("AA5C1CDE.000"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("--center 15.11"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("--scale 5000 --size 400x300"))) << line.toStdString();
#endif
}
