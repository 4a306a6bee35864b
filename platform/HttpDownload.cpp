#include "platform/HttpDownload.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/ThreadRegistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QThread>

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace marlix {

namespace {

using Clock = std::chrono::steady_clock;

// libcurl, loaded by the download worker when it starts rather than linked: linked, the start of
// every run mapped it and what it needs (GnuTLS, LDAP, RTMP, SSH, p11-kit...) and ran their
// initialisers, 3 MB resident and 50 to 80 ms of a two-core start, for downloads a start rarely
// makes (docs/ARCHITECTURE.md). The handle is never closed: libcurl does not support being
// unloaded once started.
struct Curl {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
};

// The library's file name; tests name one that is not there.
std::string& curlLibraryName()
{
    static std::string name = "libcurl.so.4";
    return name;
}

// Set by the worker that loaded it; read by the code it runs, and by the threads that wake it
// once they have seen its multi handle (under the worker's lock). Never set back to nothing.
std::atomic<const Curl*> loadedCurl{nullptr};
std::string loadedFrom;  // the file it came from; download worker

const Curl& curl() { return *loadedCurl.load(std::memory_order_acquire); }

// Loads libcurl (the first call, a call after one that failed, or after another file was named);
// nullptr with `why` set when the library or one of its functions is not there. Download worker.
const Curl* loadCurl(QString& why)
{
    if (const Curl* loaded = loadedCurl.load(std::memory_order_acquire); loaded && loadedFrom == curlLibraryName())
        return loaded;
    void* library = ::dlopen(curlLibraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = ::dlerror();
        why = QString::fromLocal8Bit(error ? error : curlLibraryName().c_str());
        return nullptr;
    }
    // Kept to the end: a thread that read the pointer before a later load replaced it may still
    // call through it.
    static std::mutex keptMutex;
    static std::vector<std::unique_ptr<Curl>> kept;
    auto owned = std::make_unique<Curl>();
    Curl* api = owned.get();
    bool complete = true;
    const auto bind = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
        if (!function && complete) {
            complete = false;
            why = QStringLiteral("%1 has no %2").arg(QString::fromStdString(curlLibraryName()), QLatin1String(name));
        }
    };
    bind(api->global_init, "curl_global_init");
    bind(api->easy_init, "curl_easy_init");
    bind(api->easy_cleanup, "curl_easy_cleanup");
    bind(api->easy_setopt, "curl_easy_setopt");
    bind(api->easy_getinfo, "curl_easy_getinfo");
    bind(api->easy_strerror, "curl_easy_strerror");
    bind(api->multi_init, "curl_multi_init");
    bind(api->multi_cleanup, "curl_multi_cleanup");
    bind(api->multi_add_handle, "curl_multi_add_handle");
    bind(api->multi_remove_handle, "curl_multi_remove_handle");
    bind(api->multi_perform, "curl_multi_perform");
    bind(api->multi_info_read, "curl_multi_info_read");
    bind(api->multi_poll, "curl_multi_poll");
    bind(api->multi_wakeup, "curl_multi_wakeup");
    if (!complete)
        return nullptr;
    {
        const std::lock_guard lock(keptMutex);
        kept.push_back(std::move(owned));
    }
    // Every worker loads on its own thread, one at a time (a test's stopped worker is made
    // again only after it was joined).
    loadedFrom = curlLibraryName();
    loadedCurl.store(api, std::memory_order_release);
    return api;
}

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// An address fit for errors and the log: a presigned package address carries its signature in
// the query, and an address may carry a user and password.
QString shown(const QUrl& url) { return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment); }

// A text of the server's shown in an error: printable, and not a page of it.
QString quoted(const QByteArray& text)
{
    QString out = QString::fromLatin1(text.left(80));
    for (QChar& c : out)
        if (!c.isPrint())
            c = QLatin1Char('?');
    return text.size() > 80 ? out + QStringLiteral("...") : out;
}

bool fetched(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty();
}

enum class Coding { identity, gzip, deflate, other };

Coding codingOf(const QByteArray& header)
{
    const QByteArray value = header.trimmed().toLower();
    if (value.isEmpty() || value == "identity")
        return Coding::identity;
    if (value == "gzip" || value == "x-gzip")
        return Coding::gzip;
    if (value == "deflate")
        return Coding::deflate;
    return Coding::other;
}

// A compressed body decoded as it arrives, in pieces of at most 64 KiB, so that a small
// answer that inflates to gigabytes is stopped at the cap rather than held. gzip may hold
// several members in a row (as gzip writes one per file); "deflate" is zlib's format, or raw
// deflate from servers that read the standard differently.
class BodyDecoder {
public:
    using Sink = std::function<bool(const char* data, qsizetype size)>;

    explicit BodyDecoder(Coding coding) : coding_(coding), buffer_(64 * 1024) {}
    ~BodyDecoder()
    {
        if (ready_)
            inflateEnd(&z_);
    }
    BodyDecoder(const BodyDecoder&) = delete;
    BodyDecoder& operator=(const BodyDecoder&) = delete;

    // Hands what `in` decodes to to `sink`. False with `why` for data that is not of the
    // coding; false with `why` empty when the sink refused a piece.
    bool feed(const QByteArray& in, const Sink& sink, QString& why)
    {
        QByteArray start;
        const QByteArray* input = &in;
        if (!ready_) {
            // Deflate's two kinds are told apart by zlib's two-byte header.
            head_ += in;
            if (coding_ == Coding::deflate && head_.size() < 2)
                return true;
            const unsigned b0 = uchar(head_[0]), b1 = head_.size() > 1 ? uchar(head_[1]) : 0u;
            const bool zlibHeader = (b0 & 0x0f) == Z_DEFLATED && (b0 * 256u + b1) % 31u == 0;
            const int windowBits = coding_ == Coding::gzip ? MAX_WBITS + 32 : zlibHeader ? MAX_WBITS : -MAX_WBITS;
            if (inflateInit2(&z_, windowBits) != Z_OK) {
                why = QStringLiteral("the decoder could not start");
                return false;
            }
            ready_ = true;
            start = std::exchange(head_, {});
            input = &start;
        }
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input->constData()));
        z_.avail_in = uInt(input->size());
        for (;;) {
            if (ended_) {
                if (z_.avail_in == 0)
                    return true;
                if (coding_ != Coding::gzip) {
                    why = QStringLiteral("data after the end of the compressed body");
                    return false;
                }
                inflateReset(&z_);
                ended_ = false;
            }
            z_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
            z_.avail_out = uInt(buffer_.size());
            const int rc = inflate(&z_, Z_NO_FLUSH);
            const qsizetype produced = qsizetype(buffer_.size()) - qsizetype(z_.avail_out);
            if (produced > 0 && !sink(buffer_.data(), produced))
                return false;
            if (rc == Z_STREAM_END) {
                ended_ = true;
                continue;
            }
            if (rc == Z_BUF_ERROR && z_.avail_in == 0)
                return true;
            if (rc != Z_OK) {
                why = z_.msg ? QString::fromLatin1(z_.msg) : QStringLiteral("zlib error %1").arg(rc);
                return false;
            }
            if (z_.avail_in == 0 && z_.avail_out != 0)
                return true;
        }
    }

    // Whether the body ended where a compressed stream did.
    bool complete() const { return ready_ && ended_; }

private:
    Coding coding_;
    z_stream z_{};
    bool ready_ = false;
    bool ended_ = false;
    QByteArray head_;
    std::vector<char> buffer_;
};

bool isHttps(const QUrl& url) { return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0; }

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
    QUrl current;  // the address now fetched: the first, or a redirect's
    int redirects = 0;
    bool inHead = false;
    bool final = false;  // the head of the answer that is the file has been read
    int answerStatus = 0;
    QByteArray reasonPhrase;
    QByteArray location;
    int lengthHeaders = 0;
    QByteArray length;
    QByteArray transferCoding;
    QByteArray contentCoding;
    int contentCodingHeaders = 0;
    std::unique_ptr<BodyDecoder> decoder;
    qint64 headBytes = 0;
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
        qCInfo(lcPlatform).noquote() << "download of" << shown(d->url) << "failed:" << error;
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

// Qt's application proxy, when the application set one.
void applicationProxy(State& d)
{
    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    QByteArray scheme;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        scheme = "http";
        break;
    case QNetworkProxy::Socks5Proxy:
        scheme = "socks5h";  // names resolved by the proxy, as Qt's sockets do
        break;
    default:
        return;
    }
    QUrl address;
    address.setScheme(QString::fromLatin1(scheme));
    address.setHost(proxy.hostName());
    address.setPort(proxy.port());
    d.proxy = address.toEncoded();
    d.proxyUser = proxy.user().toUtf8();
    d.proxyPassword = proxy.password().toUtf8();
}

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
            post(d, QStringLiteral("the download of %1 did not start: the program is quitting").arg(shown(d->url)));
            return;
        }
        if (!unloadable_.isEmpty()) {
            post(d, notStarted(*d));
            return;
        }
        incoming_.push_back(std::move(d));
        if (multi_)
            curl().multi_wakeup(multi_);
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
            curl().multi_wakeup(multi_);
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
                curl().multi_wakeup(multi_);
        });
        QString why;
        if (!loadCurl(why)) {
            // Nothing can be fetched: what waits and what comes fails at once, until the stop.
            std::vector<std::shared_ptr<State>> waiting;
            {
                const std::lock_guard lock(mutex_);
                unloadable_ = QStringLiteral("libcurl cannot be loaded (%1)").arg(why);
                waiting.swap(incoming_);
            }
            for (auto& d : waiting)
                post(d, notStarted(*d));
            std::mutex idle;
            std::unique_lock lock(idle);
            std::condition_variable_any().wait(lock, stop, [] { return false; });
            return;
        }
        curl().global_init(CURL_GLOBAL_DEFAULT);
        CURLM* multi = curl().multi_init();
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
            curl().multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* message = curl().multi_info_read(multi_, &left)) {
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
            curl().multi_poll(multi_, nullptr, 0, int(wait.count()), nullptr);
        }
        // Stopped by the quit: what runs or waits ends, each with its completion.
        for (const auto& d : std::vector(active_))
            end(d, QStringLiteral("the download of %1 was stopped: the program is quitting").arg(shown(d->current)));
        std::vector<std::shared_ptr<State>> left;
        {
            const std::lock_guard lock(mutex_);
            multi_ = nullptr;
            left.swap(incoming_);
        }
        for (auto& d : left)
            post(d, QStringLiteral("the download of %1 was stopped: the program is quitting").arg(shown(d->url)));
        curl().multi_cleanup(multi);
    }

    // Under mutex_ (or on the worker once it is set).
    QString notStarted(const State& d) const
    {
        return QStringLiteral("the download of %1 could not start: %2").arg(shown(d.url), unloadable_);
    }

    // The system's bundle (libcurl's own file) with `added` after it, made again only when `added`
    // changes: a blob given to libcurl replaces its bundle file.
    const QByteArray& trusted(const std::shared_ptr<const QByteArray>& added)
    {
        if (!systemRead_) {
            systemRead_ = true;
            if (CURL* probe = curl().easy_init()) {
                char* path = nullptr;
                if (curl().easy_getinfo(probe, CURLINFO_CAINFO, &path) == CURLE_OK && path) {
                    QFile file(QFile::decodeName(path));
                    if (file.open(QIODevice::ReadOnly))
                        systemBundle_ = file.readAll();
                }
                curl().easy_cleanup(probe);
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
        return QStringLiteral("no data from %1 for %2 s").arg(shown(d.current), seconds(d.options.transferTimeoutMs));
    }

    void begin(std::shared_ptr<State> d)
    {
        d->current = d->url;
        d->lastByte = Clock::now();
        CURL* e = curl().easy_init();
        if (!e) {
            post(d, QStringLiteral("the download of %1 could not start").arg(shown(d->url)));
            return;
        }
        d->easy = e;
        const HttpDownloadOptions& o = d->options;
        curl().easy_setopt(e, CURLOPT_PRIVATE, d.get());
        curl().easy_setopt(e, CURLOPT_URL, d->url.toEncoded().constData());
        curl().easy_setopt(e, CURLOPT_ERRORBUFFER, d->errorBuffer);
        curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl().easy_setopt(e, CURLOPT_USERAGENT, "Marlix");
        curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl().easy_setopt(e, CURLOPT_MAXREDIRS, long(std::max(0, o.maxRedirects)));
        // Asked for, and decoded here rather than by libcurl: libcurl takes a compressed body
        // cut by the connection's close for a whole one.
        curl().easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
        curl().easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (d->authorities) {
            const QByteArray& pem = trusted(d->authorities);
            curl_blob blob{const_cast<char*>(pem.constData()), size_t(pem.size()), CURL_BLOB_COPY};
            curl().easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        }
        if (!d->proxy.isEmpty()) {
            curl().easy_setopt(e, CURLOPT_PROXY, d->proxy.constData());
            curl().easy_setopt(e, CURLOPT_NOPROXY, "");
            if (!d->proxyUser.isEmpty()) {
                curl().easy_setopt(e, CURLOPT_PROXYUSERNAME, d->proxyUser.constData());
                curl().easy_setopt(e, CURLOPT_PROXYPASSWORD, d->proxyPassword.constData());
            }
        }
        // The proxy's answer to CONNECT is not the server's head.
        curl().easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        const long timeoutMs = std::max(1, o.transferTimeoutMs);
        curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
        if (o.minBytesPerTimeout > 0) {
            // The floor as libcurl measures it: an average over whole seconds.
            const long secondsOfWindow = std::max(1L, (timeoutMs + 999) / 1000);
            const long perSecond = long(std::max<qint64>(1, (o.minBytesPerTimeout * 1000 + timeoutMs - 1) / timeoutMs));
            curl().easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, perSecond);
            curl().easy_setopt(e, CURLOPT_LOW_SPEED_TIME, secondsOfWindow);
        }
        if (o.maxBytes > 0)
            curl().easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(o.maxBytes));
        curl().easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);
        curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &Engine::header);
        curl().easy_setopt(e, CURLOPT_HEADERDATA, d.get());
        curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &Engine::write);
        curl().easy_setopt(e, CURLOPT_WRITEDATA, d.get());
        curl().easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Engine::xferinfo);
        curl().easy_setopt(e, CURLOPT_XFERINFODATA, d.get());
        curl().easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        if (curl().multi_add_handle(multi_, e) != CURLM_OK) {
            curl().easy_cleanup(std::exchange(d->easy, nullptr));
            post(d, QStringLiteral("the download of %1 could not start").arg(shown(d->url)));
            return;
        }
        active_.push_back(std::move(d));
    }

    void end(const std::shared_ptr<State>& d, QString reason)
    {
        curl_off_t raw = 0;
        curl().easy_getinfo(d->easy, CURLINFO_SIZE_DOWNLOAD_T, &raw);
        curl_off_t length = -1;
        curl().easy_getinfo(d->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        curl().multi_remove_handle(multi_, d->easy);
        curl().easy_cleanup(std::exchange(d->easy, nullptr));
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
        const QString address = shown(d.current);
        if (code == CURLE_OK) {
            if (!d.final)
                return QStringLiteral("the answer from %1 is not a file").arg(address);
            if (d.decoder && !d.decoder->complete())
                return QStringLiteral("the compressed answer from %1 ended before its end").arg(address);
            return {};
        }
        const QString detail = d.errorBuffer[0] ? QString::fromUtf8(d.errorBuffer) : QString::fromUtf8(curl().easy_strerror(code));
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
            curl().easy_getinfo(d.easy, CURLINFO_OS_ERRNO, &osError);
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

    static size_t header(char* data, size_t size, size_t count, void* user)
    {
        State& d = *static_cast<State*>(user);
        const size_t bytes = size * count;
        if (d.cancelled())
            return 0;
        byteArrived(d);
        const QString address = shown(d.current);
        if ((d.headBytes += qint64(bytes)) > HttpDownload::kMaxHeadBytes) {
            fail(d, QStringLiteral("the answer from %1 has a head larger than %2 bytes").arg(address).arg(HttpDownload::kMaxHeadBytes));
            return 0;
        }
        QByteArray line(data, qsizetype(bytes));
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (!d.inHead) {
            if (d.final)
                return bytes;  // trailers of a chunked body
            if (!line.startsWith("HTTP/"))
                return bytes;
            // A status line: a new answer (interim, a redirect's, or the file's).
            d.inHead = true;
            const qsizetype space = line.indexOf(' ');
            const QByteArray rest = space < 0 ? QByteArray() : line.mid(space + 1);
            d.answerStatus = rest.left(3).toInt();
            d.reasonPhrase = rest.mid(4).trimmed();
            d.location.clear();
            d.length.clear();
            d.lengthHeaders = 0;
            d.transferCoding.clear();
            d.contentCoding.clear();
            d.contentCodingHeaders = 0;
            return bytes;
        }
        if (!line.isEmpty()) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = colon < 0 ? QByteArray() : line.left(colon).trimmed().toLower();
            const QByteArray value = colon < 0 ? QByteArray() : line.mid(colon + 1).trimmed();
            if (name == "location") {
                d.location = value;
            } else if (name == "content-length") {
                // Which of two lengths would count is each reader's own choice: neither does;
                // and libcurl reads "5x" as 5.
                if (d.lengthHeaders++ > 0 && value != d.length) {
                    fail(d, QStringLiteral("the answer from %1 has two lengths").arg(address));
                    return 0;
                }
                if (value.isEmpty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                    fail(d, QStringLiteral("the answer from %1 has a length that cannot be read (\"%2\")").arg(address, quoted(value)));
                    return 0;
                }
                d.length = value;
            } else if (name == "transfer-encoding") {
                d.transferCoding += (d.transferCoding.isEmpty() ? "" : ",") + value.toLower();
            } else if (name == "content-encoding") {
                ++d.contentCodingHeaders;
                d.contentCoding = value;
            }
            return bytes;
        }
        // The head's end.
        d.inHead = false;
        const int s = d.answerStatus;
        if (s >= 100 && s <= 199 && s != 101)
            return bytes;  // an interim answer: the answer itself follows
        d.status = s;
        if (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) {
            if (d.location.isEmpty()) {
                fail(d, QStringLiteral("%1 answered %2 without a Location to go to").arg(address).arg(s));
                return 0;
            }
            const QUrl next = d.current.resolved(QUrl::fromEncoded(d.location));
            if (!fetched(next)) {
                fail(d, QStringLiteral("%1 redirected to an address that is not fetched (\"%2\")").arg(address, quoted(d.location)));
                return 0;
            }
            // Never from https to http: what was asked for over TLS is not fetched in the clear.
            if (isHttps(d.current) && !isHttps(next)) {
                fail(d, QStringLiteral("%1 redirected from https to %2: refused").arg(address, shown(next)));
                return 0;
            }
            if (++d.redirects > d.options.maxRedirects) {
                fail(d, QStringLiteral("%1 redirected more than %2 times").arg(address).arg(d.options.maxRedirects));
                return 0;
            }
            // libcurl follows it; what is fetched from here on is the new address.
            d.current = next;
            d.headBytes = 0;
            d.lastRaw = 0;
            return bytes;
        }
        const QString statusText = QStringLiteral("%1 answered with HTTP status %2").arg(address).arg(s)
            + (d.reasonPhrase.isEmpty() ? QString() : QLatin1Char(' ') + quoted(d.reasonPhrase));
        if (s == 204 || s == 205) {
            fail(d, statusText + QStringLiteral(": no body where a file was asked for"));
            return 0;
        }
        if (s == 206) {
            // No range is ever asked for: a part is not the file.
            fail(d, statusText + QStringLiteral(": a part where the whole file was asked for"));
            return 0;
        }
        if (s < 200 || s > 203) {
            fail(d, statusText);
            return 0;
        }
        if (!d.transferCoding.isEmpty()) {
            if (d.transferCoding != "chunked") {
                fail(d, QStringLiteral("%1 answered in a transfer coding that was not asked for (%2)").arg(address, quoted(d.transferCoding)));
                return 0;
            }
            // Both framings at once: which one ends the body is each reader's own choice.
            if (d.lengthHeaders > 0) {
                fail(d, QStringLiteral("the answer from %1 has both a length and chunks").arg(address));
                return 0;
            }
        }
        const Coding coding = d.contentCodingHeaders > 1 ? Coding::other : codingOf(d.contentCoding);
        if (coding == Coding::other) {
            fail(d, QStringLiteral("%1 answered in an encoding that was not asked for (%2)").arg(address, quoted(d.contentCoding)));
            return 0;
        }
        if (coding != Coding::identity)
            d.decoder = std::make_unique<BodyDecoder>(coding);
        d.final = true;
        return bytes;
    }

    static size_t write(char* data, size_t size, size_t count, void* user)
    {
        State& d = *static_cast<State*>(user);
        const size_t bytes = size * count;
        if (d.cancelled())
            return 0;
        if (!d.final)
            return bytes;  // no part of the file
        byteArrived(d);
        if (!d.decoder)
            return store(d, data, qsizetype(bytes)) ? bytes : 0;
        QString damage;
        if (d.decoder->feed(QByteArray::fromRawData(data, qsizetype(bytes)),
                            [&d](const char* decoded, qsizetype n) { return store(d, decoded, n); }, damage))
            return bytes;
        if (!damage.isEmpty())
            fail(d, QStringLiteral("the compressed answer from %1 is damaged: %2").arg(shown(d.current), damage));
        return 0;
    }

    // Writes a piece of the file (decoded); false once it failed or passed the cap.
    static bool store(State& d, const char* data, qsizetype bytes)
    {
        if (d.options.maxBytes > 0 && d.written + bytes > d.options.maxBytes) {
            fail(d, QStringLiteral("the answer from %1 is larger than %2 bytes: refused")
                        .arg(shown(d.current))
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
                            .arg(shown(d.current))
                            .arg(d.options.maxBytes));
                return 1;
            }
            if (d.final) {
                curl_off_t length = -1;
                curl().easy_getinfo(d.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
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
    QString unloadable_;      // why libcurl could not be loaded; guarded by mutex_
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

    if (!fetched(url)) {
        d->released = true;
        deliver(d, QStringLiteral("only http and https addresses are downloaded, not \"%1\"").arg(shown(url)));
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
    applicationProxy(*d);
    Engine::instance().add(d);
    return task;
}

void HttpDownload::setLibraryFile(const std::string& fileName)
{
    curlLibraryName() = fileName;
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
