#pragma once
// The AIS reader: the loop that owns the AIS input's own serial port, carries out the command
// the main thread leaves in its command field, reads one line per turn and hands it to
// AISController::processRawSentence (which performs its handler on the main thread and waits
// for it).
//
// A plain object that runs one turn at a time: AISController drives it from the registered
// thread "AIS reader" (run()); tests call turn() themselves. The port is opened, read and
// closed only by the thread that runs the turns.
//
// Commands (threadCommand): 0 none, 1 (re)connect with the current settings (no port of its own
// while AIS data comes from the GPS or the instruments port), 2 close. The field holds one
// command; writing one wakes a pausing reader so it is carried out at once.
//
// Pacing: 3 s before the start-up question, 1 s per idle turn; lines are read as fast as they
// come (a busy AIS feed at 38,400 baud brings 40 lines a second and more, which a pause per line
// would leave to overrun the device's buffer). A line longer than 255 bytes with its line feed,
// or one that stays silent for 5 s, is dropped whole. A device that goes away closes the
// connection and leaves the reader idle.

#include "navinput/serial/ReaderLoop.h"
#include "navinput/serial/Serial.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>

namespace marlix {

class AISController;

class AISReader {
public:
    enum Command : std::uint32_t {
        kNone = 0,
        kOpen = 1,
        kClose = 2,
    };

    static constexpr std::size_t kMaximumLine = ReaderLoop::kMaximumLine;

    struct Pacing {
        std::chrono::milliseconds startDelay { 3000 };
        std::chrono::milliseconds idle { 1000 };
        std::chrono::milliseconds lineSilence { Serial::kReadSlice * Serial::kReadTries };
        std::chrono::milliseconds readSlice { Serial::kReadSlice };
    };

    explicit AISReader(AISController& controller);
    ~AISReader();
    AISReader(const AISReader&) = delete;
    AISReader& operator=(const AISReader&) = delete;

    void setPacing(const Pacing& pacing) { pacing_ = pacing; }

    void setThreadCommand(std::uint32_t command);
    std::uint32_t threadCommand() const { return threadCommand_.load(); }

    bool hasConnection() const;
    std::shared_ptr<Serial> serialPort() const;

    void run(std::stop_token stop);
    void turn(std::stop_token stop);
    // Closes the port without telling anyone (the end of the thread).
    void closePort();
    void wake() { loop_.wake(); }

private:
    void open();
    // Closes and releases the port, and tells the main thread; true when there was one.
    bool closeOwnPort();

    AISController& controller_;
    Pacing pacing_;
    std::atomic<std::uint32_t> threadCommand_ { kNone };

    mutable std::mutex portMutex_;
    std::shared_ptr<Serial> serialPort_;
    QString portName_;

    ReaderLoop loop_;
};

} // namespace marlix
