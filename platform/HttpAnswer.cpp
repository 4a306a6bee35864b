/*
 * Reads the heads of one GET's answers line by line until one is accepted as the file's, then
 * inflates a compressed body piece by piece. Header lines only gather values in take();
 * headEnded() judges them together at the empty line, so the order of headers within a head does
 * not matter. A refusal is final, while a redirect moves the current address on and waits for the
 * next head. The coding settled there is what a body decoder is built with, and the decoder keeps
 * its zlib state from one feed to the next.
 */
#include "platform/HttpAnswer.h"

#include "platform/ShownAddress.h"

#include <algorithm>
#include <utility>

namespace marlix {

namespace {

bool isHttps(const QUrl& url) { return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0; }

// Only a single coding is recognised: a list such as "gzip, deflate" matches none of the names and
// becomes other, which headEnded() refuses.
HttpAnswerHead::Coding codingOf(const QByteArray& header)
{
    const QByteArray value = header.trimmed().toLower();
    if (value.isEmpty() || value == "identity")
        return HttpAnswerHead::Coding::identity;
    if (value == "gzip" || value == "x-gzip")
        return HttpAnswerHead::Coding::gzip;
    if (value == "deflate")
        return HttpAnswerHead::Coding::deflate;
    return HttpAnswerHead::Coding::other;
}

} // namespace

bool isFetchedAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty();
}

// Latin-1 turns each byte into exactly one character, so no byte sequence can fail to decode. A
// text of 200 bytes comes out as 80 characters and "...".
QString quotedAnswerText(const QByteArray& text)
{
    QString out = QString::fromLatin1(text.left(80));
    for (QChar& c : out)
        if (!c.isPrint())
            c = QLatin1Char('?');
    return text.size() > 80 ? out + QStringLiteral("...") : out;
}

// ---- HttpAnswerHead ----

HttpAnswerHead::HttpAnswerHead(const QUrl& first, int maxRedirects, qint64 maxHeadBytes)
    : current_(first), maxRedirects_(maxRedirects), maxHeadBytes_(maxHeadBytes)
{
}

// Keeps the first reason, and returns the step so that a check can refuse and leave in one
// statement.
HttpAnswerHead::Step HttpAnswerHead::refuse(const QString& why)
{
    if (failure_.isEmpty())
        failure_ = why;
    return Step::refused;
}

HttpAnswerHead::Step HttpAnswerHead::take(const QByteArray& raw)
{
    if (!failure_.isEmpty())
        return Step::refused;
    if ((headBytes_ += raw.size()) > maxHeadBytes_)
        return refuse(QStringLiteral("the answer from %1 has a head larger than %2 bytes").arg(shownAddress(current_)).arg(maxHeadBytes_));
    QByteArray line = raw;
    // Without its line end, the line that closes a head is empty, which is what the test further
    // down looks for.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (!inHead_) {
        if (file_)
            return Step::more;  // trailers of a chunked body
        if (!line.startsWith("HTTP/"))
            return Step::more;
        // A status line: a new answer (interim, a redirect's, or the file's).
        inHead_ = true;
        // "HTTP/1.1 200 OK" leaves "200 OK" and "HTTP/2 200" leaves "200"; a line without a space
        // leaves nothing and is refused.
        const qsizetype space = line.indexOf(' ');
        const QByteArray rest = space < 0 ? QByteArray() : line.mid(space + 1);
        // Three digits, then the end or a space: "-07" read as -7 and "2000" as 200.
        const bool threeDigits = rest.size() >= 3 && std::all_of(rest.begin(), rest.begin() + 3, [](char c) { return c >= '0' && c <= '9'; })
                                 && (rest.size() == 3 || rest[3] == ' ');
        if (!threeDigits)
            return refuse(QStringLiteral("the answer from %1 cannot be read: a status line without a three-digit status (\"%2\")")
                              .arg(shownAddress(current_), quotedAnswerText(line)));
        answerStatus_ = rest.left(3).toInt();
        reasonPhrase_ = rest.mid(4).trimmed();
        // Cleared for each status line, so that a Location or length from an interim or redirect
        // head cannot count for the answer after it.
        location_.clear();
        length_.clear();
        lengthHeaders_ = 0;
        transferCoding_.clear();
        contentCoding_.clear();
        contentCodingHeaders_ = 0;
        return Step::more;
    }
    if (line.isEmpty())
        return headEnded();
    // A line without a colon gets an empty name, matches no header and is passed over, though its
    // bytes have been counted.
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = colon < 0 ? QByteArray() : line.left(colon).trimmed().toLower();
    const QByteArray value = colon < 0 ? QByteArray() : line.mid(colon + 1).trimmed();
    if (name == "location") {
        location_ = value;
    } else if (name == "content-length") {
        // Which of two lengths would count is each reader's own choice: neither does; and
        // libcurl reads "5x" as 5.
        if (lengthHeaders_++ > 0 && value != length_)
            return refuse(QStringLiteral("the answer from %1 has two lengths").arg(shownAddress(current_)));
        // The empty value needs its own test, since all_of is true for an empty range. A sign is
        // refused too: "+5" is not all digits.
        if (value.isEmpty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return refuse(QStringLiteral("the answer from %1 has a length that cannot be read (\"%2\")")
                              .arg(shownAddress(current_), quotedAnswerText(value)));
        length_ = value;
    } else if (name == "transfer-encoding") {
        // Repeated headers are joined: "gzip" then "chunked" gives "gzip,chunked", which
        // headEnded() refuses because it accepts "chunked" alone.
        transferCoding_ += (transferCoding_.isEmpty() ? "" : ",") + value.toLower();
    } else if (name == "content-encoding") {
        ++contentCodingHeaders_;
        contentCoding_ = value;
    }
    return Step::more;
}

HttpAnswerHead::Step HttpAnswerHead::headEnded()
{
    inHead_ = false;
    const int s = answerStatus_;
    // 101 is left out because no further HTTP answer would follow it; it falls through to the
    // status range check below and is refused.
    if (s >= 100 && s <= 199 && s != 101)
        return Step::more;  // an interim answer: the answer itself follows
    status_ = s;
    const QString address = shownAddress(current_);
    if (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) {
        if (location_.isEmpty())
            return refuse(QStringLiteral("%1 answered %2 without a Location to go to").arg(address).arg(s));
        const QUrl next = current_.resolved(QUrl::fromEncoded(location_));
        if (!isFetchedAddress(next))
            return refuse(QStringLiteral("%1 redirected to an address that is not fetched (\"%2\")")
                              .arg(address, quotedAnswerText(shownAddress(QString::fromLatin1(location_)).toLatin1())));
        // Never from https to http: what was asked for over TLS is not fetched in the clear.
        if (isHttps(current_) && !isHttps(next))
            return refuse(QStringLiteral("%1 redirected from https to %2: refused").arg(address, shownAddress(next)));
        // Tested before counting: with a maximum of 2, the third redirect is refused; with 0, the
        // first.
        if (redirects_ >= maxRedirects_)
            return refuse(QStringLiteral("%1 redirected more than %2 times").arg(address).arg(maxRedirects_));
        ++redirects_;
        // libcurl follows it; what is fetched from here on is the new address.
        current_ = next;
        headBytes_ = 0;
        return Step::redirected;
    }
    const QString statusText = QStringLiteral("%1 answered with HTTP status %2").arg(address).arg(s)
        + (reasonPhrase_.isEmpty() ? QString() : QLatin1Char(' ') + quotedAnswerText(reasonPhrase_));
    if (s == 204 || s == 205)
        return refuse(statusText + QStringLiteral(": no body where a file was asked for"));
    // No range is ever asked for: a part is not the file.
    if (s == 206)
        return refuse(statusText + QStringLiteral(": a part where the whole file was asked for"));
    if (s < 200 || s > 203)
        return refuse(statusText);
    if (!transferCoding_.isEmpty()) {
        if (transferCoding_ != "chunked")
            return refuse(QStringLiteral("%1 answered in a transfer coding that was not asked for (%2)")
                              .arg(address, quotedAnswerText(transferCoding_)));
        // Both framings at once: which one ends the body is each reader's own choice.
        if (lengthHeaders_ > 0)
            return refuse(QStringLiteral("the answer from %1 has both a length and chunks").arg(address));
    }
    // Only the last Content-Encoding value is kept, so a repeated header is refused by its count,
    // even if both values agree.
    coding_ = contentCodingHeaders_ > 1 ? Coding::other : codingOf(contentCoding_);
    if (coding_ == Coding::other)
        return refuse(QStringLiteral("%1 answered in an encoding that was not asked for (%2)").arg(address, quotedAnswerText(contentCoding_)));
    file_ = true;
    return Step::file;
}

// ---- HttpBodyDecoder ----

HttpBodyDecoder::HttpBodyDecoder(HttpAnswerHead::Coding coding) : coding_(coding), buffer_(64 * 1024) {}

HttpBodyDecoder::~HttpBodyDecoder()
{
    if (ready_)
        inflateEnd(&z_);
}

bool HttpBodyDecoder::feed(const QByteArray& in, const Sink& sink, QString& why)
{
    // Declared outside the block below because next_in points into its bytes for the whole loop.
    QByteArray start;
    const QByteArray* input = &in;
    if (!ready_) {
        // Deflate's two kinds are told apart by zlib's two-byte header.
        head_ += in;
        if (coding_ == HttpAnswerHead::Coding::deflate && head_.size() < 2)
            return true;
        if (head_.isEmpty())
            return true;
        const unsigned b0 = uchar(head_[0]), b1 = head_.size() > 1 ? uchar(head_[1]) : 0u;
        // The low four bits name the method and the two bytes, read as one big-endian number,
        // divide by 31. For 0x78 0x9c the nibble is 8 and 30876 is 31 times 996.
        const bool zlibHeader = (b0 & 0x0f) == Z_DEFLATED && (b0 * 256u + b1) % 31u == 0;
        // Adding 32 has zlib detect a gzip or zlib header itself; a negative value means raw
        // deflate with no header or checksum.
        const int windowBits = coding_ == HttpAnswerHead::Coding::gzip ? MAX_WBITS + 32 : zlibHeader ? MAX_WBITS : -MAX_WBITS;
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
        // Checked at the top so that bytes after a stream's end are noticed whether they come in
        // this piece or a later one. With no input left, ended_ stays true, which complete()
        // relies on.
        if (ended_) {
            if (z_.avail_in == 0)
                return true;
            if (coding_ != HttpAnswerHead::Coding::gzip) {
                why = QStringLiteral("data after the end of the compressed body");
                return false;
            }
            // Starts the next gzip member with the same window setting; next_in and avail_in are
            // untouched, so reading goes on right after the last member.
            inflateReset(&z_);
            ended_ = false;
        }
        z_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
        z_.avail_out = uInt(buffer_.size());
        const int rc = inflate(&z_, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(buffer_.size()) - qsizetype(z_.avail_out);
        // Output goes out before rc is looked at, since the call that reports the stream's end can
        // also have produced its last bytes.
        if (produced > 0 && !sink(buffer_.data(), produced))
            return false;
        if (rc == Z_STREAM_END) {
            ended_ = true;
            continue;
        }
        // No progress was possible for want of input, as when the previous turn filled the buffer
        // exactly. The stream simply waits for the next feed.
        if (rc == Z_BUF_ERROR && z_.avail_in == 0)
            return true;
        if (rc != Z_OK) {
            why = z_.msg ? QString::fromLatin1(z_.msg) : QStringLiteral("zlib error %1").arg(rc);
            return false;
        }
        // A full output buffer may mean zlib still holds decoded bytes, so the loop runs again
        // even with no input left.
        if (z_.avail_in == 0 && z_.avail_out != 0)
            return true;
    }
}

} // namespace marlix
