// The chart library's choice of cells over a large library: the candidate queries over 5,000
// synthetic catalogue records, against a plain walk of the same records that only reads each
// outline's bounds (the least any scan must do); and the time from a change of the visible
// area to the first cell read by the loading thread's pass, against the two queries that pass
// asks first. Ratios are reported as counters ("x_baseline").

#include "library/ChartManagerController.h"
#include "library/ChartManagerModel.h"
#include "library/OldCatalog.h"

#include "tests/library/manager/LibraryFakes.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

using namespace marlix;

// The fake S-57 model, noting when the first cell of a pass is read.
class TimedModel : public test::FakeS57Model {
public:
    std::optional<std::chrono::steady_clock::time_point> firstRead;
    bool load(S57Chart& chart, const QString& path, const std::shared_ptr<S57CatalogRecord>& record) override
    {
        if (!firstRead)
            firstRead = std::chrono::steady_clock::now();
        return test::FakeS57Model::load(chart, path, record);
    }
};

// 50 exchange sets of 100 cells: a 100 x 50 grid of 0.1-degree cells, every tenth an approach
// cell over 4 x 4 of them.
struct Library {
    Library()
    {
        projection = test::makeProjection(50000);
        model = std::make_unique<ChartManagerModel>(dir.filePath("charts.plist"));
        controller.setModel(model.get());
        controller.setS57Model(&s57);
        controller.setS57Controller(projection.get());
        controller.setClock(&clock);
        controller.setScrollView(&view);
        for (int set = 0; set < 50; ++set) {
            std::vector<std::shared_ptr<S57CatalogRecord>> records;
            for (int i = 0; i < 100; ++i) {
                const double w = -10.0 + i * 0.1, s = 10.0 + set * 0.1;
                const bool approach = i % 10 == 0;
                const std::string name = (approach ? "AA4" : "AA5") + std::to_string(set * 100 + i);
                records.push_back(test::makeRecord(*projection, name, w, s, w + (approach ? 0.4 : 0.1), s + (approach ? 0.4 : 0.1)));
            }
            auto& fakeSet = s57.addSet(std::move(records));
            auto catalog = OldCatalog::catalog();
            catalog->setPath(dir.filePath(QString("set%1/CATALOG.031").arg(set)));
            catalog->setS57Chart(fakeSet.chart);
            model->addCatalog(catalog);
        }
    }
    QRectF area(double w, double s) const { return test::chartRect(*projection, w, s, w + 0.15, s + 0.12); }
    void unloadAll()
    {
        for (auto& set : s57.sets) {
            for (auto& r : set.records)
                r->setLoaded(false);
            set.cells.clear();
        }
        s57.buildOrder();
        s57.loads.clear();
    }

    QTemporaryDir dir;
    std::unique_ptr<S57Controller> projection;
    std::unique_ptr<ChartManagerModel> model;
    TimedModel s57;
    test::FakeView view;
    test::ManualClock clock;
    ChartManagerController controller;
};

Library& library()
{
    static Library* l = new Library;
    return *l;
}

std::size_t baselineScan(Library& l, const QRectF& r)
{
    std::size_t hits = 0;
    for (const auto& set : l.s57.s57Charts())
        for (const auto& record : l.s57.s57CatalogRecords(*set))
            if (const QPainterPath* extent = record->extentOnChart(); extent && extent->boundingRect().intersects(r))
                ++hits;
    return hits;
}

void BM_BoundsScanBaseline(benchmark::State& state)
{
    Library& l = library();
    const QRectF r = l.area(-7.03, 12.02);
    for (auto _ : state)
        benchmark::DoNotOptimize(baselineScan(l, r));
}
BENCHMARK(BM_BoundsScanBaseline);

void BM_CandidateQuery(benchmark::State& state)
{
    Library& l = library();
    const QRectF r = l.area(-7.03, 12.02);
    const int mode = static_cast<int>(state.range(0));
    const int rounds = 20;
    const auto b0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        benchmark::DoNotOptimize(baselineScan(l, r));
    const double base = std::chrono::duration<double>(std::chrono::steady_clock::now() - b0).count() / rounds;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(l.controller.s57CatalogRecordForRect(r, mode));
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                        double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["x_baseline"] = each / base;
    state.SetLabel("5000 records");
}
BENCHMARK(BM_CandidateQuery)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// From a change of the visible area to the first cell read: one turn of the loading thread's
// loop, timed up to that read (the fake read itself does no work). The baseline is the two
// queries the pass asks first.
void BM_AreaChangeToFirstCell(benchmark::State& state)
{
    Library& l = library();
    int step = 0;
    double queries = 0, first = 0;
    for (auto _ : state) {
        l.unloadAll();
        const QRectF r = l.area(-9.5 + (step % 40) * 0.2, 10.5 + (step % 20) * 0.2);
        ++step;
        const auto q0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(l.controller.loadedS57CatalogRecordContainedInRect(r));
        benchmark::DoNotOptimize(l.controller.s57CatalogRecordForRect(r, 2));
        queries += std::chrono::duration<double>(std::chrono::steady_clock::now() - q0).count();

        l.view.rect = r;
        l.s57.firstRead.reset();
        const auto t0 = std::chrono::steady_clock::now();
        l.controller.loadingCycle();
        const double d = l.s57.firstRead ? std::chrono::duration<double>(*l.s57.firstRead - t0).count() : 0.0;
        first += d;
        state.SetIterationTime(d);
    }
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["x_baseline"] = queries > 0 ? first / queries : 0.0;
    state.counters["cells_per_pass"] = double(l.s57.loads.size());
    (void)n;
}
BENCHMARK(BM_AreaChangeToFirstCell)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
