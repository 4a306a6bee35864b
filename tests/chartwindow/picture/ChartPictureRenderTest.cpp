// The chart picture end to end on ECDIS Chart 1 cells: pixel probes at positions that GDAL's
// S-57 driver places inside land and depth areas and at buoys and soundings, in the day and night
// tables, and picking at known positions after a draw.
//
// Probe positions come from ogrinfo on the same files (the tests/data/ecdis-chart1 README), e.g.
//   ogrinfo -ro AA5C1CDE.000 -dialect sqlite -sql "select DRVAL1, AsText(ST_PointOnSurface(geometry)) from DEPARE"
// and the peer is asked again at run time when it is installed.
#include "tools/render-chart/RenderChartScene.h"

#include "charts/s52/S52Render.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Object.h"
#include "charts/s57/S57ObjectsModel.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

// Its own namespace: a unity batch puts this file beside others with helpers of the same names.
namespace chart_picture_render_test {

using namespace marlix;
using namespace marlix::test;

namespace {

const QSize kView(800, 600);

QString cell(const char* name)
{
    return dataPath(QStringLiteral("ecdis-chart1/ENC_ROOT/%1").arg(QLatin1String(name)));
}

// The pixel of a position in the scene's image.
QPoint pixelOf(RenderChartScene& scene, double lon, double lat)
{
    const NavPoint p = scene.projection().positionToPoint(NavPoint{lon, lat});
    const QPointF pixel = scene.viewTransform().map(QPointF(p.x, p.y));
    return QPoint(static_cast<int>(std::floor(pixel.x())), static_cast<int>(std::floor(pixel.y())));
}

QColor token(RenderChartScene& scene, const char* name)
{
    const auto entry = scene.renderer().s52Render().s52CcieForToken(QLatin1String(name));
    return entry ? entry->color() : QColor();
}

// Pixels in the box of `radius` around `at` that differ from `background`.
int differing(const QImage& image, const QPoint& at, int radius, const QColor& background)
{
    int count = 0;
    for (int y = at.y() - radius; y <= at.y() + radius; ++y)
        for (int x = at.x() - radius; x <= at.x() + radius; ++x)
            if (image.rect().contains(x, y) && image.pixelColor(x, y) != background)
                ++count;
    return count;
}

// What GDAL's S-57 driver finds at a position: "LNDARE" when a land area contains it, else
// "DEPARE <DRVAL1>" of the depth area that does, else "" (also when ogrinfo is missing).
std::string gdalAreaAt(const QString& file, const NavPoint& position)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ogrinfo")).isEmpty())
        return "?";
    const auto query = [&](const char* select) {
        const QString sql = QStringLiteral("%1 where ST_Intersects(geometry, MakePoint(%2, %3))")
                                .arg(QLatin1String(select))
                                .arg(position.x, 0, 'f', 7)
                                .arg(position.y, 0, 'f', 7);
        const ProcessResult result = Process::run(
            QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-q"), file, QStringLiteral("-dialect"),
                                        QStringLiteral("sqlite"), QStringLiteral("-sql"), sql},
            {});
        return result.started && result.exitCode == 0 ? QString::fromUtf8(result.output) : QString();
    };
    if (query("select count(*) as n from LNDARE").contains(QLatin1String("n (Integer) = 1")))
        return "LNDARE";
    const QString depth = query("select DRVAL1 as d from DEPARE");
    const int at = depth.indexOf(QLatin1String("d (Real) = "));
    if (at < 0)
        return "";
    return "DEPARE " + depth.mid(at + 11).section(QLatin1Char('\n'), 0, 0).trimmed().toStdString();
}

class ChartPictureRenderTest : public ::testing::Test {
protected:
    void load(const char* name, int scale, double lon, double lat)
    {
        QString error;
        ASSERT_TRUE(scene.load(cell(name), &error)) << error.toStdString();
        scene.setView(NavPoint{lon, lat}, scale, kView);
    }
    RenderChartScene scene;
};

TEST_F(ChartPictureRenderTest, LandAndDepthAreasOfAA5C1CDEInDayAndNight)
{
    load("AA5C1CDE.000", 5000, -5.05, 15.114);
    EXPECT_EQ(scene.compilationScale(), 14000);
    struct Probe {
        QPoint pixel;
        const char* gdal;   // what GDAL finds there
        const char* colour; // the colour token drawn, or null for the background
    };
    const Probe probes[] = {
        {{60, 290}, "LNDARE", "LANDA"},
        {{700, 120}, "DEPARE 0", "DEPVS"}, // DRVAL1 0, DRVAL2 5
        {{300, 40}, "DEPARE 0", "DEPVS"},
        {{50, 60}, "DEPARE 5", nullptr},   // deeper: unfilled, whatever lies below shows
    };
    const QTransform toChart = scene.viewTransform().inverted();
    bool gdalMissing = false;
    for (const Probe& probe : probes) {
        const QPointF chart = toChart.map(QPointF(probe.pixel) + QPointF(0.5, 0.5));
        const NavPoint position = scene.projection().pointToPosition(NavPoint{chart.x(), chart.y()});
        const std::string gdal = gdalAreaAt(cell("AA5C1CDE.000"), position);
        gdalMissing = gdal == "?";
        if (!gdalMissing) {
            EXPECT_EQ(gdal, probe.gdal) << "pixel " << probe.pixel.x() << "," << probe.pixel.y();
        }
    }
    if (gdalMissing && qgetenv("CI") == "true")
        ADD_FAILURE() << "ogrinfo (gdal-bin) is missing";
    for (int table : {int(S52Render::day), int(S52Render::night)}) {
        scene.setColorTable(table);
        const QImage image = scene.render();
        const QColor background = token(scene, "NODTA");
        for (const Probe& probe : probes)
            EXPECT_EQ(image.pixelColor(probe.pixel), probe.colour ? token(scene, probe.colour) : background)
                << (probe.colour ? probe.colour : "background") << " at " << probe.pixel.x() << ","
                << probe.pixel.y() << " table " << table;
    }
    EXPECT_NE(token(scene, "LANDA"), token(scene, "DEPVS"));
    if (gdalMissing)
        GTEST_SKIP() << "ogrinfo (gdal-bin) is missing: the probe positions were not checked with GDAL";
}

TEST_F(ChartPictureRenderTest, BuoysLightsAndSoundingsOfAA4C1XMS)
{
    load("AA4C1XMS.000", 60000, -5.11, 15.06);
    scene.renderer().setDepthUnitSource([] { return 1u; }); // metres
    for (int table : {int(S52Render::day), int(S52Render::night)}) {
        scene.setColorTable(table);
        const QImage image = scene.render();
        // The cell has no coverage area: water deeper than its depth areas is the background.
        const QColor water = token(scene, "NODTA");
        // A lateral buoy (BOYLAT, pillar) and a sounding of 3.2 m draw something at their position.
        const QPoint buoy = pixelOf(scene, -5.126891, 15.052471);
        EXPECT_GT(differing(image, buoy, 6, water), 8) << "buoy, table " << table;
        const QPoint sounding = pixelOf(scene, -5.105162, 15.080066);
        EXPECT_GT(differing(image, sounding, 5, water), 5) << "sounding, table " << table;
        // Open water well away from anything.
        EXPECT_EQ(image.pixelColor(pixelOf(scene, -5.11, 15.035)), water);
    }
}

TEST_F(ChartPictureRenderTest, PickingAfterADrawFindsTheDrawnClasses)
{
    load("AA4C1XMS.000", 60000, -5.11, 15.06);
    scene.render();
    const auto classesAt = [&](double lon, double lat) {
        const NavPoint p = scene.projection().positionToPoint(NavPoint{lon, lat});
        std::set<unsigned> codes;
        for (const std::shared_ptr<S57Object>& object : S57ObjectsModel::s57Objects().s57ObjectsForPoint(QPointF(p.x, p.y)))
            if (const std::shared_ptr<S57Feature> feature = object->s57Feature())
                codes.insert(feature->objectCode());
        return codes;
    };
    // Depth area (42) on open water; the lateral buoy (17) at its symbol.
    EXPECT_TRUE(classesAt(-5.11, 15.035).count(42));
    EXPECT_TRUE(classesAt(-5.126891, 15.052471).count(17));
}

} // namespace

} // namespace chart_picture_render_test
