#include "navinput/InstrumentsReader.h"

#include "navinput/InstrumentsController.h"
#include "navinput/InstrumentsSettingsController.h"
#include "navinput/nmea/NMEA.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QPointer>

#include <utility>

namespace marlix {

InstrumentsReader::InstrumentsReader(InstrumentsController& controller) : controller_(controller) {}

InstrumentsReader::~InstrumentsReader()
{
    closePort();
}

void InstrumentsReader::setThreadCommand(std::uint32_t command)
{
    threadCommand_.store(command);
    wake();
}

bool InstrumentsReader::hasConnection() const
{
    std::lock_guard lock(portMutex_);
    return serialPort_ && serialPort_->isOpen();
}

std::shared_ptr<Serial> InstrumentsReader::serialPort() const
{
    std::lock_guard lock(portMutex_);
    return serialPort_;
}

void InstrumentsReader::closePort()
{
    std::shared_ptr<Serial> port;
    {
        std::lock_guard lock(portMutex_);
        port = std::exchange(serialPort_, nullptr);
    }
    if (port)
        port->closePort();
}

void InstrumentsReader::run(std::stop_token stop)
{
    if (loop_.pause(pacing_.startDelay, stop)) {
        QPointer<InstrumentsController> controller(&controller_);
        const std::optional<bool> connect = MainQueue::sync([controller] {
            return controller && controller->shouldConnectAtStartup();
        });
        if (connect.value_or(false))
            MainQueue::async([controller] {
                if (controller)
                    controller->onInstrumentsConnect();
            });
    }
    while (!stop.stop_requested())
        turn(stop);
    closePort();
}

void InstrumentsReader::turn(std::stop_token stop)
{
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

    std::shared_ptr<Serial> port = serialPort();
    if (!(port && port->isOpen())) {
        loop_.pause(pacing_.idle, stop);
        return;
    }
    std::optional<std::string> line = loop_.readLine(*port, stop, pacing_.readSlice, pacing_.lineSilence,
                              [this] { return threadCommand_.load() != kNone; }, "instruments");
    if (!line) {
        if (port->readStatus() == Serial::ReadStatus::lost) {
            qCWarning(lcNavInput) << "instruments: the port" << portName_ << "is gone; the connection is closed";
            closeOwnPort();
        }
        return;
    }
    if (line->empty())
        return;

    const InstrumentsLinks& links = controller_.links();
    if (links.serverTransmitsInstruments && links.serverWrite && links.serverTransmitsInstruments()
        && (!(links.serverLimitToProcessed && links.serverLimitToProcessed())
            || controller_.isKnownSentence(NMEA::start(*line))))
        links.serverWrite(*line);
    controller_.processRawSentence(*line);
}

void InstrumentsReader::open()
{
    closeOwnPort();
    loop_.newPort();
    if (controller_.useGPSPort())
        return;
    InstrumentsSettingsController* settings = controller_.instrumentsSettingsController();
    if (!settings)
        return;
    const QString name = settings->port();
    const QString rate = settings->rate();
    auto port = std::make_shared<Serial>();
    QPointer<InstrumentsController> controller(&controller_);
    if (!port->openPort(name, rate, false, false)) {
        port.reset();
        MainQueue::async([controller, name] {
            if (controller)
                controller->openPortFail(name);
        });
        return;
    }
    {
        std::lock_guard lock(portMutex_);
        serialPort_ = port;
        portName_ = name;
    }
    MainQueue::async([controller, text = QStringLiteral("#### Open %1 at %2").arg(name, rate)] {
        if (controller)
            controller->updateMonitor(text);
    });
}

bool InstrumentsReader::closeOwnPort()
{
    std::shared_ptr<Serial> port;
    {
        std::lock_guard lock(portMutex_);
        port = std::exchange(serialPort_, nullptr);
    }
    if (!port)
        return false;
    port->closePort();
    QPointer<InstrumentsController> controller(&controller_);
    MainQueue::async([controller] {
        if (controller)
            controller->connectionClosed();
    });
    return true;
}

} // namespace marlix
