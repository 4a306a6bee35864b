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
#include "platform/MainQueue.h"
#include "platform/ThreadRegistry.h"
#include "tools/ViewArguments.h"
#include "tools/engine-map/EngineMapWindow.h"
#include "tools/ToolHelp.h"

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

const char kUsage[] = "usage: engine-map PATH [--center LAT,LON] [--scale N] [--size WxH]";

int usage(const char* why)
{
    if (why)
        std::fprintf(stderr, "engine-map: %s\n", why);
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (marlix::tools::helpAsked(argc, argv, kUsage))
        return 0;
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());

    QString path;
    tools::ViewArguments view;
    view.width = 1280;
    view.height = 800;
    view.minimumSide = 200;
    view.maximumSide = 8192;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string why;
        const tools::ViewArgument taken = tools::takeViewArgument(argc, argv, i, view, why);
        if (taken == tools::ViewArgument::bad)
            return usage(why.c_str());
        if (taken == tools::ViewArgument::taken)
            continue;
        if (!arg.empty() && arg[0] != '-' && path.isEmpty()) {
            path = QString::fromLocal8Bit(arg.c_str());
        } else {
            return usage(("unknown argument " + arg).c_str());
        }
    }
    if (path.isEmpty())
        return usage("PATH is missing");
    std::optional<QPointF> center;
    if (view.lonLat)
        center = QPointF(view.lonLat->first, view.lonLat->second);
    int scale = view.scale;
    const int width = view.width;
    const int height = view.height;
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
