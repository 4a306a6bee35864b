#pragma once
// The models and windows the preferences window reaches: the lists that show bearings, the
// track list and track window, the units panel, the GRIB model, the annotation list, the chart
// window and the chart-source manager. The preferences window talks to them only through
// this class, so a test can watch every call and the window works before all of them exist.
//
// This base reaches the shared models that exist; an operation whose model does not exist
// yet does the least harmful thing and says what in its comment. Main thread only.

#include <functional>

namespace marlix {

class PreferencesPeers {
public:
    PreferencesPeers() = default;
    virtual ~PreferencesPeers();
    PreferencesPeers(const PreferencesPeers&) = delete;
    PreferencesPeers& operator=(const PreferencesPeers&) = delete;

    // The magnetic variation (degrees, east positive; 0 while true bearings are shown) for the
    // route list, the track list, the AIS target list and the GPS simulator, in this order.
    virtual void setCompassVariation(float degrees);

    // The track list shows magnetic (true) or true (false) headings.
    virtual void setTrackMagnetic(bool magnetic);
    // The track list's segment-break interval (seconds) and its setter; the track window
    // recomputes its cumulative figures after a change.
    virtual double trackStartInterval() const;
    virtual void setTrackStartInterval(double seconds);
    // The track list is marked changed as a whole, so the chart redraws its tracks.
    virtual void markTracksChanged();
    virtual void updateTrackCumulative();
    // The track window asks the user for the track property-list file.
    virtual void chooseTrackPropertyList();

    // Runs the units panel modally; true when the user accepted it.
    virtual bool runUnitsPanel();
    // Everything that shows units reads them again: the waypoint, route, track and AIS tables,
    // the track window's cumulative figures and the GRIB contour labels.
    virtual void reloadUnitTables();
    virtual void resetGribContours();

    // The annotation list.
    virtual bool annotationsEmpty() const;
    virtual void removeAllAnnotations();

    // The chart window docks the overview when the preference says so.
    virtual void dockOverviewIfNeeded();
    // What docking does (the composition root sets it); nothing without it.
    void setDockOverview(std::function<void()> dock) { dockOverview_ = std::move(dock); }

    // Asks the chart-source manager to update its list of sources; `done` runs once, on the
    // main thread, with whether the update worked and whether the list changed.
    using SourcesUpdated = std::function<void(bool succeeded, bool changed)>;
    virtual void updateChartSources(SourcesUpdated done);

private:
    std::function<void()> dockOverview_;
};

} // namespace marlix
