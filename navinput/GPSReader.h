#pragma once
// The GPS reader: the loop that owns the GPS port and the repeat port, carries out the command
// the main thread leaves in its command field, reads one sentence per turn (from the serial
// port, the simulator or a recorded file) and hands it to GPSController::processRawSentence,
// which queues its handler for the main thread without waiting for it.
//
// It is a plain object that runs one turn at a time: GPSController drives it from a registered
// thread (run()), tests call turn() themselves. Ports are opened, read and closed only by the
// thread that runs the turns; the main thread reads hasConnection() and friends.
//
// Commands (threadCommand): 0 none, 1 open (connect or reconnect with the current settings),
// 2 close, 3 clear (a simulation starts; nothing to do here), 4 close after a simulation. The
// field holds one command: a second one written before the reader's next turn replaces the
// first. Writing one wakes a reader that is pausing, so it is carried out at once.
//
// Pacing: 3 s before the start-up question, 1 s per idle turn, 0.2 s per simulated sentence,
// 0.15 s per line of a recorded file; serial lines are read as fast as they come. A line that
// does not end within 5 s of silence, or that is longer than 255 bytes with its line feed, is
// dropped whole. A device that goes away (unplugged) closes the connection, is reported in the
// monitor and the log, and leaves the reader idle, never spinning on a dead port.

#include "navinput/serial/ReaderLoop.h"
#include "navinput/serial/Serial.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

class RecordedNMEAFile;

class GPSController;

class GPSReader {
public:
    enum Command : std::uint32_t {
        kNone = 0,
        kOpen = 1,
        kClose = 2,
        kClear = 3,
        kCloseAfterSimulation = 4,
    };

    // The longest line, line feed included.
    static constexpr std::size_t kMaximumLine = ReaderLoop::kMaximumLine;

    struct Pacing {
        std::chrono::milliseconds startDelay { 3000 };
        std::chrono::milliseconds idle { 1000 };
        std::chrono::milliseconds simulated { 200 };
        std::chrono::milliseconds fileLine { 150 };
        // A SiRF receiver is given this long to take its last command before its port closes.
        std::chrono::milliseconds receiverSettle { 1000 };
        // How long a line may stay silent before what came of it is dropped.
        std::chrono::milliseconds lineSilence { Serial::kReadSlice * Serial::kReadTries };
        // How often a silent port is re-tested for a stop or a waiting command.
        std::chrono::milliseconds readSlice { Serial::kReadSlice };
    };

    explicit GPSReader(GPSController& controller);
    // Closes the ports: call it on the thread that ran the turns, or after that thread ended.
    ~GPSReader();
    GPSReader(const GPSReader&) = delete;
    GPSReader& operator=(const GPSReader&) = delete;

    void setPacing(const Pacing& pacing) { pacing_ = pacing; }
    const Pacing& pacing() const { return pacing_; }

    void setThreadCommand(std::uint32_t command);
    std::uint32_t threadCommand() const { return threadCommand_.load(); }

    // The GPS port exists and is open; the repeat port exists and is open.
    bool hasConnection() const;
    bool hasRepeatConnection() const;
    // The open ports (the repeat port may be the GPS port itself); null when there is none.
    std::shared_ptr<Serial> serialPort() const;
    std::shared_ptr<Serial> repeatSerialPort() const;

    // A recorded file: its lines are played from the first, one per turn (main thread). The
    // file is opened and read by the reader thread, a line at a time.
    void playFile(std::shared_ptr<RecordedNMEAFile> file);
    // Lines already in memory, played the same way (tools, tests).
    void playLines(std::vector<std::string> lines);
    // A recorded file is playing.
    bool nmeaFile() const;
    // The file playing stops (main thread): the reader reads no further line of it (the one it
    // has read meanwhile is still handled).
    void stopFile();
    // The next line of the file with CR LF; at its end or at its first empty line playing
    // stops, the beep sounds and the result is none.
    std::optional<std::string> dataFromNMEAFile();

    // The thread body: waits, asks the main thread whether to connect at start-up, then runs
    // turns until stop is requested, and closes the ports.
    void run(std::stop_token stop);
    // One turn: the command, then one sentence from the current source (or an idle pause).
    void turn(std::stop_token stop);
    // Closes the repeat and GPS ports without telling anyone (the end of the thread).
    void closePorts();

    // Cuts a pause short (a command was written, or stop was requested).
    void wake() { loop_.wake(); }

private:
    void carryOut(std::uint32_t command, std::stop_token stop);
    void open(std::stop_token stop);
    void openRepeat();
    // Closes the repeat port: a port of its own is closed and released, the shared GPS port
    // only forgotten.
    void closeRepeat();
    // Closes and releases the GPS port; true when there was one.
    bool closeGPSPort(std::stop_token stop);
    void portLost();

    void performConnectionClosed();
    void performUpdateMonitor(const QString& text);
    void performOpenPortFail(const QString& port);

    GPSController& controller_;
    Pacing pacing_;
    std::atomic<std::uint32_t> threadCommand_ { kNone };

    // The ports: replaced only by the reading thread, read under the lock by the main thread.
    mutable std::mutex portMutex_;
    std::shared_ptr<Serial> serialPort_;
    std::shared_ptr<Serial> repeatSerialPort_;
    QString portName_; // the GPS port's name and rate while it is open
    QString portRate_;

    // The recorded file: set on the main thread, advanced and released by the reader.
    mutable std::mutex fileMutex_;
    std::shared_ptr<RecordedNMEAFile> nmeaFile_;

    ReaderLoop loop_;
};

} // namespace marlix
