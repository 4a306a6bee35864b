// Basket transactions that change 1, 100 and 1,000 anchors, against the store writing the same
// packed documents directly in one store transaction, in the same run: the ratio is the cost
// of the basket's settle passes, packing and bookkeeping on top of the store's write.
//
// Both sides write with SQLite's defaults (rollback journal, synchronous FULL), so a small
// transaction is dominated by the commit's wait for the disk and its ratio stays near 1; the
// 1,000-anchor ratio shows the basket's own cost.

#include "BenchRatio.h"

#include "store/persist/Basket.h"
#include "store/persist/DomainClass.h"
#include "store/persist/SQLitePersist.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A chart-library-sized anchor: a few texts and numbers.
class BenchChart : public marlix::Anchor {
public:
    static constexpr const char* kQualifiedName = "Marlix.BenchChart";
    QString qualifiedClassName() const override { return QString::fromLatin1(kQualifiedName); }
    const std::optional<QString>& name() const { return name_; }
    void setName(std::optional<QString> v) { change("name", name_, std::move(v)); }
    const std::optional<QString>& path() const { return path_; }
    void setPath(std::optional<QString> v) { change("path", path_, std::move(v)); }
    qint64 edition() const { return edition_; }
    void setEdition(qint64 v) { change("edition", edition_, v); }
    double scale() const { return scale_; }
    void setScale(double v) { change("scale", scale_, v); }

private:
    std::optional<QString> name_;
    std::optional<QString> path_;
    qint64 edition_ = 0;
    double scale_ = 0;
};

constexpr int kMostAnchors = 1000;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

struct Side {
    std::shared_ptr<marlix::Basket> basket;
    std::vector<std::shared_ptr<BenchChart>> charts;
};

// A basket with kMostAnchors stored charts.
Side& side()
{
    static Side* made = [] {
        marlix::DomainRegistry& registry = marlix::DomainRegistry::shared();
        marlix::DomainClass chart(BenchChart::kQualifiedName, marlix::Anchor::kQualifiedName, [] { return std::make_shared<BenchChart>(); });
        chart.persisted({"name", "path", "edition", "scale"})
            .property<BenchChart>("name", &BenchChart::name, &BenchChart::setName)
            .property<BenchChart>("path", &BenchChart::path, &BenchChart::setPath)
            .property<BenchChart>("edition", &BenchChart::edition, &BenchChart::setEdition)
            .property<BenchChart>("scale", &BenchChart::scale, &BenchChart::setScale);
        registry.add(std::move(chart));
        auto* s = new Side;
        s->basket = marlix::Basket::make(std::make_unique<marlix::SQLitePersist>("BenchBasket", folder().path()));
        s->basket->transaction([&] {
            for (int i = 0; i < kMostAnchors; ++i) {
                auto chart = s->basket->create<BenchChart>();
                chart->setName(QStringLiteral("Chart number %1").arg(i));
                chart->setPath(QStringLiteral("/charts/ENC_ROOT/US5MA1%1/US5MA1%1.000").arg(i));
                chart->setScale(20000.0 + i);
                s->charts.push_back(chart);
            }
        });
        return s;
    }();
    return *made;
}

void BM_Basket(benchmark::State& state)
{
    Side& s = side();
    const int count = int(state.range(0));
    for (auto _ : state) {
        s.basket->transaction([&] {
            for (int i = 0; i < count; ++i)
                s.charts[size_t(i)]->setEdition(s.charts[size_t(i)]->edition() + 1);
        });
    }
    state.counters["anchors"] = count;
}

void BM_Direct(benchmark::State& state)
{
    Side& s = side();
    static auto* store = new marlix::SQLitePersist("BenchDirect", folder().path());
    const int count = int(state.range(0));
    std::vector<std::pair<QString, QJsonObject>> documents;
    for (int i = 0; i < count; ++i)
        documents.emplace_back(*s.charts[size_t(i)]->iden(), s.charts[size_t(i)]->pack());
    for (auto _ : state) {
        const bool committed = store->transaction([&] {
            for (const auto& [iden, document] : documents)
                store->insertDocument(iden, document);
            return true;
        });
        if (!committed)
            state.SkipWithError("transaction did not commit");
    }
    state.counters["anchors"] = count;
}

BENCHMARK(BM_Basket)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Direct)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    for (const char* size : {"1", "100", "1000"})
        marlix::bench::printRatio(reporter, std::string("BM_Basket/") + size + "/real_time",
                                  std::string("BM_Direct/") + size + "/real_time", "basket transaction",
                                  std::string(size) + " anchors", "basket / store writing the packed documents");
    return 0;
}
