// The user's chart sources: the file "MarlixChartCatalogs.plist" (read back with Python's
// plistlib), adding, replacing and deleting sources with failed saves, the source list's
// cells, and each source's own state, taken over from a folder's "marlix.dat" of before.

#include "library/downloads/DownloadManagerCatalog.h"
#include "library/downloads/DownloadManagerModel.h"
#include "library/downloads/InstallFixtures.h"
#include "platform/PropertyList.h"

#include "support/HttpTestServer.h"
#include "support/TestFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace marlix::download_manager_model_test {
namespace {

ino_t inode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A product catalog with only a header.
QByteArray catalogReleased(const char* day, const char* time)
{
    return QByteArray("<?xml version=\"1.0\"?>\n<DODx><Header><date_created>") + day + "</date_created><time_created>"
        + time + "</time_created></Header></DODx>\n";
}

class DownloadManagerModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        path_ = root_.filePath("Preferences/MarlixChartCatalogs.plist");
    }

    std::shared_ptr<DownloadManagerCatalog> source(const QString& name, const QString& url, const QString& folder)
    {
        return std::make_shared<DownloadManagerCatalog>(name, url, root_.filePath(folder));
    }

    QVariantList fileList() const
    {
        QVariant value;
        PropertyList::readFile(path_, value);
        return value.toList();
    }

    QTemporaryDir root_;
    QString path_;
};

TEST_F(DownloadManagerModelTest, SourcesRoundTripThroughTheFileWithoutLosingAnything)
{
    // A source lacking "url" and one with a value that is not text: read with the value left
    // out, written back without it; other elements of the array are skipped.
    writeText(path_, R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><array>
  <dict><key>name</key><string>NOAA ENC</string><key>url</key><string>https://charts.example.org/ENCProdCat.xml</string><key>directory</key><string>/charts/noaa</string></dict>
  <string>not a source</string>
  <dict><key>name</key><string>No address</string><key>directory</key><string>/charts/none</string></dict>
  <dict><key>name</key><integer>7</integer><key>url</key><string>https://x.example/y.xml</string><key>directory</key><string>/charts/y</string></dict>
</array></plist>
)");
    DownloadManagerModel model(path_);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.userCatalogs().size(), 3u);
    EXPECT_EQ(model.userCatalogs()[1]->url(), QString());
    EXPECT_EQ(model.userCatalogs()[1]->catalogFilePath(), QString());  // cannot download until edited
    EXPECT_EQ(model.userCatalogs()[2]->name(), QString());

    ASSERT_TRUE(model.addCatalog(source("Added", "https://charts.example.org/a/RNCProdCat.xml?x=1", "added")));

    // What Python's plistlib reads from the file we wrote.
    const char* script = "import json, plistlib, sys\n"
                         "with open(sys.argv[1], 'rb') as f:\n"
                         "    print(json.dumps(plistlib.load(f, fmt=plistlib.FMT_XML)))\n";
    QProcess python;
    python.start(marlix::test::python3(), {"-c", script, path_});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QJsonArray read = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // Every source is written with its identifier: the ones read without one keep the one
    // derived from their address and folder, the same at every read.
    DownloadManagerModel reread(path_);
    for (int i = 0; i < read.size(); ++i) {
        QJsonObject source = read[i].toObject();
        EXPECT_EQ(source.take("id").toString(), model.userCatalogs()[size_t(i)]->identifier());
        EXPECT_EQ(reread.userCatalogs()[size_t(i)]->identifier(), model.userCatalogs()[size_t(i)]->identifier());
        read[i] = source;
    }
    EXPECT_TRUE(model.userCatalogs()[0]->identifier().startsWith("source-"));
    EXPECT_NE(model.userCatalogs()[0]->identifier(), model.userCatalogs()[1]->identifier());
    const QJsonArray expected = QJsonDocument::fromJson(QStringLiteral(R"([
        {"name": "NOAA ENC", "url": "https://charts.example.org/ENCProdCat.xml", "directory": "/charts/noaa"},
        {"name": "No address", "directory": "/charts/none"},
        {"url": "https://x.example/y.xml", "directory": "/charts/y"},
        {"name": "Added", "url": "https://charts.example.org/a/RNCProdCat.xml?x=1", "directory": "%1"}
    ])").arg(root_.filePath("added")).toUtf8()).array();
    EXPECT_EQ(read, expected);

    DownloadManagerModel again(path_);
    ASSERT_EQ(again.userCatalogs().size(), 4u);
    EXPECT_EQ(again.userCatalogs()[3]->toDictionary(), model.userCatalogs()[3]->toDictionary());
}

TEST_F(DownloadManagerModelTest, SourceListCells)
{
    DownloadManagerModel model(path_);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto fresh = source("Fresh", "https://charts.example.org/ENCProdCat.xml", "fresh");
    auto updated = source("Updated", "https://charts.example.org/RNCProdCat.xml", "updated");
    writeText(root_.filePath("updated/RNCProdCat.xml"), catalogReleased("2024-05-06", "07:08"));
    ASSERT_TRUE(model.addCatalog(fresh));
    ASSERT_TRUE(model.addCatalog(updated));
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 4);
    const char* const columns[] = {"name", "released", "path", "status"};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal, DownloadManagerModel::ColumnIdentifierRole).toString(), columns[c]);
    const auto cell = [&](int row, int column) { return model.data(model.index(row, column)).toString(); };
    EXPECT_EQ(cell(0, 0), "Fresh");
    EXPECT_EQ(cell(0, 1), "(Please update first)");
    EXPECT_EQ(cell(0, 2), root_.filePath("fresh"));
    EXPECT_EQ(cell(1, 1), "2024-05-06 07:08");  // from the catalog file, recorded in the state
    EXPECT_EQ(cell(1, 3), "");
    updated->setUpdateStatus("Catalog update failed: why");
    model.reloadCatalog(updated.get());
    EXPECT_EQ(cell(1, 3), "Catalog update failed: why");
    EXPECT_EQ(model.data(model.index(1, 3), Qt::ToolTipRole).toString(), "Catalog update failed: why");
    EXPECT_EQ(cell(0, 3), "");
    QVariant state;
    ASSERT_TRUE(PropertyList::readFile(updated->catalogStatePath(), state));
    EXPECT_FALSE(QFileInfo::exists(root_.filePath("updated/marlix.dat")));
    EXPECT_EQ(state.toMap().value("catalog_date").toDateTime(), QDateTime(QDate(2024, 5, 6), QTime(7, 8), Qt::UTC));
    EXPECT_EQ(model.objectValue("other", *fresh), QString());
}

// An edit that keeps the address keeps the catalog and its date; a new address drops the old
// address's catalog, and takes a file of an earlier version that it names in the folder, or has
// none.
TEST_F(DownloadManagerModelTest, ReplaceWithTheSameOrANewAddress)
{
    DownloadManagerModel model(path_);
    auto original = source("Source", "https://charts.example.org/v1/catalog.xml", "charts");
    ASSERT_TRUE(model.addCatalog(original));
    writeText(original->catalogFilePath(), catalogReleased("2024-01-02", "08:00"));
    writeText(root_.filePath("charts/other.xml"), catalogReleased("2024-02-03", "09:10"));
    ASSERT_TRUE(original->updateCatalogStateWithCatalogDate());
    const QString state = original->catalogStatePath();

    struct Case {
        const char* url;
        std::optional<QDateTime> catalogDate;  // none: removed
    };
    const Case cases[] = {
        {"https://charts.example.org/v1/catalog.xml", QDateTime(QDate(2024, 1, 2), QTime(8, 0), Qt::UTC)},
        {"https://charts.example.org/other.xml", QDateTime(QDate(2024, 2, 3), QTime(9, 10), Qt::UTC)},
        {"https://charts.example.org/missing.xml", std::nullopt},
    };
    auto current = original;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto replacement = std::make_shared<DownloadManagerCatalog>(current->name(), QString(c.url), current->directory());
        ASSERT_TRUE(model.replaceCatalog(current, replacement));
        EXPECT_EQ(model.userCatalogs().front(), replacement);
        EXPECT_EQ(fileList().front().toMap().value("url").toString(), c.url);
        QVariant read;
        ASSERT_TRUE(PropertyList::readFile(state, read));
        EXPECT_EQ(read.toMap().contains("catalog_date"), c.catalogDate.has_value());
        if (c.catalogDate) {
            EXPECT_EQ(read.toMap().value("catalog_date").toDateTime(), *c.catalogDate);
        }
        EXPECT_EQ(replacement->hasDownloaded(), c.catalogDate.has_value());
        current = replacement;
    }
    EXPECT_TRUE(QFileInfo::exists(root_.filePath("charts/other.xml"))) << "the folder's file is left alone";
    auto same = std::make_shared<DownloadManagerCatalog>("Renamed", current->url(), current->directory());
    const ino_t before = inode(state);
    ASSERT_TRUE(model.replaceCatalog(current, same));
    EXPECT_EQ(inode(state), before);
    // The edited source is the same source, in the file too: its state stays its own.
    EXPECT_EQ(same->catalogStatePath(), state);
    EXPECT_EQ(DownloadManagerModel(path_).userCatalogs().front()->catalogStatePath(), state);
    EXPECT_FALSE(model.replaceCatalog(original, same));  // no longer listed
}

// A product catalog whose packages lie under `packages` (an address's folder, "" for none).
QByteArray catalogWithPackages(const char* day, const QString& packages)
{
    QByteArray xml = QByteArray("<?xml version=\"1.0\"?>\n<DODx><Header><date_created>") + day
                     + "</date_created><time_created>05:06</time_created></Header>";
    if (!packages.isEmpty())
        for (const char* cell : {"US5HA24M", "US5HA25M"})
            xml += QByteArray("<cell><name>") + cell + "</name><zipfile_location>" + packages.toUtf8() + "/" + cell
                   + ".zip</zipfile_location><zipfile_datetime_iso8601>2024-03-01T00:00:00Z</zipfile_datetime_iso8601></cell>";
    return xml + "</DODx>\n";
}

// A folder's catalog of an earlier version, named by the last part of the addresses, held
// whichever of the sources that name it wrote it last. It becomes the catalog of the source it
// can be shown to come from: the one that names it alone, or of several, the one on whose address
// the packages it lists lie (same host, then the longest shared folder). When nobody can tell,
// no source shows it: "(Please update first)". Each copy is its source's own from then on; the
// folder's files are left as they were.
TEST_F(DownloadManagerModelTest, AFolderCatalogOfBeforeGoesOnlyToTheSourceItCameFrom)
{
    struct Case {
        const char* what;
        const char* packages;            // where the folder's catalog.xml lists its packages
        std::vector<const char*> urls;   // the sources naming it, in list order
        std::vector<bool> shows;         // whether each shows it
    };
    const Case cases[] = {
        {"named by one source", "https://a.example/enc", {"https://a.example/catalog.xml"}, {true}},
        {"named by one source, packages elsewhere", "https://cdn.example/enc", {"https://a.example/catalog.xml"}, {true}},
        {"the packages' host tells", "https://b.example/x/enc",
         {"https://a.example/catalog.xml", "https://b.example/x/catalog.xml", "https://c.example/catalog.xml"},
         {false, true, false}},
        {"one host, the longest shared folder tells", "https://charts.example/rnc/zips",
         {"https://charts.example/enc/catalog.xml", "https://charts.example/rnc/catalog.xml"}, {false, true}},
        {"two sources of one address", "https://a.example/enc",
         {"https://a.example/catalog.xml", "https://b.example/catalog.xml", "https://a.example/catalog.xml"},
         {true, false, true}},
        {"nobody can tell: the same host and folder", "https://charts.example/zips",
         {"https://charts.example/catalog.xml?v=1", "https://charts.example/catalog.xml?v=2"}, {false, false}},
        {"nobody can tell: on none of them", "https://gone.example/enc",
         {"https://a.example/catalog.xml", "https://b.example/catalog.xml"}, {false, false}},
        {"nobody can tell: no packages listed", "",
         {"https://a.example/catalog.xml", "https://b.example/catalog.xml"}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        const QString folder = root.filePath("Charts");
        const QString path = root.filePath("Preferences/MarlixChartCatalogs.plist");
        const QByteArray legacy = catalogWithPackages("2024-03-04", QString::fromLatin1(c.packages));
        writeText(folder + "/catalog.xml", legacy);
        QString list = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array>)";
        for (const char* url : c.urls)
            list += QStringLiteral("<dict><key>name</key><string>%1</string><key>url</key><string>%1</string>"
                                   "<key>directory</key><string>%2</string></dict>")
                        .arg(QString::fromLatin1(url).toHtmlEscaped(), folder);
        writeText(path, (list + "</array></plist>").toUtf8());

        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start == 0 ? "first start" : "next start");
            DownloadManagerModel model(path);
            ASSERT_EQ(model.rowCount(), int(c.urls.size()));
            for (int row = 0; row < model.rowCount(); ++row) {
                const auto source = model.userCatalogs()[size_t(row)];
                EXPECT_EQ(model.data(model.index(row, DownloadManagerModel::ReleasedColumn)).toString(),
                          c.shows[size_t(row)] ? "2024-03-04 05:06" : "(Please update first)") << row;
                EXPECT_EQ(source->hasDownloaded(), c.shows[size_t(row)]) << row;
                if (source->hasDownloaded()) {
                    EXPECT_NE(source->catalogFilePath(), folder + "/catalog.xml");
                    EXPECT_EQ(test::fileBytes(source->catalogFilePath()), legacy);
                }
            }
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), QStringList{"catalog.xml"});
        EXPECT_EQ(test::fileBytes(folder + "/catalog.xml"), legacy);
    }
}

TEST_F(DownloadManagerModelTest, FailedSavesAndDeletes)
{
    DownloadManagerModel model(path_);
    auto kept = source("Kept", "https://charts.example.org/kept.xml", "kept");
    auto doomed = source("Doomed", "https://charts.example.org/doomed.xml", "doomed");
    ASSERT_TRUE(model.addCatalog(kept));
    ASSERT_TRUE(model.addCatalog(doomed));
    writeText(root_.filePath("doomed/doomed.xml"), catalogReleased("2024-01-02", "08:00"));  // of before
    writeText(doomed->catalogFilePath(), catalogReleased("2024-01-02", "08:00"));
    ASSERT_TRUE(doomed->updateCatalogStateWithCatalogDate());
    ASSERT_TRUE(QFileInfo::exists(doomed->catalogStatePath()));

    // Not listed: logged, true, nothing changes.
    auto stranger = source("Stranger", "https://charts.example.org/s.xml", "s");
    EXPECT_TRUE(model.deleteCatalog(stranger));
    EXPECT_EQ(model.userCatalogs().size(), 2u);

    // Deleting removes the source's own state and catalog, kept under an identifier nothing
    // names any more: a catalog of an earlier version in the folder stays on disk.
    EXPECT_TRUE(model.deleteCatalog(doomed));
    EXPECT_EQ(model.userCatalogs().size(), 1u);
    EXPECT_EQ(fileList().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(doomed->catalogStatePath()));
    EXPECT_FALSE(QFileInfo::exists(doomed->catalogFilePath()));
    EXPECT_TRUE(QFileInfo::exists(root_.filePath("doomed/doomed.xml")));

    // The file cannot be written (its folder is a file): add keeps the source, replace puts the
    // old one back, delete reads the list back from the file.
    DownloadManagerModel broken(root_.filePath("blocker/MarlixChartCatalogs.plist"));
    writeText(root_.filePath("blocker"), "a file where the folder should be");
    auto first = source("First", "https://charts.example.org/first.xml", "first");
    EXPECT_FALSE(broken.addCatalog(first));
    ASSERT_EQ(broken.userCatalogs().size(), 1u);
    EXPECT_FALSE(broken.replaceCatalog(first, kept));
    EXPECT_EQ(broken.userCatalogs().front(), first);
    EXPECT_FALSE(broken.deleteCatalog(first));
    EXPECT_TRUE(broken.userCatalogs().empty());  // what the (missing) file says
}

// A list and folders of an earlier version: the folder's "marlix.dat" was shared by every
// source of the folder. The source whose catalog file is there takes the installed editions
// over (and keeps reading them after a restart, its file not saved); its release date is read
// from its own catalog again; a source of the same folder that never downloaded its catalog
// takes nothing and shows no date. The folder's file is left as it was.
TEST_F(DownloadManagerModelTest, AFoldersStateOfBeforeIsTakenOverByItsOwnSourceOnly)
{
    const QString folder = root_.filePath("shared");
    writeText(folder + "/catalog.xml", catalogReleased("2024-03-04", "05:06"));
    QDir().mkpath(folder + "/CHART1");
    const QDateTime installed(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC);
    ASSERT_TRUE(PropertyList::writeFile(folder + "/marlix.dat",
        QVariantMap{{"catalog_date", QDateTime(QDate(2023, 9, 9), QTime(9, 9), Qt::UTC)},  // another catalog's
                    {"item_dates", QVariantMap{{"CHART1", installed}}}}));
    const QByteArray legacyBytes = [&] {
        QFile f(folder + "/marlix.dat");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    writeText(path_, QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array>
  <dict><key>name</key><string>Read</string><key>url</key><string>https://a.example/catalog.xml</string><key>directory</key><string>%1</string></dict>
  <dict><key>name</key><string>Never read</string><key>url</key><string>https://b.example/other.xml</string><key>directory</key><string>%1</string></dict>
</array></plist>
)").arg(folder).toUtf8());

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "second start");
        DownloadManagerModel model(path_);
        ASSERT_EQ(model.userCatalogs().size(), 2u);
        const auto& read = model.userCatalogs()[0];
        const auto& never = model.userCatalogs()[1];
        EXPECT_EQ(model.data(model.index(0, DownloadManagerModel::ReleasedColumn)).toString(), "2024-03-04 05:06");
        EXPECT_EQ(model.data(model.index(1, DownloadManagerModel::ReleasedColumn)).toString(), "(Please update first)");
        const auto state = read->catalogState();
        ASSERT_TRUE(state);
        EXPECT_EQ(state->value("item_dates").toMap().value("CHART1").toDateTime(), installed);
        EXPECT_TRUE(QFileInfo::exists(read->catalogStatePath()));
        EXPECT_FALSE(never->catalogState());
        EXPECT_FALSE(QFileInfo::exists(never->catalogStatePath()));
    }
    QFile legacy(folder + "/marlix.dat");
    ASSERT_TRUE(legacy.open(QIODevice::ReadOnly));
    EXPECT_EQ(legacy.readAll(), legacyBytes);
}

// What earlier versions left in a source's folder when a kill stopped an entry's install: their
// unpacking folders ".marlix-unpack-*", which swapped the content folder in by two renames
// without a journal. At start the edition moved aside comes back where the one entry recorded
// as installed misses its folder; a swap that was done, or never begun, leaves nothing; with
// two such entries nobody can tell whose it is, and it is kept.
TEST_F(DownloadManagerModelTest, UnpackingFoldersOfBeforeArePutRightAtStart)
{
    const QString folder = root_.filePath("legacy");
    writeText(folder + "/catalog.xml", catalogReleased("2024-03-04", "05:06"));
    writeText(path_, QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array>
  <dict><key>name</key><string>Legacy</string><key>url</key><string>https://a.example/catalog.xml</string><key>directory</key><string>%1</string></dict>
</array></plist>
)").arg(folder).toUtf8());
    const QDateTime installed(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC);
    const auto recorded = [&](const QStringList& keys) {
        QVariantMap dates;
        for (const QString& key : keys)
            dates.insert(key, installed);
        ASSERT_TRUE(PropertyList::writeFile(folder + "/marlix.dat", QVariantMap{{"item_dates", dates}}));
    };
    const auto staging = [&](const QString& name, bool previous, bool content) {
        if (previous)
            writeText(folder + "/" + name + "/previous/DOD_ROOT/CATALOG.031", "installed edition");
        if (content)
            writeText(folder + "/" + name + "/content/DOD_ROOT/CATALOG.031", "new edition");
        QDir().mkpath(folder + "/" + name);
        test::install::age(folder + "/" + name);
    };
    const auto leftovers = [&] { return QDir(folder).entryList({".marlix-unpack-*"}, QDir::Dirs | QDir::Hidden); };
    const auto installedCatalogue = [&](const QString& key) {
        QFile file(folder + "/" + key + "/DOD_ROOT/CATALOG.031");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // CHART1 recorded and missing; CHART2 recorded and in place.
    QDir().mkpath(folder + "/CHART2");
    recorded({"CHART1", "CHART2"});
    staging(".marlix-unpack-between", true, true);  // stopped between the two renames
    staging(".marlix-unpack-swapped", true, false);  // swapped, the old edition not yet removed
    staging(".marlix-unpack-unzipping", false, true);  // stopped before the swap
    staging(".marlix-unpack-empty", false, false);
    EXPECT_EQ(DownloadManagerModel::recoverInstalls(path_, QDateTime::currentDateTimeUtc()), 4);
    EXPECT_EQ(installedCatalogue("CHART1"), "installed edition");
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();

    // Two entries missing their folders: it is kept, with a log line.
    QDir(folder + "/CHART1").removeRecursively();
    recorded({"CHART1", "CHART3"});
    staging(".marlix-unpack-between", true, true);
    EXPECT_EQ(DownloadManagerModel::recoverInstalls(path_, QDateTime::currentDateTimeUtc()), 1);
    EXPECT_EQ(leftovers(), QStringList{".marlix-unpack-between"});
    EXPECT_FALSE(QFileInfo::exists(folder + "/CHART1"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/CHART3"));

    // One of this run (younger than the start) is left to it.
    QDir(folder + "/.marlix-unpack-between").removeRecursively();
    writeText(folder + "/.marlix-unpack-now/content/x", "this run");
    EXPECT_EQ(DownloadManagerModel::recoverInstalls(path_, QDateTime::currentDateTimeUtc().addSecs(-60)), 0);
    EXPECT_EQ(leftovers(), QStringList{".marlix-unpack-now"});
}

} // namespace
} // namespace marlix::download_manager_model_test
