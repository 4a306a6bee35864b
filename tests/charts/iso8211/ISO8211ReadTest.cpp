// Reading hand-made ISO 8211 files: the DDR, subfield formats and values, occurrence walks, record
// forms ('R' reuse, unknown length, short length), and damaged input of every kind.

#include "ISO8211TestBytes.h"

#include "charts/iso8211/ISO8211FieldDescriptor.h"
#include "charts/iso8211/ISO8211File.h"
#include "charts/iso8211/ISO8211Record.h"
#include "charts/iso8211/ISO8211SubfieldDescriptor.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

using namespace marlix;
using namespace marlix::test;

namespace {

// The view does not own its bytes, so the string has to outlive it. A temporary passed in place
// lasts until the end of the full expression, which is enough for a single call.
ISO8211Bytes view(const std::string& text)
{
    return ISO8211Bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Bytes of one FRID field: RCNM in one byte, RCID in four with the least significant first, then
// NAME up to its UT, and the FT that closes the field.
std::string frid(unsigned rcnm, unsigned rcid, const std::string& name)
{
    return std::string(1, static_cast<char>(rcnm)) + le32(rcid) + name + UT + FT;
}

// ---- DDR ----

TEST(ISO8211DDRTest, SampleDDRGivesDescriptorsAndSubfields)
{
    ISO8211File file;
    ASSERT_TRUE(file.openData(bytesOf(sampleDDR()), "sample")) << file.errorText();
    EXPECT_EQ(file.descriptorCount(), 5);
    EXPECT_EQ(file.interchangeLevel(), '3');
    EXPECT_EQ(file.fieldControlLength(), 9);
    EXPECT_EQ(file.extendedCharacterSet(), " ! ");

    const ISO8211FieldDescriptor* record = file.descriptorForTag("0001");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->dataStructureCode(), 0);
    EXPECT_EQ(record->dataTypeCode(), 5);
    EXPECT_EQ(record->subfieldCount(), 0);  // elementary
    EXPECT_EQ(record->formatControls(), "(b12)");

    const ISO8211FieldDescriptor* attf = file.descriptorForTag("attf");  // case-insensitive fallback
    ASSERT_NE(attf, nullptr);
    EXPECT_EQ(attf->tag(), "ATTF");
    EXPECT_EQ(attf->name(), "Attributes");
    EXPECT_TRUE(attf->isRepeating());
    // Width 0 means that an occurrence has no fixed size: ATVL runs to a terminator, so
    // occurrences have to be walked one after the other. SG2D below has two 4-byte values, hence
    // 8.
    EXPECT_EQ(attf->fixedWidth(), 0u);
    ASSERT_EQ(attf->subfieldCount(), 2);
    EXPECT_EQ(attf->subfieldNamed("atvl"), attf->subfieldAt(1));
    EXPECT_EQ(attf->subfieldAt(2), nullptr);
    EXPECT_EQ(attf->subfieldAt(-1), nullptr);

    const ISO8211FieldDescriptor* sg2d = file.descriptorForTag("SG2D");
    ASSERT_NE(sg2d, nullptr);
    EXPECT_EQ(sg2d->fixedWidth(), 8u);
    EXPECT_EQ(file.descriptorForTag("XXXX"), nullptr);
    EXPECT_TRUE(file.warnings().empty());
}

TEST(ISO8211DDRTest, RefusedLeadersAndDamagedDDRs)
{
    const std::string good = sampleDDR();
    // Each call damages a fresh copy, so a case has only its own fault. As the cases show, the
    // leader holds the record length in bytes 0 to 4, the interchange level in 5, the identifier
    // in 6, the version in 8, the field control length in 10 and 11, the field area start in 12 to
    // 16, and the size digits from 20 to 23.
    auto with = [&](std::size_t at, char c) {
        std::string bytes = good;
        bytes[at] = c;
        return bytes;
    };
    // Directory entry of FRID (third entry) pointing outside the record.
    std::string outside = good;
    // The third entry begins at 24 + 2 * 11, and 4 bytes of tag come before its 3 length digits.
    std::memcpy(&outside[24 + 2 * 11 + 4], "999", 3);
    // A directory without FT that runs into the end of the record.
    const std::string noDirectoryEnd = "00030" + good.substr(5, 19) + "0000001";

    // In the last case the leader states 30 bytes, which leaves 6 after the 24 of the leader
    // itself: less than one 11-byte entry, and no FT to stop at.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"shorter than a leader", good.substr(0, 20)},
        {"leader byte 23 not printable", with(23, '\x01')},
        {"leader identifier R", with(6, 'R')},
        {"version 2", with(8, '2')},
        {"interchange level 4", with(5, '4')},
        {"record length below 24", "00020" + good.substr(5)},
        {"field control length 0", with(10, '0').replace(11, 1, "0")},
        {"size of tag 0", with(23, '0')},
        {"size of field length 0", with(20, '0')},
        {"field area after the record", good.substr(0, 12) + "99999" + good.substr(17)},
        {"file ends inside the DDR", good.substr(0, good.size() - 1)},
        {"DDR field outside the record", outside},
        {"directory runs past the record", noDirectoryEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ISO8211File file;
        EXPECT_FALSE(file.openData(bytesOf(c.bytes), "bad"));
        EXPECT_EQ(file.status(), ISO8211Status::damaged);
        // The message starts with the name given to openData, then the part that failed. A refused
        // DDR leaves the file closed, and asking for a record gives null instead of reading on
        // without descriptors.
        EXPECT_NE(file.errorText().find("bad: DDR: "), std::string::npos) << file.errorText();
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(file.nextRecord(), nullptr);
    }
}

TEST(ISO8211DDRTest, DDRWithoutFieldsFailsEveryRecordAtItsFirstTag)
{
    // A DDR that describes nothing is still well formed, so opening succeeds. The failure comes
    // with the first record, whose tag has no descriptor to decode it by.
    const std::string ddr = rawRecord({}, true);
    const std::string data = rawRecord({{"0001", le16(1) + FT}}, false);
    ISO8211File file;
    ASSERT_TRUE(file.openData(bytesOf(ddr + data), "empty-ddr"));
    EXPECT_EQ(file.descriptorCount(), 0);
    EXPECT_EQ(file.nextRecord(), nullptr);
    EXPECT_EQ(file.status(), ISO8211Status::damaged);
    EXPECT_NE(file.errorText().find("unknown field tag \"0001\""), std::string::npos) << file.errorText();
}

TEST(ISO8211DDRTest, FormatControlExpansion)
{
    // A number before an item repeats it, a number in parentheses after it is its width: 2A(8)
    // becomes A(8),A(8). A repeated group is written out in full, and nested groups multiply. A
    // count of 0 leaves an empty item. The nested nines would give 9^6 = 531441 items from some
    // twenty characters, so the size of the text says nothing about the size of the result.
    const struct {
        const char* controls;
        const char* expanded;  // null: refused
    } cases[] = {
        {"(A,I,3R)", "A,I,R,R,R"},
        {"(b11,2(b12,b14))", "b11,b12,b14,b12,b14"},
        {"(A(2),I(10))", "A(2),I(10)"},
        {"(b11,b14,2b11,3A,2A(8),R(4),b11)", "b11,b14,b11,b11,A,A,A,A(8),A(8),R(4),b11"},
        {"((A,2(I,R)))", "A,I,R,I,R"},
        {"(0A,I)", ",I"},
        // A repetition or a nesting that a damaged file could use to exhaust memory or the stack.
        {"(99999999A)", nullptr},
        {"(9(9(9(9(9(9(A)))))))", nullptr},
        {"((((((((((((((((((((((((((((((((((((((((A))))))))))))))))))))))))))))))))))))))))", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.controls);
        const auto expanded = ISO8211FieldDescriptor::expandFormatControls(c.controls);
        if (c.expanded) {
            ASSERT_TRUE(expanded.has_value());
            EXPECT_EQ(*expanded, c.expanded);
        } else {
            EXPECT_FALSE(expanded.has_value());
        }
    }
}

TEST(ISO8211DDRTest, FormatControlsAgainstSubfields)
{
    // Names are separated by '!', and a leading '*' marks a repeating group and is not part of a
    // name. Formats pair with names by position after expansion. (b11,b12,b14) over two names
    // gives 1 + 2 = 3 bytes, the last format being left over; 3b24 gives 3 * 4 = 12.
    const struct {
        const char* array;
        const char* formats;
        bool accepted;
        std::size_t fixedWidth;
    } cases[] = {
        {"A!B!C!D!E", "(A,I,3R)", true, 0},
        {"A!B!C", "(A,I)", false, 0},          // fewer formats than subfields
        {"A!B", "(b11,b12,b14)", true, 3},     // extra formats are ignored
        {"A!B", "b11,b12", false, 0},          // no parentheses
        {"A!B", "(b11,Q)", false, 0},          // unknown letter
        {"A!B", "(b11,B(0))", false, 0},       // zero-width binary
        {"*YCOO!XCOO!VE3D", "(3b24)", true, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.array) + " " + c.formats);
        ISO8211FieldDescriptor descriptor;
        const std::string bytes = ddrField("1600;&   ", "Test", c.array, c.formats);
        // No file is passed, so a descriptor can be read without one. When it is refused, its
        // fixed width stays 0, and nobody can mistake it for a group of known size.
        EXPECT_EQ(descriptor.readFromDDR(nullptr, "TEST", view(bytes)), c.accepted);
        EXPECT_EQ(descriptor.fixedWidth(), c.fixedWidth);
    }
    // The refused descriptor is still listed by the file, with a warning.
    const std::string ddr = rawRecord({{"TEST", ddrField("1600;&   ", "Test", "A!B!C", "(A,I)")}}, true);
    ISO8211File file;
    // One bad descriptor does not refuse the whole file: opening succeeds, the tag can still be
    // looked up, and the warning names it.
    ASSERT_TRUE(file.openData(bytesOf(ddr), "warn"));
    EXPECT_NE(file.descriptorForTag("TEST"), nullptr);
    ASSERT_EQ(file.warnings().size(), 1u);
    EXPECT_NE(file.warnings()[0].find("TEST"), std::string::npos);
}

TEST(ISO8211DDRTest, ShortDDRFieldsDoNotUnderflow)
{
    // Fields shorter than their field controls, or empty: texts come out empty, nothing is read
    // outside the bytes.
    for (const char* bytes : {"", "1", "16", "1600;&"}) {
        ISO8211FieldDescriptor descriptor;
        // The return value is left open here, as only the contents matter. The longest input,
        // "1600;&", has 6 bytes, fewer than the 9 of the field controls, so subtracting the
        // controls from the length without a check would wrap around.
        descriptor.readFromDDR(nullptr, "TEST", view(bytes));
        EXPECT_EQ(descriptor.name(), "");
        EXPECT_EQ(descriptor.subfieldCount(), 0);
    }
}

// ---- subfield formats and values ----

TEST(ISO8211SubfieldTest, Formats)
{
    using T = ISO8211ValueType;
    // A lowercase b takes a kind digit and a width in bytes: b24 is kind 2, 4 bytes. An uppercase
    // B takes a width in bits: B(32) is 4 bytes and still an integer, B(40) is 5 bytes and becomes
    // a binary string. A(0) means no width, thus delimited. Refused formats leave the default
    // state: text, kind 0, width 0, delimited.
    const struct {
        const char* format;
        bool accepted;
        T type;
        int kind;
        std::size_t width;
        bool delimited;
    } cases[] = {
        {"A", true, T::text, 0, 0, true},
        {"A(5)", true, T::text, 0, 5, false},
        {"A(0)", true, T::text, 0, 0, true},
        {"C", true, T::text, 0, 0, true},
        {"I(10)", true, T::integer, 0, 10, false},
        {"S", true, T::integer, 0, 0, true},
        {"R(4)", true, T::real, 0, 4, false},
        {"b11", true, T::integer, 1, 1, false},
        {"b12", true, T::integer, 1, 2, false},
        {"b14", true, T::integer, 1, 4, false},
        {"b24", true, T::integer, 2, 4, false},
        {"b48", true, T::real, 4, 8, false},
        {"B(32)", true, T::integer, 2, 4, false},
        {"B(40)", true, T::binaryString, 2, 5, false},
        {"B(64)", true, T::binaryString, 2, 8, false},
        {"B(0)", false, T::text, 0, 0, true},
        {"b(7)", false, T::text, 0, 0, true},
        {"b1", false, T::text, 0, 0, true},
        {"b0", false, T::text, 0, 0, true},
        {"bx4", false, T::text, 0, 0, true},
        {"b", false, T::text, 0, 0, true},
        {"X(3)", false, T::text, 0, 0, true},
        {"", false, T::text, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        ISO8211SubfieldDescriptor subfield;
        EXPECT_EQ(subfield.setSubfieldFormat(c.format), c.accepted);
        // The format text is kept even when it is refused, so the return value, not this text,
        // tells whether the subfield can be used.
        EXPECT_EQ(subfield.format(), c.format);
        EXPECT_EQ(subfield.valueType(), c.type);
        EXPECT_EQ(subfield.binaryKind(), c.kind);
        EXPECT_EQ(subfield.width(), c.width);
        EXPECT_EQ(subfield.isDelimited(), c.delimited);
    }
    ISO8211SubfieldDescriptor named;
    named.setSubfieldName("ATVL   ");
    EXPECT_EQ(named.name(), "ATVL");
}

TEST(ISO8211SubfieldTest, MeasuringValues)
{
    // length leaves the terminator out, consumed includes it. The first byte decides whether an FT
    // ends the value: after a printable start it does, otherwise it is data and only a UT ends it.
    // With no terminator "abc" still reports 4 consumed, one more than there are bytes, so a
    // caller has to check consumed against the size before moving on.
    const struct {
        const char* what;
        const char* format;
        std::string bytes;
        std::size_t length;
        std::size_t consumed;
    } cases[] = {
        {"ends at UT", "A", std::string("abc") + UT + "def", 3, 4},
        {"starts with UT", "A", std::string(1, UT) + "x", 0, 1},
        {"printable start: FT ends it", "A", std::string("ab") + FT + "c" + UT, 2, 3},
        {"FT start: runs to UT", "A", std::string(1, FT) + "ab" + UT, 3, 4},
        {"binary start: FT inside", "A", std::string("\x01") + FT + "b" + UT, 3, 4},
        {"no terminator", "A", "abc", 3, 4},
        {"nothing available", "A", "", 0, 0},
        {"fixed width", "A(3)", "abcdef", 3, 3},
        {"fixed width, fewer bytes", "A(5)", "ab", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ISO8211SubfieldDescriptor subfield;
        ASSERT_TRUE(subfield.setSubfieldFormat(c.format));
        const ISO8211Extent extent = subfield.measure(view(c.bytes));
        EXPECT_EQ(extent.length, c.length);
        EXPECT_EQ(extent.consumed, c.consumed);
        // 99 matches no expected count, so a reader that forgets to write consumed is caught, also
        // where 0 is expected.
        std::size_t consumed = 99;
        const std::string_view text = subfield.readText(view(c.bytes), &consumed);
        EXPECT_EQ(text, std::string_view(c.bytes).substr(0, c.length));
        // The text is followed by a NUL although the input has a UT or another byte there, so
        // readText cannot return a view straight into the input.
        EXPECT_EQ(text.data()[text.size()], '\0');
        EXPECT_EQ(consumed, c.consumed);
    }
}

// Low word first, then the high word, each least significant byte first: the 8 bytes of a b48
// value, whatever the byte order of the machine.
std::string bytesOfDouble(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return le32(static_cast<unsigned>(bits)) + le32(static_cast<unsigned>(bits >> 32));
}

TEST(ISO8211SubfieldTest, NumbersFromTextAndBinary)
{
    const double nan = std::nan("");
    // The same bytes can give different integers and reals. b14 with all bits set is -1 as an int
    // but 4294967295 as a real. A b48 value beyond the int range gives 0, whereas too long a text
    // saturates at INT_MAX. The text "1.5e3" is 1 as an integer, because parsing stops at the
    // point, and 1500 as a real. With too few bytes readInteger reports 0 consumed, but readReal
    // reports the full width.
    const struct {
        const char* what;
        const char* format;
        std::string bytes;
        int integer;
        double real;
        std::size_t integerConsumed;
        std::size_t realConsumed;
    } cases[] = {
        {"b12 least significant first", "b12", "\x01\x02", 0x0201, 0x0201, 2, 2},
        {"B(16) most significant first", "B(16)", "\x01\x02", 0x0102, 0x0102, 2, 2},
        {"b11", "b11", "\xFF", 255, 255, 1, 1},
        {"b21 signed", "b21", "\xFF", -1, -1, 1, 1},
        {"b22 signed", "b22", "\xFE\xFF", -2, -2, 2, 2},
        {"b14 pattern", "b14", "\xFF\xFF\xFF\xFF", -1, 4294967295.0, 4, 4},
        {"b24", "b24", le32(static_cast<unsigned>(-325719522)), -325719522, -325719522, 4, 4},
        {"b48", "b48", bytesOfDouble(-3.75), -3, -3.75, 8, 8},
        {"b48 NaN", "b48", bytesOfDouble(nan), 0, nan, 8, 8},
        {"b48 out of int range", "b48", bytesOfDouble(1e20), 0, 1e20, 8, 8},
        {"b48 just inside", "b48", bytesOfDouble(2147483647.9), INT_MAX, 2147483647.9, 8, 8},
        {"b44 float", "b44", le32(std::bit_cast<std::uint32_t>(1.5f)), 1, 1.5, 4, 4},
        {"B(40) is no number", "B(40)", "\x01\x02\x03\x04\x05", 0, 0, 5, 5},
        {"b13 not converted", "b13", "\x01\x02\x03", 0, 0, 3, 3},
        {"short binary", "b12", "\x01", 0, 0, 0, 2},
        {"I text", "I", " -42x" + std::string(1, UT), -42, -42, 6, 6},
        {"R text", "R", "  1.5e3abc" + std::string(1, UT), 1, 1500, 11, 11},
        {"R with plus", "R(5)", "+2.25", 2, 2.25, 5, 5},
        {"A text", "A(4)", "12.9", 12, 12.9, 4, 4},
        {"no digits", "I", "abc" + std::string(1, UT), 0, 0, 4, 4},
        {"saturating", "I(11)", "99999999999", INT_MAX, 99999999999.0, 11, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ISO8211SubfieldDescriptor subfield;
        ASSERT_TRUE(subfield.setSubfieldFormat(c.format));
        std::size_t consumed = 99;
        EXPECT_EQ(subfield.readInteger(view(c.bytes), &consumed), c.integer);
        EXPECT_EQ(consumed, c.integerConsumed);
        consumed = 99;
        const double real = subfield.readReal(view(c.bytes), &consumed);
        // NaN is unequal to itself, so the usual comparison would fail even for a correct result.
        if (std::isnan(c.real))
            EXPECT_TRUE(std::isnan(real));
        else
            EXPECT_DOUBLE_EQ(real, c.real);
        EXPECT_EQ(consumed, c.realConsumed);
    }
    // A subfield without an accepted format converts nothing.
    ISO8211SubfieldDescriptor plain;
    // The default state is delimited text, and text formats do convert digits. Still, "12" gives
    // 0, because no format was ever accepted.
    EXPECT_EQ(plain.readInteger(view("12" + std::string(1, UT))), 0);
}

// ---- records and occurrences ----

std::string sampleFile(const std::vector<std::string>& records)
{
    std::string file = sampleDDR();
    for (const std::string& record : records)
        file += record;
    return file;
}

// Each attribute is a 2-byte code and a value closed by UT; a single FT follows the last one. An
// empty value still has its UT, so it takes 3 bytes.
std::string attf(std::initializer_list<std::pair<unsigned, std::string>> values)
{
    std::string bytes;
    for (const auto& [code, value] : values)
        bytes += le16(code) + value + UT;
    return bytes + FT;
}

// Each point is two 4-byte values, y before x. There is no UT between points, since a fixed width
// needs no terminator.
std::string sg2d(std::initializer_list<std::pair<int, int>> points)
{
    std::string bytes;
    for (const auto& [y, x] : points)
        bytes += le32(static_cast<unsigned>(y)) + le32(static_cast<unsigned>(x));
    return bytes + FT;
}

TEST(ISO8211RecordTest, FieldsOccurrencesAndValues)
{
    const std::string record = rawRecord({{"0001", le16(7) + FT},
                                          {"FRID", frid(100, 123456, "LNDARE")},
                                          {"ATTF", attf({{116, "Ireland"}, {84, ""}, {3, "x"}})},
                                          {"SG2D", sg2d({{1, -2}, {3, -4}, {-5, 6}})}},
                                         false);
    ISO8211File file;
    ASSERT_TRUE(file.openData(bytesOf(sampleFile({record})), "sample"));
    const ISO8211Record* r = file.nextRecord();
    ASSERT_NE(r, nullptr) << file.errorText();
    ASSERT_EQ(r->fieldCount(), 4);
    EXPECT_EQ(r->fieldAt(4), nullptr);

    const ISO8211Field& id = *r->fieldAt(0);
    EXPECT_EQ(id.occurrenceCount(), 1);
    ASSERT_TRUE(id.occurrenceBytes(0).has_value());
    EXPECT_EQ(id.occurrenceBytes(0)->size(), 3u);  // an elementary field: all its bytes

    const ISO8211Field& f = *r->findField("FRID");
    const ISO8211FieldDescriptor& fd = *f.descriptor();
    EXPECT_EQ(f.occurrenceCount(), 1);
    EXPECT_EQ(fd.subfieldNamed("RCNM")->readInteger(*f.subfieldBytes(fd.subfieldNamed("RCNM"), 0)), 100);
    EXPECT_EQ(fd.subfieldNamed("RCID")->readInteger(*f.subfieldBytes(fd.subfieldNamed("RCID"), 0)), 123456);
    EXPECT_EQ(fd.subfieldNamed("NAME")->readText(*f.subfieldBytes(fd.subfieldNamed("NAME"), 0)), "LNDARE");

    const ISO8211Field& a = *r->findField("ATTF");
    const ISO8211SubfieldDescriptor* attl = a.descriptor()->subfieldNamed("ATTL");
    const ISO8211SubfieldDescriptor* atvl = a.descriptor()->subfieldNamed("ATVL");
    ASSERT_EQ(a.occurrenceCount(), 3);
    const char* values[] = {"Ireland", "", "x"};
    const int codes[] = {116, 84, 3};
    // Reading forwards first lets the field remember how far its walk has come; the jumps after
    // this loop then start from a remembered place that lies behind or ahead of the wanted one.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(attl->readInteger(*a.subfieldBytes(attl, k)), codes[k]);
        EXPECT_EQ(atvl->readText(*a.subfieldBytes(atvl, k)), values[k]);
    }
    // Out of order, the remembered walk must not mislead.
    EXPECT_EQ(atvl->readText(*a.subfieldBytes(atvl, 0)), "Ireland");
    EXPECT_EQ(atvl->readText(*a.subfieldBytes(atvl, 2)), "x");
    EXPECT_EQ(atvl->readText(*a.subfieldBytes(atvl, 1)), "");
    // 2 bytes of code, no text and a UT make 3; with the text "x" it is 4. The field's closing FT
    // belongs to no occurrence.
    EXPECT_EQ(a.occurrenceBytes(1)->size(), 3u);
    EXPECT_EQ(a.occurrenceBytes(2)->size(), 4u);
    EXPECT_FALSE(a.occurrenceBytes(3).has_value());
    EXPECT_FALSE(a.subfieldBytes(attl, -1).has_value());
    EXPECT_FALSE(a.subfieldBytes(fd.subfieldNamed("RCNM"), 0).has_value());  // not this field's

    const ISO8211Field& g = *r->findField("SG2D");
    const ISO8211SubfieldDescriptor* y = g.descriptor()->subfieldAt(0);
    const ISO8211SubfieldDescriptor* x = g.descriptor()->subfieldAt(1);
    // 25 bytes hold three 8-byte points and the FT. An occurrence must fit as a whole, so the lone
    // FT is not counted as a fourth.
    ASSERT_EQ(g.occurrenceCount(), 3);
    EXPECT_EQ(y->readInteger(*g.subfieldBytes(y, 2)), -5);
    EXPECT_EQ(x->readInteger(*g.subfieldBytes(x, 2)), 6);
    EXPECT_EQ(g.occurrenceBytes(1)->size(), 8u);
    EXPECT_EQ(g.subfieldBytes(y, 3)->size(), 1u);  // just the FT after the last occurrence
    EXPECT_FALSE(g.subfieldBytes(x, 4).has_value());

    EXPECT_EQ(file.nextRecord(), nullptr);
    // The normal end is told by the status with an empty error text; null from nextRecord alone
    // does not tell it from damage.
    EXPECT_EQ(file.status(), ISO8211Status::endOfFile);
    EXPECT_EQ(file.errorText(), "");
}

TEST(ISO8211RecordTest, OccurrenceWalkEndsOnOddFields)
{
    // A repeating group without subfields, and fields whose last occurrence runs off the end.
    const std::string ddr = rawRecord({{"EMPT", ddrField("1600;&   ", "No subfields", "*", "(A)")},
                                       {"ATTF", ddrField("2600;&   ", "Attributes", "*ATTL!ATVL", "(b12,A)")}},
                                      true);
    // "\x01" and "b" are joined as two strings on purpose: a hex escape takes all the hex digits
    // that follow, so "\x01b" would be the single byte 0x1B.
    const std::string record = rawRecord({{"EMPT", std::string("abc") + FT},
                                          {"ATTF", le16(1) + "a" + UT + le16(2) + "\x01" + "b" + FT},
                                          {"ATTF", std::string(1, FT)},
                                          {"ATTF", ""}},
                                         false);
    ISO8211File file;
    ASSERT_TRUE(file.openData(bytesOf(ddr + record), "odd"));
    const ISO8211Record* r = file.nextRecord();
    ASSERT_NE(r, nullptr) << file.errorText();
    // A group without subfields has nothing to step by, so the field counts as one occurrence, and
    // the walk cannot loop without moving forward.
    EXPECT_EQ(r->fieldAt(0)->occurrenceCount(), 1);
    // The second occurrence's text starts with a non-printable byte and has no UT: it runs over the
    // FT and past the field's end, so it is not counted.
    EXPECT_EQ(r->fieldAt(1)->occurrenceCount(), 1);
    // The lone FT is one byte, too short for the 2-byte ATTL, so an empty repeating field has no
    // occurrences.
    EXPECT_EQ(r->fieldAt(2)->occurrenceCount(), 0);
    EXPECT_EQ(r->fieldAt(3)->occurrenceCount(), 0);  // empty: the 2-byte ATTL does not fit
    EXPECT_FALSE(r->fieldAt(2)->occurrenceBytes(0).has_value());
}

TEST(ISO8211RecordTest, ReusedLeaderAndDirectory)
{
    // An 'R' record: every later record is only a field area of the same layout, even when its
    // bytes look like a leader.
    const std::string first = rawRecord({{"0001", le16(1) + FT}, {"FRID", frid(100, 10, "AAAA")}}, false, 'R');
    const std::string area2 = le16(2) + FT + frid(100, 20, "BBBB");
    std::string area3 = le16(3) + FT + frid(100, 30, "CCCC");
    // Later areas have no directory of their own and are cut by the positions of the first record,
    // so their fields must have the same sizes. Here an area is 3 + 11 = 14 bytes, and the 5-byte
    // piece at the end of the file is too short to be one.
    ASSERT_EQ(area2.size(), area3.size());
    ISO8211File file;
    ASSERT_TRUE(file.openData(bytesOf(sampleFile({first, area2, area3, area3.substr(0, 5)})), "reuse"));
    const int expected[] = {10, 20, 30};
    for (int id : expected) {
        const ISO8211Record* r = file.nextRecord();
        ASSERT_NE(r, nullptr) << file.errorText();
        // The flag is set from the first record on, the one that brings the leader and directory,
        // not just on those that reuse them.
        EXPECT_TRUE(r->isReused());
        const ISO8211Field& f = *r->findField("FRID");
        const ISO8211SubfieldDescriptor* rcid = f.descriptor()->subfieldNamed("RCID");
        EXPECT_EQ(rcid->readInteger(*f.subfieldBytes(rcid, 0)), id);
    }
    // A short field area at the end is damage, not the end of the file.
    EXPECT_EQ(file.nextRecord(), nullptr);
    EXPECT_EQ(file.status(), ISO8211Status::damaged);
    EXPECT_NE(file.errorText().find("file ends inside a field area"), std::string::npos) << file.errorText();
}

TEST(ISO8211RecordTest, RecordOfUnknownLength)
{
    std::string record = rawRecord({{"0001", le16(5) + FT}, {"FRID", frid(100, 55, "ZERO")}}, false);
    // A stated length of 00000 means unknown, so the end has to be worked out from the directory
    // entries. The record that follows proves it: one byte too many or too few and its leader
    // would not be found.
    record.replace(0, 5, "00000");
    const std::string after = rawRecord({{"0001", le16(6) + FT}}, false);
    ISO8211File file;
    ASSERT_TRUE(file.openData(bytesOf(sampleFile({record, after})), "zero"));
    const ISO8211Record* r = file.nextRecord();
    ASSERT_NE(r, nullptr) << file.errorText();
    ASSERT_EQ(r->fieldCount(), 2);
    const ISO8211Field& f = *r->fieldAt(1);
    EXPECT_EQ(f.descriptor()->subfieldAt(2)->readText(*f.subfieldBytes(f.descriptor()->subfieldAt(2), 0)), "ZERO");
    r = file.nextRecord();
    ASSERT_NE(r, nullptr) << file.errorText();
    EXPECT_EQ(r->fieldCount(), 1);
    EXPECT_EQ(file.nextRecord(), nullptr);
    EXPECT_EQ(file.status(), ISO8211Status::endOfFile);
}

TEST(ISO8211RecordTest, ShortStatedLengthIsExtendedToTheFieldTerminator)
{
    std::string record = rawRecord({{"FRID", frid(100, 9, "LONGER NAME")}}, false);
    const std::size_t length = record.size();
    char digits[6];
    // The stated length is 6 bytes too small, so it ends inside the field although the directory
    // still gives the true size.
    std::snprintf(digits, sizeof digits, "%05zu", length - 6);
    record.replace(0, 5, digits);
    const std::string after = rawRecord({{"0001", le16(6) + FT}}, false);
    ISO8211File file;
    ASSERT_TRUE(file.openData(bytesOf(sampleFile({record, after})), "short"));
    const ISO8211Record* r = file.nextRecord();
    ASSERT_NE(r, nullptr) << file.errorText();
    // The record's data has everything after the 24-byte leader, directory included, and here the
    // full length, not the stated one. The file must also move on by that full length, or the read
    // of the next record below would begin inside this one.
    EXPECT_EQ(r->data().size(), length - 24);
    const ISO8211Field& f = *r->fieldAt(0);
    EXPECT_EQ(f.descriptor()->subfieldAt(2)->readText(*f.subfieldBytes(f.descriptor()->subfieldAt(2), 0)),
              "LONGER NAME");
    ASSERT_EQ(file.warnings().size(), 1u);
    EXPECT_NE(file.warnings()[0].find("extended"), std::string::npos);
    EXPECT_NE(file.nextRecord(), nullptr) << file.errorText();
}

TEST(ISO8211RecordTest, CloneOutlivesTheNextRead)
{
    const std::string one = rawRecord({{"FRID", frid(100, 1, "ONE")}}, false);
    const std::string two = rawRecord({{"FRID", frid(100, 2, "TWO")}}, false);
    ISO8211File file;
    ASSERT_TRUE(file.openData(bytesOf(sampleFile({one, two})), "clone"));
    // nextRecord hands out a record that belongs to the file and is good until the next read;
    // whoever wants to keep it takes a clone, which owns its bytes.
    const std::unique_ptr<ISO8211Record> kept = file.nextRecord()->clone();
    ASSERT_NE(file.nextRecord(), nullptr);
    const ISO8211Field& f = *kept->fieldAt(0);
    // The clone's fields must refer to the clone. A pointer still aimed at the original would read
    // the bytes of the second record.
    EXPECT_EQ(f.record(), kept.get());
    EXPECT_EQ(f.descriptor()->subfieldAt(2)->readText(*f.subfieldBytes(f.descriptor()->subfieldAt(2), 0)), "ONE");
}

// ---- damage: the end of a file told apart from a broken one ----

TEST(ISO8211RecordTest, DamageIsReportedAndRecordsBeforeItAreKept)
{
    const std::string good = rawRecord({{"0001", le16(1) + FT}, {"FRID", frid(100, 1, "GOOD")}}, false);
    auto withByte = [&](std::size_t at, char c) {
        std::string bytes = good;
        bytes[at] = c;
        return bytes;
    };
    std::string outside = good;  // FRID's length made larger than the record
    // FRID is the second entry, so its length digits start at 24 + 11 + 4. The negative case below
    // uses the same place: "-01" must not pass as a number and turn into a huge size.
    std::memcpy(&outside[24 + 11 + 4], "999", 3);
    std::string negative = good;
    std::memcpy(&negative[24 + 11 + 4], "-01", 3);
    std::string zeroLength = good;
    zeroLength.replace(0, 5, "00000");
    // A record of unknown length whose directory holds more entries than any record may have.
    std::string manyFields = "00000 D     00024   1104";
    // The leader's size digits ask for 1 digit of length, 1 of position and 4 of tag, so an entry
    // is 6 bytes. 100001 entries is one above the limit of 100000, and with no stated length only
    // that limit stops the directory.
    for (int i = 0; i < 100001; ++i)
        manyFields += "000100";
    manyFields += FT;

    // NUL bytes and line ends after the last record count as a clean end, since some files are
    // padded. Any other leftover is damage, and the reason says whether the file stopped in the
    // leader, the directory or the fields.
    const struct {
        const char* what;
        std::string tail;
        ISO8211Status status;
        const char* reason;
    } cases[] = {
        {"clean end", "", ISO8211Status::endOfFile, ""},
        {"padding after the last record", std::string(300, '\0') + "\r\n", ISO8211Status::endOfFile, ""},
        {"cut inside a leader", good.substr(0, 10), ISO8211Status::damaged, "file ends inside a leader"},
        {"cut inside a record", good.substr(0, good.size() - 3), ISO8211Status::damaged, "file ends inside the record"},
        {"size of field length 0", withByte(20, '0'), ISO8211Status::damaged, "not a size digit"},
        {"size of tag not a digit", withByte(23, 'x'), ISO8211Status::damaged, "not a size digit"},
        {"impossible record length", "00010" + good.substr(5), ISO8211Status::damaged, "impossible record length"},
        {"field area start beyond the limit", good.substr(0, 12) + "99999" + good.substr(17),
         ISO8211Status::damaged, "field"},
        {"field outside the record", outside, ISO8211Status::damaged, "lies outside the record"},
        {"negative field length", negative, ISO8211Status::damaged, "lies outside the record"},
        {"unknown length cut in the fields", zeroLength.substr(0, zeroLength.size() - 2), ISO8211Status::damaged,
         "file ends inside the record"},
        {"unknown length cut in the directory", zeroLength.substr(0, 30), ISO8211Status::damaged,
         "file ends inside the directory"},
        {"no field terminator anywhere", withByte(good.size() - 1, 'x'), ISO8211Status::damaged,
         "does not end with a field terminator"},
        {"unknown tag", rawRecord({{"ZZZZ", "a" + std::string(1, FT)}}, false), ISO8211Status::damaged,
         "unknown field tag \"ZZZZ\""},
        {"too many fields", manyFields, ISO8211Status::damaged, "more than 100000 fields"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ISO8211File file;
        // Two good records come before each tail, so a case also shows that damage does not take
        // away what was read before it.
        ASSERT_TRUE(file.openData(bytesOf(sampleFile({good, good, c.tail})), "cell.000"));
        int records = 0;
        while (file.nextRecord())
            ++records;
        EXPECT_EQ(records, 2);
        EXPECT_EQ(file.status(), c.status);
        // An empty reason is found in any text, so for the two clean cases the status is what
        // counts.
        EXPECT_NE(file.errorText().find(c.reason), std::string::npos) << file.errorText();
        if (c.status == ISO8211Status::damaged) {
            // The reason names the file, the record and where it starts.
            const std::size_t offset = sampleDDR().size() + 2 * good.size();
            // Records are numbered from 1 and the DDR is not counted, so the tail is record 3. The
            // offset is counted from the start of the file.
            EXPECT_NE(file.errorText().find("cell.000: record 3 at byte " + std::to_string(offset)),
                      std::string::npos)
                << file.errorText();
        }
        // Asking again after the end or after damage must not resume at some later byte.
        EXPECT_EQ(file.nextRecord(), nullptr);  // stays at the end
    }
}

TEST(ISO8211FileTest, OpenReportsMissingFilesAndClosesCleanly)
{
    ISO8211File file;
    EXPECT_FALSE(file.open("/nonexistent/folder/cell.000"));
    // A file that cannot be opened is an I/O error, kept apart from damaged, which is about the
    // contents.
    EXPECT_EQ(file.status(), ISO8211Status::ioError);
    EXPECT_NE(file.errorText().find("/nonexistent/folder/cell.000"), std::string::npos);
    // Closing a file that never opened succeeds, and so does closing it again, so a caller need
    // not track the state.
    EXPECT_TRUE(file.close());
    EXPECT_TRUE(file.close());
    EXPECT_EQ(file.nextRecord(), nullptr);
}

} // namespace
