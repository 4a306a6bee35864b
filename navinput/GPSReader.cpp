/*
 * Runs the reading side of the GPS input as a series of turns: a turn first carries out the
 * waiting command, then picks one source, the simulator before a recorded file and the file before
 * the serial port, and hands the sentence to the controller. Commands arrive through an atomic
 * field, while the ports and the file have a mutex each, not held during the opening of a port or
 * the reading of a line. Notices to the main thread carry a QPointer that is tested there, since
 * the controller may be gone by then. A new port is published only once it has opened, and a
 * closing one leaves the fields before it is closed.
 */
#include "navinput/GPSReader.h"

#include "navinput/RecordedNMEAFile.h"

#include "navinput/GPSController.h"
#include "navinput/GPSSettingsController.h"
#include "navinput/nmea/NMEA.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QPointer>

#include <utility>

namespace marlix {

GPSReader::GPSReader(GPSController& controller)
    : controller_(controller)
{
}

GPSReader::~GPSReader()
{
    closePorts();
}

// ---- the command field and the ports ----

void GPSReader::setThreadCommand(std::uint32_t command)
{
    // The store comes before the wake, so a reader that wakes up finds the command already in the
    // field.
    threadCommand_.store(command);
    wake();
}

bool GPSReader::hasConnection() const
{
    std::lock_guard lock(portMutex_);
    return serialPort_ && serialPort_->isOpen();
}

bool GPSReader::hasRepeatConnection() const
{
    std::lock_guard lock(portMutex_);
    return repeatSerialPort_ && repeatSerialPort_->isOpen();
}

std::shared_ptr<Serial> GPSReader::serialPort() const
{
    // The caller gets a share of its own: the object outlives a release by the reader, though it
    // may be closed in the meantime.
    std::lock_guard lock(portMutex_);
    return serialPort_;
}

std::shared_ptr<Serial> GPSReader::repeatSerialPort() const
{
    std::lock_guard lock(portMutex_);
    return repeatSerialPort_;
}

void GPSReader::closePorts()
{
    std::shared_ptr<Serial> port;
    std::shared_ptr<Serial> repeatPort;
    {
        // Both pointers are taken out under the lock and closed after it, so a query from the main
        // thread does not wait for a device to close.
        std::lock_guard lock(portMutex_);
        port = std::exchange(serialPort_, nullptr);
        repeatPort = std::exchange(repeatSerialPort_, nullptr);
    }
    if (repeatPort)
        repeatPort->closePort();
    if (port)
        port->closePort();
}

// ---- the recorded file ----

void GPSReader::playFile(std::shared_ptr<RecordedNMEAFile> file)
{
    // Takes the place of a file that is still playing. The wake ends an idle pause, so the first
    // line need not wait for it to run out.
    std::lock_guard lock(fileMutex_);
    nmeaFile_ = std::move(file);
    wake();
}

void GPSReader::playLines(std::vector<std::string> lines)
{
    playFile(std::make_shared<RecordedNMEAFile>(std::move(lines)));
}

void GPSReader::stopFile()
{
    // No nmeaFileEnded is posted from here; dataFromNMEAFile posts it when it runs into the end
    // itself.
    std::lock_guard lock(fileMutex_);
    nmeaFile_.reset();
}

bool GPSReader::nmeaFile() const
{
    std::lock_guard lock(fileMutex_);
    return nmeaFile_ != nullptr;
}

std::optional<std::string> GPSReader::dataFromNMEAFile()
{
    std::shared_ptr<RecordedNMEAFile> file;
    {
        // The local share keeps the file alive while its line is read, even if stopFile or
        // playFile drops it from the field.
        std::lock_guard lock(fileMutex_);
        file = nmeaFile_;
    }
    if (!file)
        return std::nullopt;
    // Read outside the lock: the disk may be slow, and the main thread asks whether a file
    // plays.
    std::optional<std::string> line = file->nextLine();
    // The lines of a CR LF file keep their CR: it goes, so the line ends in one CR LF and a
    // blank line is empty.
    if (line && !line->empty() && line->back() == '\r')
        line->pop_back();
    // The text "$GPGGA,1" with a CR behind it goes out as "$GPGGA,1" with CR LF; a line of a lone
    // CR is empty by now and ends the playing.
    if (line && !line->empty())
        return *line + "\r\n";
    {
        // The end of the file, or its first empty line: playing stops (unless another file
        // took its place meanwhile).
        std::lock_guard lock(fileMutex_);
        // A changed pointer means that playFile or stopFile stepped in: the field is left alone
        // and no end is reported for the old file.
        if (nmeaFile_ != file)
            return std::nullopt;
        nmeaFile_.reset();
    }
    QPointer<GPSController> controller(&controller_);
    MainQueue::async([controller] {
        if (controller)
            controller->nmeaFileEnded();
    });
    return std::nullopt;
}

// ---- the loop ----

void GPSReader::run(std::stop_token stop)
{
    // The question is put only when the pause reports true. Otherwise the turns begin directly,
    // and a command written meanwhile is taken by the first of them.
    if (loop_.pause(pacing_.startDelay, stop)) {
        QPointer<GPSController> controller(&controller_);
        // This call waits, because the answer decides the next step; a missing answer counts as
        // no.
        const std::optional<bool> connect = MainQueue::sync([controller] {
            return controller && controller->shouldConnectAtStartup();
        });
        if (connect.value_or(false))
            MainQueue::async([controller] {
                if (controller)
                    controller->onGPSConnect();
            });
    }
    while (!stop.stop_requested())
        turn(stop);
    // Closing here keeps the ports on the thread that read them. The destructor calls closePorts
    // again and then finds both pointers empty.
    closePorts();
}

void GPSReader::turn(std::stop_token stop)
{
    // A pause before this turn may have been cut short by a wake that is now used up.
    loop_.clearWake();
    // Taking the command and emptying the field is one atomic step, so a command written while
    // this one is carried out stays for the next turn. The wake is cleared before this step:
    // cleared after it, the wake of a command written in between could be lost.
    const std::uint32_t command = threadCommand_.exchange(kNone);
    if (command != kNone)
        carryOut(command, stop);
    // A command can take a while, as closing a SiRF receiver includes a pause, so stop is tested
    // again before a source is read.
    if (stop.stop_requested())
        return;

    // The source is settled once per turn. If the file is stopped after this test,
    // dataFromNMEAFile returns none and the turn ends.
    const bool simulating = controller_.simulate();
    const bool playing = nmeaFile();
    std::shared_ptr<Serial> port = serialPort();
    if (!simulating && !playing && !(port && port->isOpen())) {
        loop_.pause(pacing_.idle, stop);
        return;
    }

    std::optional<std::string> line;
    if (simulating) {
        // The pause comes before the sentence is made, so a pause cut short uses up no simulated
        // sentence.
        if (!loop_.pause(pacing_.simulated, stop))
            return;
        const GPSLinks& links = controller_.links();
        if (links.nextSimulatedSentence)
            line = links.nextSimulatedSentence();
    } else if (playing) {
        line = dataFromNMEAFile();
        if (!line)
            return;
        if (!loop_.pause(pacing_.fileLine, stop))
            return;
    } else {
        // The predicate lets a waiting command end the read, so closing or reconnecting need not
        // wait for a silent device.
        line = loop_.readLine(*port, stop, pacing_.readSlice, pacing_.lineSilence,
                              [this] { return threadCommand_.load() != kNone; }, "GPS");
        // No line is an ordinary result, for instance after silence; only the status `lost` ends
        // the connection.
        if (!line) {
            if (port->readStatus() == Serial::ReadStatus::lost)
                portLost();
            return;
        }
    }
    if (!line || line->empty())
        return;

    // The result is a view into `line`, which has to live until the sentence is handed over. An
    // empty view means there is no sentence in the line.
    const std::string_view sentence = NMEA::start(*line);
    if (sentence.empty())
        return;
    const GPSLinks& links = controller_.links();
    // The hooks are optional and tested before they are called. With the limit off or absent a
    // sentence goes on to shouldRepeat; with it on, an unknown one is held back first. Either way
    // the sentence is still processed below.
    if (links.serverSendsGPS && links.serverWrite && links.serverSendsGPS()
        && (!(links.serverLimitToProcessed && links.serverLimitToProcessed())
            || controller_.isKnownSentence(sentence))
        && controller_.shouldRepeat(sentence))
        links.serverWrite(*line); // the line as read, before the cut
    controller_.processRawSentence(sentence);
}

void GPSReader::portLost()
{
    QString name;
    {
        std::lock_guard lock(portMutex_);
        name = portName_;
    }
    qCWarning(lcNavInput) << "GPS: the port" << name << "is gone; the connection is closed";
    performUpdateMonitor(QStringLiteral("#### Lost %1").arg(name));
    // The monitor text is queued before the close, so it precedes the connectionClosed that
    // closeGPSPort queues.
    closeRepeat();
    closeGPSPort(std::stop_token());
}

// ---- commands ----

void GPSReader::carryOut(std::uint32_t command, std::stop_token stop)
{
    switch (command) {
    case kOpen:
        open(stop);
        break;
    case kClose:
        closeRepeat();
        closeGPSPort(stop);
        break;
    case kClear:
        break;
    case kCloseAfterSimulation: {
        // A port left open under the simulation goes too: closing the connection means all
        // of it, and one end of connection is reported, not two.
        closeRepeat();
        std::shared_ptr<Serial> port;
        {
            std::lock_guard lock(portMutex_);
            port = std::exchange(serialPort_, nullptr);
        }
        if (port)
            port->closePort();
        // Unlike performConnectionClosed this waits until the main thread has handled the end of
        // the connection, and it reports that end even when no port was open.
        QPointer<GPSController> controller(&controller_);
        (void)MainQueue::sync([controller] {
            if (controller)
                controller->connectionClosed();
        });
        break;
    }
    default:
        break; // not a command
    }
}

void GPSReader::open(std::stop_token stop)
{
    // While a file plays, the command is used up without effect: the ports stay as they are and
    // nothing is opened later in its place.
    if (nmeaFile())
        return;
    // Closing first makes the same command serve as a reconnect; if a GPS port was there, its end
    // is reported to the controller.
    closeRepeat();
    closeGPSPort(stop);
    loop_.newPort(); // a new line begins with a new port

    GPSSettingsController* settings = controller_.gpsSettingsController();
    if (!settings)
        return;
    const unsigned type = settings->type();
    // The IP-only type opens no GPS port but still reaches openRepeat, where the repeat then needs
    // a port and rate of its own.
    if (type != GPSSettingsController::kIPOnly) {
        const QString name = settings->port();
        const QString rate = settings->rate();
        auto port = std::make_shared<Serial>();
        port->setOwner(&controller_);
        // A failure ends the whole command, so the repeat port is not tried without its GPS port.
        if (!port->openPort(name, rate, false, false)) {
            port.reset();
            performOpenPortFail(name);
            return;
        }
        {
            // Port, name and rate change under one lock, so portLost and closeGPSPort read a name
            // that belongs to the port.
            std::lock_guard lock(portMutex_);
            serialPort_ = port;
            portName_ = name;
            portRate_ = rate;
        }
        performUpdateMonitor(QStringLiteral("#### Open %1 at %2").arg(name, rate));
        const GPSLinks& links = controller_.links();
        if ((type == GPSSettingsController::kGarmin || type == GPSSettingsController::kSiRF) && links.receiverOpened)
            links.receiverOpened(type, *port, name, rate);
    }
    openRepeat();
}

void GPSReader::openRepeat()
{
    // Not tested for null here: open, the caller, has already returned in that case.
    GPSSettingsController* settings = controller_.gpsSettingsController();
    const QString repeatPort = settings->repeatPort();
    const QString repeatRate = settings->repeatRate();
    const bool same = settings->repeatSame() && settings->type() != GPSSettingsController::kIPOnly;
    // A repeat on the GPS port runs at its rate; a port of its own needs one.
    if (repeatPort.isEmpty() || (!same && repeatRate.isEmpty()))
        return;
    // A repeat that goes out through the instruments' port needs no port opened here.
    if (!settings->repeat() || settings->repeatToInstruments())
        return;
    if (same) {
        // Both pointers now name one Serial. closeRepeat recognises this by comparing them and
        // leaves the port open.
        std::lock_guard lock(portMutex_);
        repeatSerialPort_ = serialPort_;
        return;
    }
    auto port = std::make_shared<Serial>();
    // A repeat port that fails to open is reported, but the GPS connection made before it stays
    // up.
    if (!port->openPort(repeatPort, repeatRate, false, false)) {
        port.reset();
        performOpenPortFail(repeatPort);
        return;
    }
    {
        std::lock_guard lock(portMutex_);
        repeatSerialPort_ = port;
    }
    performUpdateMonitor(QStringLiteral("#### Open %1 at %2").arg(repeatPort, repeatRate));
}

void GPSReader::closeRepeat()
{
    std::shared_ptr<Serial> repeatPort;
    bool shared = false;
    {
        // The comparison belongs under the same lock as the exchange, so both pointers come from
        // one state.
        std::lock_guard lock(portMutex_);
        repeatPort = std::exchange(repeatSerialPort_, nullptr);
        shared = repeatPort && repeatPort == serialPort_;
    }
    if (repeatPort && !shared)
        repeatPort->closePort();
}

bool GPSReader::closeGPSPort(std::stop_token stop)
{
    std::shared_ptr<Serial> port = serialPort();
    if (!port)
        return false;
    const GPSLinks& links = controller_.links();
    GPSSettingsController* settings = controller_.gpsSettingsController();
    // The hook needs a port that is still open, so it runs before the release below; a port that
    // is already lost skips both the hook and the pause.
    if (settings && settings->type() == GPSSettingsController::kSiRF && links.receiverClosing && port->isOpen()) {
        QString name, rate;
        {
            std::lock_guard lock(portMutex_);
            name = portName_;
            rate = portRate_;
        }
        links.receiverClosing(GPSSettingsController::kSiRF, *port, name, rate);
        loop_.pause(pacing_.receiverSettle, stop);
    }
    {
        // A shared repeat pointer goes with the GPS port; otherwise it would go on naming a closed
        // port.
        std::lock_guard lock(portMutex_);
        serialPort_.reset();
        if (repeatSerialPort_ == port)
            repeatSerialPort_.reset();
    }
    port->closePort();
    performConnectionClosed();
    return true;
}

// ---- hand-overs to the main thread that do not wait ----

void GPSReader::performConnectionClosed()
{
    QPointer<GPSController> controller(&controller_);
    MainQueue::async([controller] {
        if (controller)
            controller->connectionClosed();
    });
}

void GPSReader::performUpdateMonitor(const QString& text)
{
    QPointer<GPSController> controller(&controller_);
    // The text is captured by value, because the caller has moved on when the main thread runs
    // this.
    MainQueue::async([controller, text] {
        if (controller)
            controller->updateMonitor(text);
    });
}

void GPSReader::performOpenPortFail(const QString& port)
{
    QPointer<GPSController> controller(&controller_);
    MainQueue::async([controller, port] {
        if (controller)
            controller->openPortFail(port);
    });
}

} // namespace marlix
