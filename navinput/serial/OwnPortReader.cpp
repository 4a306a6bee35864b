/*
 * Drives one serial port from a reader thread and passes its lines to the derived class. Each turn
 * first takes the pending command, then reads from the port if one is open, or pauses if not.
 * Commands arrive through an atomic field paired with a wake, while the port pointer is shared
 * under a mutex that is released before the port is opened, read or closed. Results for the
 * controller travel back through the main queue.
 */
#include "navinput/serial/OwnPortReader.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/ThreadRegistry.h"

#include <QObject>

namespace marlix {

OwnPortReader::OwnPortReader(QObject& owner, const char* label) : owner_(&owner), label_(label) {}

OwnPortReader::~OwnPortReader()
{
    closePort();
}

void OwnPortReader::setThreadCommand(std::uint32_t command)
{
    threadCommand_.store(command);
    wake();
}

bool OwnPortReader::hasConnection() const
{
    std::lock_guard lock(portMutex_);
    return serialPort_ && serialPort_->isOpen();
}

std::shared_ptr<Serial> OwnPortReader::serialPort() const
{
    std::lock_guard lock(portMutex_);
    return serialPort_;
}

void OwnPortReader::closePort()
{
    // The pointer is taken out under the lock and closed after it, so hasConnection() and
    // serialPort() don't wait for the device to close. A second call finds null and does nothing.
    std::shared_ptr<Serial> port;
    {
        std::lock_guard lock(portMutex_);
        port = std::exchange(serialPort_, nullptr);
    }
    if (port)
        port->closePort();
}

void OwnPortReader::onMainThread(std::function<void()> work)
{
    // The owner is tested when the work runs, not when it is queued, because the controller may go
    // away in between.
    MainQueue::async([owner = owner_, work = std::move(work)] {
        if (owner)
            work();
    });
}

void OwnPortReader::startThread(std::string name)
{
    if (thread_)
        return;
    // A reader of the wire keeps the main thread's level: its port's buffer must not overflow
    // behind background reads, and what it forwards must not wait for them.
    thread_ = ThreadRegistry::shared().start(std::move(name), [this](std::stop_token stop) { run(stop); },
                                             ThreadPriority::asMain);
}

void OwnPortReader::stopThread()
{
    if (!thread_)
        return;
    // The stop request must precede the wake and the join: a reader woken without it would just
    // take another turn, and the join would wait on.
    thread_->requestStop();
    wake();
    thread_->join();
    thread_.reset();
}

void OwnPortReader::run(std::stop_token stop)
{
    if (loop_.pause(pacing_.startDelay, stop)) {
        QPointer<QObject> owner = owner_;
        const std::optional<bool> connect = MainQueue::sync([this, owner] {
            return owner && shouldConnectAtStartup();
        });
        if (connect.value_or(false))
            onMainThread([this] { connectAtStartup(); });
    }
    while (!stop.stop_requested())
        turn(stop);
    closePort();
}

void OwnPortReader::turn(std::stop_token stop)
{
    // Clearing comes before taking the command. In the reverse order, a command written between
    // the two steps would lose its wake and wait out the idle pause.
    loop_.clearWake();
    switch (threadCommand_.exchange(kNone)) {
    case kClose:
        closeOwnPort();
        break;
    case kOpen:
        open();
        break;
    default:
        break;
    }
    if (stop.stop_requested())
        return;

    // This shared copy keeps the Serial object alive for the whole turn, even if serialPort_ is
    // emptied meanwhile.
    std::shared_ptr<Serial> port = serialPort();
    if (!(port && port->isOpen())) {
        loop_.pause(pacing_.idle, stop);
        return;
    }
    std::optional<std::string> line = loop_.readLine(*port, stop, pacing_.readSlice, pacing_.lineSilence,
                              [this] { return threadCommand_.load() != kNone; }, label_);
    if (!line) {
        // Silence, a stop or a waiting command also yields no line, but leaves the port open for
        // the next turn.
        if (port->readStatus() == Serial::ReadStatus::lost) {
            qCWarning(lcNavInput) << qPrintable(QString::fromLatin1(label_) + QStringLiteral(": the port")) << portName_ << "is gone; the connection is closed";
            closeOwnPort();
        }
        return;
    }
    if (!line->empty())
        handleLine(*line);
}

void OwnPortReader::open()
{
    closeOwnPort();
    loop_.newPort();
    if (portShared())
        return;
    const std::optional<std::pair<QString, QString>> setting = portSetting();
    if (!setting)
        return;
    const auto& [name, rate] = *setting;
    auto port = std::make_shared<Serial>();
    if (!port->openPort(name, rate, false, false)) {
        port.reset();
        onMainThread([this, name] { openPortFail(name); });
        return;
    }
    {
        // The port is published only once it has opened, so other threads don't see a half-opened
        // one.
        std::lock_guard lock(portMutex_);
        serialPort_ = port;
        portName_ = name;
    }
    onMainThread([this, text = QStringLiteral("#### Open %1 at %2").arg(name, rate)] { updateMonitor(text); });
}

bool OwnPortReader::closeOwnPort()
{
    std::shared_ptr<Serial> port;
    {
        std::lock_guard lock(portMutex_);
        port = std::exchange(serialPort_, nullptr);
    }
    if (!port)
        return false;
    port->closePort();
    onMainThread([this] { connectionClosed(); });
    return true;
}

} // namespace marlix
