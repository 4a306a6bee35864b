#include "platform/Process.h"
#include "platform/PropertyList.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QTemporaryDir>
#include <QTimeZone>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <sys/resource.h>

namespace property_list_test {

using namespace marlix;

namespace {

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

QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// A value with every kind of node, nested; dates within what binary files can hold.
QVariantMap sampleValue()
{
    QVariantMap inner;
    inner.insert("when", utc(2023, 7, 14, 9, 30, 5));
    inner.insert("before2001", utc(1999, 12, 31, 23, 59, 59));
    inner.insert("bytes", QByteArray("\x00\x01\xff<&>", 6));
    inner.insert("empty bytes", QByteArray());
    QVariantMap m;
    m.insert("yes", true);
    m.insert("no", false);
    m.insert("zero", qint64(0));
    m.insert("one", qint64(1));  // must stay an integer, not become a bool
    m.insert("negative", qint64(-42));
    m.insert("max", std::numeric_limits<qint64>::max());
    m.insert("min", std::numeric_limits<qint64>::min());
    m.insert("real", 1.5);
    m.insert("whole real", 2.0);  // must stay a real
    m.insert("tenth", 0.1);
    m.insert("tiny", -1.25e-300);
    m.insert("text", QString::fromUtf8("a & b < c > d \"q\" 'a' \r\n\ttab ü €"));
    m.insert("empty text", QString());
    m.insert("key & <odd>", QString("x"));
    m.insert("list", QVariantList{qint64(1), QString("two"), QVariantList{}, QVariantMap{}, inner});
    m.insert("inner", inner);
    return m;
}

// QVariant's == compares numbers across types; a file must also keep the kinds apart.
void expectSameTree(const QVariant& expected, const QVariant& actual, const std::string& where = "root")
{
    ASSERT_EQ(expected.typeId(), actual.typeId()) << where << ": " << expected.typeName() << " vs "
                                                  << actual.typeName();
    if (expected.typeId() == QMetaType::QVariantMap) {
        const QVariantMap e = expected.toMap(), a = actual.toMap();
        ASSERT_EQ(e.keys(), a.keys()) << where;
        for (auto it = e.cbegin(); it != e.cend(); ++it)
            expectSameTree(it.value(), a.value(it.key()), where + "/" + it.key().toStdString());
    } else if (expected.typeId() == QMetaType::QVariantList) {
        const QVariantList e = expected.toList(), a = actual.toList();
        ASSERT_EQ(e.size(), a.size()) << where;
        for (qsizetype i = 0; i < e.size(); ++i)
            expectSameTree(e[i], a[i], where + "/" + std::to_string(i));
    } else if (expected.typeId() == QMetaType::QDateTime) {
        EXPECT_EQ(expected.toDateTime(), actual.toDateTime()) << where;
        EXPECT_EQ(actual.toDateTime().timeSpec(), Qt::UTC) << where;
    } else {
        EXPECT_EQ(expected, actual) << where;
    }
}

bool peerRequired() { return qEnvironmentVariable("CI") == QLatin1String("true"); }

} // namespace

TEST(PropertyList, XmlRoundTripKeepsKindsAndValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/dir/round.plist");  // missing folders are made
    const QVariantMap value = sampleValue();
    QString error;
    ASSERT_TRUE(PropertyList::writeFile(path, value, &error)) << error.toStdString();
    QVariant back;
    ASSERT_TRUE(PropertyList::readFile(path, back, &error)) << error.toStdString();
    expectSameTree(value, back);

    // Dates outside what binary files hold still travel through XML.
    const QVariantList far{utc(2100, 1, 1, 0, 0, 0), utc(1900, 6, 1, 12, 0, 0)};
    ASSERT_TRUE(PropertyList::fromData(PropertyList::toXml(far), back, &error)) << error.toStdString();
    expectSameTree(far, back);

    // Other Qt integer types, float, QStringList and QVariantHash are written as their plist kind.
    QVariant loose = QVariantHash{{"i", int(7)}, {"u", 9u}, {"f", 0.5f}, {"names", QStringList{"a", "b"}}};
    ASSERT_TRUE(PropertyList::fromData(PropertyList::toXml(loose), back, &error)) << error.toStdString();
    expectSameTree(QVariantMap{{"i", qint64(7)}, {"u", qint64(9)}, {"f", 0.5}, {"names", QVariantList{"a", "b"}}},
                   back);
}

TEST(PropertyList, ReadsBinaryMadeByPlistutil)
{
    const QString plistutil = Process::findExecutable("plistutil");
    if (plistutil.isEmpty()) {
        if (peerRequired())
            FAIL() << "plistutil is missing (libplist-utils)";
        GTEST_SKIP() << "plistutil is missing (libplist-utils)";
    }
    QTemporaryDir dir;
    const QString xml = dir.filePath("in.plist"), bin = dir.filePath("out.plist");
    const QVariantMap value = sampleValue();
    ASSERT_TRUE(PropertyList::writeFile(xml, value));
    const ProcessResult r = Process::run(plistutil, {"-i", xml, "-o", bin, "-f", "bin"});
    ASSERT_TRUE(r.ok()) << r.errorOutput.toStdString();
    ASSERT_TRUE(readAll(bin).startsWith("bplist00"));

    QVariant back;
    QString error;
    ASSERT_TRUE(PropertyList::readFile(bin, back, &error)) << error.toStdString();
    expectSameTree(value, back);

    // And the peer reads our XML to the same tree as we do: back to XML through it and in again.
    const QString xml2 = dir.filePath("again.plist");
    ASSERT_TRUE(Process::run(plistutil, {"-i", bin, "-o", xml2, "-f", "xml"}).ok());
    ASSERT_TRUE(PropertyList::readFile(xml2, back, &error)) << error.toStdString();
    // plistutil drops carriage returns from strings; everything else must match.
    QVariantMap expected = value;
    expected["text"] = expected["text"].toString().remove('\r');
    expectSameTree(expected, back);
}

namespace {

QByteArray xmlPlist(const char* body)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n") + body
        + "\n</plist>\n";
}

// A one-object binary property list: `object` at offset 8, then a one-byte offset table.
QByteArray binaryPlist(const QByteArray& object)
{
    QByteArray b("bplist00");
    b += object;
    const auto tableOffset = quint64(b.size());
    b += char(8);
    QByteArray trailer(32, '\0');
    trailer[6] = 1;   // offset size
    trailer[7] = 1;   // object reference size
    trailer[15] = 1;  // one object
    // top object 0
    for (int i = 0; i < 8; ++i)
        trailer[24 + i] = char(tableOffset >> (8 * (7 - i)));
    return b + trailer;
}

// Cuts libplist's pass into pieces of `bytes` for the scope.
class PieceBytes {
public:
    explicit PieceBytes(qsizetype bytes) { PropertyList::setCheckPieceBytes(bytes); }
    ~PieceBytes() { PropertyList::setCheckPieceBytes(qsizetype(256) << 10); }
};

QByteArray binaryDate(double secondsSince2001)
{
    quint64 bits;
    std::memcpy(&bits, &secondsSince2001, 8);
    QByteArray o(1, char(0x33));
    for (int i = 7; i >= 0; --i)
        o += char(bits >> (8 * i));
    return o;
}

} // namespace

TEST(PropertyList, BinaryDatesUseThe2001Epoch)
{
    QVariant v;
    QString error;
    ASSERT_TRUE(PropertyList::fromData(binaryPlist(binaryDate(86400.0 + 1.5)), v, &error)) << error.toStdString();
    EXPECT_EQ(v.toDateTime(), utc(2001, 1, 2, 0, 0, 1).addMSecs(500));
    ASSERT_TRUE(PropertyList::fromData(binaryPlist(binaryDate(-978307200.0)), v, &error));
    EXPECT_EQ(v.toDateTime(), utc(1970, 1, 1, 0, 0, 0));
}

TEST(PropertyList, MalformedInputIsRefusedWithAReason)
{
    const QByteArray goodBinary = binaryPlist(QByteArray("\x10\x05", 2));  // integer 5
    {
        QVariant v;
        ASSERT_TRUE(PropertyList::fromData(goodBinary, v));
        ASSERT_EQ(v, QVariant(qint64(5)));
    }
    QByteArray deep;
    for (int i = 0; i < 300; ++i)
        deep += "<array>";
    for (int i = 0; i < 300; ++i)
        deep += "</array>";

    const struct {
        const char* name;
        QByteArray data;
        const char* reason;  // a piece of the message
    } cases[] = {
        {"empty", QByteArray(), "empty"},
        {"plain text", "hello, world", "not a property list"},
        {"ascii plist", "{ a = 1; }", "not a property list"},
        {"unterminated xml", xmlPlist("<dict><key>a</key><string>x</string>"), "malformed XML"},
        {"wrong root", "<?xml version=\"1.0\"?><html><body/></html>", "not <plist>"},
        {"empty plist", xmlPlist(""), "empty"},
        {"two values", xmlPlist("<true/><false/>"), "more than one value"},
        {"unknown element", xmlPlist("<foo/>"), "unknown element <foo>"},
        {"integer with junk", xmlPlist("<integer>12abc</integer>"), "integer \"12abc\""},
        {"empty integer", xmlPlist("<integer></integer>"), "integer"},
        {"integer overflow", xmlPlist("<integer>9223372036854775808</integer>"), "out-of-range integer"},
        {"negative overflow", xmlPlist("<integer>-9223372036854775809</integer>"), "out-of-range integer"},
        {"real not a number", xmlPlist("<real>abc</real>"), "real \"abc\""},
        {"real overflow", xmlPlist("<real>1e999</real>"), "real"},
        {"real with comma", xmlPlist("<real>1,5</real>"), "real \"1,5\""},
        {"date garbage", xmlPlist("<date>yesterday</date>"), "date \"yesterday\""},
        {"date not in calendar", xmlPlist("<date>2001-02-30T00:00:00Z</date>"), "date"},
        {"date without zone", xmlPlist("<date>2001-02-03T00:00:00</date>"), "date"},
        {"bad base64", xmlPlist("<data>!!!!</data>"), "base64"},
        {"key without value", xmlPlist("<dict><key>a</key></dict>"), "key \"a\" has no value"},
        {"value without key", xmlPlist("<dict><string>a</string></dict>"), "<string> where a dictionary <key>"},
        {"element inside string", xmlPlist("<string>a<b/></string>"), "malformed XML"},
        {"text in array", xmlPlist("<array>loose</array>"), "unexpected text"},
        {"true with text", xmlPlist("<true>no</true>"), "holds text"},
        {"too deep", xmlPlist(deep.constData()), "nested deeper"},
        {"binary truncated", goodBinary.left(goodBinary.size() - 5), "damaged binary"},
        {"binary garbage", QByteArray("bplist00") + QByteArray(40, '\x7f'), "damaged binary"},
        {"binary date out of range", binaryPlist(binaryDate(1e12)), "date out of range"},
    };
    for (const auto& c : cases) {
        QVariant v = QString("untouched");
        QString error;
        EXPECT_FALSE(PropertyList::fromData(c.data, v, &error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << error.toStdString();
        EXPECT_EQ(v, QVariant(QString("untouched"))) << c.name;
    }

    // A file's error names the file.
    QTemporaryDir dir;
    writeAll(dir.filePath("bad.plist"), xmlPlist("<integer>x</integer>"));
    QVariant v;
    QString error;
    EXPECT_FALSE(PropertyList::readFile(dir.filePath("bad.plist"), v, &error));
    EXPECT_TRUE(error.contains("bad.plist")) << error.toStdString();
    EXPECT_FALSE(PropertyList::readFile(dir.filePath("missing.plist"), v, &error));
    EXPECT_TRUE(error.contains("cannot open")) << error.toStdString();
}

TEST(PropertyList, AcceptsWhatOtherWritersProduce)
{
    const struct {
        QByteArray data;
        QVariant expected;
    } cases[] = {
        {xmlPlist("<integer> 0x1F </integer>"), qint64(31)},
        {xmlPlist("<integer>-9223372036854775808</integer>"), std::numeric_limits<qint64>::min()},
        {xmlPlist("<real>+1.5e2</real>"), 150.0},
        {xmlPlist("<real>-infinity</real>"), -std::numeric_limits<double>::infinity()},
        {xmlPlist("<data>\n\tAAEC\n\tAw==\n</data>"), QByteArray("\x00\x01\x02\x03", 4)},
        {xmlPlist("<!-- note --><string><![CDATA[a<b]]></string>"), QString("a<b")},
        {xmlPlist("<dict><key>k</key><integer>1</integer><key>k</key><integer>2</integer></dict>"),
         QVariantMap{{"k", qint64(2)}}},
        {"\xEF\xBB\xBF" + xmlPlist("<string/>"), QString("")},
    };
    for (const auto& c : cases) {
        QVariant v;
        QString error;
        EXPECT_TRUE(PropertyList::fromData(c.data, v, &error)) << c.data.toStdString() << ": "
                                                                << error.toStdString();
        expectSameTree(c.expected, v, c.data.toStdString());
    }
}

TEST(PropertyList, ValuesWithoutAPlistFormAreNotWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.plist");
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{"a", qint64(1)}}));
    const QByteArray before = readAll(path);

    // The error names where the value sits.
    const struct {
        const char* name;
        QVariant value;
        const char* where;
    } cases[] = {
        {"invalid", QVariant(), "the value has"},
        {"point", QVariantMap{{"p", QPoint(1, 2)}}, "the value[\"p\"] has"},
        {"control character", QVariantList{QString("bell\a")}, "the value[0]: text"},
        {"huge unsigned", QVariantMap{{"n", quint64(1) << 63}}, "the value[\"n\"]: integer"},
        {"invalid date", QVariantMap{{"d", QDateTime()}}, "the value[\"d\"]: date"},
        {"deep in a list", QVariantMap{{"k", QVariantList{1, QVariantMap{{"x", QPoint()}}}}},
         "the value[\"k\"][1][\"x\"] has"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(PropertyList::writeFile(path, c.value, &error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.where))) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(PropertyList::toXml(c.value).isEmpty()) << c.name;
    }
    EXPECT_EQ(readAll(path), before);
}

TEST(PropertyList, FailedSaveLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.plist");
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{"a", qint64(1)}}));
    const QByteArray before = readAll(path);

    // A file-size limit makes the write itself fail part-way (permissions do not stop root).
    QVariantList big;
    for (int i = 0; i < 2000; ++i)
        big << QString("entry %1").arg(i);
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool written = PropertyList::writeFile(path, big, &error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_TRUE(error.contains("settings.plist")) << error.toStdString();
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.plist"});

    // A folder where the file should be: refused, the folder untouched.
    const QString folder = dir.filePath("folder.plist");
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_FALSE(PropertyList::writeFile(folder, QVariantMap{}, &error));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// A stop asked while the XML is read gives the read up, whichever step it is in: the value is
// not handed out, and a read that is never stopped gives what a read without the question gives.
TEST(PropertyList, AStoppedReadGivesNothing)
{
    QVariantList values;
    for (int i = 0; i < 20000; ++i)
        values.append(QVariantMap{{"n", qint64(i)}, {"s", QString::number(i)}});
    const QByteArray xml = PropertyList::toXml(values);
    ASSERT_FALSE(xml.isEmpty());

    int asked = 0;
    const PropertyList::Stopped never = [&] { return ++asked, false; };
    QVariant whole;
    ASSERT_TRUE(PropertyList::fromData(xml, whole, nullptr, never));
    EXPECT_EQ(whole.toList(), values);
    ASSERT_GT(asked, 2) << "asked during the read, not only between its steps";

    // libplist's pass is asked between its pieces too: stopped within it (the first question
    // past those of the whole pass read at once).
    int askedWhole = 0;
    {
        const PieceBytes once(qsizetype(1) << 30);
        QVariant v;
        ASSERT_TRUE(PropertyList::fromData(xml, v, nullptr, [&] { return ++askedWhole, false; }));
    }
    ASSERT_GT(asked, askedWhole + 1);

    // Stopped at the first question, at one in the middle of the values, within libplist's pass
    // and at the last (after it).
    for (const int at : {1, asked / 4, askedWhole + 1, asked}) {
        int n = 0;
        QVariant v = QString("untouched");
        QString error;
        EXPECT_FALSE(PropertyList::fromData(xml, v, &error, [&] { return ++n >= at; })) << at;
        EXPECT_TRUE(error.contains("stopped")) << at << ": " << error.toStdString();
        EXPECT_EQ(v, QVariant(QString("untouched"))) << at;
    }
}

// libplist's pass over a large text is read a piece at a time (each large container's children
// apart from the text around it): it must decide as one pass over the whole text does. With
// one-byte pieces every container is cut, so each case below goes through the pieces.
TEST(PropertyList, ReadInPiecesDecidesAsTheWholeRead)
{
    QByteArray nested;  // every kind, keys with markup, CRs, and characters of two to four bytes
    ASSERT_TRUE(PropertyList::toXml(QVariantList{sampleValue(), QVariantMap{{QString::fromUtf8("é😀"), sampleValue()}}},
                                    nested, nullptr));
    QVariantList texts;  // over a megabyte: read a megabyte at a time, characters cut across the seams
    for (int i = 0; i < 40000; ++i)
        texts.append(QString::fromUtf8("é😀€ %1").arg(i));
    const QByteArray large = PropertyList::toXml(texts);
    ASSERT_GT(large.size(), 1 << 20);
    const QByteArray crKey = "<dict><key>b\rb</key><true/></dict>";  // libplist keeps the CR, XML does not
    const struct {
        const char* name;
        QByteArray data;
        bool accepted;
    } cases[] = {
        {"nested values", nested, true},
        {"over a megabyte", large, true},
        {"with a byte-order mark and CRLF", "\xEF\xBB\xBF" + nested.replace("\n", "\r\n"), true},
        {"comments, instructions and CDATA between values",
         xmlPlist("<array><!-- a > b --><string><![CDATA[x>]]></string> <?pi x?> <dict><key>k</key><true/></dict></array>"),
         true},
        {"a repeated key of another kind",
         xmlPlist("<dict><key>k</key><dict><key>x</key><true/></dict><key>m</key><array><true/></array>"
                  "<key>k</key><string>s</string></dict>"),
         true},
        {"a repeated key whose last value libplist reads differently",
         xmlPlist(("<dict><key>k</key><true/><key>k</key>" + crKey + "</dict>").constData()), false},
        {"a key libplist reads differently, deep down",
         xmlPlist(("<array><dict><key>a</key><array><true/></array></dict><array><integer>1</integer>" + crKey
                   + "</array></array>")
                      .constData()),
         false},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><array><string>\xE9</string>"
                             "<dict><key>b</key><true/></dict></array></plist>",
         true},
    };
    for (const auto& c : cases) {
        QVariant whole, pieces;
        QString wholeError, piecesError;
        const bool wholeRead = PropertyList::fromData(c.data, whole, &wholeError);
        {
            const PieceBytes cut(1);
            EXPECT_EQ(PropertyList::fromData(c.data, pieces, &piecesError), wholeRead) << c.name;
        }
        EXPECT_EQ(wholeRead, c.accepted) << c.name << ": " << wholeError.toStdString();
        EXPECT_EQ(piecesError.toStdString(), wholeError.toStdString()) << c.name;
        if (wholeRead)
            expectSameTree(whole, pieces, c.name);
    }
    // Its offsets held across the seams: libplist read it in pieces (asked between them).
    QVariant read;
    int askedInPieces = 0, askedWhole = 0;
    ASSERT_TRUE(PropertyList::fromData(large, read, nullptr, [&] { return ++askedInPieces, false; }));
    EXPECT_EQ(read.toList(), texts);
    {
        const PieceBytes once(qsizetype(1) << 30);
        ASSERT_TRUE(PropertyList::fromData(large, read, nullptr, [&] { return ++askedWhole, false; }));
    }
    EXPECT_GT(askedInPieces, askedWhole + 1);
}

// Inputs the fuzzer found (tests/data/plist/README.md): each is refused with a reason, or
// read and then written as XML that reads back the same.
TEST(PropertyList, FuzzerFindingsStayFixed)
{
    const QStringList files = QDir(test::dataPath("plist")).entryList({"crash-*"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        QVariant v;
        QString error;
        if (!PropertyList::fromData(readAll(test::dataPath("plist/" + name)), v, &error)) {
            EXPECT_FALSE(error.isEmpty()) << name.toStdString();
            continue;
        }
        QByteArray xml;
        if (!PropertyList::toXml(v, xml, &error))
            continue;
        QVariant again;
        EXPECT_TRUE(PropertyList::fromData(xml, again, &error)) << name.toStdString() << ": " << error.toStdString();
        EXPECT_EQ(PropertyList::toXml(again), xml) << name.toStdString();
    }
}

} // namespace property_list_test
