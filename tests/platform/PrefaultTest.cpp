// Memory made ready for writing: every page of the range mapped in, no byte changed, also where
// the range starts and ends inside a page.
#include "platform/Prefault.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace marlix::test::prefault_test {

// How many of the `pages` pages from `begin` are mapped in.
std::size_t residentPages(void* begin, std::size_t pages)
{
    std::vector<unsigned char> resident(pages);
    if (mincore(begin, pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), resident.data()) != 0)
        return 0;
    std::size_t count = 0;
    for (unsigned char r : resident)
        count += r & 1;
    return count;
}

TEST(Prefault, MapsEveryPageOfTheRangeAndChangesNoByte)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    constexpr std::size_t kPages = 64;
    void* mapped = mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(mapped);
    // Written pages at both ends hold a pattern; the 60 between are new.
    for (std::size_t i : {std::size_t(0), std::size_t(1), kPages - 2, kPages - 1})
        for (std::size_t b = 0; b < page; ++b)
            bytes[i * page + b] = static_cast<unsigned char>(i + b * 7);
    ASSERT_EQ(residentPages(mapped, kPages), 4u);

    // From the middle of the second page to the middle of the second last, as an image in the
    // heap lies.
    prefaultForWriting(bytes + page + page / 2, (kPages - 3) * page);
    EXPECT_EQ(residentPages(mapped, kPages), kPages);
    bool unchanged = true;
    for (std::size_t i = 0; i < kPages; ++i) {
        const bool written = i < 2 || i >= kPages - 2;
        for (std::size_t b = 0; b < page; ++b)
            unchanged = unchanged && bytes[i * page + b] == (written ? static_cast<unsigned char>(i + b * 7) : 0);
    }
    EXPECT_TRUE(unchanged);
    munmap(mapped, kPages * page);
}

} // namespace marlix::test::prefault_test
