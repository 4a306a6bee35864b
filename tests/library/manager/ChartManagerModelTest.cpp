// The chart library list: its file, adding without duplicates, the outline rows and the
// show/hide switch.

#include "library/ChartManagerModel.h"

#include "core/Alert.h"
#include "library/ChartManagerController.h"
#include "library/OldCatalog.h"
#include "platform/Process.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace marlix {
namespace {

// Checks the chart library list of ChartManagerModel from two sides: the property list it saves
// and loads, and what it answers in memory after adds, removals, renames and hiding. The fixture
// gives a test a temporary directory for both the plist and the folders and catalog files its
// entries point at, so a path exists unless the test wants it missing. Tests of the file read it
// into a separate model or with a plain plist reader, so nothing passes from memory alone. Tests
// of the order run the same steps through the model and through a simple reference list, then
// compare the two.
class ChartManagerModelTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString makeFolder(const QString& name)
    {
        QDir(dir.path()).mkpath(name);
        return dir.filePath(name);
    }
    // Opening a QFile for writing does not create missing parent folders, so they are made first.
    // The file stays empty and is closed when f goes out of scope.
    QString makeFile(const QString& name)
    {
        QDir(dir.path()).mkpath(QFileInfo(name).path());
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return dir.filePath(name);
    }
    // A name left out is a null QString and falls back to the path.
    std::shared_ptr<OldCatalog> catalog(const QString& path, const QString& name = QString())
    {
        auto c = OldCatalog::catalog();
        c->setPath(path);
        c->setName(name.isNull() ? path : name);
        return c;
    }
    // The Preferences folder is not created here, so a save that succeeds has had to make it.
    QString file() const { return dir.filePath("Preferences/MarlixCharts.plist"); }

    QTemporaryDir dir;
};

TEST_F(ChartManagerModelTest, TheFileKeepsEveryEntryUnderConsecutiveKeys)
{
    const QString a = makeFile("a/CATALOG.031"), b = makeFolder("rasters"), c = makeFile("c/CATALOG.031");
    {
        ChartManagerModel model(file());
        auto first = catalog(a, "Harbour");
        first->setKELV("K-1");
        ASSERT_TRUE(model.addCatalog(first));
        // The list itself accepts an entry without a path; only the saved file leaves it out. It
        // sits between two good entries, so a key taken from the list position would show up as a
        // gap.
        ASSERT_TRUE(model.addCatalog(catalog(QString())));  // no path: not written
        auto hidden = catalog(b, "Rasters");
        hidden->setVisible(false);
        ASSERT_TRUE(model.addCatalog(hidden));
        ASSERT_TRUE(model.addCatalog(catalog(c, "Coast")));
        ASSERT_TRUE(model.save());
    }
    QVariant root;
    ASSERT_TRUE(PropertyList::readFile(file(), root));
    const QVariantMap map = root.toMap();
    EXPECT_EQ(map.keys(), (QStringList{"0", "1", "2"})) << "the entry without a path leaves no gap";
    // Comparing the whole dictionary also fails on an extra key, not just on a wrong value.
    EXPECT_EQ(map["0"].toMap(), (QVariantMap{{"path", a}, {"hidden", qint64(0)}, {"name", "Harbour"}, {"kelv", "K-1"}}));
    EXPECT_EQ(map["1"].toMap()["hidden"], QVariant(qint64(1)));

    // A peer reads the file too.
    const ProcessResult peer = Process::run("plistutil", {"-i", file(), "-f", "xml", "-o", "-"}, {});
    // A machine without the tool skips this check quietly, but with CI set to "true" its absence
    // is a failure, so the check cannot drop out there unnoticed.
    if (peer.started)
        EXPECT_TRUE(peer.exitCode == 0 && peer.output.contains("Harbour")) << peer.errorOutput.toStdString();
    else if (qEnvironmentVariable("CI") == "true")
        ADD_FAILURE() << "plistutil missing";

    ChartManagerModel reread(file());
    reread.load();
    // Four entries were added and three come back, the one without a path being lost on the way
    // through the file.
    ASSERT_EQ(reread.count(), 3);
    const auto list = reread.catalogs();
    EXPECT_EQ(list[0]->kelv(), "K-1");
    EXPECT_FALSE(list[1]->isVisible());
    EXPECT_EQ(list[2]->name(), "Coast");
}

// A folder name may hold a control character, which the XML file cannot carry: that one entry
// is left out, and the rest of the library is still saved.
TEST_F(ChartManagerModelTest, AnEntryTheFileCannotCarryDoesNotStopTheSave)
{
    const QString odd = makeFolder(QStringLiteral("odd\x01rasters")), a = makeFile("a/CATALOG.031");
    ChartManagerModel model(file());
    ASSERT_TRUE(model.addCatalog(catalog(odd, "Odd")));
    ASSERT_TRUE(model.addCatalog(catalog(a, "Harbour")));
    // Here the path is plain and the control character is in the name, while the first entry has
    // it in the path. Either one must drop the entry, which leaves one of three after the save.
    auto named = catalog(makeFolder("rasters"), QStringLiteral("Bell\x07"));
    ASSERT_TRUE(model.addCatalog(named));
    ASSERT_TRUE(model.save());

    ChartManagerModel reread(file());
    reread.load();
    ASSERT_EQ(reread.count(), 1);
    EXPECT_EQ(reread.catalogs()[0]->name(), "Harbour");
}

TEST_F(ChartManagerModelTest, LoadingReadsEveryNumberedEntryInOrderAndKeepsWhatIsNotThere)
{
    const QString a = makeFile("a/CATALOG.031"), b = makeFile("b/CATALOG.031"), c = makeFile("c/CATALOG.031");
    // QVariantMap sorts its keys as text, so "10" stands before "2" in the map. The load has to
    // order them as numbers and take 0, 2, 3, 10. The entry under "01" shares its path with "10"
    // but has another name, so the name found at the end of the list tells which of them was read.
    QVariantMap root{
        {"0", QVariantMap{{"path", a}, {"hidden", qint64(0)}, {"name", "A"}}},
        {"2", QVariantMap{{"path", b}}},                                 // after a gap; no name, no hidden
        {"10", QVariantMap{{"path", c}, {"hidden", qint64(1)}, {"name", "C"}}},
        {"3", QVariantMap{{"path", dir.filePath("gone/CATALOG.031")}}},   // no longer there
        {"01", QVariantMap{{"path", c}, {"name", "not a key"}}},
        {"x", QVariantMap{{"path", c}}},
        {"4", QString("not an entry")},
    };
    // The test writes the file itself, before any save could have made the folder.
    QDir().mkpath(QFileInfo(file()).path());
    ASSERT_TRUE(PropertyList::writeFile(file(), root));
    ChartManagerModel model(file());
    model.load();
    const auto list = model.catalogs();
    // Seven keys give four entries: "01" and "x" are not accepted as numbers, and the value under
    // "4" is not a dictionary.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]->name(), "A");
    EXPECT_EQ(list[1]->name(), b) << "a missing name is the path";
    EXPECT_TRUE(list[1]->isVisible()) << "a missing hidden is shown";
    // Not there now (a drive unplugged): kept in its place, marked, as it was.
    EXPECT_EQ(list[2]->path(), dir.filePath("gone/CATALOG.031"));
    EXPECT_TRUE(list[2]->absent());
    for (const std::size_t there : {0u, 1u, 3u})
        EXPECT_FALSE(list[there]->absent()) << there;
    EXPECT_EQ(list[3]->name(), "C") << "\"10\" comes after \"2\"";
    EXPECT_FALSE(list[3]->isVisible());

    // Read again (the chart manager's start-up does): nothing is listed twice.
    model.load();
    EXPECT_EQ(model.count(), 4);

    // Damaged or missing files leave the list alone.
    QFile damaged(file());
    // The text breaks off after a key, so it cannot be parsed. The load must then keep the four
    // entries already listed instead of clearing them first.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("<?xml version=\"1.0\"?><plist><dict><key>0</key>");
    damaged.close();
    model.load();
    EXPECT_EQ(model.count(), 4);
    ChartManagerModel fresh(dir.filePath("none.plist"));
    fresh.load();
    EXPECT_EQ(fresh.count(), 0);
}

TEST_F(ChartManagerModelTest, APathIsListedOnceWhateverItsLetterCase)
{
    ChartManagerModel model(file());
    const QString path = makeFile("Set/CATALOG.031");
    ASSERT_TRUE(model.addCatalog(catalog(path, "b")));
    // The whole path is lowered, the temporary directory's part included. On a case-sensitive file
    // system it may name nothing, yet it is refused, because the text of the path decides.
    EXPECT_FALSE(model.addCatalog(catalog(path.toLower(), "a")));
    EXPECT_EQ(model.count(), 1);
    ASSERT_TRUE(model.addCatalog(catalog(makeFile("z/CATALOG.031"), "a")));
    const auto sorted = model.catalogsArraySortedAlphabetically();
    EXPECT_EQ(sorted.front()->name(), "a");
    // The last entry added is the one named "a". Once it is "c" the names are "b" and "c", so "b"
    // must lead after the new sort.
    model.catalogs().back()->setName("c");
    model.reloadSortedCatalogsArray();
    EXPECT_EQ(model.catalogsArraySortedAlphabetically().front()->name(), "b");
}

// The list as it was kept before the look-up by path: every path compared on each add, the
// whole list sorted again after each change. What the model answers must not differ from it.
struct WalkedAndResortedList {
    std::vector<std::shared_ptr<OldCatalog>> list;
    std::vector<std::shared_ptr<OldCatalog>> sorted;
    void resort()
    {
        sorted = list;
        // The sort must be stable so that equal names stay in the order they were added. Names
        // compare with case, unlike the paths in add().
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return a->name().compare(b->name(), Qt::CaseSensitive) < 0;
        });
    }
    bool add(const std::shared_ptr<OldCatalog>& c)
    {
        for (const auto& listed : list)
            if (listed->path().compare(c->path(), Qt::CaseInsensitive) == 0)
                return false;
        list.push_back(c);
        resort();
        return true;
    }
    void remove(const std::shared_ptr<OldCatalog>& c)
    {
        // Erases by pointer, not by path, so removing a catalog that was refused or is already
        // gone changes nothing.
        std::erase(list, c);
        resort();
    }
};

// One step: add (path, name), remove the catalog added as step `index`, or rename it and sort again.
struct ListStep {
    enum Kind { Add, Remove, Rename } kind;
    QString path;
    QString name;
    // Counts all steps, not just the adds, and must point at an Add step. Adds leave it at -1 and
    // it is not read for them.
    int index = -1;
};

// Plays the steps on the model and on the reference. The result of each add is compared at once,
// the two lists only after the last step.
void expectSameAsWalkedAndResorted(const char* label, const std::vector<ListStep>& steps)
{
    SCOPED_TRACE(label);
    ChartManagerModel model(QStringLiteral("/nonexistent/charts.plist"));
    WalkedAndResortedList reference;
    std::vector<std::shared_ptr<OldCatalog>> made;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const ListStep& step = steps[i];
        if (step.kind == ListStep::Add) {
            auto c = OldCatalog::catalog();
            c->setPath(step.path);
            c->setName(step.name);
            // Kept even when the add is refused, so a later step can also target a catalog that
            // was never listed.
            made.push_back(c);
            EXPECT_EQ(model.addCatalog(c), reference.add(c)) << "step " << i << ": " << step.path.toStdString();
            continue;
        }
        const std::shared_ptr<OldCatalog> target = made.at(std::size_t(step.index));
        // A placeholder keeps made at one element per step. Without it, every index after a
        // removal or rename would point at the wrong catalog.
        made.push_back(nullptr);
        if (step.kind == ListStep::Remove) {
            model.removeCatalog(target);
            reference.remove(target);
        } else {
            // Both lists share the catalog object, so one rename reaches both and each only has to
            // sort again.
            target->setName(step.name);
            model.reloadSortedCatalogsArray();
            reference.resort();
        }
    }
    // The elements are shared pointers, so equality means the same catalog objects in the same
    // order, not merely equal names.
    EXPECT_EQ(model.catalogs(), reference.list);
    EXPECT_EQ(model.catalogsArraySortedAlphabetically(), reference.sorted);
}

TEST(ChartManagerModelAdding, ListsSortsAndRefusesAsAWalkOfTheListDid)
{
    using S = ListStep;
    // Case-sensitive order goes by character code: HARBOUR, Harbour, harbor, harbour, Ärö, ärö.
    expectSameAsWalkedAndResorted("names differing only in case",
                                  {S{S::Add, "/c/4", "harbour"}, S{S::Add, "/c/1", "Harbour"}, S{S::Add, "/c/2", "HARBOUR"},
                                   S{S::Add, "/c/3", "harbor"}, S{S::Add, "/c/5", "Ärö"}, S{S::Add, "/c/6", "ärö"}});
    // Expected by path: /e/2, /e/6 (Bay), /e/1, /e/3, /e/4 (Coast), /e/5 (Dock).
    expectSameAsWalkedAndResorted("equal names keep the order they were added in",
                                  {S{S::Add, "/e/1", "Coast"}, S{S::Add, "/e/2", "Bay"}, S{S::Add, "/e/3", "Coast"},
                                   S{S::Add, "/e/4", "Coast"}, S{S::Add, "/e/5", "Dock"}, S{S::Add, "/e/6", "Bay"}});
    // The last letters are where a look-up key could disagree with a case-insensitive comparison:
    // lower-casing keeps Σ and ς apart, and upper-casing turns Straße into STRASSE. The
    // reference's comparison decides what is right.
    expectSameAsWalkedAndResorted(
        "a path listed in another case is refused",
        {S{S::Add, "/d/Set/CATALOG.031", "a"}, S{S::Add, "/d/SET/catalog.031", "b"}, S{S::Add, "/d/set/Catalog.031", "a"},
         S{S::Add, "/d/Ärö/CATALOG.031", "c"}, S{S::Add, "/d/äRÖ/catalog.031", "c"},
         S{S::Add, "/d/Straße", "s"}, S{S::Add, "/d/STRASSE", "s"}, S{S::Add, "/d/Σ", "g"}, S{S::Add, "/d/ς", "g"},
         S{S::Add, QString(), "no path"}, S{S::Add, QStringLiteral(""), "empty path"}});
    // Removing /r/B lets /r/b in. The second removal of step 0 finds nothing. /r/a is then
    // accepted, /r/A refused because of it, and /r/c follows the removal of /r/C. The list ends as
    // /r/b, /r/a, /r/c and sorts as /r/a, /r/b, /r/c.
    expectSameAsWalkedAndResorted(
        "removals between adds",
        {S{S::Add, "/r/A", "Port"}, S{S::Add, "/r/B", "Port"}, S{S::Add, "/r/C", "Anchorage"}, S{S::Remove, {}, {}, 1},
         S{S::Add, "/r/b", "Port"}, S{S::Remove, {}, {}, 0}, S{S::Remove, {}, {}, 0}, S{S::Add, "/r/a", "Anchorage"},
         S{S::Add, "/r/A", "Port"}, S{S::Remove, {}, {}, 2}, S{S::Add, "/r/c", "Port"}});
    // Step 2 becomes Approach and must stay ahead of /n/5, added later under that name. Renaming
    // step 0 to the name it already has moves nothing, and /N/2 is refused because /n/2 is listed.
    expectSameAsWalkedAndResorted("a rename sorted again, then more adds",
                                  {S{S::Add, "/n/1", "Bay"}, S{S::Add, "/n/2", "Coast"}, S{S::Add, "/n/3", "Bay"},
                                   S{S::Rename, {}, "Approach", 2}, S{S::Add, "/n/4", "Bay"}, S{S::Add, "/n/5", "Approach"},
                                   S{S::Rename, {}, "Bay", 0}, S{S::Add, "/N/2", "Zone"}, S{S::Add, "/n/6", "Bay"}});

    // A long mixed run over few names and paths, in every letter case, with removals.
    std::vector<ListStep> mixed;
    // A fixed seed makes each run take the same steps, so a failure can be repeated.
    std::uint32_t seed = 12345;
    // Returns a number from 0 to below - 1, so below must not be 0. Unsigned overflow wraps by
    // definition, and the lowest eight bits are dropped because in such a generator they repeat
    // soonest.
    const auto next = [&seed](std::uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    static const char* const names[] = {"Bay", "bay", "BAY", "Coast", "Harbour", "harbour", "Zone"};
    std::vector<int> addSteps;
    for (int i = 0; i < 600; ++i) {
        // The first step has to be an add, since there is nothing to target yet. After that about
        // one step in four changes an earlier catalog, which may already be removed or may have
        // been refused.
        if (!addSteps.empty() && next(4) == 0) {
            const int target = addSteps[next(std::uint32_t(addSteps.size()))];
            if (next(3) == 0)
                mixed.push_back(S{S::Rename, {}, QString::fromLatin1(names[next(7)]), target});
            else
                mixed.push_back(S{S::Remove, {}, {}, target});
            continue;
        }
        // Only forty different paths serve some 450 adds, so repeats in another letter case are
        // common, and removals let a path in again.
        QString path = QStringLiteral("/m/set%1/catalog.031").arg(next(40));
        for (qsizetype c = 0; c < path.size(); ++c)
            if (next(3) == 0)
                path[c] = path[c].toUpper();
        // Taken before the push, so it is the index the new Add step will have.
        addSteps.push_back(int(mixed.size()));
        mixed.push_back(S{S::Add, path, QString::fromLatin1(names[next(7)])});
    }
    expectSameAsWalkedAndResorted("a mixed run", mixed);
}

TEST_F(ChartManagerModelTest, CellTypeNamesFollowTheCompilationScale)
{
    // The cases sit on the edges of the ranges, whose upper ends are inclusive: 5000 is still
    // berthing and 5001 is harbour. A scale of 0 falls in the first range.
    const struct {
        int scale;
        const char* key;
    } cases[] = {{0, "NSBerthing"}, {5000, "NSBerthing"}, {5001, "NSHarbor"}, {50000, "NSHarbor"},
                 {50001, "NSApproach"}, {150001, "NSCoastal"}, {1500000, "NSGeneral"}, {1500001, "NSOverview"}};
    for (const auto& c : cases)
        EXPECT_EQ(ChartManagerModel::cellTypeForScale(c.scale), Alert::localizedStringWithKey(c.key)) << c.scale;
}

TEST_F(ChartManagerModelTest, HidingThroughTheOutlineUnloadsSavesAndEmptiesTheRow)
{
    ChartManagerModel model(file());
    ChartManagerController controller;
    controller.setModel(&model);
    model.setController(&controller);
    auto raster = catalog(makeFolder("rasters"), "R");
    ASSERT_TRUE(model.addCatalog(raster));
    const ChartLibraryItem row = raster;
    EXPECT_EQ(model.objectValue("status", row).toString(), ChartManagerModel::objectForVisible(true, true));

    // The change goes through the outline's own setter, as an edit of the status column, so the
    // save checked below has to come from that call.
    model.setObjectValue(ChartManagerModel::objectForVisible(false, true), "status", row);
    EXPECT_FALSE(raster->isVisible());
    EXPECT_TRUE(QFileInfo::exists(file())) << "hiding writes the file at once";
    EXPECT_EQ(model.count(row), 0);
    EXPECT_FALSE(model.isItemExpandable(row));
    EXPECT_FALSE(model.updateVisibilityToVisible(false, {raster})) << "no change, no save";

    // Renaming changes memory only.
    QFile::remove(file());
    raster->setName("renamed");
    model.reloadSortedCatalogsArray();
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_EQ(model.objectValue("value", row).toString(), "renamed");
    EXPECT_FALSE(model.objectValue("revision", row).isValid());
}

} // namespace
} // namespace marlix
