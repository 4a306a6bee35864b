#include "platform/HttpDownload.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <zlib.h>

#include <algorithm>
#include <cctype>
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

// Transfers whose completion has not run yet, and connections not yet destroyed (they may
// still call back). Main thread only.
int busy = 0;

// Counts its socket in `busy` until the socket is destroyed, whoever destroys it.
class BusyToken : public QObject {
public:
    explicit BusyToken(QObject* socket) : QObject(socket) { ++busy; }
    ~BusyToken() override { --busy; }
};

// The content codings asked for: the layer decodes the body itself and knows whether a
// compressed stream ended where the body did.
const QByteArray kAcceptedCodings = "gzip, deflate";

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

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// A line of the head or of the chunked framing may hold no control character but HTAB.
bool plainLine(const QByteArray& line)
{
    for (const char c : line)
        if ((uchar(c) < 0x20 && c != '\t') || c == 0x7f)
            return false;
    return true;
}

// Where the colon of a header (or trailer) line stands: after a token, in a line without a
// control character but HTAB; -1 for a line that is no header line.
qsizetype headerColon(const QByteArray& line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || !plainLine(line))
        return -1;
    for (qsizetype i = 0; i < colon; ++i)
        if (!isTokenChar(line[i]))
            return -1;
    return colon;
}

// `text` as a number of `base` (10 or 16) written with its digits only, at most `maxDigits` of
// them; none for anything else (a sign, a blank, an empty text, too many digits).
std::optional<qint64> digitsOnly(QByteArrayView text, int base, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9'        ? c - '0'
            : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

// A text of the server's shown in an error: printable, and not a page of it.
QString quoted(const QByteArray& text)
{
    QString out = QString::fromLatin1(text.left(80));
    for (QChar& c : out)
        if (!c.isPrint())
            c = QLatin1Char('?');
    return text.size() > 80 ? out + QStringLiteral("...") : out;
}

// Chunk sizes of up to 15 hexadecimal digits (under 2^60 bytes) are read; a longer one is
// refused before it could overflow.
constexpr int kMaxChunkSizeDigits = 15;
// A chunk size line with its extensions.
constexpr qsizetype kMaxChunkLineBytes = 4096;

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
    bool running = true;
    std::unique_ptr<QTemporaryFile> body;
    int redirects = 0;

    // The request now: its address and connection (one per request, never reused).
    QUrl current;
    QPointer<QTcpSocket> socket;
    bool connected = false;
    QStringList tlsErrors;
    // The silence deadline, restarted by every byte; the rate window, from the answer's first
    // byte on. Children of the application object.
    QPointer<QTimer> deadline;
    QPointer<QTimer> rate;
    QElapsedTimer windowClock;
    qint64 windowBytes = 0;

    // The answer now being read.
    enum class Phase { head, body, done };
    enum class Framing { length, chunked, close };
    enum class Chunk { size, data, dataEnd, trailers };
    Phase phase = Phase::head;
    QByteArray line;      // a line not yet ended (head, chunk size, chunk end, trailers)
    qint64 headBytes = 0;  // of the head's lines (interim answers included), then of the trailers'
    qint64 answerBytes = 0;  // every byte of this request's answer
    bool statusRead = false;
    int status = 0;
    QByteArray reason;
    std::optional<QByteArray> contentLength, transferEncoding, contentEncoding, location;
    Framing framing = Framing::close;
    qint64 length = -1;
    Chunk chunk = Chunk::size;
    qint64 chunkLeft = 0;
    std::unique_ptr<BodyDecoder> decoder;
    qint64 received = 0;  // body bytes as sent
    qint64 written = 0;   // body bytes as written (decoded)

    void resetAnswer()
    {
        phase = Phase::head;
        line.clear();
        headBytes = 0;
        answerBytes = 0;
        statusRead = false;
        status = 0;
        reason.clear();
        resetHeaders();
        framing = Framing::close;
        length = -1;
        chunk = Chunk::size;
        chunkLeft = 0;
        decoder.reset();
        received = 0;
        written = 0;
    }
    void resetHeaders()
    {
        contentLength.reset();
        transferEncoding.reset();
        contentEncoding.reset();
        location.reset();
    }
};

HttpDownload::HttpDownload() : d_(std::make_unique<State>()) {}

HttpDownload::~HttpDownload()
{
    dropSocket();
    delete d_->deadline.data();
    delete d_->rate.data();
}

const QUrl& HttpDownload::url() const { return d_->url; }
const QString& HttpDownload::destination() const { return d_->destination; }
bool HttpDownload::isRunning() const { return d_->running; }
int HttpDownload::httpStatus() const { return d_->status; }
bool HttpDownload::idle() { return busy == 0; }

namespace {

bool fetched(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty();
}

} // namespace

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

    if (!fetched(url)) {
        task->finish(QStringLiteral("only http and https addresses are downloaded, not \"%1\"").arg(shown(url)));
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

    HttpDownload* self = task.get();
    d.deadline = new QTimer(QCoreApplication::instance());
    d.deadline->setSingleShot(true);
    d.deadline->setInterval(std::max(1, d.options.transferTimeoutMs));
    QObject::connect(d.deadline, &QTimer::timeout, d.deadline, [self] {
        self->giveUp(QStringLiteral("no data from %1 for %2 s")
                         .arg(shown(self->d_->url))
                         .arg(self->d_->options.transferTimeoutMs / 1000.0));
    });
    d.rate = new QTimer(QCoreApplication::instance());
    d.rate->setInterval(std::max(1, d.options.transferTimeoutMs));
    QObject::connect(d.rate, &QTimer::timeout, d.rate, [self] { self->rateTick(); });
    task->request(url);
    return task;
}

void HttpDownload::request(const QUrl& url)
{
    State& d = *d_;
    dropSocket();
    d.current = url;
    d.connected = false;
    d.tlsErrors.clear();
    d.resetAnswer();
    if (d.rate)
        d.rate->stop();
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QTcpSocket* socket = tls ? new QSslSocket(QCoreApplication::instance()) : new QTcpSocket(QCoreApplication::instance());
    new BusyToken(socket);
    d.socket = socket;
    // Reads never wait for the file; this only bounds what Qt holds between two reads.
    socket->setReadBufferSize(kReadBufferBytes);
    HttpDownload* self = this;
    QObject::connect(socket, &QAbstractSocket::readyRead, socket, [self] { self->receive(); });
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, [self] { self->closed(); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [self] { self->socketFailed(); });
    // The application went (and the connection with it) before the transfer ended: nothing
    // will complete, so the task lets go of itself.
    QObject::connect(socket, &QObject::destroyed, socket, [self] {
        State& s = *self->d_;
        s.socket = nullptr;
        if (!s.running)
            return;
        s.running = false;
        --busy;
        const auto last = std::move(s.self);
    });
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    const QString host = url.host(QUrl::FullyEncoded);
    if (tls) {
        auto* secure = static_cast<QSslSocket*>(socket);
        QObject::connect(secure, &QSslSocket::sslErrors, secure, [self](const QList<QSslError>& errors) {
            for (const QSslError& error : errors)
                self->d_->tlsErrors << error.errorString();
        });
        QObject::connect(secure, &QSslSocket::encrypted, secure, [self] { self->sendRequest(); });
        secure->connectToHostEncrypted(host, port);
    } else {
        QObject::connect(socket, &QAbstractSocket::connected, socket, [self] { self->sendRequest(); });
        socket->connectToHost(host, port);
    }
    if (d.deadline)
        d.deadline->start();
}

void HttpDownload::sendRequest()
{
    State& d = *d_;
    if (!d.running || !d.socket)
        return;
    d.connected = true;
    QByteArray target = d.current.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    const QByteArray host = d.current.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1();
    const QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: Marlix\r\nAccept: */*\r\n"
        "Accept-Encoding: " + kAcceptedCodings + "\r\nConnection: close\r\n\r\n";
    d.socket->write(head);
}

void HttpDownload::abort()
{
    giveUp(QStringLiteral("cancelled"));
}

void HttpDownload::receive()
{
    State& d = *d_;
    if (!d.running || !d.socket)
        return;
    QTcpSocket* socket = d.socket;
    char buffer[64 * 1024];
    bool any = false;
    while (d.running && d.socket == socket) {
        const qint64 n = socket->read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        any = true;
        if (d.deadline)
            d.deadline->start();
        if (d.rate && !d.rate->isActive()) {
            d.windowBytes = 0;
            d.windowClock.start();
            d.rate->start();
        }
        d.windowBytes += n;
        if (!consume(buffer, n))
            return;
    }
    if (any && d.running && d.socket == socket && d.phase != State::Phase::head && d.progress)
        d.progress(d.received, d.framing == State::Framing::length ? d.length : -1);
}

void HttpDownload::rateTick()
{
    State& d = *d_;
    if (!d.running)
        return;
    const qint64 elapsed = d.windowClock.restart();
    const qint64 bytes = std::exchange(d.windowBytes, 0);
    // A tick that comes late measured the main thread's hold, not the server.
    if (elapsed > qint64(d.options.transferTimeoutMs) * 3 / 2 || d.options.minBytesPerTimeout <= 0)
        return;
    if (bytes < d.options.minBytesPerTimeout)
        giveUp(QStringLiteral("too slow: %1 bytes in %2 s from %3 (the least taken is %4 bytes in %2 s)")
                   .arg(bytes)
                   .arg(d.options.transferTimeoutMs / 1000.0)
                   .arg(shown(d.url))
                   .arg(d.options.minBytesPerTimeout));
}

bool HttpDownload::consume(const char* data, qsizetype size)
{
    State& d = *d_;
    using Phase = State::Phase;
    using Chunk = State::Chunk;
    const QString address = shown(d.url);
    QTcpSocket* socket = d.socket;
    const auto stillHere = [&] { return d.running && d.socket == socket; };
    const char* p = data;
    const char* const end = data + size;
    d.answerBytes += size;
    // Takes bytes up to the end of a line (its LF); answers how many it took, LF included.
    const auto takeLine = [&](bool& whole) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* next = lf ? lf + 1 : end;
        d.line.append(p, (lf ? lf : end) - p);
        const qint64 taken = next - p;
        p = next;
        whole = lf != nullptr;
        return taken;
    };
    while (p < end && stillHere()) {
        if (d.phase == Phase::head || (d.phase == Phase::body && d.framing == State::Framing::chunked && d.chunk != Chunk::data)) {
            const bool inBody = d.phase == Phase::body;
            bool whole = false;
            const qint64 taken = takeLine(whole);
            if (inBody && d.chunk == Chunk::dataEnd) {
                // Only the line end may follow a chunk's data.
                if (!d.line.isEmpty() && d.line != "\r") {
                    giveUp(QStringLiteral("the answer from %1 has more data in a chunk than its size says").arg(address));
                    return false;
                }
                if (!whole)
                    break;
                d.line.clear();
                d.chunk = Chunk::size;
                continue;
            }
            if (inBody && d.chunk == Chunk::size) {
                if (d.line.size() > kMaxChunkLineBytes) {
                    giveUp(QStringLiteral("the answer from %1 has a chunk size line longer than %2 bytes")
                               .arg(address)
                               .arg(kMaxChunkLineBytes));
                    return false;
                }
            } else if ((d.headBytes += taken) > kMaxHeadBytes) {
                // The head's lines (and, apart, the trailers') with their line ends.
                giveUp(QStringLiteral("the answer from %1 has %2 larger than %3 bytes")
                           .arg(address, inBody ? QStringLiteral("trailers") : QStringLiteral("a head"))
                           .arg(kMaxHeadBytes));
                return false;
            }
            // Not HTTP at all: said as soon as its first bytes show it, not at the connection's end.
            if (d.phase == Phase::head && !d.statusRead && !QByteArrayLiteral("HTTP/").startsWith(d.line.left(5))) {
                giveUp(QStringLiteral("the answer from %1 is not HTTP").arg(address));
                return false;
            }
            if (!whole)
                break;
            QByteArray line = std::exchange(d.line, {});
            if (line.endsWith('\r'))
                line.chop(1);
            if (d.phase == Phase::head) {
                if (!d.statusRead) {
                    const bool version = line.startsWith("HTTP/1.0 ") || line.startsWith("HTTP/1.1 ");
                    const std::optional<qint64> status = line.size() >= 12 ? digitsOnly(QByteArrayView(line).sliced(9, 3), 10, 3)
                                                                           : std::nullopt;
                    if (!version || !status || *status < 100 || *status > 599 || (line.size() > 12 && line[12] != ' ')
                        || !plainLine(line)) {
                        giveUp(QStringLiteral("the answer from %1 is not HTTP").arg(address));
                        return false;
                    }
                    d.statusRead = true;
                    d.status = int(*status);
                    d.reason = line.mid(13);
                    continue;
                }
                if (!line.isEmpty()) {
                    const qsizetype colon = headerColon(line);
                    if (colon < 0) {
                        giveUp(QStringLiteral("the answer from %1 has a header line that cannot be read (\"%2\")")
                                   .arg(address, quoted(line)));
                        return false;
                    }
                    const QByteArray name = line.left(colon).toLower();
                    std::optional<QByteArray>* field = name == "content-length" ? &d.contentLength
                        : name == "transfer-encoding"                          ? &d.transferEncoding
                        : name == "content-encoding"                           ? &d.contentEncoding
                        : name == "location"                                   ? &d.location
                                                                               : nullptr;
                    if (field) {
                        // Which of two would count is each reader's own choice: neither does.
                        if (*field) {
                            giveUp(QStringLiteral("the answer from %1 has its %2 header twice")
                                       .arg(address, QString::fromLatin1(line.left(colon))));
                            return false;
                        }
                        *field = line.mid(colon + 1).trimmed();
                    }
                    continue;
                }
                // The head's end. An interim answer (100 Continue, 103 Early Hints) is followed
                // by the answer itself.
                if (d.status >= 100 && d.status <= 199 && d.status != 101) {
                    d.statusRead = false;
                    d.status = 0;
                    d.reason.clear();
                    d.resetHeaders();
                    continue;
                }
                if (!headDone())
                    return false;
                continue;
            }
            // The chunked framing.
            if (d.chunk == Chunk::size) {
                const qsizetype semicolon = line.indexOf(';');
                QByteArray digits = semicolon < 0 ? line : line.left(semicolon);
                while (semicolon >= 0 && (digits.endsWith(' ') || digits.endsWith('\t')))
                    digits.chop(1);
                const std::optional<qint64> chunk = digitsOnly(digits, 16, kMaxChunkSizeDigits);
                if (!chunk) {
                    const bool hex = !digits.isEmpty()
                        && std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(uchar(c)) != 0; });
                    giveUp(hex ? QStringLiteral("the answer from %1 has a chunk size of more than %2 digits")
                                                           .arg(address)
                                                           .arg(kMaxChunkSizeDigits)
                                                     : QStringLiteral("the answer from %1 has a chunk size that is not a "
                                                                      "hexadecimal number (\"%2\")")
                                                           .arg(address, quoted(digits)));
                    return false;
                }
                if (d.options.maxBytes > 0 && *chunk > d.options.maxBytes - d.received) {
                    giveUp(QStringLiteral("the answer from %1 is larger than %2 bytes: refused").arg(address).arg(d.options.maxBytes));
                    return false;
                }
                d.chunkLeft = *chunk;
                d.chunk = *chunk == 0 ? Chunk::trailers : Chunk::data;
                continue;
            }
            // Trailers, up to the empty line that ends the body.
            if (line.isEmpty()) {
                bodyComplete();
                return false;
            }
            if (headerColon(line) < 0) {
                giveUp(QStringLiteral("the answer from %1 has a trailer line that cannot be read (\"%2\")")
                           .arg(address, quoted(line)));
                return false;
            }
            continue;
        }
        // Body data.
        qint64 n = end - p;
        if (d.framing == State::Framing::length)
            n = std::min(n, d.length - d.received);
        else if (d.framing == State::Framing::chunked)
            n = std::min(n, d.chunkLeft);
        if (!bodyBytes(p, qsizetype(n)))
            return false;
        p += n;
        if (d.framing == State::Framing::chunked) {
            d.chunkLeft -= n;
            if (d.chunkLeft == 0)
                d.chunk = Chunk::dataEnd;
        } else if (d.framing == State::Framing::length && d.received == d.length) {
            bodyComplete();
            return false;
        }
    }
    return stillHere();
}

bool HttpDownload::headDone()
{
    State& d = *d_;
    const QString address = shown(d.url);
    const QString statusText = QStringLiteral("%1 answered with HTTP status %2").arg(address).arg(d.status)
        + (d.reason.trimmed().isEmpty() ? QString() : QLatin1Char(' ') + quoted(d.reason.trimmed()));
    const int s = d.status;
    if (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) {
        if (!d.location || d.location->isEmpty()) {
            giveUp(QStringLiteral("%1 answered %2 without a Location to go to").arg(address).arg(s));
            return false;
        }
        const QUrl next = d.current.resolved(QUrl::fromEncoded(*d.location));
        if (!fetched(next)) {
            giveUp(QStringLiteral("%1 redirected to an address that is not fetched (\"%2\")").arg(address, quoted(*d.location)));
            return false;
        }
        // Never from https to http: what was asked for over TLS is not fetched in the clear.
        if (d.current.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
            && next.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
            giveUp(QStringLiteral("%1 redirected from https to %2: refused").arg(address, shown(next)));
            return false;
        }
        if (++d.redirects > d.options.maxRedirects) {
            giveUp(QStringLiteral("%1 redirected more than %2 times").arg(address).arg(d.options.maxRedirects));
            return false;
        }
        // The body of a redirect is not the file.
        d.body->resize(0);
        d.body->seek(0);
        request(next);
        return false;
    }
    if (s < 200 || s > 299) {
        giveUp(statusText);
        return false;
    }
    if (s == 204 || s == 205) {
        giveUp(statusText + QStringLiteral(": no body where a file was asked for"));
        return false;
    }
    if (d.transferEncoding) {
        if (d.transferEncoding->toLower() != "chunked") {
            giveUp(QStringLiteral("%1 answered in a transfer coding that was not asked for (%2)")
                       .arg(address, quoted(*d.transferEncoding)));
            return false;
        }
        if (d.contentLength) {
            giveUp(QStringLiteral("the answer from %1 has both a length and chunks").arg(address));
            return false;
        }
        d.framing = State::Framing::chunked;
    } else if (d.contentLength) {
        const std::optional<qint64> length = digitsOnly(*d.contentLength, 10, 18);
        if (!length) {
            giveUp(QStringLiteral("the answer from %1 has a length that cannot be read (\"%2\")").arg(address, quoted(*d.contentLength)));
            return false;
        }
        if (d.options.maxBytes > 0 && *length > d.options.maxBytes) {
            giveUp(QStringLiteral("the answer from %1 is larger than %2 bytes: refused").arg(address).arg(d.options.maxBytes));
            return false;
        }
        d.framing = State::Framing::length;
        d.length = *length;
    } else {
        d.framing = State::Framing::close;
    }
    const Coding coding = codingOf(d.contentEncoding.value_or(QByteArray()));
    if (coding == Coding::other) {
        giveUp(QStringLiteral("%1 answered in an encoding that was not asked for (%2)").arg(address, quoted(*d.contentEncoding)));
        return false;
    }
    if (coding != Coding::identity)
        d.decoder = std::make_unique<BodyDecoder>(coding);
    d.phase = State::Phase::body;
    d.chunk = State::Chunk::size;
    d.headBytes = 0;  // the trailers' count
    if (d.framing == State::Framing::length && d.length == 0) {
        bodyComplete();
        return false;
    }
    return true;
}

bool HttpDownload::bodyBytes(const char* data, qsizetype size)
{
    State& d = *d_;
    if (size <= 0)
        return true;
    const QString address = shown(d.url);
    d.received += size;
    if (d.options.maxBytes > 0 && d.received > d.options.maxBytes) {
        giveUp(QStringLiteral("the answer from %1 is larger than %2 bytes: refused").arg(address).arg(d.options.maxBytes));
        return false;
    }
    QString refusal;
    const auto write = [&](const char* bytes, qsizetype n) {
        if (d.options.maxBytes > 0 && d.written + n > d.options.maxBytes) {
            refusal = QStringLiteral("the answer from %1 is larger than %2 bytes: refused").arg(address).arg(d.options.maxBytes);
            return false;
        }
        if (d.body->write(bytes, n) != n) {
            refusal = QStringLiteral("cannot write the download: %1").arg(d.body->errorString());
            return false;
        }
        d.written += n;
        return true;
    };
    if (!d.decoder) {
        if (write(data, size))
            return true;
        giveUp(refusal);
        return false;
    }
    QString damage;
    if (d.decoder->feed(QByteArray::fromRawData(data, size), write, damage))
        return true;
    giveUp(damage.isEmpty() ? refusal : QStringLiteral("the compressed answer from %1 is damaged: %2").arg(address, damage));
    return false;
}

void HttpDownload::bodyComplete()
{
    State& d = *d_;
    if (!d.running)
        return;
    const QString address = shown(d.url);
    if (d.decoder && !d.decoder->complete()) {
        giveUp(QStringLiteral("the compressed answer from %1 ended before its end").arg(address));
        return;
    }
    d.phase = State::Phase::done;
    if (d.progress)
        d.progress(d.received, d.framing == State::Framing::length ? d.length : d.received);
    if (!d.running)
        return;  // cancelled from the progress report
    detach();
    finish(commit());
}

void HttpDownload::closed()
{
    State& d = *d_;
    QTcpSocket* socket = d.socket;
    if (!d.running || !socket)
        return;
    // What came with the close is still to be read.
    receive();
    if (!d.running || d.socket != socket)
        return;
    const QString address = shown(d.url);
    if (d.phase == State::Phase::head) {
        if (d.answerBytes == 0)
            giveUp(d.connected ? QStringLiteral("%1 closed the connection without an answer").arg(address)
                               : QStringLiteral("cannot connect to %1: the connection was closed").arg(address));
        else if (!d.statusRead && !d.line.startsWith("HTTP/"))
            giveUp(QStringLiteral("the answer from %1 is not HTTP").arg(address));
        else
            giveUp(QStringLiteral("the answer from %1 ended inside its head").arg(address));
        return;
    }
    switch (d.framing) {
    case State::Framing::close:
        bodyComplete();
        return;
    case State::Framing::length:
        giveUp(QStringLiteral("the answer from %1 ended after %2 of %3 bytes").arg(address).arg(d.received).arg(d.length));
        return;
    case State::Framing::chunked:
        giveUp(QStringLiteral("the answer from %1 ended inside its chunks, after %2 bytes").arg(address).arg(d.received));
        return;
    }
}

void HttpDownload::socketFailed()
{
    State& d = *d_;
    QTcpSocket* socket = d.socket;
    if (!d.running || !socket)
        return;
    if (socket->error() == QAbstractSocket::RemoteHostClosedError) {
        closed();
        return;
    }
    const QString address = shown(d.url);
    if (!d.tlsErrors.isEmpty()) {
        giveUp(QStringLiteral("the TLS connection to %1 failed: %2").arg(address, d.tlsErrors.join(QStringLiteral("; "))));
        return;
    }
    if (!d.connected) {
        giveUp(QStringLiteral("cannot connect to %1: %2").arg(address, socket->errorString()));
        return;
    }
    // A connection that breaks in the body of an answer that runs to its close has not ended
    // as its framing says.
    receive();
    if (!d.running || d.socket != socket)
        return;
    giveUp(QStringLiteral("the connection to %1 broke: %2").arg(address, socket->errorString()));
}

void HttpDownload::giveUp(const QString& why)
{
    if (!d_->running)
        return;
    detach();
    finish(why);
}

void HttpDownload::dropSocket()
{
    State& d = *d_;
    if (QTcpSocket* socket = d.socket) {
        // Nothing of this connection reaches the task any more; its token counts it until it
        // has gone.
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    }
    d.socket = nullptr;
}

void HttpDownload::detach()
{
    State& d = *d_;
    d.running = false;
    if (d.deadline)
        d.deadline->stop();
    if (d.rate)
        d.rate->stop();
    dropSocket();
    d.decoder.reset();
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
