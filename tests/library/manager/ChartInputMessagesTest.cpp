// What the chart manager tells of the chart files it reads: a catalogue or a raster chart that
// is refused, or read only in part, is named with its reason in one message of the action that
// read it; a cell chosen stands for its folder; a file of no chart kind is named, not dropped.

#include "ChartLibraryRig.h"

#include "charts/bsb/KapTestFiles.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "core/Alert.h"
#include "library/ChartManagerVolumes.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "support/TestFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <random>

namespace marlix::chart_input_messages_test {

namespace {

QString localized(const char* key)
{
    return Alert::localizedStringWithKey(QString::fromLatin1(key));
}

void write(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(test::writeFileBytes(path, bytes)) << path.toStdString();
}

QByteArray readAll(const QString& path)
{
    const QByteArray bytes = test::fileBytes(path);
    EXPECT_FALSE(bytes.isEmpty()) << path.toStdString();
    return bytes;
}

// Every file, folder and link below `folder` (hidden ones too), by relative path.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

QByteArray randomBytes(int size)
{
    std::mt19937 generator(31);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(generator() & 0xFF);
    return bytes;
}

// A small chart whose header declares `width` x `height` pixels, followed by `rows` rows of
// the least bytes a row can take (its number and its end): the header is all a reader sees
// before it makes the image.
QByteArray declaring(std::uint32_t width, std::uint32_t height, int rows)
{
    const std::string real = kapwriter::fileBytes(test::cornerChart(64, 48));
    QByteArray bytes = QByteArray::fromStdString(real.substr(0, real.find('\x1a') + 3));
    bytes.replace("RA=64,48", QByteArray("RA=") + QByteArray::number(width) + ',' + QByteArray::number(height));
    for (int r = 0; r < rows; ++r)
        bytes.append("\x01\x00", 2);
    return bytes;
}

// The raster folder's unreadable charts: each with the words of its reason.
struct BadChart {
    const char* name;
    QByteArray bytes;
    const char* reason;
};

std::vector<BadChart> badCharts()
{
    return {
        {"empty.KAP", QByteArray(), "too short"},
        {"random.KAP", randomBytes(4000), "not a raster chart"},
        // A real chart cut inside its header text.
        {"cut.KAP", readAll(test::dataPath("kap/14988_2.KAP")).left(3000), "header"},
        // 20,000 rows (an image within the budget) in some 2 KB: no compression makes a row
        // smaller than two bytes.
        {"rows.KAP", declaring(20000, 20000, 900), "more rows than its file can hold"},
        // Rows enough for its size in 50 KB, but an image of 576 MB, past the budget.
        {"huge.KAP", declaring(24000, 24000, 24000), "larger than the 512 MiB"},
    };
}

struct Sheet {
    QString key;
    QString details;
};

class ChartInputMessagesTest : public ::testing::Test {
protected:
    ChartInputMessagesTest()
    {
        QObject::connect(&rig.controller, &ChartManagerController::sheetRequested,
                         [this](const QString& key, const QString& details) { sheets.push_back({key, details}); });
    }

    QString path(const QString& relative) const { return rig.dir.filePath(relative); }

    // A copy of the Maui exchange set (its catalogue and its cell), with the catalogue's bytes
    // changed by `damage`.
    QString mauiCopy(const QString& folder, const std::function<QByteArray(QByteArray)>& damage)
    {
        const QString from = test::dataPath("s57/maui/US5HA24M_ENC_ROOT");
        write(path(folder + "/US5HA24M/US5HA24M.000"), readAll(from + "/US5HA24M/US5HA24M.000"));
        const QString catalogue = path(folder + "/CATALOG.031");
        write(catalogue, damage(readAll(from + "/CATALOG.031")));
        return catalogue;
    }

    // Adds one raster folder the way the Add Folder panel does, up to its answer.
    std::optional<bool> addFolder(const QString& folder)
    {
        std::optional<bool> answer;
        rig.controller.addFolderWithPaths({folder}, QString(), false, [&](bool added) { answer = added; });
        EXPECT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
        test::spinFor(20);
        return answer;
    }

    test::ChartLibrary rig;
    std::vector<Sheet> sheets;
};

TEST_F(ChartInputMessagesTest, EachRefusedOrPartlyReadCatalogueIsNamedWithItsReasonInOneMessage)
{
    struct Case {
        const char* name;
        std::function<QByteArray(QByteArray)> damage;
        bool added;          // the set is listed with what could be read
        const char* reason;  // words of the reason in the message
    };
    const std::vector<Case> cases = {
        {"random", [](QByteArray) { return randomBytes(1034); }, false, "DDR"},
        {"empty", [](QByteArray) { return QByteArray(); }, false, "DDR"},
        // Half of it ends inside the record of the set's one cell: nothing of use is left.
        {"half", [](QByteArray b) { return b.left(b.size() / 2); }, false, "record"},
        // Cut after the cell's record: the cell is read, the entries after it are not.
        {"after its cell", [](QByteArray b) { return b.left(b.indexOf("US5HA24M.000") + 200); }, true,
         "only the entries before it were read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sheets.clear();
        const QString catalogue = mauiCopy(QString::fromLatin1(c.name), c.damage);
        EXPECT_EQ(rig.controller.addCatalogWithPath(catalogue, catalogue, false), c.added);
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_EQ(sheets[0].key, "NSChartFilesNotRead");
        EXPECT_TRUE(sheets[0].details.startsWith(catalogue)) << sheets[0].details.toStdString();
        EXPECT_TRUE(sheets[0].details.contains(QLatin1String(c.reason))) << sheets[0].details.toStdString();
        EXPECT_EQ(rig.model.count(), c.added ? 1 : 0);
        rig.removeCatalogs();
    }
}

TEST_F(ChartInputMessagesTest, ACatalogueListedBeforeThatCannotBeReadIsNamedWhenTheStartReadsIt)
{
    const QString catalogue = mauiCopy(QStringLiteral("random"), [](QByteArray) { return randomBytes(800); });
    rig.controller.newCatalog(catalogue, catalogue);
    std::optional<bool> loaded;
    rig.controller.loadCatalogInBackground(QStringLiteral("lastPosition"), [&](bool answer) { loaded = answer; });
    ASSERT_TRUE(test::spinUntil([&] { return loaded.has_value(); }));
    EXPECT_FALSE(*loaded);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].key, "NSChartFilesNotRead");
    EXPECT_TRUE(sheets[0].details.startsWith(catalogue));
    EXPECT_EQ(rig.model.count(), 0);
}

TEST_F(ChartInputMessagesTest, TheUnreadableChartsOfARasterFolderAreNamedInOneMessage)
{
    for (const bool withAGoodChart : {false, true}) {
        SCOPED_TRACE(withAGoodChart ? "beside a good chart" : "alone");
        sheets.clear();
        const QString folder = path(withAGoodChart ? "mixed" : "bad");
        for (const BadChart& bad : badCharts())
            write(folder + "/" + bad.name, bad.bytes);
        if (withAGoodChart)
            write(folder + "/14988_2.KAP", readAll(test::dataPath("kap/14988_2.KAP")));

        EXPECT_EQ(addFolder(folder), withAGoodChart);
        ASSERT_EQ(sheets.size(), 1u) << "one message for the folder";
        EXPECT_EQ(sheets[0].key, "NSChartFilesNotRead");
        const QStringList lines = sheets[0].details.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), int(badCharts().size())) << sheets[0].details.toStdString();
        for (const BadChart& bad : badCharts()) {
            const QString named = folder + "/" + bad.name + ": ";
            const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(named); });
            ASSERT_NE(line, lines.end()) << bad.name;
            EXPECT_TRUE(line->contains(QLatin1String(bad.reason))) << line->toStdString();
        }
        EXPECT_EQ(rig.model.count(), withAGoodChart ? 1 : 0);
        rig.removeCatalogs();
    }
}

TEST_F(ChartInputMessagesTest, ACellChosenStandsForItsFolderAndAnotherFileIsNamed)
{
    const QString cell = path("loose/US5HA24M.000");
    write(cell, readAll(test::dataPath("s57/maui/US5HA24M_ENC_ROOT/US5HA24M/US5HA24M.000")));
    // The folder has no catalogue: the user is told one is written, as for the folder chosen.
    test::ModalAnswerer answerer([](QWidget* modal) { modal->close(); });
    EXPECT_TRUE(rig.controller.addCatalogWithPath(cell, cell, false));
    EXPECT_EQ(answerer.count(), 1) << "NSNoCatalogExists";
    ASSERT_EQ(rig.model.count(), 1);
    const auto catalog = rig.model.catalogs()[0];
    EXPECT_EQ(catalog->path(), path("loose/Catalog.031"));
    EXPECT_EQ(catalog->name(), path("loose")) << "named by its folder, as the folder chosen is";
    EXPECT_TRUE(catalog->loaded());
    EXPECT_TRUE(QFileInfo::exists(path("loose/Catalog.031")));
    EXPECT_TRUE(sheets.empty());

    const QString notes = path("notes.txt");
    write(notes, "no chart");
    EXPECT_FALSE(rig.controller.addCatalogWithPath(notes, notes, false));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].key, "NSChartFilesNotRead");
    EXPECT_EQ(sheets[0].details, notes + ": " + localized("NSNotACatalogueOrCell"));
    EXPECT_EQ(rig.model.count(), 1);
}

// A loose cell in a folder that takes no file (a write-protected stick, a disc, another user's
// folder: the file layer refuses the catalogue's file there) is still used: its catalogue is
// written in the data folder, keyed by the cells' folder, reaching the cells where they are;
// the message says what was done. When the data folder takes nothing either, one message names
// both reasons and nothing is listed.
TEST_F(ChartInputMessagesTest, ALooseCellInAFolderThatTakesNoFileGetsACatalogueInTheDataFolder)
{
    struct ClearFault {
        ~ClearFault() { AtomicFile::setFault(std::nullopt); }
    } clearFault;
    const QString cell = path("stick/US5HA24M.000");
    write(cell, readAll(test::dataPath("s57/maui/US5HA24M_ENC_ROOT/US5HA24M/US5HA24M.000")));
    const QByteArray cellBytes = test::fileBytes(cell);
    QStringList told;
    test::ModalAnswerer answerer([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            told << box->text();
        modal->close();
    });
    AtomicFile::setFault(AtomicFile::Fault{AtomicFile::Step::create, 0, EROFS, path("stick/").toStdString()});
    EXPECT_TRUE(rig.controller.addCatalogWithPath(cell, cell, false));
    const QString kept = ChartManagerVolumes::keptCatalogueFolder(path("stick")) + "/CATALOG.031";
    EXPECT_TRUE(kept.startsWith(Paths::libraryDir() + "/Catalogues/stick-")) << kept.toStdString();
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_EQ(told[0], localized("NSCatalogueKeptInDataFolder")
                           .arg(path("stick"), localized("NSSaveCauseReadOnly"), kept));
    ASSERT_EQ(rig.model.count(), 1);
    const auto catalog = rig.model.catalogs()[0];
    EXPECT_EQ(catalog->path(), kept);
    EXPECT_EQ(catalog->name(), path("stick"));
    EXPECT_TRUE(catalog->loaded()) << "listed and read";
    ASSERT_TRUE(catalog->s57Chart() && catalog->s57Chart()->s57CatalogRecords());
    const auto records = catalog->s57Chart()->s57CatalogRecords()->s57CatalogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(QFileInfo(QString::fromStdString(records[0]->path())).canonicalFilePath(),
              QFileInfo(cell).canonicalFilePath()) << "the cell is read where it is";
    EXPECT_EQ(QDir(path("stick")).entryList(QDir::Files | QDir::Hidden), QStringList{"US5HA24M.000"})
        << "nothing was written beside the cell";
    EXPECT_EQ(test::fileBytes(cell), cellBytes);

    // Added again: listed already, nothing written or said.
    told.clear();
    EXPECT_FALSE(rig.controller.addCatalogWithPath(cell, cell, false));
    EXPECT_TRUE(told.isEmpty());

    // Neither the cells' folder nor the data folder takes a file: the cell is read and shown for
    // this run from a list held in memory, and the user is told once that no catalogue could be
    // kept, with both reasons. Nothing is left written anywhere, and the chart list never names
    // a catalogue that does not exist.
    // (A cell of its own name: a namesake would join the stick's set, as any duplicate does.)
    write(path("disc/US5HA26M.000"), cellBytes);
    const QStringList dataFilesBefore = filesBelow(Paths::libraryDir());
    AtomicFile::setFault(AtomicFile::Fault{AtomicFile::Step::create, 0, EROFS, std::string()});
    told.clear();
    sheets.clear();
    EXPECT_TRUE(rig.controller.addCatalogWithPath(path("disc/US5HA26M.000"), path("disc"), false));
    AtomicFile::setFault(std::nullopt);
    EXPECT_TRUE(told.isEmpty()) << told.join('|').toStdString();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].key, "NSCatalogueNotKept");
    const QString details = sheets[0].details;
    EXPECT_TRUE(details.startsWith(path("disc") + ":\n")) << details.toStdString();
    EXPECT_TRUE(details.contains(path("disc/Catalog.031") + ": " + localized("NSSaveCauseReadOnly"))) << details.toStdString();
    EXPECT_TRUE(details.contains(Paths::libraryDir() + "/Catalogues/disc-")) << details.toStdString();
    ASSERT_EQ(rig.model.count(), 2);
    const auto inMemory = rig.model.catalogForPath(ChartManagerVolumes::keptCatalogueFolder(path("disc")) + "/CATALOG.031");
    ASSERT_TRUE(inMemory);
    EXPECT_EQ(inMemory->name(), path("disc"));
    EXPECT_TRUE(inMemory->loaded() && !inMemory->absent());
    ASSERT_TRUE(inMemory->s57Chart() && inMemory->s57Chart()->s57CatalogRecords());
    const auto discRecords = inMemory->s57Chart()->s57CatalogRecords()->s57CatalogRecords();
    ASSERT_EQ(discRecords.size(), 1u);
    EXPECT_EQ(QFileInfo(QString::fromStdString(discRecords[0]->path())).canonicalFilePath(),
              QFileInfo(path("disc/US5HA26M.000")).canonicalFilePath());
    EXPECT_LT(discRecords[0]->southLatitude(), discRecords[0]->northLatitude()) << "bounded as a catalogue would say";
    EXPECT_EQ(QDir(path("disc")).entryList(QDir::Files | QDir::Hidden), QStringList{"US5HA26M.000"});
    EXPECT_EQ(filesBelow(Paths::libraryDir()).join('\n').toStdString(), dataFilesBefore.join('\n').toStdString())
        << "nothing half-written in the data folder";
    // Seen again (hidden and shown, a presence check) or added again: still the set read from
    // memory, nothing said.
    rig.model.updateVisibilityToVisible(false, {inMemory});
    rig.model.updateVisibilityToVisible(true, {inMemory});
    EXPECT_TRUE(test::spinUntil([&] { return inMemory->loaded(); }));
    EXPECT_EQ(rig.model.catalogForPath(inMemory->path()), inMemory);
    EXPECT_FALSE(ChartManagerModel::recheckPresence(*inMemory));
    EXPECT_FALSE(inMemory->absent());
    sheets.clear();
    AtomicFile::setFault(AtomicFile::Fault{AtomicFile::Step::create, 0, EROFS, std::string()});
    EXPECT_FALSE(rig.controller.addCatalogWithPath(path("disc/US5HA26M.000"), path("disc"), false));
    AtomicFile::setFault(std::nullopt);
    EXPECT_TRUE(sheets.empty()) << sheets.front().details.toStdString();
    EXPECT_EQ(rig.model.count(), 2);

    // The stick unplugged: its kept catalogue is still in the data folder, yet the set is not
    // there. A start keeps it listed, not present and unread; seen again, so is the listed one;
    // plugged back, it is present.
    ASSERT_TRUE(rig.model.save());
    ASSERT_TRUE(QDir(rig.dir.path()).rename("stick", "unplugged"));
    EXPECT_TRUE(ChartManagerModel::recheckPresence(*catalog));
    EXPECT_TRUE(catalog->absent());
    ChartManagerModel next(rig.model.filePath());
    next.load();
    ASSERT_EQ(next.count(), 1) << "the set held in memory is not in the chart list";
    EXPECT_EQ(next.catalogs()[0]->path(), kept);
    EXPECT_TRUE(next.catalogs()[0]->absent());
    ASSERT_TRUE(QDir(rig.dir.path()).rename("unplugged", "stick"));
    EXPECT_TRUE(ChartManagerModel::recheckPresence(*next.catalogs()[0]));
    EXPECT_FALSE(next.catalogs()[0]->absent());

    // Unmounted: the cells were at the medium's root, and its mount point is left, an empty
    // folder. The link leads to a folder, but no cell the catalogue lists is there: not present,
    // kept; mounted again, present.
    ASSERT_TRUE(QDir().mkpath(path("away")));
    ASSERT_TRUE(QFile::rename(cell, path("away/US5HA24M.000")));
    EXPECT_TRUE(ChartManagerModel::recheckPresence(*next.catalogs()[0]));
    EXPECT_TRUE(next.catalogs()[0]->absent());
    ChartManagerModel unmounted(rig.model.filePath());
    unmounted.load();
    ASSERT_EQ(unmounted.count(), 1);
    EXPECT_TRUE(unmounted.catalogs()[0]->absent());
    ASSERT_TRUE(QFile::rename(path("away/US5HA24M.000"), cell));
    EXPECT_TRUE(ChartManagerModel::recheckPresence(*unmounted.catalogs()[0]));
    EXPECT_FALSE(unmounted.catalogs()[0]->absent());
}

// A set taken off the library whose catalogue an earlier add kept whole in the data folder is
// added again from it when neither its folder nor the data folder takes a file now.
TEST_F(ChartInputMessagesTest, ACatalogueKeptWholeInTheDataFolderIsUsedWhenNothingCanBeWritten)
{
    struct ClearFault {
        ~ClearFault() { AtomicFile::setFault(std::nullopt); }
    } clearFault;
    const QString cell = path("disc/US5HA24M.000");
    write(cell, readAll(test::dataPath("s57/maui/US5HA24M_ENC_ROOT/US5HA24M/US5HA24M.000")));
    test::ModalAnswerer answerer([](QWidget* modal) { modal->close(); });
    AtomicFile::setFault(AtomicFile::Fault{AtomicFile::Step::create, 0, EROFS, path("disc/").toStdString()});
    ASSERT_TRUE(rig.controller.addCatalogWithPath(cell, cell, false));
    const QString kept = ChartManagerVolumes::keptCatalogueFolder(path("disc")) + "/CATALOG.031";
    ASSERT_EQ(rig.model.count(), 1);
    rig.controller.removeCatalog(rig.model.catalogs()[0]);
    ASSERT_EQ(rig.model.count(), 0);
    const QByteArray keptBytes = test::fileBytes(kept);

    AtomicFile::setFault(AtomicFile::Fault{AtomicFile::Step::create, 0, EROFS, std::string()});
    sheets.clear();
    EXPECT_TRUE(rig.controller.addCatalogWithPath(cell, cell, false));
    EXPECT_TRUE(sheets.empty()) << sheets.front().details.toStdString();
    ASSERT_EQ(rig.model.count(), 1);
    EXPECT_EQ(rig.model.catalogs()[0]->path(), kept);
    EXPECT_TRUE(rig.model.catalogs()[0]->loaded());
    EXPECT_EQ(test::fileBytes(kept), keptBytes);

    // A cell the kept catalogue does not list: not whole, so the set is read from memory for
    // this run, both cells in it, and the kept catalogue is left as it was.
    rig.controller.removeCatalog(rig.model.catalogs()[0]);
    AtomicFile::setFault(std::nullopt);
    write(path("disc/US5HA25M.000"), readAll(cell));
    AtomicFile::setFault(AtomicFile::Fault{AtomicFile::Step::create, 0, EROFS, std::string()});
    sheets.clear();
    EXPECT_TRUE(rig.controller.addCatalogWithPath(cell, cell, false));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].key, "NSCatalogueNotKept");
    ASSERT_EQ(rig.model.count(), 1);
    const auto set = rig.model.catalogs()[0]->s57Chart();
    ASSERT_TRUE(set && set->s57CatalogRecords());
    EXPECT_EQ(set->s57CatalogRecords()->count(), 2u);
    EXPECT_EQ(test::fileBytes(kept), keptBytes);
}

} // namespace

} // namespace marlix::chart_input_messages_test
