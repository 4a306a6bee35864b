// The chart-source list's update against the loopback HTTPS server (tools/http-test-server) with
// "chartSourcesHost" pointed at it: which published copies are installed, what each outcome
// reports, and that the stored copy never changes on a failure and no ".tmp" copy is left.

#include "core/OldSettings.h"
#include "library/downloads/CatalogSourcesManager.h"
#include "platform/HttpDownload.h"

#include "support/HttpTestServer.h"
#include "support/TestBarriers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace marlix::catalog_sources_update_test {
namespace {

using test::HttpTestServer;

QByteArray listDated(const char* isoDate, const char* sourceName = "a")
{
    // The result has one section with one source, so it passes the acceptance rules as it stands.
    // The date tells editions apart, and the source name tells which copy a manager holds: a test
    // that publishes "later" over "a" can see from the name alone whether the list was replaced.
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>lastUpdated</key><date>%1</date>
<key>sections</key><array><dict><key>name</key><string>S</string><key>catalogs</key><array>
<dict><key>name</key><string>%2</string><key>type</key><string>ENC</string>
<key>url</key><string>https://h/c.xml</string><key>dir</key><string>{USERDATA}/c</string></dict>
</array></dict></array>
</dict></plist>
)")
        .arg(QLatin1String(isoDate), QLatin1String(sourceName))
        .toUtf8();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

bool write(const QString& path, const QByteArray& bytes)
{
    // The stored copies live in a "Preferences" folder that a new temporary folder does not have,
    // so the parent is made first. If that fails, the open below fails too and the result is
    // false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The site folder and the server are shared by the whole suite, while the host setting, the
// published file and home_ belong to a single test. SetUp() therefore resets what would otherwise
// carry over from one test to the next.
class CatalogSourcesUpdate : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder is made first because the server is given its path.
        site_ = new QTemporaryDir;
        HttpTestServer::trustTestCertificate();
        server_ = new HttpTestServer(site_->path(), HttpTestServer::Scheme::https);
    }
    static void TearDownTestSuite()
    {
        // The server goes before the folder it serves from.
        delete server_;
        delete site_;
    }

    void SetUp() override
    {
        // Where CI is "true" a server that did not start is a failure, so these tests cannot drop
        // out there unnoticed; elsewhere they are skipped. Both macros return from SetUp(), and
        // the test body does not run after either.
        if (!server_->error().isEmpty()) {
            if (qgetenv("CI") == "true")
                FAIL() << server_->error().toStdString();
            GTEST_SKIP() << server_->error().toStdString();
        }
        const QUrl base(server_->baseUrl());
        OldSettings::setItem(QLatin1String(CatalogSourcesManager::kChartSourcesHostKey),
                             QStringLiteral("127.0.0.1:%1").arg(base.port()));
        // The site outlives a single test, so a list published by an earlier one is removed. Until
        // a test writes its own, a request for it finds nothing.
        QFile::remove(publishedPath());
    }
    void TearDown() override { OldSettings::removeItem(QLatin1String(CatalogSourcesManager::kChartSourcesHostKey)); }

    // The part below the site folder has to match the path that publishedUrl() puts after the
    // host, /kelvara/MarlixChartCatalogSources.plist.
    static QString publishedPath() { return site_->filePath(QStringLiteral("kelvara/MarlixChartCatalogSources.plist")); }

    // The count is kept beside the flags so that a completion that never came, or came twice, can
    // be told from one that reported false for both.
    struct Outcome {
        int calls = 0;
        bool success = false;
        bool updated = false;
    };
    // Until the downloads have ended and the main thread has run what they queued: no further
    // completion can come then. The bound only ends a broken run.
    static bool settled()
    {
        return test::spinUntil(
            [] {
                test::runPending();
                return HttpDownload::idle();
            },
            120000);
    }

    // Runs one update and waits for its completion, which must not come before the call returns.
    static Outcome update(CatalogSourcesManager& manager)
    {
        // The completion writes into this local by reference, so the wait below must finish before
        // the function returns.
        Outcome outcome;
        manager.updateSourcesWithCompletion([&outcome](bool success, bool updated) {
            ++outcome.calls;
            outcome.success = success;
            outcome.updated = updated;
        });
        EXPECT_EQ(outcome.calls, 0) << "the completion comes later, on the main thread";
        EXPECT_TRUE(settled());
        // Checked only after everything has settled, so a second, late completion would be counted
        // as well.
        EXPECT_EQ(outcome.calls, 1);
        return outcome;
    }

    // These are static because the suite functions fill them and a new fixture object is made for
    // each test.
    static inline QTemporaryDir* site_ = nullptr;
    static inline HttpTestServer* server_ = nullptr;
    // Being a plain member, this gives each test an empty folder of its own.
    QTemporaryDir home_;
};

TEST_F(CatalogSourcesUpdate, PublishedListsAgainstTheStoredCopy)
{
    struct Case {
        const char* what;
        std::optional<QByteArray> stored;     // none: no stored copy
        std::optional<QByteArray> published;  // none: 404
        bool success;
        bool updated;
        bool installed;                       // the stored copy is the published one afterwards
    };
    // This is the shipped copy in every row and the stored one wherever a row has one, so each
    // manager starts with the same date and a source named "a".
    const QByteArray current = listDated("2026-05-01T12:00:00Z");
    // The first three rows show that the dates are compared for being different, not for being
    // later: an equal date installs nothing even though the source name differs, while a date in
    // 2020 replaces one in 2026. The garbage bytes need their length spelled out, since they begin
    // with a zero byte and would otherwise make an empty array.
    const Case cases[] = {
        {"the same edition", current, listDated("2026-05-01T12:00:00Z", "other"), true, false, false},
        {"a later edition", current, listDated("2026-06-01T00:00:00Z", "later"), true, true, true},
        {"an earlier edition is installed all the same", current, listDated("2020-01-01T00:00:00Z", "earlier"), true,
         true, true},
        {"no stored copy: the shipped one is current, the published one becomes the stored copy", std::nullopt,
         listDated("2026-06-01T00:00:00Z", "later"), true, true, true},
        {"404", current, std::nullopt, false, false, false},
        {"an error page", current, QByteArray("<html><body>Service unavailable</body></html>"), false, false, false},
        {"garbage", current, QByteArray("\x00\x01\x02\xff garbage", 13), false, false, false},
        {"a list whose every source drops", current,
         QByteArray(listDated("2026-06-01T00:00:00Z")).replace("<key>type</key><string>ENC</string>", ""), false, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own folder instead of home_, so a copy installed by one row cannot
        // become the stored copy of the next.
        QTemporaryDir home;
        const QString stored = home.filePath("Preferences/MarlixChartCatalogSources.plist");
        const QString shipped = home.filePath("shipped.plist");
        ASSERT_TRUE(write(shipped, current));
        if (c.stored) {
            ASSERT_TRUE(write(stored, *c.stored));
        }
        // The served folder is shared between rows; without this, the 404 row would be answered
        // with the previous row's list.
        QFile::remove(publishedPath());
        if (c.published) {
            ASSERT_TRUE(write(publishedPath(), *c.published));
        }
        // The files are in place before the manager is made, because it takes its current list
        // from them and the update compares against that.
        CatalogSourcesManager manager(stored, shipped);
        // An earlier update's leftover goes first.
        ASSERT_TRUE(write(manager.temporaryPath(), "left over"));

        const Outcome outcome = update(manager);
        EXPECT_EQ(outcome.success, c.success);
        EXPECT_EQ(outcome.updated, c.updated);
        // Holds for successes and failures alike, and covers both the leftover written above and
        // whatever this update downloaded.
        EXPECT_FALSE(QFileInfo::exists(manager.temporaryPath()));
        if (c.installed) {
            // Comparing bytes shows that the installed file is the published one unchanged, not a
            // list written out anew.
            EXPECT_EQ(readAll(stored), *c.published);
            ASSERT_TRUE(manager.catalogSources());
            EXPECT_EQ(manager.catalogSources()->lastUpdated(),
                      CatalogSourcesManager::loadFromPath(stored)->lastUpdated()) << "reloaded";
        } else {
            EXPECT_EQ(readAll(stored), c.stored ? *c.stored : QByteArray("<no file>")) << "stored copy untouched";
            // The list in memory must stay as well as the file. In the same-edition row the
            // published source is called "other", so taking that list over would show here.
            EXPECT_EQ(manager.catalogSources()->sections().front()->catalogs().front()->name(), "a");
        }
    }
}

TEST_F(CatalogSourcesUpdate, WithoutACurrentListNothingIsInstalled)
{
    ASSERT_TRUE(write(publishedPath(), listDated("2026-06-01T00:00:00Z")));
    const QString stored = home_.filePath("Preferences/MarlixChartCatalogSources.plist");
    // With no stored file and an empty shipped path there is nothing to load, so the update has no
    // date to compare the published one with.
    CatalogSourcesManager manager(stored, QString());
    ASSERT_FALSE(manager.catalogSources());
    const Outcome outcome = update(manager);
    // The outcome is the same pair as for an unchanged edition: the fetch counts as a success
    // although nothing was installed.
    EXPECT_TRUE(outcome.success);
    EXPECT_FALSE(outcome.updated);
    EXPECT_FALSE(QFileInfo::exists(stored));
    EXPECT_FALSE(QFileInfo::exists(manager.temporaryPath()));
    EXPECT_FALSE(manager.catalogSources());
}

// The tests run as root, so a read-only folder would not stop the move; a folder in the stored
// copy's place does.
TEST_F(CatalogSourcesUpdate, AMoveThatFailsReportsUpdatedButNotSucceeded)
{
    ASSERT_TRUE(write(publishedPath(), listDated("2026-06-01T00:00:00Z", "later")));
    const QString stored = home_.filePath("Preferences/MarlixChartCatalogSources.plist");
    // A folder with something in it stands where the file should go, so the move cannot replace
    // it. It cannot be read as a list either, which is why the manager starts from the shipped
    // copy.
    ASSERT_TRUE(QDir().mkpath(stored + "/occupied"));
    const QString shipped = home_.filePath("shipped.plist");
    ASSERT_TRUE(write(shipped, listDated("2026-05-01T12:00:00Z")));
    CatalogSourcesManager manager(stored, shipped);
    ASSERT_TRUE(manager.catalogSources());

    const Outcome outcome = update(manager);
    // This pair sets a failed installation apart from a failed download, which reports false for
    // both: a different edition was found, but it did not reach its place.
    EXPECT_FALSE(outcome.success);
    EXPECT_TRUE(outcome.updated);
    EXPECT_TRUE(QFileInfo(stored + "/occupied").isDir());
    EXPECT_FALSE(QFileInfo::exists(manager.temporaryPath()));
    EXPECT_EQ(manager.catalogSources()->sections().front()->catalogs().front()->name(), "a") << "the list as it was";
}

// A second request while one runs joins it; a manager that goes mid-update still answers.
TEST_F(CatalogSourcesUpdate, RequestsDuringAnUpdateShareItsOutcome)
{
    ASSERT_TRUE(write(publishedPath(), listDated("2026-06-01T00:00:00Z", "later")));
    const QString stored = home_.filePath("Preferences/MarlixChartCatalogSources.plist");
    ASSERT_TRUE(write(stored, listDated("2026-05-01T12:00:00Z")));
    std::vector<std::pair<bool, bool>> outcomes;
    {
        CatalogSourcesManager manager(stored, QString());
        // Both requests are made before any pending work is run, so the second arrives while the
        // first is still under way.
        for (int i = 0; i < 2; ++i)
            manager.updateSourcesWithCompletion([&](bool s, bool u) { outcomes.emplace_back(s, u); });
        ASSERT_TRUE(settled());
        // Comparing the whole vector also checks the count: two requests, two answers, no more.
        EXPECT_EQ(outcomes, (std::vector<std::pair<bool, bool>>{{true, true}, {true, true}}));
        EXPECT_FALSE(QFileInfo::exists(manager.temporaryPath()));
    }

    outcomes.clear();
    // The first half replaced the stored copy with the June edition, so the May one is put back;
    // otherwise the published list would no longer be a different edition and an installation
    // could not be noticed.
    ASSERT_TRUE(write(stored, listDated("2026-05-01T12:00:00Z")));
    {
        CatalogSourcesManager manager(stored, QString());
        // The manager is destroyed at the end of this block, right after the request. The
        // completion captures outcomes, which lives on outside the block, so it can still be
        // called afterwards.
        manager.updateSourcesWithCompletion([&](bool s, bool u) { outcomes.emplace_back(s, u); });
    }
    ASSERT_TRUE(settled());
    // The cancelled request is answered exactly once and reported like a failed download, so a
    // caller waiting for its completion is not left hanging.
    EXPECT_EQ(outcomes, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_EQ(readAll(stored), listDated("2026-05-01T12:00:00Z")) << "a cancelled update installs nothing";
    // The name is spelled out because the manager that would give temporaryPath() no longer
    // exists.
    EXPECT_FALSE(QFileInfo::exists(stored + ".tmp"));
}

TEST_F(CatalogSourcesUpdate, TheHostSettingNamesOnlyAHost)
{
    struct Case {
        const char* host;
        const char* url;  // empty: refused
    };
    // Accepted are a name or address with an optional port, including an IPv6 address in brackets.
    // Refused is whatever would move the request elsewhere or change its path: a slash, a query, a
    // fragment, a user part, a scheme. A space, an empty text and a port above 65535, such as
    // 99999, are refused too. An empty QUrl turns into an empty string, which is what those rows
    // expect.
    const Case cases[] = {
        {"www.marlix.app", "https://www.marlix.app/kelvara/MarlixChartCatalogSources.plist"},
        {"127.0.0.1:8443", "https://127.0.0.1:8443/kelvara/MarlixChartCatalogSources.plist"},
        {"[::1]:8443", "https://[::1]:8443/kelvara/MarlixChartCatalogSources.plist"},
        {"evil.example/other", ""},
        {"evil.example?x=", ""},
        {"evil.example#", ""},
        {"user@evil.example", ""},
        {"http://evil.example", ""},
        {"evil example", ""},
        {"", ""},
        {"h:99999", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CatalogSourcesManager::publishedUrl(QString::fromUtf8(c.host)).toString(), QString::fromUtf8(c.url))
            << c.host;

    // SetUp() pointed the setting at the test server; it has to go before the default host can
    // show.
    OldSettings::removeItem(QLatin1String(CatalogSourcesManager::kChartSourcesHostKey));
    EXPECT_EQ(CatalogSourcesManager::publishedUrl().host(), QLatin1String(CatalogSourcesManager::kDefaultChartSourcesHost));

    // A host that is refused fails the update without fetching anything.
    OldSettings::setItem(QLatin1String(CatalogSourcesManager::kChartSourcesHostKey), QStringLiteral("a/b"));
    CatalogSourcesManager manager(home_.filePath("stored.plist"), QString());
    // update() also checks the timing, so even a refused host must be answered once and only after
    // the call has returned.
    const Outcome outcome = update(manager);
    EXPECT_FALSE(outcome.success);
    EXPECT_FALSE(outcome.updated);
}

} // namespace
} // namespace marlix::catalog_sources_update_test
