// The chart manager's reload reaches the second engine's chart index through the link the
// composition root makes (the index is rebuilt off the main thread).

#include "FoundationFixtures.h"
#include "app/MainInterface.h"
#include "engine/render/Librarian.h"
#include "library/ChartManagerController.h"
#include "library/ChartManagerModel.h"
#include "library/OldCatalog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace marlix;
using namespace marlix::test;

TEST(EngineIndexFromTheApp, AReloadOfTheChartListRebuildsTheIndex)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    ChartManagerController* manager = ui.outlets().chartManagerController;
    ChartManagerModel* model = manager->model();
    ASSERT_NE(model, nullptr);
    manager->stopLoadingThread();

    auto catalog = OldCatalog::catalog();
    catalog->setPath(dataPath("s57/US1AK90M_ENC_ROOT/CATALOG.031"));
    ASSERT_TRUE(model->addCatalog(catalog));
    manager->reloadCharts();
    ui.waitChartIndex();
    EXPECT_TRUE(Librarian::chartHeadersLoaded());
    EXPECT_TRUE(Librarian::chartHeaderIndex()->find("US1AK90M.000"));

    model->removeCatalog(catalog);
    manager->reloadCharts();
    ui.waitChartIndex();
    EXPECT_FALSE(Librarian::chartHeaderIndex()->find("US1AK90M.000"));
}
