// libFuzzer target: one view of the chart picture, drawn as the chart window draws it (aliased,
// in bands), whose set, centre, scale and palette the input chooses. A frame must end within a
// bound of processor time far above what any view takes: a line that a projection puts millions
// of pixels off the device, stroked whole, took minutes and froze the window.
//
// Input bytes (missing bytes read as 0):
//   0      the fixture set (the bundled sample, ECDIS Chart 1, US4MD81M with its updates, the
//          US1AK90M set to the 180th meridian, the S-58 cell across it)
//   1      the scale step of the palette
//   2      the palette: day, dusk or night
//   3      where: on the cells, just beside them, on the far side of the world, or anywhere
//   4..7   on or beside the cells: an offset of up to a view either way; anywhere: the
//          longitude and latitude themselves
//   8..9   the view's width and height, 1..1024 points in steps of 4
//
// It needs the chart picture over Qt, so it is built only in the test trees (as the regression
// program fuzz_view_tour_regression over corpus/fuzz_view_tour/); the clang fuzz tree has no Qt.

#include "tools/render-chart/RenderChartScene.h"
#include "tools/render-chart/ViewTour.h"

#include "charts/s52/S52Render.h"
#include "chartwindow/ChartSettingsController.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

using namespace marlix;

namespace {

// Processor seconds of the whole process (the bands draw on other threads) that no frame
// reaches, in the sanitizer tree on a loaded machine; the tour's frames take milliseconds to a
// few tenths.
constexpr double kFrameBound = 5.0;

const char* const kSets[] = {
    MARLIX_SOURCE_DIR "/resources/samples/ENC_ROOT/CATALOG.031",
    MARLIX_SOURCE_DIR "/tests/data/ecdis-chart1/ENC_ROOT/CATALOG.031",
    MARLIX_SHARED_TESTDATA "/s57/US4MD81M/US4MD81M.000",
    MARLIX_SOURCE_DIR "/tests/data/s57/US1AK90M_ENC_ROOT/CATALOG.031",
    MARLIX_SOURCE_DIR "/tests/data/s58/AA3MSPAN/AA3MSPAN.000",
};
constexpr std::size_t kSetCount = sizeof kSets / sizeof kSets[0];

// One scene at a time (the charts model is shared): kept while inputs draw the same set.
std::unique_ptr<RenderChartScene> scene;
std::size_t sceneSet = kSetCount;

RenderChartScene* sceneFor(std::size_t set)
{
    if (set == sceneSet)
        return scene.get();
    scene.reset();
    sceneSet = set;
    if (!QFileInfo::exists(QString::fromUtf8(kSets[set]))) {
        std::fprintf(stderr, "fuzz_view_tour: %s is missing\n", kSets[set]);
        std::abort();
    }
    scene = std::make_unique<RenderChartScene>();
    QString error;
    if (!scene->load(QString::fromUtf8(kSets[set]), &error)) {
        std::fprintf(stderr, "fuzz_view_tour: %s: %s\n", kSets[set], qPrintable(error));
        std::abort();
    }
    scene->setAntialiased(false);
    return scene.get();
}

double signedUnit(std::uint8_t b)
{
    return (double(b) - 127.5) / 127.5;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    // The scene leaves before the application does (handlers run before earlier statics end).
    std::atexit([] { scene.reset(); });
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto at = [&](std::size_t i) -> std::uint8_t { return i < size ? data[i] : 0; };
    RenderChartScene& s = *sceneFor(at(0) % kSetCount);
    const auto& scales = ChartSettingsController::kScales;
    const int scale = scales[at(1) % scales.size()];
    const int table = int(S52Render::day) + at(2) % 3;
    const QSize viewSize(1 + (at(8) % 256) * 4, 1 + (at(9) % 256) * 4);

    // The tour's own centres at this scale (on, beside, far side), or a place anywhere.
    s.setView(NavPoint{}, scale, viewSize);
    const std::vector<TourView> tour = tourViews(s, {scale});
    TourView view{tour.front().centre, scale, table, "fuzz"};
    const int where = at(3) % 4;
    if (where < 3) {
        // The tour lists on, beside and far side first (by day).
        view.centre = tour[std::size_t(where)].centre;
        const double degreesPerView = double(viewSize.width()) * scale / 2835.0 / 111000.0;
        view.centre.x += signedUnit(at(4)) * degreesPerView;
        view.centre.y = std::clamp(view.centre.y + signedUnit(at(5)) * degreesPerView, -85.0, 85.0);
    } else {
        view.centre = NavPoint{signedUnit(at(4)) * 180.0, signedUnit(at(5)) * 85.0};
    }

    const double seconds = drawTourView(s, view, viewSize);
    if (seconds >= kFrameBound) {
        std::fprintf(stderr, "fuzz_view_tour: a frame took %.1f s: %s %s\n", seconds, kSets[sceneSet],
                     qPrintable(view.describe(viewSize)));
        std::abort();
    }
    return 0;
}
