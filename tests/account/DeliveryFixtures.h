#pragma once
// What the chart delivery tests share: the waits' stepped clock, captured output, chart
// packages made from the ECDIS Chart 1 cells, and the report a settled start-up graph prints.

#include "../library/manager/ChartLibraryRig.h"

#include "account/BackendClient.h"
#include "account/ChartDelivery.h"
#include "account/SyncPond.h"
#include "platform/HttpDownload.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "store/runtime/AsyncRepeat.h"
#include "support/TestBarriers.h"
#include "support/TestFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace marlix::test {

// Until nothing of the chart delivery is on its way (no backend request, no download, no
// package) and the main thread has run what they queued: a further report or completion could
// only come from one of them, so "nothing more happened" holds from here on. The bound only ends
// a broken run.
inline bool deliverySettled()
{
    const auto quiet = [] {
        return BackendClient::idle() && HttpDownload::idle() && ChartDelivery::packagesInFlight() == 0 &&
               MainQueue::queued() == 0;
    };
    return spinUntil(
        [&] {
            runPending();
            return quiet();
        },
        120000);
}

// The waits' clock and queue, moved by the test. Cycles may be queued from any thread (the
// done callback runs where the pass reports); a step runs its item on the test's thread, or on
// a serial queue of the scheduler's own (`offTheTestThread`), as the repeats' queue does.
class SteppedScheduler : public AsyncRepeat::Scheduler {
public:
    SteppedScheduler() = default;
    explicit SteppedScheduler(bool offTheTestThread)
    {
        if (offTheTestThread)
            queue_ = std::make_unique<SerialQueue>("steppedRepeat");
    }
    std::chrono::system_clock::time_point now() override
    {
        std::lock_guard lock(mutex_);
        return std::chrono::system_clock::time_point(std::chrono::hours(500000)) +
               std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds_));
    }
    void async(std::function<void()> work) override { after(0, std::move(work)); }
    void after(double delay, std::function<void()> work) override
    {
        std::lock_guard lock(mutex_);
        work_.emplace(seconds_ + delay, std::move(work));
        delays_.push_back(delay);
    }
    bool waiting()
    {
        std::lock_guard lock(mutex_);
        return !work_.empty();
    }
    // Runs the earliest item, the clock moved to its time.
    bool step()
    {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (work_.empty())
                return false;
            auto first = work_.begin();
            seconds_ = std::max(seconds_, first->first);
            work = std::move(first->second);
            work_.erase(first);
        }
        if (queue_)
            queue_->async(std::move(work));
        else
            work();
        return true;
    }
    double seconds()
    {
        std::lock_guard lock(mutex_);
        return seconds_;
    }
    std::vector<double> delays()
    {
        std::lock_guard lock(mutex_);
        return delays_;
    }

private:
    std::mutex mutex_;
    double seconds_ = 0;
    std::multimap<double, std::function<void()>> work_;
    std::vector<double> delays_;
    std::unique_ptr<SerialQueue> queue_;
};

// Standard output while it lives; what a test did not take (it stopped early) goes to the
// error output, so the next capture can start and the failure shows what was printed.
class Captured {
public:
    Captured() { testing::internal::CaptureStdout(); }
    ~Captured()
    {
        if (!taken_)
            std::fprintf(stderr, "%s", testing::internal::GetCapturedStdout().c_str());
    }
    std::string take()
    {
        taken_ = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool taken_ = false;
};

inline QByteArray readFile(const QString& path)
{
    return test::fileBytes(path);
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(test::writeFileBytes(path, bytes)) << path.toStdString();
}

using Entries = std::vector<std::pair<QString, QByteArray>>;

// A stored (uncompressed) ZIP of `entries`.
inline void writeZip(const QString& path, const Entries& entries)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t index = zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0);
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// The ECDIS Chart 1 exchange set under `root` ("DOD_ROOT" as the chart service packs it, or
// "ENC_ROOT" as published exchange sets are).
inline Entries chart1(const QString& root)
{
    Entries entries;
    const QDir source(dataPath("ecdis-chart1/ENC_ROOT"));
    for (const QString& name : source.entryList(QDir::Files, QDir::Name))
        entries.emplace_back(root + "/" + name, readFile(source.filePath(name)));
    return entries;
}

// The steps of the start-up graph in the order its report lists them.
inline constexpr const char* kPondSteps[] = {"start",  "ping",    "isCustomerConnected", "isAskOn",
                                             "showKelvaraAccount", "dataIsStale", "autoOn", "updateNOAACharts",
                                             "updateWaitAndDownloadCharts"};

// The report a settled run prints: the steps of each list in the graph's order.
inline std::string pondReport(const std::vector<std::string>& succeeded, const std::vector<std::string>& failed)
{
    auto names = [](auto keep) {
        std::string out;
        for (const char* step : kPondSteps) {
            if (keep(std::string(step)))
                out += "\t\t - " + std::string(step) + "\n";
        }
        return out;
    };
    auto in = [](const std::vector<std::string>& list, const std::string& s) { return std::find(list.begin(), list.end(), s) != list.end(); };
    return "\n[ Pond Complete ] ====================================\n\n\t Succeeded Pebbles ===========\n" +
           names([&](const std::string& s) { return in(succeeded, s); }) + "\n\t Failed Pebbles ==============\n" +
           names([&](const std::string& s) { return in(failed, s); }) + "\n\t Skipped Pebbles =============\n" +
           names([&](const std::string& s) { return !in(succeeded, s) && !in(failed, s); }) + "\n =======================\n\n";
}

// The last report in `out`.
inline std::string lastPondReport(const std::string& out)
{
    const std::size_t at = out.rfind("\n[ Pond Complete ]");
    return at == std::string::npos ? std::string() : out.substr(at);
}

} // namespace marlix::test
