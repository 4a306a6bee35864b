// Readable objects: typed values, hit paths, cached scale, depths and colour, and the value
// texts and description lists of the object vocabulary.

#include "core/UnitsModel.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Color.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Object.h"
#include "charts/s57/S57ObjectValue.h"
#include "charts/s57/S57ObjectsModel.h"
#include "charts/s57/S57ValueDescriptions.h"

#include <QFile>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace s57_object_test {

using namespace marlix;

namespace {

QPainterPath square(double x, double y, double side)
{
    QPainterPath path;
    path.addRect(x, y, side, side);
    return path;
}

std::optional<QString> text(const QString& key, S57Object::Value value)
{
    return S57ObjectsModel::s57Objects().stringWithValueKey(key, &value);
}

} // namespace

TEST(S57ObjectTest, DictionaryKeysAndTypedAccessors)
{
    S57Object object;
    object.add(S57Object::Codes{4, 2}, "light");
    object.add(12.5, "elevation");
    object.add(std::string("Tower"), "name");
    object.add(S57Object::Codes{}, "wreck");
    object.add(std::string("first"), "Zoom level 3"); // case-insensitive order
    object.add(std::string("replaced"), "name");
    EXPECT_EQ(object.count(), 5);
    EXPECT_EQ(object.allKeys(), (std::vector<std::string>{"elevation", "light", "name", "wreck", "Zoom level 3"}));

    EXPECT_EQ(object.light(), 4);
    EXPECT_EQ(object.wreck(), 0);       // empty list
    EXPECT_EQ(object.condition(), 0);   // missing
    EXPECT_EQ(object.intValue("name"), 0); // not a list
    EXPECT_DOUBLE_EQ(object.elevation(), 12.5);
    EXPECT_DOUBLE_EQ(object.radius(), 0);
    EXPECT_EQ(object.name(), "replaced");
    EXPECT_EQ(object.information(), "");
    EXPECT_EQ(object.zoomLevel(3), nullptr); // the key is "zoom level 3" exactly
    EXPECT_FALSE(object.sector1().has_value());

    object.remove("name");
    EXPECT_EQ(object.nameText(), nullptr);
    object.removeAll();
    EXPECT_EQ(object.count(), 0);
    EXPECT_TRUE(object.allKeys().empty());
}

TEST(S57ObjectTest, HitPathFirstDrawnWinsAndPicksExactly)
{
    S57Object object;
    EXPECT_EQ(object.hitPath(), nullptr);
    EXPECT_FALSE(object.containsPoint(QPointF(1, 1)));
    EXPECT_EQ(object.area(), 0);

    // Two nested squares drawn the same way round: under the non-zero winding rule the inner one
    // is filled too, as the chart draws it, whatever rule the path came with.
    QPainterPath ring = square(-10010, -10010, 20);
    ring.addRect(-10005, -10005, 10, 10);
    ring.setFillRule(Qt::OddEvenFill);
    object.setHitPath(ring);
    object.setHitPath(square(100, 100, 1)); // a second drawing before a reset changes nothing
    ASSERT_NE(object.hitPath(), nullptr);
    EXPECT_DOUBLE_EQ(object.area(), 400);
    EXPECT_FALSE(object.containsPoint(QPointF(-10000, -10000))); // the no-position point
    EXPECT_TRUE(object.containsPoint(QPointF(-10000, -10001)));  // one coordinate alone: the path decides
    EXPECT_TRUE(object.containsPoint(QPointF(-10001, -10000)));
    EXPECT_FALSE(object.containsPoint(QPointF(100.5, 100.5)));

    object.resetHitPath();
    EXPECT_FALSE(object.containsPoint(QPointF(-10001, -10000)));
    object.setHitPath(QPainterPath());
    EXPECT_EQ(object.area(), 0); // empty path
    EXPECT_FALSE(object.containsPoint(QPointF(0, 0)));
}

TEST(S57ObjectTest, MinimumScaleFromAttributeOrCellType)
{
    struct Case {
        std::optional<double> minimumScale;
        std::string cellFile; // empty: no catalogue record
        int expected;
    };
    const Case cases[] = {
        {1000.0, "", 5000},
        {22000.7, "", 22000},
        {std::nullopt, "/x/GB5X01SW.000", 50000},
        {std::nullopt, "/x/GB0X01SW.000", 10000000},
        {std::nullopt, "/x/GB2X01SW.000", 1500000},
        {std::nullopt, "/x/GBXX01SW.000", 5000},
        {std::nullopt, "", S57Object::kNotWorkedOut},
    };
    for (const Case& c : cases) {
        S57ChartItems cell;
        if (!c.cellFile.empty()) {
            auto record = std::make_shared<S57CatalogRecord>();
            record->setPath(c.cellFile);
            cell.setS57CatalogRecord(record);
        }
        auto feature = std::make_shared<S57Feature>();
        auto object = S57Object::s57Object();
        if (c.minimumScale)
            object->add(*c.minimumScale, "minimum scale");
        object->setS57Feature(&cell, feature);
        EXPECT_EQ(object->scale(), c.expected) << c.cellFile;
    }

    // Once its cell link is cleared (the cell was removed) an object has no default scale, and
    // asks again later; an object whose feature is gone has no cell either.
    S57ChartItems cell;
    auto record = std::make_shared<S57CatalogRecord>();
    record->setPath("/x/GB5X01SW.000");
    cell.setS57CatalogRecord(record);
    auto object = S57Object::s57Object();
    object->setS57Feature(nullptr, nullptr);
    EXPECT_EQ(object->scale(), S57Object::kNotWorkedOut);
    auto feature = std::make_shared<S57Feature>();
    object->setS57Feature(&cell, feature);
    EXPECT_EQ(object->scale(), 50000);
    auto orphan = S57Object::s57Object();
    orphan->setS57Feature(&cell, std::make_shared<S57Feature>()); // feature freed at once
    EXPECT_EQ(orphan->s57ChartItems(), nullptr);
    EXPECT_EQ(orphan->scale(), S57Object::kNotWorkedOut);
}

TEST(S57ObjectTest, DepthsAndColour)
{
    S57Object object;
    object.add(3.5, "depth maximum");
    EXPECT_FLOAT_EQ(object.depthMaximum(), 3.5f);
    EXPECT_FLOAT_EQ(object.depthMinimum(), 0.f);

    EXPECT_EQ(object.s57Color(), nullptr); // no "color"
    EXPECT_FALSE(object.color().isValid());
    object.add(S57Object::Codes{14, 1}, "color"); // first code beyond the table
    EXPECT_EQ(object.s57Color(), nullptr);
    EXPECT_FALSE(object.color().isValid());
    object.add(S57Object::Codes{0}, "color");
    ASSERT_NE(object.s57Color(), nullptr);
    EXPECT_EQ(object.s57Color()->description(), "unknown");
    EXPECT_EQ(object.color(), QColor(Qt::black));
    // Worked out at each ask (drawing threads read it): the colour follows the list at once.
    object.add(S57Object::Codes{9}, "color");
    EXPECT_EQ(object.color(), QColor(255, 197, 9)); // amber
    EXPECT_EQ(*object.colors(), S57Object::Codes{9});
}

TEST(S57ObjectTest, ValueTexts)
{
    // Units of a fresh installation: feet, nautical miles (yards below 1 NM), knots.
    UnitsModel& units = *UnitsModel::units();
    units.setWaterDepthUnits(0);
    units.setSurfaceDistanceUnits(0);
    units.setBoatSpeedUnits(0);
    const QString degree = QString(QChar(0x00B0));
    struct Case {
        const char* key;
        S57Object::Value value;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"color", S57Object::Codes{1, 3}, "white,red"},
        {"color", S57Object::Codes{3, 99}, "red"},
        {"color", S57Object::Codes{0}, "unknown"},
        {"color", S57Object::Codes{14}, ""},
        {"characteristic", S57Object::Codes{2, 4}, "flashing,quick flashing"},
        {"coverage", S57Object::Codes{1}, std::nullopt}, // no description list
        {"orientation", 7.9, "007" + degree},
        {"orientation", 245.0, "245" + degree},
        {"minimum scale", 22000.0, "1:22,000"},
        {"minimum scale", 1500000.0, "1:1,500,000"},
        {"signal period", 2.5, "2.5 seconds"},
        {"signal frequency", 1500.9, "1500 Hz"},
        {"lifting capacity", 40.0, "40 tons"},
        {"height", 10.0, "33'"},
        {"value of sounding", 2.0, "6.6'"},
        {"nominal range", 1.5, "1.50 NM"},
        {"radius", 1000.0, "1,094 YDS"}, // 0.5396 NM
        {"sector1", 0.0, "000" + degree + " T"},
        {"current velocity", 2.5, "2.5 KTS"},
        {"scale value", 3.0, std::nullopt},
        {"date start", std::string("20040315"), "march 15 2004"},
        {"date start", std::string("--0704"), "same day each year - july 04"},
        {"date end", std::string("--07"), "same month each year - july"},
        {"date end", std::string("--1304"), "same day each year - unknown 04"},
        {"notice to mariners date", std::string("2004"), "2004"},
        {"survey date end", std::string("20040315"), "march 15 2004"},
        {"survey date end", std::string("200403"), "march 2004"},
        {"survey date start", std::string("2004"), "2004"},
        {"time start", std::string("20040315T083000"), "march.15.2004 08:30"},
        {"time start", std::string("20040315T0830"), "20040315T0830"},
        {"text", std::string("NOTE.TXT"), "select 'More Info'"},
        {"picture", std::string("PIC.TIF"), "select 'More Info'"},
        {"name", std::string("Caf\xc3\xa9"), QString::fromUtf8("Caf\xc3\xa9")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.key, c.value), c.expected) << c.key;
    EXPECT_EQ(S57ObjectsModel::s57Objects().stringWithValueKey("name", nullptr), std::nullopt);
}

TEST(S57ObjectTest, LabelHelpersAndMonths)
{
    const S57ObjectsModel& model = S57ObjectsModel::s57Objects();
    // Very quick and ultra quick flashing are VQ and UQ.
    EXPECT_EQ(model.lightCharacteristicAbreviated({2, 4, 5, 6, 29}), "Fl,QFl,VQ,UQ,F/Al Fl");
    EXPECT_EQ(model.natureOfSurface({1, 4, 18, 19}), "mud,sndy,bldr");
    EXPECT_EQ(model.natureOfSurfaceQualifying({6}), "soft");
    EXPECT_EQ(model.turbulence({}), "");
    EXPECT_EQ(model.turbulence({-1, 5}), "bombora");
    EXPECT_EQ(S57ObjectsModel::monthFromIndex(1), "january");
    EXPECT_EQ(S57ObjectsModel::monthFromIndex(12), "december");
    EXPECT_EQ(S57ObjectsModel::monthFromIndex(0), "unknown");
    EXPECT_EQ(S57ObjectsModel::monthFromIndex(13), "unknown");
    ASSERT_NE(model.objectValue("color"), nullptr);
    EXPECT_EQ(model.objectValue("color")->typeArray().value(9), "amber");
    EXPECT_EQ(model.objectValue("color")->typeArray().size(), 14);
    EXPECT_EQ(model.objectValue("coverage"), nullptr);
    ASSERT_NE(model.s57Color(13), nullptr);
    EXPECT_EQ(model.s57Color(13)->color(), QColor(255, 111, 207));
    EXPECT_EQ(model.s57Color(14), nullptr);
    EXPECT_EQ(model.s57Color(-1), nullptr);
}

// Every value code GDAL's catalogue of expected input knows for an attribute has a description,
// and every enumerated attribute the vocabulary keeps has its list (codes compared, not words).
TEST(S57ObjectTest, DescriptionListsCoverGdalsExpectedInput)
{
    QFile csv("/usr/share/gdal/s57expectedinput.csv");
    if (!csv.open(QIODevice::ReadOnly)) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "gdal-data is missing";
        GTEST_SKIP() << "gdal-data is missing";
    }
    std::map<int, std::set<int>> expected;
    csv.readLine(); // header
    while (!csv.atEnd()) {
        const QList<QByteArray> fields = csv.readLine().split(',');
        if (fields.size() >= 2)
            expected[fields[0].toInt()].insert(fields[1].toInt());
    }
    ASSERT_GT(expected.size(), 80u);

    const S57ObjectsModel& model = S57ObjectsModel::s57Objects();
    std::set<int> listed;
    int registered = 0;
    for (const S57ValueDescriptions::List& list : S57ValueDescriptions::lists()) {
        if (!list.key)
            continue;
        ++registered;
        listed.insert(list.attribute);
        const S57ObjectsModel::Attribute* attribute = S57ObjectsModel::attributeForCode(list.attribute);
        ASSERT_NE(attribute, nullptr) << list.key;
        EXPECT_STREQ(attribute->key, list.key);
        EXPECT_EQ(attribute->kind, S57ObjectsModel::ValueKind::codes) << list.key;
        const S57ObjectValue* value = model.objectValue(list.key);
        ASSERT_NE(value, nullptr) << list.key;
        EXPECT_EQ(value->typeArray().size(), static_cast<qsizetype>(list.texts.size()) + 1);
        for (const int code : expected[list.attribute])
            EXPECT_LT(code, value->typeArray().size()) << list.key << " has no text for code " << code;
    }
    EXPECT_EQ(registered, 96);
    ASSERT_NE(model.typeArray("lightCharacteristicAbreviatedTypeArray"), nullptr);
    EXPECT_EQ(model.typeArray("lightCharacteristicAbreviatedTypeArray")->size(), 30);

    // Enumerated attributes in GDAL's list that we keep without descriptions, or not at all:
    // coverage is kept as codes only; the rest (quality of data, units, quality of sounding,
    // horizontal datum, text-placement attributes) the vocabulary ignores.
    std::set<int> unlisted;
    for (const auto& [code, values] : expected) {
        if (!listed.count(code))
            unlisted.insert(code);
    }
    EXPECT_EQ(unlisted, (std::set<int>{18, 50, 73, 89, 96, 104, 105, 125, 170, 400}));
    for (const int code : unlisted) {
        const S57ObjectsModel::Attribute* attribute = S57ObjectsModel::attributeForCode(code);
        EXPECT_TRUE(code == 18 ? attribute != nullptr : attribute == nullptr) << code;
    }
}

} // namespace s57_object_test
