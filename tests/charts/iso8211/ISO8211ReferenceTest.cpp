// Reads real exchange sets: every field of the IHO S-58 test cells must read as the text dumps
// published with them say, and every file of the ECDIS Chart 1 set must read without error.

#include "charts/iso8211/ISO8211FieldDescriptor.h"
#include "charts/iso8211/ISO8211File.h"
#include "charts/iso8211/ISO8211Record.h"
#include "charts/iso8211/ISO8211SubfieldDescriptor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace marlix;

namespace {

std::string readTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::uint32_t littleEndian(ISO8211Bytes bytes, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | bytes[at + i];
    return value;
}

// One subfield value in the dumps' notation.
std::string formatValue(const ISO8211SubfieldDescriptor& subfield, ISO8211Bytes bytes)
{
    char text[96];
    if (subfield.valueType() == ISO8211ValueType::binaryString) {
        // NAME (B(40)) and LNAM (B(64)) pointers, which the dumps show decoded.
        const ISO8211Bytes value = subfield.valueBytes(bytes);
        if (value.size() == 5)
            std::snprintf(text, sizeof text, "<<%u><%u>>", value[0], littleEndian(value, 1, 4));
        else if (value.size() == 8)
            std::snprintf(text, sizeof text, "<<%u><%u><%u>>", littleEndian(value, 0, 2),
                          littleEndian(value, 2, 4), littleEndian(value, 6, 2));
        else
            std::snprintf(text, sizeof text, "<?%zu bytes?>", value.size());
        return text;
    }
    if (subfield.isBinary()) {
        const int value = subfield.readInteger(bytes);
        if (subfield.binaryKind() == 1)
            std::snprintf(text, sizeof text, "<%u>", static_cast<unsigned>(value));
        else
            std::snprintf(text, sizeof text, "<%d>", value);
        return text;
    }
    std::string value(subfield.readText(bytes));
    if (subfield.isDelimited())
        value += '!';
    return value;
}

std::string formatField(const ISO8211Field& field)
{
    const ISO8211FieldDescriptor& descriptor = *field.descriptor();
    std::string line = descriptor.tag() + ":\t";
    if (descriptor.subfieldCount() == 0) {
        // An elementary field: its one value in the format its controls give, e.g. "(b12)".
        ISO8211SubfieldDescriptor elementary;
        const std::string& controls = descriptor.formatControls();
        if (controls.size() > 2 && elementary.setSubfieldFormat(controls.substr(1, controls.size() - 2)))
            return line + formatValue(elementary, field.bytes());
        return line + "<?elementary?>";
    }
    const int count = field.occurrenceCount();
    for (int k = 0; k < count; ++k) {
        // The tool that made the dumps ends a field at an occurrence whose first byte is 0x1E,
        // even inside binary coordinates (AA400012 record 350: SG2D occurrence 48 of 74 begins
        // 1E EA 95 EC). We read all of them; the dump is cut there, so the comparison is too.
        const std::optional<ISO8211Bytes> occurrence = field.occurrenceBytes(k);
        if (k > 0 && occurrence && !occurrence->empty() && (*occurrence)[0] == kISO8211FieldTerminator
            && descriptor.fixedWidth() > 0 && occurrence->size() == descriptor.fixedWidth())
            break;
        if (k > 0)
            line += "\n\t";
        for (int i = 0; i < descriptor.subfieldCount(); ++i) {
            const ISO8211SubfieldDescriptor* subfield = descriptor.subfieldAt(i);
            const std::optional<ISO8211Bytes> bytes = field.subfieldBytes(subfield, k);
            line += bytes ? formatValue(*subfield, *bytes) : std::string("<?missing?>");
        }
    }
    return line;
}

// Our reading of the whole file in the dumps' layout (DDR lines are compared separately).
std::vector<std::string> dumpRecords(ISO8211File& file)
{
    std::string text;
    while (const ISO8211Record* record = file.nextRecord()) {
        for (int i = 0; i < record->fieldCount(); ++i)
            text += formatField(*record->fieldAt(i)) + "\n";
        text += "\n";
    }
    return splitLines(text);
}

struct DumpCase {
    const char* cell;
    const char* dump;
};

class S58DumpTest : public testing::TestWithParam<DumpCase> {};

TEST_P(S58DumpTest, EveryFieldReadsAsTheDumpShows)
{
    const std::string folder = test::dataPath("s58").toStdString() + "/";
    const std::vector<std::string> expected = splitLines(readTextFile(folder + GetParam().dump));
    ASSERT_FALSE(expected.empty()) << GetParam().dump;

    ISO8211File file;
    ASSERT_TRUE(file.open(folder + GetParam().cell)) << file.errorText();
    EXPECT_TRUE(file.warnings().empty()) << file.warnings().front();

    // DDR: one line per descriptor: "TAG:<tab>" field controls (9 characters, the first two the
    // structure and type codes), name, UT, array descriptor, [UT, format controls].
    std::size_t line = 0;
    for (int i = 0; i < file.descriptorCount(); ++i, ++line) {
        const ISO8211FieldDescriptor& descriptor = *file.descriptorAt(i);
        ASSERT_LT(line, expected.size());
        const std::string& want = expected[line];
        SCOPED_TRACE(want);
        ASSERT_EQ(want.substr(0, 5), descriptor.tag() + ":");
        ASSERT_GE(want.size(), 15u);
        EXPECT_EQ(want[6] - '0', descriptor.dataStructureCode());
        // The dump shows type code '0' of the file control field; codes outside 1-6 read as 0.
        EXPECT_EQ(want[7] == '0' ? 0 : want[7] - '0', descriptor.dataTypeCode());
        std::string texts = descriptor.name() + "!" + descriptor.arrayDescriptor();
        if (!descriptor.formatControls().empty())
            texts += "!" + descriptor.formatControls();
        EXPECT_EQ(want.substr(15), texts);
        if (descriptor.dataStructureCode() != 0) {
            EXPECT_GT(descriptor.subfieldCount(), 0);
        }
    }
    ASSERT_LT(line, expected.size());
    EXPECT_EQ(expected[line], "");
    ++line;

    const std::vector<std::string> actual = dumpRecords(file);
    EXPECT_EQ(file.status(), ISO8211Status::endOfFile) << file.errorText();
    for (std::size_t i = 0; i < actual.size() && line + i < expected.size(); ++i)
        ASSERT_EQ(actual[i], expected[line + i]) << "dump line " << line + i + 1;
    EXPECT_EQ(actual.size(), expected.size() - line);
}

INSTANTIATE_TEST_SUITE_P(Cells, S58DumpTest,
                         testing::Values(DumpCase{"AA3MSPAN/AA3MSPAN.000", "AA3MSPAN/AA3MSPAN_000.txt"},
                                         DumpCase{"AA400012/AA400012.000", "AA400012/AA400012_000.txt"},
                                         DumpCase{"AA400013/00400013.000", "AA400013/00400013_000.txt"},
                                         DumpCase{"AA400014/00700014.000", "AA400014/00700014_000.txt"},
                                         DumpCase{"AA500003/AA500003.000", "AA500003/AA500003_000.txt"},
                                         DumpCase{"AA500003/AA500003.001", "AA500003/AA500003_001.txt"},
                                         DumpCase{"AA500006/AA500006.000", "AA500006/AA500006_000.txt"},
                                         DumpCase{"AA500006/AA500006.001", "AA500006/AA500006_001.txt"},
                                         DumpCase{"AA500006/AA500006.002", "AA500006/AA500006_002.txt"},
                                         DumpCase{"AA500008/AA500008.000", "AA500008/AA500008_000.txt"},
                                         DumpCase{"AA500008/AA500008.001", "AA500008/AA500008_001.txt"}),
                         [](const testing::TestParamInfo<DumpCase>& info) {
                             std::string name = std::filesystem::path(info.param.cell).filename().string();
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST(ECDISChart1Test, EveryFileOfTheExchangeSetReads)
{
    const std::filesystem::path root = test::dataPath("ecdis-chart1/ENC_ROOT").toStdString();
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".000" && extension != ".031")
            continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        ISO8211File file;
        ASSERT_TRUE(file.open(entry.path().string())) << file.errorText();
        int records = 0;
        while (const ISO8211Record* record = file.nextRecord()) {
            ++records;
            // Every subfield of every occurrence can be reached inside its field.
            for (int i = 0; i < record->fieldCount(); ++i) {
                const ISO8211Field& field = *record->fieldAt(i);
                const ISO8211FieldDescriptor& descriptor = *field.descriptor();
                for (int k = 0; k < field.occurrenceCount(); ++k)
                    for (int s = 0; s < descriptor.subfieldCount(); ++s)
                        ASSERT_TRUE(field.subfieldBytes(descriptor.subfieldAt(s), k).has_value())
                            << descriptor.tag() << " occurrence " << k;
            }
        }
        EXPECT_EQ(file.status(), ISO8211Status::endOfFile) << file.errorText();
        EXPECT_GT(records, 1);
        EXPECT_TRUE(file.warnings().empty());
    }
    EXPECT_EQ(files, 15);
}

} // namespace
