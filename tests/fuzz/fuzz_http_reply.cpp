// The download layer (HttpDownload, which fetches chart source lists, catalogs and chart
// packages) over arbitrary HTTP answers: a local server answers every request with the input and
// closes. It is the proxy too (every connection is tunnelled to it), so the fuzzer never reaches
// out, redirects to other places included. Checks: the completion comes exactly once, within the
// layer's own deadline (its silence limit for each request of the longest chain of redirects it
// follows); the outcome is the one the answer's framing gives: a success exactly when the answer
// is a plainly framed 2xx (not 204 or 205) whose body ended as its framing says, and then the
// destination is byte for byte that body (decoded when it was compressed); every other answer is
// a failure that says why and leaves no destination; no hidden download body is left behind
// either way.
//
// The body sent is worked out here from the answer, independently of the layer's code, by the
// grammar the layer reads (platform/README.md): a status line "HTTP/1.0 " or "HTTP/1.1 " with
// three digits (100-599, interim 1xx answers but 101 skipped); header lines of a token, a colon
// and no control character but HTAB, lines ended by LF with an optional CR, the head at most
// 64 KiB; Content-Length, Transfer-Encoding, Content-Encoding and Location at most once each;
// chunks with hexadecimal sizes of at most 15 digits, an optional extension, CRLF or LF after the
// data, trailers of the header grammar; a length of digits only; the codings gzip (members in a
// row) and deflate (zlib's or raw, one stream). Every request gets the same answer, so a redirect
// is followed until the limit: it always fails.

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
constexpr qsizetype kHeadCap = 64 * 1024;
constexpr qsizetype kChunkLineCap = 4096;
QByteArray answer;
QTcpServer* server = nullptr;
QString folder;

// ---- the body the answer's framing gives ----

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool noControl(const QByteArray& line)
{
    for (const char c : line) {
        if ((uchar(c) < 0x20 && c != '\t') || c == 0x7f)
            return false;
    }
    return true;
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

// The line from `at` up to its LF (a CR before it dropped); false when the answer ends first.
// `raw` is its length with the LF and the CR.
bool readLine(const QByteArray& in, qsizetype& at, QByteArray& line, qsizetype& raw)
{
    const qsizetype lf = in.indexOf('\n', at);
    if (lf < 0)
        return false;
    line = in.mid(at, lf - at);
    raw = lf + 1 - at;
    at = lf + 1;
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

// A header or trailer line: a token, a colon, a value; `name` lower-cased, `value` trimmed.
bool headerLine(const QByteArray& line, QByteArray& name, QByteArray& value)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || !noControl(line))
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        if (!isTokenChar(line[i]))
            return false;
    }
    name = line.left(colon).toLower();
    value = line.mid(colon + 1).trimmed();
    return true;
}

// Header (or trailer) lines up to the empty line that ends them, each handed to `take` (false
// refuses the answer); false when the answer ends first, a line is no header line or the lines
// with their ends pass `budget`, which is what remains of it afterwards.
template <typename Take>
bool readFields(const QByteArray& in, qsizetype& at, qsizetype& budget, Take take)
{
    QByteArray line, name, value;
    qsizetype raw = 0;
    for (;;) {
        if (!readLine(in, at, line, raw) || (budget -= raw) < 0)
            return false;
        if (line.isEmpty())
            return true;
        if (!headerLine(line, name, value) || !take(name, value))
            return false;
    }
}

// A compressed body decoded whole: every gzip member (or the one deflate stream) ends, and the
// last one where the body does.
std::optional<QByteArray> inflateWhole(const QByteArray& in, int windowBits, bool members)
{
    z_stream z{};
    if (in.isEmpty() || inflateInit2(&z, windowBits) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    QByteArray out;
    std::optional<QByteArray> result;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = uInt(buffer.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer.data(), qsizetype(buffer.size() - z.avail_out));
        if (out.size() > kCap)
            break;
        if (rc == Z_STREAM_END) {
            if (z.avail_in == 0) {
                result = out;
                break;
            }
            if (!members)
                break;  // data after the stream
            inflateReset(&z);
            continue;
        }
        if (rc != Z_OK || (z.avail_in == 0 && z.avail_out != 0))
            break;  // damaged, or the body ended inside a stream
    }
    inflateEnd(&z);
    return result;
}

// The file a success must deliver, or none when the answer must fail.
std::optional<QByteArray> expectedBody(const QByteArray& in)
{
    qsizetype at = 0;
    QByteArray line;
    qsizetype raw = 0;
    qsizetype headBudget = kHeadCap;
    int status = 0;
    std::optional<QByteArray> length, transfer, coding;
    for (;;) {
        if (!readLine(in, at, line, raw) || (headBudget -= raw) < 0)
            return std::nullopt;
        if (!(line.startsWith("HTTP/1.0 ") || line.startsWith("HTTP/1.1 ")) || line.size() < 12 ||
            (line.size() > 12 && line[12] != ' ') || !noControl(line))
            return std::nullopt;
        const std::optional<qint64> code = digitsOnly(line.mid(9, 3), 10, 3);
        if (!code || *code < 100 || *code > 599)
            return std::nullopt;
        status = int(*code);
        length.reset();
        transfer.reset();
        coding.reset();
        bool location = false;
        const bool read = readFields(in, at, headBudget, [&](const QByteArray& name, const QByteArray& value) {
            std::optional<QByteArray>* field = name == "content-length" ? &length
                : name == "transfer-encoding"                          ? &transfer
                : name == "content-encoding"                           ? &coding
                                                                       : nullptr;
            if ((field && *field) || (name == "location" && location))
                return false;  // twice
            if (field)
                *field = value;
            location = location || name == "location";
            return true;
        });
        if (!read)
            return std::nullopt;
        if (status >= 200 || status == 101)
            break;
    }
    // Redirects come back to this same answer until the limit; other statuses are no file.
    if (status < 200 || status > 299 || status == 204 || status == 205)
        return std::nullopt;

    QByteArray sent;
    if (transfer) {
        if (transfer->toLower() != "chunked" || length)
            return std::nullopt;
        for (;;) {
            const qsizetype lf = in.indexOf('\n', at);
            if ((lf < 0 ? in.size() : lf) - at > kChunkLineCap || !readLine(in, at, line, raw))
                return std::nullopt;
            const qsizetype semicolon = line.indexOf(';');
            QByteArray digits = semicolon < 0 ? line : line.left(semicolon);
            while (semicolon >= 0 && (digits.endsWith(' ') || digits.endsWith('\t')))
                digits.chop(1);
            const std::optional<qint64> size = digitsOnly(digits, 16, 15);
            if (!size || *size > kCap - sent.size())
                return std::nullopt;
            if (*size == 0)
                break;
            if (in.size() - at < *size)
                return std::nullopt;
            sent += in.mid(at, *size);
            at += *size;
            if (in.mid(at, 1) == "\n")
                at += 1;
            else if (in.mid(at, 2) == "\r\n")
                at += 2;
            else
                return std::nullopt;
        }
        qsizetype trailerBudget = kHeadCap;
        if (!readFields(in, at, trailerBudget, [](const QByteArray&, const QByteArray&) { return true; }))
            return std::nullopt;
    } else if (length) {
        const std::optional<qint64> size = digitsOnly(*length, 10, 18);
        if (!size || *size > kCap || in.size() - at < *size)
            return std::nullopt;
        sent = in.mid(at, *size);
    } else {
        sent = in.mid(at);
    }
    if (sent.size() > kCap)
        return std::nullopt;

    const QByteArray name = coding.value_or(QByteArray()).toLower();
    if (name.isEmpty() || name == "identity")
        return sent;
    if (name == "gzip" || name == "x-gzip")
        return inflateWhole(sent, MAX_WBITS + 32, true);
    if (name == "deflate" && sent.size() >= 2) {
        const unsigned b0 = uchar(sent[0]), b1 = uchar(sent[1]);
        const bool zlibHeader = (b0 & 0x0f) == Z_DEFLATED && (b0 * 256u + b1) % 31u == 0;
        return inflateWhole(sent, zlibHeader ? MAX_WBITS : -MAX_WBITS, false);
    }
    return std::nullopt;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The proxy's side of one connection: a CONNECT is answered and the tunnel's request then gets
// the answer; a plain request gets it at once. A tunnel to port 443 (a redirect to https) gets
// it as soon as the client says anything, which ends its TLS handshake.
void serve(QTcpSocket* socket)
{
    enum Phase { request, tunnel, tlsTunnel, answered };
    for (;;) {
        const int phase = socket->property("phase").toInt();
        if (phase == answered) {
            socket->readAll();
            return;
        }
        const QByteArray head = socket->peek(1 << 20);
        const bool any = !head.isEmpty();
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (phase == tlsTunnel ? !any : end < 0)
            return;
        if (phase == request && head.startsWith("CONNECT ")) {
            socket->read(end + 4);
            const QByteArray target = head.left(head.indexOf(' ', 8)).mid(8);
            const bool tls = target.endsWith(":443");
            socket->setProperty("phase", tls ? tlsTunnel : tunnel);
            socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
            continue;
        }
        socket->readAll();
        socket->setProperty("phase", answered);
        socket->write(answer);
        socket->disconnectFromHost();
        return;
    }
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
            // The server's own connections never go through the proxy they are.
            socket->setProxy(QNetworkProxy::NoProxy);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { serve(socket); });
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
    const std::optional<QByteArray> expected = expectedBody(answer);
    if (expected) {
        check(error.isEmpty() && location == destination);
        check(task->httpStatus() >= 200 && task->httpStatus() <= 299);
        check(fileBytes(destination) == *expected);
    } else {
        check(!error.isEmpty() && location.isEmpty() && !QFileInfo::exists(destination));
    }
    // The connections go on the loop; then nothing of this transfer is left.
    for (int i = 0; i < 100 && !marlix::HttpDownload::idle(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    check(completions == 1);
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    check(left == (expected ? QStringList {QStringLiteral("catalog.xml")} : QStringList {}));
    return 0;
}
