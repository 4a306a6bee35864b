#pragma once
// The smoke pass (bench/smoke-check, under ctest) runs a program to see that it runs and
// measures what it exists for; how fast is for scripts/bench. It sets MARLIX_BENCH_SMOKE, and a
// program whose fixed iteration counts or sizes cost minutes in the sanitizer tree (and many
// times that beside a loaded machine) takes the smaller figure: the same paths, less of them.

#include <cstdlib>

namespace marlix::bench {

inline bool smokePass()
{
    static const bool on = [] {
        const char* value = std::getenv("MARLIX_BENCH_SMOKE");
        return value && *value && *value != '0';
    }();
    return on;
}

// How long a bench waits for what must happen (a started program's marks, its display server's
// number) before it calls it a hang. Only a hang should meet it: beside a loaded machine the
// sanitizer tree's program has taken more than a minute to draw a first start's chart.
constexpr int kHangBoundMs = 300000;

// `measured` for scripts/bench, `smoke` for the smoke pass.
inline int measuredOrSmoke(int measured, int smoke)
{
    return smokePass() ? smoke : measured;
}

} // namespace marlix::bench
