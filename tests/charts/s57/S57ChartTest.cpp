// Exchange sets and the charts model: loading a cell with its updates (in sequence only),
// acceptance, the charts model's catalogues, consolidation, unloading, draw order and scale
// table, the whole ECDIS Chart 1 set, and writing a catalogue for a folder of cells (read back by
// our reader, checked against GDAL's reading of each listed cell).

#include "S57CellBuilder.h"

#include "charts/s52/S52Model.h"
#include "charts/s57/ISO8211Wrap.h"
#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ChartsModel.h"
#include "charts/s57/S57Object.h"
#include "charts/s57/S57ObjectsModel.h"
#include "platform/MainQueue.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace s57_chart_test {

using namespace marlix;
using namespace marlix::test;
namespace fs = std::filesystem;

namespace {

// The object hooks are process-wide: leave them as other tests expect to find them (none).
void uninstallObjectHooks()
{
    S57ChartItems::setObjectMaker(nullptr);
    S57ChartItems::setObjectRefresher(nullptr);
    S57ChartItems::setObjectForgetter(nullptr);
    S57ChartItems::setObjectLinker(nullptr);
}
struct InstalledObjectHooks {
    InstalledObjectHooks() { S57ObjectsModel::install(); }
    ~InstalledObjectHooks() { uninstallObjectHooks(); }
};

std::string data(const QString& relative) { return dataPath(relative).toStdString(); }

// An exchange set over the given files, as a catalogue would list them.
std::shared_ptr<S57Chart> chartOver(const std::vector<std::string>& paths)
{
    auto chart = S57Chart::s57Chart();
    for (const std::string& path : paths) {
        auto record = std::make_shared<S57CatalogRecord>();
        record->setPath(path);
        record->setFormat("BIN");
        record->setBinaryPrimary(record->extension() == "000");
        chart->s57CatalogRecords()->addS57CatalogRecord(record);
    }
    return chart;
}

std::shared_ptr<S57CatalogRecord> baseOf(const S57Chart& chart)
{
    for (const auto& record : chart.s57CatalogRecords()->s57CatalogRecords()) {
        if (record->binaryPrimary())
            return record;
    }
    return nullptr;
}

const S52Model& emptyLibrary()
{
    static const auto* model = new S52Model;
    return *model;
}

class CellFolder : public testing::Test {
protected:
    void SetUp() override
    {
        S57ObjectsModel::install();
        folder_ = fs::temp_directory_path() / ("s57-chart-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        fs::remove_all(folder_);
        uninstallObjectHooks();
    }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    // NAME.000: a coverage square with a depth area and a landmark named "Base".
    void writeBase(const std::string& name, S57CellBuilder::DataSet set = {}, double west = -2.0)
    {
        S57CellBuilder b;
        ASSERT_TRUE(b.begin(path(name + ".000"), name + ".000", set));
        const std::uint32_t square = b.square(50.0, west, 51.0, west + 1.0);
        b.area(1, "M_COVR", {{"CATCOV", "1"}}, square);
        b.area(2, "DEPARE", {{"DRVAL1", "0"}, {"DRVAL2", "10"}}, square);
        b.point(3, "LNDMRK", {{"OBJNAM", "Base"}}, b.node(50.5, west + 0.5));
        ASSERT_TRUE(b.close()) << b.error();
    }
    // An update file inserting landmark 10 + n named "Update n".
    void writeUpdate(const std::string& file, const std::string& edition, int number)
    {
        S57CellBuilder b;
        S57CellBuilder::DataSet set;
        set.edition = edition;
        set.update = std::to_string(number);
        set.profile = 2;
        ASSERT_TRUE(b.begin(path(file), file, set));
        b.point(static_cast<std::uint32_t>(10 + number), "LNDMRK", {{"OBJNAM", "Update " + std::to_string(number)}},
                b.node(50.6, -1.6));
        ASSERT_TRUE(b.close()) << b.error();
    }
    std::vector<std::string> names(const S57ChartItems& cell) const
    {
        std::vector<std::string> out;
        for (const auto& feature : cell.s57Features()) {
            if (feature->s57Object() && !feature->s57Object()->name().empty())
                out.push_back(feature->s57Object()->name());
        }
        return out;
    }

    fs::path folder_;
};

TEST_F(CellFolder, UpdatesApplyInSequenceOnly)
{
    struct Case {
        const char* what;
        std::vector<std::tuple<const char*, const char*, int>> updates; // file extension, edition, number
        std::vector<std::string> names;
        std::string update; // the base record's update number afterwards
        bool stopped;
    };
    const Case cases[] = {
        {"in order", {{"001", "1", 1}, {"002", "1", 2}}, {"Base", "Update 1", "Update 2"}, "2", false},
        {"another edition", {{"001", "1", 1}, {"002", "2", 2}}, {"Base", "Update 1"}, "1", true},
        {"a gap", {{"001", "1", 1}, {"003", "1", 3}}, {"Base", "Update 1"}, "1", true},
        {"a repeat", {{"001", "1", 1}, {"002", "1", 1}}, {"Base", "Update 1"}, "1", true},
        {"numbers out of order", {{"001", "1", 2}, {"002", "1", 1}}, {"Base"}, "0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        writeBase("ZZ5SEQ01");
        std::vector<std::string> files{path("ZZ5SEQ01.000")};
        for (const auto& [extension, edition, number] : c.updates) {
            writeUpdate(std::string("ZZ5SEQ01.") + extension, edition, number);
            files.push_back(path(std::string("ZZ5SEQ01.") + extension));
        }
        auto chart = chartOver(files);
        const auto base = baseOf(*chart);
        std::string message;
        ASSERT_TRUE(chart->load(base, &emptyLibrary(), &message)) << message;
        ASSERT_EQ(chart->s57ChartItems().size(), 1u);
        EXPECT_EQ(names(*chart->s57ChartItems()[0]), c.names);
        EXPECT_EQ(base->update(), c.update);
        EXPECT_EQ(message.empty(), !c.stopped) << message;
        // An update that cannot be applied leaves a cell that is not the issued one: marked.
        EXPECT_EQ(base->damaged(), c.stopped) << base->damage();
        EXPECT_TRUE(base->loaded());
        EXPECT_TRUE(chart->loaded());
    }
}

// A cell cut short (as a download or a copy that stopped): what was read is loaded, the record
// is marked damaged with the file's name, and no update is applied on top of it.
TEST_F(CellFolder, TruncatedCellIsLoadedMarkedDamaged)
{
    writeBase("ZZ5CUT01");
    writeUpdate("ZZ5CUT01.001", "1", 1);
    const std::string base = path("ZZ5CUT01.000");
    const auto whole = fs::file_size(base);
    fs::resize_file(base, whole - whole / 4);
    auto chart = chartOver({base, path("ZZ5CUT01.001")});
    const auto record = baseOf(*chart);
    std::string message;
    ASSERT_TRUE(chart->load(record, &emptyLibrary(), &message)) << message;
    EXPECT_TRUE(record->loaded());
    ASSERT_TRUE(record->damaged());
    EXPECT_NE(record->damage().find("ZZ5CUT01.000"), std::string::npos) << record->damage();
    EXPECT_EQ(message, record->damage());
    EXPECT_EQ(record->update(), "0");
    ASSERT_EQ(chart->s57ChartItems().size(), 1u);
    for (const std::string& name : names(*chart->s57ChartItems()[0]))
        EXPECT_NE(name, "Update 1");

    // The same cell whole: no mark.
    writeBase("ZZ5CUT01");
    auto again = chartOver({base, path("ZZ5CUT01.001")});
    ASSERT_TRUE(again->load(baseOf(*again), &emptyLibrary(), &message)) << message;
    EXPECT_FALSE(baseOf(*again)->damaged()) << baseOf(*again)->damage();
}

TEST_F(CellFolder, TheLoadingThreadHandsTheCellToTheMainThread)
{
    writeBase("ZZ5THR01");
    auto chart = chartOver({path("ZZ5THR01.000")});
    const auto base = baseOf(*chart);
    std::atomic<bool> done{false};
    bool loaded = false;
    MainQueue::drain();
    ASSERT_EQ(MainQueue::queued(), 0u);
    std::thread worker([&] {
        loaded = chart->load(base, &emptyLibrary(), nullptr);
        done = true;
    });
    // The worker reads and prepares the cell, then waits for the main thread to take it. The
    // main thread serves nothing meanwhile, so the worker cannot finish before the hand-over.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done.load() && MainQueue::queued() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(MainQueue::queued(), 1u);
    EXPECT_FALSE(done.load());
    EXPECT_TRUE(chart->s57ChartItems().empty());
    EXPECT_FALSE(base->loaded());
    EXPECT_TRUE(spinUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(chart->s57ChartItems().size(), 1u);
    EXPECT_TRUE(base->loaded());
    EXPECT_TRUE(chart->loaded());
}

TEST_F(CellFolder, CellsWeCannotDrawAreRefused)
{
    struct Case {
        const char* what;
        S57CellBuilder::DataSet set;
    };
    const auto with = [](auto change) {
        S57CellBuilder::DataSet set;
        change(set);
        return set;
    };
    const Case cases[] = {
        {"product specification 2", with([](auto& s) { s.specification = 2; })},
        {"profile 3", with([](auto& s) { s.profile = 3; })},
        {"data structure 1", with([](auto& s) { s.structure = 1; })},
        {"coordinate units 2", with([](auto& s) { s.units = 2; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBase("ZZ5REF01", c.set);
        auto chart = chartOver({path("ZZ5REF01.000")});
        const auto base = baseOf(*chart);
        std::string message;
        EXPECT_FALSE(chart->load(base, &emptyLibrary(), &message));
        EXPECT_FALSE(message.empty());
        EXPECT_FALSE(base->loaded());
        EXPECT_TRUE(base->s57Objects().empty()); // the named landmark was read, then dropped
        EXPECT_TRUE(chart->s57ChartItems().empty());
        EXPECT_FALSE(chart->loaded());
    }
    // S-58 AA400013: profile 4.
    auto aa400013 = chartOver({data("s58/AA400013/00400013.000")});
    std::string message;
    EXPECT_FALSE(aa400013->load(baseOf(*aa400013), &emptyLibrary(), &message));
    EXPECT_NE(message.find("profile 4"), std::string::npos) << message;
    // Not a base cell: refused.
    auto missing = chartOver({path("ZZ5NONE1.000")});
    EXPECT_FALSE(missing->load(nullptr, &emptyLibrary(), &message));
    // A listed file that is gone is a broken cell, not one we choose not to draw: loaded empty
    // and marked, so its area is not taken for open water.
    ASSERT_TRUE(missing->load(baseOf(*missing), &emptyLibrary(), &message));
    EXPECT_TRUE(baseOf(*missing)->damaged());
    EXPECT_NE(baseOf(*missing)->damage().find("ZZ5NONE1.000"), std::string::npos) << baseOf(*missing)->damage();
    ASSERT_EQ(missing->s57ChartItems().size(), 1u);
    EXPECT_TRUE(missing->s57ChartItems()[0]->s57Features().empty());
}

TEST(S57ChartTest, RealUpdateSequences)
{
    const InstalledObjectHooks hooks;
    // US1AK90M: the catalogue lists its eight updates out of order with backslash paths.
    S57ChartsModel model;
    const auto us1 = model.loadS57Catalog(data("s57/US1AK90M_ENC_ROOT/CATALOG.031"));
    ASSERT_TRUE(us1);
    const auto base = us1->s57CatalogRecords()->recordForKey("US1AK90M.000");
    std::string message;
    ASSERT_TRUE(us1->load(base, &emptyLibrary(), &message)) << message;
    EXPECT_TRUE(message.empty()) << message;
    EXPECT_EQ(base->update(), "8");
    // S-58 AA500006: faulty update records, in sequence all the same.
    auto six = chartOver({data("s58/AA500006/AA500006.000"), data("s58/AA500006/AA500006.001"),
                          data("s58/AA500006/AA500006.002")});
    ASSERT_TRUE(six->load(baseOf(*six), &emptyLibrary(), &message)) << message;
    EXPECT_EQ(baseOf(*six)->update(), "2");
}

TEST_F(CellFolder, ModelConsolidatesUnloadsAndOrders)
{
    // Set A holds ZZ5ONE01.000; set B delivers its update and a cell of its own.
    writeBase("ZZ5ONE01");
    writeUpdate("ZZ5ONE01.001", "1", 1);
    writeBase("ZZ5TWO01", {}, -1.5);
    writeBase("ZZ3THR01", {}, -1.8);
    S57ChartsModel model;
    auto a = chartOver({path("ZZ5ONE01.000"), path("ZZ3THR01.000")});
    auto b = chartOver({path("ZZ5ONE01.001"), path("ZZ5TWO01.000")});
    model.addS57Chart(a);
    model.addS57Chart(b);
    model.consolidateS57Catalogs();
    EXPECT_TRUE(a->s57CatalogRecords()->recordForKey("ZZ5ONE01.001"));
    EXPECT_FALSE(b->s57CatalogRecords()->recordForKey("ZZ5ONE01.001"));
    EXPECT_EQ(b->s57CatalogRecords()->count(), 1u);

    const auto one = a->s57CatalogRecords()->recordForKey("ZZ5ONE01.000");
    const auto three = a->s57CatalogRecords()->recordForKey("ZZ3THR01.000");
    const auto two = b->s57CatalogRecords()->recordForKey("ZZ5TWO01.000");
    for (const auto& [chart, record] : {std::pair{a, one}, {a, three}, {b, two}})
        ASSERT_TRUE(chart->load(record, &emptyLibrary(), nullptr));
    EXPECT_EQ(one->update(), "1"); // the update joined its base cell

    const auto keys = [&] {
        std::vector<std::string> out;
        for (const auto& cell : model.order())
            out.push_back(cell->s57CatalogRecord()->key());
        return out;
    };
    // Same type and scale: the smaller area first. Type 5 before type 3.
    one->setNorthLatitude(50.5f);
    model.buildOrder();
    EXPECT_EQ(keys(), (std::vector<std::string>{"ZZ5ONE01.000", "ZZ5TWO01.000", "ZZ3THR01.000"}));
    // Known, different scales decide before the area.
    one->setCompiledScale(20000);
    two->setCompiledScale(12000);
    model.buildOrder();
    EXPECT_EQ(keys(), (std::vector<std::string>{"ZZ5TWO01.000", "ZZ5ONE01.000", "ZZ3THR01.000"}));
    two->setCompiledScale(0);
    model.buildOrder();
    EXPECT_EQ(keys(), (std::vector<std::string>{"ZZ5ONE01.000", "ZZ5TWO01.000", "ZZ3THR01.000"}));

    // Unloading a set unloads its cells and leaves the other set alone.
    model.removeS57Chart(a);
    EXPECT_FALSE(one->loaded());
    EXPECT_FALSE(three->loaded());
    EXPECT_TRUE(one->s57Objects().empty());
    EXPECT_TRUE(a->s57ChartItems().empty());
    EXPECT_EQ(model.s57ChartsArray(), (std::vector<std::shared_ptr<S57Chart>>{b}));
    EXPECT_EQ(keys(), (std::vector<std::string>{"ZZ5TWO01.000"}));
    model.removeS57ChartItems(*b, b->s57ChartItems().front());
    EXPECT_FALSE(two->loaded());
    model.buildOrder();
    EXPECT_TRUE(model.order().empty());
}

TEST_F(CellFolder, CatalogueWithoutAnyFileGivesNoSet)
{
    // A catalogue written for a folder, whose cell is then removed.
    writeBase("ZZ5GONE1");
    S57ChartsModel model;
    ASSERT_TRUE(model.saveS57Catalog(path("CATALOG.031")));
    fs::remove(path("ZZ5GONE1.000"));
    EXPECT_EQ(model.loadS57Catalog(path("CATALOG.031")), nullptr);
    EXPECT_EQ(model.loadS57Catalog(path("NOSUCH.031")), nullptr);
    EXPECT_TRUE(model.s57ChartsArray().empty());
}

TEST_F(CellFolder, CellsListedInMemoryAreWhatTheirWrittenCatalogueReadsBack)
{
    writeBase("ZZ5ONE01");
    writeUpdate("ZZ5ONE01.001", "1", 1);
    writeBase("ZZ5TWO01", {}, 4.0);
    {
        std::ofstream broken(path("ZZ5BAD01.000"), std::ios::binary);
        broken << "not a cell";
    }
    S57CatalogRecords listed;
    std::string why;
    ASSERT_TRUE(listed.listCells(folder_.string(), &why));
    EXPECT_NE(why.find("ZZ5BAD01.000"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(path("CATALOG.031"))) << "nothing written";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 4);

    S57ChartsModel model;
    ASSERT_TRUE(model.saveS57Catalog(path("CATALOG.031")));
    S57CatalogRecords read;
    ASSERT_TRUE(read.load(path("CATALOG.031")));
    ASSERT_EQ(listed.count(), 3u);
    ASSERT_EQ(listed.count(), read.count());
    for (const auto& record : read.s57CatalogRecords()) {
        const auto same = listed.recordForKey(record->key());
        ASSERT_TRUE(same) << record->key();
        EXPECT_EQ(same->path(), record->path());
        EXPECT_EQ(same->format(), "BIN");
        EXPECT_EQ(same->binaryPrimary(), record->binaryPrimary()) << record->key();
        EXPECT_FLOAT_EQ(same->southLatitude(), record->southLatitude()) << record->key();
        EXPECT_FLOAT_EQ(same->westLongitude(), record->westLongitude()) << record->key();
        EXPECT_FLOAT_EQ(same->northLatitude(), record->northLatitude()) << record->key();
        EXPECT_FLOAT_EQ(same->eastLongitude(), record->eastLongitude()) << record->key();
    }

    // A folder whose cells none can be read lists nothing, and says why.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    {
        std::ofstream broken(path("ZZ5BAD01.000"), std::ios::binary);
        broken << "not a cell";
    }
    S57CatalogRecords none;
    EXPECT_FALSE(none.listCells(folder_.string(), &why));
    EXPECT_EQ(none.count(), 0u);
    EXPECT_NE(why.find("ZZ5BAD01.000"), std::string::npos) << why;
    EXPECT_EQ(S57ChartsModel::listS57Cells(folder_.string()), nullptr);
}

TEST(S57ChartTest, ScaleTable)
{
    // The highest cell type shown, by band (rows) and zoom -1 to 2 (columns); 0: none.
    const int highest[6][4] = {{5, 6, 6, 6}, {4, 5, 6, 6}, {3, 4, 5, 6}, {2, 3, 4, 5}, {1, 2, 3, 4}, {0, 1, 2, 3}};
    const int bandEdges[6][2] = {{1, 5000}, {5001, 50000}, {50001, 150000}, {150001, 500000}, {500001, 1500000},
                                 {1500001, 19999999}};
    for (int band = 0; band < 6; ++band) {
        for (int scale : bandEdges[band]) {
            for (int zoom = -1; zoom <= 2; ++zoom) {
                for (std::uint32_t type = 1; type <= 6; ++type)
                    EXPECT_EQ(S57ChartsModel::inScale(scale, zoom, type), static_cast<int>(type) <= highest[band][zoom + 1])
                        << "scale " << scale << " zoom " << zoom << " type " << type;
            }
        }
    }
    for (int zoom = -1; zoom <= 2; ++zoom)
        EXPECT_FALSE(S57ChartsModel::inScale(20000000, zoom, 1));
    EXPECT_FALSE(S57ChartsModel::inScale(20000, 3, 1));
    EXPECT_FALSE(S57ChartsModel::inScale(20000, -2, 1));
    EXPECT_FALSE(S57ChartsModel::inScale(20000, 0, 0));
    EXPECT_FALSE(S57ChartsModel::inScale(20000, 0, 7));

    S57ChartsModel model;
    model.setScale(20000);
    S57CatalogRecord berthing, harbour;
    berthing.setPath("/x/US6AB001.000");
    harbour.setPath("/x/US5AB001.000");
    EXPECT_FALSE(model.s57CatalogRecordWithInScale(berthing));
    EXPECT_TRUE(model.s57CatalogRecordWithInScale(harbour));
    model.setZoom(1);
    EXPECT_TRUE(model.s57CatalogRecordWithInScale(berthing));
}

TEST(S57ChartTest, EcdisChart1LoadsThroughTheChartsModel)
{
    const InstalledObjectHooks hooks;
    S52Model* library = S52Model::s52();
    S57ChartsModel model;
    const auto chart = model.loadS57Catalog(data("ecdis-chart1/ENC_ROOT/CATALOG.031"));
    ASSERT_TRUE(chart);
    const auto records = chart->s57CatalogRecords()->s57CatalogRecordsSortedByPath();
    ASSERT_EQ(records.size(), 14u);
    for (const auto& record : records) {
        std::string message;
        ASSERT_TRUE(chart->load(std::string(), record, &message)) << record->key() << ": " << message;
        EXPECT_TRUE(message.empty()) << message;
    }
    ASSERT_EQ(chart->s57ChartItems().size(), 14u);
    std::size_t withEntry = 0;
    for (const auto& cell : chart->s57ChartItems()) {
        const std::string key = cell->s57CatalogRecord()->key();
        EXPECT_FALSE(cell->s57Features().empty()) << key;
        // Every feature whose class and geometry the library lists gets an entry, unless the
        // renderer draws it by its own routine or it is a meta object.
        for (const auto& feature : cell->s57Features()) {
            const bool own = feature->objectCode() == 42 || feature->objectCode() == 43 || feature->objectCode() == 69
                             || feature->objectCode() == 71 || feature->objectCode() == 121
                             || feature->objectCode() == 129 || feature->objectCode() == 156
                             || feature->objectCode() >= 300;
            const bool listed = cell->s52LuptForS57Feature(*feature, library) != nullptr;
            EXPECT_EQ(feature->s52Lupt() != nullptr, listed && !own) << key << " feature " << feature->recordID();
            withEntry += feature->s52Lupt() != nullptr;
        }
    }
    EXPECT_EQ(withEntry, 626u); // of the set's 14 cells, with the shipped library's default tables
    model.buildOrder();
    const std::vector<std::shared_ptr<S57ChartItems>> order = model.order();
    ASSERT_EQ(order.size(), 14u);
    // The overview cell (type 4) is drawn first from the end: it is last in the list.
    EXPECT_EQ(order.back()->s57CatalogRecord()->key(), "AA4C1XMS.000");
    model.buildOrder();
    EXPECT_EQ(model.order(), order);

    // Look-ups follow the table choice.
    const bool paper = library->usePaperChartSymbols();
    library->setSymbols(library->useSymbolizedAreaBoundaries(), !paper);
    model.setS52Lupts(library);
    std::size_t changed = 0;
    for (const auto& cell : order) {
        for (const auto& feature : cell->s57Features()) {
            if (feature->geometry() == S57Feature::point && feature->s52Lupt())
                changed += feature->s52Lupt()->table() == (paper ? S52Lupt::Table::simplified : S52Lupt::Table::paperChart);
        }
    }
    EXPECT_GT(changed, 0u);
    library->setSymbols(library->useSymbolizedAreaBoundaries(), paper);
    model.setS52Lupts(library);

    model.removeS57Chart(chart);
    for (const auto& record : records)
        EXPECT_FALSE(record->loaded());
    model.buildOrder();
    EXPECT_TRUE(model.order().empty());
}

// ---- writing a catalogue ----

struct Bounds {
    double west, south, east, north;
};

// GDAL's extent of all the layers of a cell (the ECDIS Chart 1 cells have no coverage areas;
// our catalogue gives them the bounds of all their positions).
std::optional<Bounds> gdalExtent(const std::string& cell)
{
    QProcess p;
    p.start("ogrinfo", {"-ro", "-so", "-al", QString::fromStdString(cell)});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return std::nullopt;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpression extent(R"(Extent: \(([-\d.]+), ([-\d.]+)\) - \(([-\d.]+), ([-\d.]+)\))");
    std::optional<Bounds> all;
    for (auto it = extent.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const Bounds b{m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                       m.captured(4).toDouble()};
        if (!all)
            all = b;
        else
            all = Bounds{std::min(all->west, b.west), std::min(all->south, b.south), std::max(all->east, b.east),
                         std::max(all->north, b.north)};
    }
    return all;
}

bool ogrinfoPresent()
{
    if (!QStandardPaths::findExecutable("ogrinfo").isEmpty())
        return true;
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        ADD_FAILURE() << "ogrinfo (gdal-bin) is missing";
    return false;
}

TEST_F(CellFolder, CatalogueForAFolderOfCells)
{
    writeBase("ZZ5CAT01");
    writeUpdate("ZZ5CAT01.001", "1", 1);
    writeUpdate("ZZ5CAT01.002", "1", 2);
    writeBase("ZZ5CAT02", {}, 10.0);
    writeUpdate("ZZ5CAT02.001", "1", 1);
    writeUpdate("ZZ5CAT02.003", "1", 3); // after a gap: not listed
    writeBase("ZZ5CAT03", [] { S57CellBuilder::DataSet s; s.profile = 4; return s; }()); // refused
    S57CatalogRecords written;
    std::string message;
    ASSERT_TRUE(written.save(path("CATALOG.031"), &message));
    EXPECT_NE(message.find("ZZ5CAT03.000"), std::string::npos) << message;
    EXPECT_EQ(written.count(), 3u); // every base cell, also the refused one

    S57CatalogRecords read;
    ASSERT_TRUE(read.load(path("CATALOG.031")));
    std::vector<std::string> keys;
    for (const auto& record : read.s57CatalogRecordsSortedByPath())
        keys.push_back(record->key());
    EXPECT_EQ(keys, (std::vector<std::string>{"ZZ5CAT01.000", "ZZ5CAT01.001", "ZZ5CAT01.002", "ZZ5CAT02.000",
                                              "ZZ5CAT02.001"}));
    for (const char* key : {"ZZ5CAT01.000", "ZZ5CAT01.002"}) {
        const auto record = read.recordForKey(key);
        EXPECT_NEAR(record->westLongitude(), -2.0, 1e-5) << key;
        EXPECT_NEAR(record->eastLongitude(), -1.0, 1e-5) << key;
        EXPECT_NEAR(record->southLatitude(), 50.0, 1e-5) << key;
        EXPECT_NEAR(record->northLatitude(), 51.0, 1e-5) << key;
    }
    EXPECT_NEAR(read.recordForKey("ZZ5CAT02.001")->westLongitude(), 10.0, 1e-5);
    EXPECT_TRUE(read.recordForKey("ZZ5CAT01.000")->binaryPrimary());
    EXPECT_FALSE(read.recordForKey("ZZ5CAT01.001")->binaryPrimary());

    // The written catalogue loads as an exchange set whose cells take their updates.
    S57ChartsModel model;
    const auto chart = model.loadS57Catalog(path("CATALOG.031"));
    ASSERT_TRUE(chart);
    const auto one = chart->s57CatalogRecords()->recordForKey("ZZ5CAT01.000");
    ASSERT_TRUE(chart->load(one, &emptyLibrary(), &message)) << message;
    EXPECT_EQ(one->update(), "2");
}

TEST_F(CellFolder, NoCatalogueWithoutACellToList)
{
    writeBase("ZZ5BAD01", [] { S57CellBuilder::DataSet s; s.units = 2; return s; }());
    S57CatalogRecords written;
    std::string message;
    EXPECT_FALSE(written.save(path("CATALOG.031"), &message));
    EXPECT_NE(message.find("ZZ5BAD01.000"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(path("CATALOG.031")));
    EXPECT_FALSE(written.save(path("no-such-folder/CATALOG.031"), &message));

    // A catalogue that cannot be put in place leaves nothing behind, not even a temporary file.
    writeBase("ZZ5GOOD1");
    fs::create_directories(path("CATALOG.031/inside"));
    EXPECT_FALSE(written.save(path("CATALOG.031"), &message));
    EXPECT_TRUE(fs::is_directory(path("CATALOG.031/inside")));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder_))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"CATALOG.031", "ZZ5BAD01.000", "ZZ5GOOD1.000"}));
}

TEST_F(CellFolder, CatalogueOfEcdisChart1AgreesWithGdal)
{
    for (const auto& entry : fs::directory_iterator(data("ecdis-chart1/ENC_ROOT"))) {
        if (entry.path().extension() == ".000")
            fs::copy_file(entry.path(), folder_ / entry.path().filename());
    }
    S57CatalogRecords written;
    std::string message;
    ASSERT_TRUE(written.save(path("CATALOG.031"), &message)) << message;
    EXPECT_TRUE(message.empty()) << message;
    S57CatalogRecords read;
    ASSERT_TRUE(read.load(path("CATALOG.031")));
    ASSERT_EQ(read.count(), 14u);
    if (!ogrinfoPresent())
        GTEST_SKIP() << "ogrinfo missing";
    // GDAL does not open a CATALOG.031; it opens every cell the catalogue lists.
    for (const auto& record : read.s57CatalogRecordsSortedByPath()) {
        const std::optional<Bounds> gdal = gdalExtent(record->path());
        ASSERT_TRUE(gdal) << record->path();
        EXPECT_NEAR(record->westLongitude(), gdal->west, 2e-5) << record->key();
        EXPECT_NEAR(record->eastLongitude(), gdal->east, 2e-5) << record->key();
        EXPECT_NEAR(record->southLatitude(), gdal->south, 2e-5) << record->key();
        EXPECT_NEAR(record->northLatitude(), gdal->north, 2e-5) << record->key();
    }
}

} // namespace

} // namespace s57_chart_test
