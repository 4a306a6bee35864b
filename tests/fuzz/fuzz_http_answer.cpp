// What the download layer reads of an HTTP answer itself, beside libcurl: the answers' heads
// (HttpAnswerHead, fed line by line as libcurl's header callback hands them over: status lines,
// header lines, the blank line; after a redirect the rest of the input is the target's answer)
// and, once a head says the file follows, its gzip or deflate body (HttpBodyDecoder).
//
// Checks: no crash; a refusal says why, holds, and names no part of the first address that may
// be a secret (its password, its query); a head taken as the file's is a 200 to 203 in a coding
// the layer decodes; redirects stay within the limit and on http(s) addresses with a host, never
// from https to http; a body decodes to the same bytes, the same verdict and the same end fed
// whole and fed in pieces of 1, 3, 64 and 4,096 bytes; the sink's cap stops both.

#include "FuzzCheck.h"

#include "platform/HttpAnswer.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>

using marlix::HttpAnswerHead;
using marlix::HttpBodyDecoder;
using marlix::fuzz::check;

namespace {

constexpr int kMaxRedirects = 3;
constexpr qint64 kMaxHeadBytes = 64 * 1024;
constexpr qsizetype kCap = qsizetype(1) << 20;
// In the first address only: a reason that shows it showed the user's password or the
// package's signature.
const QString kPassword = QStringLiteral("pw7Hq2ZxK9");
const QString kSignature = QStringLiteral("sig5Wm3RtY1");

struct Decoded {
    QByteArray bytes;
    bool ok = true;
    bool damaged = false;  // refused for data that is not of the coding, not by the sink
    bool capped = false;
    bool complete = false;
};

Decoded decode(HttpAnswerHead::Coding coding, const QByteArray& body, qsizetype piece)
{
    Decoded out;
    HttpBodyDecoder decoder(coding);
    const auto sink = [&out](const char* data, qsizetype size) {
        check(size > 0 && size <= 64 * 1024);
        if (out.bytes.size() + size > kCap) {
            out.capped = true;
            return false;
        }
        out.bytes.append(data, size);
        return true;
    };
    for (qsizetype at = 0; at < body.size() && out.ok; at += piece) {
        QString why;
        out.ok = decoder.feed(body.mid(at, piece), sink, why);
        if (!out.ok) {
            out.damaged = !why.isEmpty();
            check(out.damaged != out.capped);
        }
    }
    out.complete = decoder.complete();
    return out;
}

bool isHttps(const QUrl& url) { return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QUrl first(QStringLiteral("https://sailor:%1@charts.example.org/catalog.xml?signature=%2").arg(kPassword, kSignature));
    HttpAnswerHead head(first, kMaxRedirects, kMaxHeadBytes);

    qsizetype at = 0;
    HttpAnswerHead::Step step = HttpAnswerHead::Step::more;
    while (at < input.size() && step != HttpAnswerHead::Step::file && step != HttpAnswerHead::Step::refused) {
        const qsizetype newline = input.indexOf('\n', at);
        const qsizetype end = newline < 0 ? input.size() : newline + 1;
        const QUrl before = head.current();
        step = head.take(input.mid(at, end - at));
        at = end;
        check(head.status() >= 0 && head.status() <= 999);
        check(head.redirects() <= kMaxRedirects);
        check(marlix::isFetchedAddress(head.current()));
        if (step == HttpAnswerHead::Step::redirected)
            check(!(isHttps(before) && !isHttps(head.current())));
        else
            check(head.current() == before);
    }
    if (step == HttpAnswerHead::Step::refused) {
        check(!head.failure().isEmpty() && !head.isFile());
        check(!head.failure().contains(kPassword) && !head.failure().contains(kSignature));
        check(head.take("HTTP/1.1 200 OK\r\n") == HttpAnswerHead::Step::refused);
        return 0;
    }
    check(head.failure().isEmpty());
    if (step != HttpAnswerHead::Step::file)
        return 0;
    check(head.isFile() && head.status() >= 200 && head.status() <= 203);
    check(head.coding() != HttpAnswerHead::Coding::other);
    // Trailers of a chunked body are taken and decide nothing.
    check(head.take("X-Trailer: yes\r\n") == HttpAnswerHead::Step::more);
    if (head.coding() == HttpAnswerHead::Coding::identity)
        return 0;

    const QByteArray body = input.mid(at);
    const Decoded whole = decode(head.coding(), body, qMax<qsizetype>(1, body.size()));
    for (const qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(64), qsizetype(4096)}) {
        const Decoded pieces = decode(head.coding(), body, piece);
        check(pieces.capped == whole.capped);
        if (whole.capped)
            continue;
        check(pieces.ok == whole.ok && pieces.damaged == whole.damaged);
        check(pieces.bytes == whole.bytes && pieces.complete == whole.complete);
    }
    return 0;
}
