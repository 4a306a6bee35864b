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
// `compare`). The negative controls must fail the same tolerance: our picture moved 20 px, and
// drawn in the NGT palette. A shift of a few pixels changes the figure by about as much as the
// two resamplers differ, so the place is checked another way: of our picture moved -8 to 8 px,
// the one that fits GDAL's best must be moved at most 3 px; a picture misplaced by 4 px more fails
// that (the control). Ours fits best moved 1 to 3 px left (to 6 m at 1:5000 on the Mercator
// chart); the placement's +1 chart point explains at most one pixel of that, the rest is not
// explained yet.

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

#include <cmath>
#include <optional>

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

// `ours` moved right by `shift` pixels against `theirs`, over the kBlock x kBlock blocks that lie
// wholly where `mask` is set and GDAL drew: the mean absolute difference of the blocks' mean red,
// green and blue. Blocks, not pixels: at these scales the chart's image is shrunk three to
// fifteen times, and two resamplers keep different samples of its hairlines and lettering (Qt's
// bilinear filter reads four source pixels, GDAL's widens its kernel with the shrink), so single
// pixels differ by the drawing's contrast wherever it is fine even when the chart lies right.
constexpr int kBlock = 8;

Difference compare(const QImage& ours, const QImage& theirs, const QImage& mask, int shift = 0)
{
    Difference d;
    double sum = 0.0;
    long blocks = 0;
    for (int by = 0; by + kBlock <= theirs.height(); by += kBlock) {
        for (int bx = 0; bx + kBlock <= theirs.width(); bx += kBlock) {
            if (bx - shift < 0 || bx - shift + kBlock > ours.width())
                continue;
            double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
            bool inside = true;
            for (int y = by; inside && y < by + kBlock; ++y) {
                for (int x = bx; x < bx + kBlock; ++x) {
                    const QRgb t = theirs.pixel(x, y);
                    if (qAlpha(t) != 255 || qGray(mask.pixel(x, y)) == 0) {
                        inside = false;
                        break;
                    }
                    const QRgb o = ours.pixel(x - shift, y);
                    a[0] += qRed(o), a[1] += qGreen(o), a[2] += qBlue(o);
                    b[0] += qRed(t), b[1] += qGreen(t), b[2] += qBlue(t);
                }
            }
            if (!inside)
                continue;
            sum += (std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2])) / (3.0 * kBlock * kBlock);
            ++blocks;
        }
    }
    d.pixels = blocks * kBlock * kBlock;
    d.mean = blocks ? sum / blocks : 0.0;
    return d;
}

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

        const Difference same = compare(ours, *theirs, mask);
        // The horizontal shift of ours (plus `extra`) that fits GDAL's best.
        const auto bestShift = [&](int extra) {
            int best = 0;
            double least = INFINITY;
            for (int shift = -8; shift <= 8; ++shift) {
                const double mean = compare(ours, *theirs, mask, shift + extra).mean;
                if (mean < least)
                    least = mean, best = shift;
            }
            return best;
        };
        const int fits = bestShift(0);
        const int fitsMoved = bestShift(4);
        const Difference moved = compare(ours, *theirs, mask, 20);
        scene.setColorTable(S52Render::night);
        const Difference night = compare(scene.render().convertToFormat(QImage::Format_ARGB32), *theirs, mask);
        std::printf("%s 1:%d: mean difference %.2f over %ld pixels; fits best moved %d px (misplaced 4 px more: %d); "
                    "moved 20 px %.2f; NGT %.2f\n",
                    c.what, scale, same.mean, same.pixels, fits, fitsMoved, moved.mean, night.mean);
        // The chart fills a good part of the view even one step out (64 blocks at least).
        EXPECT_GT(same.pixels, 64 * kBlock * kBlock) << c.what << " 1:" << scale;
        EXPECT_LE(std::abs(fits), 3) << c.what << " 1:" << scale;
        EXPECT_GT(std::abs(fitsMoved), 3) << c.what << " 1:" << scale;
        EXPECT_LT(same.mean, kTolerance) << c.what << " 1:" << scale;
        EXPECT_GT(moved.mean, kTolerance) << c.what << " 1:" << scale;
        EXPECT_GT(night.mean, kTolerance) << c.what << " 1:" << scale;
    }
}

INSTANTIATE_TEST_SUITE_P(SharedNoaaCharts, RasterPictureVsGdal,
                         ::testing::Values(WarpCase{"19347_2.KAP", "Mercator"}, WarpCase{"12205_12.KAP", "skewed"},
                                           WarpCase{"14988_2.KAP", "Lambert"}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace

} // namespace raster_picture_vs_gdal_test
