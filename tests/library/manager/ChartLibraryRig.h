#pragma once
// A chart library over the real S-57 reader: a projection, a chart view that records its
// scrolls and a clock the test moves, wired as the program wires them. Catalogs are removed at
// the end (the raster model is shared).

#include "charts/s57/S57ChartsModel.h"
#include "charts/s57/S57ObjectsModel.h"
#include "library/ChartManagerController.h"
#include "library/ChartManagerModel.h"
#include "library/OldCatalog.h"
#include "library/S57ChartsModelLibrary.h"

#include "LibraryFakes.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <filesystem>
#include <memory>

namespace marlix::test {

struct ChartLibrary {
    ChartLibrary()
    {
        // Cells get their readable objects, as at the program's start.
        S57ObjectsModel::install();
        charts.setScale(50000);
        library.setProjection(projection.get());
        controller.setModel(&model);
        controller.setS57Model(&library);
        controller.setS57Controller(projection.get());
        controller.setClock(&clock);
        controller.setScrollView(&view);
    }
    ~ChartLibrary() { removeCatalogs(); }
    ChartLibrary(const ChartLibrary&) = delete;
    ChartLibrary& operator=(const ChartLibrary&) = delete;

    // A fresh copy of a folder of the test data (an exchange set) in the rig's folder.
    QString copyOfData(const QString& data, const QString& name)
    {
        const std::filesystem::path to = std::filesystem::path(dir.filePath(name).toStdString());
        std::filesystem::copy(dataPath(data).toStdString(), to, std::filesystem::copy_options::recursive);
        return QString::fromStdString(to.string());
    }

    void removeCatalogs()
    {
        for (const auto& catalog : model.catalogs()) {
            catalog->setLoading(false);
            controller.removeCatalog(catalog);
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<S57Controller> projection = makeProjection();
    S57ChartsModel charts;
    S57ChartsModelLibrary library{&charts};
    ChartManagerModel model{dir.filePath("Preferences/MarlixCharts.plist")};
    FakeView view;
    ManualClock clock;
    ChartManagerController controller;
};

} // namespace marlix::test
