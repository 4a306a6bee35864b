#pragma once
// New memory made ready for writing in one request to the kernel.
//
// The first write to each page of new memory faults; on the two-core VM the goals are measured
// on, a fault taken from the program costs 15 to 25 µs, so a 1,000 x 700 image (700 pages)
// costs 10 to 15 ms on its first fill, where the kernel maps the same pages in 0.2 to 0.9 ms when
// asked for them at once. For images a paint is about to fill: window stores, picture buffers.

#include <cstddef>

namespace marlix {

// Maps every page of [begin, begin + bytes) writable, leaving its bytes as they are
// (madvise(MADV_POPULATE_WRITE)). Pages shared with neighbouring memory are mapped too, which
// changes nothing for them. Safe on memory that is freed or reused meanwhile. Where the kernel
// does not know the request, nothing happens: the pages fault when first written, as before.
void prefaultForWriting(const void* begin, std::size_t bytes);

} // namespace marlix
