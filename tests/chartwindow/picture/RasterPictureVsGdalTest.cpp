// The raster road of the chart picture (render-chart's scene: the chart loaded, attached to the
// projection, placed and drawn as the chart window draws it) against GDAL: each shared NOAA chart
// (Mercator, skewed Mercator, Lambert conformal conic) at its own scale step and one step either
// side, and gdalwarp of the same chart to the same view. Our plane is spherical Mercator scaled
// per axis, so the view's rectangle is an EPSG:3857 extent:
//   X = R (2x / W - 1) pi,  Y = R (2y / H - 1) value85     (R = 6378137, W x H the plane)
//   gdal_translate -of VRT -expand rgb --config BSB_PALETTE DAY CHART.KAP rgb.vrt
//   gdalwarp -t_srs EPSG:3857 -te X0 Y0 X1 Y1 -ts w h -r bilinear -dstalpha rgb.vrt warped.tif
//   gdal_translate -of PNG warped.tif warped.png
// Compared inside the chart (GDAL's alpha, and our outline drawn 3 px in) as the mean absolute
// difference of the red, green and blue values per pixel. The negative controls must fail the
// same tolerance: our picture moved 20 px, and drawn in the NGT palette.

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

using namespace marlix;
using namespace marlix::test;

namespace {

// Mean absolute difference (0 to 255, per colour value) that the chart's picture may have from
// GDAL's inside the chart. The test prints each case's figures beside its controls: the
// tolerance is to be set between the figures of the pictures and those of the controls.
constexpr double kTolerance = 12.0;
const QSize kView(640, 480);

struct Difference {
    double mean = 0.0;
    long pixels = 0;
};

// `ours` moved right by `shift` pixels against `theirs`, where `mask` is set.
Difference compare(const QImage& ours, const QImage& theirs, const QImage& mask, int shift = 0)
{
    Difference d;
    double sum = 0.0;
    for (int y = 0; y < theirs.height(); ++y) {
        for (int x = 0; x < theirs.width(); ++x) {
            const int ox = x - shift;
            if (ox < 0 || ox >= ours.width())
                continue;
            if (qAlpha(theirs.pixel(x, y)) != 255 || qGray(mask.pixel(x, y)) == 0)
                continue;
            const QRgb a = ours.pixel(ox, y), b = theirs.pixel(x, y);
            sum += (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b))) / 3.0;
            ++d.pixels;
        }
    }
    d.mean = d.pixels ? sum / d.pixels : 0.0;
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
            {QStringLiteral("-q"), QStringLiteral("-t_srs"), QStringLiteral("EPSG:3857"), QStringLiteral("-te"),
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
        const Difference pixel = compare(ours, *theirs, mask, 1);
        const Difference moved = compare(ours, *theirs, mask, 20);
        scene.setColorTable(S52Render::night);
        const Difference night = compare(scene.render().convertToFormat(QImage::Format_ARGB32), *theirs, mask);
        std::printf("%s 1:%d: mean difference %.2f over %ld pixels; moved 1 px %.2f, 20 px %.2f; NGT %.2f\n", c.what,
                    scale, same.mean, same.pixels, pixel.mean, moved.mean, night.mean);
        EXPECT_GT(same.pixels, kView.width() * kView.height() / 8) << c.what << " 1:" << scale;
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
