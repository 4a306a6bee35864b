// The ISO 8211 object tree's record kinds, the records the whole-file read leaves out, the
// printed reports and the census (ISOFile::report, s57-dump --census).

#include "charts/iso8211/ISO8211TestBytes.h"
#include "charts/s57/ISO8211Wrap.h"
#include "engine/data/ISOFile.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

using namespace marlix;
using namespace marlix::test;

namespace {

// Builds ISO 8211 trees from bytes made in memory and from chart files on disk, then checks which
// records survive the read, the message that comes with them and the text the tree prints. The
// in-memory file from mixedRecords feeds both the read test and the report test, so its record
// order and numbers are part of their expected results. For a real cell, the printed census is
// parsed back into a Census and compared with one counted from a separate text dump. The last
// tests run the command-line tool and walk a directory of cells.
std::string data(const QString& relative)
{
    return dataPath(relative).toStdString();
}

// Binary mode keeps line ends as stored, so golden comparisons are byte for byte. A file that
// can't be opened gives an empty string, not an error.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rows default to none because the kind cases depend on tags alone.
ISOField field(const std::string& tag, std::vector<ISORow> rows = {})
{
    return ISOField(tag, std::move(rows));
}

TEST(ISOFileTest, RecordKindIsTheSecondFieldsTag)
{
    // Only the second position counts: DSPM in first place is ignored, and the later FRID in the
    // second case changes nothing. Matching is case-sensitive, so "frid" has no kind.
    const struct {
        std::vector<std::string> tags;
        std::optional<FieldType> kind;
    } cases[] = {
        {{"0001", "DSID", "DSSI"}, FieldType::recordDataIdentifier},
        {{"0001", "FRID", "FOID", "FRID"}, FieldType::recordFeatureIdentifier},
        {{"0001", "VRID"}, FieldType::recordVectorIdentifier},
        {{"DSPM", "0001"}, FieldType::marker}, // any field tag is a kind, "0001" too
        {{"0001", "ATTF"}, FieldType::fridAttribute},
        {{"0001", "CATD"}, std::nullopt}, // a catalogue record
        {{"0001", "frid"}, std::nullopt},
        {{"0001"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<ISOField> fields;
        for (const std::string& tag : c.tags)
            fields.push_back(field(tag));
        // Must come before the call to make, which takes the fields by move.
        EXPECT_EQ(ISORecord::kindOf(fields), c.kind) << ::testing::PrintToString(c.tags);
        const std::shared_ptr<const ISORecord> record = ISORecord::make(std::move(fields));
        // make gives null exactly when there is no kind, so a record that exists can be asked for
        // its type.
        ASSERT_EQ(record != nullptr, c.kind.has_value()) << ::testing::PrintToString(c.tags);
        if (record) {
            EXPECT_EQ(record->recordType(), *c.kind);
            EXPECT_EQ(record->fields().size(), c.tags.size());
        }
    }
}

// A file of four records: a feature, one with the record identifier field alone, a catalogue
// entry, and a second feature. The read keeps the features and says how many it left out.
std::vector<unsigned char> mixedRecords()
{
    // The formats fix the byte layout the lambdas below must produce: b11, b14 and b12 are
    // unsigned little-endian integers of one, four and two bytes. A(2) takes exactly two
    // characters with no delimiter, while the plain A after it runs up to the unit terminator.
    const std::string ddr =
        rawRecord({{"0000", ddrField("0000;&   ", "MIXED", "0001FRID0001CATD", "")},
                   {"0001", ddrField("0500;&   ", "ISO 8211 Record Identifier", "", "(b12)")},
                   {"FRID", ddrField("1600;&   ", "Feature", "RCNM!RCID!OBJL", "(b11,b14,b12)")},
                   {"CATD", ddrField("1600;&   ", "Catalogue directory", "RCNM!FILE", "(A(2),A)")}},
                  true);
    const auto identifier = [](unsigned n) { return RawField{"0001", le16(n) + FT}; };
    // The values go in the order RCNM, RCID, OBJL. frid(7, 42) therefore prints as RCNM 100, RCID
    // 7, OBJL 42 in the report test.
    const auto frid = [](unsigned rcid, unsigned objl) {
        return RawField{"FRID", std::string(1, char(100)) + le32(rcid) + le16(objl) + FT};
    };
    return bytesOf(ddr + rawRecord({identifier(1), frid(7, 42)}, false) + rawRecord({identifier(2)}, false)
                   + rawRecord({identifier(3), {"CATD", std::string("CD") + "CHART.000" + UT + FT}}, false)
                   + rawRecord({identifier(4), frid(8, 2)}, false));
}

TEST(ISOFileTest, ReadLeavesOutRecordsWithoutAKindAndSaysSo)
{
    std::string message;
    const std::shared_ptr<ISOFile> tree = ISO8211Wrap::dataToISOFile(mixedRecords(), "MIXED.000", &message);
    ASSERT_NE(tree, nullptr) << message;
    ASSERT_EQ(tree->records().size(), 2u);
    for (const auto& record : tree->records())
        EXPECT_EQ(record->recordType(), FieldType::recordFeatureIdentifier);
    // File order is kept: RCID 8 belongs to the fourth record in the bytes, which becomes the
    // second in the tree.
    EXPECT_EQ(tree->records()[1]->data("FRID", 0, "RCID")->valueText(), "8");
    // rfind with position 0 matches only at the start, so the count opens the message when the
    // read has no other complaint.
    EXPECT_EQ(message.rfind("2 records without a record kind left out", 0), 0u) << message;

    // A damaged end keeps its reason and adds the count.
    std::vector<unsigned char> cut = mixedRecords();
    // Five bytes off the end damage only the fourth record. The two left-out records are the
    // second and third, so their count stays 2.
    cut.resize(cut.size() - 5);
    ASSERT_NE(ISO8211Wrap::dataToISOFile(cut, "MIXED.000", &message), nullptr);
    EXPECT_NE(message.find("; 2 records without a record kind left out"), std::string::npos) << message;

    // A catalogue holds no record of the engine's kinds at all.
    const std::shared_ptr<ISOFile> catalogue =
        ISO8211Wrap::pathToISOFile(data("ecdis-chart1/ENC_ROOT/CATALOG.031"), &message);
    ASSERT_NE(catalogue, nullptr);
    // Having no usable record is not a failed read: the tree exists and is empty.
    EXPECT_TRUE(catalogue->records().empty());
    EXPECT_NE(message.find("records without a record kind left out"), std::string::npos) << message;
}

TEST(ISOFileTest, ReportsPrintEveryLevel)
{
    std::string message;
    const std::shared_ptr<ISOFile> tree = ISO8211Wrap::dataToISOFile(mixedRecords(), "MIXED.000", &message);
    ASSERT_NE(tree, nullptr);

    std::ostringstream value;
    // Field 1 is FRID, after the 0001 identifier, and data 2 is its third subfield.
    tree->records()[0]->fields()[1].rows()[0].datas()[2].report(value);
    EXPECT_EQ(value.str(), "[OBJL: 42]");
    std::ostringstream empty;
    ISOData("NAME").report(empty);
    EXPECT_EQ(empty.str(), "[NAME: ]");

    std::ostringstream out;
    tree->report(out);
    // The census lists records per kind first, then fields per tag within each kind. Two features
    // with one 0001 and one FRID each give 2 for both tags. The 0001 field shows no rows although
    // it carries a number; its descriptor has an empty label list.
    EXPECT_EQ(out.str(),
              "[ Chart ][records: 2] ==========================================\n"
              "\t[ Record ][fields: 2]\n"
              "\t\t[ Field ][0001][rows: 0]\n"
              "\n"
              "\t\t[ Field ][FRID][rows: 1]\n"
              "\t\t\t[ Row ][datas: 3][RCNM: 100][RCID: 7][OBJL: 42]\n"
              "\n"
              "\t[ Record ][fields: 2]\n"
              "\t\t[ Field ][0001][rows: 0]\n"
              "\n"
              "\t\t[ Field ][FRID][rows: 1]\n"
              "\t\t\t[ Row ][datas: 3][RCNM: 100][RCID: 8][OBJL: 2]\n"
              "\n"
              "\n"
              "[ Census ] =======================================================\n"
              "\t[recordFeatureIdentifier: 2]\n"
              "\n"
              "\n"
              "\t[recordFeatureIdentifier]\n"
              "\t\t[0001: 2]\n"
              "\t\t[FRID: 2]\n");

    // An empty tree still prints both headings.
    std::ostringstream none;
    ISOFile({}).report(none);
    EXPECT_EQ(none.str(), "[ Chart ][records: 0] " + std::string(42, '=') + "\n\n[ Census ] " + std::string(55, '=')
                              + "\n\n\n");
}

// The census section of a report: kind -> records, and kind -> tag -> fields.
struct Census {
    std::map<std::string, int> records;
    std::map<std::string, std::map<std::string, int>> fields;
    // Compares both maps whole, so a kind or tag found on one side only is a mismatch, just like a
    // differing count.
    bool operator==(const Census&) const = default;
};

// Needs a report that contains the census heading; without it substr throws. Tag lines carry no
// kind of their own, so they are filed under the last kind heading read.
Census censusOf(const std::string& report)
{
    Census census;
    std::istringstream in(report.substr(report.find("[ Census ]")));
    std::string line, kind;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (line.rfind("\t\t[", 0) == 0) {
            // For "\t\t[FRID: 2]" the colon is at 7, so substr(3, 4) gives FRID, and stoi reads
            // "2]" as 2, stopping at the bracket.
            const std::size_t colon = line.find(": ");
            census.fields[kind][line.substr(3, colon - 3)] = std::stoi(line.substr(colon + 2));
        } else if (line.rfind("\t[", 0) == 0) {
            const std::size_t colon = line.find(": ");
            // The same kind name appears in two places: with a colon it is a record count, without
            // one it opens that kind's tag list.
            if (colon != std::string::npos)
                census.records[line.substr(2, colon - 2)] = std::stoi(line.substr(colon + 2));
            else
                kind = line.substr(2, line.size() - 3);
        }
    }
    return census;
}

// The records and fields of the IHO's text dump of a cell: after the DDR block, one block per
// record, one "TAG:\t..." line per field (repetitions continue on lines that start with a tab).
Census censusOfTextDump(const std::string& path)
{
    static const std::map<std::string, std::string> kinds{{"DSID", "recordDataIdentifier"},
                                                          {"DSPM", "recordDataParameter"},
                                                          {"FRID", "recordFeatureIdentifier"},
                                                          {"VRID", "recordVectorIdentifier"}};
    Census census;
    std::istringstream in(readFile(path));
    std::string line;
    std::vector<std::string> tags;
    bool ddr = true;
    const auto endRecord = [&] {
        // Skips the DDR block and also empty blocks, such as those from consecutive blank lines.
        if (!ddr && tags.size() >= 2) {
            // The second tag decides the kind, as in ISORecord::kindOf. at() throws on a tag
            // outside the table, so an unexpected kind fails the test instead of being dropped.
            const std::string& kind = kinds.at(tags[1]);
            ++census.records[kind];
            for (const std::string& tag : tags)
                ++census.fields[kind][tag];
        }
        // Runs for the DDR too, otherwise its tags would spill into the first record.
        tags.clear();
    };
    while (std::getline(in, line)) {
        // With CRLF line ends a blank line would otherwise hold "\r" and never close its block.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty()) {
            // Must run while ddr is still true, so that the first block is discarded rather than
            // counted as a record.
            endRecord();
            ddr = false;
        } else if (line[0] != '\t' && line.size() > 5 && line[4] == ':') {
            tags.push_back(line.substr(0, 4));
        }
    }
    // Closes a last block that has no blank line after it; if there was one, tags is empty and
    // nothing is added.
    endRecord();
    return census;
}

TEST(ISOFileTest, CensusOfAnS58CellMatchesItsGoldenReportAndTextDump)
{
    const std::string path = data("s58/AA3MSPAN/AA3MSPAN.000");
    std::string message;
    const std::shared_ptr<ISOFile> tree = ISO8211Wrap::pathToISOFile(path, &message);
    ASSERT_NE(tree, nullptr) << message;
    EXPECT_EQ(message, "");
    std::ostringstream out;
    tree->report(out);
    const std::string golden = readFile(data("s58/AA3MSPAN/AA3MSPAN_000.census"));
    // Separates a missing golden file, which reads as empty, from a real difference in the report.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(out.str(), golden);

    const Census fromDump = censusOfTextDump(data("s58/AA3MSPAN/AA3MSPAN_000.txt"));
    // Requires each of the four kinds to occur, so the comparison below covers them all.
    ASSERT_EQ(fromDump.records.size(), 4u);
    EXPECT_EQ(censusOf(out.str()), fromDump);
    int records = 0;
    for (const auto& [kind, count] : fromDump.records)
        records += count;
    // Ties the total in the chart heading to the sum of the per-kind counts from the dump.
    EXPECT_NE(golden.find("[ Chart ][records: " + std::to_string(records) + "] "), std::string::npos);
}

TEST(ISOFileTest, S57DumpPrintsTheCensus)
{
    const QString dump = marlix::test::binaryPath("tools/s57-dump");
    if (!QFileInfo(dump).isExecutable()) {
        // A missing tool is an error on CI but only a skip on a developer's machine.
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "s57-dump is not built";
        GTEST_SKIP() << "s57-dump is not built";
    }
    QProcess p;
    p.start(dump, {"--census", dataPath("s58/AA3MSPAN/AA3MSPAN.000")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardOutput().toStdString(), readFile(data("s58/AA3MSPAN/AA3MSPAN_000.census")));
    EXPECT_TRUE(p.readAllStandardError().isEmpty());

    // The process object is reused, which works only after the earlier run has finished. Exit code
    // 1 stands for a file that can't be read, 2 for a missing argument.
    p.start(dump, {"--census", dataPath("s58/AA3MSPAN/missing.000")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    p.start(dump, {"--census"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
}

// The IHO's ECDIS Chart 1: every cell and update holds only the four S-57 record kinds, and
// nothing is left out.
TEST(ISOFileTest, EcdisChart1CellsHoldOnlyTheFourS57RecordKinds)
{
    const std::set<FieldType::Case> s57Kinds{FieldType::recordDataIdentifier, FieldType::recordDataParameter,
                                             FieldType::recordFeatureIdentifier, FieldType::recordVectorIdentifier};
    int cells = 0;
    QDirIterator it(dataPath("ecdis-chart1/ENC_ROOT"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // Three digits cover base cells (.000) and updates (.001 and up). CATALOG.031 fits the
        // pattern too, so it is excluded by name.
        if (!info.suffix().contains(QRegularExpression("^[0-9]{3}$"))
            || info.fileName().compare("CATALOG.031", Qt::CaseInsensitive) == 0)
            continue;
        ++cells;
        std::string message;
        const std::shared_ptr<ISOFile> tree = ISO8211Wrap::pathToISOFile(path.toStdString(), &message);
        ASSERT_NE(tree, nullptr) << path.toStdString();
        EXPECT_EQ(message, "") << path.toStdString();
        EXPECT_FALSE(tree->records().empty());
        std::set<FieldType::Case> kinds;
        for (const auto& record : tree->records())
            kinds.insert(record->recordType().value());
        // A subset test, as a file need not hold all four kinds. std::includes needs both ranges
        // sorted alike, which the two sets provide.
        EXPECT_TRUE(std::includes(s57Kinds.begin(), s57Kinds.end(), kinds.begin(), kinds.end()))
            << path.toStdString();
        EXPECT_TRUE(kinds.count(FieldType::recordDataIdentifier)) << path.toStdString();
    }
    // Without this count, a missing or empty directory would pass with no file checked.
    EXPECT_EQ(cells, 14);
}

} // namespace
