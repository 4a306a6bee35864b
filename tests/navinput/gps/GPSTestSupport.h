#pragma once
// Shared pieces of the GPS connection tests: a pseudo-terminal that plays the receiver, a GPS
// controller that records which handler each sentence reached, and a connected setting.

#include "navinput/GPSController.h"
#include "navinput/GPSMonitorController.h"
#include "navinput/GPSReader.h"
#include "navinput/GPSSettingsController.h"
#include "navinput/nmea/NMEA.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "support/Pty.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace marlix::test {


// A sentence with its checksum and CR LF.
inline std::string sentence(std::string_view body)
{
    return NMEA::withChecksum(body);
}

// Records the handler each sentence reached ("GGA" for updatePositionGGA, "unknown" for
// updateUnknown), on whichever thread it ran, and still takes the common steps.
class RecordingGPS : public GPSController {
public:
    struct Call {
        std::string handler;
        std::string sentence; // up to the cut at the checksum
        bool onMainThread;
    };

    ~RecordingGPS() override { stopReader(); }

    std::vector<Call> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> handlers() const
    {
        std::vector<std::string> out;
        for (const Call& c : calls())
            out.push_back(c.handler);
        return out;
    }
    std::size_t count() const
    {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }

#define MARLIX_RECORD(method, name)                   \
    void method(std::string_view s) override          \
    {                                                 \
        record(name, s);                              \
        GPSController::method(s);                     \
    }
    MARLIX_RECORD(updatePositionGGA, "GGA")
    MARLIX_RECORD(updatePositionRMC, "RMC")
    MARLIX_RECORD(updatePositionGLL, "GLL")
    MARLIX_RECORD(updateCourseVTG, "VTG")
    MARLIX_RECORD(updateWaypointRMB, "RMB")
    MARLIX_RECORD(updateWaypointBWC, "BWC")
    MARLIX_RECORD(updateWaypointWPL, "WPL")
    MARLIX_RECORD(updateRouteRTE, "RTE")
    MARLIX_RECORD(updateRouteBOD, "BOD")
    MARLIX_RECORD(updateCrossTrackXTE, "XTE")
    MARLIX_RECORD(updateSatelliteGSV, "GSV")
    MARLIX_RECORD(updateSatelliteGSA, "GSA")
    MARLIX_RECORD(updateSatelliteGSS, "GSS")
    MARLIX_RECORD(updateAutopilotAPA, "APA")
    MARLIX_RECORD(updateAutopilotAPB, "APB")
    MARLIX_RECORD(updateTimeZDA, "ZDA")
    MARLIX_RECORD(updateUnknown, "unknown")
#undef MARLIX_RECORD

private:
    void record(const char* handler, std::string_view s)
    {
        const std::size_t end = s.find('\0');
        std::lock_guard lock(mutex_);
        calls_.push_back({ handler, std::string(s.substr(0, end)), MainQueue::isMainThread() });
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// Pacing for tests: no start-up or idle waits worth the name, a short silence limit.
inline GPSReader::Pacing fastPacing()
{
    GPSReader::Pacing p;
    p.startDelay = std::chrono::milliseconds(0);
    p.idle = std::chrono::milliseconds(20);
    p.simulated = std::chrono::milliseconds(0);
    p.fileLine = std::chrono::milliseconds(0);
    p.receiverSettle = std::chrono::milliseconds(0);
    p.lineSilence = std::chrono::milliseconds(300);
    p.readSlice = std::chrono::milliseconds(50);
    return p;
}

// A GPS controller with settings naming `ports` (the first chosen at 4800), the monitor
// started, and the connection-closed notifications counted.
struct GPSRig {
    GPSSettingsController settings;
    RecordingGPS gps;
    int closedNotifications = 0;
    ObserverToken closedObserver;

    explicit GPSRig(const QStringList& ports)
    {
        settings.fillLists(ports);
        if (!ports.isEmpty())
            settings.portComboBox()->setCurrentIndex(0);
        settings.getGPSSettingsSelection();
        gps.setGPSSettingsController(&settings);
        gps.reader().setPacing(fastPacing());
        gps.gpsMonitorController()->onGPSMonitorStart();
        closedObserver = NotificationCenter::defaultCenter().addObserver(kGPSConnectionClosedNotification, nullptr,
            [this](const Notification&) { ++closedNotifications; });
    }

    // Repeat on: to the second port of the list at its second rate, the selection taken.
    bool repeatToSecondPort()
    {
        settings.repeatButton()->setChecked(true);
        settings.repeatPortComboBox()->setCurrentIndex(1);
        settings.repeatRateComboBox()->setCurrentIndex(1);
        return settings.getGPSSettingsSelection();
    }

    // One reader turn on this (main) thread, then the main-thread work it queued.
    void step(int turns = 1)
    {
        for (int i = 0; i < turns; ++i) {
            gps.reader().turn(std::stop_token());
            MainQueue::drain();
        }
    }

    // Reader turns until `reached` holds: a loaded machine can hand a pseudo-terminal's bytes
    // over later than a few turns' read slices. Gives up after `limitMs` without it.
    bool stepUntil(const std::function<bool()>& reached, int limitMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!reached()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            step();
        }
        return true;
    }

    // Reader turns until the handlers have taken `added` more sentences than `before`.
    bool stepUntilHandled(std::size_t before, std::size_t added = 1)
    {
        return stepUntil([&] { return gps.count() >= before + added; });
    }

    QString monitor() const { return gps.gpsMonitorController()->monitorTextView()->toPlainText(); }
};

} // namespace marlix::test
