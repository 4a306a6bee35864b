#pragma once
// Where a bench makes its files: under the environment's temporary folder, so a smoke pass's
// files go with the folder ctest gives it, whatever becomes of the bench.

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
