// Which proxy a request takes, against curl's command-line tool in the same environment: the
// downloads (HttpDownload, libcurl's own choice) and Qt's requests (a manager given
// NetworkProxy::applyTo, as the chart account's and the import server's are) go where curl goes,
// through two logging proxies and direct servers; nothing of Qt's reading of the environment is
// passed on; the proxy the program itself was given wins for both.

#include "platform/HttpDownload.h"
#include "platform/NetworkProxy.h"
#include "platform/Process.h"

#include "support/HttpTestServer.h"
#include "support/TestBarriers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace marlix::network_proxy_test {
namespace {

using test::HttpTestServer;

const QByteArray kBody = "the chart source's catalog\n";

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every variable libcurl or Qt reads for a proxy, unset while it lives and put back after.
class CleanEnvironment {
public:
    static inline const char* const kNames[] = {"http_proxy", "https_proxy", "all_proxy", "no_proxy",
                                                "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"};
    CleanEnvironment()
    {
        for (const char* name : kNames) {
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            qunsetenv(name);
        }
    }
    ~CleanEnvironment()
    {
        for (const auto& [name, value] : saved_)
            value ? qputenv(name, *value) : qunsetenv(name);
        // The program's default: Qt's own configuration, no proxy of the program's.
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    }
    static void clear()
    {
        for (const char* name : kNames)
            qunsetenv(name);
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

class NetworkProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HttpTestServer::trustTestCertificate();
        QFile file(origin_.filePath("file.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kBody);
        file.close();
        plain_ = std::make_unique<HttpTestServer>(origin_.path(), HttpTestServer::Scheme::http,
                                                  QStringList{"--log", origin_.filePath("plain.log")});
        tls_ = std::make_unique<HttpTestServer>(origin_.path(), HttpTestServer::Scheme::https,
                                                QStringList{"--log", origin_.filePath("tls.log")});
        for (int i = 0; i < 2; ++i)
            proxies_[i] = std::make_unique<HttpTestServer>(
                proxyRoot_.path(), HttpTestServer::Scheme::http,
                QStringList{"--proxy", "--tunnel-any-port", "--log", proxyRoot_.filePath(QStringLiteral("proxy%1.log").arg(i + 1))});
        for (const HttpTestServer* server : {plain_.get(), tls_.get(), proxies_[0].get(), proxies_[1].get()}) {
            if (server->error().isEmpty())
                continue;
            if (qgetenv("CI") == "true")
                FAIL() << server->error().toStdString();
            GTEST_SKIP() << server->error().toStdString();
        }
        ASSERT_TRUE(folder_.isValid());
    }

    // "proxy1", "proxy2" or "direct": which logging proxy read the last request (each log
    // emptied after), "nowhere" when the server did not get it either.
    std::string route()
    {
        QStringList through;
        for (int i = 0; i < 2; ++i) {
            const QString log = proxyRoot_.filePath(QStringLiteral("proxy%1.log").arg(i + 1));
            if (!readAll(log).isEmpty())
                through << QStringLiteral("proxy%1").arg(i + 1);
            QFile(log).resize(0);
        }
        bool served = false;
        for (const char* name : {"plain.log", "tls.log"}) {
            served = served || !readAll(origin_.filePath(name)).isEmpty();
            QFile(origin_.filePath(name)).resize(0);
        }
        if (through.isEmpty())
            return served ? "direct" : "nowhere";
        return through.join('+').toStdString();
    }

    // The address on the plain server ("127.0.0.1" or "localhost") or the TLS one (127.0.0.1:
    // its certificate names that only).
    QString address(const QString& host, bool tls) const
    {
        return (tls ? tls_ : plain_)->url("file.bin").replace("127.0.0.1", host);
    }

    // Fetches through the program's download layer: the body, or the reason.
    QString download(const QString& url)
    {
        const QString destination = folder_.filePath("download.bin");
        QFile::remove(destination);
        QString error = QStringLiteral("no completion");
        HttpDownloadOptions options;
        options.transferTimeoutMs = 30000;
        HttpDownload::start(QUrl(url), destination, nullptr,
                            [&error](const QString&, const QString& why) { error = why; }, options);
        EXPECT_TRUE(test::spinUntil([] {
            test::runPending();
            return HttpDownload::idle();
        }));
        return error.isEmpty() ? QString::fromUtf8(readAll(destination)) : error;
    }

    // Fetches through a Qt manager given the program's rule: the body, or Qt's error.
    static QString qtRequest(const QString& url)
    {
        QNetworkAccessManager manager;
        NetworkProxy::applyTo(manager);
        QNetworkRequest request{QUrl(url)};
        request.setTransferTimeout(30000);
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        EXPECT_TRUE(test::spinUntil([&] { return reply->isFinished(); }));
        if (reply->error() != QNetworkReply::NoError)
            return reply->errorString();
        return QString::fromUtf8(reply->readAll());
    }

    // Fetches with curl's command-line tool in this process's environment: the body, or its
    // message. Nothing of the user's curl set-up is read (-q).
    static QString curl(const QString& url, bool* missing)
    {
        ProcessOptions options;
        options.timeoutMs = 60000;
        const ProcessResult run =
            Process::run(QStringLiteral("curl"), {"-q", "--silent", "--show-error", "--fail", "--cacert",
                                                  test::dataPath("tls/cert.pem"), url},
                         options);
        *missing = test::peerMissing(run, "curl");
        return run.ok() ? QString::fromUtf8(run.output) : QString::fromUtf8(run.errorOutput).trimmed();
    }

    QString proxyAddress(int i) const { return proxies_[i - 1]->baseUrl().chopped(1); }

    QTemporaryDir origin_;
    QTemporaryDir proxyRoot_;
    QTemporaryDir folder_;
    std::unique_ptr<HttpTestServer> plain_;
    std::unique_ptr<HttpTestServer> tls_;
    std::unique_ptr<HttpTestServer> proxies_[2];
};

// One environment a row: where the plain server's address by number and by name and the TLS
// server's address go, for curl (the peer), the download layer and Qt's requests alike.
TEST_F(NetworkProxyTest, EachEnvironmentSendsEveryClientWhereCurlGoes)
{
    CleanEnvironment clean;
    // Qt's own configuration, as the program starts: the fault passed on what Qt read of it.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    const QString plainPort = QString::number(QUrl(plain_->baseUrl()).port());
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, QString>> environment;  // "$1"/"$2": the proxies
        const char* byNumber;  // http://127.0.0.1:port/
        const char* byName;    // http://localhost:port/
        const char* tls;       // https://127.0.0.1:port/
    };
    const Case cases[] = {
        {"http_proxy alone", {{"http_proxy", "$1"}}, "proxy1", "proxy1", "direct"},
        {"http_proxy and https_proxy naming two proxies", {{"http_proxy", "$1"}, {"https_proxy", "$2"}}, "proxy1", "proxy1", "proxy2"},
        {"HTTPS_PROXY in upper case", {{"HTTPS_PROXY", "$2"}}, "direct", "direct", "proxy2"},
        {"HTTP_PROXY in upper case, never read", {{"HTTP_PROXY", "$1"}}, "direct", "direct", "direct"},
        {"all_proxy for every scheme", {{"all_proxy", "$2"}}, "proxy2", "proxy2", "proxy2"},
        {"https_proxy over all_proxy", {{"all_proxy", "$1"}, {"https_proxy", "$2"}}, "proxy1", "proxy1", "proxy2"},
        {"no_proxy naming a host", {{"http_proxy", "$1"}, {"no_proxy", "localhost"}}, "proxy1", "direct", "direct"},
        {"no_proxy with a leading dot", {{"http_proxy", "$1"}, {"no_proxy", ".localhost"}}, "proxy1", "direct", "direct"},
        {"no_proxy with a port, which curl does not take", {{"http_proxy", "$1"}, {"no_proxy", "127.0.0.1:" + plainPort}}, "proxy1", "proxy1", "direct"},
        {"no_proxy *", {{"http_proxy", "$1"}, {"https_proxy", "$2"}, {"no_proxy", "*"}}, "direct", "direct", "direct"},
        {"no_proxy naming the address, https too", {{"http_proxy", "$1"}, {"https_proxy", "$2"}, {"no_proxy", "example.org, 127.0.0.1"}}, "direct", "proxy1", "direct"},
        {"NO_PROXY with a range", {{"all_proxy", "$2"}, {"NO_PROXY", "127.0.0.0/8"}}, "direct", "proxy2", "direct"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CleanEnvironment::clear();
        for (const auto& [name, value] : c.environment)
            qputenv(name, QString(value).replace("$1", proxyAddress(1)).replace("$2", proxyAddress(2)).toUtf8());
        route();
        const std::pair<QString, const char*> targets[] = {
            {address("127.0.0.1", false), c.byNumber}, {address("localhost", false), c.byName}, {address("127.0.0.1", true), c.tls}};
        for (const auto& [url, expected] : targets) {
            SCOPED_TRACE(url.toStdString());
            bool missing = false;
            EXPECT_EQ(curl(url, &missing).toStdString(), kBody.toStdString());
            if (missing)
                return;
            const std::string byCurl = route();
            EXPECT_EQ(byCurl, expected);
            EXPECT_EQ(download(url).toStdString(), kBody.toStdString());
            const std::string byLayer = route();
            EXPECT_EQ(byLayer, byCurl) << "the download layer";
            EXPECT_EQ(qtRequest(url).toStdString(), kBody.toStdString());
            const std::string byQt = route();
            EXPECT_EQ(byQt, byCurl) << "Qt's requests";
            // The table side by side in the test's output (what the proxies' logs said).
            std::printf("%-48s %-34s curl %-7s layer %-7s Qt %s\n", c.what,
                        qPrintable(url.section('/', 0, 2)), byCurl.c_str(), byLayer.c_str(), byQt.c_str());
        }
    }
}

// The proxy the program itself was given goes before the environment, no_proxy included, for
// both kinds of request; a proxy that refuses the tunnel fails the download with its address.
TEST_F(NetworkProxyTest, TheProgramsOwnProxyWinsOverTheEnvironment)
{
    CleanEnvironment clean;
    qputenv("http_proxy", proxyAddress(2).toUtf8());
    qputenv("https_proxy", proxyAddress(2).toUtf8());
    qputenv("no_proxy", "127.0.0.1,localhost");
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", quint16(QUrl(proxies_[0]->baseUrl()).port())));
    ASSERT_TRUE(NetworkProxy::programProxy());
    route();
    for (const QString& url : {address("127.0.0.1", false), address("localhost", false), address("127.0.0.1", true)}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(download(url).toStdString(), kBody.toStdString());
        EXPECT_EQ(route(), "proxy1");
        EXPECT_EQ(qtRequest(url).toStdString(), kBody.toStdString());
        EXPECT_EQ(route(), "proxy1");
    }
    // NoProxy set by the program is no proxy of its own: the environment's again.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    EXPECT_FALSE(NetworkProxy::programProxy());
    qunsetenv("no_proxy");
    EXPECT_EQ(download(address("127.0.0.1", false)).toStdString(), kBody.toStdString());
    EXPECT_EQ(route(), "proxy2");

    // A proxy that tunnels only to port 443, as common proxies do: the https address through it
    // fails, named in the reason.
    QTemporaryDir strictRoot;
    HttpTestServer strict(strictRoot.path(), HttpTestServer::Scheme::http, {"--proxy"});
    ASSERT_TRUE(strict.error().isEmpty()) << strict.error().toStdString();
    qputenv("https_proxy", strict.baseUrl().chopped(1).toUtf8());
    const QString refused = download(address("127.0.0.1", true));
    EXPECT_TRUE(refused.contains(address("127.0.0.1", true))) << refused.toStdString();
    EXPECT_NE(refused, QString::fromUtf8(kBody));
}

// A proxy Qt's requests cannot go through (an HTTPS or SOCKS4 proxy, an address that does not
// read) fails such a request rather than sending it around the proxy; the log says which
// variable and never the proxy's password.
TEST_F(NetworkProxyTest, AProxyQtCannotUseFailsTheRequestInsteadOfGoingDirect)
{
    CleanEnvironment clean;
    for (const char* proxy : {"https://user:SECRET@127.0.0.1:9", "socks4://127.0.0.1:9", "http://user:SECRET@[::1:9"}) {
        SCOPED_TRACE(proxy);
        qputenv("http_proxy", proxy);
        const EnvironmentProxy choice = NetworkProxy::environmentProxy(QUrl(address("127.0.0.1", false)));
        EXPECT_EQ(choice.variable, "http_proxy");
        EXPECT_FALSE(choice.unusable.isEmpty());
        EXPECT_FALSE(choice.unusable.contains("SECRET")) << choice.unusable.toStdString();
        test::LogCapture log;
        route();
        EXPECT_NE(qtRequest(address("127.0.0.1", false)), QString::fromUtf8(kBody));
        EXPECT_EQ(route(), "nowhere");
        EXPECT_FALSE(test::LogCapture::lines().join('\n').contains("SECRET"));
    }
}

// curl's reading of no_proxy, case by case (the rows curl's own tests hold for 7.88).
TEST(NetworkProxyRules, NoProxyAsCurlReadsIt)
{
    struct Case {
        const char* host;
        const char* noProxy;
        bool bypassed;
    };
    const Case cases[] = {
        {"example.org", "example.org", true},
        {"www.example.org", "example.org", true},
        {"www.example.org", ".example.org", true},
        {"example.org", ".example.org", true},
        {"nonexample.org", "example.org", false},
        {"EXAMPLE.org", "example.ORG", true},
        {"example.org.", "example.org", true},
        {"example.org", "example.org.", true},
        {"example.org", "example.org:80", false},
        {"example.org", "*", true},
        {"example.org", "*.example.org", false},
        {"example.org", "*,other", false},
        {"example.org", "other , example.org", true},
        {"example.org", "other example.org", true},
        {"example.org", ",,,example.org,,", true},
        {"example.org", "", false},
        {"192.168.1.7", "192.168.0.0/16", true},
        {"192.169.1.7", "192.168.0.0/16", false},
        {"192.168.1.7", "192.168.1.7", true},
        {"192.168.1.7", "192.168.1.7/32", true},
        {"192.168.1.7", "0.0.0.0/0", false},  // no bits: the address itself
        {"192.168.1.7", "192.168.1.7/40", false},
        {"192.168.1.7", "192.168.1.0/x", false},
        {"192.168.1.7", "192.168.1.7:80", false},
        {"127.0.0.1", "localhost", false},
        {"localhost", "127.0.0.1", false},
        {"::1", "::1", true},
        {"::1", "::/0", false},  // IPv6 is compared as written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " / " + c.noProxy);
        EXPECT_EQ(NetworkProxy::bypassed(QString::fromLatin1(c.host), QString::fromLatin1(c.noProxy)), c.bypassed);
    }
}

// The variables, their order and the proxy's address as curl reads them.
TEST(NetworkProxyRules, TheEnvironmentAsCurlReadsIt)
{
    CleanEnvironment clean;
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> environment;
        const char* url;
        const char* variable;  // "" direct
        QNetworkProxy::ProxyType type;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"nothing set", {}, "http://example.org/", "", QNetworkProxy::NoProxy, "", 0},
        {"no scheme and no port", {{"http_proxy", "proxy.example.org"}}, "http://example.org/", "http_proxy", QNetworkProxy::HttpProxy, "proxy.example.org", 1080},
        {"an empty variable is none", {{"https_proxy", ""}, {"HTTPS_PROXY", "upper:3128"}}, "https://example.org/", "HTTPS_PROXY", QNetworkProxy::HttpProxy, "upper", 3128},
        {"lower case first", {{"https_proxy", "lower:1"}, {"HTTPS_PROXY", "upper:2"}}, "https://example.org/", "https_proxy", QNetworkProxy::HttpProxy, "lower", 1},
        {"HTTP_PROXY never", {{"HTTP_PROXY", "upper:3128"}}, "http://example.org/", "", QNetworkProxy::NoProxy, "", 0},
        {"ALL_PROXY after all_proxy", {{"ALL_PROXY", "socks5h://all:1"}}, "http://example.org/", "ALL_PROXY", QNetworkProxy::Socks5Proxy, "all", 1},
        {"socks5", {{"all_proxy", "socks5://all:2"}}, "https://example.org/", "all_proxy", QNetworkProxy::Socks5Proxy, "all", 2},
        {"the scheme's own over all_proxy", {{"all_proxy", "all:1"}, {"http_proxy", "own:2"}}, "http://example.org/", "http_proxy", QNetworkProxy::HttpProxy, "own", 2},
        {"NO_PROXY when no_proxy is empty", {{"http_proxy", "p:1"}, {"no_proxy", ""}, {"NO_PROXY", "example.org"}}, "http://example.org/", "", QNetworkProxy::NoProxy, "", 0},
        {"no_proxy over NO_PROXY", {{"http_proxy", "p:1"}, {"no_proxy", "other.org"}, {"NO_PROXY", "example.org"}}, "http://example.org/", "http_proxy", QNetworkProxy::HttpProxy, "p", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CleanEnvironment::clear();
        for (const auto& [name, value] : c.environment)
            qputenv(name, value);
        const EnvironmentProxy choice = NetworkProxy::environmentProxy(QUrl(QString::fromLatin1(c.url)));
        EXPECT_EQ(choice.variable, QLatin1String(c.variable));
        EXPECT_TRUE(choice.unusable.isEmpty()) << choice.unusable.toStdString();
        EXPECT_EQ(choice.proxy.type(), c.type);
        if (c.type != QNetworkProxy::NoProxy) {
            EXPECT_EQ(choice.proxy.hostName(), QLatin1String(c.host));
            EXPECT_EQ(choice.proxy.port(), c.port);
        }
    }
    // A user and password in the proxy's address, decoded.
    CleanEnvironment::clear();
    qputenv("https_proxy", "http://us%65r:pa%40ss@proxy:3128");
    const EnvironmentProxy choice = NetworkProxy::environmentProxy(QUrl("https://example.org/"));
    EXPECT_EQ(choice.proxy.user(), "user");
    EXPECT_EQ(choice.proxy.password(), "pa@ss");
}

} // namespace
} // namespace marlix::network_proxy_test
