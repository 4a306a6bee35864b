#pragma once
// The fuzz targets' one verdict: a broken promise aborts, which libFuzzer reports as a crash
// with the input that caused it.

#include <cstdlib>

namespace marlix::fuzz {

inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace marlix::fuzz
