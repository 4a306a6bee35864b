#pragma once
// The overall bound of one wait of a GPS-unit protocol. A wait that passes over lines or frames
// it does not want would never end while the unit keeps talking (each read comes back in time,
// so the port's own time-out never fires), and the transfer blocks the main thread: the wait
// gives up after kLines passed over or kTime, whichever comes first, as on a time-out.

#include <chrono>

namespace marlix {

class WaitBound {
public:
    static constexpr int kLines = 100;
    static constexpr std::chrono::seconds kTime { 10 };

    WaitBound() { restart(); }
    // A new wait: the count and the clock start again.
    void restart()
    {
        passed_ = 0;
        start_ = std::chrono::steady_clock::now();
    }
    // One more line passed over; true while the wait may go on.
    bool passOver()
    {
        ++passed_;
        return passed_ <= kLines && std::chrono::steady_clock::now() - start_ < kTime;
    }
    // Whether the wait has lasted kTime.
    bool expired() const { return std::chrono::steady_clock::now() - start_ >= kTime; }
    int passed() const { return passed_; }

private:
    int passed_ = 0;
    std::chrono::steady_clock::time_point start_;
};

} // namespace marlix
