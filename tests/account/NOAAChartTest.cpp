// The free NOAA districts: the seed at every launch, the NOAA table's rows, switching a
// district on, and edition dates that read back equal in other time zones (child processes
// under TZ).

#include "AccountStore.h"

#include "account/BackendDate.h"
#include "account/Nimbrel.h"
#include "account/Subscription.h"
#include "core/OldSettings.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "store/ui/Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <set>

namespace marlix::test::noaa_chart_test {
namespace {

// Reads ISO text. The trailing Z in every text passed here makes the result a UTC instant; without
// it Qt would take the text as local time, and the checks would depend on the machine's zone.
QDateTime utc(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

using NOAADistricts = AccountTest;

// Runs the seed in a transaction of its own. The tests call it between their other transactions,
// not inside one.
void seed(Basket& basket) { basket.transaction([] { NOAAChart::seed(); }); }

TEST_F(NOAADistricts, EveryLaunchWritesTheNineAfresh)
{
    seed(*basket);
    // Being a set, this also shows that the nine idens differ: two districts sharing one would
    // leave eight entries.
    std::set<QString> earlier;
    for (const auto& district : NOAAChart::all())
        earlier.insert(*district->iden());
    ASSERT_EQ(earlier.size(), 9u);
    // The next launch: a fresh basket cache over the same store, a date from the backend meanwhile.
    basket->transaction([] { Nimbrel::applyNOAAChartRow({{"SKU", "US01CGD"}, {"ZIPFILE_DATETIME", "2024-05-01 10:00:00"}}); });
    // Without the cache the second seed has to work from the stored documents. The edition date
    // written just above is what makes them differ from the seed; over an unchanged nine the seed
    // writes nothing, and the iden check below would fail.
    basket->clearCache();
    seed(*basket);

    const auto stored = basket->persist().documents("nOAAChart");
    ASSERT_EQ(stored.size(), 9);
    const auto districts = NOAAChart::all();
    ASSERT_EQ(districts.size(), 9u);
    const char* const areas[] = {"01", "05", "07", "08", "09", "11", "13", "14", "17"};
    std::set<QString> areasSeen;
    for (const auto& district : districts) {
        EXPECT_FALSE(earlier.count(*district->iden())) << "a document of the earlier launch is left";
        // US01CGD had an edition date before this launch, so an empty date here shows that the
        // rewrite starts from the bare seed.
        EXPECT_FALSE(district->updated());
        const QString area = district->areaNo();
        areasSeen.insert(area);
        // For area 09 the SKU is US09CGD, while the archive further down is 09CGD_ENCs.zip,
        // without the country prefix.
        EXPECT_EQ(district->sku(), "US" + area + "CGD");
        EXPECT_TRUE(district->name().startsWith("US - " + area + " - "));
        EXPECT_TRUE(district->name().endsWith(" - US" + area + "CGD"));
        EXPECT_EQ(district->urlString(), "https://charts.noaa.gov/ENCs/" + area + "CGD_ENCs.zip");
        EXPECT_EQ(basket->find<NOAAChart>(district->sku()), district);
    }
    // Together with the count of nine districts, equal sets mean that each area occurs exactly
    // once.
    EXPECT_EQ(areasSeen, std::set<QString>(std::begin(areas), std::end(areas)));
    EXPECT_EQ(basket->find<NOAAChart>("US09CGD")->name(), "US - 09 - Great Lakes - US09CGD");
    // Named for its waters (not for a class of this program).
    EXPECT_EQ(basket->find<NOAAChart>("US14CGD")->name(), "US - 14 - Hawaii and the U.S. Pacific territories - US14CGD");
}

// A launch over the nine exactly as the seed writes them writes nothing (same documents, same
// idens, no notice); any difference has all nine written afresh in table order, as the first
// launch writes them, so the store ends the same whichever launch it is.
TEST_F(NOAADistricts, ALaunchOverTheSameNineWritesNothingAndAnyDifferenceRewritesThemAll)
{
    const char* const areas[] = {"01", "05", "07", "08", "09", "11", "13", "14", "17"};
    // What the seed decides: its documents apart from their idens and the moment they were written.
    const auto dropIdens = [](QList<QJsonObject> documents) {
        for (QJsonObject& d : documents) {
            for (const char* key : {"iden", "created", "modified"})
                d.remove(key);
        }
        return documents;
    };
    seed(*basket);
    // The baseline for the rewritten cases. List comparison respects order, so the later check
    // covers the order of the documents as well as their content.
    const QList<QJsonObject> fresh = dropIdens(basket->persist().documents("nOAAChart"));
    ASSERT_EQ(fresh.size(), 9);

    const struct {
        const char* what;
        std::function<void()> change;  // in a transaction, after a seed
        // False means that the second seed must leave the store and the notices untouched; true
        // means that nine new documents are expected, even when just one district was changed or
        // missing.
        bool rewritten;
    } cases[] = {
        {"the same nine", [] {}, false},
        {"an edition date", [] { Nimbrel::applyNOAAChartRow({{"SKU", "US17CGD"}, {"ZIPFILE_DATETIME", "2024-05-01 10:00:00"}}); }, true},
        {"a name from the backend", [] { Nimbrel::applyNOAAChartRow({{"SKU", "US01CGD"}, {"NAME", "Renamed"}}); }, true},
        {"another host", [] { OldSettings::setItem(NOAAChart::kHostSetting, "https://mirror.example.org"); }, true},
        {"one missing", [this] { basket->find<NOAAChart>("US09CGD")->deleteObject(); }, true},
        {"a tenth", [this] { basket->create<NOAAChart>(QStringLiteral("US99CGD"))->setSku("US99CGD"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty store and a first seed, so the renamed, missing or extra
        // district of an earlier case can't affect the next.
        basket->wipe();
        seed(*basket);
        basket->transaction(c.change);
        basket->clearCache();
        // These three steps come after the change and before the second seed. The first seed and
        // the change write and may post notices themselves, and only the second seed's work is to
        // be judged.
        const QList<QJsonObject> before = basket->persist().allDocuments();
        const int transactions = persist->transactions;
        notices().clear();

        seed(*basket);
        // The other host must be in force during the seed and gone straight after it. Left in
        // place, it would give the next cases addresses that differ from the baseline.
        OldSettings::removeItem(NOAAChart::kHostSetting);
        if (!c.rewritten) {
            EXPECT_EQ(basket->persist().allDocuments(), before);
            EXPECT_TRUE(notices().keys().isEmpty()) << qPrintable(notices().keys().join(' '));
            continue;
        }
        EXPECT_GT(persist->transactions, transactions);
        // The creation notices show the order in which the seed made the districts, which is then
        // matched index by index with the areas: the first must be US01CGD, the last US17CGD.
        const auto order = notices().of("NOAAChart_create");
        ASSERT_EQ(order.size(), 9u);
        for (std::size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(std::static_pointer_cast<NOAAChart>(order[i])->sku(), QString("US") + areas[i] + "CGD");
        // With another host the addresses rightly differ from the baseline, so only the count and
        // the order are checked. Wrapping in QString compares the text, not the pointers.
        if (QString(c.what) != "another host") {
            EXPECT_EQ(dropIdens(basket->persist().documents("nOAAChart")), fresh);
        }
    }
}

TEST_F(NOAADistricts, TheHostComesFromTheSetting)
{
    // The slash at the end is deliberate: the address expected below has a single slash before
    // ENCs, whether or not the setting ends in one.
    OldSettings::setItem(NOAAChart::kHostSetting, "https://mirror.example.org/noaa/");
    seed(*basket);
    // Removed before the address is read, so the check also shows that the district keeps the
    // address it was seeded with and doesn't look the host up on each read.
    OldSettings::removeItem(NOAAChart::kHostSetting);
    EXPECT_EQ(basket->find<NOAAChart>("US13CGD")->urlString(), "https://mirror.example.org/noaa/ENCs/13CGD_ENCs.zip");
}

TEST_F(NOAADistricts, TableRows)
{
    seed(*basket);
    const auto account = makeAccount();
    std::shared_ptr<Subscription> subscription;
    // Switched on before any row arrives, so the subscription takes the seeded name and address.
    // The rows then show which values follow the district and which stay.
    basket->transaction([&] { subscription = basket->find<NOAAChart>("US09CGD")->switchOn(account); });
    ASSERT_TRUE(subscription);
    const auto lakes = basket->find<NOAAChart>("US09CGD");
    const QString seededName = lakes->name();
    const QString seededURL = lakes->urlString();

    struct Case {
        const char* what;
        QJsonObject row;
        // Empty means that the row must leave the district with no date, not that the date stays
        // as it was.
        std::optional<QDateTime> updated;
        QString name, url;
    };
    // The order matters, as the cases share one district that isn't seeded again between them. The
    // first row sets the name Lakes and the new address, and the later rows, which bring no usable
    // ones, must keep both. The date behaves differently: the row with only a SKU follows the
    // midnight edition and must clear it.
    const Case cases[] = {
        {"full row, afternoon edition",
         {{"SKU", "US09CGD"}, {"ZIPFILE_DATETIME", "2024-05-01 13:45:10"}, {"PERMALINK", "https://x/09.zip"}, {"NAME", "Lakes"}},
         utc("2024-05-01T13:45:10Z"), "Lakes", "https://x/09.zip"},
        {"midnight", {{"SKU", "US09CGD"}, {"ZIPFILE_DATETIME", "2024-05-02 00:00:00"}}, utc("2024-05-02T00:00:00Z"), "Lakes",
         "https://x/09.zip"},
        {"only SKU", {{"SKU", "US09CGD"}}, std::nullopt, "Lakes", "https://x/09.zip"},
        {"12-hour text with a marker", {{"SKU", "US09CGD"}, {"ZIPFILE_DATETIME", "2024-05-01 01:45:10 PM"}}, std::nullopt, "Lakes",
         "https://x/09.zip"},
        {"values of the wrong kind",
         {{"SKU", "US09CGD"}, {"ZIPFILE_DATETIME", 20240501}, {"PERMALINK", QJsonValue::Null}, {"NAME", 9}},
         std::nullopt, "Lakes", "https://x/09.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        basket->transaction([&] { Nimbrel::applyNOAAChartRow(c.row); });
        EXPECT_EQ(lakes->updated(), c.updated);
        EXPECT_EQ(lakes->name(), c.name);
        EXPECT_EQ(lakes->urlString(), c.url);
        EXPECT_EQ(subscription->updated(), c.updated) << "the subscription follows the district";
        EXPECT_EQ(subscription->display(), seededName) << "the subscription's name is its own";
        EXPECT_EQ(subscription->s3URL(), seededURL);
    }
    // Reads the district back from the store, so the cleared date must have been saved and not
    // just dropped from the object in memory.
    basket->clearCache();
    EXPECT_FALSE(basket->find<NOAAChart>("US09CGD")->updated());

    // Rows that name no district change nothing.
    basket->transaction([] { Nimbrel::applyNOAAChartRow({{"SKU", "US09CGD"}, {"ZIPFILE_DATETIME", "2024-05-01 23:59:00"}}); });
    // US09CGD now holds 1 May, 23:59. A stray row matched by mistake would turn that into 1 June
    // and show up in the comparison of all documents.
    const auto before = basket->persist().allDocuments();
    // An unknown SKU, one in lower case, a number and no SKU at all: matching is exact and
    // respects case.
    const QJsonObject strays[] = {
        {{"SKU", "US99CGD"}, {"ZIPFILE_DATETIME", "2024-06-01 00:00:00"}},
        {{"SKU", "us09cgd"}, {"ZIPFILE_DATETIME", "2024-06-01 00:00:00"}},
        {{"SKU", 9}, {"ZIPFILE_DATETIME", "2024-06-01 00:00:00"}},
        {{"ZIPFILE_DATETIME", "2024-06-01 00:00:00"}},
    };
    for (const QJsonObject& row : strays)
        basket->transaction([&] { Nimbrel::applyNOAAChartRow(row); });
    EXPECT_EQ(basket->persist().allDocuments(), before);

    // A row seeded afresh with only its SKU keeps the seeded name and address.
    seed(*basket);
    basket->transaction([] { Nimbrel::applyNOAAChartRow({{"SKU", "US13CGD"}}); });
    EXPECT_EQ(basket->find<NOAAChart>("US13CGD")->urlString(), "https://charts.noaa.gov/ENCs/13CGD_ENCs.zip");
    EXPECT_EQ(basket->find<NOAAChart>("US13CGD")->name(), "US - 13 - Oregon, Washington, Idaho and Montana - US13CGD");
}

TEST_F(NOAADistricts, SwitchingADistrictOnMakesItsSubscriptionOnce)
{
    seed(*basket);
    const auto account = makeAccount();
    const auto added = [&] { return notices().of("Sailor_added"); };
    // Gives the account a first subscription and a first notice, so the district's must be added
    // as the second and come last in the list.
    Derovoz::updateWithCharts({{{"PRODUCT_SKU", "BOUGHT"}}});
    ASSERT_EQ(added().size(), 1u);
    const auto district = basket->find<NOAAChart>("US13CGD");
    std::shared_ptr<Subscription> subscription;
    // The second of slack lets a time cut to whole seconds pass: a switch at 10:00:00.700 stored
    // as 10:00:00 is still later than 09:59:59.700.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    basket->transaction([&] { subscription = district->switchOn(account); });
    ASSERT_TRUE(subscription);
    EXPECT_EQ(added(), std::vector<std::shared_ptr<Domain>>(2, account));
    EXPECT_EQ(subscription->sku(), "US13CGD");
    EXPECT_EQ(subscription->source(), 0);
    EXPECT_EQ(subscription->subStatus(), 1);
    EXPECT_EQ(subscription->display(), district->name());
    // The display name drops the SKU at the end, which display() keeps.
    EXPECT_EQ(subscription->displayName(), "US - 13 - Oregon, Washington, Idaho and Montana");
    EXPECT_EQ(subscription->s3URL(), district->urlString());
    EXPECT_EQ(subscription->devicePath(), Paths::dodFolderPath() + "/13CGD_ENCs");
    ASSERT_TRUE(subscription->provisioned());
    EXPECT_GE(*subscription->provisioned(), before);
    EXPECT_FALSE(subscription->updated());
    EXPECT_EQ(subscription->parent(), account);
    ASSERT_EQ(account->subscriptions().size(), 2u);
    EXPECT_EQ(account->subscriptions().back(), subscription);

    // Switched on while the edition date is unknown: it downloads now, not after a later launch.
    QDir(subscription->devicePath()).removeRecursively();
    EXPECT_TRUE(subscription->needsDownload());
    EXPECT_NE(subscription->chartStatusText(), text::localized("Installed"));
    ASSERT_TRUE(QDir().mkpath(subscription->devicePath()));
    EXPECT_FALSE(subscription->needsDownload());
    QDir(subscription->devicePath()).removeRecursively();

    // Again: nothing.
    std::shared_ptr<Subscription> again = subscription;
    basket->transaction([&] { again = district->switchOn(account); });
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(added().size(), 2u);
    EXPECT_EQ(account->subscriptions().size(), 2u);
    // Rereads the account from the store: both subscriptions, their order and the folder path must
    // have been saved.
    basket->clearCache();
    const auto back = Derovoz::sailor();
    ASSERT_EQ(back->subscriptions().size(), 2u);
    EXPECT_EQ(back->subscriptions()[1]->devicePath(), Paths::dodFolderPath() + "/13CGD_ENCs");
}

TEST(BackendDates, TwentyFourHourTimesAndDaysInUTC)
{
    struct Case {
        const char* text;
        // Chooses the parser: true for dateTime, which needs a day, a space and a 24-hour time,
        // false for day, which accepts the day alone. Each refuses the other's form, and hour 24
        // or 30 February gives no date instead of rolling over.
        bool withTime;
        std::optional<QDateTime> date;
    };
    const Case cases[] = {
        {"2024-05-01 00:00:00", true, utc("2024-05-01T00:00:00Z")},
        {"2024-05-01 12:30:00", true, utc("2024-05-01T12:30:00Z")},
        {"2024-05-01 13:00:00", true, utc("2024-05-01T13:00:00Z")},
        {"2024-05-01 23:59:59", true, utc("2024-05-01T23:59:59Z")},
        {"2024-05-01 24:00:00", true, std::nullopt},
        {"2024-05-01", true, std::nullopt},
        {"2024-05-01T10:00:00", true, std::nullopt},
        {"", true, std::nullopt},
        {"2024-05-01", false, utc("2024-05-01T00:00:00Z")},
        {"2024-02-30", false, std::nullopt},
        {"2024/05/01", false, std::nullopt},
        {"2024-05-01 10:00:00", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.withTime ? BackendDate::dateTime(c.text) : BackendDate::day(c.text), c.date);
    }
}

// --- Edition dates across time zones ---
// A first launch in one zone installs three district editions (00:00, 12:30 and 23:59 UTC); a
// later launch in a zone 26 hours away reads the same backend rows again. The editions must be
// the same instants, so nothing counts as needing a download.

const char* const kEditions[][2] = {{"US01CGD", "2024-05-01 00:00:00"}, {"US05CGD", "2024-05-01 12:30:00"}, {"US09CGD", "2024-05-01 23:59:00"}};
// Paired with kEditions by index, so both lists need the same order and length. The zones used put
// these instants on different local days: 00:00 UTC on 1 May is 14:00 that day in Kiritimati, but
// still 30 April in Adak.
const char* const kInstants[] = {"2024-05-01T00:00:00Z", "2024-05-01T12:30:00Z", "2024-05-01T23:59:00Z"};

// The seed goes first because rows fill only districts that exist. On a later launch the stored
// editions differ from the seed, so the nine are written afresh without dates and the rows have to
// put them back.
void applyEditions(Basket& basket)
{
    basket.transaction([] { NOAAChart::seed(); });
    basket.transaction([] {
        for (const auto& edition : kEditions)
            Nimbrel::applyNOAAChartRow({{"SKU", edition[0]}, {"ZIPFILE_DATETIME", edition[1]}});
    });
}

// One launch of the program, played in a child process. In an ordinary run of the tests the phase
// isn't set and it skips.
TEST(NOAAEditionZonesChild, Launch)
{
    const QString phase = qEnvironmentVariable("MARLIX_ACCOUNT_ZONE_PHASE");
    if (phase.isEmpty())
        GTEST_SKIP() << "runs in its own child";
    AccountStore& store = accountStore();
    Basket& basket = *store.basket;
    const QString installed = qEnvironmentVariable("MARLIX_ACCOUNT_STORE") + "/installed";
    if (phase == "first") {
        std::shared_ptr<Sailor> account;
        basket.transaction([&] { account = basket.create<Sailor>(); });
        basket.writeMemory("sailor.iden", *account->iden());
        // Must precede the switching on, so that each subscription already has an edition date to
        // record as downloaded.
        applyEditions(basket);
        basket.transaction([&] {
            for (const auto& edition : kEditions) {
                auto s = basket.find<NOAAChart>(edition[0])->switchOn(account);
                ASSERT_TRUE(s);
                // What the installation records: the edition installed, the folder it went to.
                s->setDownloaded(s->updated());
                // The parent test made this folder, so needsDownload can't be true merely because
                // the folder is missing.
                s->setDevicePath(installed);
            }
        });
    } else {
        // Later launches create no account and leave the downloaded dates alone, so what is
        // checked below was recorded by the first launch, in its own zone.
        applyEditions(basket);
    }
    const auto account = Derovoz::sailor();
    ASSERT_TRUE(account);
    for (std::size_t i = 0; i < std::size(kEditions); ++i) {
        SCOPED_TRACE(kEditions[i][0]);
        const auto s = account->firstSubscription(kEditions[i][0]);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->updated(), utc(kInstants[i]));
        EXPECT_EQ(basket.find<NOAAChart>(kEditions[i][0])->updated(), utc(kInstants[i]));
        // One side was stored once, at the first launch, the other is set from the rows at every
        // launch. A shift by the local offset on saving or reading would pull them apart.
        EXPECT_EQ(s->downloaded(), s->updated());
        EXPECT_FALSE(s->needsDownload());
    }
}

TEST(NOAAEditionZones, EditionsReadBackEqualInOtherZones)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir().mkpath(folder.filePath("installed")));
    // All three runs share one folder. The last returns to the first zone over a store that the
    // Adak run has written, so a shift in either direction would show.
    const char* const runs[][2] = {{"first", "Pacific/Kiritimati"}, {"later", "America/Adak"}, {"later", "Pacific/Kiritimati"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(std::string(run[0]) + " " + run[1]);
        // Starts this same test program through env, which sets the zone for the child alone and
        // before it starts, leaving this process's own zone unchanged.
        const ProcessResult child = Process::run(
            "/usr/bin/env",
            {QString("TZ=") + run[1], QString("MARLIX_ACCOUNT_ZONE_PHASE=") + run[0], "MARLIX_ACCOUNT_STORE=" + folder.path(),
             QCoreApplication::applicationFilePath(), "--gtest_filter=NOAAEditionZonesChild.*"},
            {{}, 120000});
        ASSERT_TRUE(child.started);
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString() << child.errorOutput.toStdString();
        // The exit code isn't enough: a run that skips its test, or whose filter matches none,
        // also ends with 0. Hence the check for one passed test and for no skipped one.
        EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test")) << child.output.toStdString();
        EXPECT_FALSE(child.output.contains("SKIPPED")) << child.output.toStdString();
    }
}

} // namespace
} // namespace marlix::test::noaa_chart_test
