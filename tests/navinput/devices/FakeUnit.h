#pragma once
// The unit's side of a pseudo-terminal for the scripted units (FakeUnit here, FakeGarminUnit), and
// FakeUnit, a scripted GPS unit that talks in lines: a thread reads the host's lines on the master
// side and hands each to the script, which answers with send(). The host (our device class or
// gpsbabel) opens the slave by its path. Every line the host wrote is kept, in order.

#include "support/Pty.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string_view>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace marlix::test {

// The master side as a unit's thread uses it: non-blocking, so that neither its writes nor its
// reads can hold the thread once the unit is stopped.
class UnitSide {
public:
    explicit UnitSide(int master) : master_(master)
    {
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    UnitSide(const UnitSide&) = delete;
    UnitSide& operator=(const UnitSide&) = delete;

    void stop() { stop_ = true; }

    // Waits while the host does not read (its input is full), but gives up when the unit is
    // stopped, so a host that stopped listening never holds the unit's thread.
    void send(std::string_view bytes) const
    {
        std::size_t done = 0;
        while (done < bytes.size() && !stop_) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
                return;
            pollfd p { master_, POLLOUT, 0 };
            if (::poll(&p, 1, 20) > 0 && !(p.revents & POLLOUT))
                ::usleep(5000);
        }
    }

    // The unit's thread: hands what the host writes to `take`, chunk by chunk, until stopped.
    void run(const std::function<void(std::string_view)>& take) const
    {
        char buffer[512];
        while (!stop_) {
            pollfd p { master_, POLLIN, 0 };
            if (::poll(&p, 1, 20) <= 0)
                continue;
            if (!(p.revents & POLLIN)) {
                ::usleep(5000); // nobody has the slave open: the master reports a hang-up at once
                continue;
            }
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0)
                take(std::string_view(buffer, static_cast<std::size_t>(n)));
        }
    }

private:
    int master_;
    std::atomic<bool> stop_ { false };
};

class FakeUnit {
public:
    using Script = std::function<void(const std::string& line, FakeUnit& unit)>;

    explicit FakeUnit(Script script) : script_(std::move(script))
    {
        thread_ = std::thread([this] { run(); });
    }
    ~FakeUnit()
    {
        side_.stop();
        thread_.join();
    }
    FakeUnit(const FakeUnit&) = delete;
    FakeUnit& operator=(const FakeUnit&) = delete;

    const QString& path() const { return pty_.path(); }

    // From the script (the unit's thread) or the test; see UnitSide::send.
    void send(const std::string& bytes) { side_.send(bytes); }

    // "$BODY*XX\r\n".
    static std::string sentence(const std::string& body)
    {
        unsigned sum = 0;
        for (std::size_t i = 1; i < body.size(); ++i)
            sum ^= static_cast<unsigned char>(body[i]);
        char tail[8];
        std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
        return body + tail;
    }
    static std::string checksumOf(const std::string& line)
    {
        const std::size_t star = line.find('*');
        return star == std::string::npos ? std::string() : line.substr(star + 1, 2);
    }
    void sendSentence(const std::string& body) { send(sentence(body)); }

    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Waits until the host has written `line` (the host may close its port before this thread
    // has read what it wrote); false after `ms`.
    bool waitForLine(const std::string& line, int ms = 5000) const
    {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
        });
    }
    // The host's lines that start with `head`.
    std::vector<std::string> linesStarting(const std::string& head) const
    {
        std::vector<std::string> out;
        for (const std::string& l : lines())
            if (l.rfind(head, 0) == 0)
                out.push_back(l);
        return out;
    }

private:
    void run()
    {
        std::string pending;
        side_.run([this, &pending](std::string_view chunk) {
            pending.append(chunk);
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, end + 1);
                pending.erase(0, end + 1);
                {
                    std::lock_guard lock(mutex_);
                    lines_.push_back(line);
                }
                arrived_.notify_all();
                script_(line, *this);
            }
        });
    }

    Pty pty_;
    UnitSide side_ { pty_.master() };
    Script script_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> lines_;
    std::thread thread_;
};

} // namespace marlix::test
