// The binary writer: what it writes reads back (by us and by plistutil) to the same tree, it
// refuses what the XML writer refuses plus dates the binary form cannot hold, and a refused or
// failed write leaves the old file as it was.

#include "platform/Process.h"
#include "platform/PropertyList.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QPoint>
#include <QTemporaryDir>
#include <QTimeZone>

#include <limits>

namespace marlix {
namespace {

// A file that cannot be opened gives the same empty array as an empty file, so callers compare
// with content known not to be empty.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Covers both ends of the signed 64-bit range, an empty key and empty containers. The plain ints 7
// and 1 may come back as qint64: QVariant's == compares numbers by value, so equality still holds.
// The data entry states its length because its first byte is NUL, where a bare literal would end.
QVariantMap binarySample()
{
    return QVariantMap{
        {"true", true},
        {"false", false},
        {"negative", qint64(-42)},
        {"max", std::numeric_limits<qint64>::max()},
        {"min", std::numeric_limits<qint64>::min()},
        {"int", 7},
        {"real", -1.25e-7},
        {"text", QString::fromUtf8("Ærø ⚓ <&> \"q\"")},
        {"", QString()},
        {"data", QByteArray("\x00\xff\x01", 3)},
        {"date", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58), Qt::UTC)},
        {"list", QVariantList{1, QStringLiteral("two"), QVariantList{}, QVariantMap{}}},
        {"nested", QVariantMap{{"y", 1.5}, {"x", -170.25}}},
    };
}

TEST(PropertyListBinaryWrite, RoundTripsThroughUsAndPlistutil)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.plist");
    const QVariantMap value = binarySample();
    QString error;
    ASSERT_TRUE(PropertyList::writeBinaryFile(path, value, &error)) << error.toStdString();
    ASSERT_TRUE(fileBytes(path).startsWith("bplist00"));

    QVariant back;
    ASSERT_TRUE(PropertyList::readFile(path, back, &error)) << error.toStdString();
    EXPECT_EQ(back.toMap(), value);

    const QString plistutil = Process::findExecutable("plistutil");
    // Our own round trip is already checked here, so without the tool only the peer half is lost.
    // In CI that is a failure, so the gap cannot go unnoticed.
    if (plistutil.isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "plistutil is missing (libplist-utils)";
        GTEST_SKIP() << "plistutil is missing (libplist-utils)";
    }
    const QString xml = dir.filePath("peer.xml");
    // The peer decodes our binary and our XML reader loads its result, so a mistake shared by our
    // binary writer and reader still shows.
    const ProcessResult r = Process::run(plistutil, {"-i", path, "-o", xml, "-f", "xml"});
    ASSERT_TRUE(r.ok()) << r.errorOutput.toStdString();
    ASSERT_TRUE(PropertyList::readFile(xml, back, &error)) << error.toStdString();
    EXPECT_EQ(back.toMap(), value);
}

TEST(PropertyListBinaryWrite, RefusesWhatHasNoBinaryFormAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.plist");
    ASSERT_TRUE(PropertyList::writeBinaryFile(path, QVariantMap{{"old", 1}}));
    const QByteArray old = fileBytes(path);

    struct Case {
        const char* what;
        QVariant value;
    };
    // The quint64 maximum is 2^64 - 1, past the qint64 maximum of 2^63 - 1. The NUL key is built
    // from a QChar because a literal would stop at the NUL.
    const Case cases[] = {
        {"a control character", QVariantMap{{"k", QStringLiteral("a\x01")}}},
        {"a NUL in a key", QVariantMap{{QString(QChar(0)) + "k", 1}}},
        {"an integer above the signed range", QVariantMap{{"k", std::numeric_limits<quint64>::max()}}},
        {"a type without a plist form", QVariantMap{{"k", QPoint(1, 2)}}},
        {"a date after 2069", QVariantMap{{"k", QDateTime(QDate(2070, 1, 1), QTime(0, 0), Qt::UTC)}}},
        {"a date before 1933", QVariantMap{{"k", QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC)}}},
        {"an invalid date", QVariantMap{{"k", QDateTime()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each case, so a message left by an earlier refusal cannot satisfy the check.
        QString error;
        EXPECT_FALSE(PropertyList::writeBinaryFile(path, c.value, &error));
        EXPECT_TRUE(error.startsWith(path)) << error.toStdString();
        EXPECT_EQ(fileBytes(path), old);
    }
    // A folder that cannot be written: nothing half-made beside it either.
    EXPECT_FALSE(PropertyList::writeBinaryFile(dir.filePath("keep.plist/inside"), QVariantMap{{"a", 1}}));
    // keep.plist is a regular file, so nothing can be created beneath it, even by root; the
    // refused write must not have replaced it with a folder.
    EXPECT_EQ(fileBytes(path), old);
}

} // namespace
} // namespace marlix
