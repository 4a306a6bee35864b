#pragma once
// The engine tests' common ground: a charts library of the test's own whose catalogues the
// librarian loads, and a fixture holding the shipped presentation library (restored after), an
// atlas whose work runs on a stepped executor, and the pump that drains it.

#include "SteppedExecutor.h"
#include "engine/data/S52.h"
#include "engine/render/Atlas.h"
#include "engine/render/Librarian.h"
#include "library/ChartManagerModel.h"
#include "library/OldCatalog.h"
#include "platform/MainQueue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace marlix::test {

// A chart-library list of its own file, as the chart manager keeps it.
struct Library {
    QTemporaryDir dir;
    ChartManagerModel model{dir.filePath("MarlixCharts.plist")};
    std::shared_ptr<OldCatalog> add(const QString& path, bool visible = true)
    {
        auto catalog = OldCatalog::catalog();
        catalog->setPath(path);
        catalog->setName(path);
        catalog->setVisible(visible);
        EXPECT_TRUE(model.addCatalog(catalog));
        return catalog;
    }
    void reload() { Librarian::reloadCatalogs(model.catalogs()); }
};

class EngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        before_ = S52::shared();
        if (!before_ || before_->symbols().size() != 532u)
            S52::loadShared();
        atlas_ = Atlas::make({executor_, &report_, nullptr});
    }
    void TearDown() override
    {
        Librarian::reloadCatalogs({});
        S52::setShared(before_);
    }
    // Runs the queued work and then the main queue until neither has anything left.
    void pump()
    {
        while (executor_->step() || MainQueue::drain() > 0) {
        }
    }

    std::shared_ptr<const S52> before_;
    std::shared_ptr<SteppedExecutor> executor_ = std::make_shared<SteppedExecutor>();
    std::ostringstream report_;
    std::shared_ptr<Atlas> atlas_;
};

} // namespace marlix::test
