#pragma once
// One HTTP(S) GET whose body becomes a file: the download tasks of chart sources and chart
// packages. Driven from the main thread. The HTTP/1.1 exchange is this layer's own, over a
// QTcpSocket or a QSslSocket (certificates are always verified, and nothing here offers to turn
// that off): Qt's QNetworkAccessManager took a chunked body whose chunk size it could not read
// for a body that had ended, and left a transfer's end to limits this layer could not see.
//
// The body streams into a hidden temporary file in the destination's folder, which replaces the
// destination (one rename) only when the whole body of a 2xx answer has arrived as its framing
// says (a length, chunks, the connection's close; decoded when compressed) and, when the caller
// asked, passed its check. Anything else is an error with its reason, and the destination stays
// exactly as it was: no connection, a TLS failure, a status outside 200-299 (and 204 or 205, no
// body where one is asked for), a redirect without a place to go or beyond the limit, an answer
// cut short, a chunk size that is not hexadecimal or too long, an answer head over kMaxHeadBytes,
// no data for the silence deadline, less than the rate floor in one deadline, an answer that is
// not HTTP, `abort`. Redirects are followed never from https to http. Only http and https
// addresses are fetched: a "file:" or other address from a downloaded catalog must not read
// local files.
//
// Every transfer completes exactly once, whatever the server sends: within the silence deadline
// of the last byte, and within a deadline of any window in which less than the floor arrived.
// Compressed answers (gzip, deflate) are decoded here; a body whose compressed stream did not end
// is an error. Each request has a connection of its own ("Connection: close").
//
// Progress (bytes received as sent, bytes expected or -1 while the server has not said) and the
// one completion arrive on the main thread. The completion always comes from the event loop,
// never from inside `start` or `abort`, so a caller may start or cancel from any of its own
// callbacks. Connections honour Qt's application proxy (none unless one is set).

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace marlix {

struct HttpDownloadOptions {
    // A transfer that receives nothing for this long (no connection, no answer, no byte) ends
    // with an error ("no data from ... for S s"); the deadline covers every request of a chain
    // of redirects.
    int transferTimeoutMs = 60000;
    // The rate floor: once the answer has begun, a transfer that receives fewer bytes than this
    // (head and body as sent) within one transferTimeoutMs ends with an error ("too slow: N
    // bytes in S s"). A server that sends a byte now and then would otherwise hold a transfer
    // for ever, as each byte restarts the silence deadline. 4096 bytes a minute is about 68
    // bytes a second, a twentieth of the slowest satellite data link a boat carries (2.4
    // kbit/s); 0 turns the floor off.
    qint64 minBytesPerTimeout = 4096;
    // More redirects than this in one transfer end it with an error: at most maxRedirects + 1
    // requests are sent.
    int maxRedirects = 10;
    // A body larger than this ends the transfer with an error, before it fills the disk. Every
    // caller states its own cap beside its call; this default only keeps none unbounded.
    static constexpr qint64 kDefaultMaxBytes = qint64(4) << 30;
    qint64 maxBytes = kDefaultMaxBytes;
    // Asked about the complete body (a file beside the destination) before it replaces the
    // destination; a non-empty answer refuses the body with that reason.
    std::function<QString(const QString& bodyPath)> checkBody;
};

class HttpDownload {
public:
    // An answer head (status line and header lines, interim answers included, or the trailers
    // of a chunked body) longer than this ends the transfer: a head is a few hundred bytes.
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
    // every connection is closed: nothing here calls back until the next start. Main thread.
    static bool idle();
    // The HTTP status of the answer (of the last one after redirects); 0 while none has come and
    // after a failure without one (no connection, TLS, an address that is not fetched).
    int httpStatus() const;

private:
    struct State;
    HttpDownload();
    // Opens the connection for the request of `url` (the first or a redirect's).
    void request(const QUrl& url);
    void sendRequest();
    void receive();
    void closed();
    void socketFailed();
    // Reads what arrived; false once the transfer ended (or took a redirect) meanwhile.
    bool consume(const char* data, qsizetype size);
    bool headDone();
    bool bodyBytes(const char* data, qsizetype size);
    void bodyComplete();
    void rateTick();
    // Ends the transfer now with `why`.
    void giveUp(const QString& why);
    // Lets go of the connection (closed at once) and the timers.
    void detach();
    void dropSocket();
    QString commit();
    void finish(const QString& error);
    std::unique_ptr<State> d_;
};

} // namespace marlix
