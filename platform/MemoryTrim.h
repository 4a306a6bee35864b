#pragma once
// Free memory given back to the system once a burst of work has settled.
//
// glibc keeps what a program frees in its heaps (one for each thread that allocates, up to eight
// a core) and gives back only what lies at a heap's top, so the memory of a burst (a cell's read
// on the loading thread, the outlines and images of the first frames at a new scale) stays counted
// as the program's long after it was freed: 7 to 10 MB of a first start's resident memory
// (bench/README.md, "A first start in 100 MB"). malloc_trim gives back every free page of every
// heap; it runs on a worker below the main thread a few seconds after the first ask that came since
// the last trim, so a burst of asks costs one trim. glibc's own settings (heaps, mapping and trim
// thresholds) are left as they are: fixed, they drew the chart's frames and drags slower
// (bench/README.md, "glibc's own heap settings again").

#include <chrono>
#include <functional>

class QObject;

namespace marlix::MemoryTrim {

// How long after an ask the free memory is given back.
inline constexpr std::chrono::milliseconds kSettle{3000};

// Asks for the free memory to be given back `settle` from now, unless a trim is asked for already
// (then with it; at once when that one is due already). Main thread; nothing happens once the
// program quits.
void soon(std::chrono::milliseconds settle = kSettle);

// Runs `letGo` on the main thread before each trim while `owner` lives: what a part keeps only to
// use again (a spare picture buffer, whose pixels nothing reads) goes back with the rest once its
// work has settled, and is made again by the next work that needs it. Main thread.
void letGoBeforeTrim(QObject* owner, std::function<void()> letGo);

// How many trims have run (tests).
int trims();

// The clock the settle interval is read on (tests; none: the steady clock). Main thread.
using Clock = std::function<std::chrono::steady_clock::time_point()>;
void setClock(Clock clock);

} // namespace marlix::MemoryTrim
