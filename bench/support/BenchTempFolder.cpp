// Every bench program makes its files in a folder of its own, removed when the program ends:
// made before any other static object of the program (so $TMPDIR names it when the first fixture
// asks), removed after every static object that was made later has been destroyed. A fixture
// made with `new` and never destroyed (one setup for every size of a bench) leaves nothing
// behind either, nor does a program the bench starts, which inherits $TMPDIR.
//
// Linked into every bench program (bench/CMakeLists.txt); nothing calls it.

#include "../BenchTemp.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Plain storage: no constructor of its own runs after the one below has filled it.
char folder[4096];

void removeFolder()
{
    if (!folder[0])
        return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

__attribute__((constructor(101))) void makeFolder()
{
    std::string pattern = marlix::bench::temporaryPattern("marlix-bench");
    if (pattern.size() >= sizeof folder || !mkdtemp(pattern.data()))
        return;
    std::memcpy(folder, pattern.c_str(), pattern.size() + 1);
    setenv("TMPDIR", folder, 1);
    std::atexit(removeFolder);
}

} // namespace
