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
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace marlix;
using namespace marlix::test;

namespace {

// A pixel differs when one of its channels is off by more than this many levels (of 255)...
constexpr int kChannelTolerance = 48;
// ...and a picture matches while at most this share of its pixels differ: edges moved by a
// fraction of a pixel, never a missing or recoloured feature (the smallest the pictures show, a
// sounding or a buoy, covers more pixels than this of an 800x600 view only when it is missing
// outright, which the pixel probes of ChartPictureRenderTest catch).
constexpr double kDifferingShare = 0.002;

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

struct Difference {
    int pixels = 0;
    int worst = 0;
    QPoint first{-1, -1};
};

Difference compare(const QImage& a, const QImage& b)
{
    Difference d;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int delta = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                        std::abs(qBlue(p[col]) - qBlue(q[col])),
                                        std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
            d.worst = std::max(d.worst, delta);
            if (delta > kChannelTolerance) {
                if (d.pixels == 0)
                    d.first = QPoint(col, row);
                ++d.pixels;
            }
        }
    }
    return d;
}

void expectSame(const QImage& drawn, const QImage& expected, const QString& what)
{
    ASSERT_EQ(drawn.size(), expected.size()) << what.toStdString();
    const Difference d = compare(drawn, expected);
    const int cap = static_cast<int>(kDifferingShare * drawn.width() * drawn.height());
    // MARLIX_PICTURE_DIFF_DIR keeps the picture that failed, to look at beside the stored one.
    const QString keep = qEnvironmentVariable("MARLIX_PICTURE_DIFF_DIR");
    if (d.pixels > cap && !keep.isEmpty())
        drawn.save(QDir(keep).filePath(what + QStringLiteral(".png")));
    EXPECT_LE(d.pixels, cap) << what.toStdString() << ": " << d.pixels << " pixels differ (first at " << d.first.x()
                             << "," << d.first.y() << "), worst channel difference " << d.worst;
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
    expectSame(drawn, expected, QLatin1String(c.name));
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
    expectSame(strips, whole, QStringLiteral("%1 in strips").arg(QLatin1String(c.name)));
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
        const Difference d = compare(passedOver, everything);
        EXPECT_EQ(d.worst, 0) << c.name << ", " << name.toStdString() << ": " << d.pixels << " pixels differ (first at "
                              << d.first.x() << "," << d.first.y() << ")";
    }
    scene.picture().setPassesOverFeatures(true);
}

INSTANTIATE_TEST_SUITE_P(Views, ChartPictureReferenceTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
