#pragma once
// The user's preferences as the rest of the program reads them. The preferences window
// (app/PreferencesController) implements it over a locked copy of its controls, so every getter
// may be called from any thread (the reader threads ask for the variation and the arrival
// distance with every sentence) without touching a widget or waiting for the main thread. The
// composition root hands it to its readers (the GPS input, the chart window, its overlay);
// nothing below app/ sees the window itself.
//
// Units: distances in nautical miles, depths in feet, angles in degrees (east positive),
// intervals in seconds, the velocity vector in minutes (0 = off).

#include <QColor>
#include <QString>

namespace marlix {

class Preferences {
public:
    virtual ~Preferences() = default;

    // ---- any thread ----
    virtual bool connectGPSAtStartup() const = 0;
    virtual bool disconnectGPSAtClose() const = 0;
    virtual bool connectInstrumentsAtStartup() const = 0;
    virtual bool connectAISAtStartup() const = 0;
    // The variation: the user's value when `ignoreTrueBearings` is set or true bearings are
    // off, else 0.
    virtual float compassVariation(bool ignoreTrueBearings) const = 0;
    virtual bool trueBearings() const = 0;
    virtual bool windApparent() const = 0;
    virtual bool headingMagnetic() const = 0;
    virtual bool positionIconTransparent() const = 0;
    virtual QColor positionIconColor() const = 0;
    virtual float positionIconSize() const = 0;
    virtual bool positionIconGPSSource() const = 0;
    virtual bool positionIconInstrumentsSource() const = 0;
    virtual int velocityVector() const = 0;
    virtual float anchorDragDistance() const = 0;
    virtual float waypointApproachDistance() const = 0;
    virtual float aisProximityDistance() const = 0;
    virtual float crossTrackDistance() const = 0;
    virtual double startTrackInterval() const = 0;
    virtual float waterDepth() const = 0;
    virtual bool audio() const = 0;
    virtual bool visual() const = 0;
    virtual QString gribEmail() const = 0;
    virtual bool gribManual() const = 0;
    virtual QString downloadManagerDefaultChartsPath() const = 0;
    virtual bool downloadManagerAfterUpdateSelectAllUpdated() const = 0;
    virtual bool downloadManagerAfterUpdateSelectAllNew() const = 0;
    virtual bool downloadManagerAllowBulkUpdate() const = 0;
    virtual bool doubleClickAddsWaypointToRoute() const = 0;
    virtual bool dockOverviewToChartView() const = 0;
    // The localized word of the water-depth units ("NSFeet", "NSMeters", "NSFathomsFeet"); the
    // empty text for an unknown code.
    virtual QString depthUnits() const = 0;

    // ---- main thread ----
    // A variation from outside the window (a GPS sentence, the chart window's computed
    // variation) when `fromOutside`; it never overrides the user's own variation.
    virtual void setCompassVariation(bool fromOutside, float degrees) = 0;
};

} // namespace marlix
