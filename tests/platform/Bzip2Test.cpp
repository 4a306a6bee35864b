/*
 * Compresses generated data with libbz2 itself and checks that Bzip2 restores it, from memory and
 * from file to file. Input may hold several streams in a row, whose contents are joined. On
 * failure the result must be as it was before the call: the output array keeps its value, an
 * existing target file keeps its contents and a new one is not created.
 */
#include "platform/Bzip2.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <bzlib.h>

namespace bzip2_test {

using namespace marlix;

namespace {

// Makes one complete bzip2 stream; the tests join several of these to form longer input.
QByteArray compress(const QByteArray& in)
{
    // Room for the worst case, as data that does not compress grows slightly: 300000 bytes get
    // 300000 + 3000 + 700 = 303700.
    unsigned int size = unsigned(in.size() + in.size() / 100 + 700);
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    // The C interface takes a non-const source but does not change it. Block size 1 means blocks
    // of 100 kB, so the larger samples span several blocks.
    const int rc = BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(in.constData()),
                                            unsigned(in.size()), 1, 0, 0);
    EXPECT_EQ(rc, BZ_OK);
    // The call has replaced the capacity in size with the number of bytes written.
    out.resize(qsizetype(size));
    return out;
}

// Text with some noise, large enough to span several of the decoder's output buffers.
QByteArray sample(qsizetype size, quint32 seed)
{
    // A fixed seed gives the same sample on every run, so a failure can be repeated.
    QRandomGenerator rng(seed);
    QByteArray s;
    while (s.size() < size)
        s += "line " + QByteArray::number(s.size()) + " " + QByteArray::number(rng.generate()) + "\n";
    // The loop adds whole lines and may overshoot; this cuts the text to the exact size asked for.
    s.resize(size);
    return s;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

} // namespace

TEST(Bzip2, DecompressesSingleAndConcatenatedStreams)
{
    const QByteArray a = sample(300000, 1), b = sample(1000, 2);
    QByteArray out;
    QString error;
    ASSERT_TRUE(Bzip2::decompress(compress(a), out, &error)) << error.toStdString();
    EXPECT_EQ(out, a);
    // bzip2 of several files concatenated (as pbzip2 writes) is one file.
    ASSERT_TRUE(Bzip2::decompress(compress(a) + compress(b) + compress(QByteArray()), out, &error))
        << error.toStdString();
    // The result replaces what the first call left in out, and the empty third stream adds
    // nothing.
    EXPECT_EQ(out, a + b);
}

TEST(Bzip2, DamagedInputIsAnError)
{
    const QByteArray good = compress(sample(50000, 3));
    QByteArray flipped = good;
    // XOR with 0x55 inverts four bits, so the byte is sure to change whatever it was. The middle
    // of the data lies well past the four-byte stream header.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);
    const struct {
        const char* name;
        QByteArray data;
        const char* reason;
        // Only the last case sets its own limit: 40000 bytes, less than the 50000 that the sample
        // unpacks to.
        qint64 limit;
    } cases[] = {
        {"empty", QByteArray(), "no bzip2 data", Bzip2::defaultMemoryLimit},
        {"not bzip2", "plain text, not compressed", "not bzip2", Bzip2::defaultMemoryLimit},
        {"truncated", good.left(good.size() - 10), "truncated", Bzip2::defaultMemoryLimit},
        {"header only", good.left(4), "truncated", Bzip2::defaultMemoryLimit},
        {"byte flipped", flipped, "damaged", Bzip2::defaultMemoryLimit},
        {"garbage after the stream", good + "junk", "after the end", Bzip2::defaultMemoryLimit},
        {"second stream truncated", good + good.left(100), "truncated", Bzip2::defaultMemoryLimit},
        {"over the limit", good, "limit", 40000},
    };
    for (const auto& c : cases) {
        // The marker must survive every failure, also where a complete first stream was decoded
        // before the fault was met.
        QByteArray out = "untouched";
        QString error;
        EXPECT_FALSE(Bzip2::decompress(c.data, out, &error, c.limit)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << error.toStdString();
        EXPECT_EQ(out, "untouched") << c.name;
    }
}

TEST(Bzip2, FileIsWrittenWholeOrNotAtAll)
{
    QTemporaryDir dir;
    // Noise does not compress: more than one of the decoder's 1 MiB input reads.
    QByteArray data(1200000, Qt::Uninitialized);
    // The generator fills 32-bit words, and 1200000 divides evenly into 300000 of them, so no byte
    // stays uninitialized.
    QRandomGenerator(4).fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    const QByteArray packed = compress(data) + compress("tail");
    writeAll(dir.filePath("in.bz2"), packed);
    QString error;
    ASSERT_TRUE(Bzip2::decompressFile(dir.filePath("in.bz2"), dir.filePath("out"), &error)) << error.toStdString();
    EXPECT_EQ(readAll(dir.filePath("out")), data + "tail");

    // A damaged file over an existing target: the target keeps its old contents, no leftovers.
    writeAll(dir.filePath("bad.bz2"), packed.left(packed.size() - 100));
    // The cut is near the end of the input, so most of the output can already have been produced
    // when the fault shows; none of it may reach the target.
    EXPECT_FALSE(Bzip2::decompressFile(dir.filePath("bad.bz2"), dir.filePath("out"), &error));
    EXPECT_TRUE(error.contains("bad.bz2") && error.contains("truncated")) << error.toStdString();
    EXPECT_EQ(readAll(dir.filePath("out")), data + "tail");
    EXPECT_FALSE(Bzip2::decompressFile(dir.filePath("in.bz2"), dir.filePath("new"), &error, 1000));
    EXPECT_TRUE(error.contains("limit")) << error.toStdString();
    // Hidden files are listed too, so a temporary output file left beside the target would be
    // seen, and "new" must be absent.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"bad.bz2", "in.bz2", "out"}));

    EXPECT_FALSE(Bzip2::decompressFile(dir.filePath("missing.bz2"), dir.filePath("x"), &error));
    EXPECT_TRUE(error.contains("cannot open")) << error.toStdString();
}

} // namespace bzip2_test
