// GPSController's generated output: the autopilot pass and the writing of one generated
// sentence. The repeat of received sentences stays with the road of a sentence
// (GPSController.cpp).

#include "navinput/GPSController.h"

#include "core/Preferences.h"
#include "navinput/AutopilotSentences.h"
#include "navinput/GPSReader.h"
#include "navinput/GPSSettingsController.h"
#include "navinput/nmea/NMEA.h"
#include "navinput/serial/Serial.h"
#include "platform/MainQueue.h"

#include <QPointer>

namespace marlix {

AutopilotSnapshot GPSController::autopilotSnapshot() const
{
    AutopilotSnapshot s = links_.autopilotSnapshot ? links_.autopilotSnapshot() : AutopilotSnapshot {};
    s.sog = sog_;
    s.cog = cog_;
    // The figures of the fix taken last, worked out here: the palette's lagged the fix by the
    // chart's idle turn, so the sentences carried a cross-track two fixes old.
    if (hasPosition())
        AutopilotSentences::follow(s, AutopilotSnapshot::Fix { positionOnGPSPoint_, {}, {} });
    s.variation = preferences_ ? preferences_->compassVariation(true) : 0.0f;
    s.gotoActive = links_.gotoActive && links_.gotoActive();
    if (GPSSettingsController* settings = gpsSettingsController_) {
        s.autopilotOnly = settings->autopilotOnly();
        s.toInstruments = settings->repeatToInstruments();
    }
    return s;
}

void GPSController::publishAutopilotSnapshot()
{
    if (gpsSettingsController_)
        gpsSettingsController_->publishSwitches();
    auto snapshot = std::make_shared<const AutopilotSnapshot>(autopilotSnapshot());
    std::lock_guard lock(publishedMutex_);
    published_ = std::move(snapshot);
}

std::shared_ptr<const AutopilotSnapshot> GPSController::publishedAutopilotSnapshot() const
{
    std::lock_guard lock(publishedMutex_);
    return published_;
}

void GPSController::autopilotPass(std::string_view raw)
{
    const auto now = clock_();
    auto last = repeatDate_.load();
    if (now - last < kAutopilotPeriod)
        return;
    // The pass is this thread's: a pass starting on the other thread meanwhile finds the date
    // moved on and stops, so an autopilot never gets the set twice at once.
    if (!repeatDate_.compare_exchange_strong(last, now))
        return;

    // Where the pass could write, asked without the main thread: with nowhere at all, the pass
    // costs no hop.
    std::shared_ptr<Serial> port = reader_->repeatSerialPort();
    if (port && !port->isOpen())
        port.reset();
    const bool instruments = links_.instrumentsRepeat && links_.instrumentsConnected && links_.instrumentsConnected();
    const bool server = links_.serverSendsGPS && links_.serverSendsGPS();
    if (!port && !instruments && !server) {
        resetRepeatDate();
        return;
    }

    if (MainQueue::isQuitting())
        return;
    std::shared_ptr<const AutopilotSnapshot> taken;
    if (MainQueue::isMainThread()) {
        taken = std::make_shared<const AutopilotSnapshot>(autopilotSnapshot());
    } else {
        taken = publishedAutopilotSnapshot();
        // A goto or route set by the user since the last sentence reaches the next pass.
        QPointer<GPSController> self(this);
        MainQueue::async([self] {
            if (self)
                self->publishAutopilotSnapshot();
        });
    }
    if (!taken)
        return;
    // The fix this sentence brings, before its handler takes it: the set goes out with it.
    if (const std::optional<AutopilotSnapshot::Fix> fix = positionFix(raw)) {
        auto followed = std::make_shared<AutopilotSnapshot>(*taken);
        AutopilotSentences::follow(*followed, *fix);
        taken = std::move(followed);
    }
    const AutopilotSnapshot& s = *taken;
    RepeatOutput output;
    if (s.toInstruments)
        output.instruments = instruments;
    else
        output.port = port;

    if (!s.gotoWaypoint) {
        if (s.autopilotOnly || s.gotoActive)
            for (const std::string& text : AutopilotSentences::placeholders())
                sendRepeat(output, text);
    } else {
        const std::vector<std::string> set = AutopilotSentences::forGoto(s, now);
        for (const std::string& text : set)
            sendRepeat(output, text);
        // The route goes to the server's clients alone.
        if (!set.empty() && s.route && links_.serverSendsGPS && links_.serverSendsGPS())
            for (const std::string& text : AutopilotSentences::forRoute(*s.route))
                sendRepeat(RepeatOutput {}, text);
    }
    resetRepeatDate();
}

void GPSController::sendRepeat(const RepeatOutput& output, std::string_view text)
{
    if (text.empty())
        return;
    const std::string bytes = NMEA::withChecksum(text);
    if (output.port || output.instruments) {
        QPointer<GPSController> self(this);
        MainQueue::async([self, line = QString::fromLatin1(text.data(), qsizetype(text.size()))] {
            if (self)
                self->updateMonitor(line);
        });
        if (output.instruments)
            links_.instrumentsRepeat(bytes);
        else
            output.port->writePort(bytes);
    }
    if (links_.serverSendsGPS && links_.serverSendsGPS() && links_.serverWrite)
        links_.serverWrite(bytes);
}

} // namespace marlix
