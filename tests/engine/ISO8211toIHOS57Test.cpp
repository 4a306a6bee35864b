// The second engine's S-57 record model and the conversion of a cell's tree into it: the model's
// rules as one table, the multiplication factors, cells that do not conform, what the model
// keeps of the tree, the reports, hostile files, s57-dump --engine and the comparison with GDAL
// (tools/s57-vs-gdal --engine).

#include "charts/s57/ISO8211Wrap.h"
#include "charts/s57/S57TestCell.h"
#include "engine/data/ISO8211toIHOS57.h"
#include "engine/data/S52.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

namespace iso8211toihos57_test {

using namespace marlix;
using namespace marlix::test;

namespace {

// ---- hand-made trees ----

ISOData u(const char* label, std::uint64_t value)
{
    ISOData data(label);
    data.setUInt(value);
    return data;
}
ISOData s(const char* label, std::int64_t value)
{
    ISOData data(label);
    data.setInt(value);
    return data;
}
ISOData t(const char* label, std::string value)
{
    ISOData data(label);
    data.setString(std::move(value));
    return data;
}
ISOData pointer(std::int64_t rcnm, std::int64_t rcid)
{
    ISOData data("NAME");
    data.setRecord(ISODataRecord(rcnm, rcid));
    return data;
}

using Rows = std::vector<std::vector<ISOData>>;

ISOField field(const std::string& tag, Rows rows)
{
    std::vector<ISORow> made;
    for (auto& row : rows)
        made.emplace_back(std::move(row));
    return ISOField(tag, std::move(made));
}

std::shared_ptr<const ISORecord> record(std::vector<ISOField> fields)
{
    fields.insert(fields.begin(), ISOField("0001", {}));
    auto made = ISORecord::make(std::move(fields));
    EXPECT_NE(made, nullptr);
    return made;
}

std::shared_ptr<const ISORecord> dsid(std::uint64_t agen, const std::string& dsnm, const std::string& updn)
{
    return record({field("DSID", {{u("RCNM", 10), u("RCID", 1), t("DSNM", dsnm), t("EDTN", "1"), t("UPDN", updn),
                                   u("AGEN", agen)}})});
}
std::shared_ptr<const ISORecord> dspm(std::uint64_t cscl, std::uint64_t comf = 10000000, std::uint64_t somf = 10)
{
    return record({field("DSPM", {{u("RCNM", 20), u("RCID", 1), u("CSCL", cscl), u("COMF", comf), u("SOMF", somf)}})});
}
std::shared_ptr<const ISORecord> frid(std::uint64_t rcid, std::uint64_t objl, std::vector<ISOField> more = {})
{
    more.insert(more.begin(), field("FRID", {{u("RCNM", 100), u("RCID", rcid), u("PRIM", 1), u("GRUP", 2),
                                              u("OBJL", objl), u("RVER", 1), u("RUIN", 1)}}));
    return record(std::move(more));
}
std::shared_ptr<const ISORecord> vrid(std::uint64_t rcnm, std::uint64_t rcid, std::vector<ISOField> more = {})
{
    more.insert(more.begin(),
                field("VRID", {{u("RCNM", rcnm), u("RCID", rcid), u("RVER", 1), u("RUIN", 1)}}));
    return record(std::move(more));
}
std::vector<ISOData> attf(AttributeType type, const std::string& value)
{
    return {u("ATTL", static_cast<std::uint64_t>(type.rawValue())), t("ATVL", value)};
}
std::vector<ISOData> fspt(std::int64_t rcnm, std::int64_t rcid)
{
    return {pointer(rcnm, rcid), u("ORNT", 1), u("USAG", 2), u("MASK", 255)};
}
std::vector<ISOData> vrpt(std::int64_t rcnm, std::int64_t rcid, std::uint64_t topi)
{
    return {pointer(rcnm, rcid), u("ORNT", 255), u("USAG", 255), u("TOPI", topi), u("MASK", 255)};
}
ISOField foid(std::uint64_t agen, std::uint64_t fidn, std::uint64_t fids)
{
    return field("FOID", {{u("AGEN", agen), u("FIDN", fidn), u("FIDS", fids)}});
}

std::shared_ptr<const IHOChart> convert(std::vector<std::shared_ptr<const ISORecord>> records,
                                        std::string* log = nullptr)
{
    std::ostringstream out;
    auto chart = ISO8211toIHOS57::convertChartFrom(ISOFile(std::move(records)), "HAND.000", out);
    if (log)
        *log = out.str();
    else
        EXPECT_EQ(out.str(), "");
    return chart;
}

std::string joined(const std::vector<std::string>& texts)
{
    std::string out;
    for (const std::string& text : texts)
        out += (out.empty() ? "" : " ") + text;
    return out;
}

std::string attributeNames(const std::vector<IHOFeature::Attribute>& attributes)
{
    std::string out;
    for (const auto& [type, value] : attributes)
        out += (out.empty() ? "" : " ") + std::string(type.caseName()) + "=" + value;
    return out;
}

std::string pointerKeys(const std::vector<IHOVRPT>& pointers)
{
    std::string out;
    for (const IHOVRPT& p : pointers)
        out += (out.empty() ? "" : " ") + p.key + "/" + std::to_string(p.topi);
    return out;
}

std::shared_ptr<const S52Lookup> lampRow(std::string conditional)
{
    auto row = std::make_shared<S52Lookup>();
    row->objectType = ObjectType::BOYLAT;
    row->geoType = GeoType::point;
    row->conditionals = {std::move(conditional)};
    return row;
}

// The model's and the conversion's rules, each a row: what, what came out, what should.
TEST(ISO8211toIHOS57Test, ModelAndConversionRules)
{
    const auto chart = convert({
        dsid(550, "AB5CD001.000", "3"),
        dspm(22000),
        // A light: AGENCY (ATTL 1, no case) dropped; CATLAM 1, COLOUR 3.
        frid(1, 75,
             {foid(550, 1, 5),
              field("ATTF", {{u("ATTL", 1), t("ATVL", "US")},
                             attf(AttributeType::CATLAM, "1"),
                             attf(AttributeType::COLOUR, "3")}),
              field("FSPT", {fspt(110, 2), fspt(130, 7)}),
              field("FSPT", {fspt(110, 9)})}),
        // A catalogue class without a case, no FSPT; source attributes around a name.
        frid(2, 24,
             {field("ATTF", {attf(AttributeType::SORDAT, "20240101"), attf(AttributeType::SORIND, "US,US,graph"),
                             attf(AttributeType::OBJNAM, "Pier")})}),
        // OBJL 0; FOID without FIDS; a name given twice and names that sort by code point.
        frid(3, 0,
             {field("FOID", {{u("AGEN", 550), u("FIDN", 3)}}),
              field("ATTF", {attf(AttributeType::OBJNAM, "first"), attf(AttributeType::DRVAL1, "3"),
                             attf(AttributeType::ALTNAM, "alt"), attf(AttributeType::OBJNAM, "second"),
                             attf(AttributeType::QUASOU, "6"), attf(AttributeType::COLOUR, "1")}),
              field("ATTF", {attf(AttributeType::CATLAM, "1")})}),
        // An edge with two VRPT fields of one row each, and a sounding.
        vrid(130, 7,
             {field("VRPT", {vrpt(120, 1, 1)}), field("VRPT", {vrpt(120, 2, 2)}),
              field("SG2D", {{s("YCOO", 425123456), s("XCOO", -710987654)}}),
              field("SG3D", {{s("YCOO", 1), s("XCOO", 2), s("VE3D", 3)}})}),
        vrid(110, 2, {field("SG3D", {{s("YCOO", 425123456), s("XCOO", -710987654), s("VE3D", 123)}})}),
        vrid(99, 1),
    });
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->features().size(), 3u);
    ASSERT_EQ(chart->vectors().size(), 3u);
    const IHOFeature& light = *chart->features()[0];
    const IHOFeature& pier = *chart->features()[1];
    const IHOFeature& named = *chart->features()[2];
    const IHOVector& edge = *chart->vectors()[0];
    const IHOVector& sounding = *chart->vectors()[1];

    const S52 lateralOnly({}, {lampRow("CATLAM1"), lampRow("CATLAM2")}, {}, {}, {});
    const S52 none({}, {}, {}, {}, {});
    const std::shared_ptr<const S52> shared = S52::shared();
    S52::setShared(nullptr);
    const std::vector<std::string> withoutLibrary = light.conditionals();
    S52::setShared(shared);

    const struct {
        const char* what;
        std::string actual;
        std::string expected;
    } rows[] = {
        {"key", chart->key(), "[550][AB5CD001.000]"},
        {"data set name", chart->dataSetName(), "AB5CD001.000"},
        {"UPDN 3", std::to_string(chart->updateNo()), "3"},
        {"UPDN 0", std::to_string(convert({dsid(1, "A.000", "0")})->updateNo()), "0"},
        {"scale", std::to_string(chart->scale()), "22000"},
        {"no DSPM: scale 1", std::to_string(convert({dsid(1, "A.000", "0")})->scale()), "1"},
        {"no DSID: empty key", "[" + convert({dspm(5)})->key() + "]", "[]"},
        {"feature identity", light.key() + " " + std::to_string(light.prim()) + " " + std::to_string(light.grup()),
         "100:1 1 2"},
        {"object class", std::string(light.objectType().caseName()), "LIGHTS"},
        {"OBJL 24", std::string(pier.objectType().caseName()) + " " + std::to_string(pier.objl()), "unknown 24"},
        {"OBJL 0", std::string(named.objectType().caseName()), "unknown"},
        {"ATTL 1 dropped", attributeNames(light.attributes()), "CATLAM=1 COLOUR=3"},
        {"first FSPT field only", std::to_string(light.fspts().size()) + " " + light.fspts()[1].key, "2 130:7"},
        {"FSPT values", std::to_string(light.fspts()[0].ornt) + std::to_string(light.fspts()[0].usag)
                            + std::to_string(light.fspts()[0].mask), "12255"},
        {"no FSPT", std::to_string(pier.fspts().size()), "0"},
        {"first ATTF field only", attributeNames(named.attributes()),
         "OBJNAM=first DRVAL1=3 ALTNAM=alt OBJNAM=second QUASOU=6 COLOUR=1"},
        {"object identifier", light.objectIdentifier(), "550:1:5"},
        {"object identifier without FIDS", "[" + named.objectIdentifier() + "]", "[]"},
        {"object identifier without FOID", "[" + pier.objectIdentifier() + "]", "[]"},
        {"sorted without source", attributeNames(pier.sortedAttributes()), "OBJNAM=Pier"},
        {"sorted by code point, stable", attributeNames(named.sortedAttributes()),
         "QUASOU=6 COLOUR=1 DRVAL1=3 OBJNAM=first ALTNAM=alt OBJNAM=second"},
        {"value given twice", named.value(AttributeType::OBJNAM).value_or("(none)"), "first"},
        {"value missing", named.value(AttributeType::CATLAM).value_or("(none)"), "(none)"},
        {"conditionals", joined(light.conditionals(&lateralOnly)), "CATLAM1"},
        {"conditionals, repeats kept", joined(convert({frid(9, 75, {field("ATTF", {attf(AttributeType::CATLAM, "1"),
                                                                                  attf(AttributeType::COLOUR, "3"),
                                                                                  attf(AttributeType::CATLAM, "2"),
                                                                                  attf(AttributeType::CATLAM, "1")})})})
                                                  ->features()[0]
                                                  ->conditionals(&lateralOnly)),
         "CATLAM1 CATLAM2 CATLAM1"},
        {"conditionals, library without conditions", joined(light.conditionals(&none)), ""},
        {"conditionals, no library", joined(withoutLibrary), ""},
        {"vector key", edge.key(), "130:7"},
        {"vector type", std::string(edge.vectorType().caseName()) + " "
                            + std::string(chart->vectors()[2]->vectorType().caseName()),
         "EDGE unknown"},
        {"first VRPT field only", pointerKeys(edge.vrpts()), "120:1/1"},
        {"SG2D, SG3D not read", std::to_string(edge.latlons().size()) + " " + std::to_string(edge.soundings().size()),
         "1 0"},
        {"SG2D", IHOLatLon::numberText(edge.latlons()[0].latitude()) + " "
                     + IHOLatLon::numberText(edge.latlons()[0].longitude()),
         "42.5123456 -71.0987654"},
        {"VE3D 123", IHOLatLon::numberText(sounding.soundings()[0].depth()) + " "
                         + IHOLatLon::numberText(sounding.soundings()[0].latitude()),
         "123.0 42.5123456"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.what;
    // Positions are the integer over 10^7 computed in double, exactly.
    EXPECT_EQ(edge.latlons()[0].latitude(), 425123456.0 / 1e7);
    EXPECT_EQ(edge.latlons()[0].longitude(), -710987654.0 / 1e7);
}

TEST(ISO8211toIHOS57Test, UpdateNumberIsASignAndDigitsOnly)
{
    const struct {
        std::string text;
        std::optional<std::int64_t> number;
    } cases[] = {
        {"0", 0},
        {"3", 3},
        {"+3", 3},
        {"-2", -2},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {" 3", std::nullopt},
        {"3 ", std::nullopt},
        {"3a", std::nullopt},
        {"0x3", std::nullopt},
        {"3.0", std::nullopt},
        {"--3", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ISO8211toIHOS57::updateNumber(c.text), c.number) << '"' << c.text << '"';
}

// COMF divides coordinates and SOMF scales soundings to tenths of a metre; the prescribed
// 10,000,000 and 10 change nothing, a 0 refuses the cell, and a DSPM after the vectors still
// applies to them.
TEST(ISO8211toIHOS57Test, MultiplicationFactorsComeFromDSPM)
{
    const struct {
        const char* what;
        std::uint64_t comf, somf;
        bool dspmFirst;
        double latitude, longitude;
        float depth;
    } cases[] = {
        {"prescribed", 10000000, 10, true, 42.5123456, -71.0987654, 123.0f},
        {"COMF 10^6, SOMF 100", 1000000, 100, true, 425.123456, -710.987654, 12.3f},
        {"COMF 1, SOMF 1", 1, 1, true, 425123456.0, -710987654.0, 1230.0f},
        {"DSPM after the vectors", 1000000, 1, false, 425.123456, -710.987654, 1230.0f},
    };
    for (const auto& c : cases) {
        std::vector<std::shared_ptr<const ISORecord>> records{
            vrid(110, 1, {field("SG2D", {{s("YCOO", 425123456), s("XCOO", -710987654)}})}),
            vrid(110, 2, {field("SG3D", {{s("YCOO", 425123456), s("XCOO", -710987654), s("VE3D", 123)}})})};
        records.insert(c.dspmFirst ? records.begin() : records.end(), dspm(1, c.comf, c.somf));
        const auto chart = convert(records);
        ASSERT_NE(chart, nullptr) << c.what;
        EXPECT_DOUBLE_EQ(chart->vectors()[0]->latlons()[0].latitude(), c.latitude) << c.what;
        EXPECT_DOUBLE_EQ(chart->vectors()[0]->latlons()[0].longitude(), c.longitude) << c.what;
        EXPECT_DOUBLE_EQ(chart->vectors()[1]->soundings()[0].latitude(), c.latitude) << c.what;
        EXPECT_FLOAT_EQ(chart->vectors()[1]->soundings()[0].depth(), c.depth) << c.what;
    }
    for (const auto& [comf, somf, tag] : {std::tuple{0u, 10u, "COMF"}, std::tuple{10000000u, 0u, "SOMF"}}) {
        std::string log;
        EXPECT_EQ(convert({dsid(1, "A.000", "0"), dspm(1, comf, somf), vrid(110, 1)}, &log), nullptr);
        EXPECT_EQ(log, std::string("[ ISO8211toIHOS57 ][file: HAND.000][record: 2][field: DSPM] subfield ") + tag
                           + " is 0; the cell is not converted\n");
    }
}

// Every value read is checked: a cell that lacks one, or holds one of another kind, or a record
// of another kind, is refused whole with one line naming the file, the record and the field.
TEST(ISO8211toIHOS57Test, NonConformingCellsAreRefusedWithOneLine)
{
    const auto frid4 = record({field("FRID", {{u("RCNM", 100), u("RCID", 1), u("PRIM", 1), u("GRUP", 2)}})});
    const auto fridSigned = record({field("FRID", {{u("RCNM", 100), u("RCID", 1), u("PRIM", 1), u("GRUP", 2),
                                                    s("OBJL", 75)}})});
    const struct {
        const char* what;
        std::shared_ptr<const ISORecord> bad;
        std::string line; // after "[file: HAND.000]"
    } cases[] = {
        {"AGEN as text", record({field("DSID", {{t("DSNM", "A.000"), t("UPDN", "0"), t("AGEN", "550")}})}),
         "[field: DSID] subfield AGEN is not an unsigned integer"},
        {"no DSNM", record({field("DSID", {{t("UPDN", "0"), u("AGEN", 550)}})}), "[field: DSID] subfield DSNM missing"},
        {"UPDN as number", record({field("DSID", {{t("DSNM", "A.000"), u("UPDN", 0), u("AGEN", 550)}})}),
         "[field: DSID] subfield UPDN is not a text"},
        {"UPDN not a number", dsid(550, "A.000", "3a"), "[field: DSID] subfield UPDN \"3a\" is not a decimal integer"},
        {"no CSCL", record({field("DSPM", {{u("COMF", 10000000), u("SOMF", 10)}})}),
         "[field: DSPM] subfield CSCL missing"},
        {"no SOMF", record({field("DSPM", {{u("CSCL", 1), u("COMF", 10000000)}})}),
         "[field: DSPM] subfield SOMF missing"},
        {"FRID of four values", frid4, "[field: FRID] row 0 has no value 4"},
        {"FRID without rows", record({field("FRID", {})}), "[field: FRID] no values"},
        {"OBJL signed", fridSigned, "[field: FRID] row 0 value 4 (OBJL) is not an unsigned integer"},
        {"FSPT without a pointer", frid(1, 75, {field("FSPT", {fspt(110, 1), {u("NAME", 1), u("ORNT", 1),
                                                                              u("USAG", 1), u("MASK", 1)}})}),
         "[field: FSPT] row 1 value 0 (NAME) is not a record pointer"},
        {"FSPT row short", frid(1, 75, {field("FSPT", {{pointer(110, 1), u("ORNT", 1), u("USAG", 1)}})}),
         "[field: FSPT] row 0 has no value 3"},
        {"ATTL as text", frid(1, 75, {field("ATTF", {{t("ATTL", "75"), t("ATVL", "3")}})}),
         "[field: ATTF] row 0 value 0 (ATTL) is not an unsigned integer"},
        {"known ATTL without text", frid(1, 75, {field("ATTF", {{u("ATTL", 75), u("ATVL", 3)}})}),
         "[field: ATTF] row 0 value 1 (ATVL) is not a text"},
        {"known ATTL without value", frid(1, 75, {field("ATTF", {attf(AttributeType::COLOUR, "3"), {u("ATTL", 75)}})}),
         "[field: ATTF] row 1 has no value 1"},
        {"VRID of one value", record({field("VRID", {{u("RCNM", 110)}})}), "[field: VRID] row 0 has no value 1"},
        {"VRPT row short", vrid(130, 1, {field("VRPT", {{pointer(120, 1), u("ORNT", 1), u("USAG", 1), u("TOPI", 1)}})}),
         "[field: VRPT] row 0 has no value 4"},
        {"SG2D unsigned", vrid(110, 1, {field("SG2D", {{s("YCOO", 1), u("XCOO", 2)}})}),
         "[field: SG2D] row 0 value 1 (XCOO) is not a signed integer"},
        {"SG2D row of one value", vrid(110, 1, {field("SG2D", {{s("YCOO", 1), s("XCOO", 2)}, {s("YCOO", 1)}})}),
         "[field: SG2D] row 1 has no value 1"},
        {"SG3D without VE3D", vrid(110, 1, {field("SG3D", {{s("YCOO", 1), s("XCOO", 2)}})}),
         "[field: SG3D] row 0 has no value 2"},
        {"a record of another kind", record({field("DSSI", {{u("DSTR", 2)}})}),
         "[field: DSSI] a record of another kind than DSID, DSPM, FRID or VRID"},
    };
    for (const auto& c : cases) {
        std::string log;
        // The faulty record comes third, after a good feature and vector.
        EXPECT_EQ(convert({frid(7, 75, {field("FSPT", {fspt(110, 5)})}), vrid(110, 5), c.bad}, &log), nullptr)
            << c.what;
        EXPECT_EQ(log, "[ ISO8211toIHOS57 ][file: HAND.000][record: 3]" + c.line + "; the cell is not converted\n")
            << c.what;
    }
    // An unknown ATTL needs no value: its row is dropped as it stands.
    const auto kept = convert({frid(1, 75, {field("ATTF", {{u("ATTL", 1)}, attf(AttributeType::COLOUR, "3")})})});
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(attributeNames(kept->features()[0]->attributes()), "COLOUR=3");
}

// Features and vectors keep their own records; the data set records and the tree itself go
// with the file.
TEST(ISO8211toIHOS57Test, TheModelKeepsOnlyItsRecords)
{
    std::weak_ptr<const ISORecord> dataSet, feature, vector;
    std::shared_ptr<const IHOChart> chart;
    {
        auto file = std::make_shared<ISOFile>(std::vector<std::shared_ptr<const ISORecord>>{
            dsid(550, "A.000", "0"), dspm(1), frid(1, 75, {foid(550, 1, 5)}), vrid(110, 1)});
        dataSet = file->records()[0];
        feature = file->records()[2];
        vector = file->records()[3];
        std::ostringstream log;
        chart = ISO8211toIHOS57::convertChartFrom(*file, "A.000", log);
        ASSERT_NE(chart, nullptr) << log.str();
    }
    EXPECT_TRUE(dataSet.expired());
    EXPECT_EQ(feature.lock(), chart->features()[0]->isoRecord());
    EXPECT_EQ(vector.lock(), chart->vectors()[0]->isoRecord());
    EXPECT_EQ(chart->features()[0]->objectIdentifier(), "550:1:5");
}

TEST(ISO8211toIHOS57Test, ReportsPrintTheModel)
{
    const auto chart = convert({dsid(550, "A.000", "0"), dspm(22000), frid(4, 75), frid(5, 0),
                                vrid(110, 1, {field("SG2D", {{s("YCOO", 450000000), s("XCOO", -12345678)}})}),
                                vrid(110, 2, {field("SG3D", {{s("YCOO", 1), s("XCOO", -1), s("VE3D", 34)}})}),
                                vrid(130, 3)});
    ASSERT_NE(chart, nullptr);
    std::ostringstream out;
    chart->report(out);
    EXPECT_EQ(out.str(), "[ IHOChart ][scale: 22000] " + std::string(67, '=') + "\n"
                         "\t[ Features ] " + std::string(11, '=') + "\n"
                         "\t\t[ Feature ][RCNM: 100][RCID: 4]\n"
                         "\t\t[ Feature ][RCNM: 100][RCID: 5]\n"
                         "\n"
                         "\t[ Vectors ] " + std::string(12, '=') + "\n"
                         "\t\t[ Vector ][RCNM: 110][RCID: 1]\n"
                         "\t\t\t[ LatLon ][latitude: 45.0][longitude: -1.2345678]\n"
                         "\t\t[ Vector ][RCNM: 110][RCID: 2]\n"
                         "\t\t\t[ LatLon ][latitude: 1e-07][longitude: -1e-07][depth: 34.0]\n"
                         "\t\t[ Vector ][RCNM: 130][RCID: 3]\n");
}

// ---- files ----

std::vector<unsigned char> fileBytes(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// What converting the bytes gives: "chart" or the conversion's line; "no tree" when they do not
// open as ISO 8211.
std::string convertBytes(std::vector<unsigned char> bytes, const std::string& name, std::size_t* features = nullptr)
{
    const std::shared_ptr<ISOFile> tree = ISO8211Wrap::dataToISOFile(std::move(bytes), name);
    if (!tree)
        return "no tree";
    std::ostringstream log;
    const auto chart = ISO8211toIHOS57::convertChartFrom(*tree, name, log);
    if (!chart)
        return log.str();
    if (features)
        *features = chart->features().size();
    EXPECT_EQ(log.str(), "");
    return "chart";
}

// The S-58 cells built to trip an ECDIS's checks, their updates, and cut copies of the ECDIS
// Chart 1 cells: each converts or is refused with its line, and nothing else happens.
TEST(ISO8211toIHOS57Test, HostileFilesConvertOrAreRefusedWithTheirLine)
{
    const QRegularExpression refusal("^\\[ ISO8211toIHOS57 \\]\\[file: [^]]+\\]\\[record: \\d+\\]\\[field: [^]]+\\] .*"
                                     "; the cell is not converted\n$");
    int files = 0;
    // The copies in the tree, and the whole set (test cases, updates, catalogues) when present.
    QStringList folders{dataPath("s58")};
    const QString shared = sharedDataPath("s57/S-58");
    if (!shared.isEmpty() && QFileInfo(shared).isDir())
        folders << shared;
    for (const QString& folder : folders) {
        QDirIterator s58(folder, QDir::Files, QDirIterator::Subdirectories);
        while (s58.hasNext()) {
            const QString path = s58.next();
            if (!QFileInfo(path).suffix().contains(QRegularExpression("^[0-9]{3}$")))
                continue;
            ++files;
            const std::string result = convertBytes(fileBytes(path), QFileInfo(path).fileName().toStdString());
            EXPECT_TRUE(result == "chart" || refusal.match(QString::fromStdString(result)).hasMatch())
                << path.toStdString() << ": " << result;
        }
    }
    EXPECT_GT(files, 10);
    // A base cell of the set converts whole.
    std::size_t features = 0;
    EXPECT_EQ(convertBytes(fileBytes(dataPath("s58/AA500006/AA500006.000")), "AA500006.000", &features), "chart");
    EXPECT_GT(features, 50u);

    // Cut copies: what the reader kept converts, or the cut record is refused.
    int converted = 0;
    for (const char* cell : {"AA5C1CDE", "AA5C1QO2", "AA4C1XMS"}) {
        const std::vector<unsigned char> whole =
            fileBytes(dataPath(QString("ecdis-chart1/ENC_ROOT/%1.000").arg(cell)));
        ASSERT_GT(whole.size(), 1000u);
        for (const std::size_t keep : {std::size_t(24), std::size_t(300), whole.size() / 7, whole.size() / 3,
                                       whole.size() / 2, whole.size() - 40, whole.size() - 1}) {
            const std::vector<unsigned char> cut(whole.begin(), whole.begin() + keep);
            const std::string result = convertBytes(cut, cell);
            EXPECT_TRUE(result == "no tree" || result == "chart" || refusal.match(QString::fromStdString(result)).hasMatch())
                << cell << " cut at " << keep << ": " << result;
            converted += result == "chart";
        }
    }
    EXPECT_GT(converted, 6);
}

// ---- s57-dump --engine and GDAL ----

QString dumpPath() { return binaryPath("tools/s57-dump"); }

bool dumpBuilt()
{
    if (QFileInfo(dumpPath()).isExecutable())
        return true;
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        ADD_FAILURE() << "s57-dump is not built";
    return false;
}

bool gdalPresent()
{
    if (!dumpBuilt())
        return false;
    if (QStandardPaths::findExecutable("ogrinfo").isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            ADD_FAILURE() << "ogrinfo (gdal-bin) is missing";
        return false;
    }
    return true;
}

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

Outcome runTool(const QString& program, const QStringList& arguments, const QString& dump = dumpPath())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("S57_DUMP", dump);
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForFinished(240000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

// A small cell with the given multiplication factors: a node, a sounding (VE3D 3456), a
// landmark on the node and a sounding feature pointing at the landmark.
QString writeFactorCell(const QTemporaryDir& dir, std::uint32_t comf, std::uint32_t somf,
                        const QString& name = "ZZ5FACT1.000")
{
    using T = S57TestCell;
    const QString path = dir.filePath(name);
    S57TestCell w;
    EXPECT_TRUE(w.create(path.toStdString())) << w.error();
    EXPECT_TRUE(w.header("ZZ5FACT1.000", "1", "0", "20240102", 1, comf, somf));
    EXPECT_TRUE(w.record({{"VRID", {T::vrid(110, 1, 1)}}, {"SG2D", {b14(50500000) + b14(-1250000)}}}));
    EXPECT_TRUE(w.record({{"VRID", {T::vrid(110, 2, 1)}}, {"SG3D", {b14(50510000) + b14(-1200000) + b14(3456)}}}));
    EXPECT_TRUE(w.record({{"FRID", {T::frid(1, 1, 74, 1)}}, {"FOID", {lnam(550, 1, 1)}},
                          {"ATTF", {T::attf(116, "Tower")}}, {"FSPT", {T::fspt(110, 1)}}}));
    EXPECT_TRUE(w.record({{"FRID", {T::frid(2, 1, 129, 1)}}, {"FOID", {lnam(550, 2, 1)}},
                          {"FFPT", {T::ffpt(550, 1, 1)}}, {"FSPT", {T::fspt(110, 2)}}}));
    EXPECT_TRUE(w.close()) << w.error();
    return path;
}

TEST(ISO8211toIHOS57Test, S57DumpPrintsTheEngineModel)
{
    if (!dumpBuilt())
        GTEST_SKIP() << "s57-dump is not built";
    QTemporaryDir dir;
    const QString cell = writeFactorCell(dir, 1000000, 100);
    const Outcome dump = runTool(dumpPath(), {"--engine", cell});
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_EQ(dump.out, "DSID DSNM=ZZ5FACT1.000 UPDN=0 CSCL=22000\n"
                        "F 1 OBJL=74 PRIM=1 GRUP=2 AGEN=550 FIDN=1 FIDS=1\n"
                        "  A 116 Tower\n"
                        "  FSPT 110 1 255 255 255\n"
                        "F 2 OBJL=129 PRIM=1 GRUP=2 AGEN=550 FIDN=2 FIDS=1\n"
                        "  FSPT 110 2 255 255 255\n"
                        "  FFPT 550:1:1\n"
                        "V 110 1\n"
                        "  C -1.250000000 50.500000000\n"
                        "V 110 2\n"
                        "  S -1.200000000 50.510000000 345.6000\n");
    const Outcome report = runTool(dumpPath(), {"--engine", cell, "--report"});
    EXPECT_EQ(report.out.rfind("[ IHOChart ][scale: 22000] ===", 0), 0u) << report.out;

    // A factor of 0: refused, its line on standard error.
    const QString zero = writeFactorCell(dir, 0, 10, "ZZ5FACT0.000");
    const Outcome refused = runTool(dumpPath(), {"--engine", zero});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("[record: 2][field: DSPM] subfield COMF is 0"), std::string::npos) << refused.err;
    EXPECT_EQ(runTool(dumpPath(), {"--engine"}).exitCode, 2);
    EXPECT_EQ(runTool(dumpPath(), {"--engine", cell, "--census"}).exitCode, 2);
}

TEST(ISO8211toIHOS57Test, ConvertedCellsAgreeWithGdal)
{
    if (!gdalPresent())
        GTEST_SKIP() << "ogrinfo or s57-dump missing";
    QStringList paths{"--engine"};
    QDirIterator chart1(dataPath("ecdis-chart1/ENC_ROOT"), {"*.000"}, QDir::Files);
    while (chart1.hasNext())
        paths << chart1.next();
    ASSERT_EQ(paths.size(), 15);
    paths << dataPath("s57/US1AK90M_ENC_ROOT/US1AK90M/US1AK90M.000")
          << dataPath("s57/maui/US4HA23M_ENC_ROOT/US4HA23M/US4HA23M.000")
          << dataPath("s57/maui/US5HA24M_ENC_ROOT/US5HA24M/US5HA24M.000");
    const QString shared = sharedDataPath("s57/US4MD81M/US4MD81M.000");
    if (!shared.isEmpty() && QFileInfo::exists(shared))
        paths << shared;
    else if (qEnvironmentVariable("CI") == QLatin1String("true"))
        ADD_FAILURE() << "../shared/testdata/s57/US4MD81M is missing";
    // Other factors than the prescribed ones: GDAL applies them too.
    QTemporaryDir dir;
    paths << writeFactorCell(dir, 1000000, 100);
    const Outcome c = runTool(sourcePath("tools/s57-vs-gdal"), paths);
    EXPECT_EQ(c.exitCode, 0) << c.out << c.err;
    EXPECT_EQ(QString::fromStdString(c.out).count(" 0 differences"), paths.size() - 1) << c.out;
}

// The engine's tolerances are tight: a coordinate moved by 10^-7 degrees, a depth by 0.01
// tenths, an attribute value and a class code changed are each caught.
TEST(ISO8211toIHOS57Test, AWrongEngineDumpIsCaught)
{
    if (!gdalPresent())
        GTEST_SKIP() << "ogrinfo or s57-dump missing";
    QTemporaryDir dir;
    const QString fake = dir.filePath("fake-dump");
    QFile f(fake);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\n\"" + dumpPath() + "\" \"$@\" | awk '"
             "/^  C / && !c { c = 1; printf \"  C %.9f %s\\n\", $2 + 0.0000001, $3; next } "
             "/^  S / && !s { s = 1; printf \"  S %s %s %.4f\\n\", $2, $3, $4 + 0.01; next } "
             "/^  A / && !a { a = 1; print \"  A \" $2 \" 999\"; next } "
             "/^F / && !o { o = 1; sub(/OBJL=[0-9]+/, \"OBJL=0\"); print; next } { print }'\n")
                .toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const Outcome wrong = runTool(sourcePath("tools/s57-vs-gdal"), {"--engine", dataPath("s58/AA500006/AA500006.000")}, fake);
    EXPECT_EQ(wrong.exitCode, 1) << wrong.out << wrong.err;
    EXPECT_NE(wrong.out.find(" 4 differences"), std::string::npos) << wrong.out;
}

} // namespace

} // namespace iso8211toihos57_test
