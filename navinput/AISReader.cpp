#include "navinput/AISReader.h"

#include "navinput/AISController.h"
#include "navinput/AISSettingsController.h"
#include "navinput/nmea/NMEA.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QPointer>

#include <utility>

namespace marlix {

AISReader::AISReader(AISController& controller) : controller_(controller) {}

AISReader::~AISReader()
{
    closePort();
}

void AISReader::setThreadCommand(std::uint32_t command)
{
    threadCommand_.store(command);
    wake();
}

bool AISReader::hasConnection() const
{
    std::lock_guard lock(portMutex_);
    return serialPort_ && serialPort_->isOpen();
}

std::shared_ptr<Serial> AISReader::serialPort() const
{
    std::lock_guard lock(portMutex_);
    return serialPort_;
}

void AISReader::closePort()
{
    std::shared_ptr<Serial> port;
    {
        std::lock_guard lock(portMutex_);
        port = std::exchange(serialPort_, nullptr);
    }
    if (port)
        port->closePort();
}

void AISReader::run(std::stop_token stop)
{
    if (loop_.pause(pacing_.startDelay, stop)) {
        QPointer<AISController> controller(&controller_);
        const std::optional<bool> connect = MainQueue::sync([controller] {
            return controller && controller->shouldConnectAtStartup();
        });
        if (connect.value_or(false))
            MainQueue::async([controller] {
                if (controller)
                    controller->onAISConnect();
            });
    }
    while (!stop.stop_requested())
        turn(stop);
    closePort();
}

void AISReader::turn(std::stop_token stop)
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
                              [this] { return threadCommand_.load() != kNone; }, "AIS");
    if (!line) {
        if (port->readStatus() == Serial::ReadStatus::lost) {
            qCWarning(lcNavInput) << "AIS: the port" << portName_ << "is gone; the connection is closed";
            closeOwnPort();
        }
        return;
    }
    if (line->empty())
        return;

    const AISLinks& links = controller_.links();
    if (links.serverTransmitAIS && links.serverWrite && links.serverTransmitAIS()
        && (!(links.serverLimitToProcessed && links.serverLimitToProcessed())
            || controller_.isKnownSentence(NMEA::start(*line))))
        links.serverWrite(*line);
    controller_.processRawSentence(*line);
}

void AISReader::open()
{
    closeOwnPort();
    loop_.newPort();
    if (controller_.useGPSPort() || controller_.useInstrumentsPort())
        return;
    AISSettingsController* settings = controller_.aisSettingsController();
    if (!settings)
        return;
    const QString name = settings->port();
    const QString rate = settings->rate();
    auto port = std::make_shared<Serial>();
    QPointer<AISController> controller(&controller_);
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

bool AISReader::closeOwnPort()
{
    std::shared_ptr<Serial> port;
    {
        std::lock_guard lock(portMutex_);
        port = std::exchange(serialPort_, nullptr);
    }
    if (!port)
        return false;
    port->closePort();
    QPointer<AISController> controller(&controller_);
    MainQueue::async([controller] {
        if (controller)
            controller->connectionClosed();
    });
    return true;
}

} // namespace marlix
