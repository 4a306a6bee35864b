// Inputs the fuzzer found, replayed through the decode-and-edit path of tests/fuzz/fuzz_iso8211.cpp,
// with the views checked to stay inside their record.

#include "ISO8211TestBytes.h"

#include "charts/iso8211/ISO8211FieldDescriptor.h"
#include "charts/iso8211/ISO8211File.h"
#include "charts/iso8211/ISO8211Record.h"
#include "charts/iso8211/ISO8211SubfieldDescriptor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace marlix;
using namespace marlix::test;

namespace {

// An empty part counts as inside wherever it points, since a view of no bytes reads nothing.
// Otherwise both ends are checked; a part may end exactly where the whole ends.
bool inside(ISO8211Bytes part, ISO8211Bytes whole)
{
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void decodeRecord(const ISO8211Record& record)
{
    for (int i = 0; i < record.fieldCount(); ++i) {
        const ISO8211Field& field = *record.fieldAt(i);
        ASSERT_TRUE(inside(field.bytes(), record.data()));
        const ISO8211FieldDescriptor& descriptor = *field.descriptor();
        for (int k = 0; k < field.occurrenceCount(); ++k) {
            if (const auto occurrence = field.occurrenceBytes(k)) {
                ASSERT_TRUE(inside(*occurrence, field.bytes()));
            }
            for (int s = 0; s < descriptor.subfieldCount(); ++s) {
                const ISO8211SubfieldDescriptor* subfield = descriptor.subfieldAt(s);
                const auto bytes = field.subfieldBytes(subfield, k);
                if (!bytes)
                    continue;
                ASSERT_TRUE(inside(*bytes, field.bytes()));
                // The values are dropped because the bytes are arbitrary and no result can be
                // expected. Each reader runs on each subfield, whatever its format, to show that
                // it copes with bytes it was not meant for.
                subfield->readText(*bytes);
                subfield->readInteger(*bytes);
                subfield->readReal(*bytes);
            }
        }
    }
}

void replay(std::vector<unsigned char> bytes)
{
    ISO8211File file;
    if (!file.openData(std::move(bytes), "fuzz"))
        return;
    while (const ISO8211Record* record = file.nextRecord()) {
        decodeRecord(*record);
        // The edits go to a clone, so the record held by the file stays as it was read.
        std::unique_ptr<ISO8211Record> copy = record->clone();
        for (int i = 0; i < copy->fieldCount(); ++i) {
            const ISO8211FieldDescriptor* descriptor = copy->fieldAt(i)->descriptor();
            if (descriptor->subfieldCount() == 0)
                continue;
            const std::string name = descriptor->subfieldAt(0)->name();
            // Occurrences count from 0, so count is one past the last. The integer store below
            // thus aims at an occurrence that does not exist yet, while the other two aim at the
            // first. Their results are ignored: a store may be refused, but it must leave a record
            // that decodes.
            const int count = copy->fieldAt(i)->occurrenceCount();
            copy->storeTextSubfield(descriptor->tag(), 0, name, 0, "X");
            copy->storeIntegerSubfield(descriptor->tag(), 0, name, count, 7);
            copy->storeRealSubfield(descriptor->tag(), 0, name, 0, 2.5);
        }
        decodeRecord(*copy);
    }
}

TEST(ISO8211FuzzRegressionTest, FuzzerFindingsReadSafely)
{
    const std::filesystem::path folder = dataPath("iso8211-fuzz").toStdString();
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".bin")
            continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        replay(std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}));
    }
    // An empty folder would otherwise pass without replaying anything.
    EXPECT_GT(files, 0);
}

TEST(ISO8211FuzzRegressionTest, RecordsWithOverlappingFieldsAreNotEdited)
{
    // Two fields whose directory entries cover the same bytes.
    const std::string ddr = rawRecord({{"TEXT", ddrField("1600;&   ", "Text", "X", "(A)")}}, true);
    // The first field takes 8 bytes, so the second starts at position 8. A directory entry is 11
    // bytes: 4 of tag, 3 of length, 4 of position. The second entry's position therefore sits at
    // 24 + 11 + 7, and setting it to 2 makes the field cover "cdef".
    std::string record = rawRecord({{"TEXT", std::string("abcdef") + UT + FT}, {"TEXT", std::string("gh") + UT + FT}},
                                   false);
    // Point the second entry at position 2, inside the first field.
    record.replace(24 + 11 + 7, 4, "0002");
    ISO8211File file;
    ASSERT_TRUE(file.openData(bytesOf(ddr + record), "overlap"));
    const ISO8211Record* read = file.nextRecord();
    ASSERT_NE(read, nullptr) << file.errorText();
    std::unique_ptr<ISO8211Record> copy = read->clone();
    // All bytes are kept for comparison, because a refused edit must be refused before it changes
    // anything, directory included.
    const std::string before(reinterpret_cast<const char*>(copy->data().data()), copy->data().size());
    EXPECT_FALSE(copy->storeTextSubfield("TEXT", 0, "X", 0, "a much longer value"));
    EXPECT_FALSE(copy->resizeFieldData(copy->fieldAt(0), 2));
    EXPECT_EQ(copy->appendField(file.descriptorForTag("TEXT")), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy->data().data()), copy->data().size()), before);
}

} // namespace
