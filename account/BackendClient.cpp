#include "account/BackendClient.h"

#include "account/SecretStore.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NetworkProxy.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrlQuery>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace marlix {

namespace {

const QString kNotConfigured = QStringLiteral("backend not configured");

// The network set-up under way on its worker (prepareNetwork), and the requests parked until it
// has ended: sent meanwhile, a request waited for it inside Qt on the main thread.
struct NetworkSetUp {
    std::mutex mutex;
    bool underWay = false;
    std::vector<std::function<void()>> parked;
    std::function<void()> seam;
};

NetworkSetUp& networkSetUp()
{
    static auto* setUp = new NetworkSetUp;  // lives until the process ends, like its worker
    return *setUp;
}

// Main thread: runs `request` now, or in order after the set-up under way.
void whenNetworkReady(std::function<void()> request)
{
    NetworkSetUp& setUp = networkSetUp();
    {
        std::lock_guard lock(setUp.mutex);
        if (setUp.underWay) {
            setUp.parked.push_back(std::move(request));
            return;
        }
    }
    request();
}

std::mutex& sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<BackendClient>& sharedClient()
{
    static std::shared_ptr<BackendClient> client;
    return client;
}

constexpr qint64 kMaxReplyBytes = qint64(64) << 20;

// The name of a transport failure; a transfer timeout says so.
QString transportName(QNetworkReply::NetworkError error, int timeoutMs)
{
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        return QStringLiteral("no answer within %1 s").arg(timeoutMs / 1000.0);
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return name ? QString::fromLatin1(name) : QStringLiteral("network error %1").arg(int(error));
}

// Requests from send() until their answer's callback has run and their reply is gone.
std::atomic<int> requestsOnTheirWay{0};

std::shared_ptr<void> requestOnItsWay()
{
    ++requestsOnTheirWay;
    return std::shared_ptr<void>(nullptr, [](void*) { --requestsOnTheirWay; });
}

} // namespace

bool BackendClient::idle() { return requestsOnTheirWay.load() == 0; }

struct BackendClient::State {
    SerialQueue queue{"backend"};
    // Made on the main thread on first use; requests are made and answered there.
    QPointer<QNetworkAccessManager> manager;
};

BackendClient::BackendClient(BackendConfig config) : config_(std::move(config)), d_(std::make_unique<State>()) {}

std::shared_ptr<BackendClient> BackendClient::make(BackendConfig config)
{
    return std::shared_ptr<BackendClient>(new BackendClient(std::move(config)));
}

BackendClient::~BackendClient()
{
    // Later, never at once: the manager's own objects may still wait for their deferred
    // deletion.
    if (d_->manager)
        d_->manager->deleteLater();
}

QString BackendClient::redact(const QUrl& url) const { return BackendReply::redact(url, config_.secrets()); }

QString BackendClient::dataPrefix() const
{
    return config_.restBase + config_.applicationId + QLatin1Char('/') + config_.clientApiKey + QStringLiteral("/data/");
}

void BackendClient::deliver(std::function<void()> task)
{
    if (!d_->queue.async(std::move(task)))
        qCWarning(lcAccount) << "a backend answer arrived while the program is quitting; it is dropped";
}

bool BackendClient::ready(const FaultCallback& fault)
{
    if (config_.configured())
        return true;
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        qCWarning(lcAccount) << "the chart service's backend is not configured (settings" << BackendConfig::kRestBaseSetting
                             << "and" << BackendConfig::kApplicationIdSetting
                             << "and the keys in the secret store); nothing is sent to it";
    deliver([fault, pending = requestOnItsWay()] { fault(BackendFault{0, kNotConfigured}); });
    return false;
}

void BackendClient::send(const QByteArray& method, const QUrl& url, const QByteArray& body, ResponseCallback done,
                         const QStringList& hidden)
{
    auto self = shared_from_this();
    std::function<void()> request = [self, method, url, body, hidden, done = std::move(done), pending = requestOnItsWay()]() mutable {
        State& d = *self->d_;
        if (!d.manager) {
            d.manager = new QNetworkAccessManager(QCoreApplication::instance());
            // The proxy as the downloads take it: the program's, else the environment's as
            // libcurl reads it (never Qt's own reading of the environment).
            NetworkProxy::applyTo(*d.manager);
            // Its connections go while the application is still there: left to the end, the
            // manager goes with the application's children, and its connection thread closes
            // a cached TLS socket once the application is no longer there to find the TLS
            // back end ("QObject::connect(QObject, Unknown): invalid nullptr parameter").
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, d.manager,
                             [manager = d.manager] { manager->clearConnectionCache(); });
        }
        QNetworkRequest request(url);
        request.setTransferTimeout(self->config_.transferTimeoutMs);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (!self->config_.extraCaCertificates.isEmpty())
            tls.addCaCertificates(self->config_.extraCaCertificates);
        request.setSslConfiguration(tls);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // HEAD through its own call: as a custom verb Qt waits for the body its length announces.
        QNetworkReply* reply = method == "HEAD" ? d.manager->head(request) : d.manager->sendCustomRequest(request, method, body);
        // Cap: a backend answer (a page of rows, a sync reply) is some hundred kilobytes; one
        // beyond kMaxReplyBytes is cut off before it fills the memory, and refused.
        auto tooLarge = std::make_shared<bool>(false);
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64) {
            if (received > kMaxReplyBytes && !*tooLarge) {
                *tooLarge = true;
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, d.manager,
                         [self, reply, method, url, hidden, tooLarge, done = std::move(done), pending] {
            reply->deleteLater();
            Response response;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const QByteArray data = *tooLarge ? QByteArray() : reply->readAll();
            if (!data.isEmpty())
                response.body = data;
            // Qt counts a 4xx or 5xx as a reply error too: the status decides first, and only a
            // reply without one failed in transport.
            if (*tooLarge) {
                response.fault = BackendFault{status.toInt(), QStringLiteral("the reply is larger than %1 bytes").arg(kMaxReplyBytes)};
            } else if (status.isValid()) {
                response.status = status.toInt();
                if (response.status < 200 || response.status > 299) {
                    response.fault = BackendReply::httpFault(response.status, data,
                                                             reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
                } else if (reply->error() != QNetworkReply::NoError) {
                    response.fault = BackendFault{response.status, transportName(reply->error(), self->config_.transferTimeoutMs)};
                } else {
                    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                    // A HEAD answer announces the length of a body it never sends.
                    if (method != "HEAD" && length.isValid() && !reply->hasRawHeader("Content-Encoding") &&
                        length.toLongLong() != data.size())
                        response.fault = BackendFault{response.status, QStringLiteral("the reply ended after %1 of %2 bytes")
                                                                           .arg(data.size())
                                                                           .arg(length.toLongLong())};
                }
            } else {
                response.fault = BackendFault{0, transportName(reply->error(), self->config_.transferTimeoutMs)};
            }
            if (response.fault) {
                // A key must never reach a printed text, whatever the server echoed.
                const QStringList secrets = self->config_.secrets() + hidden;
                response.fault->message = BackendReply::redactText(response.fault->message, secrets);
                // The reachability test (HEAD) says its own outcome: a host not reached there is
                // an ordinary answer, not a failed request.
                if (method != "HEAD")
                    qCInfo(lcAccount).noquote() << "backend request" << BackendReply::redact(url, secrets)
                                                << "failed:" << response.fault->description();
            }
            self->deliver([done, response, pending] { done(response); });
        });
    };
    MainQueue::async([request = std::move(request)] { whenNetworkReady(request); });
}

void BackendClient::findById(const QString& table, const QString& objectId, RowCallback found, FaultCallback fault)
{
    if (!ready(fault))
        return;
    const QUrl url(dataPrefix() + table + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(objectId)));
    send("GET", url, {}, [found = std::move(found), fault = std::move(fault)](const Response& r) {
        if (r.fault)
            return fault(*r.fault);
        BackendFault why;
        if (const auto object = BackendReply::object(r.body.value_or(QByteArray()), &why))
            return found(*object);
        why.status = r.status;
        fault(why);
    }, {objectId});
}

void BackendClient::find(const QString& table, const std::optional<QString>& where, RowsCallback found, FaultCallback fault)
{
    if (!ready(fault))
        return;
    page(table, where, 0, std::make_shared<QList<QJsonObject>>(), std::move(found), std::move(fault));
}

void BackendClient::page(const QString& table, std::optional<QString> where, int offset,
                         std::shared_ptr<QList<QJsonObject>> rows, RowsCallback found, FaultCallback fault)
{
    QUrl url(dataPrefix() + table);
    QUrlQuery query;
    if (where)
        query.addQueryItem(QStringLiteral("where"), QString::fromLatin1(QUrl::toPercentEncoding(*where)));
    query.addQueryItem(QStringLiteral("pageSize"), QString::number(kPageSize));
    query.addQueryItem(QStringLiteral("offset"), QString::number(offset));
    url.setQuery(query);
    auto self = shared_from_this();
    send("GET", url, {}, [self, table, where, offset, rows, found = std::move(found), fault = std::move(fault)](const Response& r) {
        if (r.fault)
            return fault(*r.fault);
        BackendFault why;
        const auto got = BackendReply::rows(r.body.value_or(QByteArray()), &why);
        if (!got) {
            why.status = r.status;
            return fault(why);
        }
        rows->append(*got);
        if (got->size() < kPageSize)
            return found(*rows);
        if (offset / kPageSize + 1 >= kMaxPages)
            return fault(BackendFault{0, QStringLiteral("the table %1 has more than %2 rows").arg(table).arg(kPageSize * kMaxPages)});
        self->page(table, where, offset + kPageSize, rows, found, fault);
    });
}

void BackendClient::postSync(const QByteArray& body, ResponseCallback done)
{
    if (!ready([done](const BackendFault& f) { done(Response{0, std::nullopt, f}); }))
        return;
    const QUrl url(config_.restBase + config_.applicationId + QLatin1Char('/') + config_.restApiKey +
                   QStringLiteral("/services/chartaccountservice/sync"));
    send("POST", url, body, std::move(done));
}

void BackendClient::ping(std::function<void(bool)> done)
{
    headSite([done](const Response& r) { done(!r.fault && r.status == 200); });
}

void BackendClient::headSite(ResponseCallback done, const QString& fallbackSite)
{
    QUrl site(config_.siteURL.isEmpty() ? fallbackSite : config_.siteURL);
    if (!site.isValid() || site.scheme() != QLatin1String("https") || site.host().isEmpty()) {
        deliver([done] { done(Response{0, std::nullopt, BackendFault{0, QStringLiteral("the chart service's web site is not configured")}}); });
        return;
    }
    site.setPath(QStringLiteral("/"));
    site.setQuery(QString());
    site.setFragment(QString());
    send("HEAD", site, {}, std::move(done));
}

void BackendClient::prepareNetwork()
{
    // Lives until the process ends, like the other shared queues: the quit path stops and joins
    // its thread, and no destructor runs it again among the statics at exit.
    static auto* worker = new SerialQueue("Network set-up");
    static std::atomic<bool> asked{false};
    if (asked.exchange(true))
        return;
    NetworkSetUp& setUp = networkSetUp();
    {
        std::lock_guard lock(setUp.mutex);
        setUp.underWay = true;
    }
    // Requests made meanwhile are parked, not sent: each would wait on the main thread for
    // what this worker is doing. Once it is done they go, in the order they came.
    const auto release = [] {
        NetworkSetUp& setUp = networkSetUp();
        std::vector<std::function<void()>> parked;
        {
            std::lock_guard lock(setUp.mutex);
            setUp.underWay = false;
            parked.swap(setUp.parked);
        }
        for (const auto& request : parked)
            request();
    };
    const bool queued = worker->async([release] {
        (void)QSslConfiguration::defaultConfiguration();
        std::function<void()> seam;
        {
            NetworkSetUp& setUp = networkSetUp();
            std::lock_guard lock(setUp.mutex);
            seam = setUp.seam;
        }
        if (seam)
            seam();
        MainQueue::async(release);
    });
    if (!queued)
        release();
}

std::size_t BackendClient::parkedRequests()
{
    NetworkSetUp& setUp = networkSetUp();
    std::lock_guard lock(setUp.mutex);
    return setUp.parked.size();
}

void BackendClient::setNetworkSetUpSeam(std::function<void()> seam)
{
    NetworkSetUp& setUp = networkSetUp();
    std::lock_guard lock(setUp.mutex);
    setUp.seam = std::move(seam);
}

std::shared_ptr<BackendClient> BackendClient::shared()
{
    std::lock_guard lock(sharedMutex());
    return sharedClient();
}

void BackendClient::setShared(std::shared_ptr<BackendClient> client)
{
    std::shared_ptr<BackendClient> replaced;
    {
        std::lock_guard lock(sharedMutex());
        replaced = std::exchange(sharedClient(), std::move(client));
    }
    // Dropped outside the lock: the last reference stops the client's queue, and on the main
    // thread that wait serves main-queue work, which may ask for the shared client.
    replaced.reset();
}

std::shared_ptr<BackendClient> BackendClient::initialise(SecretStore& secrets)
{
    auto client = make(BackendConfig::fromSettings(secrets));
    setShared(client);
    return client;
}

} // namespace marlix
