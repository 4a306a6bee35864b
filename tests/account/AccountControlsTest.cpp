// The account window's kit and rows: the palette, the switch with its caption, the account
// panel, the title link, the subscription rows (texts, dates, columns, colours) and the table's
// snapshot model.

#include "AccountStore.h"

#include "account/AccountPalette.h"
#include "account/InfoPanel.h"
#include "account/SubscriptionCell.h"
#include "account/SubscriptionDelegate.h"
#include "account/SubscriptionFooter.h"
#include "account/SubscriptionHeader.h"
#include "account/SubscriptionListModel.h"
#include "account/TitleLink.h"
#include "account/Toggle.h"
#include "platform/MainQueue.h"
#include "platform/Process.h"
#include "store/ui/Label.h"
#include "store/ui/Link.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QTest>

namespace marlix::test::account_controls_test {
namespace {

// Compares each palette entry with a table of expected components, looked up by enum value and not
// by position.
TEST(AccountPalette, EveryColourHasItsValue)
{
    struct Case {
        AccountColor name;
        double r, g, b;
    };
    const Case cases[] = {
        {AccountColor::paper, 0.895, 0.895, 0.805},        {AccountColor::lightPaper, 0.965, 0.965, 0.935},
        {AccountColor::band, 0.986, 0.986, 0.974},         {AccountColor::darkRule, 0.455, 0.455, 0.245},
        {AccountColor::rowInk, 0.52, 0.52, 0.28},          {AccountColor::rowRule, 0.72, 0.72, 0.48},
        {AccountColor::switchBorder, 0.825, 0.825, 0.675}, {AccountColor::olive, 0.3804, 0.3804, 0.2078},
        {AccountColor::switchInk, 0.3043, 0.3043, 0.1663}, {AccountColor::marketingPaper, 0.95, 0.95, 0.85},
        {AccountColor::marketingRule, 0.585, 0.585, 0.315}, {AccountColor::quoteInk, 0.375, 0.375, 0.125},
        {AccountColor::navy, 0.0275, 0.0863, 0.1529},      {AccountColor::cream, 1, 0.9686, 0.9137},
        {AccountColor::pitchBorder, 0.5, 0.4843, 0.4569},  {AccountColor::slate, 0.222, 0.269, 0.3224},
        {AccountColor::sand, 0.8, 0.7749, 0.731},          {AccountColor::greyText, 0.4, 0.4, 0.4},
    };
    // Ties the table's length to the palette's, so a colour added without a row here stops the
    // build.
    static_assert(std::size(cases) == AccountPalette::kCount);
    for (const Case& c : cases) {
        const RGB& rgb = AccountPalette::rgb(c.name);
        SCOPED_TRACE(int(c.name));
        // The table holds at most four decimals, hence the tolerance; alpha must be exactly 1.
        EXPECT_NEAR(rgb.r, c.r, 1e-4);
        EXPECT_NEAR(rgb.g, c.g, 1e-4);
        EXPECT_NEAR(rgb.b, c.b, 1e-4);
        EXPECT_EQ(rgb.a, 1.0);
    }
}

// Records the state seen inside each callback, which checks both how often onSwitch runs and that
// isOn() already has the new value by then.
TEST(AccountToggle, ThePressAndTheCaptionEachTurnItOverOnce)
{
    Toggle toggle(QStringLiteral("Auto Download"));
    toggle.resize(200, 36);
    toggle.show();
    std::vector<bool> seen;
    toggle.onSwitch = [&] { seen.push_back(toggle.isOn()); };
    // The switch ends at 8 + 38 = 46 and the caption starts 3 pixels on; 7 above and 7 below the
    // 22 fill the height of 36.
    EXPECT_EQ(toggle.toggle()->geometry(), QRect(8, 7, 38, 22));
    EXPECT_EQ(toggle.label()->geometry(), QRect(49, 7, 162, 22));

    // The switch turns over at the press; its release does not turn it back.
    QTest::mouseClick(toggle.toggle(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(seen, std::vector<bool>{true});
    EXPECT_TRUE(toggle.isOn());

    // The caption works the same switch, so this click turns it off again.
    QTest::mouseClick(toggle.label(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(toggle.isOn());

    // Showing a stored value calls nothing.
    toggle.setOn(true);
    // The toggle was off, so setOn(true) is a real change, and the count staying at 2 shows that
    // the setter itself is silent.
    EXPECT_EQ(seen.size(), 2u);
}

using AccountPanels = AccountTest;

// Shows an account's address, deletes the account's memory and updates the panel again: the
// address must still stand, not turn blank.
TEST_F(AccountPanels, AnInfoPanelWithoutAnAccountKeepsWhatItShows)
{
    auto account = makeAccount();
    basket->transaction([&] { account->setEmail("skipper@example.org"); });
    InfoPanel panel;
    panel.resize(470, 80);
    panel.show();
    EXPECT_EQ(panel.accountField()->text(), "skipper@example.org");
    EXPECT_EQ(panel.accountLabel()->geometry(), QRect(4, 12, 80, 20));
    // The field begins 4 pixels after the label, at 4 + 80 + 4 = 88.
    EXPECT_EQ(panel.accountField()->geometry(), QRect(88, 12, 420, 20));

    basket->deleteMemory("sailor.iden");
    panel.update();
    EXPECT_EQ(panel.accountField()->text(), "skipper@example.org");
}

// Sets a short text and then a long one on the same link, so the label has to be both resized and
// moved by the second call.
TEST(AccountTitleLink, ALongerTextIsCentredAtItsNewSize)
{
    TitleLink link;
    link.resize(470, 48);
    link.show();
    link.setText(QStringLiteral("GO"));
    const QRect shortText = link.label()->geometry();
    link.setText(QStringLiteral("EXPLORE THE WHOLE CHARTSTORE"));
    const QRect longText = link.label()->geometry();
    EXPECT_GT(longText.width(), shortText.width());
    for (const QRect& r : {shortText, longText}) {
        // The middle of 470 × 48 is 235, 24. QRect::center() works in whole pixels, so it may be
        // off by one for an even width or height.
        EXPECT_LE(std::abs(r.center().x() - 235), 1) << r.x() << " " << r.width();
        EXPECT_LE(std::abs(r.center().y() - 24), 1);
    }
    // Half the height of 48, which gives fully round ends.
    EXPECT_EQ(link.cornerRadius, 24);
    EXPECT_EQ(link.background(), AccountPalette::color(AccountColor::slate));
}

// ---- rows ----

QDateTime utc(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

// Checks the text of each column for one subscription; the name loses its " - BS2024" ending,
// which repeats the SKU column.
TEST(SubscriptionRows, ACellShowsItsSubscription)
{
    auto s = subscription("Bahamas - BS2024", "BS2024");
    s->setSubStatus(1);
    // A backend day: midnight UTC. Shown in UTC, it stays 5 March in every zone.
    s->setUpdated(utc("2024-03-05T00:00:00Z"));
    SubscriptionCell cell;
    cell.configure(s);
    EXPECT_EQ(cell.text(SubscriptionCell::name), "Bahamas");
    EXPECT_EQ(cell.text(SubscriptionCell::sku), "BS2024");
    EXPECT_EQ(cell.text(SubscriptionCell::subscriptionStatus), "Provisioned");
    // The month has two digits and the day is not padded: 03/5/24.
    EXPECT_EQ(cell.text(SubscriptionCell::updated), "03/5/24");
    // No end, no installation: empty, not a made-up date.
    EXPECT_EQ(cell.text(SubscriptionCell::expires), "");
    EXPECT_EQ(cell.text(SubscriptionCell::installed), "");
    EXPECT_EQ(cell.text(SubscriptionCell::chartStatus), s->chartStatusText());

    // The expected text goes through toLocalTime() as well, so the check holds in whatever zone
    // the tests run.
    const QString installedAt = SubscriptionCell::localDateText(utc("2024-11-20T12:00:00Z"));
    EXPECT_EQ(installedAt, utc("2024-11-20T12:00:00Z").toLocalTime().toString("MM/d/yy"));
}

// West of UTC a backend day at midnight UTC is the evening before: shown in UTC it keeps its day,
// while the installation, an instant of this machine, shows its local day.
TEST(SubscriptionDatesZonesChild, WestOfUTC)
{
    // In an ordinary run of the whole suite this test skips; BackendDaysKeepTheirDayWestOfUTC
    // starts the process that sets the zone.
    if (qEnvironmentVariable("TZ") != "America/Adak")
        GTEST_SKIP() << "runs in its own child";
    auto s = subscription("Bahamas", "BS1");
    s->setUpdated(utc("2024-03-05T00:00:00Z"));
    s->setExpires(utc("2025-03-05T00:00:00Z"));
    // Adak is ten hours behind UTC on this date, so 03:00 on 5 March is 17:00 on 4 March there.
    s->setInstalled(utc("2024-03-05T03:00:00Z"));
    SubscriptionCell cell;
    cell.configure(s);
    EXPECT_EQ(cell.text(SubscriptionCell::updated), "03/5/24");
    EXPECT_EQ(cell.text(SubscriptionCell::expires), "03/5/25");
    EXPECT_EQ(cell.text(SubscriptionCell::installed), "03/4/24");
}

// Runs this same test program again with another time zone and only the zone test selected. The
// zone is in the child's environment from its start, and the zone of this process stays as it is
// for the other tests.
TEST(SubscriptionRows, BackendDaysKeepTheirDayWestOfUTC)
{
    const ProcessResult child = Process::run(
        "/usr/bin/env", {"TZ=America/Adak", QCoreApplication::applicationFilePath(), "--gtest_filter=SubscriptionDatesZonesChild.*"},
        {{}, 120000});
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString() << child.errorOutput.toStdString();
    // Exit code 0 is not enough, since a skipped test or a filter that matches nothing also exits
    // with 0; this line appears only when the one test ran and passed.
    EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test")) << child.output.toStdString();
}

// Checks that an overlong name is shortened to its column, then that cells, header and footer
// agree on their horizontal places in a row 900 wide.
TEST(SubscriptionRows, ALongNameIsCutAndTheColumnsKeepTheirPlaces)
{
    SubscriptionCell cell;
    cell.configure(subscription(QString(120, QChar('W')), "W1"));
    const QString shown = cell.shownText(SubscriptionCell::name);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // The name column runs from 10 to 358, 3 pixels before the next one at 361, which leaves 348
    // for the text.
    EXPECT_LE(QFontMetricsF(cell.font()).horizontalAdvance(shown), 348);

    const QRectF row(0, 0, 900, 42);
    // The left edge of each column in ColumnIndex order; the loop reads one entry per column, so a
    // new column needs a new entry.
    const double xs[] = {10, 361, 464, 563, 642, 721, 820};
    for (int i = 0; i < SubscriptionCell::kColumnCount; ++i) {
        const QRectF r = SubscriptionCell::labelRect(SubscriptionCell::ColumnIndex(i), row);
        EXPECT_EQ(r.x(), xs[i]);
        // 13 + 16 + 13 is 42: the label is centred in the row.
        EXPECT_EQ(r.top(), 13);
        EXPECT_EQ(r.height(), 16);
        if (i > 0) {
            EXPECT_EQ(r.x(), SubscriptionCell::labelRect(SubscriptionCell::ColumnIndex(i - 1), row).right() + 3);
        }
    }
    EXPECT_EQ(SubscriptionCell::labelRect(SubscriptionCell::expires, row).right(), 896);

    SubscriptionHeader header;
    header.show();
    // QRect::right() is the last pixel inside, 895, whereas QRectF::right() above is the true
    // edge, hence the + 1.
    EXPECT_EQ(header.label(SubscriptionCell::expires)->geometry().right() + 1, 896);
    EXPECT_EQ(header.label(SubscriptionCell::name)->text(), "Chart");
    EXPECT_EQ(header.label(SubscriptionCell::chartStatus)->text(), "Chart");
    EXPECT_EQ(header.bottomLineView()->geometry(), QRect(0, 40, 900, 2));

    SubscriptionFooter footer;
    footer.show();
    // 706 + 190 is 896, so the button ends at the same edge as the last column.
    EXPECT_EQ(footer.syncNow()->geometry(), QRect(706, 6, 190, 30));
    EXPECT_EQ(footer.downloadNow()->geometry().x(), 900 - 388);
    EXPECT_EQ(footer.noaaCharts()->geometry().x(), 199);
    EXPECT_EQ(footer.autoDownloadToggle()->geometry(), QRect(4, 6, 190, 30));
}

using SubscriptionTable = AccountTest;

// Appends as the store's add-child does: the account's child, its "added" notice.
void append(const std::shared_ptr<Sailor>& account, const std::shared_ptr<Subscription>& added)
{
    auto list = account->subscriptions();
    list.push_back(added);
    // The list is stored before addChild() sends the notice, so whoever reloads on it finds the
    // new entry.
    account->setSubscriptions(list);
    account->addChild(added);
}

// Reads the names through the display role, as a view would, so the order is that of the model's
// rows.
QStringList names(const SubscriptionListModel& model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row), Qt::DisplayRole).toString();
    return out;
}

// The three names are stored out of order; the test checks the model's order first and then single
// pixels of the painted table.
TEST_F(SubscriptionTable, RowsAreSortedPlainlyAndPaintedInAlternatingPaper)
{
    auto account = makeAccount();
    basket->transaction([&] {
        account->setSubscriptions({subscription("alpha", "A1"), subscription("Cuba - CU7", "CU7"),
                                   subscription("Bahamas", "BS1")});
    });
    SubscriptionListModel model;
    model.reload();
    // Plain sorting compares character codes, so capitals come before small letters and "alpha" is
    // last.
    EXPECT_EQ(names(model), (QStringList{"Bahamas", "Cuba", "alpha"}));

    QListView table;
    SubscriptionDelegate delegate;
    table.setModel(&model);
    table.setItemDelegate(&delegate);
    table.setFrameShape(QFrame::NoFrame);
    table.resize(900, 200);
    table.show();
    // Pixels are read from a grab of the viewport, so y counts from the top of the first row.
    const QImage image = table.viewport()->grab().toImage();
    // Between columns, where no text is drawn.
    EXPECT_EQ(image.pixel(359, 5), AccountPalette::color(AccountColor::paper).rgb());
    // Rows are 42 high: 47 lies in the second row and 89 in the third, which has the first row's
    // paper again.
    EXPECT_EQ(image.pixel(359, 42 + 5), AccountPalette::color(AccountColor::lightPaper).rgb());
    EXPECT_EQ(image.pixel(359, 84 + 5), AccountPalette::color(AccountColor::paper).rgb());
    // The last pixel line of the first row carries the rule between rows.
    EXPECT_EQ(image.pixel(359, 41), AccountPalette::color(AccountColor::rowRule).rgb());
}

// Takes the model through three steps: a change without a notice, a removal and an addition. Only
// the last two may alter its rows.
TEST_F(SubscriptionTable, TheSnapshotOutlivesAChangeUntilANoticeReloadsIt)
{
    auto account = makeAccount();
    auto kept = subscription("Bahamas", "BS1");
    auto gone = subscription("Cuba", "CU7");
    basket->transaction([&] {
        append(account, kept);
        append(account, gone);
    });
    // The additions' reload is posted once their transaction is written: let it run first, so
    // it cannot land in the middle of what follows.
    basket->transaction([] {});
    MainQueue::drain();
    SubscriptionListModel model;
    model.reload();
    ASSERT_EQ(model.rowCount(), 2);

    // The list shrinks without a notice: the table still asks for row 1, which the snapshot has.
    basket->transaction([&] { account->setSubscriptions({kept}); });
    EXPECT_EQ(model.rowCount(), 2);
    // The snapshot still hands out the subscription the account has dropped; a row past its end
    // gives null.
    EXPECT_EQ(model.subscriptionAt(1), gone);
    EXPECT_EQ(model.subscriptionAt(2), nullptr);

    // A subscription's "removed" notice reloads it.
    basket->transaction([&] { account->removeSubscription(gone); });
    // The reload arrives through the main queue after the transaction, so the test waits for the
    // row count. It stops here on failure, as the next steps build on a single row.
    ASSERT_TRUE(spinUntil([&] { return model.rowCount() == 1; }));
    EXPECT_EQ(names(model), QStringList{"Bahamas"});

    // An added subscription (the account's "added" notice) shows without a reload by hand.
    basket->transaction([&] { append(account, subscription("Azores", "AZ1")); });
    // "Azores" was appended last but comes first, so the reload sorts again and does not just add
    // a row.
    EXPECT_TRUE(spinUntil([&] { return names(model) == QStringList({"Azores", "Bahamas"}); }))
        << names(model).join(",").toStdString();
}

} // namespace
} // namespace marlix::test::account_controls_test
