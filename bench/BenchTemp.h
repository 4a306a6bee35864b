#pragma once
// Where a bench makes its files: under the environment's temporary folder, which every bench
// program sets to a folder of its own removed when it ends (support/BenchTempFolder.cpp).

#include <cstdlib>
#include <string>

namespace marlix::bench {

// A mkstemp/mkdtemp pattern named `prefix` in $TMPDIR (else /tmp).
inline std::string temporaryPattern(const char* prefix)
{
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/" + prefix + "-XXXXXX";
}

} // namespace marlix::bench
