#pragma once
// One HTTP(S) GET whose body becomes a file: the download tasks of chart sources and chart
// packages. Driven from the main thread over Qt Network (https through Qt's TLS backend;
// certificates are always verified, and nothing here offers to turn that off).
//
// The body streams into a hidden temporary file in the destination's folder, which replaces the
// destination (one rename) only when the whole body of a 2xx answer has arrived and, when the
// caller asked, passed its check. Anything else (no connection, a TLS failure, a status outside
// 200-299, an answer cut short, no data for the transfer timeout, more redirects than allowed,
// an answer that is not HTTP, `abort`) is an error with its reason, and the destination stays
// exactly as it was. Redirects are followed within Qt's no-less-safe policy (never from https to
// http). Only http and https addresses are fetched: a "file:" or other address from a downloaded
// catalog must not read local files.
//
// Every transfer completes exactly once, whatever the server sends: the silence deadline and
// the redirect limit are this layer's own, besides Qt's (Qt 6.4 does not time out the request
// after a redirect, and a reply Qt has lost track of never finishes). Compressed answers
// (gzip, deflate) are decoded here rather than by Qt, which takes a compressed body cut short
// for a whole one: a body whose compressed stream did not end is an error.
//
// Progress (bytes received, bytes expected or -1 while the server has not said) and the one
// completion arrive on the main thread. The completion always comes from the event loop, never
// from inside `start` or `abort`, so a caller may start or cancel from any of its own callbacks.

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace marlix {

struct HttpDownloadOptions {
    // A transfer that receives nothing for this long (no answer, no byte, no redirect) ends
    // with an error; the deadline covers every request of a chain of redirects.
    int transferTimeoutMs = 60000;
    // More redirects than this in one transfer end it with an error.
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
    void receive();
    void finished();
    // Ends the transfer now with `why`, whatever Qt does with the reply afterwards.
    void giveUp(const QString& why);
    // Lets go of the reply and the manager (the reply aborted when still running).
    void detach();
    QString commit();
    void finish(const QString& error);
    std::unique_ptr<State> d_;
};

} // namespace marlix
