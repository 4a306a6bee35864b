#pragma once
// One HTTP(S) GET whose body becomes a file: the download tasks of chart sources and chart
// packages. Started and answered on the main thread; the HTTP itself is libcurl's, driven by
// one worker thread of this layer (its multi interface), which also writes the body: the main
// thread never waits on the network or the disk for a download.
//
// The body streams into a hidden temporary file in the destination's folder, which replaces the
// destination (one rename) only when the whole body of a 200-203 answer has arrived as its
// framing says (a length, chunks, the connection's orderly close; decoded when compressed) and,
// when the caller asked, passed its check. Anything else is an error with its reason, naming the
// address being fetched when it failed (the last one after redirects), and the destination stays
// exactly as it was: no connection, a TLS failure (certificates are always verified against the
// system's authorities and those of Qt's default TLS configuration; nothing here offers to turn
// that off), any other status (206 among them: no range is ever asked for), a redirect without a
// place to go or beyond the limit, an answer cut short or reset, an answer head over
// kMaxHeadBytes, no data for the silence deadline, less than the rate floor, a damaged
// compressed body, an option libcurl refuses (named in the reason), `abort`. Redirects are followed never from https to http. Only http and
// https addresses are fetched: a "file:" or other address from a downloaded catalog must not
// read local files.
//
// Proxies: the proxy the program was given (NetworkProxy::programProxy: an HTTP or SOCKS5 proxy
// set with QNetworkProxy::setApplicationProxy), for every address; else libcurl's own choice from
// the environment, as every curl-based tool makes it (http_proxy, https_proxy or HTTPS_PROXY,
// all_proxy or ALL_PROXY, no_proxy or NO_PROXY; never HTTP_PROXY). Nothing of Qt's reading of
// the environment is passed on. Plain http goes through an HTTP proxy as an absolute-form GET,
// https through CONNECT.
//
// Progress (bytes received as sent, bytes expected or -1 while the server has not said) and the
// one completion arrive on the main thread. The completion always comes from the event loop,
// never from inside `start` or `abort`, so a caller may start or cancel from any of its own
// callbacks. The caller's `checkBody` runs on the main thread too.

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace marlix {

// A transfer's insides, shared by the main thread and the download worker (HttpDownload.cpp).
struct HttpDownloadState;

struct HttpDownloadOptions {
    // A transfer that receives nothing for this long (no connection, no answer, no byte) ends
    // with an error ("no data from ... for S s"); the deadline covers every request of a chain
    // of redirects.
    int transferTimeoutMs = 60000;
    // The rate floor: a transfer that receives less than this, on average, over one
    // transferTimeoutMs (rounded up to whole seconds) ends with an error ("too slow: ..."). A
    // server that sends a byte now and then would otherwise hold a transfer for ever, as each
    // byte restarts the silence deadline. 4096 bytes a minute is about 68 bytes a second, a
    // twentieth of the slowest satellite data link a boat carries (2.4 kbit/s); 0 turns the
    // floor off.
    qint64 minBytesPerTimeout = 4096;
    // More redirects than this in one transfer end it with an error: at most maxRedirects + 1
    // requests are sent.
    int maxRedirects = 10;
    // A body larger than this (as sent, and once decoded) ends the transfer with an error,
    // before it fills the disk. Every caller states its own cap beside its call; this default
    // only keeps none unbounded.
    static constexpr qint64 kDefaultMaxBytes = qint64(4) << 30;
    qint64 maxBytes = kDefaultMaxBytes;
    // Asked about the complete body (a file beside the destination) before it replaces the
    // destination; a non-empty answer refuses the body with that reason. Main thread.
    std::function<QString(const QString& bodyPath)> checkBody;
};

class HttpDownload {
public:
    // An answer head (status line and header lines, interim answers included) longer than this
    // ends the transfer: a head is a few hundred bytes.
    static constexpr qint64 kMaxHeadBytes = 64 * 1024;

    using Progress = std::function<void(qint64 received, qint64 expected)>;
    // `location` is the destination after a success and empty after an error; `error` is empty
    // after a success and says what went wrong otherwise.
    using Completion = std::function<void(const QString& location, const QString& error)>;

    // Starts the GET of `url` into `destination` (whose folder must exist). Main thread only.
    // The task keeps itself alive until its completion has run; the pointer returned is only
    // for `abort` and questions.
    static std::shared_ptr<HttpDownload> start(const QUrl& url, const QString& destination, Progress progress,
                                               Completion completion, HttpDownloadOptions options = {});

    ~HttpDownload();
    HttpDownload(const HttpDownload&) = delete;
    HttpDownload& operator=(const HttpDownload&) = delete;

    // Cancels a running transfer: the completion follows with the error "cancelled" and the
    // destination is left alone. Nothing once the transfer has ended.
    void abort();
    // True until the transfer has ended (its completion may still be on its way).
    bool isRunning() const;
    const QUrl& url() const;
    const QString& destination() const;
    // True when no transfer of this layer is running, no completion waits to be delivered and
    // the worker holds no transfer (its temporary file is gone): nothing here calls back until
    // the next start. Main thread.
    static bool idle();
    // The HTTP status of the answer (of the last one after redirects); 0 while none has come and
    // after a failure without one (no connection, TLS, an address that is not fetched).
    int httpStatus() const;

private:
    HttpDownload();
    std::shared_ptr<HttpDownloadState> d_;
};

} // namespace marlix
