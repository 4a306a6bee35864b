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

#include <cerrno>
#include <cstdio>
#include <cstring>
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
    std::unique_ptr<QTemporaryFile> body;
    bool running = true;
    bool cancelled = false;
    QString writeError;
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
    d.manager = countedManager();
    d.manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    d.reply = d.manager->get(request);
    // Qt reads the socket on its own thread; without a cap it buffers what the file has not
    // taken yet, and a package of hundreds of megabytes would sit in memory.
    d.reply->setReadBufferSize(kReadBufferBytes);
    HttpDownload* self = task.get();
    QNetworkReply* reply = d.reply;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [self] {
        // The body of a redirect is not the file.
        State& s = *self->d_;
        s.body->resize(0);
        s.body->seek(0);
        s.written = 0;
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [self] { self->receive(); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [self](qint64 received, qint64 expected) {
        if (self->d_->progress && self->d_->running)
            self->d_->progress(received, expected < 0 ? -1 : expected);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [self] { self->finished(); });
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
    if (!d_->running)
        return;
    d_->cancelled = true;
    if (d_->reply)
        d_->reply->abort();  // finished() follows at once
}

void HttpDownload::receive()
{
    State& d = *d_;
    if (!d.reply || !d.reply->isOpen())
        return;
    const QByteArray chunk = d.reply->readAll();
    const int status = d.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299 || !d.writeError.isEmpty())
        return;  // an error page is not the file
    if (d.options.maxBytes > 0 && d.written + chunk.size() > d.options.maxBytes) {
        d.writeError = QStringLiteral("the answer from %1 is larger than %2 bytes: refused")
                           .arg(shown(d.url))
                           .arg(d.options.maxBytes);
        d.reply->abort();
        return;
    }
    if (d.body->write(chunk) != chunk.size()) {
        d.writeError = QStringLiteral("cannot write the download: %1").arg(d.body->errorString());
        d.reply->abort();
        return;
    }
    d.written += chunk.size();
}

void HttpDownload::finished()
{
    State& d = *d_;
    QNetworkReply* reply = d.reply;
    if (!reply || !d.running)
        return;
    receive();
    d.running = false;
    reply->disconnect();
    d.reply = nullptr;
    // Closes its connection; the reply goes with it.
    d.manager->deleteLater();
    d.manager = nullptr;

    const QString address = shown(d.url);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    d.status = status;
    QString error;
    if (!d.writeError.isEmpty()) {
        error = d.writeError;
    } else if (d.cancelled) {
        error = QStringLiteral("cancelled");
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        error = QStringLiteral("no data from %1 for %2 s").arg(address).arg(d.options.transferTimeoutMs / 1000.0);
    } else if (reply->error() != QNetworkReply::NoError) {
        // Qt's text names the whole address.
        error = reply->errorString()
                    .replace(d.url.toString(), address)
                    .replace(QString::fromUtf8(d.url.toEncoded()), address);
    } else if (status < 200 || status > 299) {
        error = QStringLiteral("%1 answered with HTTP status %2").arg(address).arg(status);
    } else {
        // Qt reports a connection closed early as an error; the length check makes sure of it.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && !reply->hasRawHeader("Content-Encoding") && length.toLongLong() != d.written)
            error = QStringLiteral("the answer from %1 ended after %2 of %3 bytes")
                        .arg(address)
                        .arg(d.written)
                        .arg(length.toLongLong());
    }
    if (error.isEmpty())
        error = commit();
    finish(error);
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
