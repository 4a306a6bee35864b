#pragma once
// What the GPS and instruments readers share: the pause between turns, which a written command
// cuts short, and the reading of one line from a serial port one slice of silence at a time, so
// that a stop or a command waiting on a silent port is seen within a slice.

#include "navinput/serial/Serial.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace marlix {

class ReaderLoop {
public:
    // The longest line, line feed included.
    static constexpr std::size_t kMaximumLine = 255;

    // Cuts a pause short (a command was written, or stop was requested).
    void wake();
    // Sleeps `duration` unless woken or stopped; false when stop was requested.
    bool pause(std::chrono::milliseconds duration, std::stop_token stop);
    // Forgets a wake that cut an earlier pause short and is now used up.
    void clearWake();

    // The next line with its line feed. None on a stop, on a read error (the port's readStatus
    // says which), when `commandWaiting` answers true before a byte of the line came (nothing
    // is lost by carrying the command out then), or after `lineSilence` without a byte (what
    // came of the line is dropped). A line longer than kMaximumLine goes whole, up to its line
    // feed, with a debug line naming `who`.
    std::optional<std::string> readLine(Serial& port, std::stop_token stop, std::chrono::milliseconds readSlice,
                                        std::chrono::milliseconds lineSilence,
                                        const std::function<bool()>& commandWaiting, const char* who);
    // A new port begins with a new line.
    void newPort() { skippingLongLine_ = false; }

private:
    // The rest of an over-long line is being skipped.
    bool skippingLongLine_ = false;

    std::mutex pauseMutex_;
    std::condition_variable_any pauseWake_;
    bool woken_ = false;
};

} // namespace marlix
