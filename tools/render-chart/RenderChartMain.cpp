// render-chart: draws S-57 charts through the chart picture into a PNG, without the window.
//
//   render-chart PATH [--center LAT,LON] [--scale N] [--size WxH] [--table DAY|DUSK|NIGHT]
//                [--strip ROWS [--strip-at ROW]] [--redraw N [--zoom]] [--even-bands] [--serial] [--aliased]
//                -o OUT.png
//
// PATH is a cell (.000, its updates beside it), a CATALOG.031, a raster chart (.KAP, .CAP, .NOS)
// or a folder of raster charts, drawn as the chart window draws its loaded raster chart (of a
// folder, the most detailed chart under the centre). Without --center the view is centred on the
// data; without --scale it uses the compilation scale of the most detailed cell or chart.
// --strip draws the top ROWS of the picture again, clipped to them, as a pan uncovers them, in
// `drawPanStrip` (count its instructions alone with
// valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*drawPanStrip*'); --strip-at
// moves that strip ROW rows down, so the strips of every row of a view can be counted and set
// beside a full redraw (what each strip holds of the view's drawing).
// --redraw draws the whole view N more times, with --zoom each after its outlines were dropped
// as a zoom drops them: the bands draw on worker threads, so count them by the difference of
// whole runs with and without it. --even-bands cuts the bands in equal rows, not by their
// predicted cost (valgrind --separate-threads=yes shows each band's thread). --serial draws on the
// main thread alone, without bands (what the bands add is the difference). --aliased draws
// without anti-aliasing, as the chart window draws its picture (the view a slow chart pass logs
// in a debug build is replayed with it). --tour draws the view tour of tools/render-chart/ViewTour
// (every scale step, on, beside and far from the cells, day and night) at --size instead, aliased,
// and prints each view before it is drawn and its processor time after it (no PNG is written):
// a view that does not end is the last one printed.
#include "platform/Format.h"
#include "tools/ViewArguments.h"
#include "tools/render-chart/RenderChartScene.h"
#include "tools/render-chart/ViewTour.h"

#include "charts/s52/S52Render.h"
#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ChartsModel.h"
#include "tools/ToolHelp.h"

#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>

using namespace marlix;

namespace {

const char kUsage[] = "usage: render-chart PATH [--center LAT,LON] [--scale N] [--size WxH] "
                     "[--table DAY|DUSK|NIGHT] [--strip ROWS [--strip-at ROW]] [--redraw N [--zoom]] [--even-bands] "
                     "[--serial] [--aliased] -o OUT.png | --tour";

int usage(const char* why)
{
    if (why)
        std::fprintf(stderr, "render-chart: %s\n", why);
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
}

// The strip a pan uncovers at the top of the view, or `fromTop` rows below it, drawn over `image`.
[[gnu::noinline]] void drawPanStrip(RenderChartScene& scene, QImage& image, int rows, int fromTop)
{
    const QRectF view = scene.visibleRect();
    const QRectF strip(view.x(), view.y() + view.height() - fromTop - rows, view.width(), rows);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setTransform(scene.viewTransform());
    painter.setClipRect(strip);
    scene.draw(painter, strip);
}

// The whole view drawn again into `image`, after dropping the outlines when `zoom`.
[[gnu::noinline]] void redraw(RenderChartScene& scene, QImage& image, bool zoom)
{
    if (zoom)
        for (const std::shared_ptr<S57Chart>& chart : S57ChartsModel::s57Charts()->s57ChartsArray())
            chart->resetPaths();
    image = scene.render();
}

} // namespace

int main(int argc, char** argv)
{
    if (tools::helpAsked(argc, argv, kUsage))
        return 0;
    // Offscreen unless the caller chose a platform: the tool opens no window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());

    std::string path;
    std::string output;
    tools::ViewArguments view;
    view.width = 1024;
    view.height = 768;
    int table = S52Render::day;
    int stripRows = 0;
    int stripAt = 0;
    int redraws = 0;
    bool zoom = false;
    bool evenBands = false;
    bool serial = false;
    bool aliased = false;
    bool tour = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        std::string why;
        const tools::ViewArgument taken = tools::takeViewArgument(argc, argv, i, view, why);
        if (taken == tools::ViewArgument::bad)
            return usage(why.c_str());
        if (taken == tools::ViewArgument::taken)
            continue;
        if (arg == "--table" && hasValue) {
            const std::string name = argv[++i];
            if (name == "DAY")
                table = S52Render::day;
            else if (name == "DUSK")
                table = S52Render::dusk;
            else if (name == "NIGHT")
                table = S52Render::night;
            else
                return usage("--table wants DAY, DUSK or NIGHT");
        } else if (arg == "--strip" && hasValue) {
            long long value = 0;
            if (!parseInt(argv[++i], value) || value < 1 || value > 16384)
                return usage("--strip wants a number of rows from 1 to 16384");
            stripRows = static_cast<int>(value);
        } else if (arg == "--strip-at" && hasValue) {
            long long value = 0;
            if (!parseInt(argv[++i], value) || value < 0 || value > 16383)
                return usage("--strip-at wants a row from 0 to 16383");
            stripAt = static_cast<int>(value);
        } else if (arg == "--redraw" && hasValue) {
            long long value = 0;
            if (!parseInt(argv[++i], value) || value < 0 || value > 1000)
                return usage("--redraw wants a count from 0 to 1000");
            redraws = static_cast<int>(value);
        } else if (arg == "--zoom") {
            zoom = true;
        } else if (arg == "--even-bands") {
            evenBands = true;
        } else if (arg == "--serial") {
            serial = true;
        } else if (arg == "--aliased") {
            aliased = true;
        } else if (arg == "--tour") {
            tour = true;
        } else if (arg == "-o" && hasValue) {
            output = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && path.empty()) {
            path = arg;
        } else {
            return usage(("unexpected argument " + arg).c_str());
        }
    }
    if (path.empty() || (output.empty() && !tour))
        return usage(nullptr);
    std::optional<NavPoint> centre;
    if (view.lonLat)
        centre = NavPoint{view.lonLat->first, view.lonLat->second};
    int scale = view.scale;
    const int width = view.width;
    const int height = view.height;

    RenderChartScene scene;
    QString error;
    const QString input = QString::fromStdString(path);
    const bool loaded = RenderChartScene::isRasterPath(input) ? scene.loadRaster(input, &error) : scene.load(input, &error);
    if (!loaded) {
        std::fprintf(stderr, "render-chart: %s\n", qPrintable(error));
        return 1;
    }
    if (scale == 0)
        scale = scene.compilationScale() > 0 ? scene.compilationScale() : 50000;
    scene.setColorTable(table);
    scene.setAntialiased(!aliased);
    scene.picture().setBalancesBands(!evenBands);
    if (serial)
        scene.picture().setDrawsInBands(false);
    if (tour) {
        scene.setAntialiased(false);
        scene.setView(NavPoint{}, scale, QSize(width, height));
        double longest = 0;
        for (const TourView& view : tourViews(scene)) {
            const QString described = view.describe(QSize(width, height));
            std::printf("%s ...", qPrintable(described));
            std::fflush(stdout);
            const double seconds = drawTourView(scene, view, QSize(width, height));
            longest = std::max(longest, seconds);
            std::printf(" %.3f s\n", seconds);
        }
        std::printf("longest frame: %.3f s\n", longest);
        return 0;
    }
    // The centre needs a projection at the chosen scale.
    scene.setView(NavPoint{}, scale, QSize(width, height));
    const NavPoint at = centre ? *centre : scene.dataCentre();
    scene.setView(at, scale, QSize(width, height));
    QImage image = scene.render();
    for (const QString& warning : scene.warnings())
        std::fprintf(stderr, "render-chart: warning: %s\n", qPrintable(warning));
    for (int i = 0; i < redraws; ++i)
        redraw(scene, image, zoom);
    if (stripRows > 0) {
        const int rows = std::min(stripRows, height);
        drawPanStrip(scene, image, rows, std::clamp(stripAt, 0, height - rows));
    }

    QSaveFile file(QString::fromStdString(output));
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        std::fprintf(stderr, "render-chart: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s: %dx%d at 1:%d centred on %.5f,%.5f\n", output.c_str(), width, height, scale, at.y, at.x);
    return 0;
}
