// An edit queued for the object store (a window's switch goes through Derovoz::transactLater)
// just before a quit is stored: the program's quit path waits for the store's queued
// transactions before it stops the store's queues. The quit runs in a child process (it stops
// every thread of the process, the shared basket's among them); the parent then reads the store
// file anew, as the next start does.

#include "FoundationFixtures.h"

#include "account/Derovoz.h"
#include "engine/render/Librarian.h"
#include "platform/Lifecycle.h"
#include "platform/MainQueue.h"
#include "platform/Process.h"
#include "store/persist/SQLitePersist.h"
#include "store/persist/Settings.h"
#include "support/TestSupport.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <utility>
#include <vector>

namespace marlix::test::quit_store_drain_test {
namespace {

constexpr const char* kStoreVariable = "MARLIX_DRAIN_STORE";

// A child's store: the program's, over the parent's folder, shared as the program shares it,
// with its settings document.
struct ChildStore {
    QString folder = qEnvironmentVariable(kStoreVariable);
    ScopedDataHome home;
    std::shared_ptr<Basket> basket = folder.isEmpty() ? nullptr : Librarian::openStore({folder, {}});
    std::shared_ptr<Settings> settings = basket ? (Librarian::shareBasket(basket), Derovoz::settings()) : nullptr;
};

} // namespace

// The child: the program's store over the parent's folder, the delegate's quit path, an edit
// queued behind a transaction that is still running when the quit begins (a sync's, say: it
// ends once the main thread serves its queue again), then the quit at once.
TEST(QuitStoreDrainChild, QuitsRightAfterAnEditIsQueued)
{
    ChildStore store;
    ASSERT_FALSE(store.folder.isEmpty()) << "run by QuitStoreDrain";
    const std::shared_ptr<Settings> settings = store.settings;
    ASSERT_NE(settings, nullptr);
    ASSERT_FALSE(settings->largeText());

    RecordingInterface ui;
    bool exited = false;
    Lifecycle::shared().setExitAction([&exited](int, bool) { exited = true; });
    ui.app->connectToLifecycle(Lifecycle::shared());
    // A loaded machine's store takes its time; the bound is a failure limit here.
    ui.app->setStoreDrainBound(std::chrono::milliseconds(kHangBoundMs));

    auto running = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = running->get_future().share();
    Derovoz::transactLater([released] { released.wait(); });
    Derovoz::transactLater([settings] { settings->setLargeText(true); });
    MainQueue::async([running] { running->set_value(); });
    Lifecycle::shared().quit(0);

    EXPECT_TRUE(exited);
    Lifecycle::shared().resetForTests();
}

// The child: an edit the store refused (another connection held its write lock) is only kept
// in memory. The quit writes it; while the store still refuses, the quit's question lists the
// store's file, and Try Again, with the store free, stores it.
TEST(QuitStoreDrainChild, AnEditTheStoreRefusedIsListedAtTheQuitAndTryAgainStoresIt)
{
    ChildStore store;
    ASSERT_FALSE(store.folder.isEmpty()) << "run by QuitStoreDrain";
    const std::shared_ptr<Settings> settings = store.settings;
    ASSERT_NE(settings, nullptr);

    RecordingInterface ui;
    bool exited = false;
    Lifecycle::shared().setExitAction([&exited](int, bool) { exited = true; });
    ui.app->connectToLifecycle(Lifecycle::shared());
    ui.app->setStoreDrainBound(std::chrono::milliseconds(kHangBoundMs));

    const QString file = store.folder + QStringLiteral("/Drellow.sql");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    Derovoz::transactWithClosure([&] { settings->setLargeText(true); });
    ASSERT_EQ(settings->status(), DomainStatus::dirty);

    std::vector<QStringList> asked;
    Lifecycle::shared().setSaveFailedQuestion([&](const std::vector<SaveFailure>& failures) {
        QStringList files;
        for (const SaveFailure& f : failures)
            files << f.file;
        asked.push_back(files);
        if (asked.size() == 2) {
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close_v2(std::exchange(other, nullptr));
        }
        return Lifecycle::SaveFailedAnswer::tryAgain;
    });
    Lifecycle::shared().requestQuit(0);

    ASSERT_EQ(asked.size(), 2u) << "asked while the store refused, and once more after a Try Again";
    for (const QStringList& files : asked)
        EXPECT_TRUE(files.contains(file)) << files.join(' ').toStdString();
    EXPECT_TRUE(exited);
    if (other)
        sqlite3_close_v2(other);
    Lifecycle::shared().resetForTests();
}

// Each child quits a store of its own; the parent reads the store file anew, as the next start
// does.
void expectLargeTextStored(const char* child)
{
    QTemporaryDir store;
    ASSERT_TRUE(store.isValid());
    const ProcessResult run =
        Process::run("/usr/bin/env",
                     {QStringLiteral("%1=%2").arg(QLatin1String(kStoreVariable), store.path()),
                      QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=%1").arg(QLatin1String(child))},
                     {{}, kHangBoundMs});
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString() << run.errorOutput.toStdString();
    ASSERT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.toStdString();
    SQLitePersist persist(QStringLiteral("Drellow"), store.path());
    const QList<QJsonObject> documents = persist.documents(QStringLiteral("settings"));
    ASSERT_EQ(documents.size(), 1) << run.output.toStdString();
    EXPECT_TRUE(documents.front().value(QStringLiteral("largeText")).toBool())
        << "the edit was lost\n" << run.output.toStdString();
}

TEST(QuitStoreDrain, AnEditTheStoreRefusedIsStoredByTheQuitsTryAgain)
{
    expectLargeTextStored("QuitStoreDrainChild.AnEditTheStoreRefusedIsListedAtTheQuitAndTryAgainStoresIt");
}

TEST(QuitStoreDrain, AnEditQueuedJustBeforeAQuitIsInTheStoreAtTheNextStart)
{
    expectLargeTextStored("QuitStoreDrainChild.QuitsRightAfterAnEditIsQueued");
}

} // namespace marlix::test::quit_store_drain_test
