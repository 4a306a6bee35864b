// The raster road of the chart picture (render-chart's scene: the chart loaded, attached to the
// projection, placed and drawn as the chart window draws it) against GDAL: each shared NOAA chart
// (Mercator, skewed Mercator, Lambert conformal conic) at its own scale step and one step either
// side, and gdalwarp of the same chart to the same view. Our plane is spherical Mercator scaled
// per axis, so the view's rectangle is an EPSG:3857 extent:
//   X = R (2x / W - 1) pi,  Y = R (2y / H - 1) value85     (R = 6378137, W x H the plane)
//   gdal_translate -of VRT -expand rgb --config BSB_PALETTE DAY CHART.KAP rgb.vrt
//   gdalwarp --config BSB_PALETTE DAY -t_srs EPSG:3857 -te X0 Y0 X1 Y1 -ts w h -r bilinear -dstalpha rgb.vrt warped.tif
//   gdal_translate -of PNG warped.tif warped.png
// The VRT takes its colours from the chart's palette when it is read, so gdalwarp needs the DAY
// palette named too (without it GDAL reads the RGB palette, some 10 off per pixel).
// Compared inside the chart (GDAL's alpha, and our outline drawn 3 px in) block by block (see
// `Comparison`). The negative controls must fail the same tolerance: our picture moved 20 px
// across and down, and drawn in the NGT palette. A shift of a few pixels changes the figure by
// about as much as the two resamplers differ, so the place is checked another way: of our picture
// moved -8 to 8 px on each axis, the one that fits GDAL's best must be moved at most 3 px either
// way; a picture misplaced 4 px further across, or up or down, fails that (the controls). Ours
// fits best moved 1 to 3 px left (to 6 m at 1:5000 on the Mercator chart) and 0 or 1 px down;
// the placement's +1 chart point explains at most one pixel of that, the rest is not explained
// yet.

#include "tools/render-chart/RenderChartScene.h"

#include "charts/bsb/BSBChart.h"
#include "charts/s52/S52Render.h"
#include "chartwindow/ChartSettingsController.h"
#include "platform/Process.h"
#include "tests/support/RasterProbe.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

// Its own namespace: a unity batch puts this file beside others with helpers of the same names.
namespace raster_picture_vs_gdal_test {

using namespace marlix;
using namespace marlix::test;

namespace {

// Mean absolute difference (0 to 255, per colour value) that the chart's picture may have from
// GDAL's inside the chart. The test prints each case's figures beside its controls: the
// tolerance is to be set between the figures of the pictures and those of the controls.
// Figures seen: 4.8 to 7.8 for the pictures, 21 to 38 moved 20 px, 158 to 197 in NGT.
constexpr double kTolerance = 10.0;
const QSize kView(640, 480);

struct Difference {
    double mean = 0.0;
    long pixels = 0;
};

// `ours` moved right and down by `shift` pixels against `theirs`, over the kBlock x kBlock blocks
// that lie wholly where `mask` is set and GDAL drew: the mean absolute difference of the blocks'
// mean red, green and blue. Blocks, not pixels: at these scales the chart's image is shrunk three
// to fifteen times, and two resamplers keep different samples of its hairlines and lettering
// (Qt's bilinear filter reads four source pixels, GDAL's widens its kernel with the shrink), so
// single pixels differ by the drawing's contrast wherever it is fine even when the chart lies
// right. Our picture's sums come from a summed-area table, so each shift of the search over both
// axes costs one pass over the blocks.
constexpr int kBlock = 8;

class Comparison {
public:
    Comparison(const QImage& ours, const QImage& theirs, const QImage& mask)
        : width_(ours.width()), height_(ours.height()), sums_(size_t(width_ + 1) * size_t(height_ + 1))
    {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const QRgb o = ours.pixel(x, y);
                const Sum& left = at(x, y + 1);
                const Sum& up = at(x + 1, y);
                const Sum& corner = at(x, y);
                Sum& here = at(x + 1, y + 1);
                here[0] = left[0] + up[0] - corner[0] + qRed(o);
                here[1] = left[1] + up[1] - corner[1] + qGreen(o);
                here[2] = left[2] + up[2] - corner[2] + qBlue(o);
            }
        for (int by = 0; by + kBlock <= theirs.height(); by += kBlock)
            for (int bx = 0; bx + kBlock <= theirs.width(); bx += kBlock) {
                Block block{bx, by, {0, 0, 0}};
                bool inside = true;
                for (int y = by; inside && y < by + kBlock; ++y)
                    for (int x = bx; inside && x < bx + kBlock; ++x) {
                        const QRgb t = theirs.pixel(x, y);
                        inside = qAlpha(t) == 255 && qGray(mask.pixel(x, y)) != 0;
                        block.sum[0] += qRed(t), block.sum[1] += qGreen(t), block.sum[2] += qBlue(t);
                    }
                if (inside)
                    blocks_.push_back(block);
            }
    }

    Difference at(QPoint shift) const
    {
        double total = 0.0;
        long counted = 0;
        for (const Block& b : blocks_) {
            const int x = b.x - shift.x(), y = b.y - shift.y();
            if (x < 0 || y < 0 || x + kBlock > width_ || y + kBlock > height_)
                continue;
            double diff = 0.0;
            for (int c = 0; c < 3; ++c) {
                const double a = at(x + kBlock, y + kBlock)[size_t(c)] - at(x, y + kBlock)[size_t(c)] -
                                 at(x + kBlock, y)[size_t(c)] + at(x, y)[size_t(c)];
                diff += std::fabs(a - b.sum[size_t(c)]);
            }
            total += diff / (3.0 * kBlock * kBlock);
            ++counted;
        }
        return {counted ? total / double(counted) : 0.0, counted * kBlock * kBlock};
    }

    // The shift of ours, `extra` plus -8 to 8 px on each axis, that fits GDAL's best, less `extra`.
    QPoint bestShift(QPoint extra) const
    {
        QPoint best;
        double least = INFINITY;
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -8; dx <= 8; ++dx)
                if (const double mean = at(extra + QPoint(dx, dy)).mean; mean < least)
                    least = mean, best = QPoint(dx, dy);
        return best;
    }

private:
    using Sum = std::array<double, 3>;
    struct Block {
        int x, y;
        Sum sum;
    };
    Sum& at(int x, int y) { return sums_[size_t(y) * size_t(width_ + 1) + size_t(x)]; }
    const Sum& at(int x, int y) const { return sums_[size_t(y) * size_t(width_ + 1) + size_t(x)]; }

    int width_, height_;
    std::vector<Sum> sums_;
    std::vector<Block> blocks_;
};

class Warp {
public:
    explicit Warp(const QString& chart) : chart_(chart) {}

    // GDAL's picture of the view, or none (with the failure said) when a tool fails.
    std::optional<QImage> picture(RenderChartScene& scene, QString* why)
    {
        if (!expanded_) {
            const QString vrt = QDir(dir_.path()).filePath(QStringLiteral("rgb.vrt"));
            const ProcessResult run = Process::run(QStringLiteral("gdal_translate"),
                                                   {QStringLiteral("-q"), QStringLiteral("--config"),
                                                    QStringLiteral("BSB_PALETTE"), QStringLiteral("DAY"),
                                                    QStringLiteral("-of"), QStringLiteral("VRT"),
                                                    QStringLiteral("-expand"), QStringLiteral("rgb"), chart_, vrt});
            if (peerMissing(run, "gdal_translate") || !run.ok()) {
                *why = QStringLiteral("gdal_translate: ") + QString::fromUtf8(run.errorOutput);
                return std::nullopt;
            }
            expanded_ = vrt;
        }
        constexpr double R = 6378137.0;
        const ChartSize plane = scene.projection().currentChartSize();
        const double value85 = scene.projection().projection()->value85;
        const QRectF v = scene.visibleRect();
        const auto X = [&](double x) { return R * (2.0 * x / plane.width - 1.0) * M_PI; };
        const auto Y = [&](double y) { return R * (2.0 * y / plane.height - 1.0) * value85; };
        const QString tif = QDir(dir_.path()).filePath(QStringLiteral("warped.tif"));
        const QString png = QDir(dir_.path()).filePath(QStringLiteral("warped.png"));
        QFile::remove(tif);
        QFile::remove(png);
        const auto number = [](double value) { return QString::number(value, 'f', 4); };
        ProcessResult run = Process::run(
            QStringLiteral("gdalwarp"),
            {QStringLiteral("-q"), QStringLiteral("--config"), QStringLiteral("BSB_PALETTE"), QStringLiteral("DAY"),
             QStringLiteral("-t_srs"), QStringLiteral("EPSG:3857"), QStringLiteral("-te"),
             number(X(v.left())), number(Y(v.top())), number(X(v.right())), number(Y(v.bottom())),
             QStringLiteral("-ts"), QString::number(scene.viewSize().width()),
             QString::number(scene.viewSize().height()), QStringLiteral("-r"), QStringLiteral("bilinear"),
             QStringLiteral("-dstalpha"), *expanded_, tif},
            ProcessOptions{{}, 120000});
        if (peerMissing(run, "gdalwarp") || !run.ok()) {
            *why = QStringLiteral("gdalwarp: ") + QString::fromUtf8(run.errorOutput);
            return std::nullopt;
        }
        run = Process::run(QStringLiteral("gdal_translate"),
                           {QStringLiteral("-q"), QStringLiteral("-of"), QStringLiteral("PNG"), tif, png});
        QImage image(png);
        if (!run.ok() || image.isNull()) {
            *why = QStringLiteral("gdal_translate to PNG: ") + QString::fromUtf8(run.errorOutput);
            return std::nullopt;
        }
        return image.convertToFormat(QImage::Format_ARGB32);
    }

private:
    QString chart_;
    QTemporaryDir dir_;
    std::optional<QString> expanded_;
};

// Where our picture holds the chart: its outline, drawn 3 px in.
QImage outlineMask(RenderChartScene& scene, const BSBChart& chart)
{
    QImage mask(scene.viewSize(), QImage::Format_RGB32);
    mask.fill(Qt::black);
    QPolygonF outline;
    for (const NavPoint& p : chart.extents()) {
        const NavPoint q = scene.projection().mercatorPositionToPoint(p);
        outline << scene.viewTransform().map(QPointF(q.x, q.y));
    }
    QPainter painter(&mask);
    painter.setBrush(Qt::white);
    painter.setPen(QPen(Qt::black, 6));
    painter.drawPolygon(outline);
    return mask;
}

struct WarpCase {
    const char* file;
    const char* what;
};

class RasterPictureVsGdal : public ::testing::TestWithParam<WarpCase> {};

TEST_P(RasterPictureVsGdal, TheChartLiesWhereGdalWarpsItAtThreeScales)
{
    const WarpCase& c = GetParam();
    const QString path = dataPath(QStringLiteral("kap/") + QLatin1String(c.file));
    Warp warp(path);
    RenderChartScene scene;
    QString error;
    ASSERT_TRUE(scene.loadRaster(path, &error)) << error.toStdString();
    const int own = nearestScaleStep(unsigned(scene.compilationScale()));
    for (int step : {own - 1, own, own + 1}) {
        const int scale = ChartSettingsController::kScales[size_t(step)];
        scene.setColorTable(S52Render::day);
        scene.setView(NavPoint{}, scale, kView);
        scene.setView(scene.dataCentre(), scale, kView);
        ASSERT_TRUE(scene.rasterChart());
        const QImage ours = scene.render().convertToFormat(QImage::Format_ARGB32);
        const std::optional<QImage> theirs = warp.picture(scene, &error);
        ASSERT_TRUE(theirs) << error.toStdString();
        ASSERT_EQ(theirs->size(), ours.size());
        const QImage mask = outlineMask(scene, *scene.rasterChart());

        const Comparison comparison(ours, *theirs, mask);
        const Difference same = comparison.at({});
        const QPoint fits = comparison.bestShift({});
        // The controls of the place: ours misplaced 4 px further from GDAL's place, across and
        // then up or down (ours lies up to a pixel off either way vertically, so a fixed
        // direction could bring it back within reach).
        const auto further = [](int fit) { return fit > 0 ? -4 : 4; };
        const QPoint fitsMovedAcross = comparison.bestShift({further(fits.x()), 0});
        const QPoint fitsMovedDown = comparison.bestShift({0, further(fits.y())});
        const Difference moved = comparison.at({20, 0});
        const Difference movedDown = comparison.at({0, 20});
        scene.setColorTable(S52Render::night);
        const Difference night =
            Comparison(scene.render().convertToFormat(QImage::Format_ARGB32), *theirs, mask).at({});
        std::printf("%s 1:%d: mean difference %.2f over %ld pixels; fits best moved (%d, %d) px (misplaced 4 px "
                    "further across: (%d, %d), up or down: (%d, %d)); moved 20 px across %.2f, down %.2f; NGT %.2f\n",
                    c.what, scale, same.mean, same.pixels, fits.x(), fits.y(), fitsMovedAcross.x(),
                    fitsMovedAcross.y(), fitsMovedDown.x(), fitsMovedDown.y(), moved.mean, movedDown.mean,
                    night.mean);
        // The chart fills a good part of the view even one step out (64 blocks at least).
        EXPECT_GT(same.pixels, 64 * kBlock * kBlock) << c.what << " 1:" << scale;
        EXPECT_LE(std::abs(fits.x()), 3) << c.what << " 1:" << scale;
        EXPECT_LE(std::abs(fits.y()), 3) << c.what << " 1:" << scale;
        EXPECT_GT(std::abs(fitsMovedAcross.x()), 3) << c.what << " 1:" << scale;
        EXPECT_GT(std::abs(fitsMovedDown.y()), 3) << c.what << " 1:" << scale;
        EXPECT_LT(same.mean, kTolerance) << c.what << " 1:" << scale;
        EXPECT_GT(moved.mean, kTolerance) << c.what << " 1:" << scale;
        EXPECT_GT(movedDown.mean, kTolerance) << c.what << " 1:" << scale;
        EXPECT_GT(night.mean, kTolerance) << c.what << " 1:" << scale;
    }
}

INSTANTIATE_TEST_SUITE_P(SharedNoaaCharts, RasterPictureVsGdal,
                         ::testing::Values(WarpCase{"19347_2.KAP", "Mercator"}, WarpCase{"12205_12.KAP", "skewed"},
                                           WarpCase{"14988_2.KAP", "Lambert"}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace

} // namespace raster_picture_vs_gdal_test
