#pragma once
// The start-up task graph of the chart account and the second chart engine: one `Pond` whose
// nine steps bring the engine and the store up, check the network and the account, show the
// account window while the user has not decided, sync the account, refresh the NOAA districts
// and finally wait for and download the account's chart packages.
//
//   #  step                          ready when                                task
//   1  "start"                       always                                    folders, font, engine, backend client, NOAA seed
//   2  "ping"                        "start" succeeded                         HEAD on the chart service's web site
//   3  "isCustomerConnected"         always                                    account, customer id and status has
//   4  "isAskOn"                     always                                    no account, or status ask
//   5  "showKelvaraAccount"          "isAskOn" succeeded                       Derovoz::kelvaraAccountAsk
//   6  "dataIsStale"                 "isCustomerConnected" succeeded           Nimbrel::syncAccount: stale
//   7  "autoOn"                      "dataIsStale" finished                    the account's autoOn
//   8  "updateNOAACharts"            "ping" succeeded                          Nimbrel::fetchNOAACharts
//   9  "updateWaitAndDownloadCharts" "updateNOAACharts" finished, and          Derovoz::waitAndDownloadCharts
//                                    "isCustomerConnected" not succeeded or
//                                    "autoOn" succeeded
//
// The table's order is the order of the pond's list, and so the order ready steps launch in:
// at a launch "start", "isCustomerConnected" and "isAskOn" run on the main queue in that order,
// so the account steps see the account document that "start" made or found. "start" waits for
// the engine's start, the keyring and the write of the NOAA seed (queued on the store), the
// main queue going on meanwhile: a step whose payload comes up then runs once "start" has done
// its work.
//
// A run is under way from `start` until no step is running; a `start` meanwhile does nothing.
// A report of a step from an earlier run (the download wait may report again and again) is
// dropped, so it never settles a step of the run that follows. The download step may report
// more than once within its own run: each report sets its state again and prints the report.
//
// Threads: the tasks start on the main queue; the account look-ups of steps 3, 4, 7 and 9 run
// on the worker "Account steps" (each read of the store would otherwise wait on the main
// thread), step 9's wait then starts on the main queue. Completions come from any thread (the
// backend client's queue, the look-ups, the download wait) and are handled on the pond's queue.

#include "account/BackendClient.h"
#include "account/BackendConfig.h"
#include "store/runtime/Pond.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace marlix {

class SyncPond : public Pond {
public:
    // The task of the download step: `complete` runs on each of its reports.
    using Download = std::function<void(std::function<void()> complete)>;

    // The application font, a resource of the program.
    static constexpr const char* kFontResource = "Kodchasan-Regular";
    static constexpr const char* kFontType = "ttf";

    // The one graph of the process, made on first use; never destroyed.
    static std::shared_ptr<SyncPond> shared();
    // A graph of one's own (tests).
    static std::shared_ptr<SyncPond> make();

    // The steps, made on first use (the constructor makes them in the table's order). The
    // step "start" is `startPebble`: `start` is the pond's run start.
    PebbleRef startPebble();
    PebbleRef isCustomerConnected();
    PebbleRef isAskOn();
    PebbleRef showKelvaraAccount();
    PebbleRef ping();
    PebbleRef dataIsStale();
    PebbleRef autoOn();
    PebbleRef updateWaitAndDownloadCharts();
    PebbleRef updateNOAACharts();

    // Starts a run unless one is under way. Main thread.
    void start() override;
    // A run started and not settled yet.
    bool underway() const { return underway_.load(); }

    // The second chart engine's start (the engine's floor is not reachable from here): set by
    // the composition root before the first launch, run by "start" once per process, since the
    // engine and its store open once. It may do its work off the main thread and calls
    // `started` on the main thread once the engine is up; "start" goes on from there (the steps
    // launched meanwhile wait as for the rest of "start"). None: "start" starts no engine.
    using EngineStart = std::function<void(std::function<void()> started)>;
    static void setEngineStart(EngineStart engineStart);

    // Where the backend client's configuration comes from; by default the settings and the
    // secret store (BackendConfig::fromSettings). Set before a run (tests: the stand-in's).
    void setBackendConfig(std::function<BackendConfig()> config);
    // The download step's task; by default Derovoz::waitAndDownloadCharts. Set before a run
    // (tests watch the step through it).
    void setDownload(Download download);

    // Registers `file` as an application font: nothing when it does not exist; "Error
    // registering font: <file>" on standard output when it is refused. True when registered.
    static bool registerFont(const QString& file);
    // The ping's answer as the step reports it: true for status 200 only; otherwise
    // "Ping Error [<why>]" (no status), "Ping Response [<status>]" or "Ping Response is null"
    // (neither a status nor a fault) on standard output and false.
    static bool pingOutcome(const BackendClient::Response& response);

protected:
    SyncPond();
    void finishIfSettled() override;

private:
    // The step in `slot`, made on first use: its payload runs `task` with a completion that is
    // dropped once another run has started.
    PebbleRef made(PebbleRef& slot, const char* name, std::function<void(Pebble::Completion)> task);
    void runStart(const Pebble::Completion& done);
    void runPing(const Pebble::Completion& done);

    // Declared in the order of the graph's properties; made in the order of the table.
    PebbleRef start_;
    PebbleRef isCustomerConnected_;
    PebbleRef isAskOn_;
    PebbleRef showKelvaraAccount_;
    PebbleRef ping_;
    PebbleRef dataIsStale_;
    PebbleRef autoOn_;
    PebbleRef updateWaitAndDownloadCharts_;
    PebbleRef updateNOAACharts_;

    std::atomic<bool> underway_{false};
    // The number of the current run; a completion carries the number of the run it was made in.
    std::atomic<quint64> run_{0};
    // Main thread. While "start" works (the engine start, the keyring's answer, the seed's
    // write, a replaced client's queue), the steps launched with it wait here until it has
    // done its work, so the account steps see the account it made and the districts it wrote.
    bool starting_ = false;
    std::vector<std::function<void()>> deferred_;
    std::atomic<bool> engineStarted_{false};
    std::atomic<bool> fontRegistered_{false};
    // Main thread (set before a run, read by the tasks).
    std::function<BackendConfig()> backendConfig_;
    Download download_;
};

} // namespace marlix
