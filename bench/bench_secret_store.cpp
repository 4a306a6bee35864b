// The secret store at start-up with a keyring that is slow to answer (each call 250 ms; a
// desktop without a secret service waits D-Bus's 25 s per call), timed by an event-loop
// watchdog: the longest time the main thread was kept from its loop while the customer id and
// both keys are read.
//   BM_ReadOnTheMainThread   the baseline: the three reads made on the main thread;
//   BM_Prefetched            PrefetchedSecretStore: read once on its own thread, the answer
//                            reported to the loop (whenAnswered).
// Goal: the longest main-thread gap under 50 ms whatever the keyring does.

#include "BenchRatio.h"
#include "BenchWatchdog.h"

#include "account/PrefetchedSecretStore.h"
#include "account/SecretStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

namespace {

using namespace marlix;

// Answers every read after 250 ms (a locked or busy keyring).
class SlowKeyring : public SecretStore {
public:
    std::optional<QString> read(const QString& name, QString*) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        return name;
    }
    bool write(const QString&, const QString&, QString*) override { return true; }
    bool remove(const QString&, QString*) override { return true; }
};

std::map<bool, double> gaps; // by prefetched or not

void BM_ReadOnTheMainThread(benchmark::State& state)
{
    double worst = 0.0;
    for (auto _ : state) {
        auto keyring = std::make_shared<SlowKeyring>();
        bool done = false;
        worst = std::max(worst, bench::longestMainThreadGap(
                                    [&] {
                                        for (const char* name : {SecretStore::kCustomerObjectId,
                                                                 SecretStore::kClientApiKey, SecretStore::kRestApiKey})
                                            (void)keyring->read(QString::fromLatin1(name), nullptr);
                                        done = true;
                                    },
                                    [&] { return done; }));
    }
    state.counters["longest_gap_ms"] = worst;
    gaps[false] = worst;
}

void BM_Prefetched(benchmark::State& state)
{
    double worst = 0.0;
    for (auto _ : state) {
        auto store = std::make_shared<PrefetchedSecretStore>(std::make_shared<SlowKeyring>());
        bool done = false;
        worst = std::max(worst, bench::longestMainThreadGap([&] { store->whenAnswered([&] { done = true; }); },
                                                            [&] { return done; }));
        if (!store->read(QString::fromLatin1(SecretStore::kCustomerObjectId)))
            state.SkipWithError("the id was not read");
    }
    state.counters["longest_gap_ms"] = worst;
    gaps[true] = worst;
}

BENCHMARK(BM_ReadOnTheMainThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Prefetched)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    if (gaps.count(false) && gaps.count(true))
        std::printf("secret store at start, keyring answering in 250 ms a call: longest main-thread gap %.1f ms "
                    "prefetched (goal under 50 ms: %s), %.1f ms reading on the main thread\n",
                    gaps[true], gaps[true] < 50.0 ? "met" : "missed", gaps[false]);
    return 0;
}
