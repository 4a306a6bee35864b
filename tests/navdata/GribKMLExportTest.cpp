// The KML export of the shown GRIB forecast, read back: eccodes-free grids built in memory,
// the overlays each cell writes (or not), the legend, wave heights by the distance unit, the
// pole clamp, and the contour lines and labels as GDAL's KML reader and xmllint see them.

#include "navdata/formats/KMLExport.h"
#include "platform/Process.h"
#include "tests/support/TestSupport.h"
#include "weather/GribModel.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

namespace marlix {
namespace {

const QDateTime kDate(QDate(2024, 1, 15), QTime(6, 0), QTimeZone::utc());
constexpr float kKnots = 1.9438f;

// A grid of `rows` x `columns` from `origin` with steps (latitude, longitude).
std::shared_ptr<GribPoints> grid(QPointF origin, float latitudeStep, float longitudeStep, unsigned rows, unsigned columns)
{
    auto g = GribPoints::gribPoints();
    g->setPositionOnGPS(origin);
    g->setIncrement(latitudeStep, longitudeStep);
    g->setCount(rows, columns);
    g->setForecastDate(kDate);
    return g;
}

class GribKMLExport : public ::testing::Test {
protected:
    void SetUp() override { GribModel::setUnitsSources([this] { return distanceUnits; }, [] { return 1; }); }
    void TearDown() override
    {
        GribModel::grib()->close();
        GribModel::setUnitsSources(nullptr, nullptr);
    }

    // Exports `grids` at the shown date; the file's text.
    QString exportGrids(std::vector<std::shared_ptr<GribPoints>> grids, bool* result = nullptr)
    {
        GribModel::grib()->setGribPoints(std::move(grids));
        GribModel::grib()->setViewForecastDate(kDate);
        path = dir.filePath(QStringLiteral("grib%1.kml").arg(++count));
        const bool ok = KMLExport().exportGrib(path);
        if (result)
            *result = ok;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    }

    QTemporaryDir dir;
    QString path;
    int count = 0;
    int distanceUnits = 1;
};

TEST_F(GribKMLExport, SymbolOverlays)
{
    // One row: calm-ish wind 0.05 kn, then 20 kn; currents 14.7 and 3.9 kn.
    auto g = grid(QPointF(179.0, 10.0), 1.0f, 2.0f, 1, 2);
    g->adduWindComponent(0.05f / kKnots);
    g->addvWindComponent(0.0f);
    g->adduWindComponent(0.0f);
    g->addvWindComponent(-20.0f / kKnots);  // from the north
    g->adduCurrentComponent(14.7f / kKnots);
    g->addvCurrentComponent(0.0f);
    g->adduCurrentComponent(3.9f / kKnots);
    g->addvCurrentComponent(0.0f);
    bool ok = false;
    const QString kml = exportGrids({g}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(kml.contains(QStringLiteral("<name>%1</name>").arg(GribModel::forecastTitle(kDate))));
    const int wind20 = GribModel::grib()->beaufortIndex(20.0f);
    ASSERT_GE(wind20, 0);
    // The 0.05 kn wind writes nothing: one wind overlay, two current ones.
    EXPECT_EQ(kml.count(QStringLiteral("<GroundOverlay>")), 3);
    EXPECT_TRUE(kml.contains(QStringLiteral("beaufort-%1.png").arg(wind20, 2, 10, QLatin1Char('0'))));
    EXPECT_TRUE(kml.contains(QStringLiteral("beaufort-12.png")));
    EXPECT_TRUE(kml.contains(QStringLiteral("beaufort-03.png")));
    // Named beside the file, and there.
    EXPECT_TRUE(kml.contains(QStringLiteral("<href>kml-icons/beaufort-12.png</href>")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("kml-icons/beaufort-12.png"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("kml-icons/beaufort.jpg"))));
    // The second column (longitude 181) is written at -179: box -179 +- 2/3.
    const auto values = [&](const char* tag) {
        QList<double> out;
        const QRegularExpression re(QStringLiteral("<%1>([-0-9.]+)</%1>").arg(QLatin1String(tag)));
        for (auto m = re.globalMatch(kml); m.hasNext();)
            out << m.next().captured(1).toDouble();
        return out;
    };
    ASSERT_EQ(values("east").size(), 3);
    EXPECT_NEAR(values("east")[2], -179.0 + 2.0 / 3.0, 1e-4);
    EXPECT_NEAR(values("west")[2], -179.0 - 2.0 / 3.0, 1e-4);
    EXPECT_TRUE(kml.contains(QStringLiteral("<rotation>360.000000</rotation>")));  // from the north
    // Wind and current: the legend; no scalar field: no contour lines.
    EXPECT_EQ(kml.count(QStringLiteral("<ScreenOverlay>")), 1);
    EXPECT_TRUE(kml.contains(QStringLiteral("beaufort.jpg")));
    EXPECT_FALSE(kml.contains(QStringLiteral("<LineString>")));

    // Nothing at the shown date: header and footer only, and NO.
    GribModel::grib()->setGribPoints({g});
    GribModel::grib()->setViewForecastDate(kDate.addSecs(3600));
    EXPECT_FALSE(KMLExport().exportGrib(path));
    GribModel::grib()->close();
    EXPECT_FALSE(KMLExport().exportGrib(path));
    EXPECT_FALSE(KMLExport().exportGrib(QString()));
}

TEST_F(GribKMLExport, WaveBoxesStopAtThePoles)
{
    // A 5-degree grid from the north pole down; waves only: no legend.
    auto g = grid(QPointF(0.0, 90.0), -5.0f, 5.0f, 2, 1);
    g->addWaveDirection(45.0f);
    g->addWaveDirection(FLT_MAX);  // missing: no overlay
    const QString kml = exportGrids({g});
    EXPECT_EQ(kml.count(QStringLiteral("<GroundOverlay>")), 1);
    EXPECT_TRUE(kml.contains(QStringLiteral("<north>90.000000</north>")));
    EXPECT_TRUE(kml.contains(QStringLiteral("<south>88.333336</south>")));
    EXPECT_TRUE(kml.contains(QStringLiteral("<rotation>315.000000</rotation>")));
    EXPECT_FALSE(kml.contains(QStringLiteral("<ScreenOverlay>")));
    const QRegularExpression north(QStringLiteral("<north>([-0-9.]+)</north>"));
    for (auto m = north.globalMatch(kml); m.hasNext();)
        EXPECT_LE(m.next().captured(1).toDouble(), 90.0);
}

// Wave heights 1 ... 4 m rising eastwards over a 4 x 4 grid.
std::shared_ptr<GribPoints> waveHeights()
{
    auto g = grid(QPointF(-10.0, 40.0), 1.0f, 1.0f, 4, 4);
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c)
            g->addWaveHeight(1.0f + float(c));
    return g;
}

TEST_F(GribKMLExport, WaveHeightsByDistanceUnit)
{
    const QRegularExpression label(QStringLiteral("<Placemark>\n<name>([^<]*)</name>\n<Point>"));
    const auto labels = [&](const QString& kml) {
        QList<double> out;
        for (auto m = label.globalMatch(kml); m.hasNext();)
            out << m.next().captured(1).toDouble();
        return out;
    };
    distanceUnits = 1;  // metres
    const QList<double> metres = labels(exportGrids({waveHeights()}));
    ASSERT_FALSE(metres.isEmpty());
    for (double v : metres) {
        EXPECT_GE(v, 1.0);
        EXPECT_LE(v, 4.0);
    }
    distanceUnits = 0;  // feet
    const QList<double> feet = labels(exportGrids({waveHeights()}));
    ASSERT_FALSE(feet.isEmpty());
    EXPECT_GT(*std::max_element(feet.begin(), feet.end()), 4.0);
    distanceUnits = 7;  // no such unit: nothing to contour
    const QString none = exportGrids({waveHeights()});
    EXPECT_FALSE(none.contains(QStringLiteral("<LineString>")));
    EXPECT_TRUE(labels(none).isEmpty());
}

TEST_F(GribKMLExport, ContoursReadBackByGdalAndXmllint)
{
    // Pressure rising eastwards and northwards, stored north to south.
    auto g = grid(QPointF(-20.0, 60.0), -2.0f, 2.0f, 8, 10);
    for (unsigned r = 0; r < 8; ++r)
        for (unsigned c = 0; c < 10; ++c)
            g->addPressure(100000.0f + 150.0f * float(c) + 80.0f * float(7 - r) + 30.0f * float(c * c % 7));
    const QString kml = exportGrids({g});
    ASSERT_TRUE(kml.contains(QStringLiteral("<LineString>")));
    // Every coordinate lies on the grid's points: longitudes -20 ... -2, latitudes 46 ... 60.
    const QRegularExpression coordinate(QStringLiteral("^([-0-9.]+),([-0-9.]+),0$"), QRegularExpression::MultilineOption);
    int points = 0;
    for (auto m = coordinate.globalMatch(kml); m.hasNext(); ++points) {
        const auto match = m.next();
        EXPECT_GE(match.captured(1).toDouble(), -20.0 - 1e-4);
        EXPECT_LE(match.captured(1).toDouble(), -2.0 + 1e-4);
        EXPECT_GE(match.captured(2).toDouble(), 46.0 - 1e-4);
        EXPECT_LE(match.captured(2).toDouble(), 60.0 + 1e-4);
    }
    EXPECT_GT(points, 10);

    const ProcessResult lint = Process::run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    if (!test::peerMissing(lint, "xmllint")) {
        EXPECT_TRUE(lint.ok()) << lint.errorOutput.toStdString();
    }
    const ProcessResult ogr = Process::run(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"),
                                                                      QStringLiteral("-so"), path});
    if (test::peerMissing(ogr, "ogrinfo"))
        GTEST_SKIP() << "ogrinfo is missing";
    ASSERT_TRUE(ogr.ok()) << ogr.errorOutput.toStdString();
    const QString info = QString::fromUtf8(ogr.output);
    const int lines = int(kml.count(QStringLiteral("<LineString>")));
    const int labels = int(kml.count(QStringLiteral("<Point>")));
    EXPECT_TRUE(info.contains(QStringLiteral("Feature Count: %1").arg(lines + labels))) << info.toStdString();
}

} // namespace
} // namespace marlix
