#pragma once
// Shared pieces of the instruments tests: preferences a test sets, a controller whose chart,
// AIS and goto links record what they are given, and the reader's test pacing.

#include "support/FakePreferences.h"
#include "navinput/InstrumentsController.h"
#include "navinput/InstrumentsMonitorController.h"
#include "navinput/InstrumentsReader.h"
#include "navinput/InstrumentsSettingsController.h"
#include "navinput/nmea/NMEA.h"

#include <QColor>

#include <optional>
#include <string>
#include <vector>

namespace marlix::test {

// Apparent wind, true headings, no variation until a test sets them.
struct InstrumentPreferences : FakePreferences {
    InstrumentPreferences() { apparent = true; }
};

// What the chart window and the AIS input were handed.
struct InstrumentCalls {
    std::vector<float> headings;
    std::vector<float> depths;
    std::vector<std::pair<float, bool>> windAngles;
    std::vector<std::pair<float, bool>> windSpeeds;
    std::vector<std::pair<std::string, bool>> ais; // line, came from the GPS
};

// A controller with recording links (not woken: no reader thread runs unless a test starts one).
struct InstrumentsRig {
    // What the links write to outlives the controller, whose reader may still hand over lines
    // while it stops (a test that failed half-way leaves it running).
    InstrumentCalls calls;
    std::optional<InstrumentsLinks::Goto> activeGoto;
    InstrumentPreferences prefs;
    InstrumentsSettingsController settings;
    InstrumentsController controller;

    InstrumentsRig()
    {
        controller.setPreferences(&prefs);
        controller.setInstrumentsSettingsController(&settings);
        InstrumentsLinks links;
        links.setHeading = [this](float d) { calls.headings.push_back(d); };
        links.setDepth = [this](float f) { calls.depths.push_back(f); };
        links.setWindAngle = [this](float a, bool apparent) { calls.windAngles.push_back({ a, apparent }); };
        links.setWindSpeed = [this](float s, bool apparent) { calls.windSpeeds.push_back({ s, apparent }); };
        links.aisRawSentence = [this](std::string_view raw, bool fromGPS) {
            calls.ais.push_back({ std::string(raw), fromGPS });
        };
        links.gotoWaypoint = [this] { return activeGoto; };
        controller.setLinks(std::move(links));
    }
    ~InstrumentsRig() { controller.stopReader(); }
};

inline InstrumentsReader::Pacing fastInstrumentsPacing()
{
    InstrumentsReader::Pacing p;
    p.startDelay = std::chrono::milliseconds(0);
    p.idle = std::chrono::milliseconds(20);
    p.lineSilence = std::chrono::milliseconds(300);
    p.readSlice = std::chrono::milliseconds(50);
    return p;
}

} // namespace marlix::test
