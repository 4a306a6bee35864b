// The older chart helpers: the chart library's list file updated by OldChartManager (read back
// by plistutil and by the chart library's own reader; failures leave the file as it was, a
// failed write included), the chart folders of FinderHelper and the progress window.

#include "DeliveryFixtures.h"

#include "account/FinderHelper.h"
#include "account/OldChartDetails.h"
#include "account/OldChartManager.h"
#include "account/ProgressWindow.h"
#include "library/ChartManagerModel.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/PropertyList.h"
#include "store/ui/Dates.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QProgressBar>
#include <QTemporaryDir>

namespace marlix::test {
namespace {

// Each test works on the one real list file at Paths::chartsPlistPath(): it writes a starting
// list, runs update(), then reads the file back and compares. SetUp removes the file, so a test
// that wants no list starts without one, and TearDown removes it again and drops the writer hook.
// Because the path is shared and not per test, tests that use it must not run at the same time
// over the same preferences folder.
class OldChartList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without
        // a place for its exchange sets.
        ASSERT_TRUE(charts.isValid());
        QFile::remove(list());
        ASSERT_TRUE(QDir().mkpath(Paths::preferencesDir()));
    }
    void TearDown() override
    {
        // The hook is static and outlives the test, while the writer set below captures a local
        // counter by reference. Dropping it here covers a test that returns early from a failed
        // ASSERT too.
        OldChartManager::setWriter(nullptr);
        QFile::remove(list());
    }

    static QString list() { return Paths::chartsPlistPath(); }
    // An exchange set the chart library would list (its reader skips paths that do not exist).
    QString catalogue(const QString& name)
    {
        // The folder name tells the sets apart in the listing: catalogue("A") ends in
        // A/CATALOG.031, and its chart is later listed as "Alpha A".
        const QString path = charts.filePath(name + "/CATALOG.031");
        writeFile(path, "catalogue");
        return path;
    }
    // hidden is a qint64, so the list stores an integer. The failure cases below show that a
    // boolean in its place is refused.
    static QVariantMap entry(qint64 hidden, const QString& name, const QString& path)
    {
        return {{"hidden", hidden}, {"name", name}, {"path", path}};
    }
    // The file as plistutil reads it (converted to XML by the peer, then read).
    static QVariantMap peerRead(const QString& path)
    {
        const QString plistutil = Process::findExecutable("plistutil");
        if (plistutil.isEmpty()) {
            // A developer's machine may lack the tool, so there the comparison is skipped; in CI
            // the same lack is a failure.
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                ADD_FAILURE() << "plistutil is missing (libplist-utils)";
            // The empty map tells the caller to skip its comparison. A failed conversion also ends
            // in an empty map, but has then already been recorded by the EXPECTs.
            return {};
        }
        QTemporaryDir dir;
        const QString xml = dir.filePath("peer.xml");
        const ProcessResult r = Process::run(plistutil, {"-i", path, "-o", xml, "-f", "xml"});
        EXPECT_TRUE(r.ok()) << r.errorOutput.toStdString();
        QVariant back;
        EXPECT_TRUE(PropertyList::readFile(xml, back));
        return back.toMap();
    }
    // Returns what the update printed, which is how the tests tell the outcome: empty text for
    // success, the error line for a failure.
    static std::string update(const QString& name, const QString& path)
    {
        Captured out;
        OldChartManager::updateMarlixChartsPlistWithName(name, path);
        return out.take();
    }

    // Must outlive the library's load, since the catalogues in it have to exist at that moment to
    // be listed.
    QTemporaryDir charts;
};

TEST_F(OldChartList, AddsTheNextKeyAndTheChartLibraryReadsTheWholeList)
{
    const QString a = catalogue("A"), b = catalogue("B"), c = catalogue("C"), added = catalogue("NEW");
    struct Case {
        const char* what;
        QVariantMap before;
        bool binary;
        const char* newKey;
        QStringList library;  // what the chart library lists afterwards, in its order
    };
    const QVariantMap three{{"0", entry(0, "Alpha", a)}, {"1", entry(1, "Bravo", b)}, {"2", entry(0, "Charlie", c)}};
    const QStringList threeListed{"Alpha A", "Bravo B hidden", "Charlie C", "New charts NEW"};
    const Case cases[] = {
        {"keys 0, 1, 2 in XML", three, false, "3", threeListed},
        {"keys 0, 1, 2 in binary", three, true, "3", threeListed},
        {"the single key 0", {{"0", entry(0, "Alpha", a)}}, true, "1", {"Alpha A", "New charts NEW"}},
        {"an empty list", {}, false, "0", {"New charts NEW"}},
        // Numeric, not text order: "10" is the largest, though "9" sorts after it.
        {"keys 9 and 10", {{"9", entry(0, "Alpha", a)}, {"10", entry(0, "Bravo", b)}}, false, "11",
         {"Alpha A", "Bravo B", "New charts NEW"}},
        // Carried over as it stands and not counted (the chart library skips it too).
        {"keys that are not decimal", {{"0", entry(0, "Alpha", a)}, {"07", QVariantList{1, 2}}, {"x", "anything"}}, false, "1",
         {"Alpha A", "New charts NEW"}},
        {"only a key that is not decimal", {{"x", entry(0, "Alpha", a)}}, false, "0", {"New charts NEW"}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        // The starting list is XML or binary by case, but the check below expects binary after the
        // update either way.
        ASSERT_TRUE(cs.binary ? PropertyList::writeBinaryFile(list(), cs.before) : PropertyList::writeFile(list(), cs.before));
        EXPECT_EQ(update("New charts", added), "");

        QVariantMap expected = cs.before;
        // The starting map plus one entry: comparing whole maps shows both that the new key is
        // right and that no other entry was changed, dropped or renumbered.
        expected.insert(cs.newKey, entry(0, "New charts", added));
        ASSERT_TRUE(readFile(list()).startsWith("bplist00"));
        QVariant ours;
        ASSERT_TRUE(PropertyList::readFile(list(), ours));
        EXPECT_EQ(ours.toMap(), expected);
        if (const QVariantMap peer = peerRead(list()); !peer.isEmpty()) {
            EXPECT_EQ(peer, expected);
        }

        ChartManagerModel library(list());
        library.load();
        QStringList listed;
        for (const auto& catalog : library.catalogs())
            listed << catalog->name() + " " + QFileInfo(catalog->path()).dir().dirName() + (catalog->isVisible() ? "" : " hidden");
        // Order matters here. For keys 9 and 10 the new one is 11; sorted as text they would run
        // 10, 11, 9, yet the expected list is Alpha (9), Bravo (10), New charts (11).
        EXPECT_EQ(listed, cs.library);
        QFile::remove(list());
    }
}

TEST_F(OldChartList, KeepsWhatTheChartLibraryStoredBesideTheThreeFields)
{
    const QString a = catalogue("A");
    // hidden is 1 so that a rewrite resetting it to 0 would show as well as a lost extra field.
    QVariantMap kept = entry(1, "Alpha", a);
    kept.insert("kelv", "A.kelv");
    ASSERT_TRUE(PropertyList::writeFile(list(), QVariantMap{{"0", kept}}));
    EXPECT_EQ(update("New", catalogue("NEW")), "");
    QVariant back;
    ASSERT_TRUE(PropertyList::readFile(list(), back));
    EXPECT_EQ(back.toMap().value("0").toMap(), kept);
}

TEST_F(OldChartList, AFailureSaysSoAndLeavesTheFileAsItWas)
{
    const QString a = catalogue("A");
    EXPECT_EQ(update("New", a), "ERROR in loading the Plist\n");
    EXPECT_FALSE(QFileInfo::exists(list()));  // a missing list is not made

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray wholeXml;
    ASSERT_TRUE(PropertyList::toXml(QVariantMap{{"0", entry(0, "Alpha", a)}}, wholeXml, nullptr));
    QVariantMap noName = entry(0, "Alpha", a);
    noName.remove("name");
    QVariantMap boolHidden = entry(0, "Alpha", a);
    boolHidden.insert("hidden", true);
    // Each case must fail as a whole, even where only one entry is bad. In the last one the key is
    // the largest signed 64-bit number, so adding one has no result that fits.
    const Case cases[] = {
        {"an empty file", ""},
        {"garbage", "not a property list at all"},
        {"a cut file", wholeXml.left(wholeXml.size() / 2)},
        {"a list that is not a dictionary", PropertyList::toXml(QVariantList{entry(0, "Alpha", a)})},
        {"an entry without a name", PropertyList::toXml(QVariantMap{{"0", noName}})},
        {"a hidden that is not an integer", PropertyList::toXml(QVariantMap{{"0", boolHidden}})},
        {"an entry that is not a dictionary", PropertyList::toXml(QVariantMap{{"0", "Alpha"}})},
        {"no next key", PropertyList::toXml(QVariantMap{{"9223372036854775807", entry(0, "Alpha", a)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(list(), c.bytes);
        EXPECT_EQ(update("New", a), "ERROR in loading the Plist\n");
        // Compared byte for byte, so even a harmless rewrite of the same contents in another
        // format would fail.
        EXPECT_EQ(readFile(list()), c.bytes);
    }
}

TEST_F(OldChartList, AWriteThatFailsPartWayLeavesTheOldList)
{
    const QString a = catalogue("A");
    ASSERT_TRUE(PropertyList::writeFile(list(), QVariantMap{{"0", entry(0, "Alpha", a)}}));
    const QByteArray old = readFile(list());
    int writes = 0;
    // Stands in for the real write: it puts half the bytes into the device it is given, then
    // reports failure by returning false.
    OldChartManager::setWriter([&](QIODevice& file, const QByteArray& bytes) {
        ++writes;
        file.write(bytes.left(bytes.size() / 2));  // the disk fills half way through
        return false;
    });
    EXPECT_EQ(update("New", a), "ERROR in loading the Plist\n");
    // Shows that the hook was really used, and that a failed write is not tried again.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(readFile(list()), old);
    // Nothing half-written is left beside it.
    EXPECT_EQ(QDir(Paths::preferencesDir()).entryList(QDir::Files | QDir::Hidden).filter("MarlixCharts"),
              QStringList{"MarlixCharts.plist"});

    OldChartManager::setWriter(nullptr);
    EXPECT_EQ(update("New", a), "");
    QVariant back;
    ASSERT_TRUE(PropertyList::readFile(list(), back));
    // The new entry gets key 1, so the failed attempt used up no key.
    EXPECT_EQ(back.toMap().keys(), QStringList({"0", "1"}));
}

TEST(FinderHelper, ChartFoldersAndFiles)
{
    const QString charts = Paths::chartsFolderPath();
    // An earlier run may have left either a folder or a plain file at this path. Each call removes
    // one kind, and the results are ignored because usually there is nothing to remove.
    QDir(charts).removeRecursively();
    QFile::remove(charts);
    FinderHelper helper;

    // A file where the chart folder belongs: nothing is made and nothing said.
    writeFile(charts, "not a folder");
    {
        Captured out;
        helper.checkAppDirectory();
        EXPECT_EQ(out.take(), "");
    }
    EXPECT_TRUE(QFileInfo(charts).isFile());
    EXPECT_FALSE(QFileInfo::exists(Paths::dodFolderPath()));
    {
        // Making it anyway fails and says where, as a file URL, and why.
        Captured out;
        // Unlike checkAppDirectory, which stays silent when something is already at the path, this
        // tries to make the folder regardless.
        helper.initAppDirectory();
        const std::string said = out.take();
        const std::string prefix = "Cannot create folder at " + QUrl::fromLocalFile(charts).toEncoded().toStdString() + " | with error ";
        // rfind with position 0 can match only at the start, so this is a "starts with" test.
        EXPECT_EQ(said.rfind(prefix, 0), 0u) << said;
        // A newline exactly at prefix.size() would mean an empty reason, hence greater than and
        // not equal.
        EXPECT_GT(said.find('\n'), prefix.size()) << "a reason follows";
    }

    // The blocking file has to go first, or the check would again find the path taken and make
    // nothing.
    QFile::remove(charts);
    {
        Captured out;
        helper.checkAppDirectory();
        EXPECT_EQ(out.take(), "");
    }
    EXPECT_TRUE(QFileInfo(Paths::dodFolderPath()).isDir());
    // A marker file: it would vanish if the second call replaced the folder instead of leaving it.
    writeFile(Paths::dodFolderPath() + "/kept", "kept");
    helper.initAppDirectory();  // over existing folders, which stay as they are
    EXPECT_EQ(readFile(Paths::dodFolderPath() + "/kept"), "kept");

    const QString empty = charts + "/empty";
    // Old contents are written first so that a size of 0 proves the file was emptied, not merely
    // that it exists.
    writeFile(empty, "old contents");
    helper.createEmptyFileAtPath(empty);
    EXPECT_TRUE(QFileInfo(empty).isFile());
    EXPECT_EQ(QFileInfo(empty).size(), 0);

    // The birth time where the file system keeps one, else nothing; nothing for a missing file.
    {
        Captured out;
        helper.checkCreatedDateWithFile(QUrl::fromLocalFile(empty));
        const QDateTime born = QFileInfo(empty).birthTime();
        EXPECT_EQ(out.take(), born.isValid() ? (dates::string(born, "MM/dd/yy") + "\n").toStdString() : std::string());
        if (born.isValid()) {
            // The file was made during this test, so its birth date must be today's.
            EXPECT_EQ(dates::string(born, "MM/dd/yy"), QDate::currentDate().toString("MM/dd/yy"));
        }
    }
    {
        Captured out;
        helper.checkCreatedDateWithFile(QUrl::fromLocalFile(charts + "/missing"));
        EXPECT_EQ(out.take(), "");
    }
    QDir(charts).removeRecursively();
}

TEST(ProgressWindow, TheBusyBarMovesOnceTheWindowLoads)
{
    OldChartManager manager;
    ProgressWindow* progress = manager.newProgressWindow();
    ASSERT_NE(progress, nullptr);
    // Has to be checked before window() is called below, as asking for the window is what loads
    // it.
    EXPECT_FALSE(progress->isWindowLoaded());  // made, never shown
    EXPECT_EQ(ProgressWindow::windowNibName(), "ProgressWindow");
    QWidget* window = progress->window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    ASSERT_NE(progress->busyProgress(), nullptr);
    ASSERT_NE(progress->downloadLbl(), nullptr);
    EXPECT_EQ(progress->busyProgress()->minimum(), 0);
    // Qt shows a progress bar whose minimum and maximum are both 0 as a busy indicator without a
    // percentage.
    EXPECT_EQ(progress->busyProgress()->maximum(), 0);  // indeterminate: moving
    // A second request returns the same widget; the window is not built anew.
    EXPECT_EQ(progress->window(), window);

    // Without its bar the wake-up has nothing to start.
    ProgressWindow bare;
    bare.setBusyProgress(nullptr);
    // Called directly, without window(), so the bar is still null when the wake-up runs; it must
    // neither use it nor make one.
    bare.windowDidLoad();
    EXPECT_EQ(bare.busyProgress(), nullptr);
}

} // namespace
} // namespace marlix::test
