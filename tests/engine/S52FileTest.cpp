// The engine's first pass over the presentation library: records cut by their "0001" and
// "****" lines, fields cut by their length (tests/data/s52/engine-records.dai), and damaged
// records dropped with line-numbered messages.

#include "charts/s52/S52DaiReader.h"
#include "engine/data/S52File.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace marlix;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

Fields fields(const S52Record& record)
{
    Fields out;
    for (const S52FileField& field : record.fields)
        out.emplace_back(field.name, field.data);
    return out;
}

std::string fixture(const char* name)
{
    std::string bytes;
    std::string error;
    EXPECT_TRUE(S52DaiReader::readFile(test::dataPath(QString("s52/") + name).toStdString(), bytes, &error)) << error;
    return bytes;
}

TEST(S52FileTest, RecordsAndFieldsAreCutByTheirLines)
{
    const S52File file = StringToS52File::convert(fixture("engine-records.dai"));
    ASSERT_EQ(file.records.size(), 3u);

    // Inner separators stay, one trailing separator goes; a zero length gives empty data
    // however long the line; a datum of a separator alone is empty; a line's own length wins.
    EXPECT_EQ(fields(*file.records[0]), (Fields{{"0001", "R0001"},
                                                {"ATTC", "BOYSHP1\x1f" "COLOUR3,4,3"},
                                                {"INST", ""},
                                                {"ATTC", ""},
                                                {"LUCM", "exact"},
                                                {"****", ""}}));
    EXPECT_EQ(file.records[0]->line, 3u);
    // Data is the length's count of characters, whatever follows on the line; a "****" field
    // with length 0 is the record's last field.
    EXPECT_EQ(fields(*file.records[1]), (Fields{{"0001", "R0002"}, {"DISC", "STANDARD"}, {"****", ""}}));
    // The length is trimmed of spaces and tabs and may carry a sign.
    EXPECT_EQ(fields(*file.records[2]), (Fields{{"0001", "R0006"}, {"DISC", " OTHER"}, {"****", ""}}));

    // Text outside records is skipped silently; each damaged record is dropped with its reason.
    ASSERT_EQ(file.messages.count, 4u);
    const std::vector<std::string> expected = {
        "line 14: field line shorter than its head, record of line 13 dropped",
        "line 17: length field is no number, record of line 16 dropped",
        "line 20: length field says 40 but 13 characters follow the head, record of line 19 dropped",
        "line 25: record not closed by a \"****\" line before the end of the text, dropped",
    };
    EXPECT_EQ(file.messages.messages, expected);

    EXPECT_EQ(file.records[0]->field("ATTC"), &file.records[0]->fields[1]); // the first of a tag
    EXPECT_EQ(file.records[0]->field("DISC"), nullptr);
}

TEST(S52FileTest, LineEndsAndEmptyText)
{
    EXPECT_TRUE(StringToS52File::convert("").records.empty());
    EXPECT_TRUE(StringToS52File::convert("no record here\n0001").messages.count == 1);

    // Bare line feeds and a last line without one read like CR LF lines.
    const S52File file = StringToS52File::convert("0001    2R1\nLUCM    3abc\n****    0");
    ASSERT_EQ(file.records.size(), 1u);
    EXPECT_EQ(fields(*file.records[0]), (Fields{{"0001", "R1"}, {"LUCM", "abc"}, {"****", ""}}));

    // A negative length is empty data, like zero.
    const S52File negative = StringToS52File::convert("0001   -3R1\r\n****    0\r\n");
    ASSERT_EQ(negative.records.size(), 1u);
    EXPECT_EQ(negative.records[0]->fields[0].data, "");
}

TEST(S52FileTest, MessagesAreCappedButCounted)
{
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += "0001    1R\nXX\n";
    const S52File file = StringToS52File::convert(text);
    EXPECT_TRUE(file.records.empty());
    EXPECT_EQ(file.messages.count, 150u);
    EXPECT_EQ(file.messages.messages.size(), S52Messages::kMaxMessages);
}

} // namespace
