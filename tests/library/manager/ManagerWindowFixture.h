#pragma once
// A chart library over the real S-57 model and raster reader: the ECDIS Chart 1 exchange set
// and a raster folder of tests/data/kap, a projection, a chart view that records its scrolls
// and a clock the test moves. Catalogs are removed at the end (the raster model is shared).

#include "library/ChartManagerOutlineModel.h"
#include "support/TestSupport.h"

#include "ChartLibraryRig.h"

#include <gtest/gtest.h>

namespace marlix::test {

class ManagerWindowFixture : public ::testing::Test, protected ChartLibrary {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Before the test's own members go, as they may hold the controller.
    void TearDown() override { removeCatalogs(); }
    // Adds the exchange set and the raster folder.
    void addBoth()
    {
        ASSERT_TRUE(controller.addCatalogWithPath(dataPath("ecdis-chart1/ENC_ROOT"), "ECDIS Chart 1", false));
        ASSERT_TRUE(controller.addFolderWithPaths({dataPath("kap")}, "Raster kap", false));
    }
    std::shared_ptr<OldCatalog> catalogNamed(const QString& name) const
    {
        for (const auto& c : model.catalogs())
            if (c->name() == name)
                return c;
        return nullptr;
    }
    std::shared_ptr<OldCatalog> ecdis() const { return catalogNamed("ECDIS Chart 1"); }
    std::shared_ptr<OldCatalog> raster() const { return catalogNamed("Raster kap"); }
    // Shows the chart around a position (degrees) and runs the loading thread's turns until
    // nothing more is loaded; answers how many cells are loaded.
    std::size_t loadAround(double longitude, double latitude)
    {
        const NavPoint centre = projection->mercatorPositionToPoint({longitude, latitude});
        view.rect = QRectF(centre.x - 400, centre.y - 300, 800, 600);
        for (int i = 0; i < 20; ++i) {
            const std::size_t before = charts.order().size();
            controller.setCheckForCharts();
            controller.loadingCycle();
            if (i > 0 && charts.order().size() == before)
                break;
        }
        return charts.order().size();
    }

    // A loaded cell with named objects.
    std::shared_ptr<S57CatalogRecord> namedCell() const
    {
        for (const auto& cell : charts.order())
            if (!cell->s57CatalogRecord()->s57ObjectsWithName().empty())
                return cell->s57CatalogRecord();
        return nullptr;
    }
};

} // namespace marlix::test
