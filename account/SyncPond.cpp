#include "account/SyncPond.h"

#include "account/Derovoz.h"
#include "account/NOAAChart.h"
#include "account/Nimbrel.h"
#include "account/Sailor.h"
#include "account/SecretStore.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "platform/StartupTrace.h"

#include <QFileInfo>
#include <QFontDatabase>

#include <mutex>
#include <utility>
#include <vector>

namespace marlix {

namespace {

const std::string kStarting = "\n[ Pond Starting ] " + std::string(36, '=');

std::mutex& engineMutex()
{
    static std::mutex mutex;
    return mutex;
}

SyncPond::EngineStart& engineStart()
{
    static SyncPond::EngineStart start;
    return start;
}

// The account steps' look-ups read the store: here, off the main thread, where each one waited
// for the store's queue and served whatever else was queued meanwhile. A completion may come
// from any thread.
void lookUp(std::function<void()> task)
{
    static auto* queue = new SerialQueue("Account steps");  // lives until the process ends
    // Refused only while the program quits: no step matters then.
    queue->async(std::move(task));
}

bool succeeded(const Pond::PebbleRef& p) { return p->isSucceeded(); }
bool finished(const Pond::PebbleRef& p) { return p->isFinished(); }

} // namespace

std::shared_ptr<SyncPond> SyncPond::make() { return std::shared_ptr<SyncPond>(new SyncPond); }

std::shared_ptr<SyncPond> SyncPond::shared()
{
    // Never destroyed: a task or a late report may still reach it while the process ends.
    static auto* one = new std::shared_ptr<SyncPond>(make());
    return *one;
}

SyncPond::SyncPond()
{
    // The table's order, which is the order of the list and of every launch.
    startPebble()->setReady([] { return true; });
    ping()->setReady([this] { return succeeded(startPebble()); });
    isCustomerConnected()->setReady([] { return true; });
    isAskOn()->setReady([] { return true; });
    showKelvaraAccount()->setReady([this] { return succeeded(isAskOn()); });
    dataIsStale()->setReady([this] { return succeeded(isCustomerConnected()); });
    autoOn()->setReady([this] { return finished(dataIsStale()); });
    updateNOAACharts()->setReady([this] { return succeeded(ping()); });
    updateWaitAndDownloadCharts()->setReady([this] {
        return finished(updateNOAACharts()) && (!succeeded(isCustomerConnected()) || succeeded(autoOn()));
    });
}

SyncPond::PebbleRef SyncPond::made(PebbleRef& slot, const char* name, std::function<void(Pebble::Completion)> task)
{
    if (slot)
        return slot;
    // The slot is a member: its address stays while the pond lives, and the pebble is in it
    // before any payload runs.
    PebbleRef* where = &slot;
    slot = addPebble(name, [this, where, task = std::move(task)](const Pebble::Completion&) {
        // Runs on the main queue while the run that launched it is under way: run_ is that
        // run's number. The pond's own completion is not used: a report is checked against
        // the current run on the pond's queue, where run_ changes, and dropped when stale.
        const quint64 run = run_.load();
        auto self = std::static_pointer_cast<SyncPond>(shared_from_this());
        const PebbleRef pebble = *where;
        Pebble::Completion done = [self, pebble, run](bool ok) {
            self->queue().async([self, pebble, run, ok] {
                if (self->run_.load() == run)
                    self->finish(pebble, ok);
            });
        };
        if (pebble == start_ || !starting_)
            return task(done);
        deferred_.push_back([task, done] { task(done); });
    });
    return slot;
}

SyncPond::PebbleRef SyncPond::startPebble()
{
    return made(start_, "start", [this](const Pebble::Completion& done) { runStart(done); });
}

SyncPond::PebbleRef SyncPond::isCustomerConnected()
{
    return made(isCustomerConnected_, "isCustomerConnected", [](const Pebble::Completion& done) {
        lookUp([done] {
            const auto account = Derovoz::sailor();
            done(account && Derovoz::hasCustomerObjectId() && account->accountStatus() == Sailor::AccountStatus::has);
        });
    });
}

SyncPond::PebbleRef SyncPond::isAskOn()
{
    return made(isAskOn_, "isAskOn", [](const Pebble::Completion& done) {
        lookUp([done] {
            const auto account = Derovoz::sailor();
            const bool ask = !account || account->accountStatus() == Sailor::AccountStatus::ask;
            // Not offered this start: said at once (else when the window shows).
            if (!ask)
                StartupTrace::mark("account not offered");
            done(ask);
        });
    });
}

SyncPond::PebbleRef SyncPond::showKelvaraAccount()
{
    return made(showKelvaraAccount_, "showKelvaraAccount", [](const Pebble::Completion& done) {
        // Settled once the window is up, as when it was shown in this turn.
        Derovoz::kelvaraAccountAsk([done](bool) { done(true); });
    });
}

SyncPond::PebbleRef SyncPond::ping()
{
    return made(ping_, "ping", [this](const Pebble::Completion& done) { runPing(done); });
}

SyncPond::PebbleRef SyncPond::dataIsStale()
{
    return made(dataIsStale_, "dataIsStale", [](const Pebble::Completion& done) {
        Nimbrel::syncAccount([done](bool stale) { done(stale); },
                             [done](const QString& why) {
                                 qCInfo(lcAccount).noquote() << "start-up: the account sync failed:" << why;
                                 done(false);
                             });
    });
}

SyncPond::PebbleRef SyncPond::autoOn()
{
    return made(autoOn_, "autoOn", [](const Pebble::Completion& done) {
        lookUp([done] {
            const auto account = Derovoz::sailor();
            done(account && account->autoOn());
        });
    });
}

SyncPond::PebbleRef SyncPond::updateWaitAndDownloadCharts()
{
    return made(updateWaitAndDownloadCharts_, "updateWaitAndDownloadCharts", [this](const Pebble::Completion& done) {
        const Download download = download_ ? download_ : Download(&Derovoz::waitAndDownloadCharts);
        lookUp([download, done] {
            if (!Derovoz::sailor())
                return done(false);
            // The wait starts where it always did, on the main thread.
            MainQueue::async([download, done] { download([done] { done(true); }); });
        });
    });
}

SyncPond::PebbleRef SyncPond::updateNOAACharts()
{
    return made(updateNOAACharts_, "updateNOAACharts", [](const Pebble::Completion& done) {
        Nimbrel::fetchNOAACharts([done] { done(true); },
                                 [done](const BackendFault& fault) {
                                     qCInfo(lcAccount).noquote() << "start-up: the NOAA table was not read:" << fault.description();
                                     done(false);
                                 });
    });
}

void SyncPond::start()
{
    // On the pond's queue, where every report is checked against the run number: a report
    // queued before this is handled on the old run's states, one after it is dropped.
    const bool begun = queue()
                           .sync([this] {
                               if (underway_.load())
                                   return false;
                               underway_.store(true);
                               ++run_;
                               for (const PebbleRef& p : pebbles())
                                   p->setState(Pebble::State::pending);
                               return true;
                           })
                           .value_or(false);
    if (!begun)
        return;
    auto self = std::static_pointer_cast<SyncPond>(shared_from_this());
    queue().async([self] {
        printLine(kStarting);
        self->launchPass();
        self->finishIfSettled();
    });
}

void SyncPond::finishIfSettled()
{
    Pond::finishIfSettled();
    if (allSettled())
        underway_.store(false);
}

void SyncPond::setEngineStart(EngineStart start)
{
    std::lock_guard lock(engineMutex());
    engineStart() = std::move(start);
}

void SyncPond::setBackendConfig(std::function<BackendConfig()> config) { backendConfig_ = std::move(config); }

void SyncPond::setDownload(Download download) { download_ = std::move(download); }

void SyncPond::runStart(const Pebble::Completion& done)
{
    starting_ = true;
    Derovoz::makeFolders();

    // A font stays registered for the process: a later run does not add it again.
    if (!fontRegistered_.load()) {
        const QString font = Bundle::pathForResource(QString::fromLatin1(kFontResource), QString::fromLatin1(kFontType));
        if (!font.isEmpty() && registerFont(font))
            fontRegistered_.store(true);
    }

    // The client needs the keys: it is made once the secret store has answered (read off the
    // main thread; a keyring that does not answer costs the window nothing, the account then
    // stays unlinked). The steps launched meanwhile wait for it as for the rest of "start".
    auto self = std::static_pointer_cast<SyncPond>(shared_from_this());
    auto rest = [self, done] {
        if (self->backendConfig_)
            BackendClient::setShared(BackendClient::make(self->backendConfig_()));
        else
            BackendClient::initialise(*SecretStore::shared());

        // The steps after this one read the districts: "start" is over once the seed is
        // written, and the main thread does not wait for that meanwhile (a wait serves other
        // main-queue work and lengthened the turn by all of it).
        Derovoz::transactLater(&NOAAChart::seed, [self, done] {
            // The quit path serves what the queues left: no step starts then (the steps kept
            // for later are dropped, and with them the graph they hold).
            if (MainQueue::isQuitting()) {
                self->deferred_.clear();
                return;
            }
            self->starting_ = false;
            done(true);
            // The steps whose turn came while this one waited, in the order they came.
            const std::vector<std::function<void()>> waiting = std::exchange(self->deferred_, {});
            for (const auto& task : waiting)
                task();
        });
    };
    auto afterEngine = [rest = std::move(rest)] {
        // Loaded before the first request, which the steps after this one send on the main
        // thread; not earlier: beside the windows' first show on two cores it lengthened that
        // turn.
        BackendClient::prepareNetwork();
        SecretStore::shared()->whenAnswered(rest);
    };

    // The engine and its store open once per process; a later run leaves them as they are.
    if (!engineStarted_.exchange(true)) {
        EngineStart engine;
        {
            std::lock_guard lock(engineMutex());
            engine = engineStart();
        }
        if (engine)
            return engine(std::move(afterEngine));
    }
    afterEngine();
}

void SyncPond::runPing(const Pebble::Completion& done)
{
    const auto client = BackendClient::shared();
    if (!client) {
        printLine("Ping Error [no backend client]");
        return done(false);
    }
    // Without a chart service of its own, the host the NOAA districts come from: reachable, a
    // launch fetches a pending district.
    client->headSite([done](const BackendClient::Response& response) { done(pingOutcome(response)); },
                     NOAAChart::host());
}

bool SyncPond::registerFont(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return false;
    if (QFontDatabase::addApplicationFont(file) >= 0)
        return true;
    printLine("Error registering font: " + file.toStdString());
    return false;
}

bool SyncPond::pingOutcome(const BackendClient::Response& response)
{
    const bool httpError = response.status != 0 && (response.status < 200 || response.status > 299);
    if (response.fault && !httpError) {
        printLine("Ping Error [" + response.fault->description().toStdString() + "]");
        return false;
    }
    if (response.status == 200)
        return true;
    if (response.status == 0) {
        printLine("Ping Response is null");
        return false;
    }
    printLine("Ping Response [" + std::to_string(response.status) + "]");
    return false;
}

} // namespace marlix
