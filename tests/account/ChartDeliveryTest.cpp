// Chart package delivery against the loopback stand-in of the chart service (its backend and
// its package files, over TLS): the download pass, the installation beside the installed
// edition, the failures that must keep it, the names of editions, and the download wait and
// account sync driven through a stepped clock.

#include "DeliveryFixtures.h"
#include "StandInTest.h"

#include "account/BackendClient.h"
#include "account/ChartDelivery.h"
#include "account/DeliveryReports.h"
#include "account/NOAAChartsView.h"
#include "account/SecretStore.h"
#include "library/ChartManagerController.h"
#include "library/OldCatalog.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "support/AccountStandIn.h"
#include "store/ui/Label.h"
#include "store/ui/Link.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QJsonArray>
#include <QTest>
#include <QTimeZone>

#include <map>
#include <mutex>

namespace marlix::test {
namespace {

// Every entry below `root`, hidden ones too, with the bytes of each file.
std::map<QString, QByteArray> snapshot(const QString& root)
{
    // A folder is entered as a fixed marker, so an empty folder left behind changes the result
    // just as a file would. Paths are relative to `root`, and since hidden entries count, a partly
    // written file under a dot name is caught too.
    std::map<QString, QByteArray> found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        found[QDir(root).relativeFilePath(path)] = QFileInfo(path).isFile() ? readFile(path) : QByteArray("<folder>");
    }
    return found;
}

// Puts three substitutes into ChartDelivery: a stepped scheduler, an adder that records catalogues
// instead of loading them, and a table reload that is counted. Downloads, unpacking and the stored
// account stay real, so a test judges a pass by the `dod` folder, the subscriptions and these
// records.
class Delivery : public StandInTest {
protected:
    Delivery() : StandInTest(WithoutStandIn::skipUnlessCi) {}
    void SetUp() override
    {
        StandInTest::SetUp();
        if (!setUpGoesOn())
            return;
        shareClient();
        ChartDelivery::setRepeatScheduler(scheduler);
        ChartDelivery::setCatalogAdder([this](const QString& catalogue, const QString& name) {
            EXPECT_TRUE(MainQueue::isMainThread());
            added.emplace_back(catalogue, name);
            return true;
        });
        ChartDelivery::setTableReload([this] { ++reloads; });
        dod = Paths::dodFolderPath();
        QDir(dod).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dod));
        account = makeAccount();
    }
    void TearDown() override
    {
        // These settings are process-wide and two of them hold `this`, so they are taken out
        // before the fixture goes. GoogleTest runs TearDown even when SetUp was skipped or failed,
        // so this must not depend on the rest of the set-up.
        ChartDelivery::setRepeatScheduler(nullptr);
        ChartDelivery::setCatalogAdder(nullptr);
        ChartDelivery::setTableReload(nullptr);
        StandInTest::TearDown();
    }


    // The new subscription has an edition date in `updated` and no `downloaded`, which makes it
    // due for download. An `s3` of nullopt means due but not yet fetchable, like the NOURL
    // packages below.
    std::shared_ptr<Subscription> subscribe(const QString& sku, Subscription::Source source, const std::optional<QString>& s3,
                                            const QDateTime& updated)
    {
        std::shared_ptr<Subscription> made;
        basket->transaction([&] {
            made = Domain::makeNew<Subscription>();
            made->setSku(sku);
            made->setDisplay(sku + " charts");
            made->setSource(qint64(source));
            made->setS3URL(s3);
            made->setUpdated(updated);
            // `list` is a copy: it is extended and set back as a whole, so the subscriptions stand
            // in the order of the calls.
            auto list = account->subscriptions();
            list.push_back(made);
            account->setSubscriptions(std::move(list));
            account->addChild(made);
        });
        return made;
    }

    // One pass; answers its standard output once `reports` reports have come.
    std::string pass(int reports, std::function<void()> between = {})
    {
        Captured captured;
        auto count = std::make_shared<std::atomic<int>>(0);
        Derovoz::downloadChartsWithComplete([count] { ++*count; });
        // `between` runs before the event loop is spun again, so what the main thread still has to
        // do for the downloads has not happened yet. Tests use it to change the account in
        // mid-download.
        if (between)
            between();
        // Waits for at least `reports` and compares for equality after everything has settled, so
        // that a report too many fails the test as well as one too few.
        EXPECT_TRUE(spinUntil([&] { return *count >= reports; })) << *count;
        EXPECT_TRUE(deliverySettled());
        EXPECT_EQ(*count, reports);
        return captured.take();
    }

    const QDateTime kOld = QDateTime(QDate(2023, 1, 1), QTime(12, 0), QTimeZone::utc());
    const QDateTime kNew = QDateTime(QDate(2023, 5, 1), QTime(12, 0), QTimeZone::utc());
    std::shared_ptr<SteppedScheduler> scheduler = std::make_shared<SteppedScheduler>();
    std::vector<std::pair<QString, QString>> added;
    int reloads = 0;
    QString dod;
    std::shared_ptr<Sailor> account;
};

TEST(DeliveryNames, EditionsStemsAndFileNames)
{
    struct Case {
        const char* archive;
        bool purchase;
        const char* folder;
        const char* stem;
    };
    // For a purchase, an underscore and twelve digits before .zip are cut off:
    // ABC_DEF_202305011200 has 20 characters, and less 13 that leaves ABC_DEF as folder and stem.
    // Where this does not fit, the stem is empty and the folder is the whole base name. ".zip"
    // would leave an empty folder name and "..zip" the name ".", so both give none.
    const Case cases[] = {
        {"ABC_DEF_202305011200.zip", true, "ABC_DEF", "ABC_DEF"},
        {"05CGD_ENCs.zip", false, "05CGD_ENCs", ""},
        {"ABC_DEF_202305011200.zip", false, "ABC_DEF_202305011200", ""},  // a district has no editions
        {"ABCDEFGHIJ.zip", true, "ABCDEFGHIJ", ""},                       // 10 characters: no stem
        {"_202305011200.zip", true, "_202305011200", ""},                 // an empty stem
        {"ABC_DEF_2023050112.zip", true, "ABC_DEF_2023050112", ""},       // not 12 digits
        {"Ære_ÅÖ_202305011200.zip", true, "Ære_ÅÖ", "Ære_ÅÖ"},
        {"Cafe\u0301_202305011200.zip", true, "Cafe\u0301", "Cafe\u0301"},  // a combining accent stays with its letter
        {"x_20230501120\u0301.zip", true, "x_20230501120\u0301", ""},      // not plain digits
        {"noextension", false, "", ""},  // the folder would be the archive itself
        {".zip", false, "", ""},
        {"..zip", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const PackageNames names = PackageNames::of(QString::fromUtf8(c.archive), c.purchase);
        EXPECT_EQ(names.unpackFolder, QString::fromUtf8(c.folder));
        EXPECT_EQ(names.stem, QString::fromUtf8(c.stem));
    }

    const QString own = "ABC_DEF_202305011200.zip";
    const PackageNames names = PackageNames::of(own, true);
    // Dates are not compared: an edition of 2099 counts as older than one of 2023, because the
    // same stem with another date is enough to tell it from the archive just fetched. The
    // extension may be in either case.
    for (const char* older : {"ABC_DEF_202301011200.zip", "ABC_DEF_202301011200.ZIP", "ABC_DEF_209912311200.Zip"})
        EXPECT_TRUE(names.isOlderEdition(older, own)) << older;
    // What must stay: the archive itself, other extensions, longer stems that begin the same way,
    // 11 or 13 digits instead of 12, a stem in lower case and a name without a date.
    for (const char* kept : {"ABC_DEF_202305011200.zip", "ABC_DEF.txt", "ABC_DEF_202301011200.txt", "ABCX_202301011200.zip",
                             "ABC_DEFG_202301011200.zip", "ABC_DEF_20230101120.zip", "ABC_DEF_2023010112000.zip",
                             "abc_def_202301011200.zip", "ABC_DEF.zip"})
        EXPECT_FALSE(names.isOlderEdition(kept, own)) << kept;
    EXPECT_FALSE(PackageNames::of("05CGD_ENCs.zip", false).isOlderEdition("05CGD_ENCs_202301011200.zip", "05CGD_ENCs.zip"));

    struct UrlCase {
        const char* url;
        const char* name;
    };
    // An empty name means that this is not a package address. The last path part is decoded before
    // it is judged, so %20 gives a space, while %2E%2E, %2F and %00 are refused for the "..",
    // slash and null they stand for. Names that begin with a dot and schemes other than http and
    // https are refused too.
    const UrlCase urls[] = {
        {"https://host/p/ABC_DEF_202305011200.zip?X-Amz-Signature=abc", "ABC_DEF_202305011200.zip"},
        {"http://host/p/a%20b.zip", "a b.zip"},
        {"https://host/p/..", ""},
        {"https://host/p/%2E%2E", ""},
        {"https://host/p/.", ""},
        {"https://host/p/", ""},
        {"https://host", ""},
        {"https://host/p/a%2Fb.zip", ""},
        {"https://host/p/a%00b.zip", ""},
        {"https://host/p/.hidden.zip", ""},
        {"file:///etc/passwd.zip", ""},
        {"ftp://host/p/a.zip", ""},
        {"not a url at all", ""},
        {"https://[bad/a.zip", ""},
    };
    for (const UrlCase& c : urls)
        EXPECT_EQ(ChartDelivery::packageFileName(c.url), QString::fromUtf8(c.name)) << c.url;
}

TEST(DeliveryNames, TheCatalogueIsUnderDodRootElseTheOneFolderThatHoldsOne)
{
    QTemporaryDir dir;
    struct Case {
        std::vector<const char*> files;
        const char* catalogue;
    };
    // CATALOG.031 is looked for one folder down, in either letter case. DOD_ROOT wins over another
    // folder; without it the answer must be unambiguous, and two candidates give an empty text.
    const Case cases[] = {
        {{"DOD_ROOT/CATALOG.031", "ENC_ROOT/CATALOG.031"}, "DOD_ROOT/CATALOG.031"},
        {{"ENC_ROOT/CATALOG.031", "ENC_ROOT/A.000"}, "ENC_ROOT/CATALOG.031"},
        {{"enc_root/catalog.031"}, "enc_root/catalog.031"},
        {{"A/CATALOG.031", "B/CATALOG.031"}, ""},  // which one: none is guessed
        {{"CATALOG.031", "A/B/CATALOG.031"}, ""},  // neither at the top nor two down
        {{"README.TXT"}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString folder = dir.filePath(QString::number(n++));
        for (const char* file : c.files)
            writeFile(folder + "/" + file, "catalogue");
        EXPECT_EQ(ChartDelivery::catalogueIn(folder), QString(c.catalogue)) << c.files.front();
    }
}

TEST_F(Delivery, APassInstallsEachReadyPackageOnceBesideTheOldEdition)
{
    writeZip(site("packages/ABC_DEF_202305011200.zip"), chart1("DOD_ROOT"));
    writeZip(site("ENCs/05CGD_ENCs.zip"), chart1("ENC_ROOT"));
    // What the download folder holds: older editions of the purchase (one in upper case),
    // another package whose name begins with the same stem, other files, the old unpack folder.
    for (const char* name : {"ABC_DEF_202301011200.zip", "ABC_DEF_202301011200.ZIP", "ABC_DEF.txt", "ABCX_202301011200.zip",
                             "ABC_DEFG_202301011200.zip", "ABC_DEF/DOD_ROOT/STALE.000", "05CGD_ENCs.zip"})
        writeFile(dod + "/" + name, name);

    const auto purchase = subscribe("ABC_DEF", Subscription::Source::purchase,
                                    url("packages/ABC_DEF_202305011200.zip?token=secret"), kNew);
    const auto district = subscribe("US5CGD", Subscription::Source::noaaDistrict, url("ENCs/05CGD_ENCs.zip"), kNew);
    // Due but without an address: it is counted among the subscriptions and not among those ready,
    // so the pass prints 3 and 2 and makes two reports.
    const auto noUrl = subscribe("NOURL", Subscription::Source::purchase, std::nullopt, kNew);
    ASSERT_TRUE(noUrl->needsDownload());

    // A second pass while both download claims neither; a refresh of the district's edition
    // during its download does not count as installed.
    const QDateTime refreshed = kNew.addDays(7);
    int second = 0;
    const std::string out = pass(2, [&] {
        Derovoz::downloadChartsWithComplete([&] { ++second; });
        EXPECT_EQ(second, 1);  // at once: nothing is free to fetch
        basket->transaction([&] { district->setUpdated(refreshed); });
    });
    // Two summaries from two passes: the first starts both downloads; the second, made while they
    // run, finds 0 ready although nothing is installed yet.
    EXPECT_NE(out.find("subscriptions:3\nreadyToDownloads:2\nstarting download of [2]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("subscriptions:3\nreadyToDownloads:0\n"), std::string::npos) << out;
    const std::string shownPurchase = url("packages/ABC_DEF_202305011200.zip").toStdString();
    for (const std::string& line :
         {"S3 downloading [" + shownPurchase + "]...", "  copy:\t[" + shownPurchase + "]\n    to:\t[" + (dod + "/ABC_DEF_202305011200.zip").toStdString() + "]",
          "S3 download succeeded [" + shownPurchase + "]", std::string("deleting [ABC_DEF_202301011200.ZIP]"),
          std::string("deleting [ABC_DEF_202301011200.zip]")})
        EXPECT_NE(out.find(line + "\n"), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("secret"), std::string::npos) << out;  // addresses print without their query
    // One request for each package shows that the pass made in between did not fetch them a second
    // time.
    EXPECT_EQ(requestsTo("ABC_DEF_202305011200.zip"), 1);
    EXPECT_EQ(requestsTo("05CGD_ENCs.zip"), 1);

    QStringList left = QDir(dod).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    // Both ABC_DEF archives of January are gone, the .ZIP one too, and the unrelated files remain.
    // The listing takes in hidden entries, so a temporary file or folder left by the installation
    // would fail here.
    EXPECT_EQ(left, QStringList({"05CGD_ENCs", "05CGD_ENCs.zip", "ABCX_202301011200.zip", "ABC_DEF", "ABC_DEF.txt",
                                 "ABC_DEFG_202301011200.zip", "ABC_DEF_202305011200.zip"}));
    EXPECT_FALSE(QFileInfo::exists(dod + "/ABC_DEF/DOD_ROOT/STALE.000"));  // the old edition's folder went whole
    EXPECT_EQ(readFile(dod + "/ABC_DEF/DOD_ROOT/CATALOG.031"), readFile(dataPath("ecdis-chart1/ENC_ROOT/CATALOG.031")));
    EXPECT_TRUE(QFileInfo(dod + "/05CGD_ENCs/ENC_ROOT/CATALOG.031").isFile());
    EXPECT_EQ(readFile(dod + "/05CGD_ENCs.zip"), readFile(site("ENCs/05CGD_ENCs.zip")));  // the earlier archive replaced

    // The two downloads may end in either order, so the records are sorted before they are
    // compared.
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (std::vector<std::pair<QString, QString>>{
                         {dod + "/05CGD_ENCs/ENC_ROOT/CATALOG.031", "US5CGD charts"},
                         {dod + "/ABC_DEF/DOD_ROOT/CATALOG.031", "ABC_DEF charts"}}));
    EXPECT_EQ(reloads, 2);

    EXPECT_EQ(purchase->downloaded(), kNew);
    EXPECT_EQ(purchase->devicePath(), dod + "/ABC_DEF_202305011200.zip");
    EXPECT_TRUE(purchase->installed());
    EXPECT_FALSE(purchase->needsDownload());
    EXPECT_EQ(district->downloaded(), kNew);  // the edition fetched, not the one refreshed meanwhile
    // The date recorded is 1 May and the refreshed edition is of 8 May, so the district is due
    // again. Had the later date been recorded, the newer edition would not be fetched.
    EXPECT_TRUE(district->needsDownload());
    for (const auto& s : account->subscriptions())
        EXPECT_FALSE(s->downloading());
    // Stored as such.
    basket->clearCache();
    const auto back = Derovoz::sailor();
    ASSERT_EQ(back->subscriptions().size(), 3u);
    EXPECT_EQ(back->subscriptions()[0]->downloaded(), kNew);
    EXPECT_EQ(back->subscriptions()[0]->devicePath(), dod + "/ABC_DEF_202305011200.zip");
}

TEST_F(Delivery, NoAccountOrNothingReadyReportsOnceAtOnce)
{
    const auto installed = subscribe("DONE", Subscription::Source::purchase, url("packages/x.zip"), kNew);
    writeFile(dod + "/x.zip", "x");
    // The recorded date equals the edition's and the file is on disk, so the package counts as
    // installed and the pass finds nothing to fetch.
    basket->transaction([&] {
        installed->setDownloaded(kNew);
        installed->setDevicePath(dod + "/x.zip");
    });
    const std::string out = pass(1);
    EXPECT_EQ(out, "subscriptions:1\nreadyToDownloads:0\n");
    // With no account to be found, a pass prints nothing but still reports once, or a caller that
    // waits for the report would be stuck.
    basket->deleteMemory("sailor.iden");
    EXPECT_EQ(pass(1), "");
    EXPECT_TRUE(standIn.requests().isEmpty());
}

TEST_F(Delivery, FailuresKeepTheInstalledEditionAndLeaveNothingNew)
{
    writeZip(site("packages/good/ABC_DEF_202305011200.zip"), chart1("DOD_ROOT"));
    writeZip(site("packages/nocat/ABC_DEF_202305011200.zip"), {{"DOD_ROOT/README.TXT", "no catalogue"}});
    // A stored entry whose bytes no longer match its CRC.
    writeZip(site("packages/badcrc/ABC_DEF_202305011200.zip"), {{"DOD_ROOT/CATALOG.031", "CATALOGUE-BYTES-0123456789"}});
    // The entry lies uncompressed in the archive, so its text can be found there. The new text has
    // the same length, which keeps sizes and offsets right and leaves just the checksum wrong.
    QByteArray damaged = readFile(site("packages/badcrc/ABC_DEF_202305011200.zip"));
    damaged.replace("CATALOGUE-BYTES", "CATALOGUE-BYTEZ");
    writeFile(site("packages/badcrc/ABC_DEF_202305011200.zip"), damaged);
    writeFile(site("ENCs/badcrc/05CGD_ENCs.zip"), damaged);

    struct Case {
        const char* name;
        Subscription::Source source;
        const char* path;
        const char* said;  // a part of the output
        bool switchedOff = false;
    };
    // The failures come at different points: at the address, at the request, during the transfer,
    // while unpacking, at the search for a catalogue, and when the subscription has gone
    // meanwhile. The district's archive has the name of the installed one, so a download must not
    // overwrite that file before it has proved good.
    const Case cases[] = {
        {"404", Subscription::Source::purchase, "status/404/ABC_DEF_202305011200.zip",
         " : 404 ] ===================================================\n"},
        {"CRC", Subscription::Source::purchase, "packages/badcrc/ABC_DEF_202305011200.zip", "error: "},
        {"CRC, same archive name", Subscription::Source::noaaDistrict, "ENCs/badcrc/05CGD_ENCs.zip", "error: "},
        {"truncated", Subscription::Source::purchase, "cut/packages/good/ABC_DEF_202305011200.zip", "\nerror: "},
        {"no catalogue", Subscription::Source::purchase, "packages/nocat/ABC_DEF_202305011200.zip", "no catalogue"},
        {"ends in ..", Subscription::Source::purchase, "packages/..", "not a package address"},
        {"ends in encoded ..", Subscription::Source::purchase, "packages/%2E%2E", "not a package address"},
        {"switched off", Subscription::Source::noaaDistrict, "packages/good/ABC_DEF_202305011200.zip",
         "no longer in the account", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        basket->transaction([&] {
            const auto all = account->subscriptions();
            for (const auto& s : all)
                account->removeSubscription(s);
        });
        QDir(dod).removeRecursively();
        // The installed edition: both archives a package may have had, and its folders.
        for (const char* name : {"ABC_DEF_202301011200.zip", "ABC_DEF/DOD_ROOT/CATALOG.031", "05CGD_ENCs.zip",
                                 "05CGD_ENCs/ENC_ROOT/CATALOG.031", "ABC_DEF_202305011200/DOD_ROOT/CATALOG.031"})
            writeFile(dod + "/" + name, QByteArray("old ") + name);
        // Taken after the old edition is laid out and before the pass, so equal snapshots at the
        // end mean that nothing was replaced, deleted or left over.
        const auto before = snapshot(dod);
        const bool district = c.source == Subscription::Source::noaaDistrict;
        // A presigned address: its signature is never printed.
        const auto subscription = subscribe("ABC_DEF", c.source, url(c.path) + "?X-Amz-Signature=SIGNATURE", kNew);
        basket->transaction([&] {
            // Installed in January, with an edition of May on offer: the package is due, and a
            // successful pass would replace both values.
            subscription->setDownloaded(kOld);
            subscription->setDevicePath(dod + (district ? "/05CGD_ENCs.zip" : "/ABC_DEF_202301011200.zip"));
        });
        // The switched-off case removes the subscription when the download has been started but
        // its result not yet handled, so the installation must look again whether the package is
        // still in the account.
        const std::string out = pass(1, [&] {
            if (c.switchedOff)
                basket->transaction([&] { account->removeSubscription(subscription); });
        });
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        EXPECT_TRUE(out.find("S3 download failed [") != std::string::npos || out.find("error: ") != std::string::npos) << out;
        EXPECT_EQ(out.find("deleting ["), std::string::npos) << out;
        EXPECT_EQ(out.find("SIGNATURE"), std::string::npos) << out;
        EXPECT_EQ(snapshot(dod), before);
        EXPECT_TRUE(added.empty());
        EXPECT_FALSE(subscription->downloading());
        EXPECT_EQ(subscription->downloaded(), kOld);
        EXPECT_FALSE(subscription->installed());
        if (!c.switchedOff)
            EXPECT_TRUE(subscription->needsDownload());  // the next pass tries again
        else
            EXPECT_TRUE(account->subscriptions().empty());
    }
}

// A district download that fails is said in the NOAA areas view with its reason, and in the
// rows' chart status; "Try Again" makes a pass that needs no chart-service account, and the
// district then installs. While it downloads, the view shows how far it has come.
TEST_F(Delivery, AFailedDistrictIsSaidInTheAreasViewAndTryAgainFetchesIt)
{
    writeZip(site("ENCs/05CGD_ENCs.zip"), chart1("ENC_ROOT"));
    const QByteArray whole = readFile(site("ENCs/05CGD_ENCs.zip"));
    // Served with its own (short) length: an archive that is not the package.
    writeFile(site("short/ENCs/05CGD_ENCs.zip"), whole.left(whole.size() / 2));
    struct Case {
        const char* what;
        const char* path;
        const char* reason;  // a part of the reason shown
    };
    const Case cases[] = {
        {"not found", "status/404/ENCs/05CGD_ENCs.zip", "404"},
        {"cut connection", "cut/ENCs/05CGD_ENCs.zip", ""},
        {"wrong size", "short/ENCs/05CGD_ENCs.zip", ""},
    };
    // The reports are shared by the whole process, so what earlier tests left has to go before the
    // view shows it.
    DeliveryReports::shared()->clear();
    NOAAChartsView view;
    view.resize(900, 460);
    view.layout();
    // Qt answers false to isVisible() for the children of a window that is not shown, so without
    // this the checks of the label and the link could not hold.
    view.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        basket->transaction([&] {
            for (const auto& s : account->subscriptions())
                account->removeSubscription(s);
        });
        const auto district = subscribe("US05CGD", Subscription::Source::noaaDistrict, url(c.path), kNew);
        // Provisioned when switched on, as the areas view does it.
        basket->transaction([&] {
            district->setDevicePath(dod + "/05CGD_ENCs.zip");
            district->setProvisioned(QDateTime::currentDateTimeUtc());
        });
        pass(1);
        const DeliveryReports::State state = DeliveryReports::shared()->state("US05CGD");
        EXPECT_EQ(state.phase, DeliveryReports::State::Phase::failed);
        // Checked on its own because two cases expect an empty part, which any text contains.
        EXPECT_FALSE(state.reason.isEmpty());
        EXPECT_TRUE(state.reason.contains(QLatin1String(c.reason))) << state.reason.toStdString();
        EXPECT_EQ(district->chartStatusText(), "Download failed");
        view.refreshDownloadStatus();
        EXPECT_TRUE(view.downloadLabel()->isVisible());
        EXPECT_TRUE(view.downloadLabel()->text().contains(state.reason)) << view.downloadLabel()->text().toStdString();
        ASSERT_TRUE(view.tryAgainLink()->isVisible());

        // The address mended (a host back up): Try Again, clicked, installs it.
        basket->transaction([&] { district->setS3URL(url(&c == &cases[0] ? "slow/ENCs/05CGD_ENCs.zip?ms=1500"
                                                                          : "ENCs/05CGD_ENCs.zip")); });
        Captured captured;
        QTest::mouseClick(view.tryAgainLink(), Qt::LeftButton, {}, view.tryAgainLink()->rect().center());
        // There is no wait in between: the link must hide as part of the click, so that the
        // district cannot be asked for twice.
        EXPECT_FALSE(view.tryAgainLink()->isVisible());
        // The first case alone uses the slow host. On a fast one the download could be over before
        // a part of it is seen.
        if (&c == &cases[0]) {
            // The slow host sends a part, then waits: the progress moves and is shown.
            EXPECT_TRUE(spinUntil([] { return DeliveryReports::shared()->state("US05CGD").received > 0; }));
            EXPECT_TRUE(view.downloadLabel()->text().contains("Downloading")) << view.downloadLabel()->text().toStdString();
            EXPECT_TRUE(view.downloadLabel()->text().contains("%")) << view.downloadLabel()->text().toStdString();
            // The account windows' rows say the same while it runs.
            EXPECT_TRUE(district->chartStatusText().startsWith("Downloading") && district->chartStatusText().contains("%"))
                << district->chartStatusText().toStdString();
        }
        // Waits on the subscription's own state, since a click on Try Again gives the test no
        // completion to count.
        EXPECT_TRUE(spinUntil([&] { return !district->needsDownload() && !district->downloading(); }));
        captured.take();
        EXPECT_EQ(DeliveryReports::shared()->state("US05CGD").phase, DeliveryReports::State::Phase::installed);
        EXPECT_FALSE(view.downloadLabel()->isVisible());
        EXPECT_FALSE(view.tryAgainLink()->isVisible());
        // The next case installs the same archive name, so the folder and the records are emptied
        // to let it start from nothing.
        QDir(dod).removeRecursively();
        QDir().mkpath(dod);
        added.clear();
    }
}

TEST_F(Delivery, TheWaitPollsEveryTwentySecondsAndCompletesOnceWhenNothingIsLeft)
{
    // A linked account with two purchases and a NOAA district switched on; the purchases get
    // their download address only in the second cycle, both in the same one.
    writeZip(site("packages/AAA_CHART_202305011200.zip"), chart1("DOD_ROOT"));
    writeZip(site("packages/BBB_CHART_202305011200.zip"), chart1("DOD_ROOT"));
    writeZip(site("ENCs/05CGD_ENCs.zip"), chart1("ENC_ROOT"));
    const QString email = "sailor@example.org";
    standIn.fixture()["customers"] = QJsonObject{{"c1", QJsonObject{{"EMAIL", email}}}};
    // Writes both purchases afresh, with or without S3_URL, and saves the fixture; the customer
    // set above goes out with the first call.
    auto rows = [&](bool withUrls) {
        QJsonArray purchases;
        for (const char* sku : {"AAA", "BBB"}) {
            QJsonObject row{{"CUSTOMER.EMAIL", email}, {"PRODUCT_SKU", sku}, {"PRODUCT_DISPLAY", QString(sku) + " Chart"},
                            {"STATUS", "P"}, {"LAST_UPDATE", "2023-05-01"}};
            if (withUrls)
                row["S3_URL"] = url(QString("packages/%1_CHART_202305011200.zip").arg(sku));
            purchases.append(row);
        }
        standIn.fixture()["purchases"] = purchases;
        standIn.writeFixture();
    };
    rows(false);
    ChartLibrary library;
    // Replaces the recording adder with one that also adds the catalogue to a real library. It
    // refers to the local `library`, so it is taken out again at the end of the test, before the
    // library goes.
    ChartDelivery::setCatalogAdder([&](const QString& catalogue, const QString& name) {
        added.emplace_back(catalogue, name);
        const bool ok = library.controller.addCatalogWithPath(catalogue, name, false);
        EXPECT_TRUE(ok) << catalogue.toStdString();
        return ok;
    });
    secrets->write(SecretStore::kCustomerObjectId, "c1");
    Derovoz::kelvaraAccountRegistered();
    subscribe("US5CGD", Subscription::Source::noaaDistrict, url("ENCs/05CGD_ENCs.zip"), kNew);

    Captured captured;
    auto completions = std::make_shared<std::atomic<int>>(0);
    Derovoz::syncWithDownload(true, [completions] { ++*completions; });
    // A cycle takes two steps of the clock: its start 20 s after the last one ended, then its
    // run on the repeats' queue.
    for (int steps = 0; *completions == 0 && steps < 20; ++steps) {
        // Between two steps the requests and installations run in real time, and the clock is
        // moved on when a repeat is waiting for it. The bound of 20 steps keeps a chain that does
        // not end from looping for ever.
        ASSERT_TRUE(spinUntil([&] { return scheduler->waiting() || *completions > 0; }));
        if (*completions > 0)
            break;
        // Holds once the first cycle has asked for the purchases. The second cycle takes two
        // steps, so this can run twice with the same rows, which changes nothing.
        if (requestsTo("CHARTPURCHASES") == 1)
            rows(true);  // from the second cycle on
        scheduler->step();
    }
    // Two packages installed in one cycle end that cycle once: one chain, one completion.
    ASSERT_TRUE(deliverySettled());
    const std::string out = captured.take();
    EXPECT_EQ(*completions, 1);
    EXPECT_FALSE(scheduler->waiting());
    // The first cycle runs at once, the second starts 20 s later, and the last 0 is its run on the
    // repeats' queue. A second chain, begun by the second package of the cycle, would show here as
    // further entries.
    EXPECT_EQ(scheduler->delays(), (std::vector<double>{0, 20, 0}));
    EXPECT_EQ(scheduler->seconds(), 20);
    // The account is synchronised once, at the start, while the purchases are read in each cycle:
    // one sync against two purchase queries.
    EXPECT_EQ(requestsTo("services/chartaccountservice/sync"), 1);
    EXPECT_EQ(requestsTo("CHARTPURCHASES"), 2);
    EXPECT_NE(out.find("Deep Syncing...."), std::string::npos) << out;
    size_t first = out.find("- charts complete\n");
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find("- charts complete\n", first + 1), std::string::npos) << out;

    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (std::vector<std::pair<QString, QString>>{
                         {dod + "/05CGD_ENCs/ENC_ROOT/CATALOG.031", "US5CGD charts"},
                         {dod + "/AAA_CHART/DOD_ROOT/CATALOG.031", "AAA Chart"},
                         {dod + "/BBB_CHART/DOD_ROOT/CATALOG.031", "BBB Chart"}}));
    EXPECT_TRUE(ChartDelivery::nothingToDownload());
    // The chart library lists and has loaded the three under their display names.
    QStringList listed;
    for (const auto& catalog : library.model.catalogs()) {
        listed.append(catalog->name());
        EXPECT_TRUE(catalog->loaded()) << catalog->name().toStdString();
    }
    listed.sort();
    EXPECT_EQ(listed, QStringList({"AAA Chart", "BBB Chart", "US5CGD charts"}));
    ChartDelivery::setCatalogAdder(nullptr);
}

TEST_F(Delivery, AnUnreachableBackendEndsTheWaitOnceAfterTenMinutes)
{
    Derovoz::kelvaraAccountRegistered();
    secrets->write(SecretStore::kCustomerObjectId, "c1");
    // Each cycle looks up the customer, so this fault fails the cycle, and the number of those
    // requests is the number of cycles.
    standIn.setFault("customers", QJsonObject{{"status", 503}});
    subscribe("NOURL", Subscription::Source::purchase, std::nullopt, kNew);  // keeps the rule from holding
    auto completions = std::make_shared<std::atomic<int>>(0);
    Derovoz::updateWaitAndDownloadChartsWithComplete([completions] { ++*completions; });
    // About 63 steps are needed: one for the first cycle and two for each of the 31 after it. The
    // bound of 200 leaves room and still ends a wait that would not stop.
    for (int steps = 0; *completions == 0 && steps < 200; ++steps) {
        ASSERT_TRUE(spinUntil([&] { return scheduler->waiting() || *completions > 0; }));
        if (*completions > 0)
            break;
        scheduler->step();
    }
    ASSERT_TRUE(deliverySettled());
    EXPECT_EQ(*completions, 1);
    EXPECT_FALSE(scheduler->waiting());
    // Cycles at 0, 20, ... 600 and the one at 620 whose end is past the limit.
    EXPECT_EQ(requestsTo("data/CUSTOMERS"), 32);
    EXPECT_EQ(scheduler->seconds(), 620);
}

TEST_F(Delivery, TheSyncByStatus)
{
    writeZip(site("ENCs/05CGD_ENCs.zip"), chart1("ENC_ROOT"));
    standIn.fixture()["customers"] = QJsonObject{{"c1", QJsonObject{{"EMAIL", "a@example.org"}}}};
    standIn.writeFixture();
    secrets->write(SecretStore::kCustomerObjectId, "c1");

    // Status has without download: the account is synchronised and nothing more happens.
    Derovoz::kelvaraAccountRegistered();
    auto completions = std::make_shared<std::atomic<int>>(0);
    // Optional, so that this capture can be ended and a new one begun with emplace() in the same
    // test.
    std::optional<Captured> captured(std::in_place);
    Derovoz::syncWithDownload(false, [completions] { ++*completions; });
    // Called without download, the sync gives no completion to wait for, so the request in the log
    // is the sign that it took place.
    ASSERT_TRUE(spinUntil([&] { return requestsTo("services/chartaccountservice/sync") == 1; }));
    ASSERT_TRUE(deliverySettled());
    std::string out = captured->take();
    captured.reset();
    EXPECT_EQ(*completions, 0);
    EXPECT_FALSE(scheduler->waiting());
    EXPECT_EQ(requestsTo("CHARTPURCHASES"), 0);

    // Any other status: one pass over what is stored, no backend request, a report per package.
    basket->transaction([&] { account->setAccountStatusToken("dontAsk"); });
    subscribe("US5CGD", Subscription::Source::noaaDistrict, url("ENCs/05CGD_ENCs.zip"), kNew);
    // Counts what is already in the log, so that the check further down speaks of this call alone:
    // one more request, for the package, and none to the backend.
    const int requests = int(standIn.requests().size());
    captured.emplace();
    Derovoz::syncWithDownload(false, [completions] { ++*completions; });
    ASSERT_TRUE(spinUntil([&] { return *completions == 1; }));
    ASSERT_TRUE(deliverySettled());
    out = captured->take();
    EXPECT_EQ(*completions, 1);
    EXPECT_NE(out.find("- charts complete\n"), std::string::npos) << out;
    EXPECT_EQ(int(standIn.requests().size()), requests + 1);  // the package only
    EXPECT_FALSE(scheduler->waiting());

    // Without an account nothing runs.
    basket->deleteMemory("sailor.iden");
    Derovoz::syncWithDownload(true, [completions] { ++*completions; });
    Derovoz::waitAndDownloadCharts([completions] { ++*completions; });
    ASSERT_TRUE(deliverySettled());
    // Still 1 from the step before: a plain download pass reports even without an account, but
    // neither of these two calls does.
    EXPECT_EQ(*completions, 1);
}

} // namespace
} // namespace marlix::test
