#include "platform/StartupTrace.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_set>

namespace marlix {

namespace {

struct Trace {
    std::mutex lock;
    std::FILE* file = nullptr;
    std::unordered_set<std::string> written;
    unsigned long long marks = 0; // marks written so far
};

// Opened at the first ask: the variable is read once, so a trace never starts half-way.
Trace* trace()
{
    static Trace* const shared = []() -> Trace* {
        const char* path = std::getenv("MARLIX_STARTUP_TRACE");
        if (!path || !*path)
            return nullptr;
        auto* t = new Trace; // lives until exit: marks may come from any thread at any time
        t->file = std::fopen(path, "w");
        if (!t->file) {
            delete t;
            return nullptr;
        }
        return t;
    }();
    return shared;
}

} // namespace

bool StartupTrace::enabled()
{
    return trace() != nullptr;
}

namespace {

long long nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void writeMark(const char* name, bool once)
{
    Trace* t = trace();
    if (!t || !name)
        return;
    const long long ns = nowNs();
    const std::lock_guard<std::mutex> guard(t->lock);
    if (once && !t->written.insert(name).second)
        return;
    std::fprintf(t->file, "%s %lld\n", name, ns);
    std::fflush(t->file);
    ++t->marks;
}

} // namespace

void StartupTrace::mark(const char* name)
{
    writeMark(name, true);
}

void StartupTrace::markEach(const char* name)
{
    writeMark(name, false);
}

void StartupTrace::watchEventLoop()
{
    Trace* t = trace();
    if (!t)
        return;
    constexpr long long kReportedNs = 10'000'000;
    constexpr long long kHeartbeatNs = 500'000'000;
    auto* timer = new QTimer(QCoreApplication::instance()); // lives with the application
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [t, last = nowNs(), written = nowNs(), marksSeen = 0ULL]() mutable {
        const long long now = nowNs();
        const std::lock_guard<std::mutex> guard(t->lock);
        // The turn after a mark is written whatever its length, so a reader of the trace knows
        // when every turn up to that mark has been reported; and one turn every half second,
        // so a reader waiting for a time after the last mark learns it has passed when the
        // program has no long turn left to report (a quiet program, a fast machine).
        if (now - last > kReportedNs || t->marks != marksSeen || now - written > kHeartbeatNs) {
            std::fprintf(t->file, "gap %lld %lld\n", last, now);
            std::fflush(t->file);
            written = now;
        }
        marksSeen = t->marks;
        last = now;
    });
    timer->start();
}

} // namespace marlix
