#include "platform/HttpDownload.h"

#include "platform/HttpAnswer.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NetworkProxy.h"
#include "platform/ShownAddress.h"
#include "platform/ThreadRegistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QThread>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace marlix {

namespace {

using Clock = std::chrono::steady_clock;

// The oldest libcurl whose options the layer sets: CURLOPT_PROTOCOLS_STR and
// CURLOPT_REDIR_PROTOCOLS_STR came with 7.85.0 (CURLOPT_CAINFO_BLOB with 7.77.0, CURLINFO_CAINFO
// with 7.84.0, curl_multi_poll and curl_multi_wakeup with 7.68.0). The build asks for it
// (find_package(CURL 7.85.0)); the library found at run time may still be older, which the worker
// says before it calls anything that library may lack.
constexpr unsigned int kLeastCurl = 0x075500;
constexpr const char* kLeastCurlText = "7.85.0";
static_assert(LIBCURL_VERSION_NUM >= kLeastCurl, "the downloads need the options of libcurl 7.85.0");

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

QString seconds(int ms) { return QString::number(ms / 1000.0); }

// Transfers whose completion has not run yet or whose worker side has not let go (its temporary
// file may still be written). Main thread only.
int busy = 0;

} // namespace

// One transfer, shared by the main thread and the worker. What is fixed at the start is read by
// both; the rest is marked with the one thread that touches it (or is atomic).
struct HttpDownloadState : std::enable_shared_from_this<HttpDownloadState> {
    using Progress = HttpDownload::Progress;
    using Completion = HttpDownload::Completion;

    // Fixed at the start.
    QUrl url;
    QString destination;
    HttpDownloadOptions options;  // checkBody is called on the main thread only
    QByteArray proxy;             // empty: the environment's
    QByteArray proxyUser;
    QByteArray proxyPassword;
    std::shared_ptr<const QByteArray> authorities;  // none: libcurl's own (the system's)
    int fd = -1;                                    // the temporary file's

    // Between the threads.
    // Running, then either cancelled (by `abort`, main thread) or placed (the worker renamed the
    // body onto the destination): whichever comes first holds.
    enum Phase { kRunning, kCancelled, kPlaced };
    std::atomic<int> phase{kRunning};
    bool cancelled() const { return phase == kCancelled; }
    QString bodyPath;  // fixed at the start
    std::atomic<int> status{0};
    std::atomic<qint64> received{0};
    std::atomic<qint64> expected{-1};
    std::atomic<bool> progressPosted{false};

    // Main thread.
    std::shared_ptr<HttpDownload> self;  // held while running and until the completion ran
    Progress progress;
    Completion completion;
    std::unique_ptr<QTemporaryFile> body;
    bool running = true;
    bool delivered = false;  // the completion ran
    bool released = false;   // the worker let go
    bool settled = false;

    // Worker thread.
    CURL* easy = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // The heads of the answers and what they decided (the address fetched now among it).
    std::optional<HttpAnswerHead> head;
    std::unique_ptr<HttpBodyDecoder> decoder;
    qint64 written = 0;
    qint64 writtenBack = 0;
    curl_off_t lastRaw = 0;
    bool anyByte = false;
    Clock::time_point lastByte;
    QString failure;  // set by a callback that stopped the transfer
};

namespace {

using State = HttpDownloadState;

// Transfers started and not settled, for the application's end. Main thread.
std::unordered_set<State*> live;

void settle(const std::shared_ptr<State>& d)
{
    if (d->delivered && d->released && !d->settled) {
        d->settled = true;
        live.erase(d.get());
        --busy;
    }
}

// The completion, from the event loop. The task lives until it has run.
void deliver(const std::shared_ptr<State>& d, const QString& error)
{
    d->running = false;
    if (!error.isEmpty())
        qCInfo(lcPlatform).noquote() << "download of" << shownAddress(d->url) << "failed:" << error;
    const QString location = error.isEmpty() ? d->destination : QString();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [d, location, error] {
            const auto task = std::move(d->self);
            if (d->completion)
                d->completion(location, error);
            d->progress = nullptr;
            d->completion = nullptr;
            d->delivered = true;
            settle(d);
        },
        Qt::QueuedConnection);
}

QString commit(State& d)
{
    if (d.options.checkBody) {
        const QString why = d.options.checkBody(d.body->fileName());
        if (!why.isEmpty())
            return why;
    }
    // rename() replaces the old file in one step: a reader sees the old file or the new one.
    if (::rename(QFile::encodeName(d.body->fileName()).constData(), QFile::encodeName(d.destination).constData()) != 0)
        return QStringLiteral("cannot move the download to %1: %2").arg(d.destination, errnoText(errno));
    d.body->setAutoRemove(false);
    return {};
}

// The worker let go of the transfer, which ended with `reason` (empty: the whole body is in
// the temporary file, on the disk). Main thread.
void ended(const std::shared_ptr<State>& d, const QString& reason)
{
    d->released = true;
    if (d->running) {
        QString error = reason;
        if (error.isEmpty()) {
            if (d->progress) {
                const qint64 received = d->received;
                const qint64 expected = d->expected;
                d->progress(received, expected >= 0 ? expected : received);
            }
            if (d->phase == State::kPlaced)
                d->body->setAutoRemove(false);  // the destination now
            else if (d->running)  // not cancelled from the progress report
                error = commit(*d);
        }
        if (d->running)
            deliver(d, error);
    }
    d->body.reset();  // removes the temporary file unless it became the destination
    settle(d);
}

// The authorities of Qt's default TLS configuration (which the rest of the application's TLS
// trusts), in PEM, trusted beyond libcurl's own (the worker adds them to the system's bundle).
// Computed again only when that list changes. Main thread.
std::shared_ptr<const QByteArray> authorities()
{
    static QList<QSslCertificate> known;
    static std::shared_ptr<const QByteArray> blob;
    const QList<QSslCertificate> now = QSslConfiguration::defaultConfiguration().caCertificates();
    if (now.isEmpty())
        return nullptr;
    if (now == known && blob)
        return blob;
    QByteArray pem;
    for (const QSslCertificate& certificate : now)
        pem += '\n' + certificate.toPem();
    known = now;
    blob = std::make_shared<const QByteArray>(std::move(pem));
    return blob;
}

// The proxy the program was given, when it was given one (NetworkProxy::programProxy); nothing
// of Qt's reading of the environment: libcurl reads that itself.
void programProxy(State& d)
{
    const std::optional<QNetworkProxy> proxy = NetworkProxy::programProxy();
    if (!proxy)
        return;
    QUrl address;
    // A SOCKS5 proxy resolves the names, as Qt's sockets have it do.
    address.setScheme(proxy->type() == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks5h") : QStringLiteral("http"));
    address.setHost(proxy->hostName());
    address.setPort(proxy->port());
    d.proxy = address.toEncoded();
    d.proxyUser = proxy->user().toUtf8();
    d.proxyPassword = proxy->password().toUtf8();
}

// The address fetched now: the first, or a redirect's. Worker.
const QUrl& current(const State& d) { return d.head ? d.head->current() : d.url; }

// ---- the worker ----

class Engine {
public:
    static Engine& instance()
    {
        // A worker stopped by `ThreadRegistry::stopAll` outside a quit (a test's) is made again.
        if (engine_ && engine_->stopped() && !MainQueue::isQuitting())
            delete std::exchange(engine_, nullptr);
        if (!engine_) {
            static const bool routine = (qAddPostRoutine(&Engine::shutDown), true);
            (void)routine;
            engine_ = new Engine;
        }
        return *engine_;
    }

    void add(std::shared_ptr<State> d)
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) {
            // The quit stopped the worker: the transfer still completes, once.
            post(d, QStringLiteral("the download of %1 did not start: the program is quitting").arg(shownAddress(d->url)));
            return;
        }
        if (!unusable_.isEmpty()) {
            post(d, notStarted(*d));
            return;
        }
        incoming_.push_back(std::move(d));
        if (multi_)
            curl_multi_wakeup(multi_);
    }
    bool stopped()
    {
        const std::lock_guard lock(mutex_);
        return stopping_;
    }
    void wake()
    {
        const std::lock_guard lock(mutex_);
        if (multi_)
            curl_multi_wakeup(multi_);
    }

private:
    // libcurl's load and start (its libraries' initialisers, OpenSSL's among them, tens of
    // milliseconds) are the worker's, not the main thread's.
    Engine() : thread_(ThreadRegistry::shared().start("httpDownload", [this](std::stop_token stop) { run(stop); })) {}
    ~Engine() { thread_.reset(); }  // stops and joins

    // The application goes: the worker stops, and tasks that never completed let go of
    // themselves (their temporary files go with them).
    static void shutDown()
    {
        delete std::exchange(engine_, nullptr);
        std::vector<std::shared_ptr<HttpDownload>> tasks;
        for (State* d : live)
            if (d->self)
                tasks.push_back(std::move(d->self));
        live.clear();
        busy = 0;
    }

    void run(const std::stop_token& stop)
    {
        const std::stop_callback wake(stop, [this] {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            if (multi_)
                curl_multi_wakeup(multi_);
        });
        // libcurl is started here, not on the main thread: its start runs OpenSSL's.
        QString unusable;
        CURLM* multi = nullptr;
        const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
        if (version->version_num < kLeastCurl)
            unusable = QStringLiteral("libcurl %1 is older than %2, which the downloads need")
                           .arg(QLatin1String(version->version), QLatin1String(kLeastCurlText));
        else if (const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT); started != CURLE_OK)
            unusable = QStringLiteral("libcurl did not start (%1)").arg(QString::fromUtf8(curl_easy_strerror(started)));
        else if (!(multi = curl_multi_init()))
            unusable = QStringLiteral("libcurl did not start");
        if (!unusable.isEmpty()) {
            // Nothing can be fetched: what waits and what comes fails at once, until the stop.
            std::vector<std::shared_ptr<State>> waiting;
            {
                const std::lock_guard lock(mutex_);
                unusable_ = unusable;
                waiting.swap(incoming_);
            }
            for (auto& d : waiting)
                post(d, notStarted(*d));
            std::mutex idle;
            std::unique_lock lock(idle);
            std::condition_variable_any().wait(lock, stop, [] { return false; });
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            multi_ = multi;
        }
        for (;;) {
            std::vector<std::shared_ptr<State>> incoming;
            {
                const std::lock_guard lock(mutex_);
                if (stopping_)
                    break;
                incoming.swap(incoming_);
            }
            for (auto& d : incoming)
                begin(std::move(d));
            for (const auto& d : std::vector(active_))
                if (d->cancelled())
                    end(d, QStringLiteral("cancelled"));
            int running = 0;
            if (const CURLMcode performed = curl_multi_perform(multi_, &running); performed != CURLM_OK) {
                // libcurl's own state is broken: nothing running can end well.
                const QString why = QString::fromUtf8(curl_multi_strerror(performed));
                for (const auto& d : std::vector(active_))
                    end(d, QStringLiteral("the download from %1 failed: %2").arg(shownAddress(current(*d)), why));
            }
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                const auto found = std::find_if(active_.begin(), active_.end(),
                                                [&](const auto& d) { return d->easy == message->easy_handle; });
                if (found != active_.end()) {
                    const std::shared_ptr<State> d = *found;
                    end(d, reasonFor(*d, message->data.result));
                }
            }
            // The silence deadline, in milliseconds: libcurl's low-speed guard counts whole
            // seconds and measures an average.
            const auto now = Clock::now();
            auto wait = std::chrono::milliseconds(1000);
            for (const auto& d : std::vector(active_)) {
                const auto deadline = d->lastByte + std::chrono::milliseconds(std::max(1, d->options.transferTimeoutMs));
                if (now >= deadline)
                    end(d, silence(*d));
                else
                    wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)
                                              + std::chrono::milliseconds(1));
            }
            curl_multi_poll(multi_, nullptr, 0, int(wait.count()), nullptr);
        }
        // Stopped by the quit: what runs or waits ends, each with its completion.
        for (const auto& d : std::vector(active_))
            end(d, QStringLiteral("the download of %1 was stopped: the program is quitting").arg(shownAddress(current(*d))));
        std::vector<std::shared_ptr<State>> left;
        {
            const std::lock_guard lock(mutex_);
            multi_ = nullptr;
            left.swap(incoming_);
        }
        for (auto& d : left)
            post(d, QStringLiteral("the download of %1 was stopped: the program is quitting").arg(shownAddress(d->url)));
        curl_multi_cleanup(multi);
    }

    // Under mutex_ (or on the worker once it is set).
    QString notStarted(const State& d) const
    {
        return QStringLiteral("the download of %1 could not start: %2").arg(shownAddress(d.url), unusable_);
    }

    // The system's bundle (libcurl's own file) with `added` after it, made again only when `added`
    // changes: a blob given to libcurl replaces its bundle file.
    const QByteArray& trusted(const std::shared_ptr<const QByteArray>& added)
    {
        if (!systemRead_) {
            systemRead_ = true;
            if (CURL* probe = curl_easy_init()) {
                char* path = nullptr;
                if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &path) == CURLE_OK && path) {
                    QFile file(QFile::decodeName(path));
                    if (file.open(QIODevice::ReadOnly))
                        systemBundle_ = file.readAll();
                }
                curl_easy_cleanup(probe);
            }
        }
        if (added != added_) {
            added_ = added;
            trusted_ = systemBundle_ + *added;
        }
        return trusted_;
    }

    static QString silence(const State& d)
    {
        return QStringLiteral("no data from %1 for %2 s").arg(shownAddress(current(d)), seconds(d.options.transferTimeoutMs));
    }

    // Sets the transfer's options one by one; the first that libcurl refuses is kept and the
    // rest are not tried: a transfer never runs with an option left out.
    class Options {
    public:
        explicit Options(CURL* easy) : easy_(easy) {}
        template <typename Value>
        void set(CURLoption option, Value value)
        {
            if (!refused_.isEmpty())
                return;
            if (const CURLcode code = curl_easy_setopt(easy_, option, value); code != CURLE_OK) {
                const curl_easyoption* known = curl_easy_option_by_id(option);
                refused_ = QStringLiteral("libcurl %1 refused the option %2 (%3)")
                               .arg(QLatin1String(curl_version_info(CURLVERSION_NOW)->version),
                                    known ? QStringLiteral("CURLOPT_") + QLatin1String(known->name)
                                          : QStringLiteral("number %1").arg(int(option)),
                                    QString::fromUtf8(curl_easy_strerror(code)));
            }
        }
        const QString& refused() const { return refused_; }

    private:
        CURL* easy_;
        QString refused_;
    };

    void begin(std::shared_ptr<State> d)
    {
        d->head.emplace(d->url, std::max(0, d->options.maxRedirects), HttpDownload::kMaxHeadBytes);
        d->lastByte = Clock::now();
        CURL* e = curl_easy_init();
        if (!e) {
            post(d, QStringLiteral("the download of %1 could not start").arg(shownAddress(d->url)));
            return;
        }
        d->easy = e;
        const HttpDownloadOptions& o = d->options;
        Options options(e);
        options.set(CURLOPT_PRIVATE, static_cast<void*>(d.get()));
        options.set(CURLOPT_URL, d->url.toEncoded().constData());
        options.set(CURLOPT_ERRORBUFFER, static_cast<char*>(d->errorBuffer));
        options.set(CURLOPT_NOSIGNAL, 1L);
        options.set(CURLOPT_USERAGENT, "Marlix");
        options.set(CURLOPT_PROTOCOLS_STR, "http,https");
        options.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        options.set(CURLOPT_FOLLOWLOCATION, 1L);
        options.set(CURLOPT_MAXREDIRS, long(std::max(0, o.maxRedirects)));
        // Asked for, and decoded here rather than by libcurl: libcurl takes a compressed body
        // cut by the connection's close for a whole one.
        options.set(CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
        options.set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
        options.set(CURLOPT_SSL_VERIFYPEER, 1L);
        options.set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (d->authorities) {
            const QByteArray& pem = trusted(d->authorities);
            curl_blob blob{const_cast<char*>(pem.constData()), size_t(pem.size()), CURL_BLOB_COPY};
            options.set(CURLOPT_CAINFO_BLOB, &blob);
        }
        // The proxy the program was given; otherwise none is set, and libcurl takes the
        // environment's as every curl-based tool does (NetworkProxy.h).
        if (!d->proxy.isEmpty()) {
            options.set(CURLOPT_PROXY, d->proxy.constData());
            options.set(CURLOPT_NOPROXY, "");
            if (!d->proxyUser.isEmpty()) {
                options.set(CURLOPT_PROXYUSERNAME, d->proxyUser.constData());
                options.set(CURLOPT_PROXYPASSWORD, d->proxyPassword.constData());
            }
        }
        // The proxy's answer to CONNECT is not the server's head.
        options.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        const long timeoutMs = std::max(1, o.transferTimeoutMs);
        options.set(CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
        if (o.minBytesPerTimeout > 0) {
            // The floor as libcurl measures it: an average over whole seconds.
            const long secondsOfWindow = std::max(1L, (timeoutMs + 999) / 1000);
            const long perSecond = long(std::max<qint64>(1, (o.minBytesPerTimeout * 1000 + timeoutMs - 1) / timeoutMs));
            options.set(CURLOPT_LOW_SPEED_LIMIT, perSecond);
            options.set(CURLOPT_LOW_SPEED_TIME, secondsOfWindow);
        }
        if (o.maxBytes > 0)
            options.set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(o.maxBytes));
        options.set(CURLOPT_BUFFERSIZE, 256L * 1024);
        options.set(CURLOPT_HEADERFUNCTION, &Engine::header);
        options.set(CURLOPT_HEADERDATA, static_cast<void*>(d.get()));
        options.set(CURLOPT_WRITEFUNCTION, &Engine::write);
        options.set(CURLOPT_WRITEDATA, static_cast<void*>(d.get()));
        options.set(CURLOPT_XFERINFOFUNCTION, &Engine::xferinfo);
        options.set(CURLOPT_XFERINFODATA, static_cast<void*>(d.get()));
        options.set(CURLOPT_NOPROGRESS, 0L);
        if (!options.refused().isEmpty()) {
            curl_easy_cleanup(std::exchange(d->easy, nullptr));
            post(d, QStringLiteral("the download of %1 could not start: %2").arg(shownAddress(d->url), options.refused()));
            return;
        }
        if (const CURLMcode added = curl_multi_add_handle(multi_, e); added != CURLM_OK) {
            curl_easy_cleanup(std::exchange(d->easy, nullptr));
            post(d, QStringLiteral("the download of %1 could not start: %2")
                        .arg(shownAddress(d->url), QString::fromUtf8(curl_multi_strerror(added))));
            return;
        }
        active_.push_back(std::move(d));
    }

    void end(const std::shared_ptr<State>& d, QString reason)
    {
        curl_off_t raw = 0;
        curl_easy_getinfo(d->easy, CURLINFO_SIZE_DOWNLOAD_T, &raw);
        curl_off_t length = -1;
        curl_easy_getinfo(d->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        curl_multi_remove_handle(multi_, d->easy);
        curl_easy_cleanup(std::exchange(d->easy, nullptr));
        active_.erase(std::find(active_.begin(), active_.end(), d));
        if (reason.isEmpty()) {
            d->received = qint64(raw);
            d->expected = qint64(length);
            if (::fsync(d->fd) != 0)
                reason = QStringLiteral("cannot write the download: %1").arg(errnoText(errno));
        }
        // Without a check of the caller's the body is placed here: a rename over a large earlier
        // file frees its blocks inside the call (0.6 s for 500 MB here), which the main thread
        // must not wait for.
        int running = State::kRunning;
        if (reason.isEmpty() && !d->options.checkBody && d->phase.compare_exchange_strong(running, State::kPlaced)
            && ::rename(QFile::encodeName(d->bodyPath).constData(), QFile::encodeName(d->destination).constData()) != 0)
            reason = QStringLiteral("cannot move the download to %1: %2").arg(d->destination, errnoText(errno));
        post(d, reason);
    }

    static void post(const std::shared_ptr<State>& d, const QString& reason)
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [d, reason] { ended(d, reason); }, Qt::QueuedConnection);
    }

    // What a transfer that libcurl ended with `code` failed of; empty for a whole file.
    static QString reasonFor(State& d, CURLcode code)
    {
        if (!d.failure.isEmpty())
            return d.failure;
        if (d.cancelled())
            return QStringLiteral("cancelled");
        const QString address = shownAddress(current(d));
        if (code == CURLE_OK) {
            if (!d.head->isFile())
                return QStringLiteral("the answer from %1 is not a file").arg(address);
            if (d.decoder && !d.decoder->complete())
                return QStringLiteral("the compressed answer from %1 ended before its end").arg(address);
            return {};
        }
        const QString detail = d.errorBuffer[0] ? QString::fromUtf8(d.errorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
        switch (code) {
        case CURLE_OPERATION_TIMEDOUT: {
            if (Clock::now() - d.lastByte >= std::chrono::milliseconds(d.options.transferTimeoutMs) || !d.anyByte)
                return silence(d);
            return QStringLiteral("too slow: less than %1 bytes a second from %2 (the least taken is %3 bytes in %4 s)")
                .arg(QString::number((d.options.minBytesPerTimeout * 1000 + d.options.transferTimeoutMs - 1)
                                     / std::max(1, d.options.transferTimeoutMs)),
                     address, QString::number(d.options.minBytesPerTimeout), seconds(d.options.transferTimeoutMs));
        }
        case CURLE_COULDNT_CONNECT: {
            // The system's word for it ("Connection refused") says more than libcurl's.
            long osError = 0;
            curl_easy_getinfo(d.easy, CURLINFO_OS_ERRNO, &osError);
            return QStringLiteral("cannot connect to %1: %2").arg(address, osError ? errnoText(int(osError)) : detail);
        }
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return QStringLiteral("cannot connect to %1: %2").arg(address, detail);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_ENGINE_INITFAILED:
            return QStringLiteral("the TLS connection to %1 failed: %2").arg(address, detail);
        case CURLE_FILESIZE_EXCEEDED:
            return QStringLiteral("the answer from %1 is larger than %2 bytes: refused").arg(address).arg(d.options.maxBytes);
        case CURLE_TOO_MANY_REDIRECTS:
            return QStringLiteral("%1 redirected more than %2 times").arg(address).arg(d.options.maxRedirects);
        case CURLE_BAD_CONTENT_ENCODING:
            return QStringLiteral("the compressed answer from %1 is damaged: %2").arg(address, detail);
        case CURLE_PARTIAL_FILE:
            return QStringLiteral("the answer from %1 ended before its end: %2").arg(address, detail);
        case CURLE_RECV_ERROR:
            // A reset, chunks that do not read, a proxy that refused the tunnel.
            return QStringLiteral("the answer from %1 cannot be read: %2").arg(address, detail);
        case CURLE_SEND_ERROR:
            return QStringLiteral("the connection to %1 broke: %2").arg(address, detail);
        case CURLE_GOT_NOTHING:
            return QStringLiteral("%1 closed the connection without an answer").arg(address);
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return QStringLiteral("the answer from %1 cannot be read: %2").arg(address, detail);
        default:
            return QStringLiteral("the download from %1 failed: %2").arg(address, detail);
        }
    }

    static void byteArrived(State& d)
    {
        d.lastByte = Clock::now();
        d.anyByte = true;
    }

    // Stops the transfer with `why` (the callback then answers libcurl with an error).
    static void fail(State& d, const QString& why)
    {
        if (d.failure.isEmpty())
            d.failure = why;
    }

    // The heads' checks are HttpAnswerHead's; this answers libcurl with what they decided.
    static size_t header(char* data, size_t size, size_t count, void* user)
    {
        State& d = *static_cast<State*>(user);
        const size_t bytes = size * count;
        if (d.cancelled())
            return 0;
        byteArrived(d);
        const HttpAnswerHead::Step step = d.head->take(QByteArray(data, qsizetype(bytes)));
        d.status = d.head->status();
        switch (step) {
        case HttpAnswerHead::Step::refused:
            fail(d, d.head->failure());
            return 0;
        case HttpAnswerHead::Step::redirected:
            // libcurl follows it; its byte counts start again.
            d.lastRaw = 0;
            return bytes;
        case HttpAnswerHead::Step::file:
            if (d.head->coding() != HttpAnswerHead::Coding::identity)
                d.decoder = std::make_unique<HttpBodyDecoder>(d.head->coding());
            return bytes;
        case HttpAnswerHead::Step::more:
            break;
        }
        return bytes;
    }

    static size_t write(char* data, size_t size, size_t count, void* user)
    {
        State& d = *static_cast<State*>(user);
        const size_t bytes = size * count;
        if (d.cancelled())
            return 0;
        if (!d.head->isFile())
            return bytes;  // no part of the file
        byteArrived(d);
        if (!d.decoder)
            return store(d, data, qsizetype(bytes)) ? bytes : 0;
        QString damage;
        if (d.decoder->feed(QByteArray::fromRawData(data, qsizetype(bytes)),
                            [&d](const char* decoded, qsizetype n) { return store(d, decoded, n); }, damage))
            return bytes;
        if (!damage.isEmpty())
            fail(d, QStringLiteral("the compressed answer from %1 is damaged: %2").arg(shownAddress(current(d)), damage));
        return 0;
    }

    // Writes a piece of the file (decoded); false once it failed or passed the cap.
    static bool store(State& d, const char* data, qsizetype bytes)
    {
        if (d.options.maxBytes > 0 && d.written + bytes > d.options.maxBytes) {
            fail(d, QStringLiteral("the answer from %1 is larger than %2 bytes: refused")
                        .arg(shownAddress(current(d)))
                        .arg(d.options.maxBytes));
            return false;
        }
        qsizetype done = 0;
        while (done < bytes) {
            const ssize_t n = ::write(d.fd, data + done, size_t(bytes - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                fail(d, QStringLiteral("cannot write the download: %1").arg(errnoText(n < 0 ? errno : ENOSPC)));
                return false;
            }
            done += n;
        }
        d.written += bytes;
        // The writing back starts as the body comes, so the sync at its end waits for the last
        // few megabytes only rather than for the whole file.
        constexpr qint64 kWriteBackBytes = qint64(8) << 20;
        if (d.written - d.writtenBack >= kWriteBackBytes) {
            ::sync_file_range(d.fd, d.writtenBack, d.written - d.writtenBack, SYNC_FILE_RANGE_WRITE);
            d.writtenBack = d.written;
        }
        return true;
    }

    static int xferinfo(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t)
    {
        State& d = *static_cast<State*>(user);
        if (d.cancelled())
            return 1;
        if (now > d.lastRaw) {
            d.lastRaw = now;
            byteArrived(d);
            if (d.options.maxBytes > 0 && qint64(now) > d.options.maxBytes) {
                fail(d, QStringLiteral("the answer from %1 is larger than %2 bytes: refused")
                            .arg(shownAddress(current(d)))
                            .arg(d.options.maxBytes));
                return 1;
            }
            if (d.head->isFile()) {
                curl_off_t length = -1;
                curl_easy_getinfo(d.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                progressTo(d, qint64(now), qint64(length));
            }
        }
        return 0;
    }

    static void progressTo(State& d, qint64 received, qint64 expected);

    static inline Engine* engine_ = nullptr;
    std::mutex mutex_;
    std::vector<std::shared_ptr<State>> incoming_;
    bool stopping_ = false;
    CURLM* multi_ = nullptr;  // set by the worker once libcurl has started; guarded by mutex_
    QString unusable_;        // why libcurl cannot be used; guarded by mutex_
    std::vector<std::shared_ptr<State>> active_;  // worker only
    // Worker only: the system's bundle and the blob of trusted authorities last made.
    bool systemRead_ = false;
    QByteArray systemBundle_;
    std::shared_ptr<const QByteArray> added_;
    QByteArray trusted_;
    std::shared_ptr<RegisteredThread> thread_;  // last: it starts once the rest is made
};

} // namespace

HttpDownload::HttpDownload() : d_(std::make_shared<HttpDownloadState>()) {}
HttpDownload::~HttpDownload() = default;

const QUrl& HttpDownload::url() const { return d_->url; }
const QString& HttpDownload::destination() const { return d_->destination; }
bool HttpDownload::isRunning() const { return d_->running; }
int HttpDownload::httpStatus() const { return d_->status; }
bool HttpDownload::idle() { return busy == 0; }

std::shared_ptr<HttpDownload> HttpDownload::start(const QUrl& url, const QString& destination, Progress progress,
                                                  Completion completion, HttpDownloadOptions options)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    std::shared_ptr<HttpDownload> task(new HttpDownload);
    const std::shared_ptr<HttpDownloadState> d = task->d_;
    d->url = url;
    d->destination = destination;
    d->progress = std::move(progress);
    d->completion = std::move(completion);
    d->options = std::move(options);
    d->self = task;
    ++busy;  // until the completion has run and the worker let go
    live.insert(d.get());

    if (!isFetchedAddress(url)) {
        d->released = true;
        deliver(d, QStringLiteral("only http and https addresses are downloaded, not \"%1\"").arg(shownAddress(url)));
        return task;
    }
    // Hidden, with a short name of its own: the destination's name may already be as long as a
    // file name can be.
    const QString folder = QFileInfo(destination).absolutePath();
    d->body = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.marlix-download-XXXXXX"));
    if (!d->body->open()) {
        d->released = true;
        deliver(d, QStringLiteral("cannot create a file in %1: %2").arg(folder, d->body->errorString()));
        return task;
    }
    d->fd = d->body->handle();
    d->bodyPath = d->body->fileName();
    d->authorities = authorities();
    programProxy(*d);
    Engine::instance().add(d);
    return task;
}

void HttpDownload::abort()
{
    if (!d_->running)
        return;
    // The worker may have placed the body already: then the transfer has ended well, and its
    // completion says so.
    int running = State::kRunning;
    if (!d_->phase.compare_exchange_strong(running, State::kCancelled))
        return;
    deliver(d_, QStringLiteral("cancelled"));
    Engine::instance().wake();
}

namespace {

void Engine::progressTo(State& d, qint64 received, qint64 expected)
{
    d.received = received;
    d.expected = expected;
    if (d.progressPosted.exchange(true))
        return;  // the report on its way reads the latest figures
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [held = d.shared_from_this()] {
            held->progressPosted = false;
            if (held->running && held->progress)
                held->progress(held->received, held->expected);
        },
        Qt::QueuedConnection);
}

} // namespace

} // namespace marlix
