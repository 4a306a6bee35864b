// The chart account facade: the settings document found or made once, the no-account and
// no-store answers, the account status and switch operations, the kept window and controller,
// and the chart folders.

#include "AccountStore.h"

#include "account/KelvaraViewController.h"
#include "library/ChartManagerModel.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "store/persist/Settings.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace marlix::test {
namespace {

using DerovozFacade = AccountTest;

int settingsDocuments(Basket& basket) { return int(basket.persist().documents("settings").size()); }

// Asks for the account window from the main thread, runs `meanwhile` right after the call
// returns, and waits for the answer: whether it was offered (none if no answer came).
std::optional<bool> offerAndWait(const std::function<void()>& meanwhile = {})
{
    std::optional<bool> answer;
    Derovoz::kelvaraAccountAsk([&](bool offered) { answer = offered; });
    if (meanwhile)
        meanwhile();
    spinUntil([&] { return answer.has_value(); });
    return answer;
}

TEST_F(DerovozFacade, SettingsAreMadeOnceThenAnsweredFromTheCache)
{
    const int writes = persist->memoryWrites;
    testing::internal::CaptureStdout();
    const auto first = Derovoz::settings();
    const auto second = Derovoz::settings();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(settingsDocuments(*basket), 1);
    EXPECT_EQ(out, "Created [" + first->iden()->toStdString() + "]\n");
    EXPECT_EQ(persist->memoryWrites - writes, 1);
    EXPECT_EQ(basket->readMemory("settings.iden"), first->iden());

    // The engine's drawing threads read it while the store is not asked again.
    const int transactions = persist->transactions;
    std::vector<std::thread> readers;
    std::atomic<int> same{0};
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] { same += Derovoz::settings() == first ? 1 : 0; });
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(same, 4);
    EXPECT_EQ(persist->transactions, transactions);

    // A new run over the same store finds the stored document.
    Derovoz::resetForTests();
    basket->clearCache();
    testing::internal::CaptureStdout();
    const auto found = Derovoz::settings();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->iden(), first->iden());
    EXPECT_EQ(settingsDocuments(*basket), 1);
}

TEST_F(DerovozFacade, AStaleSettingsIdenMakesANewDocument)
{
    const auto account = makeAccount();
    for (const QString& stale : {QString("NO-SUCH-DOCUMENT"), *account->iden()}) {
        SCOPED_TRACE(stale.toStdString());
        Derovoz::resetForTests();
        basket->writeMemory("settings.iden", stale);
        testing::internal::CaptureStdout();
        const auto made = Derovoz::settings();
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(made);
        EXPECT_NE(made->iden(), stale);
        EXPECT_EQ(basket->readMemory("settings.iden"), made->iden());
        EXPECT_EQ(out.rfind("Created [", 0), 0u) << out;
    }
    EXPECT_EQ(settingsDocuments(*basket), 2);
}

TEST_F(DerovozFacade, WithoutAnAccountEveryOperationGivesItsNoAccountAnswer)
{
    for (const char* memory : {"", "NO-SUCH-ACCOUNT"}) {
        SCOPED_TRACE(memory);
        if (*memory)
            basket->writeMemory("sailor.iden", memory);
        const int transactions = persist->transactions;
        EXPECT_EQ(Derovoz::sailor(), nullptr);
        EXPECT_TRUE(Derovoz::autoOn());
        Derovoz::switchAutoOn(false);
        Derovoz::kelvaraAccountRegistered();
        EXPECT_EQ(offerAndWait(), std::optional(false));
        Derovoz::updateWithCharts({{{"PRODUCT_SKU", "A"}}});
        EXPECT_EQ(persist->transactions, transactions) << "nothing was written";
        EXPECT_FALSE(Derovoz::kelvaraWindow()->isVisible());
        EXPECT_TRUE(Derovoz::autoOn());
        EXPECT_TRUE(Derovoz::settings()) << "the settings do not depend on the account";
    }
}

TEST_F(DerovozFacade, SwitchAndStatusOperationsWriteTheAccount)
{
    const auto account = makeAccount();
    Derovoz::switchAutoOn(false);
    EXPECT_FALSE(Derovoz::autoOn());
    EXPECT_EQ(stored(*account).value("autoOn"), false);
    Derovoz::switchAutoOn(true);
    EXPECT_EQ(stored(*account).value("autoOn"), true);

    // Only an account whose status is ask brings the window forward; it comes on a later turn,
    // and the answer says it is up.
    QWidget* window = Derovoz::kelvaraWindow();
    for (const char* token : {"dontAsk", "has", "ask", "dontAsk"}) {
        SCOPED_TRACE(token);
        window->hide();
        basket->transaction([&] { account->setAccountStatusToken(token); });
        const bool ask = QString(token) == "ask";
        const auto offered = offerAndWait([&] { EXPECT_FALSE(window->isVisible()) << "shown within the call"; });
        EXPECT_EQ(offered, std::optional(ask));
        EXPECT_EQ(window->isVisible(), ask);
    }
    // From another thread the window work waits for the main thread.
    window->hide();
    basket->transaction([&] { account->setAccountStatusToken("ask"); });
    std::thread([] { Derovoz::kelvaraAccountAsk(); }).join();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(spinUntil([&] { return window->isVisible(); }));
    window->hide();

    Derovoz::kelvaraAccountRegistered();
    EXPECT_EQ(account->accountStatus(), Sailor::AccountStatus::has);
    EXPECT_EQ(stored(*account).value("accountStatusToken"), "has");

    bool ran = false;
    Derovoz::transactWithClosure([&] {
        ran = true;
        account->setEmail("a@b.c");
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(stored(*account).value("email"), "a@b.c");
}

TEST_F(DerovozFacade, AQuitWhileTheWindowIsOfferedShowsNothingAndKeepsTheAccount)
{
    const auto account = makeAccount();
    basket->transaction([&] { account->setAccountStatusToken("ask"); });
    QWidget* window = Derovoz::kelvaraWindow();
    window->hide();
    const QJsonObject before = stored(*account);

    // The decision is taken off the main thread; the quit comes before the main thread
    // serves the show it handed over.
    const std::size_t queued = MainQueue::queued();
    bool answered = false;
    Derovoz::kelvaraAccountAsk([&](bool) { answered = true; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (MainQueue::queued() == queued && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(MainQueue::queued(), queued) << "the show was never handed to the main thread";
    MainQueue::setQuitting(true);
    MainQueue::drain();
    MainQueue::setQuitting(false);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(answered);
    EXPECT_EQ(stored(*account), before);

    // The next start's offer is whole.
    EXPECT_EQ(offerAndWait(), std::optional(true));
    EXPECT_TRUE(window->isVisible());
    window->hide();
}

// The account window built with the account in hand (as the offer builds it, the account read
// off the main thread) reads nothing of the store on the main thread, where each read waited
// for the store's queue; built without it, its views read the account there again and again.
TEST_F(DerovozFacade, AWindowBuiltWithTheAccountInHandReadsNoStoreOnTheMainThread)
{
    const auto account = makeAccount();
    basket->transaction([] { NOAAChart::seed(); });
    const int before = persist->mainThreadReads;
    {
        const Derovoz::AccountInHand inHand(account);
        EXPECT_EQ(Derovoz::sailor(), account);
        KelvaraViewController window;
        window.reloadData();
    }
    EXPECT_EQ(persist->mainThreadReads, before);

    KelvaraViewController without;
    EXPECT_GT(persist->mainThreadReads, before) << "the count misses the reads it is meant to see";
    // Off the main thread, and once the scope is gone, the account comes from the store again.
    basket->wipe();
    Derovoz::resetForTests();
    EXPECT_EQ(Derovoz::sailor(), nullptr);
}

TEST_F(DerovozFacade, KeptWindowScreenAndController)
{
    EXPECT_EQ(Derovoz::window(), nullptr);
    EXPECT_EQ(Derovoz::screen(), nullptr);
    auto* window = new QWidget;
    Derovoz::setWindow(window);
    EXPECT_EQ(Derovoz::window(), window);
    EXPECT_EQ(Derovoz::screen(), window->screen());
    delete window;
    EXPECT_EQ(Derovoz::window(), nullptr) << "a destroyed window is not kept";
    EXPECT_EQ(Derovoz::screen(), nullptr);

    QPointer<QObject> first = new QObject;
    QPointer<QObject> second = new QObject;
    Derovoz::setAccountManagerController(first);
    Derovoz::setAccountManagerController(first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first) << "setting the same controller again keeps it";
    Derovoz::setAccountManagerController(second);
    EXPECT_TRUE(first) << "deleted later, not while its caller may still run";
    EXPECT_EQ(Derovoz::accountManagerController(), second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    Derovoz::setAccountManagerController(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second);
}

TEST(DerovozFolders, PathsAndFolders)
{
    EXPECT_EQ(Paths::chartsFolderPath(), Paths::documentsDir() + "/Charts");
    EXPECT_EQ(Paths::dodFolderPath(), Paths::documentsDir() + "/Charts/DOD");
    EXPECT_EQ(Paths::chartsPlistPath(), ChartManagerModel::defaultFilePath());
    EXPECT_EQ(Paths::chartPurchasesPlistPath(), Paths::preferencesDir() + "/MarlixChartPurchases.plist");

    const QString data = Paths::applicationSupportDir() + "/Marlix/data";
    QDir(Paths::chartsFolderPath()).removeRecursively();
    // A file where the download folder belongs: said, and the next folder is still made.
    ASSERT_TRUE(QDir().mkpath(Paths::documentsDir()));
    QFile blocker(Paths::chartsFolderPath());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QDir(data).removeRecursively();
    testing::internal::CaptureStdout();
    Derovoz::makeFolders();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DOD"), std::string::npos) << out;
    EXPECT_TRUE(QFileInfo(data).isDir());

    QFile::remove(Paths::chartsFolderPath());
    testing::internal::CaptureStdout();
    Derovoz::makeFolders();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(QFileInfo(Paths::dodFolderPath()).isDir());
    // Both there: nothing made, nothing said.
    testing::internal::CaptureStdout();
    Derovoz::makeFolders();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Before the engine start has made the shared basket: run in a child, where nothing installed it.
TEST(DerovozNoStore, OperationsGiveTheirNoAccountAnswerAndLogOnce)
{
    if (qEnvironmentVariable("MARLIX_ACCOUNT_NO_STORE_CHILD") != "1") {
        const ProcessResult child = Process::run(
            "/usr/bin/env", {"MARLIX_ACCOUNT_NO_STORE_CHILD=1", QCoreApplication::applicationFilePath(),
                             "--gtest_filter=DerovozNoStore.*"},
            {{}, 120000});
        ASSERT_TRUE(child.started);
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString() << child.errorOutput.toStdString();
        EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test")) << child.output.toStdString();
        return;
    }
    ASSERT_EQ(Loom::sharedBasket(), nullptr);
    LogCapture log;
    EXPECT_EQ(Derovoz::sailor(), nullptr);
    EXPECT_EQ(Derovoz::settings(), nullptr);
    EXPECT_TRUE(Derovoz::autoOn());
    bool ran = false;
    Derovoz::transactWithClosure([&] { ran = true; });
    EXPECT_FALSE(ran);
    Derovoz::switchAutoOn(false);
    Derovoz::kelvaraAccountAsk();
    Derovoz::updateWithCharts({{{"PRODUCT_SKU", "A"}}});
    EXPECT_EQ(LogCapture::lines().size(), 1) << LogCapture::lines().join("\n").toStdString();
}

} // namespace
} // namespace marlix::test
