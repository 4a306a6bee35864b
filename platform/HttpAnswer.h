#pragma once
// What the download layer still reads of an HTTP answer itself, beside libcurl (HttpDownload):
// the heads of the answers to one GET, as libcurl hands them over line by line (interim answers,
// redirects, the file's answer), with the checks that decide whether a head is the file's, and
// the decoding of a gzip or deflate body. Neither touches the network, so both are fuzzed
// (tests/fuzz/fuzz_http_answer.cpp) over the hostile answers of the download tests.
//
// Every reason names the address being fetched as shownAddress writes it (no user, query or
// fragment).

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

#include <zlib.h>

namespace marlix {

// Only http and https addresses with a host are fetched: a "file:" or other address from a
// downloaded catalog must not read local files.
bool isFetchedAddress(const QUrl& url);

// A text of the server's shown in a reason: printable, and not a page of it.
QString quotedAnswerText(const QByteArray& text);

// The heads of one transfer's answers, line by line. After a redirect the answer that follows is
// the redirect target's; libcurl follows it, this object says where that is and checks it.
class HttpAnswerHead {
public:
    enum class Coding { identity, gzip, deflate, other };
    enum class Step {
        more,        // taken; nothing decided
        redirected,  // a redirect to current(): its answer follows
        file,        // the file's head has ended: its body follows (coding())
        refused,     // failure() says why; the transfer ends
    };

    // More than `maxRedirects` redirects are refused, and so are heads longer than `maxHeadBytes`
    // (the heads of one address's answers and the trailers after them; a redirect target's
    // count apart).
    HttpAnswerHead(const QUrl& first, int maxRedirects, qint64 maxHeadBytes);

    // One line as libcurl's header callback hands it over (its CR and LF included or not): a
    // status line, a header line, the empty line that ends a head, a trailer of a chunked body.
    Step take(const QByteArray& line);

    // The address fetched now: the first, or the last redirect's target.
    const QUrl& current() const { return current_; }
    // The status of the last answer whose head ended (interim answers aside); 0 before.
    int status() const { return status_; }
    // True once the file's head has been taken: what comes next is its body.
    bool isFile() const { return file_; }
    Coding coding() const { return coding_; }
    int redirects() const { return redirects_; }
    const QString& failure() const { return failure_; }

private:
    Step refuse(const QString& why);
    Step headEnded();

    QUrl current_;
    int maxRedirects_;
    qint64 maxHeadBytes_;
    int redirects_ = 0;
    qint64 headBytes_ = 0;
    bool inHead_ = false;
    bool file_ = false;
    int status_ = 0;
    // Of the head being read.
    int answerStatus_ = 0;
    QByteArray reasonPhrase_;
    QByteArray location_;
    int lengthHeaders_ = 0;
    QByteArray length_;
    QByteArray transferCoding_;
    QByteArray contentCoding_;
    int contentCodingHeaders_ = 0;
    Coding coding_ = Coding::identity;
    QString failure_;
};

// A compressed body decoded as it arrives, in pieces of at most 64 KiB, so that a small answer
// that inflates to gigabytes is stopped at the cap rather than held. gzip may hold several
// members in a row (as gzip writes one per file); "deflate" is zlib's format, or raw deflate from
// servers that read the standard differently (told apart by zlib's two-byte header).
class HttpBodyDecoder {
public:
    // Takes a decoded piece; false refuses it (and ends the decoding).
    using Sink = std::function<bool(const char* data, qsizetype size)>;

    explicit HttpBodyDecoder(HttpAnswerHead::Coding coding);
    ~HttpBodyDecoder();
    HttpBodyDecoder(const HttpBodyDecoder&) = delete;
    HttpBodyDecoder& operator=(const HttpBodyDecoder&) = delete;

    // Hands what `in` decodes to to `sink`. False with `why` for data that is not of the coding;
    // false with `why` empty when the sink refused a piece.
    bool feed(const QByteArray& in, const Sink& sink, QString& why);
    // Whether what was fed ended where a compressed stream does.
    bool complete() const { return ready_ && ended_; }

private:
    HttpAnswerHead::Coding coding_;
    z_stream z_{};
    bool ready_ = false;
    bool ended_ = false;
    QByteArray head_;
    std::vector<char> buffer_;
};

} // namespace marlix
