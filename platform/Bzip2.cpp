/*
 * Decompresses bzip2 data, from memory or from a file, through one decoder that is fed input in
 * pieces. Output leaves it through a callback in blocks of up to 64 KiB, and a last empty piece
 * asks whether the input stopped at the end of a stream. That last call is required, because
 * truncation shows only there. Both entry points hand over their result after it: one moves a
 * local buffer out, the other commits an AtomicFile.
 */
#include "platform/Bzip2.h"

#include "platform/AtomicFile.h"

#include <QFile>

#include <bzlib.h>

#include <cstring>
#include <functional>

namespace marlix {

namespace {

// Decodes a sequence of bzip2 streams fed in pieces. Output goes to `sink`, which returns
// false to stop (a failed write).
class Decoder {
public:
    using Sink = std::function<bool(const char*, qint64)>;

    Decoder(qint64 maxBytes, Sink sink) : maxBytes_(maxBytes), sink_(std::move(sink)) {}
    ~Decoder() { end(); }
    // A copy would share the libbz2 state behind stream_, and both destructors would free it.
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Feeds the next piece of input (an empty piece is the end of input). After the end of
    // one stream only another stream may follow; libbz2 checks its magic.
    bool feed(const char* data, qint64 size)
    {
        if (size == 0)
            return finish();
        qint64 offset = 0;
        // One piece may hold the end of a stream and the start of the next. If a stream ends at
        // byte 60 of 100, consume() returns 60 and the next round starts a new decoder on the
        // other 40. A stream that goes on past the piece stays active for the next feed().
        while (offset < size) {
            if (!active_ && !startStream())
                return false;
            stream_.next_in = const_cast<char*>(data + offset);
            // avail_in is an unsigned int, so a large buffer is handed over in slices of at most 1
            // MiB.
            stream_.avail_in = unsigned(std::min<qint64>(size - offset, 1 << 20));
            const qint64 used = consume();
            if (used < 0)
                return false;
            offset += used;
        }
        return true;
    }

    QString error;

private:
    bool startStream()
    {
        // Null allocator pointers make libbz2 use malloc and free. This also wipes the input
        // fields, so feed() must set them after this call.
        std::memset(&stream_, 0, sizeof stream_);
        if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK)
            return fail(QStringLiteral("cannot start the bzip2 decoder"));
        active_ = true;
        return true;
    }

    void end()
    {
        if (active_)
            BZ2_bzDecompressEnd(&stream_);
        active_ = false;
    }

    // Runs the decoder over the current input; returns the input bytes used, or -1.
    qint64 consume()
    {
        const unsigned before = stream_.avail_in;
        char out[1 << 16];
        while (true) {
            stream_.next_out = out;
            stream_.avail_out = sizeof out;
            const int rc = BZ2_bzDecompress(&stream_);
            const qint64 n = qint64(sizeof out - stream_.avail_out);
            if (n > 0) {
                // The total runs over all streams and is checked before the block is stored. With
                // a limit of 100000, a first block of 65536 passes and a second full one is
                // refused at 131072.
                if (produced_ + n > maxBytes_)
                    return failed(QStringLiteral("the data is larger than the limit of %1 bytes").arg(maxBytes_));
                produced_ += n;
                if (!sink_(out, n))
                    return failed(QStringLiteral("cannot store the output"));
            }
            if (rc == BZ_STREAM_END) {
                ++streams_;
                // Frees the decoder but leaves avail_in as it was, so the bytes used can still be
                // computed below. What is left over belongs to the next stream.
                end();
                return qint64(before - stream_.avail_in);
            }
            // After a complete stream, a wrong magic means stray bytes behind good data rather
            // than a file of another type.
            if (rc == BZ_DATA_ERROR_MAGIC && streams_ > 0)
                return failed(QStringLiteral("damaged data after the end of a bzip2 stream"));
            if (rc != BZ_OK)
                return failed(reason(rc));
            // Input used up is not enough to stop: a full output block may mean that more output
            // is waiting inside the decoder, so it is called again until it leaves room.
            if (stream_.avail_in == 0 && stream_.avail_out != 0)
                return qint64(before);
        }
    }

    bool finish()
    {
        // A decoder still active at the end of input has not seen its stream's end mark.
        if (active_)
            return fail(QStringLiteral("truncated bzip2 data"));
        if (streams_ == 0)
            return fail(QStringLiteral("no bzip2 data"));
        return true;
    }

    static QString reason(int rc)
    {
        switch (rc) {
        case BZ_DATA_ERROR_MAGIC: return QStringLiteral("not bzip2 data");
        case BZ_DATA_ERROR: return QStringLiteral("damaged bzip2 data");
        case BZ_MEM_ERROR: return QStringLiteral("out of memory");
        default: return QStringLiteral("bzip2 error %1").arg(rc);
        }
    }

    qint64 failed(const QString& why)
    {
        fail(why);
        return -1;
    }
    bool fail(const QString& why)
    {
        // The first reason is kept.
        if (error.isEmpty())
            error = why;
        return false;
    }

    bz_stream stream_ {};
    bool active_ = false;
    int streams_ = 0;
    qint64 produced_ = 0;
    const qint64 maxBytes_;
    Sink sink_;
};

// Returns false so that a caller can report and fail in one statement.
bool setError(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

bool Bzip2::decompress(const QByteArray& in, QByteArray& out, QString* error, qint64 maxBytes)
{
    QByteArray result;
    Decoder decoder(maxBytes, [&](const char* p, qint64 n) {
        result.append(p, qsizetype(n));
        return true;
    });
    // The second call marks the end of input. An empty `in` already fails in the first, as "no
    // bzip2 data".
    if (!decoder.feed(in.constData(), in.size()) || !decoder.feed(nullptr, 0))
        return setError(error, decoder.error);
    out = std::move(result);
    return true;
}

bool Bzip2::decompressFile(const QString& inPath, const QString& outPath, QString* error, qint64 maxBytes)
{
    QFile in(inPath);
    if (!in.open(QIODevice::ReadOnly))
        return setError(error, QStringLiteral("%1: cannot open: %2").arg(inPath, in.errorString()));
    // A private temporary file beside the target, renamed over it once whole.
    AtomicFile out;
    if (!out.create(QFile::encodeName(outPath).toStdString()))
        return setError(error, QString::fromStdString(out.error()));
    Decoder decoder(maxBytes, [&](const char* p, qint64 n) { return out.write(p, std::size_t(n)); });
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (true) {
        // At the end of the file this gives 0, and that empty piece still goes through feed()
        // before the loop ends, which runs the truncation check.
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            out.discard();
            return setError(error, QStringLiteral("%1: read error: %2").arg(inPath, in.errorString()));
        }
        if (!decoder.feed(buffer.constData(), n)) {
            // This text must match the one consume() sets when the sink refuses a block; the
            // useful reason, such as a full disk, is then in the AtomicFile.
            const QString why = decoder.error == QLatin1String("cannot store the output")
                ? QString::fromStdString(out.error())
                : QStringLiteral("%1: %2").arg(inPath, decoder.error);
            out.discard();
            return setError(error, why);
        }
        if (n == 0)
            break;
    }
    // Reached only once the decoder has accepted the whole input, so damaged data does not replace
    // the target.
    if (!out.commit())
        return setError(error, QString::fromStdString(out.error()));
    return true;
}

} // namespace marlix
