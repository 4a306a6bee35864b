// The download layer (HttpDownload, which fetches chart source lists and chart packages) over
// arbitrary HTTP answers: a local server answers every request with the input and closes. All
// traffic goes to it, redirects to other places included (it is the proxy too), so the fuzzer
// never reaches out. Checks: the completion comes exactly once, within the layer's own deadline
// (its silence limit for each request of the longest chain of redirects it follows); a success
// is a 2xx answer whose body, within the cap, is the destination, byte for byte the body the
// server sent (decoded when it was compressed), so a body cut short and taken for a whole one
// fails; a failure says why and leaves no destination; no hidden download body is left behind
// either way.
//
// The body sent is worked out here from the answer, independently of Qt: the answer is read as
// a row of HTTP/1.x responses (a redirect may be followed on the same connection and meet the
// next one). Only plainly written responses are read: a status line and header lines of the
// standard's grammar, at most one length and coding, the codings the layer asks for, a single
// compressed stream. Where a transfer may end on a response that is not plain, the body is not
// known and a success is not compared.

#include "FuzzCheck.h"

#include "platform/HttpDownload.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

using marlix::fuzz::check;
using marlix::fuzz::privateFolder;

namespace {

constexpr qint64 kCap = 1 << 20;
constexpr int kSilenceMs = 2000;
QByteArray answer;
QTcpServer* server = nullptr;
QString folder;

// ---- the bodies the server sent ----

struct Bodies {
    std::vector<QByteArray> whole;  // the bodies of the 2xx responses that a success may deliver
    bool allKnown = true;           // every response a transfer may end on was read
};

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// A number of `base` 10 or 16 written with its digits only; none for anything else.
std::optional<qint64> digitsOnly(const QByteArray& text, int base, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9' ? c - '0'
            : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

// How a piece of the answer reads: as the standard writes it, ended before it was whole, or
// otherwise (a reader's own choice decides what it means).
enum class Read { plain, cut, notPlain };

// One line from `at`, ended by LF with an optional CR before it; `at` moves past it.
Read readLine(const QByteArray& in, qsizetype& at, QByteArray& line)
{
    const qsizetype lf = in.indexOf('\n', at);
    if (lf < 0)
        return Read::cut;
    line = in.mid(at, lf - at);
    at = lf + 1;
    if (line.endsWith('\r'))
        line.chop(1);
    for (const char c : line) {
        if ((uchar(c) < 0x20 && c != '\t') || c == 0x7f)
            return Read::notPlain;
    }
    return Read::plain;
}

// A compressed body as one stream that ends exactly where the body does.
Read inflateWhole(const QByteArray& in, int windowBits, QByteArray& out)
{
    if (in.isEmpty())
        return Read::cut;  // no stream at all
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK)
        return Read::notPlain;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    Read result = Read::cut;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = uInt(buffer.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer.data(), qsizetype(buffer.size() - z.avail_out));
        if (out.size() > kCap) {
            result = Read::plain;  // beyond the cap: no success, whatever follows
            break;
        }
        if (rc == Z_STREAM_END) {
            // A second gzip member or bytes after the stream: read as the decoder chooses.
            result = z.avail_in == 0 ? Read::plain : Read::notPlain;
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            result = Read::notPlain;
            break;
        }
        if (z.avail_in == 0 && z.avail_out != 0)
            break;  // the body ended inside the stream
    }
    inflateEnd(&z);
    return result;
}

struct Response {
    int status = 0;
    QByteArray sent;    // the body as sent (after the chunked framing)
    std::optional<QByteArray> coding;
    bool untilClose = false;  // the body runs to the end of the answer
};

// The framing of the response that starts at `at`; `at` moves past it.
Read readResponse(const QByteArray& in, qsizetype& at, Response& r)
{
    QByteArray line;
    if (const Read read = readLine(in, at, line); read != Read::plain)
        return read;
    if (!(line.startsWith("HTTP/1.0 ") || line.startsWith("HTTP/1.1 ")) || line.size() < 12 ||
        (line.size() > 12 && line[12] != ' '))
        return Read::notPlain;
    const std::optional<qint64> status = digitsOnly(line.mid(9, 3), 10, 3);
    // Answers without a body, or with one that belongs to another exchange: not read here.
    if (!status || *status < 200 || *status == 204 || *status == 304)
        return Read::notPlain;
    r.status = int(*status);

    std::optional<QByteArray> length, transfer;
    for (;;) {
        QByteArray header;
        if (const Read read = readLine(in, at, header); read != Read::plain)
            return read;
        if (header.isEmpty())
            break;
        const qsizetype colon = header.indexOf(':');
        if (colon <= 0)
            return Read::notPlain;
        for (qsizetype i = 0; i < colon; ++i) {
            if (!isTokenChar(header.at(i)))
                return Read::notPlain;
        }
        const QByteArray name = header.left(colon).toLower();
        std::optional<QByteArray>* field = name == "content-length" ? &length
            : name == "transfer-encoding"                          ? &transfer
            : name == "content-encoding"                           ? &r.coding
                                                                   : nullptr;
        if (field) {
            if (*field)
                return Read::notPlain;  // twice: which one counts is the reader's choice
            *field = header.mid(colon + 1).trimmed().toLower();
        }
    }
    if (length && transfer)
        return Read::notPlain;

    if (transfer) {
        if (*transfer != "chunked")
            return Read::notPlain;
        for (;;) {
            QByteArray sizeLine;
            if (const Read read = readLine(in, at, sizeLine); read != Read::plain)
                return read;
            const qsizetype semicolon = sizeLine.indexOf(';');
            const std::optional<qint64> size = digitsOnly(semicolon < 0 ? sizeLine : sizeLine.left(semicolon), 16, 12);
            if (!size)
                return Read::notPlain;
            if (*size == 0)
                break;
            if (in.size() - at < *size + 2)
                return Read::cut;
            r.sent += in.mid(at, *size);
            at += *size;
            if (in.mid(at, 2) != "\r\n")
                return Read::notPlain;
            at += 2;
        }
        // The body is whole once the last chunk has come; trailers, or what stands in their
        // place, are the reader's to judge.
        QByteArray end;
        return readLine(in, at, end) == Read::plain && end.isEmpty() ? Read::plain : Read::notPlain;
    }
    if (length) {
        const std::optional<qint64> size = digitsOnly(*length, 10, 15);
        if (!size)
            return Read::notPlain;
        if (in.size() - at < *size)
            return Read::cut;
        r.sent = in.mid(at, *size);
        at += *size;
        return Read::plain;
    }
    r.sent = in.mid(at);
    at = in.size();
    r.untilClose = true;
    return Read::plain;
}

// The body a reader that asked for gzip and deflate makes of a response: plain with `body`,
// cut when its compressed stream did not end, notPlain for anything else.
Read decode(const Response& r, QByteArray& body)
{
    if (!r.coding || r.coding->isEmpty() || *r.coding == "identity") {
        body = r.sent;
        return Read::plain;
    }
    if (*r.coding == "gzip" || *r.coding == "x-gzip")
        return inflateWhole(r.sent, MAX_WBITS + 16, body);
    if (*r.coding == "deflate" && !r.sent.isEmpty()) {
        const unsigned b0 = uchar(r.sent[0]), b1 = r.sent.size() > 1 ? uchar(r.sent[1]) : 0u;
        const bool zlibHeader = (b0 & 0x0f) == Z_DEFLATED && (b0 * 256u + b1) % 31u == 0;
        return inflateWhole(r.sent, zlibHeader ? MAX_WBITS : -MAX_WBITS, body);
    }
    return Read::notPlain;
}

// A transfer ends at the first answer that is not a redirect; after a redirect it may read the
// next response of the row (the same connection, kept open) or the first again (a new one).
Bodies bodiesSent(const QByteArray& in)
{
    Bodies bodies;
    qsizetype at = 0;
    while (at < in.size()) {
        Response response;
        const Read framing = readResponse(in, at, response);
        if (framing == Read::notPlain)
            bodies.allKnown = false;
        if (framing != Read::plain)
            break;  // nothing after a cut response is read: it runs to the end
        if (response.status <= 299) {
            QByteArray body;
            const Read read = decode(response, body);
            if (read == Read::notPlain)
                bodies.allKnown = false;
            if (read == Read::plain && body.size() <= kCap)
                bodies.whole.push_back(body);
            break;
        }
        if (response.status > 399 || response.untilClose)
            break;
    }
    return bodies;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "fuzz_http_reply";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    const std::string place = privateFolder("fuzz_http_reply");
    folder = QString::fromStdString(place);
    server = new QTcpServer;
    check(server->listen(QHostAddress::LocalHost, 0));
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server->serverPort()));
    QObject::connect(server, &QTcpServer::newConnection, [] {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Answers once the request's head has come, then closes.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (socket->property("answered").toBool())
                    return socket->readAll(), void();
                if (!socket->peek(1 << 20).contains("\r\n\r\n"))
                    return;
                socket->readAll();
                socket->setProperty("answered", true);
                socket->write(answer);
                socket->disconnectFromHost();
            });
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    answer = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString destination = folder + QStringLiteral("/catalog.xml");
    QFile::remove(destination);

    QEventLoop loop;
    int completions = 0;
    QString location, error;
    marlix::HttpDownloadOptions options;
    options.transferTimeoutMs = kSilenceMs;
    options.maxBytes = kCap;
    // Every request of the longest chain may be silent up to the limit, and no longer.
    const int deadlineMs = (options.maxRedirects + 2) * kSilenceMs;
    QElapsedTimer clock;
    clock.start();
    const auto task = marlix::HttpDownload::start(
        QUrl(QStringLiteral("http://charts.example/catalog.xml")), destination, {},
        [&](const QString& l, const QString& e) {
            ++completions;
            location = l;
            error = e;
            loop.quit();
        },
        options);
    QTimer::singleShot(deadlineMs, &loop, &QEventLoop::quit);
    loop.exec();
    check(completions == 1 && clock.elapsed() <= deadlineMs);
    if (error.isEmpty()) {
        check(location == destination && task->httpStatus() >= 200 && task->httpStatus() <= 299);
        const QByteArray saved = fileBytes(destination);
        check(saved.size() <= kCap);
        const Bodies sent = bodiesSent(answer);
        if (sent.allKnown) {
            bool found = false;
            for (const QByteArray& body : sent.whole)
                found = found || body == saved;
            check(found);
        }
    } else {
        check(location.isEmpty() && !QFileInfo::exists(destination));
    }
    // The manager and its connection go on the loop; then nothing of this transfer is left.
    for (int i = 0; i < 100 && !marlix::HttpDownload::idle(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    check(completions == 1);
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    check(left == (error.isEmpty() ? QStringList {QStringLiteral("catalog.xml")} : QStringList {}));
    return 0;
}
