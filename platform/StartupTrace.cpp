#include "platform/StartupTrace.h"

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

void writeMark(const char* name, bool once)
{
    Trace* t = trace();
    if (!t || !name)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    const std::lock_guard<std::mutex> guard(t->lock);
    if (once && !t->written.insert(name).second)
        return;
    std::fprintf(t->file, "%s %lld\n", name, ns);
    std::fflush(t->file);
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

} // namespace marlix
