/*
 * Forwards what the preferences window asks for to the shared models and to the windows held by
 * the application controller. Models are fetched through their static accessors at each call and
 * used without a null test, while the track window and units panel may be absent and are tested
 * first. Nothing is cached here; the only state is the docking callback, which must be set before
 * docking has an effect.
 */
#include "app/PreferencesPeers.h"

#include "app/AppController.h"
#include "app/UnitsController.h"
#include "library/downloads/CatalogSourcesManager.h"
#include "navdata/AnnotateModel.h"
#include "navdata/RoutesModel.h"
#include "navdata/TrackController.h"
#include "navdata/TracksModel.h"
#include "navdata/WaypointsModel.h"
#include "navinput/NMEASimulator.h"
#include "navinput/ais/AISModel.h"
#include "weather/GribModel.h"

#include <utility>

namespace marlix {

PreferencesPeers::~PreferencesPeers() = default;

namespace {

// Looked up afresh at each call, so a track window that is set later is still found. The result is
// null without an application controller or outlet, and callers must test it.
TrackController* trackController()
{
    AppController* app = AppController::sharedInstance();
    return app ? app->outlets().trackController : nullptr;
}

} // namespace

// The simulator takes the variation for its magnetic headings, the track list for its COG column,
// the AIS table for its courses and bearings, the routes outline for its bearings (true or
// magnetic).
void PreferencesPeers::setCompassVariation(float degrees)
{
    NMEASimulator::nmeaSimulator()->setVariation(degrees);
    TracksModel::tracks()->setCompassVariation(degrees);
    AISModel::ais()->setCompassVariation(degrees);
    RoutesModel::routes()->setCompassVariation(degrees);
}

void PreferencesPeers::setTrackMagnetic(bool magnetic)
{
    TracksModel::tracks()->setMagnetic(magnetic);
}

double PreferencesPeers::trackStartInterval() const
{
    return TracksModel::tracks()->startTrackInterval();
}

void PreferencesPeers::setTrackStartInterval(double seconds)
{
    TracksModel::tracks()->setStartTrackInterval(seconds);
}

void PreferencesPeers::markTracksChanged()
{
    TracksModel::tracks()->setChanged(nullptr);
    TracksModel::tracks()->reloadData();
}

void PreferencesPeers::updateTrackCumulative()
{
    if (TrackController* track = trackController())
        track->updateCumulative();
}

void PreferencesPeers::chooseTrackPropertyList()
{
    if (TrackController* track = trackController())
        track->onTrackPropertyList();
}

// The answer is read right after open() returns, so open() has to block until the panel closes.
// Without a panel the result is false, the same as when nothing was accepted.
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
    // Goes through the virtual method, so a subclass that overrides it also sees this refresh.
    updateTrackCumulative();
    AISModel::ais()->reloadData();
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

void PreferencesPeers::dockOverviewIfNeeded()
{
    // Calling an empty std::function throws std::bad_function_call, so an unset callback is
    // skipped.
    if (dockOverview_)
        dockOverview_();
}

void PreferencesPeers::updateChartSources(SourcesUpdated done)
{
    CatalogSourcesManager::sharedManager()->updateSourcesWithCompletion(std::move(done));
}

} // namespace marlix
