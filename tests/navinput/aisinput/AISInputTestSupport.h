#pragma once
// Shared pieces of the AIS input tests: a controller over the shared target table with a fake
// clock, preferences a test sets, links that record the "RADAR" waypoint and the beep, and the
// reader's test pacing. The table is emptied before and after each test.

#include "support/FakePreferences.h"
#include "navinput/AISController.h"
#include "navinput/AISMonitorController.h"
#include "navinput/AISReader.h"
#include "navinput/AISSettingsController.h"
#include "navinput/ais/AISModel.h"
#include "navinput/ais/AISPosition.h"
#include "navinput/nmea/NMEA.h"

#include <QCheckBox>
#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace marlix::test {

struct AISPreferences : FakePreferences {
    float proximity = 0.5f;
    float aisProximityDistance() const override { return proximity; }
};

struct AISRig {
    QDateTime now { QDate(2026, 6, 1), QTime(12, 0), QTimeZone::utc() };
    std::vector<std::pair<QString, QPointF>> waypoints; // the "RADAR" waypoints created or moved
    int beeps = 0;
    bool active = true;
    AISPreferences prefs;
    AISSettingsController settings;
    AISController controller;

    AISRig()
    {
        AISModel::ais()->removeAll();
        AISPosition::setClock([this] { return now; });
        controller.setPreferences(&prefs);
        controller.setAISSettingsController(&settings);
        AISLinks links;
        links.createWaypointFromGPS = [this](const QString& name, QPointF p, const QString&, bool) {
            waypoints.push_back({ name, p });
        };
        links.beep = [this] { ++beeps; };
        links.applicationActive = [this] { return active; };
        controller.setLinks(std::move(links));
    }
    ~AISRig()
    {
        controller.stopReader();
        AISModel::ais()->removeAll();
        AISPosition::setClock({});
    }

    void advance(qint64 seconds) { now = now.addSecs(seconds); }
    // AIS input present through the GPS port (no port of its own).
    void takeFromGPS(bool on = true) { settings.useGPSPortButton()->setChecked(on); }
    // One sentence through the input's road on the main thread; the checksum is added.
    void receive(const std::string& body) { controller.setRawSentence(NMEA::withChecksum(body)); }
    AISPosition* target(std::int32_t mmsi) const
    {
        for (AISPosition* p : AISModel::ais()->positionEnumerator())
            if (p->mmsi() == mmsi)
                return p;
        return nullptr;
    }
};

inline AISReader::Pacing fastAISPacing()
{
    AISReader::Pacing p;
    p.startDelay = std::chrono::milliseconds(0);
    p.idle = std::chrono::milliseconds(20);
    p.lineSilence = std::chrono::milliseconds(300);
    p.readSlice = std::chrono::milliseconds(50);
    return p;
}

} // namespace marlix::test
