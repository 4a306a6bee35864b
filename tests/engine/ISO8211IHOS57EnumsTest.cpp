// The second engine's vocabularies: construction from raw values (hits and misses), raw values,
// text forms, the case lists, the long and short names and the value names; the texts checked
// against the first engine's tables they are read from, the catalogue codes against GDAL's.

#include "charts/s57/S57Attributes.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57ValueDescriptions.h"
#include "engine/data/ISO8211IHOS57Enums.h"
#include "platform/Bundle.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

using namespace marlix;

namespace {

// ---- the small vocabularies ----

TEST(ISO8211IHOS57EnumsTest, SmallVocabulariesConstructOnlyFromExactRawValues)
{
    // Text raw values compare with their letter case and without trimming.
    const struct {
        // The misses differ from real values by one thing at a time: letter case for dsid, a
        // trailing blank for "DSID ", a lost letter for DSI. CATD is a well-formed tag that has no
        // case here.
        std::string_view raw;
        std::optional<FieldType> expected;
    } fields[] = {
        {"0001", FieldType::marker},
        {"DSID", FieldType::recordDataIdentifier},
        {"DSPM", FieldType::recordDataParameter},
        {"FRID", FieldType::recordFeatureIdentifier},
        {"VRID", FieldType::recordVectorIdentifier},
        {"SG3D", FieldType::vrid3D},
        {"dsid", std::nullopt},
        {"DSID ", std::nullopt},
        {"DSI", std::nullopt},
        {"CATD", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : fields)
        EXPECT_EQ(FieldType::init(c.raw), c.expected) << c.raw;

    const struct {
        // The last two misses share their low byte with NOT_SET: 255 + 256 is 511, and both 511
        // and -1 leave 255 when cut to eight bits. They would be taken for NOT_SET if the number
        // were narrowed before the lookup.
        std::int64_t raw;
        std::optional<VectorType> expected;
    } vectors[] = {
        {0, VectorType::unknown},   {255, VectorType::NOT_SET}, {110, VectorType::ISOLATED_NODE},
        {130, VectorType::EDGE},    {140, VectorType::FACE},    {100, std::nullopt}, // a feature record
        {10, std::nullopt},         {-1, std::nullopt},         {255 + 256, std::nullopt},
    };
    for (const auto& c : vectors)
        EXPECT_EQ(VectorType::init(c.raw), c.expected) << c.raw;

    EXPECT_EQ(LineStyle::init("DASH"), LineStyle::dashed);
    EXPECT_EQ(LineStyle::init("SOLD"), LineStyle::solid);
    EXPECT_EQ(LineStyle::init("dash"), std::nullopt);
    // The raw value has four letters, SOLD, so the full English word is a miss.
    EXPECT_EQ(LineStyle::init("SOLID"), std::nullopt);
    EXPECT_EQ(GeoType::init("A"), GeoType::area);
    EXPECT_EQ(GeoType::init("P"), GeoType::point);
    EXPECT_EQ(GeoType::init("a"), std::nullopt);
    EXPECT_EQ(GeoType::init("Area"), std::nullopt);

    EXPECT_EQ(Symbol::init("UNKNOWN"), Symbol::unknown);
    EXPECT_EQ(Symbol::init("BOYCAR04"), Symbol::BOYCAR04);
    EXPECT_EQ(Symbol::init("WRECKS05"), Symbol::WRECKS05);
    EXPECT_EQ(Symbol::init("ACHARE51"), Symbol::ACHARE51);
    // Covers wrong case, a trailing blank, a missing last character and the empty text, as well as
    // LIGHTS05 and BOYLAT13, which have the right shape but no case.
    for (const std::string_view miss : {"unknown", "boycar04", "BOYCAR04 ", "BOYCAR0", "LIGHTS05", "BOYLAT13", ""})
        EXPECT_EQ(Symbol::init(miss), std::nullopt) << miss;
}

// Checks the way back from a case to its texts. rawValue() is the form found in the data and
// caseName() the name used in code; for FieldType these differ, as in DSSI and dsidDataStructure.
TEST(ISO8211IHOS57EnumsTest, SmallVocabulariesRawValuesAndTextForms)
{
    const struct {
        FieldType type;
        std::string_view raw;
        std::string_view text;
    } fields[] = {
        {FieldType::marker, "0001", "marker"},
        {FieldType::recordDataIdentifier, "DSID", "recordDataIdentifier"},
        {FieldType::recordDataParameter, "DSPM", "recordDataParameter"},
        {FieldType::recordFeatureIdentifier, "FRID", "recordFeatureIdentifier"},
        {FieldType::recordVectorIdentifier, "VRID", "recordVectorIdentifier"},
        {FieldType::dsidDataStructure, "DSSI", "dsidDataStructure"},
        {FieldType::fridAttribute, "ATTF", "fridAttribute"},
        {FieldType::fridObjectIdentifier, "FOID", "fridObjectIdentifier"},
        {FieldType::fridToSpatial, "FSPT", "fridToSpatial"},
        {FieldType::fridToObject, "FFPT", "fridToObject"},
        {FieldType::vridAttribute, "ATTV", "vridAttribute"},
        {FieldType::vridPointer, "VRPT", "vridPointer"},
        {FieldType::vrid2D, "SG2D", "vrid2D"},
        {FieldType::vrid3D, "SG3D", "vrid3D"},
    };
    for (const auto& c : fields) {
        EXPECT_EQ(c.type.rawValue(), c.raw);
        EXPECT_EQ(c.type.caseName(), c.text);
        // Closes the circle: the raw value a case reports must construct that same case again.
        EXPECT_EQ(FieldType::init(c.raw), c.type);
    }
    EXPECT_EQ(VectorType(VectorType::CONNECTED_NODE).rawValue(), 120);
    EXPECT_EQ(VectorType(VectorType::NOT_SET).caseName(), "NOT_SET");
    EXPECT_EQ(VectorType(VectorType::unknown).rawValue(), 0);
    EXPECT_EQ(LineStyle(LineStyle::dotted).rawValue(), "DOTT");
    EXPECT_EQ(LineStyle(LineStyle::dotted).caseName(), "dotted");
    EXPECT_EQ(GeoType(GeoType::line).rawValue(), "L");
    EXPECT_EQ(GeoType(GeoType::line).caseName(), "line");

    // Symbol: 113 names of eight characters in the engine's order, then unknown.
    EXPECT_LT(Symbol::BOYCAR04, Symbol::BOYCAN01);
    // The cases are numbered from 0 and unknown comes last, so its number is also the count of
    // real symbols. The loop below relies on that, running from 0 to 112 and stopping before
    // unknown.
    EXPECT_EQ(static_cast<int>(Symbol::unknown), 113);
    EXPECT_EQ(Symbol(Symbol::unknown).rawValue(), "UNKNOWN");
    EXPECT_EQ(Symbol(Symbol::unknown).caseName(), "unknown");
    EXPECT_EQ(Symbol(Symbol::ACHARE51).caseName(), "ACHARE51");
    std::set<std::string_view> names;
    for (int i = 0; i < Symbol::unknown; ++i) {
        const Symbol symbol(static_cast<Symbol::Case>(i));
        EXPECT_EQ(symbol.rawValue().size(), 8u) << symbol.rawValue();
        // For a real symbol the two text forms are equal. The unknown case is the exception,
        // UNKNOWN against unknown, which is why it is checked by itself above.
        EXPECT_EQ(symbol.caseName(), symbol.rawValue());
        EXPECT_EQ(Symbol::init(symbol.rawValue()), symbol) << symbol.rawValue();
        names.insert(symbol.rawValue());
    }
    // A set drops repeats, so two cases sharing a name would leave fewer than 113 entries.
    EXPECT_EQ(names.size(), 113u);
}

TEST(ISO8211IHOS57EnumsTest, ValuesKeyHashedMapsByTheirRawValue)
{
    // FRID is counted twice through separately constructed values, and then read through the named
    // case. Both must land on one key, which needs equality and hash to agree.
    std::unordered_map<FieldType, int> counts;
    ++counts[*FieldType::init("FRID")];
    ++counts[*FieldType::init("FRID")];
    ++counts[FieldType::recordVectorIdentifier];
    EXPECT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[FieldType::recordFeatureIdentifier], 2);
    // The hash is that of the raw value, not of the case's position: a text hash for FieldType and
    // Symbol, an integer hash for ObjectType, where DEPARE hashes as 42.
    EXPECT_EQ(std::hash<FieldType>()(FieldType::vrid2D), std::hash<std::string_view>()("SG2D"));
    EXPECT_EQ(std::hash<Symbol>()(Symbol::unknown), std::hash<std::string_view>()("UNKNOWN"));
    EXPECT_EQ(std::hash<ObjectType>()(ObjectType::DEPARE), std::hash<std::int64_t>()(42));

    std::unordered_set<ObjectType> classes(ObjectType::allCases().begin(), ObjectType::allCases().end());
    // As many entries as there are cases shows that no two cases compare equal.
    EXPECT_EQ(classes.size(), 181u);
    EXPECT_TRUE(classes.count(*ObjectType::init(100001)));
    std::unordered_set<AttributeType> attributes(AttributeType::allCases().begin(), AttributeType::allCases().end());
    EXPECT_EQ(attributes.size(), 176u);
    // BOYCAR04 goes in twice, once as a case and once built from its text, and counts once; with
    // unknown that makes two.
    std::unordered_set<Symbol> symbols{Symbol::BOYCAR04, *Symbol::init("BOYCAR04"), Symbol::unknown};
    EXPECT_EQ(symbols.size(), 2u);
}

// ---- object classes ----

TEST(ISO8211IHOS57EnumsTest, ObjectTypeCodesCasesAndNames)
{
    const struct {
        // The last miss, 1 shifted left by 40, has only zeros in its low 32 bits. Narrowed to 32
        // bits it would become 0 and be taken for unknown, so the lookup must use the full 64-bit
        // number.
        std::int64_t raw;
        std::optional<ObjectType> expected;
    } constructions[] = {
        {42, ObjectType::DEPARE},   {2, ObjectType::AIRAIR},       {100001, ObjectType::AIRARE},
        {81, ObjectType::XXXXXX},   {163, ObjectType::QQQQQQ},     {400, ObjectType::ZZZZZZ},
        {401, ObjectType::YYYYYY},  {22001, ObjectType::ANNOTA},   {200005, ObjectType::mnufea},
        {0, ObjectType::unknown},   {100010, ObjectType::ASLXIS},  {312, ObjectType::M_VDAT},
        // Catalogue codes without a case, and codes nobody uses.
        {24, std::nullopt},         {37, std::nullopt},            {303, std::nullopt},
        {500, std::nullopt},        {504, std::nullopt},           {-1, std::nullopt},
        {402, std::nullopt},        {161, std::nullopt},           {100011, std::nullopt},
        {200006, std::nullopt},     {22002, std::nullopt},         {std::int64_t(1) << 40, std::nullopt},
    };
    for (const auto& c : constructions)
        EXPECT_EQ(ObjectType::init(c.raw), c.expected) << c.raw;

    EXPECT_EQ(ObjectType(ObjectType::TS_FEB).rawValue(), 160);
    EXPECT_EQ(ObjectType(ObjectType::QQQQQQ).rawValue(), 163);
    EXPECT_EQ(ObjectType(ObjectType::ANNOTA).rawValue(), 22001);
    EXPECT_EQ(ObjectType(ObjectType::mnufea).rawValue(), 200005);
    EXPECT_EQ(ObjectType(ObjectType::unknown).rawValue(), 0);

    const std::span<const ObjectType> all = ObjectType::allCases();
    // An ASSERT, because the fixed index 179 below would read past the end of a shorter list.
    ASSERT_EQ(all.size(), 181u);
    EXPECT_EQ(all.front(), ObjectType::ADMARE);
    EXPECT_EQ(all[179], ObjectType::mnufea);
    EXPECT_EQ(all.back(), ObjectType::unknown);
    std::set<std::string_view> acronyms;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // value() is the case's position in allCases(), not its code: ADMARE is 0 and unknown is
        // 180.
        EXPECT_EQ(static_cast<std::size_t>(all[i].value()), i);
        EXPECT_EQ(ObjectType::init(all[i].rawValue()), all[i]) << all[i].caseName();
        acronyms.insert(all[i].caseName());
        // Compares neighbours from positions 0 and 1 up to 178 and 179, so the codes must rise
        // strictly. The last entry is left out because unknown has code 0 and would break the
        // order.
        if (i > 0 && i + 1 < all.size()) {
            EXPECT_LT(all[i - 1].rawValue(), all[i].rawValue()) << all[i].caseName();
        }
    }
    EXPECT_EQ(acronyms.size(), 181u);

    // Text forms are data, letter case and underscore kept.
    EXPECT_EQ(ObjectType(ObjectType::dnghlt).caseName(), "dnghlt");
    EXPECT_EQ(ObjectType(ObjectType::M_ACCY).caseName(), "M_ACCY");
    EXPECT_EQ(ObjectType(ObjectType::unknown).caseName(), "unknown");
    // The set holds dnghlt, and looking it up in capitals must find nothing.
    EXPECT_EQ(acronyms.count("DNGHLT"), 0u);

    const struct {
        ObjectType type;
        // A long name does not identify a class: SISTAT and SISTAW both read Signal Station. To
        // get back to a class, use the code or the acronym.
        std::string_view name;
    } names[] = {
        {ObjectType::DEPARE, "Depth Area"},
        {ObjectType::SISTAT, "Signal Station"},
        {ObjectType::SISTAW, "Signal Station"},
        {ObjectType::AIRARE, "Airport Area"},
        {ObjectType::ANNOTA, "Annotation"},
        {ObjectType::ICNARE, "Icineration Area"},
        {ObjectType::M_ACCY, "Accuracy Of Data"},
        {ObjectType::M_VDAT, "Vertical Datum"},
        // Without a long name: the acronym.
        {ObjectType::AIRAIR, "AIRAIR"},
        {ObjectType::XXXXXX, "XXXXXX"},
        {ObjectType::MAGVAR, "MAGVAR"},
        {ObjectType::marnot, "marnot"},
        {ObjectType::unknown, "unknown"},
    };
    for (const auto& c : names)
        EXPECT_EQ(c.type.name(), c.name) << c.type.caseName();
}

// The long names are the first engine's class table: 161 cases have one (AIRARE's is kept
// under the catalogue's code 2), the other 20 are named by their acronyms.
TEST(ISO8211IHOS57EnumsTest, ObjectTypeLongNamesAreTheFirstEnginesClassTable)
{
    const std::set<std::string_view> withoutLongName{
        "AIRAIR", "XXXXXX", "QQQQQQ", "ZZZZZZ", "YYYYYY", "ARCSLN", "CUSZNE", "EXEZNE", "FRPARE", "LOCMAG",
        "MAGVAR", "M_CSCL", "NEWOBJ", "ASLXIS", "dnghlt", "indhlt", "marfea", "marnot", "mnufea", "unknown"};
    // Collects the table codes that were matched, so that the end of the test can also find table
    // entries no case refers to.
    std::set<std::uint32_t> used;
    for (const ObjectType type : ObjectType::allCases()) {
        const std::string_view acronym = type.caseName();
        if (withoutLongName.count(acronym)) {
            // name() returns the acronym for these, so its result alone cannot tell a missing long
            // name from a present one; hasLongName() can.
            EXPECT_FALSE(type.hasLongName()) << acronym;
            EXPECT_EQ(type.name(), acronym);
            continue;
        }
        // AIRARE's own code is 100001, which the class table does not use, so its text is looked
        // up under 2. For the others the case's code is also the table's code.
        const std::uint32_t code = type == ObjectType::AIRARE ? 2u : static_cast<std::uint32_t>(type.rawValue());
        const std::string* shared = S57Feature::classDescription(code);
        // Stops the test on a missing entry, since the pointer is dereferenced two lines further
        // on.
        ASSERT_NE(shared, nullptr) << acronym;
        EXPECT_TRUE(type.hasLongName()) << acronym;
        EXPECT_EQ(type.name(), *shared) << acronym;
        used.insert(code);
    }
    // 181 cases less the 20 without a long name. A code matched twice would be stored once and
    // make the count fall short.
    EXPECT_EQ(used.size(), 161u);
    const std::vector<std::uint32_t> classCodes = S57Feature::classCodes();
    // Equal sets prove both directions: each matched code is in the table, and the table has no
    // class left over without a case.
    EXPECT_EQ(used, std::set<std::uint32_t>(classCodes.begin(), classCodes.end()));
}

// ---- attributes ----

TEST(ISO8211IHOS57EnumsTest, AttributeTypeCodesCasesAndNames)
{
    const struct {
        // 22030 and 22047 lie just outside the zoom levels, which start with ZLVL00 at 22031 and
        // end with ZLVL15 at 22046, so both ends of that run are tested.
        std::int64_t raw;
        std::optional<AttributeType> expected;
    } constructions[] = {
        {87, AttributeType::DRVAL1},   {116, AttributeType::OBJNAM},  {401, AttributeType::POSACC},
        {402, AttributeType::QUAPOS},  {22031, AttributeType::ZLVL00}, {22046, AttributeType::ZLVL15},
        {22076, AttributeType::ALTNAM}, {22077, AttributeType::ALTINF}, {0, AttributeType::unknown},
        {2, AttributeType::BCNSHP},    {188, AttributeType::CAT_TS},
        {1, std::nullopt},             {50, std::nullopt},            {73, std::nullopt},
        {189, std::nullopt},           {300, std::nullopt},           {304, std::nullopt},
        {400, std::nullopt},           {22030, std::nullopt},         {22047, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& c : constructions)
        EXPECT_EQ(AttributeType::init(c.raw), c.expected) << c.raw;

    EXPECT_EQ(AttributeType(AttributeType::CATZOC).rawValue(), 72);
    EXPECT_EQ(AttributeType(AttributeType::COLOUR).rawValue(), 75);
    EXPECT_EQ(AttributeType(AttributeType::CAT_TS).rawValue(), 188);
    EXPECT_EQ(AttributeType(AttributeType::ZLVL15).rawValue(), 22046);

    const std::span<const AttributeType> all = AttributeType::allCases();
    // Must hold before the fixed index 174 is read.
    ASSERT_EQ(all.size(), 176u);
    EXPECT_EQ(all.front(), AttributeType::BCNSHP);
    EXPECT_EQ(all[174], AttributeType::ALTINF);
    EXPECT_EQ(all.back(), AttributeType::unknown);
    for (std::size_t i = 0; i < all.size(); ++i) {
        // As with the object classes, value() is the position in the list. No rising order of
        // codes is checked here, only that each code leads back to its own case.
        EXPECT_EQ(static_cast<std::size_t>(all[i].value()), i);
        EXPECT_EQ(AttributeType::init(all[i].rawValue()), all[i]) << all[i].caseName();
    }

    EXPECT_EQ(AttributeType(AttributeType::CATLAM).caseName(), "CATLAM");
    EXPECT_EQ(AttributeType(AttributeType::T_ACWL).caseName(), "T_ACWL");
    // An acronym can be extended with a digit to form a longer key; it is first copied into a
    // std::string, which can be appended to.
    EXPECT_EQ(std::string(AttributeType(AttributeType::CATLAM).caseName()) + "1", "CATLAM1");

    const struct {
        // OBJNAM and ALTNAM are both called "name", so a short name cannot be turned back into one
        // attribute.
        AttributeType type;
        std::string_view name;
    } names[] = {
        {AttributeType::DRVAL1, "depth minimum"},
        {AttributeType::SCAMIN, "minimum scale"},
        {AttributeType::SDISMN, "minimum signal frequency"},
        {AttributeType::CATVEG, "vegitation"},
        {AttributeType::OBJNAM, "name"},
        {AttributeType::ALTNAM, "name"},
        {AttributeType::ALTINF, "information"},
        {AttributeType::ZLVL07, "zoom level 7"},
        {AttributeType::QUASOU, "QUASOU"},
        {AttributeType::VALMAG, "VALMAG"},
        {AttributeType::unknown, "unknown"},
    };
    for (const auto& c : names)
        EXPECT_EQ(c.type.name(), c.name) << c.type.caseName();
}

// The short names are the attribute table both engines share; every attribute it lists has a
// case, and only QUASOU, SORDAT, SORIND, VALACM, VALMAG and unknown are named otherwise.
TEST(ISO8211IHOS57EnumsTest, AttributeTypeShortNamesAreTheSharedAttributeTable)
{
    std::set<std::string_view> ownNames;
    std::set<std::int64_t> codes;
    for (const AttributeType type : AttributeType::allCases()) {
        codes.insert(type.rawValue());
        const S57Attributes::Attribute* shared = S57Attributes::forCode(static_cast<std::uint32_t>(type.rawValue()));
        // The table is the authority wherever it has an entry. Names of attributes it lacks are
        // gathered and compared as a whole, so a new attribute missing from the table makes the
        // test fail until it is listed here.
        if (shared) {
            EXPECT_EQ(type.name(), shared->key) << type.caseName();
        } else {
            ownNames.insert(type.name());
        }
    }
    EXPECT_EQ(ownNames, (std::set<std::string_view>{"QUASOU", "SORDAT", "SORIND", "VALACM", "VALMAG", "unknown"}));
    // The opposite direction: a code that stands in the table but has no case would go unnoticed
    // in the loop above, which only visits cases.
    for (const S57Attributes::Attribute& attribute : S57Attributes::all())
        EXPECT_TRUE(codes.count(attribute.code)) << attribute.key;
    // 176 cases less the six with names of their own.
    EXPECT_EQ(S57Attributes::all().size(), 170u);
}

// ---- value names ----

std::string unknownText()
{
    const QString text = Bundle::localizedString(QStringLiteral("NSUnknown"));
    // Getting the key back is treated as no translation found, and the plain word "unknown" takes
    // its place. The tests can thus compare value 0 with or without the text resources.
    return text == QLatin1String("NSUnknown") ? std::string("unknown") : text.toStdString();
}

TEST(ISO8211IHOS57EnumsTest, ValueNamesOfAnAttribute)
{
    const std::vector<std::string> colours = AttributeType(AttributeType::COLOUR).valueNames();
    // Thirteen named colours, 1 to 13, plus the entry for value 0. The index into the list is
    // therefore the attribute value itself, with no offset.
    ASSERT_EQ(colours.size(), 14u);
    EXPECT_EQ(colours[0], unknownText());
    EXPECT_EQ(colours[0], "unknown"); // resources/Localizable.strings

    const AttributeType colour = AttributeType::COLOUR;
    const AttributeType catspm = AttributeType::CATSPM;
    const struct {
        AttributeType type;
        // Only a plain run of digits counts as a number: signs, blanks, a decimal point and a
        // comma each give no name. The value of twenty-three digits does not fit in 64 bits and
        // must also give no name rather than wrap round to some valid index.
        std::string_view value;
        // nullopt means that there is no name, which differs from the text "unknown": value 0 of
        // an attribute with a list has that text, while 14, one past the last colour, has nothing.
        std::optional<std::string> name;
    } cases[] = {
        {colour, "3", "red"},
        {colour, "13", "pink"},
        {colour, "14", std::nullopt},
        {colour, "0", unknownText()},
        {colour, "3,4", std::nullopt}, // a list of colours is no whole number
        {colour, "-1", std::nullopt},
        {colour, "+3", std::nullopt},
        {colour, " 3", std::nullopt},
        {colour, "3.0", std::nullopt},
        {colour, "", std::nullopt},
        {colour, "99999999999999999999999", std::nullopt},
        {AttributeType::BCNSHP, "1", "stake,pole,perch,post"},
        {catspm, "38", "unknown mark"},
        {catspm, "55", "artificial reef mark"},
        {catspm, "56", std::nullopt},
        {AttributeType::CATZOC, "6", "U - unknown"},
        {AttributeType::LITCHR, "15", "occulting"},
        {AttributeType::LITCHR, "17", "occulting"},
        {AttributeType::QUAPOS, "11", "calculated"},
        // No list, so not even value 0 has a name.
        {AttributeType::DRVAL1, "0", std::nullopt},
        {AttributeType::unknown, "0", std::nullopt},
        {AttributeType::CATCAN, "1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.type.valueName(c.value), c.name) << c.type.caseName() << " " << c.value;

    EXPECT_TRUE(AttributeType(AttributeType::DRVAL1).valueNames().empty());
    EXPECT_TRUE(AttributeType(AttributeType::unknown).valueNames().empty());
    // Values 0 to 55; this agrees with the cases above, where 55 has a name and 56 has none.
    EXPECT_EQ(AttributeType(AttributeType::CATSPM).valueNames().size(), 56u);
    // A new list at every call: changing one leaves the next untouched.
    std::vector<std::string> changed = AttributeType(AttributeType::COLOUR).valueNames();
    changed[3] = "changed";
    EXPECT_EQ(AttributeType(AttributeType::COLOUR).valueNames()[3], "red");
}

// The highest named value of each of the 95 attributes with a list; every other attribute has
// none. The lists are word for word the first engine's (S57ValueDescriptions), but for CATCAN,
// which the first engine describes and this vocabulary does not.
TEST(ISO8211IHOS57EnumsTest, ValueListsAreTheFirstEnginesDescriptions)
{
    // Keyed by attribute code, with the highest value that has a name. COLOUR, for example, is
    // code 75 with 13 as its highest value.
    const std::map<std::int64_t, std::size_t> highest{
        {2, 7},    {3, 9},    {4, 8},    {7, 8},    {8, 10},   {9, 12},   {10, 6},   {11, 6},   {13, 4},
        {14, 1},   {15, 11},  {16, 7},   {17, 2},   {19, 5},   {20, 3},   {21, 4},   {22, 2},   {23, 6},
        {24, 4},   {25, 3},   {26, 4},   {27, 10},  {28, 6},   {29, 6},   {30, 13},  {31, 5},   {32, 8},
        {33, 2},   {34, 20},  {35, 22},  {36, 4},   {37, 20},  {38, 5},   {39, 6},   {40, 7},   {41, 3},
        {42, 10},  {43, 10},  {44, 2},   {45, 4},   {46, 3},   {47, 6},   {48, 10},  {49, 5},   {51, 2},
        {52, 3},   {53, 14},  {54, 2},   {55, 8},   {56, 26},  {57, 7},   {58, 2},   {59, 54},  {60, 17},
        {61, 10},  {62, 15},  {63, 4},   {64, 7},   {65, 33},  {66, 55},  {67, 2},   {68, 22},  {69, 5},
        {70, 4},   {71, 5},   {72, 6},   {75, 13},  {76, 6},   {81, 5},   {82, 3},   {83, 2},   {92, 4},
        {93, 3},   {94, 42},  {103, 3},  {107, 29}, {108, 8},  {109, 10}, {112, 9},  {113, 18}, {114, 10},
        {123, 22}, {131, 25}, {140, 4},  {149, 18}, {153, 6},  {156, 14}, {161, 2},  {163, 3},  {171, 33},
        {172, 4},  {185, 30}, {187, 7},  {188, 3},  {402, 11},
    };
    // A map drops repeated keys, so this count reveals a code that was entered twice above.
    ASSERT_EQ(highest.size(), 95u);

    // The spans only refer to the first engine's texts and copy nothing, so those arrays must
    // outlive this map.
    std::map<std::int64_t, std::span<const char* const>> firstEngine;
    for (const S57ValueDescriptions::List& list : S57ValueDescriptions::lists()) {
        // Lists without a key are passed over. If an attribute had several lists with a key, the
        // last one would be kept.
        if (list.key)
            firstEngine[list.attribute] = list.texts;
    }
    for (const AttributeType type : AttributeType::allCases()) {
        const auto it = highest.find(type.rawValue());
        // 0 stands for an attribute without a list. No entry in the table above is 0, so the two
        // meanings cannot be confused.
        const std::size_t expected = it == highest.end() ? 0 : it->second;
        const std::vector<std::string> names = type.valueNames();
        // One more than the highest value because of the entry for value 0: for COLOUR 13 becomes
        // 14. An attribute without a list gets an empty result, not a list holding just "unknown".
        ASSERT_EQ(names.size(), expected == 0 ? 0 : expected + 1) << type.caseName();
        if (expected == 0)
            continue;
        // at() throws if the first engine has no list for this code, so a missing list ends the
        // test as a failure instead of comparing with an empty span.
        const std::span<const char* const> texts = firstEngine.at(type.rawValue());
        ASSERT_EQ(texts.size(), expected) << type.caseName();
        // The first engine's texts begin at value 1 and the names at value 0, hence the shift by
        // one: texts[2] must equal names[3], which for COLOUR is "red".
        for (std::size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(names[i + 1], texts[i]) << type.caseName() << " " << i + 1;
    }
    // 12 is CATCAN's code. It has no entry in the table above, so the loop has already required
    // its list of value names to be empty.
    EXPECT_EQ(firstEngine.count(12), 1u) << "the first engine describes CATCAN";
}

// ---- GDAL's catalogue ----

// Code -> acronym of the S-57 catalogue in one of GDAL's tables (codes 1 to 999; the higher
// codes are the inland ENC's additions), empty when gdal-data is missing.
std::map<std::int64_t, std::string> gdalCatalogue(const char* file)
{
    std::string folder = "/usr/share/gdal";
    // The environment variable takes precedence over the usual install folder.
    if (const char* data = std::getenv("GDAL_DATA"))
        folder = data;
    // A file that cannot be opened is not reported here: the reads below fail at once and the map
    // stays empty, which gdalMissing() takes as the sign of missing data.
    std::ifstream csv(folder + "/" + file);
    std::map<std::int64_t, std::string> codes;
    std::string line;
    std::getline(csv, line); // header
    while (std::getline(csv, line)) {
        // Code,"Name",Acronym,...: the name may be quoted; the acronym is the third field.
        std::vector<std::string> fields;
        std::string field;
        // True between two quotes, where a comma belongs to the text. A line such as 5,"Pier,
        // old",ABCDEF splits into three fields, not four. The quote marks themselves are dropped.
        bool quoted = false;
        for (const char c : line) {
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted) {
                fields.push_back(field);
                field.clear();
            } else
                field += c;
        }
        // The last field has no comma after it, so it is added once the line has ended.
        fields.push_back(field);
        if (fields.size() < 3)
            continue;
        // Text that does not start with a number gives 0, which the range check below then drops.
        const std::int64_t code = std::atoll(fields[0].c_str());
        if (code >= 1 && code <= 999)
            codes[code] = fields[2];
    }
    return codes;
}

// Tells the caller to skip, and on CI also records a failure, so that a build machine without the
// data cannot pass unnoticed. The caller has to use GTEST_SKIP itself, because that macro returns
// from the function it stands in.
bool gdalMissing(const std::map<std::int64_t, std::string>& codes)
{
    if (!codes.empty())
        return false;
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        ADD_FAILURE() << "gdal-data (s57objectclasses.csv, s57attributes.csv) is missing";
    return true;
}

TEST(ISO8211IHOS57EnumsTest, ObjectClassesAgainstGdalsCatalogue)
{
    const std::map<std::int64_t, std::string> gdal = gdalCatalogue("s57objectclasses.csv");
    if (gdalMissing(gdal))
        GTEST_SKIP() << "gdal-data is missing";

    // Every case whose code is a catalogue code carries the catalogue's acronym, but for five
    // codes the engine gives a case of its own.
    std::map<std::int64_t, std::pair<std::string, std::string>> differences;
    // Counts the cases whose code and acronym both agree with the catalogue. With the five
    // differences that makes 164 of the 181 cases; the other 17, such as unknown at 0 and ANNOTA
    // at 22001, have codes the catalogue map does not hold.
    int shared = 0;
    for (const ObjectType type : ObjectType::allCases()) {
        const auto it = gdal.find(type.rawValue());
        if (it == gdal.end())
            continue;
        if (it->second == type.caseName())
            ++shared;
        else
            differences[type.rawValue()] = {std::string(type.caseName()), it->second};
    }
    EXPECT_EQ(shared, 159);
    // Each code is followed by the engine's acronym and then the catalogue's. Comparing whole maps
    // makes a new difference fail the test just as a vanished one does.
    const std::map<std::int64_t, std::pair<std::string, std::string>> expected{
        {2, {"AIRAIR", "AIRARE"}},   {81, {"XXXXXX", "MAGVAR"}},  {163, {"QQQQQQ", "NEWOBJ"}},
        {400, {"ZZZZZZ", "C_AGGR"}}, {401, {"YYYYYY", "C_ASSO"}},
    };
    EXPECT_EQ(differences, expected);

    // Catalogue classes without a case at their code.
    std::set<std::int64_t> without;
    // The other direction, from the catalogue to the engine, finds the codes for which init()
    // returns nothing.
    for (const auto& [code, acronym] : gdal) {
        if (!ObjectType::init(code))
            without.insert(code);
    }
    EXPECT_EQ(without, (std::set<std::int64_t>{24, 37, 50, 60, 70, 78, 115, 131, 161, 162, 301, 303, 307, 311, 402,
                                               500, 501, 502, 503, 504}));

    // The ten catalogue acronyms the engine keeps under codes of its own.
    const std::map<std::string, std::pair<std::int64_t, std::int64_t>> moved{
        {"AIRARE", {100001, 2}},   {"ARCSLN", {100002, 161}}, {"CUSZNE", {100003, 37}}, {"EXEZNE", {100004, 50}},
        {"FRPARE", {100005, 60}},  {"LOCMAG", {100006, 78}},  {"MAGVAR", {100007, 81}}, {"M_CSCL", {100008, 301}},
        {"NEWOBJ", {100009, 163}}, {"ASLXIS", {100010, 162}},
    };
    // Of the two codes the first is the engine's and the second the catalogue's. MAGVAR is 100007
    // here and 81 in the catalogue, where the engine has XXXXXX.
    for (const auto& [acronym, codes] : moved) {
        const std::optional<ObjectType> type = ObjectType::init(codes.first);
        // Checked before the optional is dereferenced below.
        ASSERT_TRUE(type) << acronym;
        EXPECT_EQ(type->caseName(), acronym);
        EXPECT_EQ(gdal.at(codes.second), acronym);
    }
}

TEST(ISO8211IHOS57EnumsTest, AttributesAgainstGdalsCatalogue)
{
    const std::map<std::int64_t, std::string> gdal = gdalCatalogue("s57attributes.csv");
    if (gdalMissing(gdal))
        GTEST_SKIP() << "gdal-data is missing";

    int shared = 0;
    for (const AttributeType type : AttributeType::allCases()) {
        const auto it = gdal.find(type.rawValue());
        // Cases with codes outside the catalogue are passed over and not counted.
        if (it == gdal.end())
            continue;
        // Unlike the object classes, the attributes allow no exceptions: wherever a code is known
        // to both sides, the acronym must be the same.
        EXPECT_EQ(it->second, type.caseName()) << type.rawValue();
        ++shared;
    }
    // The 19 cases left of 176 are the sixteen zoom levels from 22031 to 22046, ALTNAM, ALTINF and
    // unknown. Their codes lie outside 1 to 999, the range gdalCatalogue() keeps.
    EXPECT_EQ(shared, 157);

    std::set<std::int64_t> without;
    for (const auto& [code, acronym] : gdal) {
        if (!AttributeType::init(code))
            without.insert(code);
    }
    // Compared as an exact set, so giving one of these attributes a case means taking its code out
    // here and raising the count of 157 above.
    EXPECT_EQ(without, (std::set<std::int64_t>{1,   50,  73,  74,  78,  79,  80,  89,  96,  97,  101, 104,
                                               105, 111, 122, 128, 129, 132, 134, 135, 154, 155, 157, 159,
                                               160, 162, 164, 165, 166, 167, 170, 175, 180, 189, 190, 191,
                                               192, 300, 301, 302, 303, 304, 400}));
}

} // namespace
