#pragma once
// The loop that owns an input's own serial port (the instruments', the AIS input's): it carries
// out the command the main thread leaves in its command field, reads one line per turn and hands
// it to handleLine, which for these inputs performs the handler on the main thread and waits.
//
// A plain object that runs one turn at a time: its controller drives it from a registered thread
// (run()); tests call turn() themselves. The port is opened, read and closed only by the thread
// that runs the turns; other threads take the port under the lock to write to it (Serial
// serialises the writes).
//
// Commands (threadCommand): 0 none, 1 (re)connect with the current settings (no port of its own
// while the input comes through another input's port), 2 close. The field holds one command;
// writing one wakes a pausing reader so it is carried out at once.
//
// Pacing: 3 s before the start-up question, 1 s per idle turn; lines are read as fast as they
// come (a busy AIS feed at 38,400 baud brings 40 lines a second and more, which a pause per line
// would leave to overrun the device's buffer). A line longer than 255 bytes with its line feed,
// or one that stays silent for 5 s, is dropped whole. A device that goes away closes the
// connection and leaves the reader idle.
//
// What is said to the controller on the main thread is said only while the controller lives; the
// controller owns its reader, so a live controller means a live reader.

#include "navinput/serial/ReaderLoop.h"
#include "navinput/serial/Serial.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

class QObject;

namespace marlix {

class RegisteredThread;

class OwnPortReader {
public:
    enum Command : std::uint32_t {
        kNone = 0,
        kOpen = 1,
        kClose = 2,
    };

    // The longest line, line feed included.
    static constexpr std::size_t kMaximumLine = ReaderLoop::kMaximumLine;

    struct Pacing {
        std::chrono::milliseconds startDelay { 3000 };
        std::chrono::milliseconds idle { 1000 };
        std::chrono::milliseconds lineSilence { Serial::kReadSlice * Serial::kReadTries };
        std::chrono::milliseconds readSlice { Serial::kReadSlice };
    };

    virtual ~OwnPortReader();
    OwnPortReader(const OwnPortReader&) = delete;
    OwnPortReader& operator=(const OwnPortReader&) = delete;

    void setPacing(const Pacing& pacing) { pacing_ = pacing; }

    void setThreadCommand(std::uint32_t command);
    std::uint32_t threadCommand() const { return threadCommand_.load(); }

    bool hasConnection() const;
    std::shared_ptr<Serial> serialPort() const;

    // Runs the loop on a registered thread of that name (nothing while one runs); stopThread
    // asks it to stop, wakes it and joins it.
    void startThread(std::string name);
    void stopThread();
    void run(std::stop_token stop);
    void turn(std::stop_token stop);
    // Closes the port without telling anyone (the end of the thread).
    void closePort();
    // Cuts a pause short (a command was written, or stop was requested).
    void wake() { loop_.wake(); }

protected:
    // `owner` is the controller that owns this reader; `label` names the input in the log.
    OwnPortReader(QObject& owner, const char* label);

    // ---- asked on the reader's thread ----
    // True while the input comes through another input's port: no port of its own then.
    virtual bool portShared() const = 0;
    // The port's name and rate from the settings; none without settings.
    virtual std::optional<std::pair<QString, QString>> portSetting() const = 0;
    virtual void handleLine(const std::string& line) = 0;

    // ---- performed on the main thread ----
    virtual bool shouldConnectAtStartup() = 0;
    virtual void connectAtStartup() = 0;
    virtual void openPortFail(const QString& name) = 0;
    virtual void updateMonitor(const QString& text) = 0;
    virtual void connectionClosed() = 0;

private:
    void open();
    // Closes and releases the port, and tells the main thread; true when there was one.
    bool closeOwnPort();
    // Queues `work` to the main thread, to run only while the owner lives.
    void onMainThread(std::function<void()> work);

    QPointer<QObject> owner_;
    const char* label_;
    Pacing pacing_;
    std::atomic<std::uint32_t> threadCommand_ { kNone };

    mutable std::mutex portMutex_;
    std::shared_ptr<Serial> serialPort_;
    QString portName_;

    ReaderLoop loop_;
    std::shared_ptr<RegisteredThread> thread_;
};

} // namespace marlix
