// Chart sources against the loopback HTTPS server (tools/http-test-server): catalog and package
// downloads, entry status through catalog changes, unpacking with its swap, raster charts moved
// flat under the journal (a kill midway leaves one edition), the source's state file (read back
// with Python's plistlib), failures that must keep the installed charts and leave no package,
// and catalog entries whose keys are not plain file names.

#include "account/Derovoz.h"
#include "library/downloads/ChartCatalog.h"
#include "library/downloads/DownloadManagerCatalog.h"
#include "library/downloads/DownloadManagerCatalogItem.h"
#include "library/downloads/InstallFixtures.h"
#include "library/downloads/InstallJournal.h"
#include "platform/MainQueue.h"
#include "platform/PropertyList.h"
#include "platform/ThreadRegistry.h"

#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <cstdio>
#include <map>
#include <sys/stat.h>

namespace marlix::download_manager_catalog_test {
namespace {

using test::HttpTestServer;
using Status = DownloadManagerCatalogItem::Status;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

ino_t inode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Every file below `root` with a digest of its bytes ("dir/" for folders), to show that nothing
// outside a source's folder changed.
std::map<QString, QByteArray> snapshot(const QString& root, const QString& skip = QString())
{
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!skip.isEmpty() && (path == skip || path.startsWith(skip + '/')))
            continue;
        files[path] = it.fileInfo().isDir() ? QByteArray("dir/")
                                            : QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha1);
    }
    return files;
}

class DownloadManagerCatalogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        DownloadManagerCatalogItem::setUnzipper(&Derovoz::unzipFileAtPath);
        site_ = new QTemporaryDir;
        HttpTestServer::trustTestCertificate();
        server_ = new HttpTestServer(site_->path(), HttpTestServer::Scheme::https);
        if (server_->error().isEmpty())
            siteError_ = new QString(server_->makeSite(site_->path()));
        else
            siteError_ = new QString(server_->error());
    }
    static void TearDownTestSuite()
    {
        delete server_;
        delete site_;
        delete siteError_;
    }

    void SetUp() override
    {
        if (!siteError_->isEmpty()) {
            if (qgetenv("CI") == "true")
                FAIL() << siteError_->toStdString();
            GTEST_SKIP() << siteError_->toStdString();
        }
        ASSERT_TRUE(parent_.isValid());
        folder_ = parent_.filePath("source");
        QFile sentinel(parent_.filePath("beside.txt"));
        ASSERT_TRUE(sentinel.open(QIODevice::WriteOnly));
        sentinel.write("a file beside the source's folder\n");
    }

    // One source of the test (its address changed as the cases need): one identifier, so one
    // state.
    std::shared_ptr<DownloadManagerCatalog> source(const QString& path) const
    {
        auto made = std::make_shared<DownloadManagerCatalog>(QStringLiteral("Test source"), server_->url(path), folder_);
        made->setIdentifier(id_);
        return made;
    }

    static QString sitePath(const QString& relative) { return site_->filePath(relative); }

    // Downloads the source's catalog and waits for the completion; `cancel` aborts it at once.
    static bool downloadCatalog(DownloadManagerCatalog& catalog, bool cancel = false)
    {
        int done = 0;
        bool success = false;
        const bool started = catalog.downloadWithProgress(nullptr, [&](bool ok) {
            ++done;
            success = ok;
        });
        if (!started)
            return false;
        if (cancel)
            catalog.currentDownload()->abort();
        EXPECT_TRUE(test::spinUntil([&] { return done > 0; }));
        EXPECT_FALSE(catalog.currentDownload());
        return success;
    }

    struct ItemOutcome {
        bool completed = false;
        bool success = false;
        QString charts;
    };

    static ItemOutcome downloadItem(DownloadManagerCatalogItem& item)
    {
        ItemOutcome outcome;
        const auto task = item.downloadWithProgress(nullptr, [&](bool ok, const QString& charts) {
            outcome.completed = true;
            outcome.success = ok;
            outcome.charts = charts;
        });
        if (!task)
            return outcome;
        EXPECT_TRUE(test::spinUntil([&] { return outcome.completed; }));
        return outcome;
    }

    static std::shared_ptr<DownloadManagerCatalogItem> itemKeyed(DownloadManagerCatalog& catalog, const QString& key)
    {
        for (const auto& item : catalog.items())
            if (item->key() == key)
                return item;
        return nullptr;
    }

    QVariantMap stateFile() const
    {
        QVariant value;
        PropertyList::readFile(source("v1/vector.xml")->catalogStatePath(), value);
        return value.toMap();
    }

    QVariant installedDate(const QString& key) const { return stateFile().value("item_dates").toMap().value(key); }

    // Installs RASTER1 from the r1 raster catalog; answers the folder as it is then.
    std::map<QString, QByteArray> installRaster1()
    {
        auto r1 = source("r1/raster.xml");
        EXPECT_TRUE(downloadCatalog(*r1));
        const auto item = itemKeyed(*r1, "RASTER1");
        EXPECT_TRUE(item && downloadItem(*item).success);
        return snapshot(folder_);
    }

    // The next start's recovery of the source's folder: what is there now is of an earlier run.
    int recoverAsAtTheNextStart() const
    {
        for (const QString& name : QDir(folder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            test::install::age(QDir(folder_).filePath(name));
        return InstallJournal::recover(folder_, QDateTime::currentDateTimeUtc().addSecs(-60));
    }

    // Installs CHART1 from the v1 vector catalog.
    std::shared_ptr<DownloadManagerCatalog> installChart1()
    {
        auto v1 = source("v1/vector.xml");
        EXPECT_TRUE(downloadCatalog(*v1));
        const auto item = itemKeyed(*v1, "CHART1");
        EXPECT_TRUE(item);
        if (item) {
            EXPECT_TRUE(downloadItem(*item).success);
        }
        return v1;
    }

    static inline QTemporaryDir* site_ = nullptr;
    static inline HttpTestServer* server_ = nullptr;
    static inline QString* siteError_ = nullptr;
    QTemporaryDir parent_;
    QString folder_;
    const QString id_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
};

TEST_F(DownloadManagerCatalogTest, StatusFollowsInstalledEditionAndCatalogChanges)
{
    auto v1 = source("v1/vector.xml");
    EXPECT_FALSE(v1->hasDownloaded());
    ASSERT_TRUE(downloadCatalog(*v1));
    EXPECT_EQ(v1->catalogFilePath(), DownloadManagerCatalog::stateDirectory() + "/" + id_ + ".xml");
    EXPECT_EQ(stateFile().value("catalog_date").toDateTime(), utc(2024, 1, 2, 8, 0));
    const auto item = itemKeyed(*v1, "CHART1");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->status(), Status::kNew);
    EXPECT_EQ(item->compressedPackagePath(), QDir(folder_).filePath("CHART1_chart1.zip"));

    const ItemOutcome installed = downloadItem(*item);
    EXPECT_TRUE(installed.success);
    EXPECT_EQ(installed.charts, QDir(folder_).filePath("CHART1"));
    EXPECT_EQ(readAll(QDir(folder_).filePath("CHART1/DOD_ROOT/CATALOG.031")),
              readAll(test::dataPath("ecdis-chart1/ENC_ROOT/CATALOG.031")));
    EXPECT_FALSE(item->hasDownloadedCompressedPackage());  // deleted after unpacking
    EXPECT_EQ(item->status(), Status::kUpToDate);
    EXPECT_EQ(installedDate("CHART1").toDateTime(), utc(2024, 1, 1));

    // The same folder under catalogs of later, earlier and the same edition date.
    struct Step {
        const char* catalog;
        qint32 status;
    };
    const Step steps[] = {
        {"v2/vector.xml", Status::kUpdateAvailable},
        {"v0/vector.xml", Status::kUpdateAvailable},  // an earlier date is a change too
        {"v1/vector.xml", Status::kUpToDate},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.catalog);
        auto next = source(step.catalog);
        ASSERT_TRUE(downloadCatalog(*next));
        const auto entry = itemKeyed(*next, "CHART1");
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->status(), step.status);
    }
    // Only what belongs there is left in the folder: no package, no note of it, no staging folder.
    EXPECT_EQ(QDir(folder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList{"CHART1"});
}

TEST_F(DownloadManagerCatalogTest, ARemovedContentFolderMakesTheEntryNewAndForgetsItsDate)
{
    auto v1 = installChart1();
    const auto item = itemKeyed(*v1, "CHART1");
    ASSERT_TRUE(item);
    ASSERT_TRUE(QDir(item->contentDirectory()).removeRecursively());
    EXPECT_EQ(item->status(), Status::kNew);
    EXPECT_TRUE(stateFile().contains("item_dates"));
    EXPECT_FALSE(stateFile().value("item_dates").toMap().contains("CHART1"));
    EXPECT_EQ(stateFile().value("catalog_date").toDateTime(), utc(2024, 1, 2, 8, 0));
}

TEST_F(DownloadManagerCatalogTest, RasterChartsEndUpFlatAndLowerCaseAndLeaveWithTheirEdition)
{
    auto r1 = source("r1/raster.xml");
    ASSERT_TRUE(downloadCatalog(*r1));
    const auto item = itemKeyed(*r1, "RASTER1");
    ASSERT_TRUE(item);
    const ItemOutcome first = downloadItem(*item);
    ASSERT_TRUE(first.success);
    EXPECT_EQ(first.charts, folder_);  // raster: the source's folder itself
    const QDir dir(folder_);
    const QStringList charts = dir.entryList({"*.kap", "*.bsb"}, QDir::Files, QDir::Name);
    EXPECT_EQ(charts, (QStringList{"11361_2.kap", "12205.bsb", "12205_12.kap", "14771_1.kap", "14988_2.kap",
                                   "19347_2.kap"}));
    EXPECT_EQ(readAll(dir.filePath("12205_12.kap")), readAll(test::dataPath("kap/12205_12.KAP")));
    // What is not a chart stays in the entry's content folder; the chart folders are left empty.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("RASTER1/README.TXT")));
    EXPECT_TRUE(QDir(dir.filePath("RASTER1/12205")).isEmpty());
    EXPECT_EQ(item->status(), Status::kUpToDate);

    auto r2 = source("r2/raster.xml");
    ASSERT_TRUE(downloadCatalog(*r2));
    const auto next = itemKeyed(*r2, "RASTER1");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status(), Status::kUpdateAvailable);
    ASSERT_TRUE(downloadItem(*next).success);
    EXPECT_EQ(readAll(dir.filePath("12205_12.kap")), readAll(test::dataPath("kap/14988_2.KAP")));
    // The chart the new edition withdrew is not left behind as current.
    EXPECT_EQ(dir.entryList({"*.kap", "*.bsb"}, QDir::Files, QDir::Name),
              (QStringList{"11361_2.kap", "12205.bsb", "12205_12.kap", "14771_1.kap", "14988_2.kap"}));
    EXPECT_EQ(next->status(), Status::kUpToDate);
}

TEST_F(DownloadManagerCatalogTest, AnUnchangedCatalogDateIsNotWritten)
{
    auto v1 = source("v1/vector.xml");
    ASSERT_TRUE(downloadCatalog(*v1));
    const QString state = v1->catalogStatePath();
    const ino_t written = inode(state);
    ASSERT_NE(written, ino_t(0));
    EXPECT_TRUE(v1->updateCatalogStateWithCatalogDate());
    EXPECT_TRUE(downloadCatalog(*v1));  // the same catalog again
    EXPECT_EQ(inode(state), written);   // every write replaces the file
    auto v2 = source("v2/vector.xml");
    ASSERT_TRUE(downloadCatalog(*v2));
    EXPECT_NE(inode(state), written);
    EXPECT_EQ(stateFile().value("catalog_date").toDateTime(), utc(2024, 2, 2, 8, 0));
}

TEST_F(DownloadManagerCatalogTest, AFailedCatalogDownloadKeepsTheEarlierCatalogAndState)
{
    auto v1 = installChart1();
    const QByteArray catalogBytes = readAll(v1->catalogFilePath());
    const QByteArray stateBytes = readAll(v1->catalogStatePath());
    struct Case {
        const char* path;
        bool cancel;
    };
    const Case cases[] = {
        {"status/404/vector.xml", false},
        {"garbage/vector.xml", false},
        {"cut/v2/vector.xml", false},
        {"notcatalog/vector.xml", false},  // 200, but not a product catalog
        {"slow/v2/vector.xml?ms=30000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto failing = source(c.path);
        ASSERT_EQ(failing->catalogFilePath(), v1->catalogFilePath());
        ASSERT_EQ(failing->items().size(), 1u);
        EXPECT_FALSE(downloadCatalog(*failing, c.cancel));
        EXPECT_EQ(readAll(v1->catalogFilePath()), catalogBytes);
        EXPECT_EQ(readAll(v1->catalogStatePath()), stateBytes);
        EXPECT_EQ(failing->items().size(), 1u);  // the caches stay
        failing->clearCache();
        ASSERT_EQ(failing->items().size(), 1u);  // and so does the file they are read from
        EXPECT_EQ(failing->items().front()->status(), Status::kUpToDate);
    }
    EXPECT_EQ(QDir(folder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList{"CHART1"});
}

TEST_F(DownloadManagerCatalogTest, AHostileOrCutOffPackageKeepsTheInstalledEdition)
{
    auto v1 = installChart1();
    const auto outside = snapshot(parent_.path(), folder_);
    const auto installed = snapshot(QDir(folder_).filePath("CHART1"));
    // "cut": the transfer itself was cut short. A refused package goes at once, as an installed
    // one does.
    for (const char* kind : {"dotdot", "link", "badcrc", "cutoff", "cut"}) {
        SCOPED_TRACE(kind);
        auto hostile = source(QStringLiteral("hostile-%1/vector.xml").arg(kind));
        ASSERT_TRUE(downloadCatalog(*hostile));
        const auto item = itemKeyed(*hostile, "CHART1");
        ASSERT_TRUE(item);
        EXPECT_EQ(item->status(), Status::kUpdateAvailable);
        const ItemOutcome outcome = downloadItem(*item);
        EXPECT_TRUE(outcome.completed);
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(snapshot(QDir(folder_).filePath("CHART1")), installed);
        EXPECT_EQ(installedDate("CHART1").toDateTime(), utc(2024, 1, 1));
        EXPECT_EQ(item->status(), Status::kUpdateAvailable);
        EXPECT_EQ(snapshot(parent_.path(), folder_), outside);
        EXPECT_FALSE(item->lastError().isEmpty());
        EXPECT_EQ(QDir(folder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  QStringList{"CHART1"});
    }
    auto back = source("v1/vector.xml");
    ASSERT_TRUE(downloadCatalog(*back));
    EXPECT_EQ(itemKeyed(*back, "CHART1")->status(), Status::kUpToDate);
}

TEST_F(DownloadManagerCatalogTest, ADamagedRasterPackageLeavesTheChartFilesAlone)
{
    const auto before = installRaster1();
    auto hostile = source("r-hostile/raster.xml");
    ASSERT_TRUE(downloadCatalog(*hostile));
    EXPECT_FALSE(downloadItem(*itemKeyed(*hostile, "RASTER1")).success);
    EXPECT_EQ(snapshot(folder_), before);  // the refused package gone too
}

// A raster update killed after its first chart took the place of the installed one (the
// journal's seam stops it there, as a kill would), then the start-up recovery: the installed
// edition's charts are all back (the one the new edition withdraws too), none of the new one
// stays, the recorded edition is the one in place, and the downloaded package is gone with its
// note. Stopped once the new edition was placed, the new one is whole instead, without the
// withdrawn chart.
TEST_F(DownloadManagerCatalogTest, ARasterUpdateKilledMidwayLeavesOneEditionWhole)
{
    struct SeamReset {
        ~SeamReset() { InstallJournal::setStepSeam({}); }
    } reset;
    for (const int stopAt : {7, 1, 5, 6}) {
        SCOPED_TRACE(stopAt);
        QDir(folder_).removeRecursively();
        const auto first = installRaster1();
        auto r2 = source("r2/raster.xml");
        ASSERT_TRUE(downloadCatalog(*r2));
        const auto next = itemKeyed(*r2, "RASTER1");
        InstallJournal::setStepSeam([stopAt](int step) { return step != stopAt; });
        const ItemOutcome stopped = downloadItem(*next);
        InstallJournal::setStepSeam({});
        EXPECT_EQ(stopped.success, stopAt == 6);  // 6: installed, the old edition not yet removed
        recoverAsAtTheNextStart();
        const QDir dir(folder_);
        EXPECT_TRUE(dir.entryList(QDir::Hidden | QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\.")).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(next->compressedPackagePath()));
        const bool placed = stopAt == 5 || stopAt == 6;  // 7 (a chart moved) comes before the renames
        if (!placed) {
            EXPECT_EQ(snapshot(folder_), first);
            EXPECT_EQ(installedDate("RASTER1").toDateTime(), utc(2024, 1, 1));
        } else {
            EXPECT_EQ(readAll(dir.filePath("12205_12.kap")), readAll(test::dataPath("kap/14988_2.KAP")));
            EXPECT_EQ(dir.entryList({"*.kap", "*.bsb"}, QDir::Files, QDir::Name),
                      (QStringList{"11361_2.kap", "12205.bsb", "12205_12.kap", "14771_1.kap", "14988_2.kap"}));
        }
    }
}

// Whatever stops an entry's installation, nothing of its download stays in the folder once the
// program starts again: a kill while the package unpacks (or after the installation settled,
// before the package was removed) leaves the package and its note to the recovery; a kill
// before the download was whole leaves a note alone.
TEST_F(DownloadManagerCatalogTest, APackageAKillLeftIsRemovedAtTheNextStart)
{
    auto v1 = source("v1/vector.xml");
    ASSERT_TRUE(downloadCatalog(*v1));
    const auto item = itemKeyed(*v1, "CHART1");
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "the package whole" : "the package not yet there");
        QString why;
        ASSERT_TRUE(InstallJournal::announcePackage(item->compressedPackagePath(), &why)) << why.toStdString();
        if (whole) {
            ASSERT_TRUE(QFile::copy(sitePath("packages/chart1.zip"), item->compressedPackagePath()));
            ASSERT_TRUE(QDir().mkpath(QDir(folder_).filePath(".install-unzipping/new")));
        }
        EXPECT_EQ(recoverAsAtTheNextStart(), whole ? 2 : 1);
        EXPECT_TRUE(QDir(folder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
            << QDir(folder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
    }
}

TEST(DownloadManagerCatalogNames, UsableFileNamesAndLegacyCatalogFilePaths)
{
    struct Name {
        QString name;
        bool usable;
    };
    const Name names[] = {
        {"", false},        {".", false},          {"..", false},         {"a/b", false},
        {"a\\b", false},    {QString("a\tb"), false}, {QString(QChar(0)) + "x", false}, {QString("a\x7f"), false},
        {QString(256, 'x'), false}, {QString(255, 'x'), true}, {QString(128, QChar(0xe9)), false},  // 256 bytes
        {"CHART1", true},   {"..a", true},         {"Kiel Förde", true},
    };
    for (const Name& n : names)
        EXPECT_EQ(DownloadManagerCatalog::isUsableFileName(n.name), n.usable) << n.name.toStdString();

    struct Path {
        const char* url;
        const char* file;  // "" = no catalog file path
    };
    const Path paths[] = {
        {"https://charts.example.org/a/b/catalog.xml", "catalog.xml"},
        {"https://charts.example.org/a/catalog.xml?edition=2", "catalog.xml"},  // the query is no part
        {"https://charts.example.org/a/folder/", "folder"},
        {"https://charts.example.org/", ""},
        {"https://charts.example.org/a/%2E%2E", ""},
        {"https://charts.example.org/a/..%2Fb", "b"},
        {"https://charts.example.org/a%2F..%2F", ""},
        {"", ""},
    };
    for (const Path& p : paths) {
        DownloadManagerCatalog source("n", QString::fromLatin1(p.url), QStringLiteral("/tmp/source"));
        EXPECT_EQ(source.legacyCatalogFilePath(), *p.file ? "/tmp/source/" + QString::fromLatin1(p.file) : QString()) << p.url;
        // The source's own catalog is named by its identifier, whatever the address ends in.
        EXPECT_EQ(source.catalogFilePath(),
                  *p.url ? DownloadManagerCatalog::stateDirectory() + "/" + source.identifier() + ".xml" : QString());
    }
    DownloadManagerCatalog noFolder("n", QStringLiteral("https://charts.example.org/catalog.xml"), std::nullopt);
    EXPECT_EQ(noFolder.catalogFilePath(), QString());
    EXPECT_EQ(noFolder.legacyCatalogFilePath(), QString());
    EXPECT_FALSE(noFolder.downloadWithProgress(nullptr, [](bool) { ADD_FAILURE() << "no completion expected"; }));
}

TEST_F(DownloadManagerCatalogTest, AnEntryLeftFromAReplacedCatalogDownloadsNothing)
{
    auto v1 = source("v1/vector.xml");
    ASSERT_TRUE(downloadCatalog(*v1));
    const auto old = itemKeyed(*v1, "CHART1");
    ASSERT_TRUE(old);
    ASSERT_TRUE(downloadCatalog(*v1));  // clears the caches: a new catalog, new entries
    EXPECT_FALSE(old->item());
    EXPECT_FALSE(old->downloadWithProgress(nullptr, [](bool, const QString&) { ADD_FAILURE(); }));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder_).filePath("CHART1")));
}

// Two sources of one folder (every new source is offered the same default folder) keep their
// own states; each reads back with plistlib.
TEST_F(DownloadManagerCatalogTest, EachSourceKeepsItsOwnStateFileThatReadsBackWithPlistlib)
{
    auto v1 = installChart1();
    auto r1 = std::make_shared<DownloadManagerCatalog>(QStringLiteral("Raster"), server_->url("r1/raster.xml"), folder_);
    EXPECT_FALSE(r1->releaseDate()) << "a source never read has no release date of its own";
    ASSERT_TRUE(downloadCatalog(*r1));  // a second catalog in the same folder
    ASSERT_TRUE(downloadItem(*itemKeyed(*r1, "RASTER1")).success);
    EXPECT_NE(r1->catalogStatePath(), v1->catalogStatePath());
    EXPECT_FALSE(QFileInfo::exists(QDir(folder_).filePath("marlix.dat"))) << "nothing of the state in the folder";

    const char* script = "import json, plistlib, sys\n"
                         "with open(sys.argv[1], 'rb') as f:\n"
                         "    s = plistlib.load(f, fmt=plistlib.FMT_XML)\n"
                         "print(json.dumps({'catalog_date': s['catalog_date'].isoformat(),\n"
                         "                  'items': {k: v.isoformat() for k, v in s['item_dates'].items()}}))\n";
    const auto read = [&](const QString& path) {
        QProcess python;
        python.start(marlix::test::python3(), {"-c", script, path});
        EXPECT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    };
    // plistlib gives naive UTC datetimes.
    const QJsonObject vector = read(v1->catalogStatePath());
    EXPECT_EQ(vector.value("catalog_date").toString(), "2024-01-02T08:00:00");
    EXPECT_EQ(vector.value("items").toObject().keys(), QStringList{"CHART1"});
    EXPECT_EQ(vector.value("items").toObject().value("CHART1").toString(),
              itemKeyed(*v1, "CHART1")->date()->toString("yyyy-MM-dd'T'HH:mm:ss"));
    const QJsonObject raster = read(r1->catalogStatePath());
    EXPECT_EQ(raster.value("catalog_date").toString(), "2024-01-02T08:00:00");
    EXPECT_EQ(raster.value("items").toObject().keys(), QStringList{"RASTER1"});
    EXPECT_EQ(raster.value("items").toObject().value("RASTER1").toString(), "2024-01-01T00:00:00");
}

} // namespace
} // namespace marlix::download_manager_catalog_test

namespace marlix::download_manager_catalog_test {
namespace {

// What an entry list shows of a source's entries, to compare a read on the main thread with one
// made off it.
QStringList entryRows(const std::vector<std::shared_ptr<DownloadManagerCatalogItem>>& items)
{
    QStringList rows;
    for (const auto& item : items)
        rows << QStringList{item->key(), item->name(), item->date() ? item->date()->toString(Qt::ISODate) : "-",
                            item->compressedPackagePath(), QString::number(item->catalogType())}
                    .join('|');
    return rows;
}

TEST_F(DownloadManagerCatalogTest, AReadOffTheMainThreadGivesTheEntriesOfAReadOnIt)
{
    auto onMain = source("unsafe/vector.xml");
    const QString file = onMain->catalogFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    ASSERT_TRUE(QFile::copy(sitePath("unsafe/vector.xml"), file));
    const QStringList expected = entryRows(onMain->items());
    ASSERT_EQ(expected.size(), 1);  // the entries without a plain file name are left out alike

    // Two callers waiting for one read, in the order they asked; then at once.
    auto offMain = source("unsafe/vector.xml");
    QStringList calls;
    offMain->readInBackground([&] { calls << "first"; });
    offMain->readInBackground([&] { calls << "second"; });
    EXPECT_TRUE(offMain->reading());
    ASSERT_TRUE(test::spinUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (QStringList{"first", "second"}));
    EXPECT_TRUE(offMain->isRead());
    EXPECT_FALSE(offMain->reading());
    EXPECT_EQ(entryRows(offMain->items()), expected);
    EXPECT_EQ(offMain->cachedCatalog()->items().size(), 6u);
    offMain->readInBackground([&] { calls << "cached"; });
    EXPECT_EQ(calls.last(), "cached");

    // A new catalog file and a cache clear after the read of the old one ended, before its answer
    // reached the main thread: what is cached is the new file's.
    ASSERT_TRUE(QFile::copy(sitePath("v2/vector.xml"), file + ".new"));
    auto replaced = source("v1/vector.xml");
    bool done = false;
    ASSERT_TRUE(test::spinUntil([] { return MainQueue::queued() == 0; }));
    replaced->readInBackground([&] { done = true; });
    QElapsedTimer waited;
    waited.start();
    while (MainQueue::queued() == 0 && waited.elapsed() < test::kHangBoundMs)
        QThread::msleep(1);
    ASSERT_GT(MainQueue::queued(), 0u) << "the read's answer was not queued";
    ASSERT_EQ(std::rename(QFile::encodeName(file + ".new").constData(), QFile::encodeName(file).constData()), 0);
    replaced->clearCache();
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    EXPECT_EQ(entryRows(replaced->items()), entryRows(source("v2/vector.xml")->items()));
    EXPECT_NE(entryRows(replaced->items()), expected);

    // A source dropped while its read runs calls no one and leaves no thread behind.
    auto dropped = source("v1/vector.xml");
    dropped->readInBackground([] { ADD_FAILURE() << "a dropped source's read called back"; });
    dropped.reset();
    QCoreApplication::processEvents();
    for (const std::string& name : ThreadRegistry::shared().liveThreads())
        EXPECT_NE(name, "Catalog read");

    // No file: no entries, at once, and no thread.
    auto none = std::make_shared<DownloadManagerCatalog>(QStringLiteral("Empty"), server_->url("v1/vector.xml"),
                                                         parent_.filePath("empty"));
    bool answered = false;
    none->readInBackground([&] { answered = true; });
    EXPECT_TRUE(answered);
    EXPECT_TRUE(none->isRead());
    EXPECT_TRUE(none->items().empty());
}

} // namespace
} // namespace marlix::download_manager_catalog_test
