/*
 * Provides an interruptible pause and a line assembler for reader threads. A wake is kept as a
 * flag under the mutex, so one that arrives before the pause begins still ends it at once. The
 * assembler collects single characters and checks for stops, commands and prolonged silence only
 * when a read slice passes without a byte.
 */
#include "navinput/serial/ReaderLoop.h"

#include "platform/Log.h"

namespace marlix {

void ReaderLoop::wake()
{
    {
        std::lock_guard lock(pauseMutex_);
        woken_ = true;
    }
    pauseWake_.notify_all();
}

bool ReaderLoop::pause(std::chrono::milliseconds duration, std::stop_token stop)
{
    std::unique_lock lock(pauseMutex_);
    pauseWake_.wait_for(lock, stop, duration, [this] { return woken_; });
    woken_ = false;
    return !stop.stop_requested();
}

void ReaderLoop::clearWake()
{
    std::lock_guard lock(pauseMutex_);
    woken_ = false;
}

std::optional<std::string> ReaderLoop::readLine(Serial& port, std::stop_token stop, std::chrono::milliseconds readSlice,
                                                std::chrono::milliseconds lineSilence,
                                                const std::function<bool()>& commandWaiting, const char* who)
{
    port.setReadTimeout(readSlice);
    std::string line;
    auto heard = std::chrono::steady_clock::now();
    for (;;) {
        char c;
        if (port.readPortChar(c)) {
            heard = std::chrono::steady_clock::now();
            if (skippingLongLine_) {
                // The flag outlives the call, so a skip interrupted by silence resumes in the next
                // readLine() instead of returning the tail as a line.
                if (c == '\n')
                    skippingLongLine_ = false;
                continue;
            }
            line.push_back(c);
            if (c == '\n')
                return line;
            // The line feed is tested first: 254 bytes plus a line feed make 255 and are returned,
            // while 255 bytes without one are dropped.
            if (line.size() >= kMaximumLine) {
                // Longer than a sentence may be: the whole line goes, up to its line feed.
                qCDebug(lcNavInput) << who << ": dropped a line longer than" << kMaximumLine << "bytes";
                skippingLongLine_ = true;
                line.clear();
            }
            continue;
        }
        if (port.readStatus() != Serial::ReadStatus::timedOut || stop.stop_requested())
            return std::nullopt;
        // Once part of a line is held, a command waits until the line ends or falls silent.
        if (line.empty() && commandWaiting && commandWaiting())
            return std::nullopt;
        if (std::chrono::steady_clock::now() - heard >= lineSilence)
            return std::nullopt;
    }
}

} // namespace marlix
