// The object vocabulary on whole cells: objects made, refreshed, unlinked and linked as the reader
// inserts, modifies and deletes features; picking; and every object of the ECDIS Chart 1 cells
// against GDAL's reading of the same attributes and feature pointers.

#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Object.h"
#include "charts/s57/S57ObjectsModel.h"
#include "charts/s57/S57Paths.h"
#include "platform/Format.h"
#include "tests/charts/s57/S57TestCell.h"
#include "tests/support/TestSupport.h"

#include <QColor>
#include <QDir>
#include <QPainterPath>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

using namespace marlix;
using namespace marlix::test;
namespace fs = std::filesystem;

namespace {

// A cell read file by file as the chart loader reads it, then linked.
struct Cell {
    // Declared before base and cell because members are initialised in this order and base is a
    // reference to what record points at. The cell is later given this same shared pointer, so the
    // test and the cell see one catalogue record.
    std::shared_ptr<S57CatalogRecord> record = std::make_shared<S57CatalogRecord>();
    S57CatalogRecord& base = *record;
    S57ChartItems cell;

    // Sets the path and nothing more; no file is read until load() is called, and load() compares
    // against this path to tell the base file from an update.
    explicit Cell(const std::string& path)
    {
        base.setPath(path);
        cell.setS57CatalogRecord(record);
    }
    // The file whose path equals the base path is read into the base record itself. Any other path
    // counts as an update and gets a catalogue record of its own that lives for this call. Nothing
    // is linked here, so a test calls linkObjects() once its files are in, with the base loaded
    // before its updates. A failed load is reported with its message and the test goes on.
    void load(const std::string& file)
    {
        S57CatalogRecord record;
        record.setPath(file);
        std::string message;
        EXPECT_TRUE(cell.load(base, file == base.path() ? base : record, &message)) << file << ": " << message;
    }
    std::shared_ptr<S57Feature> feature(std::uint32_t rcid) const { return cell.s57FeatureForKey(s57Key(100, rcid)); }
    // Null comes back both for a feature the cell does not hold and for one that has no object, so
    // tests check the pointer before using it.
    std::shared_ptr<S57Object> object(std::uint32_t rcid) const
    {
        const auto f = feature(rcid);
        return f ? f->s57Object() : nullptr;
    }
};

class S57ObjectsModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before any cell is read, since the tests expect a feature to have its object as
        // soon as load() returns, before anything is linked.
        S57ObjectsModel::install();
        // The process id keeps test processes that run side by side out of each other's folders.
        // Leftovers under the same name, from a run that never reached TearDown, are removed
        // before the folder is made.
        folder_ = fs::temp_directory_path() / ("s57-objects-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    // ZZ5OBJS1.000, parents before their children in the file: buoy 1 points at topmark 2 and
    // light 3; beacon 4 (named) points at topmark 2 too and comes later, so it is the topmark's
    // parent. The light has a sector from 000 degrees, an orientation of 0, an empty value of
    // sounding and two lights (code 110, a text).
    void writeBase()
    {
        using T = S57TestCell;
        S57TestCell w;
        // An ASSERT that fails in this helper returns from the helper alone; the calling test
        // carries on, and then fails on the incomplete cell.
        ASSERT_TRUE(w.create(path("ZZ5OBJS1.000"))) << w.error();
        ASSERT_TRUE(w.header("ZZ5OBJS1.000", "1", "0", "20240102", 1));
        // The one node of the cell, written before the features because all of them stand on it
        // through their FSPT pointer to (110, 1).
        ASSERT_TRUE(w.record({{"VRID", {T::vrid(110, 1, 1)}}, {"SG2D", {T::sg2d(50.5, -1.25)}}}));
        // The last number of frid is the update instruction: 1 inserts, as for every feature in
        // this file, while writeUpdate uses 2 to delete and 3 to modify. Feature pointers name
        // their target by the three numbers of its FOID, not by its record id; here the record id
        // and the middle FOID number are the same, so ffpt(550, 2, 1) is the topmark with record
        // id 2.
        ASSERT_TRUE(w.record({{"FRID", {T::frid(1, 1, 17, 1)}}, {"FOID", {lnam(550, 1, 1)}},
                              {"ATTF", {T::attf(4, "2"), T::attf(75, "3"), T::attf(1, "x"), T::attf(50, "1")}},
                              {"FFPT", {T::ffpt(550, 2, 1), T::ffpt(550, 3, 1)}},
                              {"FSPT", {T::fspt(110, 1)}}}));
        ASSERT_TRUE(w.record({{"FRID", {T::frid(2, 1, 144, 1)}}, {"FOID", {lnam(550, 2, 1)}},
                              {"ATTF", {T::attf(171, "3"), T::attf(75, "3")}}, {"FSPT", {T::fspt(110, 1)}}}));
        // Zeros and empty texts are mixed in on purpose: 136 is a sector limit, where "0" is a
        // real bearing, while the "0" of 117 and the empty 179 must leave no key behind. Colour
        // "1,3" is a list of two codes under a single key.
        ASSERT_TRUE(w.record({{"FRID", {T::frid(3, 1, 75, 1)}}, {"FOID", {lnam(550, 3, 1)}},
                              {"ATTF", {T::attf(75, "1,3"), T::attf(107, "5"), T::attf(136, "0"),
                                        T::attf(137, "90.5"), T::attf(117, "0"), T::attf(179, ""),
                                        T::attf(110, "2"), T::attf(116, ""), T::attf(22076, "Light A"),
                                        T::attf(22033, "z2")}},
                              {"FSPT", {T::fspt(110, 1)}}}));
        ASSERT_TRUE(w.record({{"FRID", {T::frid(4, 1, 7, 1)}}, {"FOID", {lnam(550, 4, 1)}},
                              {"ATTF", {T::attf(116, "Beacon")}},
                              {"FFPT", {T::ffpt(550, 2, 1)}}, {"FSPT", {T::fspt(110, 1)}}}));
        ASSERT_TRUE(w.close()) << w.error();
    }

    // ZZ5OBJS1.001: the buoy's colour and name change, the beacon goes, and a landmark comes
    // that points at the light of the base cell.
    void writeUpdate()
    {
        using T = S57TestCell;
        S57TestCell w;
        ASSERT_TRUE(w.create(path("ZZ5OBJS1.001"))) << w.error();
        ASSERT_TRUE(w.header("ZZ5OBJS1.000", "1", "1", "20240301", 2));
        // A modifying record carries just what changes: colour goes from 3 to 4 and a name is
        // added. It has no FFPT field, so the pointers to topmark and light stay as the base file
        // gave them.
        ASSERT_TRUE(w.record({{"FRID", {T::frid(1, 1, 17, 3)}}, {"FOID", {lnam(550, 1, 1)}},
                              {"ATTF", {T::attf(75, "4"), T::attf(116, "Buoy B")}}}));
        ASSERT_TRUE(w.record({{"FRID", {T::frid(4, 1, 7, 2)}}, {"FOID", {lnam(550, 4, 1)}}}));
        // The target, light 3, is in the base file and not in this one, so the pointer can be
        // followed only across the whole cell.
        ASSERT_TRUE(w.record({{"FRID", {T::frid(5, 1, 74, 1)}}, {"FOID", {lnam(550, 5, 1)}},
                              {"FFPT", {T::ffpt(550, 3, 1)}}, {"FSPT", {T::fspt(110, 1)}}}));
        ASSERT_TRUE(w.close()) << w.error();
    }

    fs::path folder_;
};

// The keys are compared as a vector, so their order counts too; the expected lists are in
// alphabetical order.
std::vector<std::string> keys(const S57Object& object) { return object.allKeys(); }

} // namespace

TEST_F(S57ObjectsModelTest, ValuesOfAFeature)
{
    writeBase();
    Cell c(path("ZZ5OBJS1.000"));
    c.load(c.base.path());
    c.cell.linkObjects();

    const auto buoy = c.object(1);
    ASSERT_NE(buoy, nullptr);
    EXPECT_EQ(keys(*buoy), (std::vector<std::string>{"buoy shape", "color"})); // codes 1 and 50 ignored
    EXPECT_EQ(buoy->s57Feature(), c.feature(1));
    EXPECT_EQ(buoy->s57ChartItems(), &c.cell);

    const auto light = c.object(3);
    ASSERT_NE(light, nullptr);
    // No orientation (0), no value of sounding (empty), no name from the empty code 116 but the
    // later 22076; the sector from 000 degrees is kept.
    EXPECT_EQ(keys(*light), (std::vector<std::string>{"characteristic", "color", "name", "number of lights",
                                                      "sector1", "sector2", "zoom level 2"}));
    // The sector limits are optional values because 0 degrees is a valid bearing and must differ
    // from "no sector". Orientation is a plain number, so it reads 0 even though the light has no
    // such key.
    EXPECT_EQ(light->sector1(), std::optional<double>(0.0));
    EXPECT_EQ(light->sector2(), std::optional<double>(90.5));
    EXPECT_EQ(light->orientation(), 0.0);
    EXPECT_EQ(light->name(), "Light A");
    ASSERT_NE(light->stringValue("number of lights"), nullptr);
    EXPECT_EQ(*light->stringValue("number of lights"), "2");
    ASSERT_NE(light->zoomLevel(2), nullptr);
    EXPECT_EQ(*light->zoomLevel(2), "z2");
    ASSERT_NE(light->characteristic(), nullptr);
    // The light's code 107 has the value 5, which the vocabulary abbreviates as VQ.
    EXPECT_EQ(S57ObjectsModel::s57Objects().lightCharacteristicAbreviated(*light->characteristic()), "VQ");

    // Named objects are listed by the base record.
    std::set<std::string> named;
    // Gathered in a set, so neither the order of the list nor a repeated name matters. Buoy and
    // topmark have no name attribute and must not appear.
    for (const auto& object : c.base.s57Objects())
        named.insert(object->name());
    EXPECT_EQ(named, (std::set<std::string>{"Light A", "Beacon"}));
}

TEST_F(S57ObjectsModelTest, LinksFollowPointersWhateverTheFileOrder)
{
    writeBase();
    Cell c(path("ZZ5OBJS1.000"));
    c.load(c.base.path());
    c.cell.linkObjects();

    const auto buoy = c.object(1), topmark = c.object(2), light = c.object(3), beacon = c.object(4);
    ASSERT_TRUE(buoy && topmark && light && beacon);
    // The children come after the buoy in the file and are linked all the same.
    EXPECT_EQ(buoy->childS57Objects(), (std::vector<std::shared_ptr<S57Object>>{topmark, light}));
    EXPECT_TRUE(topmark->child());
    EXPECT_TRUE(light->child());
    EXPECT_FALSE(buoy->child());
    EXPECT_EQ(light->parent(), buoy);
    // Two features point at the topmark. Both keep it in their child lists, but it has a single
    // parent, and the last one linked takes that place.
    EXPECT_EQ(topmark->parent(), beacon); // the later parent
    EXPECT_TRUE(beacon->hasChildS57Object(topmark.get()));

    // Linking again changes nothing.
    c.cell.linkObjects();
    // Were links appended without a check, the second pass would turn the buoy's 2 children into
    // 4.
    EXPECT_EQ(buoy->childObjectCount(), 2);
    EXPECT_EQ(beacon->childObjectCount(), 1);
}

TEST_F(S57ObjectsModelTest, UpdatesRefreshUnlinkAndRelink)
{
    writeBase();
    writeUpdate();
    Cell c(path("ZZ5OBJS1.000"));
    c.load(c.base.path());
    c.cell.linkObjects();
    const auto buoy = c.object(1);
    const auto topmark = c.object(2);
    const auto light = c.object(3);
    // Held weakly so that the test does not keep the beacon alive; the check after the update can
    // then tell that it has really been freed.
    std::weak_ptr<S57Object> beacon = c.object(4);
    ASSERT_TRUE(buoy && topmark && light && !beacon.expired());
    // Read before the update on purpose: if the object held on to a colour worked out from code 3,
    // it would still be red at the later check for green.
    ASSERT_EQ(buoy->color(), QColor(Qt::red));
    ASSERT_EQ(buoy->scale(), 50000);
    // The content of the path is of no interest; what counts is that it is still there after the
    // update.
    buoy->setHitPath(QPainterPath(QPointF(0, 0)));

    // linkObjects() is held back until further down, so the checks in between show what loading
    // the update does by itself.
    c.load(path("ZZ5OBJS1.001"));
    // The modified buoy keeps its object, links and hit path, and shows its new values.
    EXPECT_EQ(c.object(1), buoy);
    EXPECT_EQ(buoy->intValue("color"), 4);
    EXPECT_EQ(buoy->name(), "Buoy B");
    EXPECT_EQ(buoy->color(), QColor(Qt::green));
    EXPECT_EQ(buoy->s57Feature(), c.feature(1));
    EXPECT_NE(buoy->hitPath(), nullptr);
    EXPECT_EQ(buoy->childObjectCount(), 2);
    // The deleted beacon is freed (nothing holds it any more) and its child no longer names it.
    EXPECT_TRUE(beacon.expired());
    // The buoy still lists the topmark, yet the empty place of the parent is not handed to it at
    // once; that happens in the next linkObjects().
    EXPECT_EQ(topmark->parent(), nullptr);

    c.cell.linkObjects();
    EXPECT_EQ(topmark->parent(), buoy);
    EXPECT_TRUE(topmark->child());
    const auto landmark = c.object(5);
    ASSERT_NE(landmark, nullptr);
    EXPECT_EQ(landmark->childS57Objects(), (std::vector<std::shared_ptr<S57Object>>{light}));
    EXPECT_EQ(light->parent(), landmark); // the update's landmark comes later in draw order

    // A deleted child leaves its parent's list; the light lived on only by its parents.
    S57Feature remove;
    remove.setRecordName(100);
    remove.setRecordID(3);
    remove.setRecordUpdate(S57UpdateControl::remove);
    // The deletion is built by hand from record name, record id and instruction, the first two
    // being the key that finds the light. The feature lives on the stack, so the shared pointer
    // gets a deleter that does nothing; the pointer is good only as long as that local is.
    c.cell.addS57Feature(c.base, std::shared_ptr<S57Feature>(&remove, [](S57Feature*) {}));
    EXPECT_EQ(buoy->childS57Objects(), (std::vector<std::shared_ptr<S57Object>>{topmark}));
    EXPECT_EQ(landmark->childObjectCount(), 0);
    // The test's own pointer keeps the light alive, so it can be seen to have lost its cell.
    EXPECT_EQ(light->s57ChartItems(), nullptr);
}

TEST_F(S57ObjectsModelTest, RemovedCellLeavesObjectsWithoutCell)
{
    writeBase();
    Cell c(path("ZZ5OBJS1.000"));
    c.load(c.base.path());
    // No linkObjects() is needed here, as loading alone makes the object. The shared pointer lets
    // it outlive its removal from the cell.
    const auto beacon = c.object(4);
    ASSERT_NE(beacon, nullptr);
    S57ObjectsModel::s57Objects().s57ObjectRemove(c.cell);
    EXPECT_EQ(beacon->s57ChartItems(), nullptr);
    EXPECT_EQ(beacon->s57Feature(), nullptr);
    EXPECT_EQ(beacon->scale(), S57Object::kNotWorkedOut);
}

TEST_F(S57ObjectsModelTest, InsertedFeatureOfAnS58UpdateGetsItsObject)
{
    // AA500008.001 inserts an obstruction before the node it stands on.
    Cell c(dataPath("s58/AA500008/AA500008.000").toStdString());
    c.load(c.base.path());
    c.load(dataPath("s58/AA500008/AA500008.001").toStdString());
    c.cell.linkObjects();
    const auto obstruction = c.object(63);
    ASSERT_NE(obstruction, nullptr);
    EXPECT_EQ(obstruction->obstruction(), 1);
    EXPECT_EQ(obstruction->waterLevel(), 3);
    EXPECT_EQ(obstruction->valueOfSounding(), 2.0);
    // The check runs over the whole cell, so a feature of the base file that lost its object to
    // the update would be caught as well.
    for (const auto& feature : c.cell.s57Features())
        EXPECT_NE(feature->s57Object(), nullptr) << feature->recordID();
}

// ---- picking ----

namespace {

struct PickCell {
    S57CatalogRecord base;
    std::shared_ptr<S57ChartItems> cell = std::make_shared<S57ChartItems>();

    // A point feature of class "Building" drawn as `path`; `children` are rcids of earlier ones.
    std::shared_ptr<S57Object> add(std::uint32_t rcid, const QPainterPath& path, std::vector<std::int32_t> children = {})
    {
        // Builds the feature without a file. Its identification is set to the rcid, so a child's
        // rcid also serves as the target of a feature pointer; agency and subdivision keep their
        // defaults on both sides and so match.
        auto feature = std::make_shared<S57Feature>();
        feature->setRecordName(100);
        feature->setRecordID(static_cast<std::int32_t>(rcid));
        feature->setObjectCode(12);
        feature->setIdentification(static_cast<std::int32_t>(rcid));
        for (const std::int32_t child : children) {
            S57FeatureRecord record;
            record.setIdentification(child);
            feature->addS57FeatureRecord(record);
        }
        // The object exists only after this call, which also links the children to it, so a child
        // has to be added before its parent.
        cell->addS57Feature(base, feature);
        // An object given an empty path is left without a hit path, like one that has not been
        // drawn.
        if (!path.isEmpty())
            feature->s57Object()->setHitPath(path);
        return feature->s57Object();
    }
};

QPainterPath rect(double x, double y, double w, double h)
{
    QPainterPath path;
    path.addRect(x, y, w, h);
    return path;
}

} // namespace

TEST_F(S57ObjectsModelTest, PickingTakesTheFirstCellDropsChildrenAndSortsByArea)
{
    PickCell first, second;
    const auto large = first.add(1, rect(0, 0, 100, 100));
    const auto topmark = first.add(2, rect(40, 40, 5, 5));
    const auto buoy = first.add(3, rect(40, 40, 10, 10), {2});
    const auto undrawn = first.add(4, QPainterPath());
    const auto elsewhere = first.add(5, rect(500, 500, 1, 1));
    const auto under = second.add(1, rect(0, 0, 10, 100));
    ASSERT_TRUE(large && topmark && buoy && undrawn && elsewhere && under);
    // Confirms that add() has linked the two without linkObjects(); the dropping of children below
    // depends on it.
    ASSERT_EQ(topmark->parent(), buoy);

    const std::vector<std::shared_ptr<S57ChartItems>> order{first.cell, second.cell};
    using Objects = std::vector<std::shared_ptr<S57Object>>;
    // The point lies in large (area 10000), buoy (100) and topmark (25). The topmark is dropped
    // because it is a child of the buoy, and the smaller area comes first, which leaves buoy, then
    // large.
    EXPECT_EQ(S57ObjectsModel::s57ObjectsForPoint(QPointF(42, 42), order), (Objects{buoy, large}));
    // Both large and under contain this point, but the first cell with a hit answers alone.
    // Swapping the cells on the next line turns the answer into under.
    EXPECT_EQ(S57ObjectsModel::s57ObjectsForPoint(QPointF(5, 5), order), (Objects{large}));
    EXPECT_EQ(S57ObjectsModel::s57ObjectsForPoint(QPointF(5, 5), {second.cell, first.cell}), (Objects{under}));
    EXPECT_TRUE(S57ObjectsModel::s57ObjectsForPoint(QPointF(-10000, -10000), order).empty());
    EXPECT_TRUE(S57ObjectsModel::s57ObjectsForPoint(QPointF(200, 200), order).empty());

    // The shared vocabulary picks in the order the charts model gives.
    S57ObjectsModel::setLoadedCells([order] { return order; });
    EXPECT_EQ(S57ObjectsModel::s57Objects().s57ObjectsForPoint(QPointF(42, 42)), (Objects{buoy, large}));
    S57ObjectsModel::s57Objects().resetHitPath();
    S57ObjectsModel::setLoadedCells(nullptr);
    EXPECT_EQ(buoy->hitPath(), nullptr);
    // The pick took nothing from the second cell, yet its paths are cleared too: the reset covers
    // the loaded cells, not just those that were hit.
    EXPECT_EQ(under->hitPath(), nullptr);
    EXPECT_TRUE(S57ObjectsModel::s57ObjectsForPoint(QPointF(42, 42), order).empty());
}

// ---- against GDAL ----

namespace {

struct GdalFeature {
    std::string layer;
    std::string lnam;
    std::set<std::string> refs;
    std::map<std::string, std::string> fields; // acronym to value, set fields only
};

struct GdalCell {
    // Tells a field that GDAL knows for the layer but found unset from one it does not know there
    // at all; only the first kind can be held against our reading.
    std::map<std::string, std::set<std::string>> schema; // layer to its fields
    std::map<std::uint32_t, GdalFeature> features;       // by RCID
};

// Reads the text line by line in two states. After a layer name, while feature is null, lines are
// matched as field definitions; from an OGRFeature line on they are matched as values, until the
// next layer starts.
GdalCell parseOgrinfo(const QString& output)
{
    static const QRegularExpression schemaLine(R"(^([A-Z0-9_$]+): \w+ \()");
    // Values are indented by two spaces and definitions are not. From "  COLOUR (String) = 1,3"
    // the captures are the name, the type and "1,3".
    static const QRegularExpression fieldLine(R"(^  ([A-Z0-9_$]+) \((\w+)\) = (.*)$)");
    GdalCell cell;
    std::string layer;
    GdalFeature* feature = nullptr;
    std::string rcid;
    for (const QString& line : output.split('\n')) {
        if (line.startsWith("Layer name: ")) {
            layer = line.mid(12).trimmed().toStdString();
            feature = nullptr;
            continue;
        }
        if (line.startsWith("OGRFeature(")) {
            // The map key, RCID, is itself one of the fields, so values that come before it
            // collect here. It is static so that the pointer to it stays good after this block
            // ends, and it is emptied for each feature.
            static GdalFeature scratch;
            scratch = GdalFeature{layer, {}, {}, {}};
            feature = &scratch;
            continue;
        }
        if (!feature) {
            const auto m = schemaLine.match(line);
            if (m.hasMatch())
                cell.schema[layer].insert(m.captured(1).toStdString());
            continue;
        }
        const auto m = fieldLine.match(line);
        if (!m.hasMatch())
            continue;
        const std::string name = m.captured(1).toStdString();
        const QString value = m.captured(3);
        if (name == "RCID") {
            // Moves what has been collected to its place in the map and sends the remaining fields
            // there directly. The pointer stays valid because a std::map does not move its entries
            // when others are inserted.
            auto& stored = cell.features[value.toUInt()];
            stored = *feature;
            feature = &stored;
        } else if (name == "LNAM") {
            feature->lnam = value.toStdString();
        } else if (name == "LNAM_REFS") {
            // (n:a,b,...)
            const QString list = value.section(':', 1).chopped(1);
            // With "(2:A,B)" the part after the colon is "A,B)", and chopping one character leaves
            // "A,B" to split.
            for (const QString& ref : list.split(',', Qt::SkipEmptyParts))
                feature->refs.insert(ref.toStdString());
        } else if (value != "(null)" && !value.isEmpty()) {
            // Unset and empty fields are left out, so a missing name means that GDAL has no value
            // for it.
            feature->fields[name] = value.toStdString();
        }
    }
    return cell;
}

// Maps attribute codes to acronyms, from the first and third columns of GDAL's own table. If the
// table cannot be opened the map is empty, which the caller takes as GDAL data not being
// installed.
std::map<std::uint32_t, std::string> gdalAcronyms()
{
    std::map<std::uint32_t, std::string> acronyms;
    QFile csv("/usr/share/gdal/s57attributes.csv");
    if (!csv.open(QIODevice::ReadOnly))
        return acronyms;
    csv.readLine();
    while (!csv.atEnd()) {
        const QList<QByteArray> fields = csv.readLine().split(',');
        if (fields.size() >= 3)
            acronyms[fields[0].toUInt()] = fields[2].toStdString();
    }
    return acronyms;
}

// Gives the 16 hexadecimal digits GDAL uses for LNAM, so that its references can be looked up
// directly: agency 550, identification 3 and subdivision 1 make "0226000000030001".
std::string lnamOf(const S57Feature& feature)
{
    return format("%04X%08X%04X", static_cast<unsigned>(feature.agency()),
                  static_cast<unsigned>(feature.identification()),
                  static_cast<unsigned>(feature.identificationSubdivision()));
}

// What the vocabulary should keep of GDAL's value, or nothing.
std::optional<S57Object::Value> expectedValue(S57ObjectsModel::ValueKind kind, std::uint32_t code, const std::string& text)
{
    switch (kind) {
    case S57ObjectsModel::ValueKind::codes: {
        S57Object::Codes codes;
        // "1,3" becomes the codes 1 and 3; a text without any item gives no value at all, not an
        // empty list.
        for (const QString& item : QString::fromStdString(text).split(',', Qt::SkipEmptyParts))
            codes.push_back(item.trimmed().toInt());
        if (codes.empty())
            return std::nullopt;
        return codes;
    }
    case S57ObjectsModel::ValueKind::number: {
        const double value = QString::fromStdString(text).toDouble();
        // A zero counts as no value except for the sector limits 136 and 137, where it means
        // north. This is the same rule ValuesOfAFeature checks on the light.
        if (value == 0 && code != 136 && code != 137)
            return std::nullopt;
        return value;
    }
    case S57ObjectsModel::ValueKind::text:
        return text;
    }
    return std::nullopt;
}

bool sameValue(const S57Object::Value& ours, const S57Object::Value& gdal)
{
    if (const double* a = std::get_if<double>(&ours)) {
        const double* b = std::get_if<double>(&gdal);
        // The tolerance is relative above 1 and absolute below it: 0.0000905 for 90.5, but
        // 0.000001 for 0.5. A number set against a value of another kind is unequal.
        return b && std::abs(*a - *b) <= 1e-6 * std::max(1.0, std::abs(*b));
    }
    // GDAL reads code 110 (number of lights) as an integer; we keep the text.
    return ours == gdal;
}

} // namespace

TEST_F(S57ObjectsModelTest, EcdisChart1ObjectsAgreeWithGdal)
{
    const bool ci = qEnvironmentVariable("CI") == QLatin1String("true");
    const std::map<std::uint32_t, std::string> acronyms = gdalAcronyms();
    if (QStandardPaths::findExecutable("ogrinfo").isEmpty() || acronyms.empty()) {
        // On the CI machine missing tools are a failure, so the comparison cannot drop out
        // unnoticed; elsewhere the test is skipped.
        if (ci)
            FAIL() << "ogrinfo (gdal-bin) or gdal-data is missing";
        GTEST_SKIP() << "ogrinfo (gdal-bin) or gdal-data is missing";
    }
    const QDir root(dataPath("ecdis-chart1/ENC_ROOT"));
    const QStringList cells = root.entryList({"*.000"}, QDir::Files, QDir::Name);
    ASSERT_EQ(cells.size(), 14);

    // GDAL reads all cells at once, in parallel with ours.
    std::vector<std::unique_ptr<QProcess>> peers;
    for (const QString& name : cells) {
        auto p = std::make_unique<QProcess>();
        // The options bring GDAL's output into line with ours: updates applied, feature pointers
        // listed, and lists written as plain text such as "1,3", which expectedValue splits. The
        // processes are stored in the order of the cells, so one index serves both.
        p->start("ogrinfo", {"-ro", "-al", "-oo", "LNAM_REFS=ON", "-oo", "LIST_AS_STRING=ON", "-oo",
                             "RECODE_BY_DSSI=YES", "-oo", "UPDATES=APPLY", root.filePath(name)});
        peers.push_back(std::move(p));
    }

    int compared = 0, withChildren = 0;
    for (int i = 0; i < cells.size(); ++i) {
        Cell c(root.filePath(cells[i]).toStdString());
        c.load(c.base.path());
        for (const std::string& update : S57Paths::updatePaths(c.base.path()))
            c.load(update);
        c.cell.linkObjects();

        QProcess& peer = *peers[static_cast<std::size_t>(i)];
        ASSERT_TRUE(peer.waitForFinished(120000)) << cells[i].toStdString();
        const GdalCell gdal = parseOgrinfo(QString::fromUtf8(peer.readAllStandardOutput()));
        std::map<std::string, std::shared_ptr<S57Object>> byLnam;
        // Filled completely before the comparison starts, because a pointer may name a feature
        // that comes later in the cell.
        for (const auto& feature : c.cell.s57Features())
            byLnam[lnamOf(*feature)] = feature->s57Object();

        for (const auto& feature : c.cell.s57Features()) {
            const std::string where = cells[i].toStdString() + " feature " + std::to_string(feature->recordID());
            const std::shared_ptr<S57Object>& object = feature->s57Object();
            ASSERT_NE(object, nullptr) << where;
            const auto g = gdal.features.find(static_cast<std::uint32_t>(feature->recordID()));
            ASSERT_NE(g, gdal.features.end()) << where;
            const std::set<std::string>& schema = gdal.schema.at(g->second.layer);

            // Every attribute GDAL has, in the form we keep it; nothing we keep that GDAL's
            // schema for the class has and GDAL does not.
            std::map<std::string, S57Object::Value> expected;
            std::set<std::string> comparable;
            for (const S57FeatureAttribute& attribute : feature->s57FeatureAttributes()) {
                const S57ObjectsModel::Attribute* known = S57ObjectsModel::attributeForCode(attribute.getCode());
                const auto acronym = acronyms.find(attribute.getCode());
                // A key is compared only if our vocabulary, GDAL's table and the schema of the
                // feature's layer all know the attribute.
                if (!known || acronym == acronyms.end() || !schema.count(acronym->second))
                    continue;
                // Noted before GDAL's value is looked up, so that a key we keep although GDAL has
                // it unset is reported below.
                comparable.insert(known->key);
                const auto value = g->second.fields.find(acronym->second);
                if (value == g->second.fields.end())
                    continue;
                // Several codes can lead to one key, as 116 and 22076 both do for the name; the
                // last one with a value stands.
                if (auto v = expectedValue(known->kind, attribute.getCode(), value->second))
                    expected[known->key] = *v;
            }
            for (const std::string& key : object->allKeys()) {
                if (!comparable.count(key))
                    continue;
                const auto e = expected.find(key);
                if (e == expected.end()) {
                    ADD_FAILURE() << where << ": " << key << " is not in GDAL's reading";
                    continue;
                }
                S57Object::Value ours = *object->objectForKey(key);
                if (key == "number of lights")
                    ours = std::to_string(S57FeatureAttribute::intOf(std::get<std::string>(ours)));
                // GDAL has the number of lights as an integer, so our text has just been passed
                // through a number as well to get the same spelling.
                EXPECT_TRUE(sameValue(ours, e->second)) << where << ": " << key;
                // Matched keys are taken out, so whatever is left after the loop is a value GDAL
                // has and our object lacks.
                expected.erase(e);
                ++compared;
            }
            for (const auto& [key, value] : expected)
                ADD_FAILURE() << where << ": " << key << " is missing";

            // Children: the features GDAL's pointers name that the cell keeps.
            std::set<const S57Object*> gdalChildren, ours;
            for (const std::string& ref : g->second.refs) {
                const auto target = byLnam.find(ref);
                // Pointers to features the cell does not hold, and a feature's pointer to itself,
                // are not expected to give a child.
                if (target != byLnam.end() && target->second != object)
                    gdalChildren.insert(target->second.get());
            }
            for (const auto& child : object->childS57Objects())
                ours.insert(child.get());
            // Compared as sets, so the order of the children is not checked here.
            EXPECT_EQ(ours, gdalChildren) << where;
            withChildren += !ours.empty();
        }
    }
    // Without these lower bounds the test would also pass if the parsing had matched nothing and
    // no value or child had been compared.
    EXPECT_GT(compared, 1000);
    EXPECT_GT(withChildren, 10);
}
