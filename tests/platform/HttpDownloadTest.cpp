// HttpDownload against the loopback server of tools/http-test-server (https with the test
// certificate): bodies replace the destination only when whole, as their framing says, and 2xx;
// every failure ends once with its reason and leaves the destination as it was and no temporary
// file behind; the layer's own limits (redirects, head size, the rate floor) hold with nothing of
// Qt's behind them.

#include "platform/HttpDownload.h"
#include "platform/ThreadRegistry.h"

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
        for (const char* name : kAnswers)
            writeAll(root_->filePath(name), readAll(test::dataPath(QStringLiteral("http/") + QLatin1String(name))));
        HttpTestServer::trustTestCertificate();
        // Every request the server reads is a line of the log: the redirect limit is counted there.
        server_ = new HttpTestServer(root_->path(), HttpTestServer::Scheme::https, {"--log", root_->filePath("requests.log")});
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

    // The requests the server has read since the log was last emptied.
    static QStringList requests()
    {
        const QString log = QString::fromUtf8(readAll(root_->filePath("requests.log")));
        return log.split('\n', Qt::SkipEmptyParts);
    }
    static void forgetRequests() { QFile(root_->filePath("requests.log")).resize(0); }

    // Runs `url` and checks what every failure must leave: one completion with a reason that
    // contains `why`, the destination as it was, nothing beside it.
    Outcome expectFailure(const QString& url, const QString& why, HttpDownloadOptions options = {})
    {
        writeAll(destination_, kEarlier);
        const Outcome outcome = run(url, std::move(options));
        EXPECT_EQ(outcome.completions, 1);
        EXPECT_TRUE(outcome.error.contains(why)) << outcome.error.toStdString();
        EXPECT_TRUE(outcome.location.isEmpty());
        EXPECT_EQ(readAll(destination_), kEarlier);
        EXPECT_EQ(folderEntries(), QStringList{"download.bin"});
        return outcome;
    }

    // Hostile and odd answers, served whole by the server's /raw/ path (tests/data/http/README.md).
    static inline const char* const kAnswers[] = {
        "chunk-zzzz.http", "chunk-twenty-f.http", "chunk-negative.http", "chunk-overrun.http", "chunk-cut.http",
        "chunk-no-last.http", "redirect-nowhere.http", "length-and-chunks.http", "two-lengths.http", "bad-length.http",
        "transfer-gzip.http", "folded.http", "head-cut.http", "nothing.http", "chunk-ext-trailer.http",
        "http10-close.http", "length-beyond.http", "length-zero.http", "status-four-digits.http",
    };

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

// Whole 2xx answers, however they are framed, replace the destination with their body.
TEST_F(HttpDownloadTest, WholeTwoHundredAnswersReplaceTheDestination)
{
    struct Case {
        const char* path;
        bool lengthKnown;
        bool compressed;  // progress counts the bytes as sent
        const char* body = nullptr;  // none: file.bin
    };
    const Case cases[] = {
        {"file.bin", true, false},
        {"chunked/file.bin", false, false},  // no length announced: expected is -1
        {"redirect/file.bin", true, false},  // same scheme and host: followed
        {"gzip/file.bin", false, true},      // decoded here
        {"raw/chunk-ext-trailer.http", false, false, "hello world"},  // an interim answer, extensions, trailers
        {"raw/http10-close.http", false, false, "hello until close"},
        {"raw/length-beyond.http", true, false, "hello"},  // what follows the length is no part of the file
        {"raw/length-zero.http", true, false, ""},
        {"raw/folded.http", true, false, "hello"},  // an obsolete fold in a header nothing reads
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QByteArray expected = c.body ? QByteArray(c.body) : *body_;
        writeAll(destination_, kEarlier);
        const Outcome outcome = run(server_->url(c.path));
        EXPECT_EQ(outcome.completions, 1);
        EXPECT_EQ(outcome.error, QString());
        EXPECT_EQ(outcome.location, destination_);
        EXPECT_EQ(readAll(destination_), expected);
        ASSERT_FALSE(outcome.progress.empty());
        if (!c.compressed) {
            EXPECT_EQ(outcome.progress.back().first, expected.size());
        }
        if (c.lengthKnown) {
            for (const auto& report : outcome.progress)
                EXPECT_EQ(report.second, expected.size());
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
        {"partial/file.bin", 206},   // a part, to a request that asked for no range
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

// Each answer that did not end as its framing says, or that is no file, fails with what
// happened; a status outside 2xx with an empty body (which a missing status check would take for
// an empty file) among them.
TEST_F(HttpDownloadTest, AnswersThatAreNoWholeFileFailWithTheirReason)
{
    struct Case {
        const char* path;
        QString why;
    };
    const Case cases[] = {
        {"raw/chunk-zzzz.http", "cannot be read: Illegal or missing hexadecimal sequence in chunked-encoding"},
        {"raw/chunk-twenty-f.http", "cannot be read: Too long hexadecimal number in chunked-encoding"},
        {"raw/chunk-negative.http", "cannot be read: Illegal or missing hexadecimal sequence in chunked-encoding"},
        {"raw/chunk-overrun.http", "cannot be read: Malformed encoding found in chunked-encoding"},
        {"raw/chunk-cut.http", "ended before its end"},
        {"raw/chunk-no-last.http", "ended before its end"},
        {"raw/redirect-nowhere.http", "answered 302 without a Location to go to"},
        {"raw/length-and-chunks.http", "has both a length and chunks"},
        {"raw/two-lengths.http", "has two lengths"},
        {"raw/bad-length.http", "length that cannot be read (\"5x\")"},
        {"raw/transfer-gzip.http", "transfer coding that was not asked for (gzip)"},
        {"raw/head-cut.http", "ended before its end"},
        {"raw/nothing.http", "closed the connection without an answer"},
        {"raw/status-four-digits.http", "cannot be read"},  // not 200
        {"empty/300", "answered with HTTP status 300 Multiple Choices"},
        {"empty/304", "answered with HTTP status 304 Not Modified"},
        {"empty/204", "answered with HTTP status 204 No Content: no body where a file was asked for"},
        {"big-head?mb=100", "has a head larger than 65536 bytes"},
        {"gzip-cut/file.bin", "the compressed answer from " + server_->url("gzip-cut/file.bin") + " ended before its end"},
        {"reset?bytes=5000", "cannot be read: Recv failure: Connection reset by peer"},
        {"partial/file.bin", "answered with HTTP status 206 Partial Content: a part where the whole file was asked for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        expectFailure(server_->url(c.path), c.why);
    }
}

// A byte every quarter second restarts the silence deadline each time, so only the rate floor
// can end it: far below the floor it ends, with or without an announced length, and nothing is
// kept. A slow link above the floor goes on past one deadline. The deadline is eight of the
// trickle's gaps long, so a loaded machine that holds one byte back does not end it by silence.
TEST_F(HttpDownloadTest, TheRateFloorEndsATrickleAndKeepsASlowLink)
{
    HttpDownloadOptions options;
    options.transferTimeoutMs = 2000;
    options.minBytesPerTimeout = 8192;  // 4096 bytes a second asked, 4 a second come
    // 40 bytes in 10 s: without the floor the trickle ends as a whole file.
    for (const char* path : {"trickle?bytes=1&ms=250&count=40", "trickle?bytes=1&ms=250&count=40&length=40"}) {
        SCOPED_TRACE(path);
        expectFailure(server_->url(path), "too slow: ", options);
    }

    // 512 bytes every 0.1 s for 3 s: far above 256 bytes a second, and longer than one deadline.
    options.transferTimeoutMs = 1000;
    options.minBytesPerTimeout = 256;
    writeAll(destination_, kEarlier);
    const Outcome outcome = run(server_->url("trickle?bytes=512&ms=100&count=30&length=15360"), options);
    EXPECT_EQ(outcome.error, QString());
    EXPECT_EQ(readAll(destination_), QByteArray(15360, 'x'));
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
    // After a redirect too: a redirected request that gets no answer at all must end as well.
    for (const char* path : {"slow/file.bin?ms=30000", "silent", "redirect/silent"}) {
        SCOPED_TRACE(path);
        HttpDownloadOptions options;
        options.transferTimeoutMs = 300;
        options.minBytesPerTimeout = 0;  // the silence alone
        const Outcome outcome = run(server_->url(path), options);
        EXPECT_EQ(outcome.completions, 1);
        EXPECT_TRUE(outcome.error.contains("no data")) << outcome.error.toStdString();
        EXPECT_EQ(readAll(destination_), kEarlier);
        EXPECT_EQ(folderEntries(), QStringList{"download.bin"});
    }
}

// The limit is the layer's own: the server counts the requests it was sent.
TEST_F(HttpDownloadTest, ARedirectThatNeverEndsEndsAtTheLimit)
{
    for (const int limit : {3, 0, 10}) {
        SCOPED_TRACE(limit);
        HttpDownloadOptions options;
        options.maxRedirects = limit;
        forgetRequests();
        const Outcome outcome = run(server_->url("redirect-longer/file.bin"), options);
        EXPECT_EQ(outcome.completions, 1);
        // Named by the address that redirected once too often.
        EXPECT_EQ(outcome.error, server_->url("redirect-longer/file.bin" + QString(limit, 'x'))
                                     + QStringLiteral(" redirected more than %1 times").arg(limit));
        EXPECT_EQ(requests().size(), limit + 1) << requests().join('\n').toStdString();
        EXPECT_EQ(readAll(destination_), kEarlier);
        EXPECT_EQ(folderEntries(), QStringList{"download.bin"});
    }
    // Within the limit the redirect is followed to the file.
    HttpDownloadOptions options;
    options.maxRedirects = 1;
    forgetRequests();
    EXPECT_EQ(run(server_->url("redirect/file.bin"), options).error, QString());
    EXPECT_EQ(requests().size(), 2);
    EXPECT_EQ(readAll(destination_), *body_);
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

// The quit stops every registered thread, the download worker among them: a transfer that was
// running still completes once, leaving the destination as it was; outside a quit the next
// download gets a worker again.
TEST_F(HttpDownloadTest, AStoppedWorkerCompletesWhatRanAndTheNextDownloadRuns)
{
    auto outcome = std::make_shared<Outcome>();
    start(server_->url("slow/file.bin?ms=30000"), outcome);
    ASSERT_TRUE(test::spinUntil([&] { return !outcome->progress.empty(); }, 30000));
    ASSERT_TRUE(ThreadRegistry::shared().stopAll(std::chrono::seconds(10)));
    ASSERT_TRUE(settled());
    EXPECT_EQ(outcome->completions, 1);
    EXPECT_TRUE(outcome->error.endsWith("was stopped: the program is quitting")) << outcome->error.toStdString();
    EXPECT_EQ(readAll(destination_), kEarlier);
    EXPECT_EQ(folderEntries(), QStringList{"download.bin"});

    const Outcome next = run(server_->url("file.bin"));
    EXPECT_EQ(next.error, QString());
    EXPECT_EQ(readAll(destination_), *body_);
}

// An option libcurl refuses (here an address longer than the 8,000,000 bytes it takes) fails the
// download at once with the option's name, before anything is sent; the address in the reason
// is without its query, so the reason is short too.
TEST_F(HttpDownloadTest, AnOptionLibcurlRefusesFailsTheDownloadWithItsName)
{
    forgetRequests();
    const QString url = server_->url("file.bin?sig=") + QString(8000000, QLatin1Char('x'));
    const Outcome outcome = expectFailure(url, "refused the option CURLOPT_URL");
    EXPECT_TRUE(outcome.error.startsWith("the download of " + server_->url("file.bin") + " could not start: libcurl "))
        << outcome.error.left(300).toStdString();
    EXPECT_LT(outcome.error.size(), 300);
    EXPECT_TRUE(requests().isEmpty());
}

// A plain server redirects to an https address whose certificate names another host: the
// failure names the address that failed, not the first one asked.
TEST_F(HttpDownloadTest, ATlsFailureAfterARedirectNamesTheHttpsAddress)
{
    QTemporaryDir root;
    HttpTestServer plain(root.path(), HttpTestServer::Scheme::http);
    ASSERT_TRUE(plain.error().isEmpty()) << plain.error().toStdString();
    const QString target = server_->url("file.bin").replace("127.0.0.1", "localhost");
    const QString first = plain.url("redirect-to?to=" + QString::fromLatin1(QUrl::toPercentEncoding(target)));
    const Outcome outcome = expectFailure(first, "the TLS connection to " + target + " failed");
    EXPECT_FALSE(outcome.error.contains(plain.baseUrl())) << outcome.error.toStdString();
}

} // namespace
} // namespace marlix::http_download_test
