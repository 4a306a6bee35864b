#pragma once
// Keeps a derived index of the chart library's catalogue files up to date off the main thread.
// The main thread hands in the shown catalogues' paths at every change of the list; a thread of
// its own reads each file's size and date of change, and rebuilds the index only when the
// paths or any of those changed since the last build (the list is reloaded after every cell
// the chart-loading thread reads, nearly always with the same files). Requests that come while
// a build runs are folded into one: only the latest list is built, and builds never overlap,
// so a later list is never overwritten by an earlier one.
//
// Threads: `request` and `waitServed` from any thread; the build runs on the thread "Chart
// index", which the destructor stops and joins (a build given up there leaves the previous
// index as it was).

#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace marlix {

class RegisteredThread;

class ChartIndexUpdater {
public:
    // Builds the index from the paths in order; false when given up because `stop` was asked.
    using Build = std::function<bool(const QStringList& paths, std::stop_token stop)>;

    explicit ChartIndexUpdater(Build build);
    ~ChartIndexUpdater();
    ChartIndexUpdater(const ChartIndexUpdater&) = delete;
    ChartIndexUpdater& operator=(const ChartIndexUpdater&) = delete;

    // The index is to follow these catalogue files (shown catalogs, list order).
    void request(QStringList paths);
    // Waits until every request made before the call has been served (built, or found
    // unchanged), or the thread has ended. It does not serve the main queue meanwhile: a build
    // never waits for the main thread.
    void waitServed();
    // The number of builds made (not the requests found unchanged).
    int builds() const;

    // What the index is built from: each path with its file's size and date of change.
    static QStringList sources(const QStringList& paths);

private:
    void run(std::stop_token stop);

    Build build_;
    mutable std::mutex lock_;
    std::condition_variable_any changed_;
    std::optional<QStringList> pending_;
    unsigned long long requested_ = 0;
    unsigned long long served_ = 0;
    bool ended_ = false;
    int builds_ = 0;
    // The thread's own: the sources of the last build.
    std::optional<QStringList> built_;
    std::shared_ptr<RegisteredThread> thread_;
};

} // namespace marlix
