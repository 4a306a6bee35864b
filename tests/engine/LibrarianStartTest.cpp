// The engine start, one launch per child process over a private data folder: the first launch
// makes the account document (read back with the sqlite3 shell), later ones find it, a memory
// naming no document says so at every launch and makes nothing, and a launch without the
// presentation library still brings the store, basket, settings and account up.

#include "account/Derovoz.h"
#include "account/Sailor.h"
#include "engine/data/S52.h"
#include "engine/render/Librarian.h"
#include "engine/render/TextPens.h"
#include "platform/Process.h"
#include "store/persist/Basket.h"
#include "store/persist/DomainClass.h"
#include "store/persist/Settings.h"
#include "support/TestBarriers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace marlix::test {
namespace {

const char* const kFolderVariable = "MARLIX_ENGINE_START_FOLDER";
const char* const kLibraryVariable = "MARLIX_ENGINE_START_LIBRARY";
const char* const kLargeTextVariable = "MARLIX_ENGINE_START_SET_LARGE_TEXT";
const QByteArray kCreating = "creating sailor (*)-(*) (*)-(*) (*)-(*)\n";
const QByteArray kMissing = "SAILOR MISSING !!!!!!!!\n";

// One launch: `start` over the folder, then what it left behind and the messages shown, said on
// standard output.
TEST(LibrarianStartChild, Launch)
{
    Librarian::Places places;
    places.dataFolder = qEnvironmentVariable(kFolderVariable);
    places.presentationLibrary = qEnvironmentVariable(kLibraryVariable);
    ASSERT_FALSE(places.dataFolder.isEmpty());
    QStringList told;
    ModalAnswerer answer([&told](QWidget* window) {
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            told << box->text();
            box->accept();
        }
    });
    Librarian::start(places);

    const auto basket = Loom::sharedBasket();
    ASSERT_TRUE(basket);
    EXPECT_EQ(Loom::classPrefixes(), QStringList{"Marlix"});
    EXPECT_EQ(basket->persist().typeToOnly().at("noaaCharts"), "SKU");
    EXPECT_TRUE(Librarian::chartHeadersLoaded());
    const auto settings = Derovoz::settings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(TextPens::largeText(), settings->largeText());
    const auto account = Derovoz::sailor();
    std::printf("library %s\naccount %s\nlarge text %d\n", S52::shared() ? "loaded" : "none",
                account ? qPrintable(*account->iden()) : "none", int(TextPens::largeText()));
    // What the user was told: the start hands its messages to the main thread.
    runPending();
    EXPECT_TRUE(spinUntil([] { return !QApplication::activeModalWidget(); }));
    for (const QString& text : told)
        std::printf("message %s\n", qPrintable(text));
    if (qEnvironmentVariable(kLargeTextVariable) == "1")
        Derovoz::transactWithClosure([&] { settings->setLargeText(true); });
}

struct Launch {
    ProcessResult run;
    QString out() const { return QString::fromUtf8(run.output); }
};

Launch launch(const QString& folder, const QString& library = QString(), bool setLargeText = false)
{
    Launch l;
    l.run = Process::run("/usr/bin/env",
                         {QString::fromLatin1(kFolderVariable) + "=" + folder,
                          QString::fromLatin1(kLibraryVariable) + "=" + library,
                          QString::fromLatin1(kLargeTextVariable) + "=" + (setLargeText ? "1" : "0"),
                          QCoreApplication::applicationFilePath(), "--gtest_filter=LibrarianStartChild.*"},
                         {{}, 120000});
    EXPECT_TRUE(l.run.ok()) << l.run.output.toStdString() << l.run.errorOutput.toStdString();
    EXPECT_TRUE(l.run.output.contains("[  PASSED  ] 1 test")) << l.run.output.toStdString();
    return l;
}

// What the sqlite3 shell reads of the store; empty with the test skipped when there is no shell.
QString sql(const QString& folder, const QString& statement, bool* missing)
{
    const ProcessResult shell = Process::run("sqlite3", {folder + "/Drellow.sql", statement});
    *missing = peerMissing(shell, "sqlite3");
    EXPECT_TRUE(*missing || shell.ok()) << shell.errorOutput.toStdString();
    return QString::fromUtf8(shell.output).trimmed();
}

TEST(LibrarianStart, FirstLaunchCreatesTheAccountLaterOnesFindIt)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");

    const Launch first = launch(folder, QString(), true);
    EXPECT_EQ(first.run.output.count(kCreating), 1) << first.out().toStdString();
    EXPECT_FALSE(first.run.output.contains(kMissing));
    EXPECT_TRUE(first.out().contains("library loaded"));
    EXPECT_TRUE(first.out().contains("large text 0"));

    bool missing = false;
    const QString iden = sql(folder, "SELECT Value FROM Memory WHERE Name = 'sailor.iden'", &missing);
    if (missing)
        GTEST_SKIP() << "no sqlite3 shell";
    ASSERT_FALSE(iden.isEmpty());
    EXPECT_EQ(sql(folder, "SELECT Iden FROM Document WHERE Type = 'sailor'", &missing), iden);
    EXPECT_TRUE(first.out().contains("account " + iden)) << first.out().toStdString();

    // The second launch finds the same account and the settings saved by the first.
    const Launch second = launch(folder);
    EXPECT_FALSE(second.run.output.contains("creating sailor"));
    EXPECT_FALSE(second.run.output.contains("SAILOR MISSING"));
    EXPECT_TRUE(second.out().contains("account " + iden)) << second.out().toStdString();
    EXPECT_TRUE(second.out().contains("large text 1"));
    EXPECT_EQ(sql(folder, "SELECT count(*) FROM Document WHERE Type = 'sailor'", &missing), "1");

    // The memory names a document the store no longer holds: said at every launch, nothing made.
    sql(folder, "UPDATE Memory SET Value = 'gone' WHERE Name = 'sailor.iden'", &missing);
    for (int i = 0; i < 2; ++i) {
        const Launch lost = launch(folder);
        EXPECT_EQ(lost.run.output.count(kMissing), 1) << lost.out().toStdString();
        EXPECT_FALSE(lost.run.output.contains("creating sailor"));
        EXPECT_TRUE(lost.out().contains("account none"));
    }
    EXPECT_EQ(sql(folder, "SELECT count(*) FROM Document WHERE Type = 'sailor'", &missing), "1");
    EXPECT_EQ(sql(folder, "SELECT Value FROM Memory WHERE Name = 'sailor.iden'", &missing), "gone");
}

// A store that refuses the account document: the memory is not made to name it, so the next
// launch makes the account rather than reporting it missing for ever.
TEST(LibrarianStart, AnAccountTheStoreDidNotKeepIsNotNamed)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    ASSERT_TRUE(QDir().mkpath(folder));
    bool missing = false;
    sql(folder,
        "CREATE TABLE Document (Iden TEXT PRIMARY KEY, Type TEXT, Only TEXT, JSON TEXT, Fork INTEGER);"
        "CREATE TRIGGER refuseSailor BEFORE INSERT ON Document WHEN NEW.Type = 'sailor' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
        &missing);
    if (missing)
        GTEST_SKIP() << "no sqlite3 shell";

    const Launch refused = launch(folder);
    EXPECT_EQ(refused.run.output.count(kCreating), 1);
    EXPECT_TRUE(refused.out().contains("account none")) << refused.out().toStdString();
    EXPECT_EQ(sql(folder, "SELECT count(*) FROM Memory WHERE Name = 'sailor.iden'", &missing), "0");

    sql(folder, "DROP TRIGGER refuseSailor", &missing);
    const Launch next = launch(folder);
    EXPECT_EQ(next.run.output.count(kCreating), 1);
    EXPECT_FALSE(next.run.output.contains("SAILOR MISSING"));
    const QString iden = sql(folder, "SELECT Value FROM Memory WHERE Name = 'sailor.iden'", &missing);
    ASSERT_FALSE(iden.isEmpty());
    EXPECT_EQ(sql(folder, "SELECT Iden FROM Document WHERE Type = 'sailor'", &missing), iden);
    EXPECT_TRUE(next.out().contains("account " + iden));
}

// Random bytes in place of the store: the launch keeps them aside, makes a new store that takes
// the account, and tells the user once; the next launch finds that store and says nothing.
TEST(LibrarianStart, AStoreFileThatIsNotAStoreIsKeptAsideAndTheUserToldOnce)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    ASSERT_TRUE(QDir().mkpath(folder));
    QByteArray bytes(16384, '\0');
    QRandomGenerator random(113);
    for (char& b : bytes)
        b = char(random.bounded(256));
    {
        QFile file(folder + "/Drellow.sql");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    const QString aside = folder + "/Drellow.sql.unreadable";

    const Launch damaged = launch(folder);
    const QString told = "message The store of the chart account and its settings, " + folder +
        "/Drellow.sql, could not be read (file is not a database). It has been kept as " + aside;
    EXPECT_EQ(damaged.run.output.count("message "), 1) << damaged.out().toStdString();
    EXPECT_TRUE(damaged.out().contains(told)) << damaged.out().toStdString();
    EXPECT_EQ(damaged.run.output.count(kCreating), 1);
    EXPECT_FALSE(damaged.run.output.contains("did not commit")) << damaged.out().toStdString();
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes);

    bool missing = false;
    const QString iden = sql(folder, "SELECT Value FROM Memory WHERE Name = 'sailor.iden'", &missing);
    if (missing)
        GTEST_SKIP() << "no sqlite3 shell";
    ASSERT_FALSE(iden.isEmpty());
    EXPECT_TRUE(damaged.out().contains("account " + iden));

    const Launch next = launch(folder);
    EXPECT_FALSE(next.run.output.contains("message ")) << next.out().toStdString();
    EXPECT_FALSE(next.run.output.contains("creating sailor"));
    EXPECT_TRUE(next.out().contains("account " + iden));
    EXPECT_EQ(QDir(folder).entryList({"Drellow.sql*"}, QDir::Files), (QStringList{"Drellow.sql", "Drellow.sql.unreadable"}));
}

TEST(LibrarianStart, WithoutThePresentationLibraryTheStoreAndAccountStillComeUp)
{
    QTemporaryDir dir;
    const Launch bare = launch(dir.filePath("data"), dir.filePath("no-such-library.dai"));
    EXPECT_TRUE(bare.out().contains("library none")) << bare.out().toStdString();
    EXPECT_EQ(bare.run.output.count(kCreating), 1);
    EXPECT_FALSE(bare.out().contains("account none"));
}

} // namespace
} // namespace marlix::test
