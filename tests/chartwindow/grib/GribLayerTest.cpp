// The chart's GRIB layer: wind markers as geometry (barbs by speed and unit), current arrows and
// their colours, the field switches, markers turning with course-up, a real file drawn offscreen
// at 1:20,000,000 against eccodes' values, and contours that do not depend on the scanning
// direction or read missing cells.

#include "chartwindow/NSChartAnnotateView.h"
#include "chartwindow/grib/CurrentColorModel.h"
#include "chartwindow/grib/GribLayer.h"
#include "core/S57Controller.h"
#include "platform/Process.h"
#include "tests/support/TestSupport.h"
#include "weather/GribModel.h"

#include <QImage>
#include <QPainter>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace marlix {
namespace {

struct Segment {
    double x1, y1, x2, y2;
    bool operator==(const Segment& o) const
    {
        return std::fabs(x1 - o.x1) < 1e-3 && std::fabs(y1 - o.y1) < 1e-3 && std::fabs(x2 - o.x2) < 1e-3
               && std::fabs(y2 - o.y2) < 1e-3;
    }
};

void PrintTo(const Segment& s, std::ostream* os) { *os << "(" << s.x1 << "," << s.y1 << ")-(" << s.x2 << "," << s.y2 << ")"; }

std::vector<Segment> segments(const QPainterPath& path)
{
    std::vector<Segment> out;
    QPointF last;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isLineTo())
            out.push_back({last.x(), last.y(), e.x, e.y});
        last = QPointF(e.x, e.y);
    }
    return out;
}

class GribLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        projection.setScale(20000000);
        projection.chartSize();
        view.setS57Controller(&projection);
        view.setGribLayer([this](QPainter& p, NSChartAnnotateView& v) { layer.draw(p, v); });
        layer.setWindSpeedUnitsSource([this] { return windUnits; });
        display.showGrib = true;
        display.markerColor = Qt::black;
        GribModel::setUnitsSources([] { return 1; }, [] { return 1; });
    }
    void TearDown() override
    {
        GribModel::grib()->close();
        GribModel::setUnitsSources(nullptr, nullptr);
    }

    void centreOn(const QPointF& position, int width, int height)
    {
        const QPointF c = view.chartPointForPosition(position);
        view.setVisibleRect(QRectF(c.x() - width / 2.0, c.y() - height / 2.0, width, height));
    }

    QImage render(const QRectF& dirty = QRectF())
    {
        const QRectF v = view.visibleRect();
        QImage image(int(v.width()), int(v.height()), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setTransform(QTransform(1, 0, 0, -1, -v.x(), v.y() + v.height()));
        if (!dirty.isNull())
            painter.setClipRect(dirty);
        view.drawRect(painter, dirty.isNull() ? v : dirty);
        return image;
    }

    // Something was painted within `radius` pixels of a chart point.
    bool paintedNear(const QImage& image, const QPointF& chartPoint, int radius = 2) const
    {
        const QRectF v = view.visibleRect();
        const int px = int(std::floor(chartPoint.x() - v.x()));
        const int py = int(std::floor(v.y() + v.height() - chartPoint.y()));
        for (int y = py - radius; y <= py + radius; ++y)
            for (int x = px - radius; x <= px + radius; ++x)
                if (image.rect().contains(x, y) && qAlpha(image.pixel(x, y)) > 0)
                    return true;
        return false;
    }

    S57Controller projection;
    NSChartAnnotateView view;
    GribDisplay display;
    int windUnits = 0;
    GribLayer layer{GribModel::grib(), [this] { return display; }};
};

TEST_F(GribLayerTest, WindMarkerGeometry)
{
    // A barb of no length (r = 0) leaves no segment: the path drops a line to its own point.
    const Segment staff{0, 0, 0, 30};
    const Segment pennant1a{0, 30, 10, 27}, pennant1b{10, 27, 0, 24};
    const Segment pennant2a{0, 24, 10, 21}, pennant2b{10, 21, 0, 18};
    struct Case {
        const char* name;
        int unit;
        float knots;
        std::vector<Segment> want;
    };
    const Case cases[] = {
        {"5 kn", 0, 5.0f, {staff, {0, 27, 5, 27}}},
        {"25 kn", 0, 25.0f, {staff, {0, 30, 10, 30}, {0, 27, 10, 27}, {0, 24, 5, 24}}},
        {"65 kn", 0, 65.0f, {staff, pennant1a, pennant1b, {0, 21, 10, 21}, {0, 18, 5, 18}}},
        {"100 kn", 0, 100.0f, {staff, pennant1a, pennant1b, pennant2a, pennant2b}},
        // Two pennants and two full barbs below them: not drawn as 100.
        {"120 kn", 0, 120.0f, {staff, pennant1a, pennant1b, pennant2a, pennant2b, {0, 15, 10, 15}, {0, 12, 10, 12}}},
        {"107 kn", 0, 107.0f, {staff, pennant1a, pennant1b, pennant2a, pennant2b, {0, 12, 7, 12}}},
        {"0.05 kn", 0, 0.05f, {}},
        {"0.15 kn in knots", 0, 0.15f, {staff}},
        {"0.15 kn in m/s", 3, 0.15f, {}},
        {"30 kn in km/h (55.6)", 2, 30.0f, {staff, pennant1a, pennant1b, {0, 18, 5, 18}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windUnits = c.unit;
        const OverlayPath p = layer.buildWindPath(c.knots, 0.0f, display, view);
        EXPECT_EQ(segments(p.path()), c.want);
    }
    // Darts whatever the speed; marker size scales and widens the line.
    display.markerBarbs = false;
    display.markerSize = 2.0f;
    windUnits = 0;
    const OverlayPath dart = layer.buildWindPath(3.0f, 0.0f, display, view);
    EXPECT_EQ(dart.bounds(), QRectF(-6, 0, 12, 24));
    EXPECT_DOUBLE_EQ(dart.lineWidth(), 2.5);
}

TEST_F(GribLayerTest, CurrentArrowsGrowWithSpeedAndTakeTheirColour)
{
    EXPECT_TRUE(layer.buildCurrentPath(0.0f, 90.0f, display, view).isEmpty());
    const OverlayPath slow = layer.buildCurrentPath(0.3f, 0.0f, display, view);
    const OverlayPath fast = layer.buildCurrentPath(5.0f, 0.0f, display, view);
    EXPECT_NEAR(slow.bounds().height(), 12 * 0.3, 1e-4);
    EXPECT_NEAR(fast.bounds().height(), 60.0, 1e-4);
    const CurrentColorModel* colours = CurrentColorModel::currentColor();
    ASSERT_EQ(colours->count(), 20u);
    EXPECT_EQ(colours->colorForSpeed(0.3f), colours->colorArray()[1]);
    EXPECT_EQ(colours->colorForSpeed(5.0f), colours->colorArray()[19]);
    EXPECT_EQ(colours->colorForSpeed(0.0f).rgb(), QColor(1, 4, 255).rgb());
    EXPECT_EQ(colours->colorForSpeed(4.74f), colours->colorArray()[18]);
    EXPECT_FALSE(colours->colorForSpeed(NAN).isValid());
}

TEST_F(GribLayerTest, FieldSwitches)
{
    GribPoints windAndWaves;
    for (GribField f : {GribField::uWind, GribField::vWind, GribField::waveDirection, GribField::wavePeriod,
             GribField::waveHeight, GribField::airTemperature, GribField::uCurrent, GribField::vCurrent})
        windAndWaves.add(f, 1.0f);
    struct Case {
        const char* name;
        bool wavePeriod, waveHeight, airTemperature;
        bool wind, waves, current;
    };
    const Case cases[] = {
        {"nothing chosen", false, false, false, true, false, true},
        {"wave period", true, false, false, false, true, true},
        {"wave height", false, true, false, false, true, true},
        {"air temperature turns every marker off", false, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GribDisplay d;
        d.wavePeriod = c.wavePeriod;
        d.waveHeight = c.waveHeight;
        d.airTemperature = c.airTemperature;
        const GribSwitches s = GribLayer::switchesFor(windAndWaves, d);
        EXPECT_EQ(s.wind, c.wind);
        EXPECT_EQ(s.waves, c.waves);
        EXPECT_EQ(s.current, c.current);
    }
    // Wave period chosen in the window turns the barbs off even when the grid has no period.
    GribPoints noPeriod;
    for (GribField f : {GribField::uWind, GribField::vWind, GribField::waveDirection})
        noPeriod.add(f, 1.0f);
    GribDisplay d;
    d.wavePeriod = true;
    EXPECT_FALSE(GribLayer::switchesFor(noPeriod, d).wind);
    EXPECT_FALSE(GribLayer::switchesFor(noPeriod, d).wavePeriod);
    // A chosen field the grid lacks turns nothing off.
    d = GribDisplay{};
    d.precipitationRate = true;
    EXPECT_TRUE(GribLayer::switchesFor(noPeriod, d).wind);
}

TEST_F(GribLayerTest, MarkersTurnWithCourseUp)
{
    // North-up, a wind from the east puts the staff's top to the east.
    const auto top = [&](float direction) {
        const OverlayPath p = layer.buildWindPath(5.0f, direction, display, view);
        const QPainterPath::Element e = p.path().elementAt(1);
        return QPointF(e.x, e.y);
    };
    EXPECT_NEAR(top(90.0f).x(), 30.0, 1e-3);
    EXPECT_NEAR(top(90.0f).y(), 0.0, 1e-3);
    // Course-up on a heading of 90: the chart turns left by 90, so the east wind comes from the top.
    projection.setRotate(90.0f);
    EXPECT_NEAR(top(90.0f).x(), 0.0, 1e-3);
    EXPECT_NEAR(top(90.0f).y(), 30.0, 1e-3);
    const OverlayPath wave = layer.buildWavePath(90.0f, display, view);
    EXPECT_NEAR(wave.bounds().top(), 0.0, 1e-3);
    EXPECT_NEAR(wave.bounds().bottom(), 12.0, 1e-3);
}

TEST_F(GribLayerTest, RealFileMarkerAtEveryPointAndBarbsMatchEccodes)
{
    const QString file = test::dataPath("grib/uv_on_different_levels.grib");
    GribModel* model = GribModel::grib();
    ASSERT_TRUE(model->loadGrib(file));
    const auto grid = model->gribPoints().front();
    model->setViewForecastDate(grid->forecastDate());
    constexpr int kWidth = 1280, kHeight = 900;
    centreOn(QPointF(-30.0, 30.0), kWidth, kHeight);
    const QImage image = render();

    // Every grid point in the window (away from its edge) carries a marker: 5 degrees apart at
    // this scale is some 80 points.
    int checked = 0;
    const QRectF inner = view.visibleRect().adjusted(4, 4, -4, -4);
    for (unsigned row = 0; row < grid->latitudeCount(); ++row)
        for (unsigned column = 0; column < grid->longitudeCount(); ++column) {
            double lon = grid->positionOnGPS().x() + column * grid->longitudeIncrement();
            if (lon > 180)
                lon -= 360;
            const QPointF p = view.chartPointForPosition(QPointF(lon, grid->positionOnGPS().y() + row * grid->latitudeIncrement()));
            if (!isKnown(p) || !inner.contains(p) || grid->windSpeed(row * grid->longitudeCount() + column) < 0.1f)
                continue;
            ++checked;
            EXPECT_TRUE(paintedNear(image, p)) << "row " << row << " column " << column;
        }
    EXPECT_GT(checked, 100);

    // The barbs of chosen points come from the speed eccodes' u and v give.
    const auto values = [&](const char* shortName) {
        const ProcessResult r = Process::run(QStringLiteral("grib_get_data"),
                                             {QStringLiteral("-w"), QStringLiteral("shortName=%1,level=1000,step=6").arg(QLatin1String(shortName)), file});
        return r;
    };
    const ProcessResult u = values("u");
    if (test::peerMissing(u, "grib_get_data"))
        GTEST_SKIP() << "grib_get_data is missing";
    const ProcessResult v = values("v");
    ASSERT_TRUE(u.ok() && v.ok());
    const QList<QByteArray> uLines = u.output.split('\n');
    const QList<QByteArray> vLines = v.output.split('\n');
    for (unsigned k : {999u, 500u, 1800u, 2000u}) {
        SCOPED_TRACE(k);
        // Line 0 is the header; then one point a line in the file's order.
        const QList<QByteArray> uf = uLines[int(k) + 1].simplified().split(' ');
        const QList<QByteArray> vf = vLines[int(k) + 1].simplified().split(' ');
        ASSERT_EQ(uf.size(), 3);
        const double speed = std::hypot(uf[2].toDouble(), vf[2].toDouble()) * 1.9438;
        EXPECT_NEAR(grid->windSpeed(k), speed, 1e-3);
        EXPECT_EQ(segments(layer.buildWindPath(grid->windSpeed(k), 0, display, view).path()),
                  segments(layer.buildWindPath(float(speed), 0, display, view).path()));
    }
}

TEST_F(GribLayerTest, ASmallRepaintDrawsWhatTheFullOneDrawsThere)
{
    GribModel* model = GribModel::grib();
    ASSERT_TRUE(model->loadGrib(test::dataPath("grib/uv_on_different_levels.grib")));
    model->setViewForecastDate(model->gribPoints().front()->forecastDate());
    display.markerSize = 2.0f;  // markers reach 64 points from their grid point
    centreOn(QPointF(-30.0, 30.0), 600, 400);
    const QImage full = render();
    const QRectF v = view.visibleRect();
    // The window repainted in tiles: what each tile shows must be what the full repaint shows
    // there, including the parts of markers whose grid points lie in other tiles.
    int painted = 0;
    for (int ty = 0; ty < 400; ty += 40)
        for (int tx = 0; tx < 600; tx += 60) {
            const QRectF dirty(v.x() + tx, v.y() + ty, 60, 40);
            const QImage part = render(dirty);
            for (int y = 400 - ty - 40 + 1; y < 400 - ty - 1; ++y)
                for (int x = tx + 1; x < tx + 59; ++x) {
                    // Antialiasing at a clip edge may differ a little; a missing marker differs by far more.
                    const QRgb a = part.pixel(x, y), b = full.pixel(x, y);
                    ASSERT_TRUE(std::abs(qAlpha(a) - qAlpha(b)) <= 16 && std::abs(qRed(a) - qRed(b)) <= 16
                                && std::abs(qGreen(a) - qGreen(b)) <= 16 && std::abs(qBlue(a) - qBlue(b)) <= 16)
                        << x << "," << y << ": " << std::hex << a << " != " << b;
                    painted += qAlpha(full.pixel(x, y)) > 0;
                }
        }
    EXPECT_GT(painted, 1000);
}

// A grid of the same values stored south to north or north to south.
std::shared_ptr<GribPoints> pressureGrid(bool southFirst)
{
    auto g = GribPoints::gribPoints();
    constexpr unsigned kRows = 6, kColumns = 7;
    g->setCount(kRows, kColumns);
    g->setIncrement(southFirst ? 1.0f : -1.0f, 1.0f);
    g->setPositionOnGPS(QPointF(-5.0, southFirst ? 45.0 : 50.0));
    g->setForecastDate(QDateTime(QDate(2024, 1, 15), QTime(6, 0), QTimeZone::utc()));
    for (unsigned r = 0; r < kRows; ++r) {
        const unsigned south = southFirst ? r : kRows - 1 - r;
        for (unsigned c = 0; c < kColumns; ++c)
            g->addPressure(100000.0f + 100.0f * float(c * c) + 50.0f * float(south));
    }
    return g;
}

TEST_F(GribLayerTest, ContoursDoNotDependOnTheScanningDirection)
{
    display.contour = true;
    display.pressure = true;
    centreOn(QPointF(-2.0, 47.5), 400, 300);
    GribModel* model = GribModel::grib();
    std::vector<QPainterPath> paths;
    std::vector<std::vector<GribPoints::Label>> labels;
    for (bool southFirst : {true, false}) {
        auto g = pressureGrid(southFirst);
        model->setGribPoints({g});
        model->setViewForecastDate(g->forecastDate());
        render();
        ASSERT_TRUE(g->contourPath().has_value());
        ASSERT_TRUE(g->labels().has_value());
        paths.push_back(*g->contourPath());
        labels.push_back(*g->labels());
    }
    EXPECT_FALSE(paths[0].isEmpty());
    EXPECT_EQ(segments(paths[0]), segments(paths[1]));
    ASSERT_EQ(labels[0].size(), labels[1].size());
    for (std::size_t i = 0; i < labels[0].size(); ++i) {
        EXPECT_EQ(labels[0][i].text, labels[1][i].text);
        EXPECT_NEAR(labels[0][i].x, labels[1][i].x, 1e-3);
        EXPECT_NEAR(labels[0][i].y, labels[1][i].y, 1e-3);
    }
    // Every line stays between the grid's first and last points (not a cell beyond).
    const QRectF points(view.chartPointForPosition(QPointF(-5.0, 45.0)), view.chartPointForPosition(QPointF(1.0, 50.0)));
    EXPECT_TRUE(points.adjusted(-0.01, -0.01, 0.01, 0.01).contains(paths[0].boundingRect()))
        << "bounds of the lines run past the grid";
}

// Contour labels never overlap: of labels that would meet, the first is drawn and the later left
// out (at 1 hPa two isobar labels lay over each other and read "1005004"); labels that only
// touch both stay. A front (10 hPa within a degree) at 1:20,000,000 keeps some of its labels, and
// those it keeps meet none.
TEST_F(GribLayerTest, ContourLabelsThatWouldMeetAreLeftOut)
{
    const std::vector<QRectF> boxes = {QRectF(0, 0, 40, 12),  QRectF(30, 5, 40, 12), QRectF(40, 0, 40, 12),
                                       QRectF(85, 0, 40, 12), QRectF(0, 0, 0, 0),    QRectF(100, 6, 10, 10)};
    EXPECT_EQ(GribLayer::labelsApart(boxes), (std::vector<std::size_t>{0, 2, 3}));

    auto g = GribPoints::gribPoints();
    constexpr unsigned kRows = 10, kColumns = 30;
    g->setCount(kRows, kColumns);
    g->setIncrement(1.0f, 1.0f);
    g->setPositionOnGPS(QPointF(-20.0, 40.0));
    g->setForecastDate(QDateTime(QDate(2024, 1, 15), QTime(6, 0), QTimeZone::utc()));
    for (unsigned r = 0; r < kRows; ++r)
        for (unsigned c = 0; c < kColumns; ++c)
            g->addPressure((c < kColumns / 2 ? 100000.0f : 101000.0f) + 20.0f * float(r) + 5.0f * float(c));
    GribModel::grib()->setGribPoints({g});
    GribModel::grib()->setViewForecastDate(g->forecastDate());
    display.contour = true;
    display.pressure = true;
    centreOn(QPointF(-5.0, 45.0), 800, 400);
    render();
    ASSERT_TRUE(g->labels().has_value());
    std::vector<QRectF> real;
    for (const GribPoints::Label& l : *g->labels()) {
        const QSizeF size = view.textSize(l.text);
        real.push_back(QRectF(QPointF(l.x - size.width() / 2, l.y - size.height() / 2), size).adjusted(-1, -1, 1, 1));
    }
    const std::vector<std::size_t> kept = GribLayer::labelsApart(real);
    EXPECT_FALSE(kept.empty());
    EXPECT_LT(kept.size(), real.size()) << "the dense field's labels met";
    for (std::size_t i = 0; i < kept.size(); ++i)
        for (std::size_t j = i + 1; j < kept.size(); ++j)
            EXPECT_FALSE(real[kept[i]].intersects(real[kept[j]])) << (*g->labels())[kept[i]].text.toStdString() << " and "
                                                                   << (*g->labels())[kept[j]].text.toStdString();
}

// A real field stored north to south and the same one stored south to north (scanning mode
// 0x40), each read through the model, draws the same isotherms in the same places.
TEST_F(GribLayerTest, ARealFieldDrawsTheSameEitherWayUp)
{
    display.contour = true;
    display.airTemperature = true;
    centreOn(QPointF(15.0, 30.0), 900, 1100);
    GribModel* model = GribModel::grib();
    std::vector<std::vector<Segment>> drawn;
    for (const char* file : {"grib/regular_latlon_surface.grib1", "grib/regular_latlon_surface_south_first.grib1"}) {
        ASSERT_TRUE(model->loadGrib(test::dataPath(file))) << file;
        const auto g = model->gribPoints().front();
        model->setViewForecastDate(g->forecastDate());
        render();
        ASSERT_TRUE(g->contourPath().has_value()) << file;
        drawn.push_back(segments(*g->contourPath()));
    }
    ASSERT_GT(drawn[0].size(), 20u);
    EXPECT_EQ(drawn[0], drawn[1]);
    // Both within the grid's own place, 0 to 60 N and 0 to 30 E, not mirrored beyond a corner.
    const QRectF grid(view.chartPointForPosition(QPointF(0.0, 0.0)), view.chartPointForPosition(QPointF(30.0, 60.0)));
    QPainterPath path;
    for (const Segment& s : drawn[0]) {
        path.moveTo(s.x1, s.y1);
        path.lineTo(s.x2, s.y2);
    }
    EXPECT_TRUE(grid.normalized().adjusted(-0.01, -0.01, 0.01, 0.01).contains(path.boundingRect()));
}

TEST_F(GribLayerTest, MissingValuesNeverReachTheContours)
{
    // Two 2 m temperature fields with a bitmap: 10,808 of 16,380 points missing.
    GribModel* model = GribModel::grib();
    ASSERT_TRUE(model->loadGrib(test::dataPath("grib/fields_with_missing_values.grib")));
    const auto grid = model->gribPoints().front();
    model->setViewForecastDate(grid->forecastDate());
    display.contour = true;
    display.airTemperature = true;
    const QPointF centre = grid->centerOnGPS();
    centreOn(QPointF(std::clamp(centre.x(), -170.0, 170.0), std::clamp(centre.y(), -60.0, 60.0)), 800, 600);
    render();
    ASSERT_TRUE(grid->labels().has_value());
    float lowest = FLT_MAX, highest = -FLT_MAX;
    for (float v : grid->values(GribField::airTemperature))
        if (v != FLT_MAX) {
            lowest = std::min(lowest, GribPoints::temperature(v, 1));
            highest = std::max(highest, GribPoints::temperature(v, 1));
        }
    ASSERT_LT(lowest, highest);
    EXPECT_FALSE(grid->labels()->empty());
    for (const GribPoints::Label& l : *grid->labels()) {
        bool ok = false;
        const double level = l.text.toDouble(&ok);
        ASSERT_TRUE(ok) << l.text.toStdString();
        EXPECT_GE(level, lowest - 1e-3);
        EXPECT_LE(level, highest + 1e-3);
    }
}

} // namespace
} // namespace marlix
