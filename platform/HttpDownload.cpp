#include "platform/HttpDownload.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>
#include <unistd.h>

namespace marlix {

namespace {

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// An address fit for errors and the log: a presigned package address carries its signature in
// the query.
QString shown(const QUrl& url) { return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment); }

constexpr qint64 kReadBufferBytes = qint64(4) << 20;

// Transfers whose completion has not run yet, and managers not yet destroyed (their replies
// may still call back). Main thread only.
int busy = 0;

QNetworkAccessManager* countedManager()
{
    auto* manager = new QNetworkAccessManager(QCoreApplication::instance());
    ++busy;
    QObject::connect(manager, &QObject::destroyed, [] { --busy; });
    return manager;
}

// The content codings asked for: with an Accept-Encoding of our own, Qt hands the body over as
// it was sent. Qt's own decoding takes a gzip stream cut short for the whole body (an empty file
// as a success); here a body whose stream did not end is an error.
const QByteArray kAcceptedCodings = "gzip, deflate";

enum class Coding { identity, gzip, deflate, other };

Coding codingOf(const QNetworkReply& reply)
{
    const QByteArray value = reply.rawHeader("Content-Encoding").trimmed().toLower();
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

} // namespace

struct HttpDownload::State {
    QUrl url;
    QString destination;
    Progress progress;
    Completion completion;
    HttpDownloadOptions options;

    std::shared_ptr<HttpDownload> self;  // held while running and until the completion ran
    // A manager of its own (as each task of the platform had): no connection of an earlier
    // transfer that timed out or was cancelled is ever reused or waited for. A child of the
    // application, so it goes (and the task lets go of itself) if the application ends first.
    QPointer<QNetworkAccessManager> manager;
    QPointer<QNetworkReply> reply;
    // The silence deadline: a child of the manager, restarted by every sign of life.
    QPointer<QTimer> deadline;
    std::unique_ptr<QTemporaryFile> body;
    bool running = true;
    int redirects = 0;
    // The body of the current answer: begun (its coding known), its bytes as sent and as
    // written (decoded).
    bool bodyBegun = false;
    std::unique_ptr<BodyDecoder> decoder;
    qint64 received = 0;
    qint64 written = 0;
    int status = 0;
};

HttpDownload::HttpDownload() : d_(std::make_unique<State>()) {}

HttpDownload::~HttpDownload()
{
    if (d_->reply) {
        d_->reply->disconnect();
        d_->reply->abort();
    }
    if (d_->manager)
        d_->manager->deleteLater();
}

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
    State& d = *task->d_;
    d.url = url;
    d.destination = destination;
    d.progress = std::move(progress);
    d.completion = std::move(completion);
    d.options = std::move(options);
    d.self = task;
    ++busy;  // until the completion has run or the task let go of itself

    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty()) {
        task->finish(QStringLiteral("only http and https addresses are downloaded, not \"%1\"")
                         .arg(shown(url)));
        return task;
    }
    // Hidden, with a short name of its own: the destination's name may already be as long as a
    // file name can be.
    const QString folder = QFileInfo(destination).absolutePath();
    d.body = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.marlix-download-XXXXXX"));
    if (!d.body->open()) {
        task->finish(QStringLiteral("cannot create a file in %1: %2").arg(folder, d.body->errorString()));
        return task;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(d.options.transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(std::max(0, d.options.maxRedirects));
    request.setRawHeader("Accept-Encoding", kAcceptedCodings);
    d.manager = countedManager();
    d.manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    d.reply = d.manager->get(request);
    // Qt reads the socket on its own thread; without a cap it buffers what the file has not
    // taken yet, and a package of hundreds of megabytes would sit in memory.
    d.reply->setReadBufferSize(kReadBufferBytes);
    HttpDownload* self = task.get();
    QNetworkReply* reply = d.reply;
    d.deadline = new QTimer(d.manager);
    d.deadline->setSingleShot(true);
    d.deadline->setInterval(std::max(1, d.options.transferTimeoutMs));
    QObject::connect(d.deadline, &QTimer::timeout, d.manager, [self] {
        self->giveUp(QStringLiteral("no data from %1 for %2 s")
                         .arg(shown(self->d_->url))
                         .arg(self->d_->options.transferTimeoutMs / 1000.0));
    });
    const auto alive = [self] {
        if (self->d_->deadline)
            self->d_->deadline->start();
    };
    QObject::connect(reply, &QNetworkReply::redirected, reply, [self, alive] {
        // The body of a redirect is not the file.
        State& s = *self->d_;
        s.body->resize(0);
        s.body->seek(0);
        s.bodyBegun = false;
        s.decoder.reset();
        s.received = 0;
        s.written = 0;
        if (++s.redirects > s.options.maxRedirects)
            return self->giveUp(QStringLiteral("%1 redirected more than %2 times").arg(shown(s.url)).arg(s.options.maxRedirects));
        alive();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, alive);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [self, alive] {
        alive();
        self->receive();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [self, alive](qint64 received, qint64 expected) {
        alive();
        if (self->d_->progress && self->d_->running)
            self->d_->progress(received, expected < 0 ? -1 : expected);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [self] { self->finished(); });
    d.deadline->start();
    // The application went (and its manager with the reply) before the transfer ended: nothing
    // will complete, so the task lets go of itself.
    QObject::connect(reply, &QObject::destroyed, [self] {
        State& s = *self->d_;
        if (!s.running)
            return;
        s.running = false;
        --busy;
        const auto last = std::move(s.self);
    });
    return task;
}

void HttpDownload::abort()
{
    giveUp(QStringLiteral("cancelled"));
}

void HttpDownload::receive()
{
    State& d = *d_;
    if (!d.running || !d.reply || !d.reply->isOpen())
        return;
    const QByteArray chunk = d.reply->readAll();
    const int status = d.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (chunk.isEmpty() || status < 200 || status > 299)
        return;  // an error page is not the file
    const QString address = shown(d.url);
    const auto tooLarge = [&] {
        giveUp(QStringLiteral("the answer from %1 is larger than %2 bytes: refused").arg(address).arg(d.options.maxBytes));
    };
    d.received += chunk.size();
    if (d.options.maxBytes > 0 && d.received > d.options.maxBytes)
        return tooLarge();
    if (!d.bodyBegun) {
        d.bodyBegun = true;
        const Coding coding = codingOf(*d.reply);
        if (coding == Coding::other)
            return giveUp(QStringLiteral("%1 answered in an encoding that was not asked for (%2)")
                              .arg(address, QString::fromLatin1(d.reply->rawHeader("Content-Encoding"))));
        if (coding != Coding::identity)
            d.decoder = std::make_unique<BodyDecoder>(coding);
    }
    QString refusal;
    const auto write = [&](const char* data, qsizetype size) {
        if (d.options.maxBytes > 0 && d.written + size > d.options.maxBytes) {
            refusal = QStringLiteral("the answer from %1 is larger than %2 bytes: refused").arg(address).arg(d.options.maxBytes);
            return false;
        }
        if (d.body->write(data, size) != size) {
            refusal = QStringLiteral("cannot write the download: %1").arg(d.body->errorString());
            return false;
        }
        d.written += size;
        return true;
    };
    if (!d.decoder) {
        if (!write(chunk.constData(), chunk.size()))
            giveUp(refusal);
        return;
    }
    QString damage;
    if (!d.decoder->feed(chunk, write, damage))
        giveUp(damage.isEmpty() ? refusal : QStringLiteral("the compressed answer from %1 is damaged: %2").arg(address, damage));
}

void HttpDownload::finished()
{
    State& d = *d_;
    QNetworkReply* reply = d.reply;
    if (!reply || !d.running)
        return;
    receive();
    if (!d.running)
        return;  // the last bytes ended it

    const QString address = shown(d.url);
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusValue.toInt();
    QString error;
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        error = QStringLiteral("no data from %1 for %2 s").arg(address).arg(d.options.transferTimeoutMs / 1000.0);
    } else if (reply->error() == QNetworkReply::TooManyRedirectsError) {
        error = QStringLiteral("%1 redirected more than %2 times").arg(address).arg(d.options.maxRedirects);
    } else if (reply->error() != QNetworkReply::NoError) {
        // Qt's text names the whole address.
        error = reply->errorString()
                    .replace(d.url.toString(), address)
                    .replace(QString::fromUtf8(d.url.toEncoded()), address);
    } else if (!statusValue.isValid() || status < 100 || status > 599) {
        error = QStringLiteral("the answer from %1 is not HTTP").arg(address);
    } else if (status < 200 || status > 299) {
        error = QStringLiteral("%1 answered with HTTP status %2").arg(address).arg(status);
    } else if (const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
               length.isValid() && length.toLongLong() != d.received) {
        // Qt reports a connection closed early as an error; the length check makes sure of it.
        error = QStringLiteral("the answer from %1 ended after %2 of %3 bytes")
                    .arg(address)
                    .arg(d.received)
                    .arg(length.toLongLong());
    } else if (const Coding coding = codingOf(*reply); coding == Coding::other) {
        error = QStringLiteral("%1 answered in an encoding that was not asked for (%2)")
                    .arg(address, QString::fromLatin1(reply->rawHeader("Content-Encoding")));
    } else if (coding != Coding::identity && !(d.decoder && d.decoder->complete())) {
        error = QStringLiteral("the compressed answer from %1 ended before its end").arg(address);
    }
    detach();
    if (error.isEmpty())
        error = commit();
    finish(error);
}

void HttpDownload::giveUp(const QString& why)
{
    if (!d_->running)
        return;
    detach();
    finish(why);
}

void HttpDownload::detach()
{
    State& d = *d_;
    d.running = false;
    if (d.deadline)
        d.deadline->stop();
    if (QNetworkReply* reply = d.reply) {
        d.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Nothing of this reply reaches the task any more, whatever Qt does with it next.
        reply->disconnect();
        if (reply->isRunning())
            reply->abort();
    }
    d.reply = nullptr;
    d.decoder.reset();
    // Closes its connection; the reply and the deadline go with it.
    if (d.manager)
        d.manager->deleteLater();
    d.manager = nullptr;
}

QString HttpDownload::commit()
{
    State& d = *d_;
    if (!d.body->flush() || ::fsync(d.body->handle()) != 0)
        return QStringLiteral("cannot write the download: %1").arg(errnoText());
    if (d.options.checkBody) {
        const QString why = d.options.checkBody(d.body->fileName());
        if (!why.isEmpty())
            return why;
    }
    // rename() replaces the old file in one step: a reader sees the old file or the new one.
    if (::rename(QFile::encodeName(d.body->fileName()).constData(), QFile::encodeName(d.destination).constData()) != 0)
        return QStringLiteral("cannot move the download to %1: %2").arg(d.destination, errnoText());
    d.body->setAutoRemove(false);
    return {};
}

void HttpDownload::finish(const QString& error)
{
    State& d = *d_;
    d.running = false;
    d.body.reset();  // removes the temporary file unless it became the destination
    if (!error.isEmpty())
        qCInfo(lcPlatform).noquote() << "download of" << shown(d.url) << "failed:" << error;
    const QString location = error.isEmpty() ? d.destination : QString();
    // From the event loop, never inside start() or abort(); the task lives until it has run.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [task = std::move(d.self), location, error] {
            if (task->d_->completion)
                task->d_->completion(location, error);
            task->d_->progress = nullptr;
            task->d_->completion = nullptr;
            --busy;
        },
        Qt::QueuedConnection);
}

} // namespace marlix
