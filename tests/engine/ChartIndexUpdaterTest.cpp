// The chart index kept up to date on a thread of its own: the same index as the main thread's
// build from the library's list, a rebuild only when a catalogue file changed, requests folded
// into the latest while a build runs, and a quit during a build that leaves the index whole.

#include "EngineFixtures.h"
#include "charts/s57/S57CatalogRecord.h"
#include "engine/render/Librarian.h"
#include "library/ChartIndexUpdater.h"
#include "library/OldCatalog.h"
#include "platform/ThreadRegistry.h"
#include "support/SyntheticCatalogue.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <tuple>
#include <vector>

namespace marlix::test::chart_index_updater_test {
namespace {

// What a reader of the index sees: every header in order, with what tiles ask of it.
using Entry = std::tuple<QString, double, double, double, double, unsigned, std::string>;
std::vector<Entry> entries(const ChartHeaderIndex& index)
{
    std::vector<Entry> out;
    for (const ChartHeaderRef& h : index.headers())
        out.emplace_back(h->key(), h->extent().x, h->extent().y, h->extent().width, h->extent().height, h->version(),
                         h->record()->path());
    return out;
}

// The shown catalogs' paths in list order, as the program hands them over.
QStringList shownPaths(const Library& library)
{
    QStringList paths;
    for (const auto& catalog : library.model.catalogs())
        if (catalog->isVisible() && !catalog->path().isEmpty())
            paths << catalog->path();
    return paths;
}

bool indexOf(const QStringList& paths, std::stop_token stop) { return Librarian::reloadCatalogPaths(paths, stop); }

class ChartIndexUpdaterTest : public testing::Test {
protected:
    void TearDown() override { Librarian::reloadCatalogs({}); }
    QString set(const char* name, std::vector<CatalogueEntry> list)
    {
        return QString::fromStdString(writeCatalogue(dir.filePath(name).toStdString(), list));
    }
    QTemporaryDir dir;
};

TEST_F(ChartIndexUpdaterTest, SameIndexAsTheMainThreadAndRebuiltOnlyWhenAFileChanged)
{
    Library library;
    library.add(set("first", {{"B.000", 10, 10, 10.5, 10.5}, {"A.000", 10, 10, 10.5, 10.5}, {"A.001", 9, 9, 12, 12}}));
    library.add(set("hidden", {{"C.000", 30, 30, 30.5, 30.5}}), false);
    const QString second = set("second", {{"A.000", 40, 40, 40.5, 40.5}, {"D.000", 1, 1, 2, 2}});
    library.add(second);
    library.add(dir.filePath("gone/CATALOG.031"));
    library.reload();
    const std::vector<Entry> onMain = entries(*Librarian::chartHeaderIndex());
    ASSERT_EQ(onMain.size(), 4u);

    Librarian::reloadCatalogs({});
    ChartIndexUpdater updater(&indexOf);
    updater.request(shownPaths(library));
    updater.waitServed();
    EXPECT_EQ(entries(*Librarian::chartHeaderIndex()), onMain);
    EXPECT_EQ(updater.builds(), 1);

    // The same files again: nothing rebuilt, the published index kept.
    const auto published = Librarian::chartHeaderIndex();
    updater.request(shownPaths(library));
    updater.waitServed();
    EXPECT_EQ(updater.builds(), 1);
    EXPECT_EQ(Librarian::chartHeaderIndex(), published);

    // A catalogue rewritten in place (an update installed) is read again.
    ASSERT_EQ(set("second", {{"A.000", 40, 40, 40.5, 40.5}, {"D.000", 1, 1, 2, 2}, {"E.000", 5, 5, 6, 6}}), second);
    updater.request(shownPaths(library));
    updater.waitServed();
    EXPECT_EQ(updater.builds(), 2);
    EXPECT_TRUE(Librarian::chartHeaderIndex()->find("E.000"));
}

// A build held until the test lets it go; it tells when it has begun.
struct HeldBuild {
    std::mutex lock;
    std::condition_variable_any released;
    bool go = false;
    std::vector<QStringList> built;
    std::promise<void> begun;

    bool operator()(const QStringList& paths, std::stop_token stop)
    {
        std::unique_lock guard(lock);
        if (built.empty())
            begun.set_value();
        released.wait(guard, stop, [this] { return go; });
        if (stop.stop_requested())
            return false;
        built.push_back(paths);
        return true;
    }
    void release()
    {
        {
            std::lock_guard guard(lock);
            go = true;
        }
        released.notify_all();
    }
};

TEST_F(ChartIndexUpdaterTest, RequestsDuringABuildFoldIntoTheLatest)
{
    HeldBuild held;
    ChartIndexUpdater updater([&held](const QStringList& paths, std::stop_token stop) { return held(paths, stop); });
    updater.request({"a"});
    held.begun.get_future().wait();
    updater.request({"b"});
    updater.request({"c"});
    held.release();
    updater.waitServed();
    std::lock_guard guard(held.lock);
    EXPECT_EQ(held.built, (std::vector<QStringList>{{"a"}, {"c"}}));
}

TEST_F(ChartIndexUpdaterTest, QuitDuringABuildLeavesThePreviousIndexWhole)
{
    Library library;
    library.add(set("first", {{"A.000", 10, 10, 10.5, 10.5}}));
    library.reload();
    const auto before = Librarian::chartHeaderIndex();

    HeldBuild held;
    auto updater = std::make_unique<ChartIndexUpdater>([&held](const QStringList& paths, std::stop_token stop) {
        // Given up as the real build is: nothing published.
        return held(paths, stop) && Librarian::reloadCatalogPaths(paths, stop);
    });
    updater->request({set("second", {{"B.000", 1, 1, 2, 2}})});
    held.begun.get_future().wait();
    updater.reset();

    EXPECT_EQ(Librarian::chartHeaderIndex(), before);
    EXPECT_TRUE(held.built.empty());
    const auto live = ThreadRegistry::shared().liveThreads();
    EXPECT_EQ(std::count(live.begin(), live.end(), "Chart index"), 0);
    // Stopped with a stop asked first, the real build publishes nothing either.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(Librarian::reloadCatalogPaths({library.model.catalogs().front()->path()}, stopped.get_token()));
    EXPECT_EQ(Librarian::chartHeaderIndex(), before);
}

} // namespace
} // namespace marlix::test::chart_index_updater_test
