// The chart-account window with store fixtures (a linked account with three subscriptions, an
// unlinked one, none): its frames at 900 × 600 and 900 × 1000, its four modes, its switches
// and links; and the NOAA areas view on the real district images: hit tests, district 01
// switched on and off with the sync and the chart library watched through their seams.

#include "AccountStore.h"

#include "account/AccountImages.h"
#include "account/AccountLinkPrompt.h"
#include "account/AreaView.h"
#include "account/DeliveryReports.h"
#include "account/ImageView.h"
#include "account/InfoPanel.h"
#include "account/KelvaraViewController.h"
#include "account/KelvaraWindow.h"
#include "account/MarketingView.h"
#include "account/NOAAChartsView.h"
#include "account/PitchPanel.h"
#include "account/SubscriptionCell.h"
#include "account/SubscriptionFooter.h"
#include "account/SubscriptionHeader.h"
#include "account/SubscriptionListModel.h"
#include "account/TitleLink.h"
#include "account/Toggle.h"
#include "chartwindow/LowLightColors.h"
#include "core/OldSettings.h"
#include "engine/render/Librarian.h"
#include "library/OldCatalog.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "store/ui/Label.h"
#include "store/ui/Link.h"
#include "store/ui/Text.h"
#include "support/TestBarriers.h"
#include "support/TestSupport.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace marlix::test::kelvara_window_test {
namespace {

// What the store holds for a test: an account with status "has" and three subscriptions, an
// account left as makeAccount() gives it (the tests read its status as "ask") with an e-mail
// address, or no account.
enum class Fixture { linked, unlinked, none };

// Gives the account window a seeded store and takes the place of the sync, so that a click is
// recorded in `syncs` instead of starting one. Tests make their account first and then the
// controller, which finds that account when it is built.
class KelvaraWindowTest : public AccountTest {
protected:
    // The base comes first, since the seeding needs its basket. The district documents must be
    // stored before a view is built: a district that finds none cannot be switched on.
    void SetUp() override
    {
        AccountTest::SetUp();
        basket->transaction([] { NOAAChart::seed(); });
        NOAAChartsView::setSync([this](bool download, std::function<void()> complete) {
            syncs.push_back({download, std::move(complete)});
        });
    }
    // The sync function captures this fixture, so both seams are cleared while the fixture and its
    // store still stand, and the base is taken down last.
    void TearDown() override
    {
        NOAAChartsView::setSync(nullptr);
        NOAAChartsView::setLibrary({});
        AccountTest::TearDown();
    }

    // Stores the account for the fixture and returns it, or returns null for `none` without
    // touching the store. The e-mail address and the subscriptions are written in one transaction,
    // so they are in place when it returns.
    std::shared_ptr<Sailor> make(Fixture fixture)
    {
        if (fixture == Fixture::none)
            return nullptr;
        auto account = makeAccount();
        basket->transaction([&] {
            account->setEmail("skipper@example.org");
            if (fixture == Fixture::linked) {
                account->setAccountStatusToken("has");
                // The names are deliberately out of order and of mixed case, which lets a test
                // tell a sorted table from one that keeps the order of insertion.
                for (auto s : {subscription("alpha", "A1"), subscription("Cuba - CU7", "CU7"), subscription("Bahamas", "BS1")}) {
                    // The list is read, extended by one and set back on each turn, so the
                    // subscriptions added before are kept. The subscription is also made a child
                    // of the account.
                    auto list = account->subscriptions();
                    list.push_back(s);
                    account->setSubscriptions(list);
                    account->addChild(s);
                }
            }
        });
        return account;
    }

    // Builds the controller over the account that is stored now, and gives its view a size before
    // showing it. The width is the window's fixed 900; the default height is the window's least,
    // 600. The caller owns the result.
    std::unique_ptr<KelvaraViewController> controller(int height = 600)
    {
        auto made = std::make_unique<KelvaraViewController>();
        made->view()->resize(900, height);
        made->view()->show();
        return made;
    }

    // One request that reached the sync function: whether it was to download, and what to call
    // when it is done. `complete` is kept and not run, so a test decides when the sync ends, or
    // lets it never end.
    struct SyncCall {
        bool download;
        std::function<void()> complete;
    };
    std::vector<SyncCall> syncs;
};

bool shown(const QWidget* w) { return KelvaraViewController::isShown(w); }

// The settings that name a chart service, while it lives (the keys are read with the backend
// client, which these tests do not make).
struct ChartServiceSettings {
    ChartServiceSettings()
    {
        OldSettings::setItem(QStringLiteral("chartServiceRestBase"), QStringLiteral("https://backend.example.org/"));
        OldSettings::setItem(QStringLiteral("chartServiceApplicationId"), QStringLiteral("app"));
    }
    // Empties both settings again. As a destructor it also runs when a failed ASSERT leaves the
    // test early, so the service does not stay named for the tests that follow.
    ~ChartServiceSettings()
    {
        OldSettings::setItem(QStringLiteral("chartServiceRestBase"), QString());
        OldSettings::setItem(QStringLiteral("chartServiceApplicationId"), QString());
    }
};

// The rectangle of `w` in `in`'s coordinates.
QRect placed(const QWidget* w, const QWidget* in) { return QRect(w->mapTo(in, QPoint(0, 0)), w->size()); }

TEST_F(KelvaraWindowTest, FramesOfTheTableModeFollowTheLayoutTable)
{
    // The returned account is not needed here: the controller finds it through the store.
    make(Fixture::linked);
    for (const int H : {600, 1000}) {
        SCOPED_TRACE(H);
        auto c = controller(H);
        // The picture is 1000 × 900 (r 0.9): d = 1.2·900·0.9 − 0.95·900 = 117.
        ASSERT_DOUBLE_EQ(c->headerInset(), 117);
        // The width is 1.2·900 = 1080, centred by (900 − 1080)/2 = −90, and the height 1080·0.9 =
        // 972. The lower edge lies at −819 + 972 = 153, so of the whole picture only a strip at
        // its foot is in sight.
        EXPECT_EQ(c->backImageView()->geometry(), QRect(-90, -819, 1080, 972));
        EXPECT_EQ(c->storeLink()->geometry(), QRect(422, 8, 470, 48));
        // The panel ends at 62 + 80 = 142, below the header's top at 117, so the two overlap by 25
        // points. Which of them lies on top therefore matters, and is checked by the hit test
        // further down.
        EXPECT_EQ(c->infoPanel()->geometry(), QRect(422, 62, 470, 80));
        EXPECT_EQ(c->subscriptionHeader()->geometry(), QRect(0, 117, 900, 42));
        // The 84 is the header and the footer, 42 each. At H = 600 the table is 399 high and ends
        // at 159 + 399 = 558, where the footer begins; at H = 1000 it is 799 high. The extra
        // height goes to the table alone.
        EXPECT_EQ(c->tableView()->geometry(), QRect(0, 159, 900, H - 117 - 84));
        EXPECT_EQ(c->subscriptionFooter()->geometry(), QRect(0, H - 42, 900, 42));
        // The marketing view reaches the bottom edge and so lies over the footer, while the NOAA
        // view stops 42 short and leaves the footer usable. Both have their frames already, though
        // neither is shown in this mode.
        EXPECT_EQ(c->marketingView()->geometry(), QRect(0, 117, 900, H - 117));
        EXPECT_EQ(c->noaaChartsView()->geometry(), QRect(0, 117, 900, H - 117 - 42));

        // The casts give the list one element type; the views are of different classes, and the
        // compiler cannot deduce a common base from them.
        for (QWidget* w : {static_cast<QWidget*>(c->infoPanel()), static_cast<QWidget*>(c->subscriptionHeader()),
                           static_cast<QWidget*>(c->tableView()), static_cast<QWidget*>(c->subscriptionFooter())})
            EXPECT_TRUE(shown(w)) << w->metaObject()->className();
        // No store address is set: no store link that would open nothing.
        EXPECT_FALSE(shown(c->storeLink()));
        EXPECT_FALSE(shown(c->marketingView()));
        EXPECT_FALSE(shown(c->noaaChartsView()));
        EXPECT_FALSE(shown(c->linkAccountLink()));
        EXPECT_EQ(c->storeLink()->text(), "VISIT CHARTSTORE");
        EXPECT_EQ(c->infoPanel()->accountField()->text(), "skipper@example.org");
        // "Bahamas" was added last and stands first. By character code "B" (66) comes before the
        // "a" (97) of "alpha"; an order that ignored case would put "alpha" first.
        EXPECT_EQ(c->model()->rowCount(), 3);
        EXPECT_EQ(c->model()->data(c->model()->index(0), Qt::DisplayRole).toString(), "Bahamas");
        // The column titles show over the account panel's lower part.
        EXPECT_EQ(c->view()->childAt(760, 130), c->subscriptionHeader()->label(SubscriptionCell::chartStatus));
        // The last column ends 4 points from the right edge, as the sync link does.
        EXPECT_EQ(c->subscriptionFooter()->syncNow()->geometry().right() + 1, 896);
    }
}

TEST_F(KelvaraWindowTest, MarketingModeAndNoAccount)
{
    make(Fixture::unlinked);
    auto c = controller();
    EXPECT_TRUE(shown(c->marketingView()));
    EXPECT_FALSE(shown(c->infoPanel()));
    EXPECT_TRUE(shown(c->marketingView()->pitchPanel()));
    EXPECT_EQ(c->storeLink()->text(), "EXPLORE CHARTSTORE");
    EXPECT_TRUE(c->marketingView()->showToggle()->isOn());  // status ask
    // The link covers nothing: below the invitation panel, clear of the NOAA link and switch.
    const QRect link = c->linkAccountLink()->geometry();
    EXPECT_TRUE(shown(c->linkAccountLink()));
    // Centred under the invitation panel: 635 + 190/2 = 730 = 600 + 260/2. Its lower edge, 562 +
    // 30 = 592, is 8 above the view's foot.
    EXPECT_EQ(link, QRect(635, 562, 190, 30));
    MarketingView* m = c->marketingView();
    for (QWidget* other : {static_cast<QWidget*>(m->pitchPanel()), static_cast<QWidget*>(m->noaaCharts()),
                           static_cast<QWidget*>(m->showToggle())}) {
        // The link's frame is in the controller's view, the others' frames are in the marketing
        // view or deeper, so they are mapped before comparing. The NOAA link at y 445 there is at
        // 117 + 445 = 562 here, the same row as this link; they stay apart in x, since 390 + 190 =
        // 580 is less than 635.
        const QRect inView(other->mapTo(c->view(), QPoint(0, 0)), other->size());
        EXPECT_FALSE(inView.intersects(link)) << other->metaObject()->className();
    }
    // The marketing view is 600 − 117 = 483 high, and (483 − 340)/2 = 71.5 centres the panel in
    // it.
    EXPECT_EQ(m->pitchPanel()->geometry(), QRect(600, 72, 260, 340));  // 71.5 rounded
    // The NOAA link and the switch both end at 475, which is 8 above the foot of the 483 high
    // view: 445 + 30 and 439 + 36.
    EXPECT_EQ(m->noaaCharts()->geometry(), QRect(390, 445, 190, 30));
    EXPECT_EQ(m->showToggle()->geometry(), QRect(8, 439, 200, 36));
    EXPECT_EQ(m->quoteLabel()->geometry(), QRect(40, 70, 500, 200));
    // The marketing view covers the header and the table.
    EXPECT_EQ(c->view()->childAt(20, 130), m);

    // The account's document stays in the store, but nothing names it any more. The reset makes
    // Derovoz look again instead of answering with what it holds, so the next controller finds no
    // account.
    basket->deleteMemory("sailor.iden");
    Derovoz::resetForTests();
    auto bare = controller();
    // Without an account just the picture is left; the views below, which belong to one mode or
    // another, have to be hidden together.
    EXPECT_TRUE(shown(bare->backImageView()));
    for (QWidget* w : {static_cast<QWidget*>(bare->storeLink()), static_cast<QWidget*>(bare->subscriptionHeader()),
                       static_cast<QWidget*>(bare->tableView()), static_cast<QWidget*>(bare->subscriptionFooter()),
                       static_cast<QWidget*>(bare->marketingView()), static_cast<QWidget*>(bare->infoPanel()),
                       static_cast<QWidget*>(bare->linkAccountLink())})
        EXPECT_FALSE(shown(w)) << w->metaObject()->className();
    EXPECT_EQ(bare->model()->rowCount(), 0);
}

TEST_F(KelvaraWindowTest, NOAAChartsTwiceReturnsToTheTable)
{
    make(Fixture::linked);
    auto c = controller();
    Link* link = c->subscriptionFooter()->noaaCharts();
    // The same link leads to the districts and back, so its caption names the place the next click
    // goes to. The point (20, 15) lies near its left end, at half of its height of 30.
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_EQ(link->label()->text(), "All Charts");
    EXPECT_FALSE(shown(c->subscriptionHeader()));
    EXPECT_FALSE(shown(c->tableView()));
    EXPECT_TRUE(shown(c->noaaChartsView()));
    // 441 = 600 − 117 − 42: the footer stays in sight under the districts, and with it the link
    // needed for the way back.
    EXPECT_EQ(c->noaaChartsView()->geometry(), QRect(0, 117, 900, 441));

    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_EQ(link->label()->text(), "NOAA Charts");
    EXPECT_TRUE(shown(c->subscriptionHeader()));
    EXPECT_TRUE(shown(c->tableView()));
    EXPECT_FALSE(shown(c->noaaChartsView()));
}

TEST_F(KelvaraWindowTest, BackRestoresTheSwitchAndTheInvitation)
{
    make(Fixture::unlinked);
    auto c = controller();
    // In this mode the way to the districts is the marketing view's own link, not the footer's,
    // which lies covered.
    Link* link = c->marketingView()->noaaCharts();
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_EQ(link->label()->text(), "Back");
    EXPECT_TRUE(shown(c->noaaChartsView()));
    EXPECT_FALSE(shown(c->marketingView()->showToggle()));
    EXPECT_FALSE(shown(c->marketingView()->pitchPanel()));
    // The link belongs to the marketing view, whose switch and invitation are hidden meanwhile. It
    // has to stay itself, as it is what the next click returns with.
    EXPECT_TRUE(shown(link));

    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_EQ(link->label()->text(), "NOAA Charts");
    EXPECT_FALSE(shown(c->noaaChartsView()));
    EXPECT_TRUE(shown(c->marketingView()->showToggle()));
    EXPECT_TRUE(shown(c->marketingView()->pitchPanel()));
}

TEST_F(KelvaraWindowTest, SwitchesStoreWhatTheyShow)
{
    auto account = make(Fixture::unlinked);
    auto c = controller();
    Switch* show = c->marketingView()->showToggle()->toggle();
    // A switch's transaction is not waited for: it is done once the transactions queued
    // before the next one are.
    const auto settled = [&] { basket->transaction([] {}); };
    // The switch starts on, as the status is "ask". The first click turns it off and stores
    // "dontAsk", the second turns it on and stores "ask" again, so both directions are tried.
    QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(10, 10));
    settled();
    EXPECT_EQ(account->accountStatusToken(), "dontAsk");
    QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(10, 10));
    settled();
    EXPECT_EQ(account->accountStatusToken(), "ask");
    // The line before reads the account object; this one reads the stored document, so a value
    // that was set but never written would be noticed.
    EXPECT_EQ(stored(*account)["accountStatusToken"].toString(), "ask");

    // Automatic download on at launch: "Sync Now" without "Download Now".
    SubscriptionFooter* footer = c->subscriptionFooter();
    ASSERT_TRUE(account->autoOn());
    EXPECT_FALSE(shown(footer->downloadNow()));
    EXPECT_TRUE(shown(footer->syncNow()));
    // The click changes the footer before it returns, so "Download Now" is checked ahead of
    // settled(). The account's own value may be read only after it.
    QTest::mouseClick(footer->autoDownloadToggle()->toggle(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(shown(footer->downloadNow()));
    settled();
    EXPECT_FALSE(account->autoOn());
    EXPECT_FALSE(stored(*account)["autoOn"].toBool());
    // This click goes to the caption instead of the switch; it has to switch just the same.
    QTest::mouseClick(footer->autoDownloadToggle()->label(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(shown(footer->downloadNow()));
    settled();
    EXPECT_TRUE(account->autoOn());
}

// A switch clicked while a long transaction holds the store (a sync's) answers at once: the
// click does not wait for the store, and its value is stored after that transaction.
TEST_F(KelvaraWindowTest, ASwitchDoesNotWaitForARunningTransaction)
{
    auto account = make(Fixture::linked);
    auto c = controller();
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
    // Plays the long sync: it opens a transaction, reports that it is inside, and stays there
    // until it is released. `holding` and `released` are guarded by `mutex`, so neither signal can
    // be missed between a check and the wait.
    std::thread sync([&] {
        basket->transaction([&] {
            std::unique_lock lock(mutex);
            holding = true;
            changed.notify_all();
            // Bounded, so that a click that waits for the store fails the test instead of
            // hanging it.
            changed.wait_for(lock, std::chrono::seconds(20), [&] { return released; });
        });
    });
    {
        std::unique_lock lock(mutex);
        // The click must fall inside the running transaction. Without this wait it could come
        // before the other thread has opened it, and the test would prove nothing.
        changed.wait(lock, [&] { return holding; });
    }
    QTest::mouseClick(c->subscriptionFooter()->autoDownloadToggle()->toggle(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(shown(c->subscriptionFooter()->downloadNow())) << "the switch's state at once";
    // If the click did wait for the store, the other thread would give up after 20 seconds, the
    // click's transaction would run, and the value would already be false here.
    EXPECT_TRUE(account->autoOn()) << "not before the running transaction is done";
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    // Joined before the mutex and the flags it uses go out of scope. The click's transaction was
    // queued earlier than the empty one that follows, so once that one returns, the click's value
    // is stored.
    sync.join();
    basket->transaction([] {});
    EXPECT_FALSE(account->autoOn());
    EXPECT_FALSE(stored(*account)["autoOn"].toBool());
}

// Receives the addresses that would otherwise open in the browser. QDesktopServices calls the
// handler's slot by its name, so the class needs Q_OBJECT, and with it the .moc include at the end
// of the file.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

TEST_F(KelvaraWindowTest, TheStoreLinkOpensThePageOfTheStatusAndTheActionsSync)
{
    auto account = make(Fixture::unlinked);
    ChartServiceSettings service;
    // Set before the controller is built, because the store link is shown only with an address to
    // open.
    OldSettings::setItem(QStringLiteral("chartServiceSiteURL"), QStringLiteral("https://store.example.org/"));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    auto c = controller();
    ASSERT_TRUE(shown(c->storeLink())) << "a store address is set";
    QTest::mouseClick(c->storeLink(), Qt::LeftButton, {}, QPoint(20, 20));
    // The status is changed straight in the store, so the controller is asked to refresh before
    // its link is used again. With "ask" the link opens the overview page, with "has" the store
    // itself.
    basket->transaction([&] { account->setAccountStatusToken("has"); });
    c->refreshForAccountStatus();
    EXPECT_TRUE(shown(c->infoPanel()));
    EXPECT_FALSE(shown(c->marketingView()));
    EXPECT_EQ(c->storeLink()->text(), "VISIT CHARTSTORE");
    QTest::mouseClick(c->storeLink(), Qt::LeftButton, {}, QPoint(20, 20));
    // The handler points at a local object, so it is taken off before that object is gone. The
    // site address is emptied as well, since other tests count on finding none.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    OldSettings::setItem(QStringLiteral("chartServiceSiteURL"), QString());
    EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl("https://store.example.org/chart-store-overview/"),
                                          QUrl("https://store.example.org/chartstore/")}));

    // With automatic download off the two actions differ: "Sync Now" asks for a sync without a
    // download, "Download Now" for one with it. They are called directly here, not by a click.
    basket->transaction([&] { account->setAutoOn(false); });
    testing::internal::CaptureStdout();
    c->onSyncNow();
    c->onDownloadNow();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Syncing ...\nDownloading...\n");
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_FALSE(syncs[0].download);
    EXPECT_TRUE(syncs[1].download);
}

TEST_F(KelvaraWindowTest, LinkAccountOpensAPromptThatRefusesABadCodeWithoutARequest)
{
    make(Fixture::unlinked);
    // With a service named the prompt lets a code be typed, so the refusal below concerns the code
    // and not a missing service.
    ChartServiceSettings service;
    auto c = controller();
    QTest::mouseClick(c->linkAccountLink(), Qt::LeftButton, {}, QPoint(20, 15));
    AccountLinkPrompt* prompt = c->linkPrompt();
    ASSERT_TRUE(prompt);
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_FALSE(prompt->isModal());
    // The quote, the semicolon and the space make this no code that could be sent on.
    prompt->codeField()->setText("x'; DROP");
    QTest::mouseClick(prompt->linkButton(), Qt::LeftButton);
    // The answer may come on a later turn of the event loop, so the message is waited for.
    // Afterwards the button has to be enabled again for another try, and the account and the
    // window's mode are as before.
    ASSERT_TRUE(spinUntil([&] { return !prompt->messageLabel()->text().isEmpty(); }));
    EXPECT_EQ(prompt->messageLabel()->text(), text::localized("AccountLinkBadCode"));
    EXPECT_TRUE(prompt->linkButton()->isEnabled());
    EXPECT_EQ(Derovoz::sailor()->accountStatusToken(), "ask");
    EXPECT_TRUE(shown(c->marketingView()));
}

// Without a chart service nothing can be bought or linked: no store link (a web site alone is
// no service), the invitation says so and points at the free NOAA charts, and "Link Account"
// says it before anything can be typed. Named, the service is offered again at the next show.
TEST_F(KelvaraWindowTest, WithoutAChartServiceNothingInvitesAPurchaseOrALink)
{
    make(Fixture::unlinked);
    OldSettings::setItem(QStringLiteral("chartServiceSiteURL"), QStringLiteral("https://store.example.org/"));
    auto c = controller();
    Label* pitch = c->marketingView()->pitchPanel()->pitchLabel();
    // True if the label's text, wrapped at its present width, needs no more height than the label
    // has, so that nothing is cut off.
    const auto whole = [](Label* label) { return label->heightForWidth(label->width()) <= label->height(); };
    EXPECT_FALSE(shown(c->storeLink()));
    EXPECT_EQ(pitch->text(), text::localized("PITCH-no-service"));
    // A lookup that gave back the key itself for a missing entry would satisfy the comparison
    // above, so the bare key is ruled out separately.
    EXPECT_NE(pitch->text(), "PITCH-no-service") << "the string table has it";
    EXPECT_TRUE(whole(pitch)) << "the invitation's text fits its panel";
    EXPECT_EQ(c->linkAccountLink()->toolTip(), text::localized("NoChartService"));
    ASSERT_TRUE(shown(c->linkAccountLink()));
    QTest::mouseClick(c->linkAccountLink(), Qt::LeftButton, {}, QPoint(20, 15));
    AccountLinkPrompt* prompt = c->linkPrompt();
    ASSERT_TRUE(prompt && prompt->isVisible());
    EXPECT_EQ(prompt->messageLabel()->text(), text::localized("NoChartService"));
    // The message is measured at the width the prompt has given it: the label must be at least as
    // high as the wrapped text.
    EXPECT_GE(prompt->messageLabel()->height(), prompt->messageLabel()->heightForWidth(prompt->messageLabel()->width()))
        << "the prompt grew to show it whole";
    EXPECT_FALSE(prompt->codeField()->isEnabled());
    EXPECT_FALSE(prompt->linkButton()->isEnabled());

    {
        // The service is named for this block alone. Hiding and showing the view makes it look at
        // the settings again, and the prompt that is still open has to follow: its message goes
        // and its field and button are enabled.
        ChartServiceSettings service;
        c->view()->hide();
        c->view()->show();
        EXPECT_TRUE(shown(c->storeLink()));
        EXPECT_EQ(pitch->text(), text::localized("PITCH"));
        EXPECT_TRUE(whole(pitch));
        EXPECT_TRUE(c->linkAccountLink()->toolTip().isEmpty());
        EXPECT_TRUE(prompt->messageLabel()->text().isEmpty());
        EXPECT_TRUE(prompt->codeField()->isEnabled());
        EXPECT_TRUE(prompt->linkButton()->isEnabled());
    }
    OldSettings::setItem(QStringLiteral("chartServiceSiteURL"), QString());
}

// Failures of the account's districts on the NOAA page at the window's height: along the foot,
// wrapped across the width, over nothing (the help, the title, the map, Try Again), shown whole,
// and the window keeps its size. Districts failing for one reason share a line.
TEST_F(KelvaraWindowTest, DownloadFailuresOnTheNOAAPageAreLaidOutWhole)
{
    auto account = make(Fixture::unlinked);
    // The page speaks of the account's own districts, so the three are switched on before their
    // failures are reported.
    basket->transaction([&] {
        for (const char* sku : {"US01CGD", "US05CGD", "US13CGD"})
            basket->find<NOAAChart>(sku)->switchOn(account);
    });
    const QString hostGone = "Host charts.noaa.example.gov not found";
    // The run of 120 letters has no place to break, so wrapping between words is not enough to
    // keep this reason within the width.
    const QString longReason = "no data from https://charts.noaa.example.gov/ENCs/" + QString(120, QLatin1Char('x')) +
                               "/05CGD_ENCs.zip for 60 s";
    // The reports are shared by the whole program: they are emptied first so that nothing old
    // appears in the text, and again at the end for the tests that follow.
    DeliveryReports::shared()->clear();
    // The two districts with the same reason are set one after the other and the one with its own
    // reason last; the text below has to join the first two in one line.
    for (const auto& [sku, reason] : {std::pair{"US01CGD", hostGone}, {"US13CGD", hostGone}, {"US05CGD", longReason}}) {
        DeliveryReports::State failed;
        failed.phase = DeliveryReports::State::Phase::failed;
        failed.reason = reason;
        DeliveryReports::shared()->set(sku, failed);
    }
    KelvaraWindow window;
    window.show();
    auto* c = window.viewController();
    c->toggleNOAACharts();
    NOAAChartsView* noaa = c->noaaChartsView();
    ASSERT_TRUE(shown(noaa));
    // The window opens 600 high, so the page gets 600 − 117 − 42 = 441. This is the tightest case,
    // as the window cannot be made lower.
    EXPECT_EQ(noaa->size(), QSize(900, 441));

    const QString said = noaa->downloadLabel()->text();
    EXPECT_EQ(said, "District 01, District 13 — Download failed: " + hostGone + "\nDistrict 05 — Download failed: " + longReason);
    ASSERT_TRUE(shown(noaa->downloadArea()));
    ASSERT_TRUE(shown(noaa->tryAgainLink()));
    // All rectangles are compared in the page's coordinates, since the label, the link and the
    // districts need not share a parent.
    const QRect band = placed(noaa->downloadArea(), noaa);
    EXPECT_TRUE(noaa->rect().contains(band));
    EXPECT_GE(noaa->downloadArea()->height(), noaa->downloadLabel()->heightForWidth(noaa->downloadArea()->width()))
        << "the whole text is shown";
    // The text itself has two lines, one for each reason. More than two shown lines mean that the
    // long one was wrapped and did not run out at the side.
    EXPECT_GT(noaa->downloadLabel()->lineCount(), 2) << "wrapped";
    for (const QWidget* other : {static_cast<const QWidget*>(noaa->helpLabel()), static_cast<const QWidget*>(noaa->titleLabel()),
                                 static_cast<const QWidget*>(noaa->tryAgainLink())})
        EXPECT_FALSE(placed(other, noaa).intersects(band)) << other->objectName().toStdString();
    EXPECT_TRUE(noaa->rect().contains(placed(noaa->tryAgainLink(), noaa)));
    EXPECT_GE(noaa->helpLabel()->height(), noaa->helpLabel()->heightForWidth(noaa->helpLabel()->width()));
    for (const AreaView* area : noaa->areaViews())
        EXPECT_LE(placed(area, noaa).bottom(), band.top());
    // A text that asks for more room must not push the window larger.
    EXPECT_EQ(window.size(), QSize(900, 600));
    DeliveryReports::shared()->clear();
}

TEST_F(KelvaraWindowTest, TheWindowIsFixedInWidthAndGrowsInHeight)
{
    make(Fixture::linked);
    KelvaraWindow window;
    EXPECT_EQ(window.windowTitle(), "Kelvara Chart Account");
    EXPECT_EQ(window.minimumSize(), QSize(900, 600));
    EXPECT_EQ(window.maximumWidth(), 900);
    window.show();
    // Qt keeps a resize within the least and the greatest size. The width is fixed because both
    // are 900, so 1200 and 700 each become 900; the height has just the lower limit, so 400
    // becomes 600 and 1000 stays.
    window.resize(1200, 400);
    EXPECT_EQ(window.size(), QSize(900, 600));
    window.resize(700, 1000);
    EXPECT_EQ(window.size(), QSize(900, 1000));
    EXPECT_EQ(window.viewController()->tableView()->height(), 1000 - 117 - 84);
    window.close();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(KelvaraWindowTest, TheBackgroundPictureScaledAheadIsTheOneItsFirstPaintMakes)
{
    make(Fixture::unlinked);
    KelvaraWindow plain;
    plain.show();
    // grab() paints the view, and that paint scales the picture if it has not been done. This
    // gives both the pixels to compare with and the count of one scaling.
    const QImage scaledHere = plain.viewController()->backImageView()->grab().toImage();
    EXPECT_EQ(plain.viewController()->backImageView()->scalings(), 1);
    EXPECT_TRUE(plain.viewController()->backImageView()->image().isNull()) << "the picture kept once scaled";

    // Off the main thread, at the size the window's layout gives it, as the offer decodes it.
    const QImage back = AccountImages::image(QStringLiteral("Kelvara3"));
    ASSERT_FALSE(back.isNull());
    const QSize viewSize = KelvaraViewController::backImageViewSize(back.size(), KelvaraWindow::kWidth);
    // This local hides the function shown() for the rest of the test. It is the part of the scaled
    // picture that is in sight, and must equal what the live view works out for itself.
    const QRect shown = KelvaraViewController::backImageShownPart(back.size(), KelvaraWindow::kWidth);
    EXPECT_EQ(shown, plain.viewController()->backImageView()->shownPart());
    // Joined at once, so the scaled picture is ready before the second window is built. Size,
    // pixel ratio and shown part are those that window will ask for; otherwise it would have to
    // scale again.
    std::thread([&] { ImageView::prepare(back, viewSize, plain.devicePixelRatioF(), shown); }).join();
    KelvaraWindow ahead;
    ahead.show();
    ImageView* view = ahead.viewController()->backImageView();
    EXPECT_EQ(view->size(), viewSize);
    // Equal pixels with no scaling of its own: the view used what the other thread had prepared,
    // and nobody could tell the difference on the screen.
    EXPECT_EQ(view->grab().toImage(), scaledHere);
    EXPECT_EQ(view->scalings(), 0) << "scaled again on the main thread";
    // Only the strip the window shows is kept, a pixel more about it.
    const qreal ratio = view->devicePixelRatioF();
    // The 2 is one pixel above and one below. The next line bounds the strip against the whole: at
    // ratio 1 the view is 972 high, so fewer than 243 rows may be kept.
    EXPECT_LE(view->keptPixels().height(), std::ceil(shown.height() * ratio) + 2);
    EXPECT_LT(view->keptPixels().height(), viewSize.height() * ratio / 4);
}

// ---- Low Light ----

// The share (0 to 1) of the pixels of `image` in `area` whose grey level is above `grey`.
double brighterThan(const QImage& image, int grey, QRect area = {})
{
    // A null area stands for the whole image. Any other is cut to the image, so no pixel outside
    // is read.
    area = area.isNull() ? image.rect() : area & image.rect();
    qint64 bright = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            bright += qGray(image.pixel(x, y)) > grey ? 1 : 0;
    // An area that misses the image is empty: the loops do not run, and 0 is returned instead of
    // dividing by zero.
    return area.isEmpty() ? 0.0 : double(bright) / double(area.width() * area.height());
}

// The share of the pixels of `area` that stand 30 grey levels or more off its ground (its most
// common grey level): the ink that can be read.
double inkShare(const QImage& image, QRect area)
{
    area &= image.rect();
    int levels[256] = {};
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++levels[qGray(image.pixel(x, y))];
    // max_element returns the first of equal counts, so in a tie the darker level is taken as the
    // ground.
    const int ground = int(std::max_element(std::begin(levels), std::end(levels)) - std::begin(levels));
    qint64 ink = 0;
    // Ink may be lighter or darker than the ground. With a ground of 20, levels from 50 up count;
    // with one of 200, those up to 170 and from 230.
    for (int g = 0; g < 256; ++g)
        ink += std::abs(g - ground) >= 30 ? levels[g] : 0;
    return area.isEmpty() ? 0.0 : double(ink) / double(area.width() * area.height());
}

// Under Low Light the account window is as dark as the rest of the program in each of its modes
// (the table of a linked account, the districts, the invitation of an unlinked one): its papers,
// rules, switches, links and pictures. At most 1 % of it is brighter than grey 100, and every
// text in it (labels, link captions, the rows) still stands out from its ground.
TEST_F(KelvaraWindowTest, UnderLowLightEveryModeIsDarkAndItsTextsRead)
{
    // Service and store address are both named so that the store link is in sight and is measured
    // with the rest.
    ChartServiceSettings service;
    struct StoreSite {
        StoreSite() { OldSettings::setItem(QStringLiteral("chartServiceSiteURL"), QStringLiteral("https://store.example.org/")); }
        ~StoreSite() { OldSettings::setItem(QStringLiteral("chartServiceSiteURL"), QString()); }
    } site;
    // Switches the whole application to the night colours while it lives. In the loop it is made
    // after the window and therefore goes first, so the window returns to day before it is
    // destroyed and the next mode starts by day.
    struct Night {
        Night() { LowLightColors::night().applyToApplication(true); }
        ~Night() { LowLightColors::night().applyToApplication(false); }
    };
    const struct {
        const char* mode;
        Fixture fixture;
        bool districts;
    } modes[] = {
        {"the table", Fixture::linked, false},
        {"the districts", Fixture::linked, true},
        {"the invitation", Fixture::unlinked, false},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        // Forgets the account of the previous round, so that make() sets up the one this mode
        // needs. Both steps come before the window, which reads the account when it is built.
        basket->deleteMemory("sailor.iden");
        Derovoz::resetForTests();
        make(m.fixture);
        KelvaraWindow window;
        KelvaraViewController* c = window.viewController();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // What the screen shows of the window, not a fresh drawing of it: a part that paints
        // nothing new at a change of light would keep the day's colours there.
        const auto onScreen = [&window] {
            // Serves what is waiting, such as the repaint after a click or a change of colours,
            // before the screen is read. Without it the picture could still show the state before.
            test::runPending();
            return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        if (m.districts)
            QTest::mouseClick(c->subscriptionFooter()->noaaCharts(), Qt::LeftButton, {}, QPoint(20, 15));
        // Confirms that the window is in the mode named in the trace, so that the measures below
        // are not taken of another one.
        ASSERT_EQ(shown(c->noaaChartsView()), m.districts);
        // Guards the dark check that follows: a black or empty grab would pass it without showing
        // anything about the colours.
        EXPECT_GT(brighterThan(onScreen(), 100), 0.5) << "by day the window is light";

        // The colours change while the window is open, so its parts have to repaint themselves; a
        // window built by night would not try that.
        Night night;
        const QImage grab = onScreen();
        // With this variable set to a folder the pictures are kept for a look by eye, "the table"
        // as account-the-table-night.png. The checks do not depend on it.
        if (const QString dir = qEnvironmentVariable("MARLIX_LOW_LIGHT_GRABS"); !dir.isEmpty())
            grab.save(QStringLiteral("%1/account-%2-night.png").arg(dir, QString::fromLatin1(m.mode).replace(' ', '-')));
        // At 900 × 600 and a pixel ratio of 1 the window has 540,000 pixels, so at most 5,400 of
        // them may be brighter.
        EXPECT_LE(brighterThan(grab, 100), 0.01) << 100 * brighterThan(grab, 100) << " % over grey 100";

        std::vector<std::pair<QString, QRect>> texts;
        // The labels in sight: not hidden, nor under another view (the column titles under the
        // invitation).
        for (Label* label : window.findChildren<Label*>()) {
            const QRect area = placed(label, &window);
            // A label counts if it is what a click at its centre would hit. One lying under
            // another view fails this even though Qt calls it visible.
            if (label->isVisibleTo(&window) && !label->text().trimmed().isEmpty() && window.childAt(area.center()) == label)
                texts.emplace_back(label->text().left(24), area);
        }
        if (shown(c->tableView()))
            texts.emplace_back(QStringLiteral("the rows"), placed(c->tableView()->viewport(), &window));
        // With an empty list the loop below would pass without having looked at a single text.
        ASSERT_FALSE(texts.empty());
        for (const auto& [text, area] : texts)
            EXPECT_GT(inkShare(grab, area), 0.01) << text.toStdString() << " does not stand out from its ground";
    }
}

// ---- NOAA areas ----

// A pixel well inside the district: opaque with its 5 × 5 neighbourhood, the middle one of them.
QPoint opaquePixel(const QImage& image)
{
    // Every second pixel is tried, and the margin of 2 keeps the 5 × 5 neighbourhood inside the
    // image. The neighbourhood leaves room for the rounding when the point is mapped to the view.
    // (-1, -1) means that no such pixel exists.
    std::vector<QPoint> found;
    for (int y = 2; y < image.height() - 2; y += 2) {
        for (int x = 2; x < image.width() - 2; x += 2) {
            bool all = true;
            for (int dy = -2; dy <= 2 && all; ++dy)
                for (int dx = -2; dx <= 2 && all; ++dx)
                    all = qAlpha(image.pixel(x + dx, y + dy)) == 255;
            if (all)
                found.emplace_back(x, y);
        }
    }
    return found.empty() ? QPoint(-1, -1) : found[found.size() / 2];
}

// Where an image pixel of a district lies in the NOAA view.
QPoint inView(const AreaView* area, QPoint pixel)
{
    const QRectF drawn = area->imageView()->imageRect();
    const QImage& image = area->imageView()->image();
    // The half aims at the pixel's centre. In an image 800 wide drawn 706 wide, pixel 400 lies
    // 400.5·706/800 ≈ 353.4 from the drawn left edge. The positions of the image view and of the
    // district are then added to reach the NOAA view.
    const QPointF at(drawn.left() + (pixel.x() + 0.5) * drawn.width() / image.width(),
                     drawn.top() + (pixel.y() + 0.5) * drawn.height() / image.height());
    return (at + QPointF(area->pos()) + QPointF(area->imageView()->pos())).toPoint();
}

TEST_F(KelvaraWindowTest, AClickGoesToTheDistrictWhoseImageIsOpaqueUnderIt)
{
    make(Fixture::unlinked);
    NOAAChartsView view;
    view.resize(900, 600);
    view.show();
    ASSERT_EQ(view.areaViews().size(), 9u);
    const double aspect = view.aspect();
    EXPECT_NEAR(aspect, 800.0 / 521, 1e-9);
    // 800/521 · 460 ≈ 706.3, so the district is 706 wide. Its left edge is (900 − 706.3)/2 + 100 ≈
    // 196.8, rounded to 197: centred, then moved 100 to the right. The unrounded width goes into
    // that sum.
    const int w = int(std::lround(aspect * 460));
    EXPECT_EQ(view.areaViews()[0]->geometry(), QRect(int(std::lround((900 - aspect * 460) / 2 + 100)), 70, w, 460));

    for (AreaView* area : view.areaViews()) {
        SCOPED_TRACE(area->areaNo().toStdString());
        // The point is found in the district's own image, and the view is then asked who owns it.
        // An answer by rectangles alone could not tell the districts apart where their images
        // overlap.
        const QPoint pixel = opaquePixel(area->imageView()->image());
        ASSERT_NE(pixel, QPoint(-1, -1));
        // Every district but the last lies under others, transparent there.
        EXPECT_EQ(view.areaAt(inView(area, pixel)), area);
    }
    // The sea off California is transparent in all nine.
    const AreaView* top = view.areaViews().back();
    const QImage& image = top->imageView()->image();
    const QPoint sea(20, image.height() - 20);
    // Checked for every image first, so that the null answer below comes from transparency and not
    // from a point that happens to be wrong.
    for (AreaView* area : view.areaViews())
        ASSERT_EQ(qAlpha(area->imageView()->image().pixel(sea)), 0) << area->areaNo().toStdString();
    EXPECT_EQ(view.areaAt(inView(top, sea)), nullptr);
    // A click on no district must leave no trace: neither a sync nor a subscription.
    QTest::mouseClick(&view, Qt::LeftButton, {}, inView(top, sea));
    EXPECT_TRUE(syncs.empty());
    EXPECT_TRUE(Derovoz::sailor()->subscriptions().empty());
}

// Adds an unlinked account, a NOAA view of its own and a library that is only watched, with
// district 01 ready to be clicked. Unpacked packages are imitated by install().
class NOAADistrictSwitch : public KelvaraWindowTest {
protected:
    void SetUp() override
    {
        KelvaraWindowTest::SetUp();
        account = make(Fixture::unlinked);
        // The lookup by path is the real one, run over this fixture's list; loading and removing
        // are just written down. The functions are set before the view is built and cleared by the
        // base's TearDown.
        NOAAChartsView::setLibrary({
            [this](const QString& path) { return Librarian::catalog(path, catalogs); },
            [this](const std::shared_ptr<OldCatalog>& c) { loaded.push_back(c); },
            [this](const std::shared_ptr<OldCatalog>& c) { removed.push_back(c); },
        });
        view = std::make_unique<NOAAChartsView>();
        view->resize(900, 600);
        view->show();
        district = view->areaViews().front();
        ASSERT_EQ(district->areaNo(), "01");
        // The point is worked out after the view has its size and is shown, because it depends on
        // where the image is drawn. It stays right as long as the view is not resized.
        at = inView(district, opaquePixel(district->imageView()->image()));
        ASSERT_TRUE(QDir().mkpath(Paths::dodFolderPath()));
    }
    // Goes to the view and not to the district, so the hit test by opacity takes part. Each call
    // turns district 01 the other way.
    void click() { QTest::mouseClick(view.get(), Qt::LeftButton, {}, at); }
    // An installed package: the archive and its unpacked folder, and their catalog listed.
    void install(const QString& archive)
    {
        // The archive holds two letters and is no real package; what matters is that a file is
        // there. Its folder is the path without the last four characters, so 01CGD_ENCs.zip stands
        // beside 01CGD_ENCs.
        QFile zip(archive);
        ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
        zip.write("PK");
        zip.close();
        const QString folder = archive.left(archive.size() - 4);
        ASSERT_TRUE(QDir().mkpath(folder + "/ENC_ROOT"));
        QFile catalogue(folder + "/ENC_ROOT/CATALOG.031");
        ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly));
        auto catalog = OldCatalog::catalog();
        catalog->setPath(folder + "/ENC_ROOT/CATALOG.031");
        catalogs.push_back(catalog);
        // Needs a subscription, so the district must have been switched on before. From here on
        // the subscription names the archive as its place on the device.
        basket->transaction([&] { account->subscriptions().front()->setDevicePath(archive); });
    }

    std::shared_ptr<Sailor> account;
    // `catalogs` is what the library is said to hold, `loaded` and `removed` are what the view
    // asked of it, in the order of the calls.
    std::vector<std::shared_ptr<OldCatalog>> catalogs, loaded, removed;
    std::unique_ptr<NOAAChartsView> view;
    AreaView* district = nullptr;
    QPoint at;
};

TEST_F(NOAADistrictSwitch, OnAddsTheFreeSubscriptionAndSyncsAfterTheCommit)
{
    // A folder under the district's old name, made beforehand. Switching the district on has to
    // clear it away, which is waited for at the end.
    const QString oldFolder = Paths::dodFolderPath() + "/US/PAK01CGD";
    ASSERT_TRUE(QDir().mkpath(oldFolder));
    // The sync sees the subscription already stored.
    bool storedWhenSynced = false;
    // Takes the place of the fixture's recorder to look at the stored document at the very moment
    // of the sync. Had the sync been started before the commit, the list would still be empty
    // there and the flag false.
    NOAAChartsView::setSync([&](bool download, std::function<void()> complete) {
        storedWhenSynced = !stored(*account)["subscriptions"].toArray().isEmpty();
        syncs.push_back({download, std::move(complete)});
    });
    testing::internal::CaptureStdout();
    click();
    // The sync is not started within the click but once the transaction is done, so it is waited
    // for.
    ASSERT_TRUE(spinUntil([&] { return !syncs.empty(); }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(district->isOn);
    ASSERT_EQ(account->subscriptions().size(), 1u);
    const auto s = account->subscriptions().front();
    const auto chart = basket->find<NOAAChart>("US01CGD");
    EXPECT_EQ(s->sku(), "US01CGD");
    EXPECT_EQ(s->source(), 0);
    EXPECT_EQ(s->subStatus(), 1);
    EXPECT_EQ(s->display(), chart->name());
    EXPECT_EQ(s->s3URL(), chart->urlString());
    // The path has no ".zip" yet: nothing is downloaded. install() later replaces it with the path
    // of the archive.
    EXPECT_EQ(s->devicePath(), Paths::dodFolderPath() + "/01CGD_ENCs");
    EXPECT_TRUE(storedWhenSynced);
    EXPECT_TRUE(syncs.front().download);
    EXPECT_TRUE(spinUntil([&] { return !QFileInfo::exists(oldFolder); }));

    // A second click while the first's sync runs switches it off again; an install reported
    // later loads nothing for it. Here: the sync reports an installed catalog.
    install(Paths::dodFolderPath() + "/01CGD_ENCs.zip");
    // Plays the end of the sync after the package has been put in place. The view then looks the
    // catalog up by its path and hands that same object to the library once.
    syncs.front().complete();
    ASSERT_TRUE(spinUntil([&] { return loaded.size() == 1; }));
    EXPECT_EQ(loaded.front(), catalogs.front());
}

TEST_F(NOAADistrictSwitch, ADistrictWithoutItsDocumentStaysGrey)
{
    // Built after the district's document went away (the seed writes it at every launch).
    basket->transaction([&] { basket->find<NOAAChart>("US05CGD")->deleteObject(); });
    NOAAChartsView bare;
    bare.resize(900, 600);
    bare.show();
    // The second of the nine is district 05. Its image is drawn without the document too, so the
    // click lands on an opaque pixel and what is tried is the missing document.
    AreaView* area = bare.areaViews()[1];
    ASSERT_EQ(area->areaNo(), "05");
    ASSERT_FALSE(area->noaaChart());
    QTest::mouseClick(&bare, Qt::LeftButton, {}, inView(area, opaquePixel(area->imageView()->image())));
    EXPECT_FALSE(area->isOn);
    EXPECT_TRUE(account->subscriptions().empty());
    EXPECT_TRUE(syncs.empty());
}

TEST_F(NOAADistrictSwitch, OffBeforeInstallingDeletesNothing)
{
    click();
    ASSERT_EQ(account->subscriptions().size(), 1u);
    // This is the path the subscription carries before anything is installed. A folder that
    // happens to lie there did not come from the subscription, and switching off must leave it
    // alone.
    const QString unrelated = Paths::dodFolderPath() + "/01CGD_ENCs";
    ASSERT_TRUE(QDir().mkpath(unrelated));
    testing::internal::CaptureStdout();
    click();
    // Work handed to the main thread is run before the checks, so that a removal coming late would
    // be seen.
    MainQueue::drain();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(district->isOn);
    EXPECT_TRUE(account->subscriptions().empty());
    EXPECT_TRUE(stored(*account)["subscriptions"].toArray().isEmpty());
    EXPECT_TRUE(removed.empty());
    EXPECT_TRUE(QFileInfo::exists(unrelated));
}

TEST_F(NOAADistrictSwitch, OffAfterInstallingRemovesTheCatalogAndTheFiles)
{
    click();
    const QString archive = Paths::dodFolderPath() + "/01CGD_ENCs.zip";
    // Gives the subscription an archive, its folder and a listed catalog, so that switching off
    // now has something to remove.
    install(archive);
    testing::internal::CaptureStdout();
    click();
    // The catalog leaves the library on a later turn; draining afterwards lets the rest of the
    // work finish before the files are checked.
    ASSERT_TRUE(spinUntil([&] { return !removed.empty(); }));
    MainQueue::drain();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "deleting [" + archive.toStdString() + "]\n");
    EXPECT_EQ(removed.front(), catalogs.front());
    // The archive and the folder unpacked from it go together, while the download folder that
    // holds the other packages stays.
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_FALSE(QFileInfo::exists(Paths::dodFolderPath() + "/01CGD_ENCs"));
    EXPECT_TRUE(QFileInfo::exists(Paths::dodFolderPath()));
    EXPECT_TRUE(account->subscriptions().empty());
}

TEST_F(NOAADistrictSwitch, ACraftedDevicePathOutsideTheDownloadFolderIsNotDeleted)
{
    click();
    QTemporaryDir outside;
    const QString victim = outside.path() + "/victim.zip";
    // The subscription made by the click above now points at a file in a temporary folder that has
    // nothing to do with the downloads.
    install(victim);
    // Also the download folder itself, named through "..".
    for (const QString& path : {victim, Paths::dodFolderPath() + "/../DOD.zip"}) {
        SCOPED_TRACE(path.toStdString());
        // The first path is installed already. For the second the district must be switched on
        // again, since the previous round's click took the subscription away. This path lies
        // beside the download folder, and without ".zip" it is DOD/../DOD, the download folder
        // itself.
        if (path != victim) {
            click();
            ASSERT_EQ(account->subscriptions().size(), 1u);
            install(path);
        }
        testing::internal::CaptureStdout();
        click();
        ASSERT_TRUE(spinUntil([&] { return !removed.empty(); }));
        MainQueue::drain();
        const std::string out = testing::internal::GetCapturedStdout();
        // The refusal concerns the files alone: it is said on standard output, while the catalog
        // still leaves the library and the subscription still goes.
        EXPECT_NE(out.find("Error Removing Free Chart: "), std::string::npos) << out;
        EXPECT_TRUE(account->subscriptions().empty());
        // Emptied so that the next round waits for its own removal instead of finding this one,
        // and looks its path up among its own catalog alone.
        removed.clear();
        catalogs.clear();
    }
    // Checked after both rounds: the archive outside, the folder unpacked beside it and the
    // download folder are all still there.
    EXPECT_TRUE(QFileInfo::exists(victim));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/victim/ENC_ROOT/CATALOG.031"));
    EXPECT_TRUE(QFileInfo::exists(Paths::dodFolderPath()));
}

} // namespace
} // namespace marlix::test::kelvara_window_test

#include "KelvaraWindowTest.moc"
