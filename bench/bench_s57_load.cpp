// Loading and preparing S-57 cells as the chart library does (S57Chart::loadCell: the base cell
// and its updates read in sequence, readable objects made, look-up entries chosen from the shared
// presentation library, anchors, depth ranges, coverage and draw order), against the plain read
// of the same files into a cell (the reader alone, objects made) as the baseline, both in this
// run, one after the other.
//
// Cells: US1AK90M with its eight updates (tests/data), every cell of the ECDIS Chart 1 set
// (tests/data), and US4MD81M with three updates (../shared/testdata, when present).
//
// Reported per cell: "features", "read_ms_per_10k" and "load_ms_per_10k" (wall time per 10,000
// features of the loaded cell), and "ratio" = load / read: what preparation adds to reading.
//
// The second engine (engine/<cell>, base cells alone, as that engine reads no update): the whole
// file read into its object tree ("tree_ms") and converted into its record model (ISO8211toIHOS57,
// "convert_ms"), against the plain read of the same base cell above ("read_ms"), both in this
// run; "ratio" = (tree + convert) / read. "kept_bytes_per_mb": the heap a converted cell keeps
// (its model and the records its features and vectors keep) once the tree is gone, per MB of
// file, measured by glibc's mallinfo2. Goal: US4MD81M (3.6 MB) read and converted in under
// 0.5 s on a 2-core machine.
//
// memory/<cell> (the Maui harbour cell US5HA24M, US4MD81M): where a loaded cell's memory goes, stage
// by stage as the chart window meets it (see cellMemory below).

#include "BenchSmoke.h"

#include "charts/s52/S52Model.h"
#include "charts/s57/ISO8211Wrap.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57ObjectsModel.h"
#include "charts/s57/S57Paths.h"
#include "charts/s57/S57Vector.h"
#include "core/S57Controller.h"
#include "engine/data/ISO8211toIHOS57.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The base cell and its updates, as an exchange set's catalogue lists them.
std::shared_ptr<marlix::S57Chart> exchangeSet(const std::string& basePath)
{
    auto chart = marlix::S57Chart::s57Chart();
    auto base = std::make_shared<marlix::S57CatalogRecord>();
    base->setPath(basePath);
    base->setBinaryPrimary(true);
    chart->s57CatalogRecords()->addS57CatalogRecord(base);
    for (const std::string& update : marlix::S57Paths::updatePaths(basePath)) {
        auto record = std::make_shared<marlix::S57CatalogRecord>();
        record->setPath(update);
        chart->s57CatalogRecords()->addS57CatalogRecord(record);
    }
    return chart;
}

// The reader alone: every file in name order into one cell (the base cell alone without
// `updates`).
std::size_t readOnly(const std::string& basePath, bool updates = true)
{
    marlix::S57CatalogRecord base;
    base.setPath(basePath);
    marlix::S57ChartItems cell;
    cell.load(base, base);
    for (const std::string& update : updates ? marlix::S57Paths::updatePaths(basePath) : std::vector<std::string>{}) {
        marlix::S57CatalogRecord record;
        record.setPath(update);
        cell.load(base, record);
    }
    cell.linkObjects();
    return cell.s57Features().size();
}

std::size_t loadAndPrepare(const std::string& basePath)
{
    const auto chart = exchangeSet(basePath);
    const auto base = chart->s57CatalogRecords()->recordForKey(std::filesystem::path(basePath).filename().string());
    const auto cell = chart->loadCell(base, marlix::S52Model::s52());
    return cell ? cell->s57Features().size() : 0;
}

void loadCell(benchmark::State& state, const std::string& path)
{
    if (!std::filesystem::exists(path)) {
        state.SkipWithError((path + " is missing").c_str());
        return;
    }
    double readSeconds = 0, loadSeconds = 0;
    std::size_t features = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(readOnly(path));
        readSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        features = loadAndPrepare(path);
        loadSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (features == 0) {
        state.SkipWithError("the cell did not load");
        return;
    }
    const double per10k = 1e3 * 1e4 / static_cast<double>(features) / static_cast<double>(state.iterations());
    state.counters["features"] = static_cast<double>(features);
    state.counters["read_ms_per_10k"] = readSeconds * per10k;
    state.counters["load_ms_per_10k"] = loadSeconds * per10k;
    state.counters["ratio"] = loadSeconds / readSeconds;
}

// The second engine's read of a base cell: the object tree, then the record model.
void engineCell(benchmark::State& state, const std::string& path)
{
    if (!std::filesystem::exists(path)) {
        state.SkipWithError((path + " is missing").c_str());
        return;
    }
    double readSeconds = 0, treeSeconds = 0, convertSeconds = 0;
    double keptBytes = 0;
    std::size_t features = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(readOnly(path, false));
        readSeconds += std::chrono::duration<double>(Clock::now() - start).count();

        const std::size_t before = mallinfo2().uordblks;
        start = Clock::now();
        std::shared_ptr<marlix::ISOFile> tree = marlix::ISO8211Wrap::pathToISOFile(path);
        const Clock::time_point read = Clock::now();
        std::ostringstream log;
        std::shared_ptr<const marlix::IHOChart> chart =
            tree ? marlix::ISO8211toIHOS57::convertChartFrom(*tree, path, log) : nullptr;
        const Clock::time_point converted = Clock::now();
        treeSeconds += std::chrono::duration<double>(read - start).count();
        convertSeconds += std::chrono::duration<double>(converted - read).count();
        tree.reset();
        keptBytes = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(before);
        if (!chart) {
            state.SkipWithError(("the cell did not convert: " + log.str()).c_str());
            return;
        }
        features = chart->features().size();
    }
    const double iterations = static_cast<double>(state.iterations());
    const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["features"] = static_cast<double>(features);
    state.counters["file_mb"] = megabytes;
    state.counters["read_ms"] = 1e3 * readSeconds / iterations;
    state.counters["tree_ms"] = 1e3 * treeSeconds / iterations;
    state.counters["convert_ms"] = 1e3 * convertSeconds / iterations;
    state.counters["ratio"] = (treeSeconds + convertSeconds) / readSeconds;
    state.counters["kept_bytes_per_mb"] = keptBytes / megabytes;
}

// The heap in use, in every heap of the process and in blocks mapped on their own.
double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// What a loaded cell keeps, in heap bytes a cell (glibc's mallinfo2 over kCopies loads of the same
// cell, so a heap's slack spreads over them), stage by stage as the chart window meets it: the
// loaded and prepared cell ("cell_kb"), then every line and area outline at 1:50,000 with its spans
// ("outlines_kb", what a frame of the whole cell builds), the soundings' chart points
// ("soundings_kb"), and the overview's thinned copies at its sixteenth ("overview_kb"); then what
// letting the readable objects go gives back ("objects_dropped_kb", negative). Beside them, what
// the loaded cell's parts take by their own sizes: coordinates, soundings, vector and feature
// records, attributes ("..._kb"), read off the structures.
void cellMemory(benchmark::State& state, const std::string& path)
{
    if (!std::filesystem::exists(path)) {
        state.SkipWithError((path + " is missing").c_str());
        return;
    }
    // Two in the smoke pass: the same stages, a tenth of the sanitizer tree's minutes.
    const int kCopies = marlix::bench::measuredOrSmoke(10, 2);
    std::map<std::string, double> kb;
    for (auto _ : state) {
        kb.clear();
        malloc_trim(0);
        std::vector<std::shared_ptr<marlix::S57Chart>> sets;
        std::vector<std::shared_ptr<marlix::S57ChartItems>> cells;
        double before = heapBytes();
        for (int i = 0; i < kCopies; ++i) {
            sets.push_back(exchangeSet(path));
            const auto base =
                sets.back()->s57CatalogRecords()->recordForKey(std::filesystem::path(path).filename().string());
            cells.push_back(sets.back()->loadCell(base, marlix::S52Model::s52()));
            if (!cells.back()) {
                state.SkipWithError("the cell did not load");
                return;
            }
        }
        const auto stage = [&](const char* name) {
            const double now = heapBytes();
            kb[name] = (now - before) / kCopies / 1024.0;
            before = now;
        };
        stage("cell_kb");
        marlix::S57Controller view;
        view.setScale(50000);
        view.chartSize();
        const Clock::time_point outlinesStart = Clock::now();
        for (const auto& cell : cells)
            for (const auto& feature : cell->s57Features())
                if (feature->geometry() == marlix::S57Feature::area || feature->geometry() == marlix::S57Feature::line)
                    feature->edgeSpans(*cell, view);
        kb["outlines_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - outlinesStart).count() / kCopies;
        stage("outlines_kb");
        for (const auto& cell : cells)
            for (const auto& feature : cell->s57Features())
                for (const marlix::S57FeatureSpatial& spatial : feature->s57FeatureSpatials())
                    if (const marlix::S57Vector* vector = cell->s57VectorAt(spatial.key()); vector && vector->hasDepth())
                        feature->depthPoints(vector->s57Depths(), view);
        stage("soundings_kb");
        for (const auto& cell : cells)
            for (const auto& feature : cell->s57Features())
                if (feature->geometry() == marlix::S57Feature::area || feature->geometry() == marlix::S57Feature::line)
                    feature->scaledEdgePath(*cell, view, 1.0 / 16);
        stage("overview_kb");
        // What the readable objects hold, by letting them go (the catalogue records list the named ones).
        for (const auto& cell : cells) {
            for (const auto& feature : cell->s57Features())
                feature->setS57Object(nullptr);
            if (cell->s57CatalogRecord())
                cell->s57CatalogRecord()->removeAllS57Objects();
        }
        stage("objects_dropped_kb");

        // The parts of one cell by their own sizes.
        const marlix::S57ChartItems& cell = *cells.front();
        double coordinates = 0, soundings = 0, vectors = 0, features = 0, attributes = 0;
        for (const auto& [key, vector] : cell.s57Vectors()) {
            coordinates += double(vector->s57Coordinates().capacity() * sizeof(marlix::S57Coordinate));
            soundings += double(vector->s57Depths().capacity() * sizeof(marlix::S57Depth));
            vectors += double(sizeof(marlix::S57Vector) + vector->s57VectorPointers().capacity() * sizeof(marlix::S57VectorPointer));
        }
        for (const auto& feature : cell.s57Features()) {
            features += double(sizeof(marlix::S57Feature) + feature->s57FeatureSpatials().capacity() * sizeof(marlix::S57FeatureSpatial)
                               + feature->s57FeatureRecords().capacity() * sizeof(marlix::S57FeatureRecord));
            for (const marlix::S57FeatureAttribute& attribute : feature->s57FeatureAttributes())
                attributes += double(sizeof(attribute) + (attribute.stringValue().size() > 15 ? attribute.stringValue().capacity() + 1 : 0));
        }
        kb["coordinates_kb"] = coordinates / 1024;
        kb["soundings_part_kb"] = soundings / 1024;
        kb["vectors_kb"] = vectors / 1024;
        kb["features_kb"] = features / 1024;
        kb["attributes_kb"] = attributes / 1024;
        kb["features"] = double(cell.s57Features().size());
        kb["vector_records"] = double(cell.s57Vectors().size());
    }
    for (const auto& [name, value] : kb)
        state.counters[name] = value;
}

std::string testData(const std::string& relative) { return MARLIX_SOURCE_DIR "/tests/data/" + relative; }

// The shared test data: $MARLIX_SHARED_TESTDATA, else beside the checkout, else beside the folder
// that holds the checkouts of several branches.
std::string sharedData(const std::string& relative)
{
    if (const char* named = std::getenv("MARLIX_SHARED_TESTDATA"); named && *named)
        return std::string(named) + "/" + relative;
    const std::string beside = MARLIX_SHARED_TESTDATA;
    if (std::filesystem::exists(beside))
        return beside + "/" + relative;
    return std::string(MARLIX_SOURCE_DIR "/../../shared/testdata/") + relative;
}

} // namespace

int main(int argc, char** argv)
{
    // The presentation library and the vocabulary use Qt resources and strings.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    marlix::S57ObjectsModel::install();
    marlix::S52Model::s52();

    std::vector<std::string> cells{testData("s57/US1AK90M_ENC_ROOT/US1AK90M/US1AK90M.000"),
                                   sharedData("s57/US4MD81M/US4MD81M.000")};
    for (const auto& entry : std::filesystem::directory_iterator(testData("ecdis-chart1/ENC_ROOT"))) {
        if (entry.path().extension() == ".000")
            cells.push_back(entry.path().string());
    }
    std::sort(cells.begin() + 2, cells.end());
    for (const std::string& cell : cells) {
        benchmark::RegisterBenchmark(("load/" + std::filesystem::path(cell).stem().string()).c_str(),
                                     [cell](benchmark::State& state) { loadCell(state, cell); })
            ->Unit(benchmark::kMillisecond);
    }
    const std::string harbour = MARLIX_SOURCE_DIR "/resources/samples/maui/US5HA24M_ENC_ROOT/US5HA24M/US5HA24M.000";
    for (const std::string& cell : {harbour, cells[1]}) {
        benchmark::RegisterBenchmark(("memory/" + std::filesystem::path(cell).stem().string()).c_str(),
                                     [cell](benchmark::State& state) { cellMemory(state, cell); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    for (const std::string& cell : {cells[0], cells[1]}) {
        benchmark::RegisterBenchmark(("engine/" + std::filesystem::path(cell).stem().string()).c_str(),
                                     [cell](benchmark::State& state) { engineCell(state, cell); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
