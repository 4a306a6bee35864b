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

#include <QCoreApplication>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace marlix::test::quit_store_drain_test {
namespace {

constexpr const char* kStoreVariable = "MARLIX_DRAIN_STORE";

} // namespace

// The child: the program's store over the parent's folder, the delegate's quit path, an edit
// queued behind a transaction that is still running when the quit begins (a sync's, say: it
// ends once the main thread serves its queue again), then the quit at once.
TEST(QuitStoreDrainChild, QuitsRightAfterAnEditIsQueued)
{
    const QString folder = qEnvironmentVariable(kStoreVariable);
    ASSERT_FALSE(folder.isEmpty()) << "run by QuitStoreDrain";
    ScopedDataHome home;
    const std::shared_ptr<Basket> basket = Librarian::openStore({folder, {}});
    Librarian::shareBasket(basket);
    const std::shared_ptr<Settings> settings = Derovoz::settings();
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

TEST(QuitStoreDrain, AnEditQueuedJustBeforeAQuitIsInTheStoreAtTheNextStart)
{
    QTemporaryDir store;
    ASSERT_TRUE(store.isValid());
    const ProcessResult child =
        Process::run("/usr/bin/env",
                     {QStringLiteral("%1=%2").arg(QLatin1String(kStoreVariable), store.path()),
                      QCoreApplication::applicationFilePath(), "--gtest_filter=QuitStoreDrainChild.*"},
                     {{}, kHangBoundMs});
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString() << child.errorOutput.toStdString();
    ASSERT_TRUE(child.output.contains("[  PASSED  ] 1 test")) << child.output.toStdString();

    // The next start reads the store file anew.
    SQLitePersist persist(QStringLiteral("Drellow"), store.path());
    const QList<QJsonObject> documents = persist.documents(QStringLiteral("settings"));
    ASSERT_EQ(documents.size(), 1) << child.output.toStdString();
    EXPECT_TRUE(documents.front().value(QStringLiteral("largeText")).toBool())
        << "the edit queued before the quit was lost\n"
        << child.output.toStdString();
}

} // namespace marlix::test::quit_store_drain_test
