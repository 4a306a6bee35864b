// A recorded NMEA file read a line at a time through a fixed buffer: the line ends it knows,
// lines cut at the cap, lines across buffer refills, and files that cannot be read.

#include "navinput/RecordedNMEAFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlix;

namespace {

// Writes byte sequences to a temporary file, reads each back through RecordedNMEAFile until
// nextLine() gives no value, and compares the lines with a table. The same loop drains paths that
// cannot be read and a reader built from lines in memory, so all are judged by the lines they
// yield. Since an unreadable path yields no lines, just as an empty file does, failed() is what
// tells the two apart.
std::vector<std::string> allLines(RecordedNMEAFile& file)
{
    std::vector<std::string> lines;
    while (const std::optional<std::string> line = file.nextLine())
        lines.push_back(*line);
    return lines;
}

} // namespace

TEST(RecordedNMEAFile, LinesAreReadOneAtATime)
{
    // 500 characters past the cap: the first kMaxLine come back, and the rest up to the line feed
    // is dropped, not returned as a line of its own.
    const std::string longLine(RecordedNMEAFile::kMaxLine + 500, 'x');
    // Lines that straddle the buffer's refills: 20,000 numbered lines, about 5 buffers.
    QByteArray many;
    std::vector<std::string> manyLines;
    for (int i = 0; i < 20000; ++i) {
        // The expected line keeps its CR, since the reader takes off just the LF added to the
        // bytes below.
        manyLines.push_back("$GPTXT,1,1,1," + std::to_string(i) + "\r");
        many += QByteArray::fromStdString(manyLines.back()) + '\n';
    }
    struct Case {
        const char* what;
        QByteArray bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one line without an end", "$GPTXT,1,1,1,A*00", {"$GPTXT,1,1,1,A*00"}},
        {"line feeds", "a\nb\n", {"a", "b"}},
        {"CR LF keeps the CR", "a\r\nb\r\n", {"a\r", "b\r"}},
        {"CR only", "a\rb\rc", {"a", "b", "c"}},
        {"a blank line is a line", "a\n\nb\n", {"a", "", "b"}},
        {"an empty file", "", {}},
        {"a line over the cap keeps its start", QByteArray::fromStdString(longLine) + "\nb\n",
         {longLine.substr(0, RecordedNMEAFile::kMaxLine), "b"}},
        {"across refills", many, manyLines},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile f(dir.filePath("log.nmea"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        RecordedNMEAFile file(QFile::encodeName(f.fileName()).toStdString());
        EXPECT_EQ(allLines(file), c.lines);
        EXPECT_FALSE(file.failed());
        EXPECT_EQ(file.nextLine(), std::nullopt) << "stays at its end";
    }
    // A folder exists but holds no lines to read, so it must count as failed like the missing
    // file.
    for (const QString& unreadable : {dir.filePath("missing.nmea"), dir.path()}) {
        RecordedNMEAFile file(QFile::encodeName(unreadable).toStdString());
        EXPECT_TRUE(allLines(file).empty());
        EXPECT_TRUE(file.failed()) << unreadable.toStdString();
    }
    RecordedNMEAFile inMemory(std::vector<std::string>{"a", "", "b"});
    EXPECT_EQ(allLines(inMemory), (std::vector<std::string>{"a", "", "b"}));
}
