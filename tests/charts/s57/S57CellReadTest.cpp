// Reading cells and updates into the record model: the hand-over of inserts, deletes and
// modifies, multipliers, soundings, texts, damaged files, the S-58 cells with faulty updates,
// the second engine's object tree, and the comparison with GDAL (tools/s57-vs-gdal).

#include "S57TestCell.h"

#include "charts/s57/ISO8211Wrap.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Object.h"
#include "charts/s57/S57Paths.h"
#include "engine/data/ISOFile.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace s57_cell_read_test {

using namespace marlix;
using namespace marlix::test;
namespace fs = std::filesystem;

namespace {

std::string data(const QString& relative) { return dataPath(relative).toStdString(); }

// A cell read with its updates, as the chart loader reads it.
struct LoadedCell {
    S57CatalogRecord base;
    S57ChartItems cell;
    std::vector<std::string> messages;

    explicit LoadedCell(const std::string& path, bool updates = true)
    {
        base.setPath(path);
        std::string message;
        EXPECT_TRUE(cell.load(base, base, &message)) << path << ": " << message;
        if (!message.empty())
            messages.push_back(message);
        if (!updates)
            return;
        for (const std::string& update : S57Paths::updatePaths(path)) {
            S57CatalogRecord record;
            record.setPath(update);
            EXPECT_TRUE(cell.load(base, record, &message)) << update << ": " << message;
            if (!message.empty())
                messages.push_back(message);
        }
    }
    std::shared_ptr<S57Feature> feature(std::uint32_t rcid) const { return cell.s57FeatureForKey(s57Key(100, rcid)); }
    std::shared_ptr<S57Vector> vector(int rcnm, std::uint32_t rcid) const { return cell.s57VectorForKey(s57Key(rcnm, rcid)); }
};

std::vector<std::pair<std::uint32_t, std::string>> attributes(const S57Feature& feature)
{
    std::vector<std::pair<std::uint32_t, std::string>> out;
    for (const S57FeatureAttribute& a : feature.s57FeatureAttributes())
        out.emplace_back(a.getCode(), a.stringValue());
    return out;
}

std::vector<std::uint32_t> spatialIds(const S57Feature& feature)
{
    std::vector<std::uint32_t> out;
    for (const S57FeatureSpatial& s : feature.s57FeatureSpatials())
        out.push_back(static_cast<std::uint32_t>(s.recordID()));
    return out;
}

class S57CellFolder : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("s57-cells-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        if (qEnvironmentVariableIsSet("S57_TEST_KEEP"))
            fs::copy(folder_, qEnvironmentVariable("S57_TEST_KEEP").toStdString(),
                     fs::copy_options::overwrite_existing | fs::copy_options::recursive);
        fs::remove_all(folder_);
    }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    // ZZ5UPDT1.000: landmark 1 (a tower on node 110/1), sounding 2 (three soundings on 110/2),
    // coastline 3 (edge 130/1 from node 120/1 to 120/2), landmark 4 (on 110/1 and 110/2, with
    // pointers to features 1, 2 and 3), a feature of class 24 (not kept).
    void writeBase()
    {
        using T = S57TestCell;
        S57TestCell w;
        ASSERT_TRUE(w.create(path("ZZ5UPDT1.000"))) << w.error();
        ASSERT_TRUE(w.header("ZZ5UPDT1.000", "1", "0", "20240102", 1));
        ASSERT_TRUE(w.record({{"VRID", {T::vrid(110, 1, 1)}}, {"SG2D", {T::sg2d(50.5, -1.25)}}}));
        ASSERT_TRUE(w.record({{"VRID", {T::vrid(110, 2, 1)}},
                              {"SG3D", {T::sg3d(50.51, -1.2, 3.4), T::sg3d(50.52, -1.21, 12.7), T::sg3d(50.53, -1.22, 0.5)}}}));
        ASSERT_TRUE(w.record({{"VRID", {T::vrid(120, 1, 1)}}, {"SG2D", {T::sg2d(50.4, -1.3)}}}));
        ASSERT_TRUE(w.record({{"VRID", {T::vrid(120, 2, 1)}}, {"SG2D", {T::sg2d(50.4, -1.1)}}}));
        ASSERT_TRUE(w.record({{"VRID", {T::vrid(130, 1, 1)}},
                              {"VRPT", {T::vrpt(120, 1, 1), T::vrpt(120, 2, 2)}},
                              {"SG2D", {T::sg2d(50.41, -1.28), T::sg2d(50.42, -1.24), T::sg2d(50.43, -1.2),
                                        T::sg2d(50.42, -1.15)}}}));
        ASSERT_TRUE(w.record({{"FRID", {T::frid(1, 1, 74, 1)}}, {"FOID", {lnam(550, 1, 1)}},
                              {"ATTF", {T::attf(116, "Tower"), T::attf(75, "1,3"), T::attf(83, "1"),
                                        T::attf(117, std::string("Caf\xe9 \xbc"))}},
                              {"FSPT", {T::fspt(110, 1)}}}));
        ASSERT_TRUE(w.record({{"FRID", {T::frid(2, 1, 129, 1)}}, {"FOID", {lnam(550, 2, 1)}},
                              {"FSPT", {T::fspt(110, 2)}}}));
        ASSERT_TRUE(w.record({{"FRID", {T::frid(3, 2, 30, 1)}}, {"FOID", {lnam(550, 3, 1)}},
                              {"FSPT", {T::fspt(130, 1, 1, 255, 255)}}}));
        ASSERT_TRUE(w.record({{"FRID", {T::frid(4, 1, 74, 1)}}, {"FOID", {lnam(550, 4, 1)}},
                              {"ATTF", {T::attf(116, "Mast")}},
                              {"FFPT", {T::ffpt(550, 1, 1), T::ffpt(550, 2, 1), T::ffpt(550, 3, 1)}},
                              {"FSPT", {T::fspt(110, 1), T::fspt(110, 2)}}}));
        ASSERT_TRUE(w.record({{"FRID", {T::frid(5, 1, 24, 1)}}, {"FOID", {lnam(550, 5, 1)}},
                              {"FSPT", {T::fspt(110, 1)}}}));
        ASSERT_TRUE(w.close()) << w.error();
    }

    // ZZ5UPDT1.001: inserts, deletes and modifies of features, attributes, pointers and
    // coordinates, the deletes sent as control fields alone as S-57 sends them.
    void writeUpdate()
    {
        using T = S57TestCell;
        S57TestCell w;
        ASSERT_TRUE(w.create(path("ZZ5UPDT1.001"))) << w.error();
        ASSERT_TRUE(w.header("ZZ5UPDT1.000", "1", "1", "20240301", 2));
        // A new node and a buoy on it.
        ASSERT_TRUE(w.record({{"VRID", {T::vrid(110, 3, 1)}}, {"SG2D", {T::sg2d(50.45, -1.05)}}}));
        ASSERT_TRUE(w.record({{"FRID", {T::frid(6, 1, 17, 1)}}, {"FOID", {lnam(550, 6, 1)}},
                              {"ATTF", {T::attf(4, "2"), T::attf(75, "3")}}, {"FSPT", {T::fspt(110, 3)}}}));
        // The coastline goes.
        ASSERT_TRUE(w.record({{"FRID", {T::frid(3, 2, 30, 2)}}, {"FOID", {lnam(550, 3, 1)}}}));
        // The tower: new name, colour deleted, a new attribute.
        ASSERT_TRUE(w.record({{"FRID", {T::frid(1, 1, 74, 3)}}, {"FOID", {lnam(550, 1, 1)}},
                              {"ATTF", {T::attf(116, "Tower B"), T::attf(75, "\x7f"), T::attf(81, "2")}}}));
        // Landmark 4: its second feature pointer deleted, a spatial pointer inserted first.
        ASSERT_TRUE(w.record({{"FRID", {T::frid(4, 1, 74, 3)}}, {"FOID", {lnam(550, 4, 1)}},
                              {"FFPC", {T::control(2, 2, 1)}}}));
        ASSERT_TRUE(w.record({{"FRID", {T::frid(4, 1, 74, 3, 3)}}, {"FOID", {lnam(550, 4, 1)}},
                              {"FSPC", {T::control(1, 1, 1)}}, {"FSPT", {T::fspt(110, 3)}}}));
        // The edge loses its 2nd and 3rd coordinates; its end node is moved and then pointed
        // at the new node; one sounding is modified, the node 120/2 is deleted.
        ASSERT_TRUE(w.record({{"VRID", {T::vrid(130, 1, 3)}}, {"SGCC", {T::control(2, 2, 2)}}}));
        ASSERT_TRUE(w.record({{"VRID", {T::vrid(120, 1, 3)}}, {"SGCC", {T::control(3, 1, 1)}},
                              {"SG2D", {T::sg2d(50.39, -1.31)}}}));
        ASSERT_TRUE(w.record({{"VRID", {T::vrid(120, 4, 1)}}, {"SG2D", {T::sg2d(50.38, -1.1)}}}));
        ASSERT_TRUE(w.record({{"VRID", {T::vrid(130, 1, 3, 3)}}, {"VRPC", {T::control(3, 2, 1)}},
                              {"VRPT", {T::vrpt(120, 4, 2)}}}));
        ASSERT_TRUE(w.record({{"VRID", {T::vrid(110, 2, 3)}}, {"SGCC", {T::control(3, 2, 1)}},
                              {"SG3D", {T::sg3d(50.52, -1.21, 1.99 / 0.5468)}}}));
        ASSERT_TRUE(w.record({{"VRID", {T::vrid(120, 2, 2)}}}));
        // A modify of a feature the cell does not have changes nothing.
        ASSERT_TRUE(w.record({{"FRID", {T::frid(77, 1, 74, 3)}}, {"FOID", {lnam(550, 77, 1)}},
                              {"ATTF", {T::attf(116, "Ghost")}}, {"FSPT", {T::fspt(110, 1)}}}));
        ASSERT_TRUE(w.close()) << w.error();
    }

    fs::path folder_;
};

// ---- GDAL ----

bool gdalPresent()
{
    const bool ci = qEnvironmentVariable("CI") == QLatin1String("true");
    const QString dump = marlix::test::binaryPath("tools/s57-dump");
    if (QStandardPaths::findExecutable("ogrinfo").isEmpty() || !QFileInfo(dump).isExecutable()) {
        if (ci)
            ADD_FAILURE() << "ogrinfo (gdal-bin) or s57-dump is missing";
        return false;
    }
    return true;
}

struct Comparison {
    int exitCode = -1;
    std::string output;
};

Comparison compareWithGdal(const QStringList& paths, const QString& dump = marlix::test::binaryPath("tools/s57-dump"))
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("S57_DUMP", dump);
    p.setProcessEnvironment(env);
    p.start(sourcePath("tools/s57-vs-gdal"), paths);
    EXPECT_TRUE(p.waitForFinished(240000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            (p.readAllStandardOutput() + p.readAllStandardError()).toStdString()};
}

} // namespace

// Installs only the given object maker for the life of the guard: hooks another test may have
// installed (refresh, forget, link) would otherwise rename or relink these objects.
struct OnlyObjectMaker {
    explicit OnlyObjectMaker(S57ChartItems::ObjectMaker maker)
    {
        S57ChartItems::setObjectRefresher(nullptr);
        S57ChartItems::setObjectForgetter(nullptr);
        S57ChartItems::setObjectLinker(nullptr);
        S57ChartItems::setObjectMaker(std::move(maker));
    }
    ~OnlyObjectMaker() { S57ChartItems::setObjectMaker(nullptr); }
};

TEST_F(S57CellFolder, UpdatesInsertDeleteAndModify)
{
    writeBase();
    writeUpdate();

    // Readable objects come from the object maker; named ones are listed by the base record.
    std::optional<OnlyObjectMaker> maker(std::in_place, [](S57ChartItems&, S57Feature& feature) {
        auto object = std::make_shared<S57Object>();
        if (const S57FeatureAttribute* name = feature.attributeForCode(116))
            object->setName(name->stringValue());
        return S57ChartItems::MadeObject{object, !object->name().empty()};
    });
    LoadedCell base(path("ZZ5UPDT1.000"), false);
    EXPECT_EQ(base.cell.s57Features().size(), 4u); // class 24 dropped
    EXPECT_EQ(base.base.s57Objects().size(), 2u);  // Tower, Mast
    EXPECT_EQ(base.feature(1)->attributeForCode(117)->stringValue(), "Caf\xc3\xa9 \xc2\xbc"); // Latin-1 in the file

    LoadedCell loaded(path("ZZ5UPDT1.000"));
    maker.reset();
    EXPECT_TRUE(loaded.messages.empty());
    EXPECT_EQ(loaded.base.edition(), "1");
    EXPECT_EQ(loaded.base.update(), "1");
    EXPECT_EQ(loaded.cell.profile(), 1u); // the update's ER profile does not change the cell's

    // Features: coastline 3 deleted, buoy 6 appended to the draw order.
    std::vector<std::uint32_t> order;
    for (const auto& f : loaded.cell.s57Features())
        order.push_back(static_cast<std::uint32_t>(f->recordID()));
    EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 2, 4, 6}));
    EXPECT_EQ(loaded.feature(3), nullptr);
    EXPECT_EQ(loaded.feature(77), nullptr);
    ASSERT_NE(loaded.feature(6), nullptr);
    EXPECT_EQ(loaded.feature(6)->description(), "Lateral Buoy");
    S57FeatureRecord byName;
    byName.setIdentification(6);
    byName.setIdentificationSubdivision(1);
    EXPECT_EQ(loaded.cell.s57FeatureForS57FeatureRecord(byName), loaded.feature(6));

    // Attributes of the tower.
    EXPECT_EQ(attributes(*loaded.feature(1)), (std::vector<std::pair<std::uint32_t, std::string>>{
                                                  {116, "Tower B"}, {83, "1"}, {117, "Caf\xc3\xa9 \xc2\xbc"}, {81, "2"}}));
    // Landmark 4: feature pointers 1 and 3 left, node 110/3 inserted before 110/1 and 110/2.
    const auto& records = loaded.feature(4)->s57FeatureRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].identification(), 1);
    EXPECT_EQ(records[1].identification(), 3);
    EXPECT_EQ(spatialIds(*loaded.feature(4)), (std::vector<std::uint32_t>{3, 1, 2}));
    EXPECT_EQ(loaded.feature(4)->s57FSPC(), S57UpdateControl{}); // controls end with their record

    // Vectors: the edge keeps its 1st and 4th coordinates and now ends at node 120/4; the
    // deleted node stays (the model keeps deleted vectors); one sounding modified.
    const auto edge = loaded.vector(130, 1);
    ASSERT_EQ(edge->s57Coordinates().size(), 2u);
    EXPECT_NEAR(edge->s57Coordinates()[1].longitude(), -1.15, 1e-6);
    ASSERT_EQ(edge->s57VectorPointers().size(), 2u);
    EXPECT_EQ(edge->s57VectorPointers()[1].recordID(), 4);
    EXPECT_NEAR(loaded.vector(120, 1)->s57Coordinates()[0].latitude(), 50.39, 1e-6);
    EXPECT_NE(loaded.vector(120, 2), nullptr);
    const auto soundings = loaded.vector(110, 2);
    ASSERT_TRUE(soundings->hasDepth());
    ASSERT_EQ(soundings->s57Depths().size(), 3u);
    EXPECT_EQ(soundings->s57Depths()[0].depthInMetersSmall().text, "34");
    EXPECT_EQ(soundings->s57Depths()[1].depthInFathomsSmall().text, "15"); // 1.99 fm
    EXPECT_NEAR(soundings->s57Depths()[1].depth(), 3.6, 1e-6);

    if (!gdalPresent())
        GTEST_SKIP() << "ogrinfo or s57-dump missing";
    const Comparison c = compareWithGdal({QString::fromStdString(path("ZZ5UPDT1.000"))});
    EXPECT_EQ(c.exitCode, 0) << c.output;
    EXPECT_NE(c.output.find(" 0 differences"), std::string::npos) << c.output;
}

TEST_F(S57CellFolder, DeletedFeaturesLeaveTheObjectList)
{
    writeBase();
    writeUpdate();
    std::optional<OnlyObjectMaker> maker(std::in_place, [](S57ChartItems&, S57Feature& feature) {
        auto object = std::make_shared<S57Object>();
        object->setName("object " + std::to_string(feature.recordID()));
        return S57ChartItems::MadeObject{object, true};
    });
    LoadedCell loaded(path("ZZ5UPDT1.000"));
    maker.reset();
    std::vector<std::string> names;
    for (const auto& object : loaded.base.s57Objects())
        names.push_back(object->name());
    EXPECT_EQ(names, (std::vector<std::string>{"object 1", "object 2", "object 4", "object 6"}));
}

TEST_F(S57CellFolder, MultipliersSoundingsAndCodeValues)
{
    using T = S57TestCell;
    {
        // COMF 0 is taken as 1; SOMF 10.
        S57TestCell w;
        ASSERT_TRUE(w.create(path("ZZ5MULT1.000")));
        ASSERT_TRUE(w.header("ZZ5MULT1.000", "1", "0", "20240102", 1, 0, 10));
        ASSERT_TRUE(w.record({{"VRID", {T::vrid(110, 1, 1)}}, {"SG2D", {b14(45) + b14(-7)}}}));
        ASSERT_TRUE(w.close());
        LoadedCell loaded(path("ZZ5MULT1.000"));
        EXPECT_EQ(loaded.cell.coordinateMultiplier(), 1u);
        EXPECT_FLOAT_EQ(loaded.vector(110, 1)->s57Coordinates()[0].latitude(), 45.0f);
        EXPECT_FLOAT_EQ(loaded.vector(110, 1)->s57Coordinates()[0].longitude(), -7.0f);
    }
    {
        // COMF 10^7: YCOO 1,000,000 is 0.1 (divided in single precision).
        S57TestCell w;
        ASSERT_TRUE(w.create(path("ZZ5MULT2.000")));
        ASSERT_TRUE(w.header("ZZ5MULT2.000", "1", "0", "20240102", 1));
        ASSERT_TRUE(w.record({{"VRID", {T::vrid(110, 1, 1)}}, {"SG2D", {b14(1000000) + b14(1000000)}}}));
        ASSERT_TRUE(w.close());
        LoadedCell loaded(path("ZZ5MULT2.000"));
        EXPECT_EQ(loaded.vector(110, 1)->s57Coordinates()[0].positionOnGPS().y, static_cast<double>(0.1f));
        EXPECT_EQ(loaded.base.compiledScale(), 22000u);
        EXPECT_EQ(loaded.cell.soundingMultiplier(), 10u);
        EXPECT_TRUE(loaded.cell.latlon());
        EXPECT_EQ(loaded.cell.dataStructure(), 2u);
        EXPECT_EQ(loaded.base.issueDate(), std::chrono::sys_days(std::chrono::year_month_day{
                                               std::chrono::year(2024), std::chrono::month(1), std::chrono::day(2)}));
    }
}

TEST_F(S57CellFolder, DamagedAndForeignFiles)
{
    writeBase();
    S57CatalogRecord base;
    base.setPath(path("ZZ5UPDT1.000"));
    S57ChartItems cell;
    std::string message;

    // Not ISO 8211 at all.
    { std::ofstream(path("text.000")) << "this is not a chart"; }
    S57CatalogRecord text;
    text.setPath(path("text.000"));
    EXPECT_FALSE(cell.load(base, text, &message));
    EXPECT_FALSE(message.empty());
    S57CatalogRecord missing;
    missing.setPath(path("missing.000"));
    EXPECT_FALSE(cell.load(base, missing, &message));

    // Cut short inside the last record: what came before stays, and the reason is given.
    std::ifstream in(path("ZZ5UPDT1.000"), std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 20u);
    bytes.erase(bytes.end() - 20, bytes.end());
    EXPECT_TRUE(ISO8211Wrap::loadData(base, bytes, base.path(), cell, &message));
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(cell.s57Features().size(), 4u); // the last record (feature 5, class 24) was cut
    EXPECT_EQ(cell.s57Vectors().size(), 5u);
}

TEST_F(S57CellFolder, ObjectTreeOfAWholeFile)
{
    writeBase();
    // The second engine's tree; a DSID text that is not UTF-8 falls back to Latin-1.
    std::string message;
    const std::shared_ptr<ISOFile> tree = ISO8211Wrap::pathToISOFile(path("ZZ5UPDT1.000"), &message);
    ASSERT_NE(tree, nullptr) << message;
    ASSERT_EQ(tree->records().size(), 12u);
    const ISORecord& dsid = *tree->records()[0];
    EXPECT_EQ(dsid.recordType(), FieldType::recordDataIdentifier);
    ASSERT_NE(dsid.data("DSID", 0, "AGEN"), nullptr);
    EXPECT_EQ(dsid.data("DSID", 0, "AGEN")->uintValue(), 550u);  // b12: unsigned
    EXPECT_EQ(dsid.data("DSID", 0, "DSNM")->stringValue(), "ZZ5UPDT1.000");
    EXPECT_FLOAT_EQ(*dsid.data("DSID", 0, "STED")->floatValue(), 3.1f);
    EXPECT_EQ(dsid.data("DSID", 1, "AGEN"), nullptr);
    EXPECT_EQ(dsid.data("DSID", 0, "NOPE"), nullptr);
    EXPECT_EQ(dsid.data("NONE", 0, "AGEN"), nullptr);

    const ISORecord& soundings = *tree->records()[3];
    EXPECT_EQ(soundings.recordType(), FieldType::recordVectorIdentifier);
    ASSERT_EQ(soundings.fields()[2].rows().size(), 3u);
    EXPECT_EQ(soundings.data("SG3D", 0, "VE3D")->intValue(), 34); // b24: signed
    EXPECT_EQ(soundings.data("SG3D", 0, "XCOO")->intValue(), -12000000);
    // The record identifier field has no subfields and so no rows.
    EXPECT_TRUE(soundings.fields()[0].rows().empty());

    const ISORecord& tower = *tree->records()[7];
    EXPECT_EQ(tower.data("ATTF", 3, "ATVL")->stringValue(), "Caf\xc3\xa9 \xc2\xbc");
    ASSERT_TRUE(tower.data("FSPT", 0, "NAME")->recordValue().has_value());
    EXPECT_EQ(tower.data("FSPT", 0, "NAME")->valueText(), "[RCNM: 110][RCID: 1]");
    const ISORecord& landmark = *tree->records()[10];
    const ISOData* pointer = landmark.data("FFPT", 2, "LNAM");
    ASSERT_TRUE(pointer && pointer->agencyValue());
    EXPECT_EQ(pointer->agencyValue()->key(), "550:3:1");
    EXPECT_EQ(landmark.data("FFPT", 0, "RIND")->uintValue(), 2u);

    const unsigned char nameBytes[5] = {0x6E, 0x2A, 0, 0, 0};
    EXPECT_EQ(ISODataRecord::fromBytes(nameBytes).description(), "[RCNM: 110][RCID: 42]");
    const unsigned char lnamBytes[8] = {0x26, 0x02, 0x01, 0, 0, 0, 0x05, 0};
    EXPECT_EQ(ISODataAgency::fromBytes(lnamBytes).key(), "550:1:5");
    EXPECT_EQ(ISOData("X").valueText(), "");
    ISOData real("R");
    real.setFloat(2.0f);
    EXPECT_EQ(real.valueText(), "2.0");
    EXPECT_EQ(ISO8211Wrap::pathToISOFile(path("missing.000")), nullptr);
}

TEST(S57CellReadTest, S58CellsWithFaultyUpdates)
{
    // AA500006: update 1 deletes node 110/30 but sends coordinates with the delete, and deletes
    // feature 48; update 2 modifies the sounding node 110/52 and deletes connected nodes.
    LoadedCell six(data("s58/AA500006/AA500006.000"));
    EXPECT_TRUE(six.messages.empty());
    ASSERT_NE(six.vector(110, 30), nullptr); // kept: features that point at it keep geometry
    EXPECT_EQ(six.feature(48), nullptr);
    ASSERT_NE(six.vector(110, 52), nullptr);
    ASSERT_TRUE(six.vector(110, 52)->hasDepth());
    EXPECT_NEAR(six.vector(110, 52)->s57Depths()[0].depth(), 11.1, 1e-5);
    EXPECT_NE(six.vector(120, 21), nullptr);
    EXPECT_NE(six.vector(110, 1126801530), nullptr); // inserted

    // AA500003: a building inserted on a node of soundings.
    LoadedCell three(data("s58/AA500003/AA500003.000"));
    ASSERT_NE(three.feature(119), nullptr);
    EXPECT_EQ(three.feature(119)->objectCode(), 12u);
    EXPECT_EQ(spatialIds(*three.feature(119)), (std::vector<std::uint32_t>{2}));

    // AA500008: an obstruction inserted before the node it stands on.
    LoadedCell eight(data("s58/AA500008/AA500008.000"));
    ASSERT_NE(eight.feature(63), nullptr);
    EXPECT_EQ(attributes(*eight.feature(63)).size(), 4u);
    EXPECT_NE(eight.cell.s57VectorForS57FeatureSpatial(eight.feature(63)->s57FeatureSpatials()[0]), nullptr);
}

TEST(S57CellReadTest, CellsBuiltToTripChecks)
{
    // A bad file name, profile 4 and projected coordinate units (COUN 2): read, and refused
    // by the acceptance rules with a clear reason.
    LoadedCell projected(data("s58/AA400013/00400013.000"));
    EXPECT_FALSE(projected.cell.latlon());
    EXPECT_EQ(projected.cell.refusal(), "profile 4 is not EN (1) or ER (2)");
    LoadedCell badName(data("s58/AA400014/00700014.000"));
    EXPECT_GT(badName.cell.s57Features().size(), 0u);
    EXPECT_EQ(badName.cell.refusal(), "");
    // Across 180 degrees: read; the edge runs from 177 E to 177 W.
    LoadedCell span(data("s58/AA3MSPAN/AA3MSPAN.000"));
    EXPECT_EQ(span.cell.refusal(), "");
    const auto edge = span.vector(130, 1);
    ASSERT_NE(edge, nullptr);
    EXPECT_FLOAT_EQ(edge->s57Coordinates()[0].longitude(), 177.0f);
    EXPECT_FLOAT_EQ(edge->s57Coordinates()[1].longitude(), -177.0f);
}

TEST(S57CellReadTest, EcdisChart1AndUS1AK90MAgreeWithGdal)
{
    if (!gdalPresent())
        GTEST_SKIP() << "ogrinfo or s57-dump missing";
    QStringList paths;
    for (const auto& entry : fs::directory_iterator(data("ecdis-chart1/ENC_ROOT"))) {
        if (entry.path().extension() == ".000")
            paths << QString::fromStdString(entry.path().string());
    }
    ASSERT_EQ(paths.size(), 14);
    paths << dataPath("s57/US1AK90M_ENC_ROOT/US1AK90M/US1AK90M.000");
    for (const char* cell : {"AA500003", "AA500006", "AA500008"})
        paths << dataPath(QString("s58/%1/%1.000").arg(cell));
    const Comparison c = compareWithGdal(paths);
    EXPECT_EQ(c.exitCode, 0) << c.output;
}

// A dump that moves one coordinate and changes one attribute value must not pass.
TEST(S57CellReadTest, AWrongDumpIsCaught)
{
    if (!gdalPresent())
        GTEST_SKIP() << "ogrinfo or s57-dump missing";
    QTemporaryDir dir;
    const QString fake = dir.filePath("fake-dump");
    QFile f(fake);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\n\"" + binaryPath("tools/s57-dump") + "\" \"$@\" | awk '"
             "/^  C / && !c { c = 1; printf \"  C %.7f %s\\n\", $2 + 0.01, $3; next } "
             "/^  A / && !a { a = 1; print \"  A \" $2 \" 999\"; next } { print }'\n")
                .toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The true dump of this cell agrees (EcdisChart1AndUS1AK90MAgreeWithGdal).
    const Comparison wrong = compareWithGdal({dataPath("ecdis-chart1/ENC_ROOT/AA5C1CDE.000")}, fake);
    EXPECT_EQ(wrong.exitCode, 1) << wrong.output;
    EXPECT_NE(wrong.output.find(" 2 differences"), std::string::npos) << wrong.output;
}

TEST(S57CellReadTest, US4MD81MAgreesWithGdal)
{
    const QString shared = sharedDataPath("s57/US4MD81M/US4MD81M.000");
    if (shared.isEmpty() || !QFileInfo::exists(shared)) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "../shared/testdata/s57/US4MD81M is missing";
        GTEST_SKIP() << "../shared/testdata/s57/US4MD81M is not on this machine";
    }
    LoadedCell loaded(shared.toStdString());
    EXPECT_EQ(loaded.base.update(), "3");
    EXPECT_GT(loaded.cell.s57Features().size(), 7000u);
    if (!gdalPresent())
        GTEST_SKIP() << "ogrinfo or s57-dump missing";
    const Comparison c = compareWithGdal({shared});
    EXPECT_EQ(c.exitCode, 0) << c.output;
}

} // namespace s57_cell_read_test
