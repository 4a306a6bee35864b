// The chart picture against stored images: whatever makes drawing cheaper must leave the picture
// as it was, up to anti-aliasing noise along edges. The images in tests/data/picture-reference
// were drawn by the picture before the drawing was made faster (see the README there); write
// them again only for a deliberate change of what is drawn:
//   MARLIX_WRITE_PICTURE_REFERENCES=1 build/sanitize/tests/test_chartwindow --gtest_filter='ChartPictureReference*'
//
// The same views are also drawn as a pan draws them, strip after strip with the painter clipped
// to each, and that picture must match the whole one.
#include "tools/render-chart/RenderChartScene.h"

#include "charts/s52/S52Render.h"
#include "charts/s52/S52Ccie.h"
#include "charts/s52/S52Cols.h"
#include "charts/s52/S52Model.h"
#include "tests/support/TestSupport.h"
#include "PictureDifference.h"

#include "platform/Process.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace chart_picture_reference_test {

using namespace marlix;
using namespace marlix::test;

namespace {

// A pixel differs when one of its channels is off by more than this many levels (of 255)...
constexpr int kChannelTolerance = 48;
// ...and a picture matches while no cluster of touching differing pixels is larger than this:
// anti-aliasing where an edge moved by a fraction of a pixel leaves single pixels and short thin
// runs, while the smallest feature the pictures show (a sounding's digit, a buoy) is a cluster of
// dozens of pixels when it is missing, moved or recoloured.
constexpr int kLargestNoiseCluster = 6;
// A line's edge moved by a fraction of a pixel: a run one pixel thin, at most this long.
constexpr int kLongestEdgeRun = 24;

struct Case {
    const char* name;   // the reference image's file name, without ".png"
    const char* cell;   // under tests/data ("ecdis-chart1/...") or the shared test data ("s57/...")
    bool shared;
    int scale;
    double lon;
    double lat;
    int table;
    int width;
    int height;
};

// The ECDIS Chart 1 views and scales the pixel-probe tests pin, and US4MD81M with its updates at
// the approach scale and with the whole cell in view.
const Case kCases[] = {
    {"AA5C1CDE-5000-day", "ecdis-chart1/ENC_ROOT/AA5C1CDE.000", false, 5000, -5.05, 15.114, S52Render::day, 800, 600},
    {"AA5C1CDE-5000-night", "ecdis-chart1/ENC_ROOT/AA5C1CDE.000", false, 5000, -5.05, 15.114, S52Render::night, 800,
     600},
    {"AA4C1XMS-60000-day", "ecdis-chart1/ENC_ROOT/AA4C1XMS.000", false, 60000, -5.11, 15.06, S52Render::day, 800, 600},
    {"AA4C1XMS-60000-night", "ecdis-chart1/ENC_ROOT/AA4C1XMS.000", false, 60000, -5.11, 15.06, S52Render::night, 800,
     600},
    {"US4MD81M-20000-day", "s57/US4MD81M/US4MD81M.000", true, 20000, 0, 0, S52Render::day, 1280, 720},
    {"US4MD81M-80000-day", "s57/US4MD81M/US4MD81M.000", true, 80000, 0, 0, S52Render::day, 1280, 720},
};

// The shared test data: beside the source tree, or where MARLIX_SHARED_TESTDATA names (a
// worktree's own sibling folder may not hold it).
QString sharedCell(const char* relative)
{
    const QString named = qEnvironmentVariable("MARLIX_SHARED_TESTDATA");
    if (!named.isEmpty())
        return QDir(named).filePath(QLatin1String(relative));
    return sharedDataPath(QLatin1String(relative));
}

QString referencePath(const Case& c)
{
    return dataPath(QStringLiteral("picture-reference/%1.png").arg(QLatin1String(c.name)));
}

// The colours of colour table `table` (S52Render::day ...), the pictures' palette.
PicturePalette paletteOf(const S52Render& render, int table)
{
    const char* name = table == S52Render::night ? "NIGHT" : table == S52Render::dusk ? "DUSK" : "DAY";
    std::vector<QRgb> colours;
    const auto found = render.library().cols().constFind(QString::fromLatin1(name));
    if (found != render.library().cols().constEnd() && found.value())
        for (const auto& ccie : found.value()->ccie())
            if (ccie && ccie->color().isValid())
                colours.push_back(ccie->color().rgb());
    return PicturePalette(std::move(colours));
}

PictureDifference differenceFrom(const QImage& drawn, const QImage& expected, const PicturePalette& palette)
{
    return comparePictures(drawn, expected, kChannelTolerance, palette);
}

void expectSame(const QImage& drawn, const QImage& expected, const QString& what, const PicturePalette& palette)
{
    ASSERT_EQ(drawn.size(), expected.size()) << what.toStdString();
    const PictureDifference d = differenceFrom(drawn, expected, palette);
    // MARLIX_PICTURE_DIFF_DIR keeps the picture that failed, to look at beside the stored one.
    const QString keep = qEnvironmentVariable("MARLIX_PICTURE_DIFF_DIR");
    if (d.showsAFeature(kLargestNoiseCluster, kLongestEdgeRun) && !keep.isEmpty())
        drawn.save(QDir(keep).filePath(what + QStringLiteral(".png")));
    EXPECT_FALSE(d.showsAFeature(kLargestNoiseCluster, kLongestEdgeRun)) << what.toStdString() << ": " << d;
}

class ChartPictureReferenceTest : public ::testing::TestWithParam<Case> {
protected:
    // Loads the case's cell and sets its view; false (with the test skipped) when the shared data
    // is not on this machine.
    bool prepare(const Case& c)
    {
        const QString path = c.shared ? sharedCell(c.cell) : dataPath(QLatin1String(c.cell));
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                ADD_FAILURE() << c.cell << " is missing";
            return false;
        }
        QString error;
        if (!scene.load(path, &error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        // Soundings in metres whatever the user's units.
        scene.renderer().setDepthUnitSource([] { return 1u; });
        scene.setColorTable(c.table);
        const NavPoint centre = c.shared ? scene.dataCentre() : NavPoint{c.lon, c.lat};
        scene.setView(centre, c.scale, QSize(c.width, c.height));
        return true;
    }
    RenderChartScene scene;
};

TEST_P(ChartPictureReferenceTest, MatchesTheStoredPicture)
{
    const Case& c = GetParam();
    if (!prepare(c))
        GTEST_SKIP() << c.cell << " is not on this machine";
    const QImage drawn = scene.render();
    if (qEnvironmentVariableIsSet("MARLIX_WRITE_PICTURE_REFERENCES")) {
        ASSERT_TRUE(drawn.save(referencePath(c))) << referencePath(c).toStdString();
        GTEST_SKIP() << "written " << referencePath(c).toStdString();
    }
    const QImage expected(referencePath(c));
    ASSERT_FALSE(expected.isNull()) << referencePath(c).toStdString() << " is missing";
    expectSame(drawn, expected, QLatin1String(c.name), paletteOf(scene.renderer().s52Render(), c.table));
}

// A pan redraws only the strip it uncovers, clipped to it: the strips put together must give the
// picture drawn whole (a feature converted or clipped to the strip must not lose or gain pixels
// at the strip's edges).
TEST_P(ChartPictureReferenceTest, StripsDrawnApartGiveTheSamePicture)
{
    const Case& c = GetParam();
    if (!prepare(c))
        GTEST_SKIP() << c.cell << " is not on this machine";
    const QImage whole = scene.render();
    QImage strips(whole.size(), QImage::Format_ARGB32_Premultiplied);
    const std::shared_ptr<const S52Ccie> nodata = scene.renderer().s52Render().s52CcieForToken(QStringLiteral("NODTA"));
    strips.fill(nodata ? nodata->color() : QColor(Qt::white));
    const QRectF view = scene.visibleRect();
    // 64-point strips from the top, as a pan down uncovers them, and one odd-sized at the end,
    // each in two layers.
    scene.picture().setStripLayerFeatures(0);
    constexpr double kStrip = 64;
    for (double top = view.bottom(); top > view.top(); top -= kStrip) {
        const QRectF strip(view.left(), std::max(view.top(), top - kStrip), view.width(),
                           std::min(kStrip, top - view.top()));
        QPainter painter(&strips);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setTransform(scene.viewTransform());
        painter.setClipRect(strip);
        scene.draw(painter, strip);
    }
    expectSame(strips, whole, QStringLiteral("%1 in strips").arg(QLatin1String(c.name)),
               paletteOf(scene.renderer().s52Render(), c.table));
}

// The comparison's control, made by the drawing itself: the same view drawn with one area class
// or one symbol class left out must not match the stored picture, by day and by night (where the
// night table's colours lie a few levels from each other and from the ground).
struct LeftOut {
    const char* reference;
    const char* areaClass;
    const char* symbolClass;
};
const LeftOut kLeftOut[] = {
    {"AA5C1CDE-5000-day", "BUAARE", "LNDMRK"},   {"AA5C1CDE-5000-night", "BUAARE", "LNDMRK"},
    {"AA4C1XMS-60000-day", "LNDARE", "BOYLAT"},  {"AA4C1XMS-60000-night", "LNDARE", "BOYLAT"},
    {"US4MD81M-20000-day", "LNDARE", "SOUNDG"},  {"US4MD81M-80000-day", "LNDARE", "SOUNDG"},
};

TEST_P(ChartPictureReferenceTest, LeavingOutOneAreaOrSymbolClassDoesNotMatch)
{
    const Case& c = GetParam();
    const LeftOut* leftOut = nullptr;
    for (const LeftOut& l : kLeftOut)
        if (QLatin1String(l.reference) == QLatin1String(c.name))
            leftOut = &l;
    if (!leftOut)
        FAIL() << "no class chosen to leave out of " << c.name;
    if (!prepare(c))
        GTEST_SKIP() << c.cell << " is not on this machine";
    const QImage expected(referencePath(c));
    ASSERT_FALSE(expected.isNull());
    const PicturePalette palette = paletteOf(scene.renderer().s52Render(), c.table);
    for (const char* objectClass : {leftOut->areaClass, leftOut->symbolClass}) {
        const std::uint32_t code = S52Model::objectCode(objectClass);
        ASSERT_NE(code, 0u) << objectClass;
        scene.renderer().setLeftOutObjectClass(code);
        const PictureDifference d = differenceFrom(scene.render(), expected, palette);
        EXPECT_TRUE(d.showsAFeature(kLargestNoiseCluster, kLongestEdgeRun)) << objectClass << " left out: " << d;
    }
    scene.renderer().setLeftOutObjectClass(0);
}

// A feature whose drawing cannot reach the part redrawn is passed over before its instructions
// are read: passed over, it must have painted nothing there. The whole view and rows and columns
// of it (as pans uncover them, at its edges and middle) come out the same pixel for pixel with
// every feature drawn. Columns catch texts, which run to the right of their anchors; the cases'
// views cut through lights with sectors, names, soundings and long contours.
TEST_P(ChartPictureReferenceTest, FeaturesPassedOverPaintNothingWhereTheyArePassedOver)
{
    const Case& c = GetParam();
    if (!prepare(c))
        GTEST_SKIP() << c.cell << " is not on this machine";
    // One pass on this thread: bands are cut by predicted cost, which passing over changes.
    scene.picture().setDrawsInBands(false);
    const QRectF view = scene.visibleRect();
    const auto draw = [&](const QRectF& part, bool passOver) {
        scene.picture().setPassesOverFeatures(passOver);
        QImage image(c.width, c.height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setTransform(scene.viewTransform());
        painter.setClipRect(part);
        scene.draw(painter, part);
        return image;
    };
    constexpr double kStrip = 64;
    std::vector<std::pair<QString, QRectF>> parts = {{QStringLiteral("whole"), view}};
    for (double at : {0.0, 0.5, 1.0}) {
        parts.emplace_back(QStringLiteral("row %1").arg(at),
                           QRectF(view.left(), view.top() + at * (view.height() - kStrip), view.width(), kStrip));
        parts.emplace_back(QStringLiteral("column %1").arg(at),
                           QRectF(view.left() + at * (view.width() - kStrip), view.top(), kStrip, view.height()));
    }
    for (const auto& [name, part] : parts) {
        const QImage everything = draw(part, false);
        const QImage passedOver = draw(part, true);
        const PictureDifference d = comparePictures(passedOver, everything, 0);
        EXPECT_EQ(d.worst, 0) << c.name << ", " << name.toStdString() << ": " << d;
    }
    scene.picture().setPassesOverFeatures(true);
}

// One stored picture of each set against an outside drawing of the same chart: the point
// features GDAL's S-57 driver reads from the cell (shown at the view's scale), projected into the
// view, each find ink of a symbol colour at their place in the stored picture, so the pictures
// the comparisons trust show the chart's symbols where the chart has them. And the comparison
// fails when any one of those symbols is painted out of the picture.
struct OutsideCase {
    const char* reference;
    const char* layers; // point layers of the cell, comma-separated
};

const OutsideCase kOutsideCases[] = {
    {"AA5C1CDE-5000-day", "LNDMRK,BUISGL,SILTNK,PYLONS"},
    {"AA4C1XMS-60000-day", "BOYLAT,BOYCAR,BOYSPP,BOYISD,BOYSAW,BCNLAT,BCNCAR,BCNSPP,BCNISD"},
    {"US4MD81M-20000-day", "BOYLAT,BCNLAT,BOYSPP,BCNSPP,LNDMRK"},
};

// The positions of the point features of `layer` that show at 1:`scale`, by GDAL; empty with a
// failure when ogrinfo cannot answer.
std::vector<NavPoint> gdalPoints(const QString& file, const QString& layer, int scale)
{
    const QString sql = QStringLiteral("select ST_X(geometry) as x, ST_Y(geometry) as y from %1 where "
                                       "ST_GeometryType(geometry) = 'POINT' and (SCAMIN is null or SCAMIN >= %2)")
                            .arg(layer)
                            .arg(scale);
    const ProcessResult result = Process::run(QStringLiteral("ogrinfo"),
                                              {QStringLiteral("-ro"), QStringLiteral("-q"), file, QStringLiteral("-dialect"),
                                               QStringLiteral("sqlite"), QStringLiteral("-sql"), sql},
                                              {});
    std::vector<NavPoint> points;
    if (!result.started || result.exitCode != 0) {
        ADD_FAILURE() << "ogrinfo on " << layer.toStdString() << ": " << result.errorString.toStdString() << result.errorOutput.toStdString();
        return points;
    }
    double x = 0;
    for (const QString& line : QString::fromUtf8(result.output).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("x (Real) = ")))
            x = t.mid(11).toDouble();
        else if (t.startsWith(QLatin1String("y (Real) = ")))
            points.push_back(NavPoint{x, t.mid(11).toDouble()});
    }
    return points;
}

TEST(ChartPictureOutsideDrawing, TheStoredPicturesShowTheSymbolsWhereGdalPlacesTheFeatures)
{
    if (Process::findExecutable(QStringLiteral("ogrinfo")).isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "ogrinfo (gdal-bin) is missing";
        GTEST_SKIP() << "ogrinfo (gdal-bin) is missing";
    }
    constexpr int kRadius = 8;
    for (const OutsideCase& o : kOutsideCases) {
        SCOPED_TRACE(o.reference);
        const Case* found = nullptr;
        for (const Case& c : kCases)
            if (QLatin1String(c.name) == QLatin1String(o.reference))
                found = &c;
        ASSERT_TRUE(found);
        const Case& c = *found;
        const QString file = c.shared ? sharedCell(c.cell) : dataPath(QLatin1String(c.cell));
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        RenderChartScene scene;
        QString error;
        ASSERT_TRUE(scene.load(file, &error)) << error.toStdString();
        scene.setColorTable(c.table);
        scene.setView(c.shared ? scene.dataCentre() : NavPoint{c.lon, c.lat}, c.scale, QSize(c.width, c.height));
        const QImage stored = QImage(referencePath(c)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(stored.isNull());
        // A feature's symbol may lie under another's or be left out by the display category: most
        // of them, not each, must show a symbol where GDAL places them.
        constexpr int kSymbolInk = 12;
        int probed = 0;
        int shown = 0;
        for (const QString& layer : QString::fromLatin1(o.layers).split(QLatin1Char(','))) {
            for (const NavPoint& position : gdalPoints(file, layer, c.scale)) {
                const NavPoint chart = scene.projection().positionToPoint(position);
                const QPointF at = scene.viewTransform().map(QPointF(chart.x, chart.y));
                const QPoint pixel(int(std::floor(at.x())), int(std::floor(at.y())));
                const QRect box(pixel - QPoint(kRadius, kRadius), pixel + QPoint(kRadius, kRadius));
                if (!stored.rect().adjusted(2, 2, -2, -2).contains(box))
                    continue;
                ++probed;
                // The symbol: what stands out from the colour most of the box shows (the ground it
                // is drawn on), by more than the comparison's tolerance. Symbols are thin
                // anti-aliased outlines in many colours, so the ground, not a list of inks, says.
                std::map<QRgb, int> colours;
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x)
                        ++colours[stored.pixel(x, y)];
                const QRgb fill = std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
                                      return a.second < b.second;
                                  })->first;
                const auto isInk = [&](QRgb p) {
                    return std::max({std::abs(qRed(p) - qRed(fill)), std::abs(qGreen(p) - qGreen(fill)),
                                     std::abs(qBlue(p) - qBlue(fill))})
                           > kChannelTolerance;
                };
                int ink = 0;
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x)
                        ink += isInk(stored.pixel(x, y));
                if (ink < kSymbolInk) {
                    std::printf("  nothing drawn: %s at pixel %d,%d\n", qPrintable(layer), pixel.x(), pixel.y());
                    continue;
                }
                ++shown;
                const QRect around = box.adjusted(-4, -4, 4, 4);
                const QImage before = stored.copy(around);
                QImage after = before;
                for (int y = 0; y < after.height(); ++y)
                    for (int x = 0; x < after.width(); ++x)
                        if (box.contains(around.topLeft() + QPoint(x, y)) && isInk(after.pixel(x, y)))
                            after.setPixel(x, y, fill);
                EXPECT_TRUE(comparePictures(after, before, kChannelTolerance)
                                .showsAFeature(kLargestNoiseCluster, kLongestEdgeRun))
                    << layer.toStdString() << " painted out at pixel " << pixel.x() << "," << pixel.y();
            }
        }
        EXPECT_GE(probed, 3) << "features of the listed layers in view";
        EXPECT_GE(shown * 5, probed * 4) << shown << " of " << probed << " features show symbol ink at their place";
        std::printf("%s: %d of %d features placed by GDAL show symbol ink there\n", o.reference, shown, probed);
    }
}

INSTANTIATE_TEST_SUITE_P(Views, ChartPictureReferenceTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace

} // namespace chart_picture_reference_test
