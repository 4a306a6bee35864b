// Writing ISO 8211 files: the exact bytes of the DDR and of data records, the encoders, the
// subfield setters, write-then-read round trips, whole-or-nothing files, and an S-57 cell written
// by us that GDAL's ogrinfo opens.

#include "ISO8211TestBytes.h"

#include "charts/iso8211/ISO8211FieldDescriptor.h"
#include "charts/iso8211/ISO8211File.h"
#include "charts/iso8211/ISO8211Record.h"
#include "charts/iso8211/ISO8211SubfieldDescriptor.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

using namespace marlix;
using namespace marlix::test;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps every byte, 0x1E and 0x1F included, so the result can be compared with
// expected file bytes. A file that cannot be opened gives an empty string, which a comparison then
// shows as a mismatch.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds the string from pointer and length, so zero bytes inside a field survive. The result is a
// copy: a test can take it, edit the record and compare afterwards.
std::string textOf(ISO8211Bytes bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Gives each test an empty folder of its own and a set of catalogue descriptors. The descriptors
// are members, so they outlive the files and records that a test body creates and that receive
// them by address.
class ISO8211WriteTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's folder.
        // Removing the folder first clears what a crashed run with the same id may have left
        // behind.
        folder_ = fs::temp_directory_path() / ("iso8211-write-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const char* name) const { return (folder_ / name).string(); }
    // Directory order is unspecified, so comparing the result with a fixed list is sound for at
    // most one entry, which is how the tests below use it.
    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // The catalogue layout: "0000" without format controls, "0001", and a vector field of eight
    // delimited subfields.
    void defineCatalogue()
    {
        // Structure and type code 0 with no format controls: the field ends right after its array
        // descriptor, without a second unit terminator.
        control_.define("0000", "", "0001CATD", 0, 0);
        // An elementary field has no subfields to derive a format from, so its format controls are
        // passed whole as the last argument.
        recordId_.define("0001", "ISO 8211 Record Identifier", "", 0, 1, "(I(5))");
        // Starts with an empty array descriptor; each appendSubfield below extends both the array
        // descriptor and the format controls. The codes 1 and 6 become the "16" in "1600;&   ".
        catd_.define("CATD", "Catalog Directory field", "", 1, 6);
        for (auto [name, format] : {std::pair{"RCNM", "A"}, {"RCID", "I"}, {"FILE", "A"}, {"LFIL", "A"},
                                    {"VOLM", "A"}, {"IMPL", "A"}, {"SLAT", "R"}, {"WLON", "R"}})
            EXPECT_TRUE(catd_.appendSubfield(name, format));
    }

    fs::path folder_;
    ISO8211FieldDescriptor control_, recordId_, catd_;
};

// Builds the expected DDR by hand from the field texts, then compares the whole file with it, so a
// wrong length, position or separator anywhere shows up.
TEST_F(ISO8211WriteTest, DDRBytes)
{
    defineCatalogue();
    EXPECT_EQ(catd_.arrayDescriptor(), "RCNM!RCID!FILE!LFIL!VOLM!IMPL!SLAT!WLON");
    EXPECT_EQ(catd_.formatControls(), "(A,I,A,A,A,A,R,R)");

    ISO8211File file;
    // Set before createFile, because that call writes the leader. The numbers 3, 4 and 4 end up as
    // "3404": a directory entry has a 4-character tag, 3 length digits and 4 position digits, 11
    // bytes in total.
    ASSERT_TRUE(file.setLeaderValues('3', 'L', 'E', '1', ' ', " ! ", 3, 4, 4));
    file.appendDescriptor(&control_);
    file.appendDescriptor(&recordId_);
    file.appendDescriptor(&catd_);
    ASSERT_TRUE(file.createFile(path("CATALOG.031"))) << file.errorText();
    ASSERT_TRUE(file.close()) << file.errorText();

    const std::string f0 = std::string("0000;&   ") + UT + "0001CATD" + FT;
    const std::string f1 = std::string("0100;&   ISO 8211 Record Identifier") + UT + UT + "(I(5))" + FT;
    const std::string f2 = std::string("1600;&   Catalog Directory field") + UT
        + "RCNM!RCID!FILE!LFIL!VOLM!IMPL!SLAT!WLON" + UT + "(A,I,A,A,A,A,R,R)" + FT;
    // The constant 11 is 9 bytes of field controls, one unit terminator and one field terminator,
    // giving 19 here. A field with format controls has a second unit terminator, hence 12 for
    // CATD: 23 + 39 + 17 + 12 = 91.
    EXPECT_EQ(f0.size(), 0 + 8 + 11u);  // name + array descriptor + 11 without format controls
    EXPECT_EQ(f2.size(), 23 + 39 + 17 + 12u);
    // Leader, three directory entries, directory terminator and the fields: 24 + 33 + 1 + 19 + 44
    // + 91 = 212. The field area starts at 24 + 33 + 1 = 58, the "00058" in the leader below.
    const std::size_t total = 24 + 3 * 11 + 1 + f0.size() + f1.size() + f2.size();
    char leader[25];
    std::snprintf(leader, sizeof leader, "%05zu3LE1 0900058 ! 3404", total);
    char directory[64];
    // Positions count from the start of the field area, so each is the sum of the sizes before it:
    // 0, then 19, then 19 + 44 = 63.
    std::snprintf(directory, sizeof directory, "0000%03zu0000" "0001%03zu%04zu" "CATD%03zu%04zu", f0.size(),
                  f1.size(), f0.size(), f2.size(), f0.size() + f1.size());
    EXPECT_EQ(slurp(path("CATALOG.031")), std::string(leader) + directory + FT + f0 + f1 + f2);

    // And it reads back.
    ISO8211File back;
    ASSERT_TRUE(back.open(path("CATALOG.031"))) << back.errorText();
    ASSERT_NE(back.descriptorForTag("CATD"), nullptr);
    EXPECT_EQ(back.descriptorForTag("CATD")->subfieldCount(), 8);
    // The file holds a DDR and no data records. A null record alone could also mean an error, so
    // the status is checked to tell the two apart.
    EXPECT_EQ(back.nextRecord(), nullptr);
    EXPECT_EQ(back.status(), ISO8211Status::endOfFile);
}

// Follows one record through its edits: fields start with default bytes, setters resize them in
// place, refused values change nothing, and the written record reads back.
TEST_F(ISO8211WriteTest, FieldsAndSubfieldSetters)
{
    defineCatalogue();
    ISO8211File file;
    file.appendDescriptor(&control_);
    file.appendDescriptor(&recordId_);
    file.appendDescriptor(&catd_);
    ASSERT_TRUE(file.createFile(path("CATALOG.031")));

    ISO8211Record record(&file);
    ISO8211Field* id = record.appendField(&recordId_);
    ISO8211Field* catd = record.appendField(&catd_);
    ISO8211Field* second = record.appendField(&catd_);
    ASSERT_TRUE(id && catd && second);
    EXPECT_EQ(textOf(id->bytes()), std::string(1, FT));  // elementary: no subfields, no defaults
    // Each of the eight delimited subfields starts as a lone unit terminator, so a new CATD field
    // takes 8 + 1 = 9 bytes. That is why the second one starts 9 bytes further on.
    EXPECT_EQ(textOf(catd->bytes()), std::string(8, UT) + FT);
    EXPECT_EQ(second->position(), catd->position() + 9);

    // Tag and subfield name are given in lower case on purpose: the lookup ignores case. Storing
    // two characters grows the field from 9 to 11 bytes and moves the next field along, while the
    // field pointers obtained earlier remain usable.
    ASSERT_TRUE(record.storeTextSubfield("catd", 0, "rcnm", 0, "CD"));
    EXPECT_EQ(catd->size(), 11u);
    EXPECT_EQ(second->position(), catd->position() + 11);
    EXPECT_EQ(textOf(catd->bytes()), "CD" + std::string(8, UT) + FT);

    ASSERT_TRUE(record.storeRealSubfield("CATD", 0, "SLAT", 0, 42.5));
    ASSERT_TRUE(record.storeIntegerSubfield("CATD", 1, "RCID", 0, 17));
    ASSERT_TRUE(record.storeRealSubfield("CATD", 1, "WLON", 0, 0.1));
    ASSERT_TRUE(record.storeTextSubfield("CATD", 0, "FILE", 0, "AA5C1ABO.000"));
    ASSERT_TRUE(record.storeIntegerSubfield("0001", 0, "x", 0, 3) == false);  // elementary: no subfield
    // The four terminators after the file name close FILE itself and the empty LFIL, VOLM and
    // IMPL. SLAT then holds 42.5 and WLON is still empty, so the field is 27 bytes long.
    EXPECT_EQ(textOf(catd->bytes()),
              "CD" + std::string(2, UT) + "AA5C1ABO.000" + std::string(4, UT) + "42.5" + UT + UT + FT);
    // RCNM is empty, RCID holds 17, and the six terminators after it close RCID, FILE, LFIL, VOLM,
    // IMPL and SLAT. Integers and reals in delimited subfields are stored as plain text without
    // padding.
    EXPECT_EQ(textOf(second->bytes()), std::string(1, UT) + "17" + std::string(6, UT) + "0.1" + UT + FT);

    // Refusals leave the record as it was.
    const std::string before = textOf(record.data());
    EXPECT_FALSE(record.storeTextSubfield("CATD", 2, "RCNM", 0, "X"));    // no third CATD
    EXPECT_FALSE(record.storeTextSubfield("CATD", 0, "NOPE", 0, "X"));    // no such subfield
    EXPECT_FALSE(record.storeTextSubfield("CATD", 0, "RCNM", 1, "X"));    // CATD does not repeat
    // The literal is in two pieces because a hex escape takes in every hex digit that follows:
    // "\x1FB" would be read as one character.
    EXPECT_FALSE(record.storeTextSubfield("CATD", 0, "RCNM", 0, "A\x1F" "B"));  // would split the field
    EXPECT_FALSE(record.storeRealSubfield("CATD", 0, "SLAT", 0, std::nan("")));
    // Compares the data of the whole record, so a refused call that had shifted another field or
    // left a half-finished occurrence would be noticed too.
    EXPECT_EQ(textOf(record.data()), before);

    // Two fields of size 11 and 19 and the record identifier: a directory of 14-byte entries.
    ASSERT_TRUE(record.writeToFile()) << file.errorText();
    // The offset counts from the start of the directory, not from the leader: three entries of 4 +
    // 5 + 5 bytes and the terminator make 43. The DDR uses 11-byte entries, so the two kinds of
    // record have different entry sizes.
    EXPECT_EQ(record.fieldAreaOffset(), 3 * 14 + 1u);
    ASSERT_TRUE(file.close());

    ISO8211File back;
    ASSERT_TRUE(back.open(path("CATALOG.031"))) << back.errorText();
    const ISO8211Record* r = back.nextRecord();
    ASSERT_NE(r, nullptr) << back.errorText();
    ASSERT_EQ(r->fieldCount(), 3);
    EXPECT_EQ(r->sizeOfFieldLength(), 5);
    // Index 0 is the record identifier, so index 1 is the first of the two CATD fields.
    const ISO8211Field& f = *r->fieldAt(1);
    const ISO8211FieldDescriptor& d = *f.descriptor();
    EXPECT_EQ(d.subfieldNamed("FILE")->readText(*f.subfieldBytes(d.subfieldNamed("FILE"), 0)), "AA5C1ABO.000");
    EXPECT_DOUBLE_EQ(d.subfieldNamed("SLAT")->readReal(*f.subfieldBytes(d.subfieldNamed("SLAT"), 0)), 42.5);
    EXPECT_EQ(back.nextRecord(), nullptr);
    EXPECT_EQ(back.status(), ISO8211Status::endOfFile);
}

// Edits a repeating field whose occurrences differ in length, because KEY is delimited and VAL is
// two fixed digits without a terminator. Occurrences can be added at the end, copied, partly
// replaced and created by a setter.
TEST_F(ISO8211WriteTest, OccurrenceEditing)
{
    ISO8211FieldDescriptor pairs;
    // The leading "*" marks the subfields as repeating. The first name is appended directly after
    // it, without a "!" separator.
    pairs.define("PAIR", "Pairs", "*", 1, 6);
    pairs.appendSubfield("KEY", "A");
    pairs.appendSubfield("VAL", "I(2)");
    EXPECT_EQ(pairs.arrayDescriptor(), "*KEY!VAL");
    ISO8211File file;
    file.appendDescriptor(&pairs);
    ASSERT_TRUE(file.createFile(path("pairs.000")));
    ISO8211Record record(&file);
    ISO8211Field* pair = record.appendField(&pairs);
    ASSERT_TRUE(record.storeTextSubfield("PAIR", 0, "KEY", 0, "depth"));
    ASSERT_TRUE(record.storeIntegerSubfield("PAIR", 0, "VAL", 0, 12));
    // An occurrence copied from the record itself.
    ASSERT_TRUE(record.storeFieldBytes(pair, 1, *pair->occurrenceBytes(0)));
    EXPECT_EQ(textOf(pair->bytes()), "depth" + std::string(1, UT) + "12" + "depth" + UT + "12" + FT);
    // Occurrences 0 and 1 exist, so index 2 would append a new one. Index 3 would leave a gap and
    // is refused.
    EXPECT_FALSE(record.storeFieldBytes(pair, 3, *pair->occurrenceBytes(0)));  // beyond the next one
    const std::string sounding = "sounding";
    // Replaces 5 bytes at offset 0 of occurrence 1, "depth", with 8 new ones. The old and new
    // lengths may differ; the rest of the occurrence and the terminator move up by 3.
    ASSERT_TRUE(record.replaceFieldBytes(pair, 1, 0, 5,
                                         ISO8211Bytes(reinterpret_cast<const unsigned char*>(sounding.data()), 8)));
    EXPECT_EQ(textOf(pair->bytes()), "depth" + std::string(1, UT) + "12" + "sounding" + UT + "12" + FT);
    // Occurrence 1 is now 8 + 1 + 2 = 11 bytes long, so a range of 5 bytes from offset 10 would
    // run past its end.
    EXPECT_FALSE(record.replaceFieldBytes(pair, 1, 10, 5, {}));  // outside the occurrence
    // Occurrence 2 is the next free one, so setting a subfield in it creates it. KEY gets its
    // default, a lone unit terminator, and 7 is padded to "07" to fill I(2).
    ASSERT_TRUE(record.storeIntegerSubfield("PAIR", 0, "VAL", 2, 7));
    EXPECT_EQ(pair->occurrenceCount(), 3);
    EXPECT_EQ(textOf(*pair->occurrenceBytes(2)), std::string(1, UT) + "07");
    ASSERT_TRUE(record.writeToFile());
    ASSERT_TRUE(file.close());

    ISO8211File back;
    ASSERT_TRUE(back.open(path("pairs.000")));
    const ISO8211Record* r = back.nextRecord();
    ASSERT_NE(r, nullptr) << back.errorText();
    const ISO8211Field& f = *r->fieldAt(0);
    const ISO8211SubfieldDescriptor* key = f.descriptor()->subfieldNamed("KEY");
    const ISO8211SubfieldDescriptor* val = f.descriptor()->subfieldNamed("VAL");
    ASSERT_EQ(f.occurrenceCount(), 3);
    EXPECT_EQ(key->readText(*f.subfieldBytes(key, 1)), "sounding");
    EXPECT_EQ(val->readInteger(*f.subfieldBytes(val, 1)), 12);
    EXPECT_EQ(val->readInteger(*f.subfieldBytes(val, 2)), 7);
}

TEST_F(ISO8211WriteTest, DataRecordLeaderAndDirectory)
{
    ISO8211FieldDescriptor a, b;
    a.define("AAAA", "A", "", 1, 6);
    a.appendSubfield("X", "A");
    b.define("BBBB", "B", "", 1, 6);
    b.appendSubfield("Y", "I(3)");
    ISO8211File file;
    file.appendDescriptor(&a);
    file.appendDescriptor(&b);
    ASSERT_TRUE(file.createFile(path("two.000")));
    // Taken right after createFile, when the length is still that of the DDR. It is used below to
    // cut the DDR off the file and leave just the data record.
    const std::size_t ddrSize = static_cast<std::size_t>(file.recordLength());
    ISO8211Record record(&file);
    record.appendField(&a);
    record.appendField(&b);
    ASSERT_TRUE(record.storeTextSubfield("AAAA", 0, "X", 0, "hello"));
    // A number that needs four digits is refused rather than cut, unlike text in a fixed-width A
    // subfield. The 7 stored next is padded to "007".
    EXPECT_FALSE(record.storeIntegerSubfield("BBBB", 0, "Y", 0, 1234));  // wider than I(3)
    ASSERT_TRUE(record.storeIntegerSubfield("BBBB", 0, "Y", 0, 7));
    ASSERT_TRUE(record.writeToFile());
    ASSERT_TRUE(file.close());

    const std::string bytes = slurp(path("two.000")).substr(ddrSize);
    // The field area starts at 24 + 2 * 14 + 1 = 53. AAAA takes 7 bytes at position 0 ("hello" and
    // two terminators), BBBB takes 4 at position 7, so the record is 53 + 7 + 4 = 64 bytes long.
    const std::string expected = std::string("00064 D     00053   5504") + "AAAA0000700000" + "BBBB0000400007" + FT
        + "hello" + UT + FT + "007" + FT;
    EXPECT_EQ(bytes, expected);
}

TEST(ISO8211EncoderTest, Encoders)
{
    enum Kind { text, integer, real };
    // One row per format and value; for a refused row the bytes are not looked at. Fixed text is
    // cut or padded with spaces, bit strings are filled with zero bytes, and b12 puts the low byte
    // first where B(16) puts the high byte first. For b14, -1 is accepted as the bit pattern of an
    // unsigned 32-bit number.
    const struct {
        const char* format;
        Kind kind;
        std::string text;
        double number;
        bool accepted;
        std::string bytes;
    } cases[] = {
        {"A", text, "abc", 0, true, "abc\x1F"},
        {"A(5)", text, "abcdefg", 0, true, "abcde"},
        {"A(5)", text, "ab", 0, true, "ab   "},
        {"B(40)", text, std::string("\x6E\x01", 2), 0, true, std::string("\x6E\x01\0\0\0", 5)},
        {"I", integer, "", -12, true, "-12\x1F"},
        {"I(5)", integer, "", 42, true, "00042"},
        {"I(3)", integer, "", 1234, false, ""},
        {"b11", integer, "", 255, true, "\xFF"},
        {"b11", integer, "", 256, false, ""},
        {"b11", integer, "", -1, false, ""},
        {"b21", integer, "", -128, true, "\x80"},
        {"b12", integer, "", 0x1234, true, "\x34\x12"},
        {"B(16)", integer, "", 0x1234, true, "\x12\x34"},
        {"b24", integer, "", -2, true, "\xFE\xFF\xFF\xFF"},
        {"b14", integer, "", -1, true, "\xFF\xFF\xFF\xFF"},
        {"b48", integer, "", 3, true, std::string("\0\0\0\0\0\0\x08\x40", 8)},
        {"R", real, "", 42.5, true, "42.5\x1F"},
        {"R", real, "", 0.1, true, "0.1\x1F"},
        {"R", real, "", 1.0 / 3, true, "0.3333333333333333\x1F"},
        {"R(6)", real, "", -1.5, true, "00-1.5"},
        {"R(3)", real, "", 12.25, false, ""},
        {"R", real, "", std::nan(""), false, ""},
        {"b48", real, "", -3.75, true, std::string("\0\0\0\0\0\0\x0E\xC0", 8)},
        {"b14", real, "", 7.0, true, std::string("\x07\0\0\0", 4)},
        {"b14", real, "", 7.5, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.text + " " + std::to_string(c.number));
        ISO8211SubfieldDescriptor subfield;
        ASSERT_TRUE(subfield.setSubfieldFormat(c.format));
        // Sends every row through the same checks, whichever of the three encoders its kind
        // selects. Integer rows keep their value in a double, which holds every 32-bit int
        // exactly.
        auto encode = [&](unsigned char* out, std::size_t room, std::size_t* length) {
            switch (c.kind) {
            case text:
                return subfield.encodeText(out, room, c.text, length);
            case integer:
                return subfield.encodeInteger(out, room, static_cast<int>(c.number), length);
            default:
                return subfield.encodeReal(out, room, c.number, length);
            }
        };
        std::size_t length = 0;
        // A null buffer asks for the length without writing. Values that do not fit are already
        // refused at this stage, so a caller can measure first and allocate afterwards.
        EXPECT_EQ(encode(nullptr, 0, &length), c.accepted);
        if (!c.accepted)
            continue;
        EXPECT_EQ(length, c.bytes.size());
        // The 0xAA filling appears in none of the expected results, so a byte the encoder failed
        // to write shows up in the comparison.
        std::vector<unsigned char> out(length, 0xAA);
        EXPECT_FALSE(encode(out.data(), length - 1, &length));  // too little room
        // Uses out.size() for the room because the failed call just before also had length as its
        // output.
        ASSERT_TRUE(encode(out.data(), out.size(), &length));
        EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes);
    }
}

// Checks what a subfield holds before anything is stored in it: a lone terminator if delimited,
// spaces for fixed text, the digit 0 for fixed numbers and zero bytes for binary formats.
TEST(ISO8211EncoderTest, DefaultBytes)
{
    const struct {
        const char* format;
        std::string bytes;
    } cases[] = {{"A", "\x1F"}, {"A(3)", "   "}, {"I(3)", "000"}, {"R(2)", "00"},
                 {"b12", std::string(2, '\0')}, {"B(40)", std::string(5, '\0')}};
    for (const auto& c : cases) {
        ISO8211SubfieldDescriptor subfield;
        ASSERT_TRUE(subfield.setSubfieldFormat(c.format));
        std::size_t length = 0;
        std::vector<unsigned char> out(8);
        ASSERT_TRUE(subfield.defaultBytes(out.data(), out.size(), &length));
        // Compares just the bytes reported as written; the rest of the 8-byte buffer is spare
        // room.
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(length)), c.bytes) << c.format;
    }
}

// Descriptors of a small S-57 cell: enough for GDAL to read a data set and one landmark.
struct S57Cell {
    // The cell must outlive the file passed to write(), which receives these descriptors by
    // address. The tests therefore declare the cell before the file, so it is destroyed after it.
    ISO8211FieldDescriptor control, recordId, dsid, dssi, dspm, frid, foid, attf, fspt, vrid, sg2d;

    S57Cell()
    {
        // After the leading "0000" tag and empty name, the array descriptor lists pairs of tags,
        // parent first, 8 characters each. "FRIDATTF", for example, places ATTF under FRID, and
        // "0001FRID" places FRID under the record identifier.
        control.define("0000", "", "0001DSIDDSIDDSSI0001DSPM0001FRIDFRIDFOIDFRIDATTFFRIDFSPT0001VRIDVRIDSG2D", 0, 0);
        recordId.define("0001", "ISO 8211 Record Identifier", "", 0, 5, "(b12)");
        define(dsid, "DSID", "Data set identification field", "",
               {{"RCNM", "b11"}, {"RCID", "b14"}, {"EXPP", "b11"}, {"INTU", "b11"}, {"DSNM", "A"},
                {"EDTN", "A"}, {"UPDN", "A"}, {"UADT", "A(8)"}, {"ISDT", "A(8)"}, {"STED", "R(4)"},
                {"PRSP", "b11"}, {"PSDN", "A"}, {"PRED", "A"}, {"PROF", "b11"}, {"AGEN", "b12"}, {"COMT", "A"}});
        define(dssi, "DSSI", "Data set structure information field", "",
               {{"DSTR", "b11"}, {"AALL", "b11"}, {"NALL", "b11"}, {"NOMR", "b14"}, {"NOCR", "b14"},
                {"NOGR", "b14"}, {"NOLR", "b14"}, {"NOIN", "b14"}, {"NOCN", "b14"}, {"NOED", "b14"},
                {"NOFA", "b14"}});
        define(dspm, "DSPM", "Data set parameter field", "",
               {{"RCNM", "b11"}, {"RCID", "b14"}, {"HDAT", "b11"}, {"VDAT", "b11"}, {"SDAT", "b11"},
                {"CSCL", "b14"}, {"DUNI", "b11"}, {"HUNI", "b11"}, {"PUNI", "b11"}, {"COUN", "b11"},
                {"COMF", "b14"}, {"SOMF", "b14"}, {"COMT", "A"}});
        define(frid, "FRID", "Feature record identifier field", "",
               {{"RCNM", "b11"}, {"RCID", "b14"}, {"PRIM", "b11"}, {"GRUP", "b11"}, {"OBJL", "b12"},
                {"RVER", "b12"}, {"RUIN", "b11"}});
        define(foid, "FOID", "Feature object identifier field", "", {{"AGEN", "b12"}, {"FIDN", "b14"}, {"FIDS", "b12"}});
        define(attf, "ATTF", "Feature record attribute field", "*", {{"ATTL", "b12"}, {"ATVL", "A"}});
        define(fspt, "FSPT", "Feature record to spatial record pointer field", "*",
               {{"NAME", "B(40)"}, {"ORNT", "b11"}, {"USAG", "b11"}, {"MASK", "b11"}});
        define(vrid, "VRID", "Vector record identifier field", "",
               {{"RCNM", "b11"}, {"RCID", "b14"}, {"RVER", "b12"}, {"RUIN", "b11"}});
        // The signed format b24 is needed because coordinates west of Greenwich or south of the
        // equator are negative.
        define(sg2d, "SG2D", "2-D coordinate field", "*", {{"YCOO", "b24"}, {"XCOO", "b24"}});
    }

    // The order of the list is the order of the subfields in the bytes. The array argument is
    // empty or "*", and appendSubfield adds the names to it.
    static void define(ISO8211FieldDescriptor& d, const char* tag, const char* name, const char* array,
                       std::initializer_list<std::pair<const char*, const char*>> subfields)
    {
        d.define(tag, name, array, 1, 6);
        for (const auto& [subfield, format] : subfields)
            EXPECT_TRUE(d.appendSubfield(subfield, format)) << tag << " " << subfield;
    }

    // Writes four records: data set identification, parameters, one spatial point and one feature
    // that refers to it. Returns true if every step went as expected and the file was closed. The
    // file must be new, since the descriptors are appended to it here, before createFile writes
    // the DDR.
    bool write(const std::string& path, ISO8211File& file)
    {
        for (ISO8211FieldDescriptor* d : {&control, &recordId, &dsid, &dssi, &dspm, &frid, &foid, &attf, &fspt,
                                          &vrid, &sg2d})
            file.appendDescriptor(d);
        if (!file.createFile(path))
            return false;
        // Collects the results with &=, which always evaluates its right side, so later steps
        // still run after a failure.
        bool ok = true;
        // Must be called first on each record so that the identifier becomes its first field. The
        // field is elementary and has no subfield name to store by, so its two bytes go in
        // directly, low byte first: 3 becomes 03 00.
        auto id = [&](ISO8211Record& r, unsigned n) {
            const std::string bytes = le16(n);
            ok &= r.storeFieldBytes(r.appendField(&recordId), 0,
                                    ISO8211Bytes(reinterpret_cast<const unsigned char*>(bytes.data()), 2));
        };
        {
            ISO8211Record r(&file);
            id(r, 1);
            r.appendField(&dsid);
            r.appendField(&dssi);
            const std::pair<const char*, int> numbers[] = {{"RCNM", 10}, {"RCID", 1}, {"EXPP", 1}, {"INTU", 5},
                                                           {"PRSP", 1}, {"PROF", 1}, {"AGEN", 550}};
            for (const auto& [name, value] : numbers)
                ok &= r.storeIntegerSubfield("DSID", 0, name, 0, value);
            ok &= r.storeTextSubfield("DSID", 0, "DSNM", 0, "ZZ5TEST1.000");
            ok &= r.storeTextSubfield("DSID", 0, "EDTN", 0, "1");
            ok &= r.storeTextSubfield("DSID", 0, "UPDN", 0, "0");
            ok &= r.storeTextSubfield("DSID", 0, "UADT", 0, "20240101");
            ok &= r.storeTextSubfield("DSID", 0, "ISDT", 0, "20240102");
            // STED has the format R(4). Storing it as text keeps the four characters exactly as
            // given, leading zero included.
            ok &= r.storeTextSubfield("DSID", 0, "STED", 0, "03.1");
            ok &= r.storeTextSubfield("DSID", 0, "PRED", 0, "2.0");
            ok &= r.storeTextSubfield("DSID", 0, "COMT", 0, "written by Marlix tests");
            ok &= r.storeIntegerSubfield("DSSI", 0, "DSTR", 0, 2);
            ok &= r.storeIntegerSubfield("DSSI", 0, "NOMR", 0, 0);
            // These counts match the records written below: one feature record and one isolated
            // node.
            ok &= r.storeIntegerSubfield("DSSI", 0, "NOGR", 0, 1);
            ok &= r.storeIntegerSubfield("DSSI", 0, "NOIN", 0, 1);
            ok &= r.writeToFile();
        }
        {
            ISO8211Record r(&file);
            id(r, 2);
            r.appendField(&dspm);
            // COMF is the factor that coordinates are multiplied by before being stored as
            // integers. With 10000000, the latitude 50.5 is stored as 505000000, which still fits
            // in 32 signed bits.
            const std::pair<const char*, int> numbers[] = {{"RCNM", 20}, {"RCID", 1},  {"HDAT", 2},
                                                           {"VDAT", 3},  {"SDAT", 23}, {"CSCL", 22000},
                                                           {"DUNI", 1},  {"HUNI", 1},  {"PUNI", 1},
                                                           {"COUN", 1},  {"COMF", 10000000}, {"SOMF", 10}};
            for (const auto& [name, value] : numbers)
                ok &= r.storeIntegerSubfield("DSPM", 0, name, 0, value);
            ok &= r.writeToFile();
        }
        {
            ISO8211Record r(&file);
            id(r, 3);
            r.appendField(&vrid);
            r.appendField(&sg2d);
            // Record name 110 and id 1 together are the key by which the feature's FSPT pointer
            // finds this point.
            ok &= r.storeIntegerSubfield("VRID", 0, "RCNM", 0, 110);
            ok &= r.storeIntegerSubfield("VRID", 0, "RCID", 0, 1);
            ok &= r.storeIntegerSubfield("VRID", 0, "RVER", 0, 1);
            ok &= r.storeIntegerSubfield("VRID", 0, "RUIN", 0, 1);
            ok &= r.storeIntegerSubfield("SG2D", 0, "YCOO", 0, 505000000);
            ok &= r.storeIntegerSubfield("SG2D", 0, "XCOO", 0, -12500000);
            ok &= r.writeToFile();
        }
        {
            ISO8211Record r(&file);
            id(r, 4);
            r.appendField(&frid);
            r.appendField(&foid);
            r.appendField(&attf);
            r.appendField(&fspt);
            // Object code 74 is the one GDAL lists as layer LNDMRK, which S57CellOpensInGDAL looks
            // for.
            const std::pair<const char*, int> numbers[] = {{"RCNM", 100}, {"RCID", 1}, {"PRIM", 1}, {"GRUP", 2},
                                                           {"OBJL", 74},  {"RVER", 1}, {"RUIN", 1}};
            for (const auto& [name, value] : numbers)
                ok &= r.storeIntegerSubfield("FRID", 0, name, 0, value);
            ok &= r.storeIntegerSubfield("FOID", 0, "AGEN", 0, 550);
            ok &= r.storeIntegerSubfield("FOID", 0, "FIDN", 0, 77);
            ok &= r.storeIntegerSubfield("FOID", 0, "FIDS", 0, 1);
            // Two attribute occurrences: the second is created by setting occurrence 1.
            ok &= r.storeIntegerSubfield("ATTF", 0, "ATTL", 0, 116);
            ok &= r.storeTextSubfield("ATTF", 0, "ATVL", 0, "Test tower");
            ok &= r.storeIntegerSubfield("ATTF", 0, "ATTL", 1, 35);
            ok &= r.storeTextSubfield("ATTF", 0, "ATVL", 1, "17");
            // The refusal is the wanted result, so it is negated before it is combined.
            // Occurrences 0 and 1 exist, and index 3 would skip one.
            ok &= !r.storeTextSubfield("ATTF", 0, "ATVL", 3, "gap");  // occurrence 2 does not exist yet
            // The explicit length is needed because the pointer contains zero bytes, at which a
            // plain C string would end. 0x6E is 110, the record name, followed by the id 1 in four
            // bytes, low byte first.
            ok &= r.storeTextSubfield("FSPT", 0, "NAME", 0, std::string("\x6E\x01\0\0\0", 5));
            ok &= r.storeIntegerSubfield("FSPT", 0, "ORNT", 0, 255);
            ok &= r.storeIntegerSubfield("FSPT", 0, "USAG", 0, 255);
            ok &= r.storeIntegerSubfield("FSPT", 0, "MASK", 0, 255);
            ok &= r.writeToFile();
        }
        // After a failed step the file is not closed here, so it never takes its place under the
        // target name.
        return ok && file.close();
    }
};

TEST_F(ISO8211WriteTest, S57CellRoundTrip)
{
    S57Cell cell;
    ISO8211File file;
    ASSERT_TRUE(cell.write(path("ZZ5TEST1.000"), file)) << file.errorText();

    ISO8211File back;
    ASSERT_TRUE(back.open(path("ZZ5TEST1.000"))) << back.errorText();
    EXPECT_EQ(back.descriptorCount(), 11);
    std::vector<const ISO8211Record*> records;
    std::vector<std::unique_ptr<ISO8211Record>> kept;
    // Clones each record because the pointer from nextRecord gives no ownership, and the checks
    // below need all four records after reading has ended.
    while (const ISO8211Record* r = back.nextRecord())
        kept.push_back(r->clone());
    ASSERT_EQ(back.status(), ISO8211Status::endOfFile) << back.errorText();
    ASSERT_EQ(kept.size(), 4u);

    // The tag and subfield must exist in the record, since neither lookup is checked for null. The
    // index k selects the occurrence and defaults to the first.
    auto integer = [](const ISO8211Record& r, const char* tag, const char* name, int k = 0) {
        const ISO8211Field* f = r.findField(tag);
        const ISO8211SubfieldDescriptor* s = f->descriptor()->subfieldNamed(name);
        return s->readInteger(*f->subfieldBytes(s, k));
    };
    auto text = [](const ISO8211Record& r, const char* tag, const char* name, int k = 0) {
        const ISO8211Field* f = r.findField(tag);
        const ISO8211SubfieldDescriptor* s = f->descriptor()->subfieldNamed(name);
        return std::string(s->readText(*f->subfieldBytes(s, k)));
    };
    EXPECT_EQ(integer(*kept[0], "DSID", "AGEN"), 550);
    EXPECT_EQ(text(*kept[0], "DSID", "DSNM"), "ZZ5TEST1.000");
    EXPECT_EQ(text(*kept[0], "DSID", "UADT"), "20240101");
    // PSDN was never stored, so its default, a lone terminator, must read back as empty text.
    EXPECT_EQ(text(*kept[0], "DSID", "PSDN"), "");
    EXPECT_EQ(integer(*kept[1], "DSPM", "COMF"), 10000000);
    EXPECT_EQ(integer(*kept[2], "SG2D", "XCOO"), -12500000);
    EXPECT_EQ(kept[3]->findField("ATTF")->occurrenceCount(), 2);
    EXPECT_EQ(integer(*kept[3], "ATTF", "ATTL", 1), 35);
    EXPECT_EQ(text(*kept[3], "ATTF", "ATVL", 0), "Test tower");
    EXPECT_EQ(text(*kept[3], "FSPT", "NAME"), std::string("\x6E\x01\0\0\0", 5));
}

TEST_F(ISO8211WriteTest, S57CellOpensInGDAL)
{
    const QString ogrinfo = Process::findExecutable("ogrinfo");
    // A missing tool fails the test where CI is "true", so the check cannot silently drop out
    // there. Elsewhere it is skipped.
    if (ogrinfo.isEmpty()) {
        if (qEnvironmentVariable("CI") == "true")
            FAIL() << "ogrinfo (gdal-bin) is missing";
        GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    }
    S57Cell cell;
    ISO8211File file;
    ASSERT_TRUE(cell.write(path("ZZ5TEST1.000"), file)) << file.errorText();

    const ProcessResult result =
        Process::run(ogrinfo, {"-ro", "-al", "-q", QString::fromStdString(path("ZZ5TEST1.000"))});
    ASSERT_TRUE(result.ok()) << result.errorOutput.toStdString();
    const std::string out = result.output.toStdString();
    EXPECT_NE(out.find("DSID_DSNM (String) = ZZ5TEST1.000"), std::string::npos) << out;
    EXPECT_NE(out.find("DSID_AGEN (Integer) = 550"), std::string::npos) << out;
    EXPECT_NE(out.find("DSPM_COMF (Integer) = 10000000"), std::string::npos) << out;
    EXPECT_NE(out.find("Layer name: LNDMRK"), std::string::npos) << out;
    EXPECT_NE(out.find("OBJNAM (String) = Test tower"), std::string::npos) << out;
    // The stored integers divided by COMF: -12500000 / 10000000 = -1.25 and 505000000 / 10000000 =
    // 50.5. GDAL prints longitude first, although SG2D stores YCOO first.
    EXPECT_NE(out.find("POINT (-1.25 50.5)"), std::string::npos) << out;
    // GDAL can succeed and still print warnings about the cell, so its error output has to be
    // empty as well.
    EXPECT_EQ(result.errorOutput.toStdString(), "");
}

// ---- whole or nothing ----

TEST_F(ISO8211WriteTest, RefusedLengthsLeaveNoFile)
{
    // A DDR field longer than its 3-digit length.
    ISO8211FieldDescriptor big;
    // The field comes to 1200 + 1 + 3 + 12 = 1216 bytes, more than the 999 that three digits can
    // express.
    big.define("BIGF", std::string(1200, 'n'), "", 1, 6);
    big.appendSubfield("X", "A");
    ISO8211File ddr;
    ddr.appendDescriptor(&big);
    EXPECT_FALSE(ddr.createFile(path("ddr.000")));
    // A DDR that cannot be expressed reports damaged, while the oversized data record further down
    // reports ioError.
    EXPECT_EQ(ddr.status(), ISO8211Status::damaged);
    EXPECT_NE(ddr.errorText().find("BIGF"), std::string::npos) << ddr.errorText();

    // A tag of the wrong size.
    ISO8211FieldDescriptor odd;
    odd.define("TOOLONG", "x", "", 1, 6);
    ISO8211File tag;
    tag.appendDescriptor(&odd);
    EXPECT_FALSE(tag.createFile(path("tag.000")));

    // A data record longer than 99999 bytes: refused, and the file never appears.
    ISO8211FieldDescriptor text;
    text.define("TEXT", "t", "", 1, 6);
    text.appendSubfield("X", "A");
    ISO8211File file;
    file.appendDescriptor(&text);
    ASSERT_TRUE(file.createFile(path("data.000")));
    ISO8211Record record(&file);
    record.appendField(&text);
    // Storing succeeds because the limit applies when the record is written. The field alone is
    // 100002 bytes with its two terminators, too much for the five-digit record length.
    ASSERT_TRUE(record.storeTextSubfield("TEXT", 0, "X", 0, std::string(100000, 'x')));
    EXPECT_FALSE(record.writeToFile());
    EXPECT_EQ(file.status(), ISO8211Status::ioError);
    // One refused record spoils the whole file: close() fails too, and even the DDR that was
    // already accepted does not appear. The folder check also covers the two refused files above.
    EXPECT_FALSE(file.close());
    EXPECT_TRUE(folderEntries().empty());
}

TEST_F(ISO8211WriteTest, FailedWritesKeepTheOldFile)
{
    const std::string target = path("CATALOG.031");
    { std::ofstream(target) << "old contents"; }

    ISO8211FieldDescriptor text;
    text.define("TEXT", "t", "", 1, 6);
    text.appendSubfield("X", "A");
    ISO8211File file;
    file.appendDescriptor(&text);
    ASSERT_TRUE(file.createFile(target));

    // The file system refuses to grow the file past 200 bytes (the process's file size limit).
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
    // limit fails with an error the library can report, so this has to come before the limit is
    // lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Starts from the old limits and lowers just the soft one. The hard limit stays as it was, so
    // the soft one can be raised again without privileges.
    rlimit small = old;
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = true;
    // Each record is 24 + 15 + 42 = 81 bytes, so five of them would need 405 and must cross the
    // limit of 200 whatever the size of the DDR.
    for (int i = 0; i < 5 && written; ++i) {
        ISO8211Record record(&file);
        record.appendField(&text);
        written = record.storeTextSubfield("TEXT", 0, "X", 0, std::string(40, 'x')) && record.writeToFile();
    }
    // Restored before the checks, because the limit applies to the whole process and would also
    // affect files written by the test framework. No assertion stands between lowering and
    // restoring that could return early.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(file.status(), ISO8211Status::ioError);
    EXPECT_NE(file.errorText().find("File too large"), std::string::npos) << file.errorText();
    EXPECT_FALSE(file.close());
    EXPECT_EQ(slurp(target), "old contents");
    // The old file must be the single entry: a failed write may not leave a temporary file beside
    // it.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"CATALOG.031"});
}

TEST_F(ISO8211WriteTest, AbandonedOrImpossibleFilesLeaveNothing)
{
    ISO8211FieldDescriptor text;
    text.define("TEXT", "t", "", 1, 6);
    text.appendSubfield("X", "A");
    {
        // The inner scope destroys the file while a complete record has been written but close()
        // has not been called. Without close() the contents are dropped.
        ISO8211File file;
        file.appendDescriptor(&text);
        ASSERT_TRUE(file.createFile(path("abandoned.000")));
        ISO8211Record record(&file);
        record.appendField(&text);
        ASSERT_TRUE(record.writeToFile());
    }  // destroyed without close()
    EXPECT_TRUE(folderEntries().empty());

    ISO8211File file;
    file.appendDescriptor(&text);
    // The parent folder does not exist and createFile does not create it. The system's own error
    // text is expected in the message.
    EXPECT_FALSE(file.createFile(path("no-such-folder/cell.000")));
    EXPECT_EQ(file.status(), ISO8211Status::ioError);
    EXPECT_NE(file.errorText().find("No such file or directory"), std::string::npos) << file.errorText();

    ISO8211Record orphan(&file);  // the file is not open for writing
    orphan.appendField(&text);
    EXPECT_FALSE(orphan.writeToFile());
}

} // namespace
