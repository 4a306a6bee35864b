// The account manager window, opened modally (as the chart manager's account button does) and
// answered by the test main's ModalAnswerer: its columns for a table of subscriptions (dates
// in UTC under a zone ten hours west), the switch hiding and showing the download button at
// once, the button starting one download pass against the backend's stand-in, and the chart
// manager's peers (the window for the account, the packages' names).

#include "DeliveryFixtures.h"
#include "StandInTest.h"

#include "account/AccountChartManagerPeers.h"
#include "account/AccountManagerController.h"
#include "account/AccountManagerTableView.h"
#include "account/BackendClient.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

#include <functional>
#include <limits>

namespace marlix::test {
namespace {

QDateTime utcMidnight(int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(0, 0), QTimeZone::utc()); }

std::shared_ptr<Subscription> subscribe(Basket& basket, const std::shared_ptr<Sailor>& account,
                                        const std::function<void(Subscription&)>& fill)
{
    std::shared_ptr<Subscription> made;
    basket.transaction([&] {
        made = Domain::makeNew<Subscription>();
        fill(*made);
        auto list = account->subscriptions();
        list.push_back(made);
        account->setSubscriptions(std::move(list));
        account->addChild(made);
    });
    return made;
}

// Shows `controller`'s window modally; `inside` runs once while it is open (the answerer's
// first turn), then the window is closed. Answers how often the answerer was asked.
int whileOpen(AccountManagerController& controller, const std::function<void(QDialog&)>& inside)
{
    bool done = false;
    ModalAnswerer answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        EXPECT_EQ(dialog, controller.accountManagerWindow());
        if (!dialog) {
            modal->close();
            return;
        }
        if (!done) {
            done = true;
            inside(*dialog);
        }
        controller.windowWillClose();
    });
    controller.showModal();
    EXPECT_TRUE(done);
    return answer.count();
}

// Every row of the outline as its model shows it, cells joined by " | ".
QStringList rows(const AccountManagerTableView& view)
{
    QStringList shown;
    const QAbstractItemModel* model = view.model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        shown << cells.join(" | ");
    }
    return shown;
}

TEST(AccountManagerController, StatusTexts)
{
    const std::pair<qint64, const char*> cases[] = {
        {0, "Purchased"}, {1, "Provisioned"}, {2, "Expired"}, {3, "Unknown"}, {-1, "Unknown"},
        {std::numeric_limits<qint64>::min(), "Unknown"},
    };
    for (const auto& [status, shown] : cases)
        EXPECT_EQ(AccountManagerController::stringFromSubscriptionStatus(status), shown) << status;
}

// Runs in a child under TZ=America/Adak (UTC-10), where a UTC midnight is the day before.
class AccountManagerColumnsChild : public AccountTest {};

TEST_F(AccountManagerColumnsChild, UnderAdak)
{
    if (qEnvironmentVariable("MARLIX_ACCOUNT_MANAGER_CHILD").isEmpty())
        GTEST_SKIP() << "runs in its own child";
    ASSERT_EQ(QTimeZone::systemTimeZoneId(), "America/Adak");
    const auto account = makeAccount();
    basket->transaction([&] { account->setEmail("sailor@example.org"); });
    subscribe(*basket, account, [](Subscription& s) {
        s.setDisplay("Chesapeake Bay");
        s.setSku("ABC_DEF");
        s.setSource(qint64(Subscription::Source::purchase));
        s.setSubStatus(3);
        s.setUpdated(utcMidnight(2024, 3, 5));
        s.setStarted(utcMidnight(2024, 1, 2));
        s.setInstalled(utcMidnight(2024, 2, 9));  // not what "installed" shows
    });
    subscribe(*basket, account, [](Subscription& s) {
        s.setSubStatus(-1);
        s.setSource(qint64(Subscription::Source::purchase));
        s.setProvisioned(utcMidnight(2024, 1, 1));
        s.setExpires(utcMidnight(2024, 12, 31));
        s.setUpdated(utcMidnight(2024, 11, 1));
    });
    subscribe(*basket, account, [](Subscription& s) {
        s.setDisplay("District 5");
        s.setSubStatus(1);
    });

    AccountManagerController controller(account);
    whileOpen(controller, [&](QDialog& window) {
        const AccountManagerTableView& view = *controller.chartsOutlineView();
        QStringList titles;
        for (int c = 0; c < view.model()->columnCount(); ++c)
            titles << view.model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(titles, QStringList({"Name", "SKU", "Ends", "Status", "Status Date", "Started", "Charts"}));
        EXPECT_EQ(rows(view), QStringList({
                                  "Chesapeake Bay | ABC_DEF |  | Unknown | 3/5/24 | 1/2/24 | Not provisioned",
                                  " |  | 12/31/24 | Unknown | 11/1/24 |  | Provisioning",
                                  "District 5 |  |  | Provisioned |  |  | Not provisioned",
                              }));
        EXPECT_EQ(controller.emailLabel()->text(), "Chart Account: sailor@example.org");
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(view.isVisible());
        EXPECT_EQ(view.subscriptionAtRow(2), account->subscriptions()[2]);
        EXPECT_EQ(view.subscriptionAtRow(3), nullptr);
        EXPECT_FALSE(view.model()->hasChildren(view.model()->index(0, 0)));
        auto& outline = *controller.chartsOutlineView();
        outline.selectionModel()->select(view.model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ASSERT_EQ(outline.selectionModel()->selectedRows().size(), 1);
        outline.selectAllByStatus();  // does nothing
        EXPECT_EQ(outline.selectionModel()->selectedRows().size(), 1);
        outline.unselectAll();
        EXPECT_TRUE(outline.selectionModel()->selectedRows().isEmpty());
        // Column identifiers the controller does not know show nothing.
        EXPECT_EQ(controller.objectValue("expires", account->subscriptions()[1]), "");
    });
    EXPECT_FALSE(controller.accountManagerWindow()->isVisible());
}

TEST(AccountManagerColumns, DatesShowInUtcUnderAnotherZone)
{
    const ProcessResult child =
        Process::run("/usr/bin/env",
                     {"TZ=America/Adak", "MARLIX_ACCOUNT_MANAGER_CHILD=1", QCoreApplication::applicationFilePath(),
                      "--gtest_filter=AccountManagerColumnsChild.UnderAdak"},
                     {{}, 120000});
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString() << child.errorOutput.toStdString();
    EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test")) << child.output.toStdString();
    EXPECT_FALSE(child.output.contains("SKIPPED")) << child.output.toStdString();
}

class AccountManagerWindow : public StandInTest {
protected:
    AccountManagerWindow() : StandInTest(WithoutStandIn::skipUnlessCi) {}
    void SetUp() override
    {
        StandInTest::SetUp();
        if (!setUpGoesOn())
            return;
        shareClient();
        ASSERT_TRUE(QDir().mkpath(Paths::dodFolderPath()));
    }
};

TEST_F(AccountManagerWindow, TheSwitchShowsTheButtonAtOnceAndTheButtonStartsOnePass)
{
    const auto account = makeAccount();
    const auto package = subscribe(*basket, account, [&](Subscription& s) {
        s.setSku("ABC_DEF");
        s.setSource(qint64(Subscription::Source::purchase));
        s.setS3URL(url("packages/ABC_DEF_202305011200.zip"));  // not on the site: the download fails
        s.setUpdated(utcMidnight(2023, 5, 1));
    });
    Captured out;
    AccountManagerController controller(account);
    whileOpen(controller, [&](QDialog&) {
        QCheckBox* automatic = controller.autoDownloadSwitch();
        QPushButton* now = controller.downloadNowButton();
        EXPECT_TRUE(automatic->isChecked());
        EXPECT_TRUE(now->isHidden());

        // The switch's transaction is not waited for: the switch and the button follow the
        // click at once, the account once the transactions queued before this one are done.
        QTest::mouseClick(automatic, Qt::LeftButton, {}, QPoint(6, automatic->height() / 2));
        EXPECT_FALSE(automatic->isChecked());
        EXPECT_FALSE(now->isHidden());
        basket->transaction([] {});
        EXPECT_FALSE(Derovoz::autoOn());

        QTest::mouseClick(now, Qt::LeftButton);
        EXPECT_TRUE(package->downloading());  // claimed by the pass at once

        QTest::mouseClick(automatic, Qt::LeftButton, {}, QPoint(6, automatic->height() / 2));
        EXPECT_TRUE(automatic->isChecked());
        EXPECT_TRUE(now->isHidden());
        basket->transaction([] {});
        EXPECT_TRUE(Derovoz::autoOn());
        MainQueue::drain();  // the switch follows the stored value
        EXPECT_TRUE(automatic->isChecked());
    });
    // The pass ends (a failed download) and releases the package.
    EXPECT_TRUE(spinUntil([&] { return !package->downloading(); }));
    EXPECT_TRUE(deliverySettled());
    const std::string said = out.take();
    EXPECT_EQ(requestsTo("ABC_DEF_202305011200.zip"), 1);
    const std::string started = "subscriptions:1\nreadyToDownloads:1\n";
    const auto first = said.find(started);
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(started, first + 1), std::string::npos) << said;
    basket->clearCache();
    EXPECT_TRUE(Derovoz::sailor()->autoOn());  // stored
}

class AccountManagerPeers : public AccountTest {};

TEST_F(AccountManagerPeers, TheChartManagerOpensTheWindowForTheAccountAndKnowsItsPackages)
{
    AccountChartManagerPeers peers;
    // Without an account: no packages, an empty window whose switch stays on.
    EXPECT_TRUE(peers.subscriptionDisplayNames().isEmpty());
    QPointer<AccountManagerController> first;
    {
        ModalAnswerer answer([&](QWidget* modal) {
            first = qobject_cast<AccountManagerController*>(Derovoz::accountManagerController());
            ASSERT_TRUE(first);
            EXPECT_EQ(modal, first->accountManagerWindow());
            EXPECT_EQ(first->chartAccount(), nullptr);
            EXPECT_EQ(first->chartsView()->model()->rowCount(), 0);
            EXPECT_EQ(first->emailLabel()->text(), "Chart Account: ");
            QCheckBox* automatic = first->autoDownloadSwitch();
            QTest::mouseClick(automatic, Qt::LeftButton, {}, QPoint(6, automatic->height() / 2));
            EXPECT_TRUE(automatic->isChecked());
            EXPECT_TRUE(first->downloadNowButton()->isHidden());
            first->windowWillClose();
        });
        peers.onKelvaraChartAccount();
        EXPECT_EQ(answer.count(), 1);
    }
    ASSERT_TRUE(first);  // kept by the facade once closed

    const auto account = makeAccount();
    subscribe(*basket, account, [](Subscription& s) { s.setDisplay("Chesapeake Bay"); });
    subscribe(*basket, account, [](Subscription& s) { s.setDisplay("District 5"); });
    EXPECT_EQ(peers.subscriptionDisplayNames(), QStringList({"Chesapeake Bay", "District 5"}));
    {
        ModalAnswerer answer([&](QWidget*) {
            auto* second = qobject_cast<AccountManagerController*>(Derovoz::accountManagerController());
            ASSERT_TRUE(second);
            EXPECT_NE(second, first.data());
            EXPECT_EQ(second->chartAccount(), account);
            EXPECT_EQ(second->chartsView()->model()->rowCount(), 2);
            second->windowWillClose();
        });
        peers.onKelvaraChartAccount();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);  // the replaced controller went
}

} // namespace
} // namespace marlix::test
