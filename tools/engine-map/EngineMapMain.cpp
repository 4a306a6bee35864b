// engine-map: opens a window that shows S-57 charts through the second engine's map view.
//
//   engine-map PATH [--center LAT,LON] [--scale N] [--size WxH]
//
// PATH is an exchange set's CATALOG.031 or the folder holding it; it becomes the one catalog of
// a private chart-library list, and the engine's index is built from it. Without --center the
// view is centred on the base cells; without --scale the tallest base cell is one metre tall on
// paper. "+" and "-" zoom, the scroll bars pan, a click prints the features under it and shows
// them in the inspector. MARLIX_QUIT_AFTER_MS=ms quits after that long (screenshots).

#include "engine/data/S52.h"
#include "engine/render/Librarian.h"
#include "library/ChartManagerModel.h"
#include "library/OldCatalog.h"
#include "platform/Format.h"
#include "platform/MainQueue.h"
#include "platform/ThreadRegistry.h"
#include "tools/engine-map/EngineMapWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace marlix;

namespace {

int usage(const char* why)
{
    if (why)
        std::fprintf(stderr, "engine-map: %s\n", why);
    std::fprintf(stderr, "usage: engine-map PATH [--center LAT,LON] [--scale N] [--size WxH]\n");
    return 2;
}

bool parsePair(const std::string& text, char separator, double& a, double& b)
{
    const size_t at = text.find(separator);
    return at != std::string::npos && parseDouble(std::string_view(text).substr(0, at), a)
           && parseDouble(std::string_view(text).substr(at + 1), b);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());

    QString path;
    std::optional<QPointF> center;
    int scale = 0;
    int width = 1280;
    int height = 800;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--center" && hasValue) {
            double lat = 0, lon = 0;
            if (!parsePair(argv[++i], ',', lat, lon) || lat < -85 || lat > 85 || lon < -180 || lon > 180)
                return usage("--center wants LAT,LON in degrees");
            center = QPointF(lon, lat);
        } else if (arg == "--scale" && hasValue) {
            long long value = 0;
            if (!parseInt(argv[++i], value) || value < 100 || value > 100000000)
                return usage("--scale wants a denominator from 100 to 100000000");
            scale = static_cast<int>(value);
        } else if (arg == "--size" && hasValue) {
            double w = 0, h = 0;
            if (!parsePair(argv[++i], 'x', w, h) || w < 200 || h < 200 || w > 8192 || h > 8192)
                return usage("--size wants WxH, each 200 to 8192");
            width = static_cast<int>(w);
            height = static_cast<int>(h);
        } else if (!arg.empty() && arg[0] != '-' && path.isEmpty()) {
            path = QString::fromLocal8Bit(arg.c_str());
        } else {
            return usage(("unknown argument " + arg).c_str());
        }
    }
    if (path.isEmpty())
        return usage("PATH is missing");
    QFileInfo info(path);
    if (info.isDir())
        info = QFileInfo(QDir(path).filePath(QStringLiteral("CATALOG.031")));
    if (!info.isFile()) {
        std::fprintf(stderr, "engine-map: no exchange-set catalogue at %s\n", qPrintable(info.filePath()));
        return 1;
    }

    S52::loadShared();
    QTemporaryDir libraryDir;
    if (!libraryDir.isValid()) {
        std::fprintf(stderr, "engine-map: cannot make a temporary folder for the chart list\n");
        return 1;
    }
    ChartManagerModel library(libraryDir.filePath(QStringLiteral("MarlixCharts.plist")));
    auto catalog = OldCatalog::catalog();
    catalog->setPath(info.absoluteFilePath());
    catalog->setName(info.absoluteFilePath());
    catalog->setVisible(true);
    library.addCatalog(catalog);
    Librarian::reloadCatalogs(library.catalogs());

    std::vector<GeoRect> extents;
    double tallest = 0;
    for (const ChartHeaderRef& header : Librarian::chartHeaderIndex()->headers()) {
        if (!header || header->version() != 0)
            continue;
        extents.push_back(header->extent());
        tallest = std::max(tallest, header->height());
    }
    if (extents.empty()) {
        std::fprintf(stderr, "engine-map: no base cells in %s\n", qPrintable(info.filePath()));
        return 1;
    }
    if (scale == 0)
        scale = static_cast<int>(std::clamp(tallest * 1609.344, 100.0, 100000000.0));
    if (!center)
        center = GeoRect::unionRect(extents).center();

    EngineMapWindow window;
    window.resize(width, height);
    window.show();
    window.setScale(scale);
    window.centerOn(*center);

    bool ok = false;
    const int quitAfter = qEnvironmentVariableIntValue("MARLIX_QUIT_AFTER_MS", &ok);
    if (ok && quitAfter > 0)
        QTimer::singleShot(quitAfter, &application, &QApplication::quit);
    const int result = application.exec();
    // Renders still running finish; what is queued is dropped.
    MainQueue::setQuitting(true);
    ThreadRegistry::shared().stopAll(std::chrono::seconds(5));
    return result;
}
