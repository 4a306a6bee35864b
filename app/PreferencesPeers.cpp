#include "app/PreferencesPeers.h"

#include "app/AppController.h"
#include "app/UnitsController.h"
#include "navdata/AnnotateModel.h"
#include "navdata/RoutesModel.h"
#include "navdata/TracksModel.h"
#include "navdata/WaypointsModel.h"
#include "navinput/NMEASimulator.h"
#include "weather/GribModel.h"

namespace marlix {

PreferencesPeers::~PreferencesPeers() = default;

// The simulator takes the variation for its magnetic headings.
// stand-in: filled by the route, track and AIS lists, which take the variation; their bearings
// show true until they do.
void PreferencesPeers::setCompassVariation(float degrees)
{
    NMEASimulator::nmeaSimulator()->setVariation(degrees);
}

void PreferencesPeers::setTrackMagnetic(bool) {}

// stand-in: filled by the track list, which keeps its own interval; until then this keeps it
// (900 s, the list's own default).
double PreferencesPeers::trackStartInterval() const
{
    return startTrackInterval_;
}

void PreferencesPeers::setTrackStartInterval(double seconds)
{
    startTrackInterval_ = seconds;
}

void PreferencesPeers::markTracksChanged()
{
    TracksModel::tracks()->reloadData();
}

void PreferencesPeers::updateTrackCumulative() {}

void PreferencesPeers::chooseTrackPropertyList() {}

bool PreferencesPeers::runUnitsPanel()
{
    AppController* app = AppController::sharedInstance();
    UnitsController* units = app ? app->outlets().unitsController : nullptr;
    if (!units)
        return false;
    units->open();
    return units->changed();
}

void PreferencesPeers::reloadUnitTables()
{
    WaypointsModel::waypoints()->reloadData();
    RoutesModel::routes()->reloadData();
    TracksModel::tracks()->reloadData();
}

void PreferencesPeers::resetGribContours()
{
    GribModel::grib()->resetContourPathsAndLabels();
}

bool PreferencesPeers::annotationsEmpty() const
{
    return AnnotateModel::annotate()->count() == 0;
}

// The list marks itself changed, so the quit's save step writes the emptied file.
void PreferencesPeers::removeAllAnnotations()
{
    AnnotateModel::annotate()->removeAll();
}

void PreferencesPeers::dockOverviewIfNeeded() {}

// Without a chart-source manager the update cannot run: the user is told it failed.
void PreferencesPeers::updateChartSources(SourcesUpdated done)
{
    if (done)
        done(false, false);
}

} // namespace marlix
