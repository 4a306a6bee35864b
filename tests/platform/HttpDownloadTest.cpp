// HttpDownload against the loopback server of tools/http-test-server (https with the test
// certificate): bodies replace the destination only when whole and 2xx; every failure leaves the
// destination as it was and no temporary file behind.

#include "platform/HttpDownload.h"

#include "support/HttpTestServer.h"
#include "support/TestBarriers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace marlix::http_download_test {
namespace {

using test::HttpTestServer;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

struct Outcome {
    int completions = 0;
    QString location;
    QString error;
    std::vector<std::pair<qint64, qint64>> progress;
};

class HttpDownloadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root_ = new QTemporaryDir;
        body_ = new QByteArray;
        for (int i = 0; i < 64 * 1024; ++i)
            body_->append(char(QRandomGenerator::global()->generate()));
        writeAll(root_->filePath("file.bin"), *body_);
        HttpTestServer::trustTestCertificate();
        server_ = new HttpTestServer(root_->path(), HttpTestServer::Scheme::https);
    }
    static void TearDownTestSuite()
    {
        delete server_;
        delete body_;
        delete root_;
    }

    void SetUp() override
    {
        if (!server_->error().isEmpty()) {
            if (qgetenv("CI") == "true")
                FAIL() << server_->error().toStdString();
            GTEST_SKIP() << server_->error().toStdString();
        }
        ASSERT_TRUE(folder_.isValid());
        destination_ = folder_.filePath("download.bin");
        writeAll(destination_, kEarlier);
    }

    // Starts a download into the destination; the outcome fills in as it runs.
    std::shared_ptr<HttpDownload> start(const QString& url, const std::shared_ptr<Outcome>& outcome,
                                        HttpDownloadOptions options = {})
    {
        return HttpDownload::start(
            QUrl(url), destination_,
            [outcome](qint64 received, qint64 expected) { outcome->progress.emplace_back(received, expected); },
            [outcome](const QString& location, const QString& error) {
                ++outcome->completions;
                outcome->location = location;
                outcome->error = error;
            },
            std::move(options));
    }

    Outcome run(const QString& url, HttpDownloadOptions options = {})
    {
        auto outcome = std::make_shared<Outcome>();
        start(url, outcome, std::move(options));
        EXPECT_TRUE(settled()) << url.toStdString();
        return *outcome;
    }

    // Until the download layer is idle: every completion has run and every connection is
    // closed, so a second completion can no longer come. The bound only ends a broken run.
    static bool settled()
    {
        return test::spinUntil(
            [] {
                test::runPending();
                return HttpDownload::idle();
            },
            120000);
    }

    // Only the destination: no temporary file stays beside it.
    QStringList folderEntries() const
    {
        return QDir(folder_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    static inline QTemporaryDir* root_ = nullptr;
    static inline QByteArray* body_ = nullptr;
    static inline HttpTestServer* server_ = nullptr;
    const QByteArray kEarlier = "the earlier file\n";
    QTemporaryDir folder_;
    QString destination_;
};

TEST_F(HttpDownloadTest, WholeTwoHundredAnswersReplaceTheDestination)
{
    struct Case {
        const char* path;
        bool lengthKnown;
        bool compressed;  // progress counts the bytes as sent
    };
    const Case cases[] = {
        {"file.bin", true, false},
        {"chunked/file.bin", false, false},  // no length announced: expected is -1
        {"redirect/file.bin", true, false},  // same scheme and host: followed
        {"gzip/file.bin", false, true},      // decoded here, not by Qt
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        writeAll(destination_, kEarlier);
        const Outcome outcome = run(server_->url(c.path));
        EXPECT_EQ(outcome.completions, 1);
        EXPECT_EQ(outcome.error, QString());
        EXPECT_EQ(outcome.location, destination_);
        EXPECT_EQ(readAll(destination_), *body_);
        ASSERT_FALSE(outcome.progress.empty());
        if (!c.compressed)
            EXPECT_EQ(outcome.progress.back().first, body_->size());
        if (c.lengthKnown) {
            for (const auto& report : outcome.progress)
                EXPECT_EQ(report.second, body_->size());
        } else if (outcome.progress.size() > 1) {
            EXPECT_EQ(outcome.progress.front().second, -1);  // Qt gives the total at the end
        }
        EXPECT_EQ(folderEntries(), QStringList{"download.bin"});
    }
}

TEST_F(HttpDownloadTest, FailuresLeaveTheDestinationAsItWas)
{
    struct Case {
        const char* path;
        int status;  // what httpStatus() says afterwards
    };
    const Case cases[] = {
        {"status/404", 404},
        {"status/500", 500},
        {"status/302", 302},  // a redirect without a place to go is no file
        {"missing.bin", 404},
        {"garbage", 0},       // not HTTP at all
        {"cut/file.bin", 200},  // closed after half of the announced length
        {"gzip-cut/file.bin", 200},  // closed inside its compressed stream: no length to tell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto started = std::make_shared<Outcome>();
        const auto task = start(server_->url(c.path), started);
        ASSERT_TRUE(settled());
        EXPECT_EQ(task->httpStatus(), c.status);
        const Outcome& outcome = *started;
        EXPECT_EQ(outcome.completions, 1);
        EXPECT_FALSE(outcome.error.isEmpty());
        EXPECT_TRUE(outcome.location.isEmpty());
        EXPECT_EQ(readAll(destination_), kEarlier);
        EXPECT_EQ(folderEntries(), QStringList{"download.bin"});
    }
}

TEST_F(HttpDownloadTest, RefusedBeforeAnyTransfer)
{
    struct Case {
        QString url;
        const char* why;
    };
    const Case cases[] = {
        {"file:///etc/hostname", "a local file named by a catalog is not fetched"},
        {"ftp://127.0.0.1/file.bin", "only http and https"},
        {"not a url at all", "no address"},
        // The certificate names 127.0.0.1 only: verification is on, so another name fails.
        {server_->url("file.bin").replace("127.0.0.1", "localhost"), "certificate for another name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Outcome outcome = run(c.url);
        EXPECT_EQ(outcome.completions, 1);
        EXPECT_FALSE(outcome.error.isEmpty());
        EXPECT_EQ(readAll(destination_), kEarlier);
        EXPECT_EQ(folderEntries(), QStringList{"download.bin"});
    }
}

TEST_F(HttpDownloadTest, ABodyTheCheckRefusesIsNotKept)
{
    HttpDownloadOptions options;
    QByteArray seen;
    options.checkBody = [&seen](const QString& path) {
        seen = readAll(path);
        return QStringLiteral("not what was asked for");
    };
    const Outcome outcome = run(server_->url("file.bin"), options);
    EXPECT_EQ(seen, *body_);  // the check saw the whole body
    EXPECT_EQ(outcome.error, "not what was asked for");
    EXPECT_EQ(readAll(destination_), kEarlier);
    EXPECT_EQ(folderEntries(), QStringList{"download.bin"});
}

TEST_F(HttpDownloadTest, SilenceEndsTheTransfer)
{
    // After a redirect too: Qt's own transfer timeout leaves a redirected request that gets no
    // answer at all unguarded, and such a transfer never completed.
    for (const char* path : {"slow/file.bin?ms=30000", "silent", "redirect/silent"}) {
        SCOPED_TRACE(path);
        HttpDownloadOptions options;
        options.transferTimeoutMs = 300;
        const Outcome outcome = run(server_->url(path), options);
        EXPECT_EQ(outcome.completions, 1);
        EXPECT_TRUE(outcome.error.contains("no data")) << outcome.error.toStdString();
        EXPECT_EQ(readAll(destination_), kEarlier);
        EXPECT_EQ(folderEntries(), QStringList{"download.bin"});
    }
}

TEST_F(HttpDownloadTest, ARedirectThatNeverEndsEndsAtTheLimit)
{
    HttpDownloadOptions options;
    options.maxRedirects = 3;
    const Outcome outcome = run(server_->url("redirect-longer/file.bin"), options);
    EXPECT_EQ(outcome.completions, 1);
    EXPECT_EQ(outcome.error, server_->url("redirect-longer/file.bin") + " redirected more than 3 times");
    EXPECT_EQ(readAll(destination_), kEarlier);
    EXPECT_EQ(folderEntries(), QStringList{"download.bin"});
}

TEST_F(HttpDownloadTest, AbortCancelsAndCompletesLater)
{
    auto outcome = std::make_shared<Outcome>();
    const auto task = start(server_->url("slow/file.bin?ms=30000"), outcome);
    ASSERT_TRUE(task);
    EXPECT_TRUE(task->isRunning());
    // Aborted while the request is in flight: whether the first bytes have reached the reply by
    // then is up to the network thread, and the outcome must be the same either way.
    test::spinUntil([&] { return !outcome->progress.empty(); }, 500);
    task->abort();
    EXPECT_FALSE(task->isRunning());
    EXPECT_EQ(outcome->completions, 0);  // never from inside abort()
    ASSERT_TRUE(settled());
    EXPECT_EQ(outcome->completions, 1);
    EXPECT_EQ(outcome->error, "cancelled");
    EXPECT_TRUE(outcome->location.isEmpty());
    EXPECT_EQ(readAll(destination_), kEarlier);
    EXPECT_EQ(folderEntries(), QStringList{"download.bin"});
    task->abort();  // after the end: nothing
    EXPECT_TRUE(HttpDownload::idle());
    test::runPending();
    EXPECT_EQ(outcome->completions, 1);
}

} // namespace
} // namespace marlix::http_download_test
