#include "platform/Prefault.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace marlix {

void prefaultForWriting(const void* begin, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    if (!begin || bytes == 0)
        return;
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(begin) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(begin) + bytes;
    // Not needed: a page left out faults when it is first written.
    (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)bytes;
#endif
}

} // namespace marlix
