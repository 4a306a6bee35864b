// Chart-service purchase rows into the account's subscriptions: Derovoz::updateWithCharts,
// which applies all rows in one transaction, against the baseline of a transaction per row
// (each row stored before the next is looked at, as the account sync did before), in the same
// run. Each run starts from an account without subscriptions, so every row adds one and, per
// row, every transaction wrote the account's whole document (it holds its subscriptions): the
// first cycle after a purchase list arrives.
//
// A third case applies 500 rows that the account already holds unchanged, as the later cycles
// of the download wait do: nothing is written.
//
// Goal: 500 rows in under 1 s, so a 20-s download-wait cycle spends little of its time here.
// Both sides write with SQLite's defaults (rollback journal, synchronous FULL): the per-row
// side pays one commit per row.
//
// The longest main-thread gap (BenchWatchdog.h) of the sync path as the program runs it, with
// the account window open and painted: 50 and 500 new rows and 500 unchanged, against the same
// work done in one main-thread task; and the window's automatic-download switch clicked alone
// and while 500 new rows are written. Goal: under 50 ms each.
//
// Recorded on the shared VM (load about 21, same run): 500 rows a transaction each 28.4 s
// before the date memo of the packing and the linear compact JSON writer, 19.7 s after.

#include "BenchRatio.h"
#include "BenchSmoke.h"
#include "BenchWatchdog.h"

#include "account/BackendClient.h"
#include "account/BackendReply.h"
#include "account/Derovoz.h"
#include "account/KelvaraViewController.h"
#include "account/Sailor.h"
#include "account/SubscriptionFooter.h"
#include "account/SubscriptionListModel.h"
#include "account/Toggle.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "store/persist/Basket.h"
#include "store/persist/DomainClass.h"
#include "store/persist/SQLitePersist.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QTemporaryDir>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

struct Store {
    std::shared_ptr<marlix::Basket> basket;
    std::shared_ptr<marlix::Sailor> account;
};

Store& store()
{
    static Store* made = [] {
        marlix::Derovoz::registerClasses();
        auto* s = new Store;
        s->basket = marlix::Basket::make(std::make_unique<marlix::SQLitePersist>("BenchAccount", folder().path()));
        marlix::Loom::install(s->basket, {QStringLiteral("Marlix")});
        s->basket->transaction([&] {
            s->account = s->basket->create<marlix::Sailor>();
            s->account->setAccountStatusToken(QStringLiteral("has"));
        });
        s->basket->writeMemory(QStringLiteral("sailor.iden"), *s->account->iden());
        return s;
    }();
    return *made;
}

QList<QJsonObject> rows(int count)
{
    QList<QJsonObject> made;
    for (int i = 0; i < count; ++i) {
        const QString sku = QStringLiteral("US5MA%1").arg(i, 4, 10, QLatin1Char('0'));
        made.append({{"PRODUCT_SKU", sku},
                     {"PRODUCT_DISPLAY", QStringLiteral("Boston Harbor chart %1 - ").arg(i) + sku},
                     {"PRODUCT_PATH", QStringLiteral("/charts/") + sku},
                     {"CHART_FILE", sku + QStringLiteral(".zip")},
                     {"STATUS", "P"},
                     {"S3_URL", QStringLiteral("https://charts.example.org/") + sku + QStringLiteral(".zip")},
                     {"PROVISIONED_DATE", "2024-01-02"},
                     {"LAST_UPDATE", "2024-05-01"},
                     {"BEGIN_DATE", "2024-01-01"},
                     {"END_DATE", "2025-01-01"}});
    }
    return made;
}

void emptyAccount(Store& s)
{
    s.basket->transaction([&] { s.account->setSubscriptions({}); });
}

void BM_RowPerTransaction(benchmark::State& state)
{
    Store& s = store();
    const QList<QJsonObject> list = rows(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        emptyAccount(s);
        state.ResumeTiming();
        for (const QJsonObject& row : list)
            s.basket->transaction([&] {
                marlix::Derovoz::updateSubscription(s.account, row.value("PRODUCT_SKU").toString(), row);
            });
    }
    if (s.account->subscriptions().size() != size_t(list.size()))
        state.SkipWithError("the rows did not all become subscriptions");
    state.counters["rows"] = double(list.size());
}

void BM_UpdateWithCharts(benchmark::State& state)
{
    Store& s = store();
    const QList<QJsonObject> list = rows(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        emptyAccount(s);
        state.ResumeTiming();
        marlix::Derovoz::updateWithCharts(list);
    }
    if (s.account->subscriptions().size() != size_t(list.size()))
        state.SkipWithError("the rows did not all become subscriptions");
    state.counters["rows"] = double(list.size());
}

// A later cycle of the download wait: the same rows again, nothing changed, nothing written.
void BM_UpdateWithChartsUnchanged(benchmark::State& state)
{
    Store& s = store();
    const QList<QJsonObject> list = rows(int(state.range(0)));
    emptyAccount(s);
    marlix::Derovoz::updateWithCharts(list);
    for (auto _ : state)
        marlix::Derovoz::updateWithCharts(list);
    state.counters["rows"] = double(list.size());
}

// The sync path as the program runs it, from the backend's answer on: each page's reply is read
// on the main thread (Qt's finished signal), its rows parsed on the client's queue "backend",
// then applied to the account there, with the account window open (its table follows the
// account's additions) and the loop painting it. The network itself is left out: the pages are
// the bytes the service sends. The baseline does the same work in the main thread's one task.
std::vector<QByteArray> pages(const QList<QJsonObject>& list)
{
    std::vector<QByteArray> made;
    for (qsizetype at = 0; at == 0 || at < list.size(); at += marlix::BackendClient::kPageSize) {
        QJsonArray page;
        for (qsizetype i = at; i < std::min(list.size(), at + qsizetype(marlix::BackendClient::kPageSize)); ++i)
            page.append(list[i]);
        made.push_back(QJsonDocument(page).toJson(QJsonDocument::Compact));
    }
    return made;
}

marlix::KelvaraViewController& accountWindow()
{
    static auto* controller = [] {
        store();
        auto* made = new marlix::KelvaraViewController;
        made->view()->resize(900, 1000);
        made->view()->show();
        made->reloadData();
        return made;
    }();
    return *controller;
}

std::map<std::string, double> gaps;

// A click on the account window's automatic-download switch.
void flipAutoDownload(marlix::KelvaraViewController& window)
{
    window.subscriptionFooter()->autoDownloadToggle()->toggle()->click();
}

enum class During { nothing, aSwitch };

void syncGap(benchmark::State& state, const char* name, bool onTheMainThread, bool unchanged,
             During during = During::nothing)
{
    Store& s = store();
    marlix::KelvaraViewController& window = accountWindow();
    const QList<QJsonObject> list = rows(int(state.range(0)));
    const std::vector<QByteArray> replies = pages(list);
    marlix::SerialQueue backend("backend");
    if (unchanged) {
        emptyAccount(s);
        marlix::Derovoz::updateWithCharts(list);
    }
    double worst = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!unchanged)
            emptyAccount(s);
        window.reloadData();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        std::atomic<bool> applied{false};
        auto apply = [&](const std::shared_ptr<QList<QJsonObject>>& taken) {
            // The user turns the automatic downloads over in the window as the rows are applied:
            // the switch is a store transaction of its own, behind the sync's or before it.
            if (during == During::aSwitch)
                marlix::MainQueue::async([&window] { flipAutoDownload(window); });
            marlix::Derovoz::updateWithCharts(*taken);
            applied = true;
        };
        const auto start = [&] {
            auto taken = std::make_shared<QList<QJsonObject>>();
            for (const QByteArray& page : replies) {
                const QByteArray body = page; // the reply's readAll
                auto parse = [taken, body] {
                    marlix::BackendFault why;
                    if (const auto got = marlix::BackendReply::rows(body, &why))
                        taken->append(*got);
                };
                if (onTheMainThread)
                    parse();
                else
                    (void)backend.async(parse);
            }
            if (onTheMainThread)
                apply(taken);
            else
                (void)backend.async([&apply, taken] { apply(taken); });
        };
        // Until the window's table shows every row: its reload is part of the path.
        const auto shown = [&] { return applied.load() && window.model()->rowCount() == list.size(); };
        worst = std::max(worst, marlix::bench::longestMainThreadGap(start, shown));
    }
    if (s.account->subscriptions().size() != size_t(list.size()) || window.model()->rowCount() != list.size())
        state.SkipWithError("the rows did not all become subscriptions in the window");
    state.counters["longest_gap_ms"] = worst;
    gaps[std::string(name) + "/" + std::to_string(state.range(0))] = worst;
}

void BM_SyncGapOnTheMainThread(benchmark::State& state) { syncGap(state, "all on the main thread", true, false); }
void BM_SyncGap(benchmark::State& state) { syncGap(state, "new rows", false, false); }
void BM_SyncGapUnchanged(benchmark::State& state) { syncGap(state, "unchanged rows", false, true); }
void BM_SyncGapWithASwitch(benchmark::State& state)
{
    syncGap(state, "new rows, the window's switch meanwhile", false, false, During::aSwitch);
}
// The window's switch alone, with the rows already held: its transaction writes the account's
// document. Done once the account holds the switch's state.
void BM_SwitchGap(benchmark::State& state)
{
    Store& s = store();
    marlix::KelvaraViewController& window = accountWindow();
    const QList<QJsonObject> list = rows(int(state.range(0)));
    emptyAccount(s);
    marlix::Derovoz::updateWithCharts(list);
    double worst = 0.0;
    for (auto _ : state) {
        const bool wanted = !s.account->autoOn();
        worst = std::max(worst, marlix::bench::longestMainThreadGap([&] { flipAutoDownload(window); },
                                                                    [&] { return s.account->autoOn() == wanted; }));
    }
    state.counters["longest_gap_ms"] = worst;
    gaps["the window's switch, rows held/" + std::to_string(state.range(0))] = worst;
}

// The ratio's sizes. The smoke pass compares 50 rows only: the baseline's 500 commits, each
// synced to the disc, took twenty minutes beside a loaded machine's other writers.
const std::vector<int64_t> kRatioRows =
    marlix::bench::smokePass() ? std::vector<int64_t>{50} : std::vector<int64_t>{50, 500};

BENCHMARK(BM_RowPerTransaction)->ArgsProduct({kRatioRows})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpdateWithCharts)->ArgsProduct({kRatioRows})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpdateWithChartsUnchanged)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SyncGapOnTheMainThread)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SyncGap)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SyncGapUnchanged)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SyncGapWithASwitch)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SwitchGap)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    for (const int64_t rows : kRatioRows) {
        const std::string size = std::to_string(rows);
        marlix::bench::printRatio(reporter, "BM_RowPerTransaction/" + size + "/real_time",
                                  "BM_UpdateWithCharts/" + size + "/real_time", "purchase rows", size + " rows",
                                  "a transaction per row / updateWithCharts");
    }
    for (const char* name : {"BM_UpdateWithCharts/500/real_time", "BM_UpdateWithChartsUnchanged/500/real_time"}) {
        const auto per = reporter.times.find(name);
        if (per != reporter.times.end())
            std::printf("goal 500 rows under 1000 ms, %s: %.1f ms, %s\n", name, per->second,
                        per->second < 1000.0 ? "met" : "missed");
    }
    for (const auto& [name, gap] : gaps)
        std::printf("longest main-thread gap %s: %.1f ms (goal under 50 ms: %s)\n", name.c_str(), gap,
                    gap < 50.0 ? "met" : "missed");
    std::printf("recorded 500 rows a transaction each: 28.4 s before the packing's date memo and the "
                "linear compact JSON, 19.7 s after (shared VM, load about 21)\n");
    return 0;
}
