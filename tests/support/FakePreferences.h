/*
 * Answers the preferences interface from public fields and constants, with no storage behind it.
 * Getters read their field at the moment of the call, so a test may change a field midway and the
 * next call sees it. Each field backs one getter, except `variation`, which backs two.
 */
#pragma once
// Preferences a test sets field by field; everything else answers a fixed, quiet value (no
// sound, no sheet, true bearings while the variation is 0).

#include "core/Preferences.h"

#include <QColor>
#include <QString>

namespace marlix::test {

class FakePreferences : public Preferences {
public:
    bool connectGPS = false;
    bool connectInstruments = false;
    // Also decides trueBearings(): at 5, compassVariation() gives 5 and trueBearings() false.
    float variation = 0.0f;
    bool apparent = false;
    bool magnetic = false;
    float approach = 0.1f;
    float crossTrackLimit = 0.5f;
    bool audible = false;
    bool visible = false;
    // Null until a test sets it, so code that needs a charts folder must be given one first.
    QString chartsPath;
    bool selectUpdated = false;
    bool selectNew = false;
    bool allowBulkUpdate = false;

    bool connectGPSAtStartup() const override { return connectGPS; }
    bool disconnectGPSAtClose() const override { return false; }
    bool connectInstrumentsAtStartup() const override { return connectInstruments; }
    bool connectAISAtStartup() const override { return false; }
    // The argument is ignored: both of its values get the same variation.
    float compassVariation(bool) const override { return variation; }
    // An exact comparison, so even a tiny variation such as 0.01 turns true bearings off.
    bool trueBearings() const override { return variation == 0.0f; }
    bool windApparent() const override { return apparent; }
    bool headingMagnetic() const override { return magnetic; }
    bool positionIconTransparent() const override { return false; }
    QColor positionIconColor() const override { return Qt::red; }
    float positionIconSize() const override { return 1; }
    // GPS is the fixed position source, with instruments off below; no field changes this pair.
    bool positionIconGPSSource() const override { return true; }
    bool positionIconInstrumentsSource() const override { return false; }
    int velocityVector() const override { return 0; }
    float anchorDragDistance() const override { return 0.1f; }
    float waypointApproachDistance() const override { return approach; }
    float aisProximityDistance() const override { return 1; }
    float crossTrackDistance() const override { return crossTrackLimit; }
    double startTrackInterval() const override { return 10; }
    float waterDepth() const override { return 10; }
    bool audio() const override { return audible; }
    bool visual() const override { return visible; }
    QString gribEmail() const override { return {}; }
    bool gribManual() const override { return false; }
    QString downloadManagerDefaultChartsPath() const override { return chartsPath; }
    bool downloadManagerAfterUpdateSelectAllUpdated() const override { return selectUpdated; }
    bool downloadManagerAfterUpdateSelectAllNew() const override { return selectNew; }
    bool downloadManagerAllowBulkUpdate() const override { return allowBulkUpdate; }
    bool doubleClickAddsWaypointToRoute() const override { return false; }
    bool dockOverviewToChartView() const override { return false; }
    QString depthUnits() const override { return {}; }
    // Drops the value: code that sets a variation and reads it back still gets the `variation`
    // field, which only the test changes.
    void setCompassVariation(bool, float) override {}
};

} // namespace marlix::test
