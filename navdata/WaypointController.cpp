/*
 * Holds the active goto and tests it against the own ship's position. Positions enter through
 * plotPosition, which stores the fix, ends the goto when the position is missing, and then runs
 * the arrival and cross-track checks; the text getters work their figures out afresh from the same
 * stored values. A goto begins from the window, a route or a receiver, and each of these goes
 * through setGoto, arms the arrival alarm and then tells the listeners. Order matters here:
 * redraws of the old goto are requested while it is still set, and the start position is taken
 * after any former goto is cancelled. Creating a waypoint changes the list at once but leaves the
 * window's share for the idle event loop.
 */
#include "navdata/WaypointController.h"

#include "core/Alert.h"
#include "core/NSCogFormatter.h"
#include "core/NSDtwFormatter.h"
#include "core/NSEtaFormatter.h"
#include "core/NSSogFormatter.h"
#include "core/NSXteFormatter.h"
#include "core/NavMath.h"
#include "core/Preferences.h"
#include "navdata/Group.h"
#include "navdata/RoutesModel.h"
#include "navdata/Waypoint.h"
#include "platform/StartupTrace.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <cmath>

namespace marlix {

namespace {

// Stands for a course or speed that is not known. It is compared exactly, so a caller must pass
// this very value and not one near it.
constexpr float kMissingValue = -1000.0f;

// The x of a position is its longitude and the y its latitude, the order createWaypointFromGPS
// relies on too; swapping them would turn every figure worked out here.
NavPoint navPoint(const QPointF& p)
{
    return NavPoint{p.x(), p.y()};
}

// Fixes are compared exactly: QPointF's == forgives small differences.
bool samePoint(const QPointF& a, const QPointF& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

// A formatter that has no text for the value gives an empty string. Callers may pass a temporary
// formatter, since it lives until the call returns.
QString text(const NSFormatter& formatter, float value)
{
    return formatter.stringForObjectValue(QVariant(value)).value_or(QString());
}

// The parent owns the action. The object name identifies the item in code, while the key is looked
// up for the text the user reads.
QAction* makeSwitch(QObject* parent, const char* name, const char* key)
{
    auto* item = new QAction(Alert::localizedStringWithKey(QString::fromLatin1(key)), parent);
    item->setObjectName(QString::fromLatin1(name));
    item->setCheckable(true);
    return item;
}

} // namespace

// The three switches are made before the body runs because their check marks are the stored state:
// showWaypoints and the two alarm getters read the marks, and no separate flags exist.
WaypointController::WaypointController(QObject* parent, WaypointsModel* list)
    : WindowController(parent)
    , list_(list ? list : WaypointsModel::waypoints())
    , waypointsShowMenuItem_(makeSwitch(this, "waypointsShowMenuItem", "NSShowWaypoints"))
    , waypointsArrivalAlarmMenuItem_(makeSwitch(this, "waypointsArrivalAlarmMenuItem", "NSWaypointArrivalAlarmItem"))
    , waypointsCrossTrackMenuItem_(makeSwitch(this, "waypointsCrossTrackMenuItem", "NSCrossTrackAlarmItem"))
{
    // The waypoints first, then the groups their memberships name, then the routes, which
    // refer to waypoints by name: read off the main thread (10,000 waypoints in 100 routes held
    // the start for half a second) and taken in in one step. The table's search starts empty:
    // every waypoint is listed.
    if (!list) {
        // A list handed in skips this whole block, so neither the waypoints file nor the routes
        // file is read for it.
        list_->setMatch(QString());
        RoutesModel* routes = RoutesModel::routes();
        const bool reading = list_->loadInBackground(WaypointsModel::defaultPath(),
            routes->readAlong(RoutesModel::defaultPath()), [](bool) { StartupTrace::mark("waypoints read"); });
        if (reading)
            StartupTrace::mark("waypoints reading");
    }
    connect(list_, &WaypointsModel::savedWaypointsRead, this, [this] { savedWaypointsRead(); });
    buildMenuItems();
    buildWindow();
    // Waypoints are shown from the start; the switch is not kept between runs.
    waypointsShowMenuItem_->setChecked(true);
    // Qt flips a checkable item before it reports; the actions decide from the mark it had.
    connect(waypointsShowMenuItem_, &QAction::triggered, this, [this](bool checked) {
        // Example: an unmarked item is clicked, Qt marks it and reports true; this line takes the
        // mark off again, and onWaypointShow then sets it. Without it the two flips would cancel
        // out. setChecked does not emit triggered, so the handler is not entered again.
        waypointsShowMenuItem_->setChecked(!checked);
        onWaypointShow();
    });
    connect(waypointsArrivalAlarmMenuItem_, &QAction::triggered, this, [this](bool checked) {
        // Putting the old mark back matters when the switch is refused: without a known position
        // setWaypointArrivalAlarm(true) returns early, and the item must then stay unmarked. The
        // handler takes the former mark, which is the opposite of what Qt reports.
        waypointsArrivalAlarmMenuItem_->setChecked(!checked);
        onWaypointArrivalAlarm(!checked);
    });
    connect(waypointsCrossTrackMenuItem_, &QAction::triggered, this, [this](bool checked) {
        waypointsCrossTrackMenuItem_->setChecked(!checked);
        onWaypointCrossTrackAlarm(!checked);
    });
}

WaypointController::~WaypointController()
{
    if (awake_) {
        // The list outlives the window: its questions and its groups selection go with it.
        list_->setShouldEdit({});
        list_->groups()->setSelectedRow(-1);
    }
    // The pointer is a QPointer, so a window already destroyed elsewhere reads as null and the
    // delete does nothing.
    delete waypointWindow_;
}

// Without connect at start-up the flag stays off: a missing position reported during the sleep is
// then taken in as usual and ends the goto.
void WaypointController::applicationWillSleep(const Notification&)
{
    if (preferences_ && preferences_->connectGPSAtStartup())
        sleeping_ = true;
}

void WaypointController::applicationWillWake(const Notification&)
{
    sleeping_ = false;
}

bool WaypointController::validateMenuItem(const QAction* item) const
{
    if (item == waypointsOpenMenuItem_)
        return !list_->editing();
    if (item == waypointsSaveMenuItem_)
        return list_->changed();
    if (item == waypointsExportMenuItem_ || item == waypointsExportGoogleEarthMenuItem_ || item == waypointsExportGPXMenuItem_)
        return transferWaypointCount() > 0;
    if (item == waypointsTransferMenuItem_)
        return canTransfer();
    if (item == waypointsShowMenuItem_)
        return chartWindowVisible();
    if (item == waypointsArrivalAlarmMenuItem_ || item == waypointsCrossTrackMenuItem_)
        return chartWindowVisible() && isKnown(positionOnGPSPoint_) && gotoWaypoint_ != nullptr;
    return true;
}

// The callback, when set, decides alone; the window's own visibility is asked only without one. A
// window that has been destroyed counts as not visible.
bool WaypointController::chartWindowVisible() const
{
    if (chartWindow_.isVisible)
        return chartWindow_.isVisible();
    return chartWindow_.window && chartWindow_.window->isVisible();
}

QPointF WaypointController::centerPointOnGPS() const
{
    return chartWindow_.centerPointOnGPS ? chartWindow_.centerPointOnGPS() : noPosition<QPointF>();
}

float WaypointController::variation() const
{
    return preferences_ ? preferences_->compassVariation(false) : 0.0f;
}

// ---- fixes ----

void WaypointController::plotPosition(const QPointF& position)
{
    // A repeated position runs no checks, so an alarm switched on while the vessel lies still is
    // first tested when a different position arrives.
    if (sleeping_ || samePoint(position, positionOnGPSPoint_))
        return;
    // Stored before anything else, because the cancel, the buttons and both checks read the member
    // and not the argument.
    positionOnGPSPoint_ = position;
    // The GPS reports a missing position when its connection closes or the fixes stop.
    if (!isKnown(position))
        cancelWaypoint();
    // Runs after a possible cancel, so the buttons reflect the goto that remains. The two checks
    // below then find their alarms already off if the goto was just ended.
    update();
    checkWaypointArrivalAlarm();
    checkCrossTrackAlarm();
}

// ---- the goto ----

void WaypointController::setGoto(const std::shared_ptr<Waypoint>& waypoint, bool fromGPS)
{
    gotoWaypoint_ = waypoint;
    gotoWaypointFromGPS_ = fromGPS;
    // Other threads may read this flag but not the shared pointer or the plain flag above. It is
    // true for a user's or route's goto, and false for none or for one taken from the receiver.
    runsOwnGoto_.store(waypoint != nullptr && !fromGPS);
}

void WaypointController::tellGotoChanged()
{
    list_->gotoChanged();
    Q_EMIT gotoChanged();
}

void WaypointController::onWaypointGoto()
{
    if (gotoWaypointFromGPS_)
        return;
    // Comes before the selection is read, so with no row selected the action still ends the active
    // goto and starts none. It also clears the old start position and switches both alarms off.
    cancelWaypoint();
    const std::shared_ptr<Waypoint> waypoint = selected();
    if (!waypoint)
        return;
    setGoto(waypoint, false);
    list_->setNeedsDisplayForWaypoint(waypoint.get());
    // May be missing when there is no fix yet. The goto still begins, but crossTrack then answers
    // false and the arrival alarm below refuses to switch on.
    startPositionOnGPSPoint_ = positionOnGPSPoint_;
    setWaypointArrivalAlarm(true);
    tellGotoChanged();
    // Delete no longer applies to its row.
    update();
}

bool WaypointController::gotoRouteWaypoint(const std::shared_ptr<Waypoint>& waypoint, const QPointF& start)
{
    // The result is true even when nothing was started, so a caller cannot learn from it whether
    // this waypoint became the goto.
    if (gotoWaypoint_ || !waypoint)
        return true;
    // Cleared before selecting, since a search could keep the waypoint's row out of the table.
    clearSearch();
    selectWaypoint(waypoint);
    setGoto(waypoint, false);
    // With a start given, the cross-track line runs along the route's leg: on a leg from A to B it
    // is measured from A, even if the vessel is off that line now.
    startPositionOnGPSPoint_ = isKnown(start) ? start : positionOnGPSPoint_;
    setWaypointArrivalAlarm(true);
    tellGotoChanged();
    return true;
}

// A receiver names its destination again and again. For a waypoint that is already the goto both
// blocks are skipped, so the start position and the alarm switches stay as they are. Otherwise
// each repeat would restart the line from the vessel, and an alarm that has fired would be armed
// again.
void WaypointController::gotoWaypointFromGPS(const std::shared_ptr<Waypoint>& waypoint)
{
    if (gotoWaypoint_ && gotoWaypoint_ != waypoint) {
        // Another navigator's destination replaces ours; its start position stays until the
        // new goto sets one.
        setWaypointArrivalAlarm(false);
        setCrossTrackAlarm(false);
        // Keeps the old waypoint at hand for the redraw, which has to come after the goto is
        // cleared so that it is no longer drawn as the goto.
        const std::shared_ptr<Waypoint> former = gotoWaypoint_;
        setGoto(nullptr, false);
        list_->setNeedsDisplayForWaypoint(former.get());
    }
    if (gotoWaypoint_ != waypoint) {
        setGoto(waypoint, true);
        list_->setNeedsDisplayForWaypoint(waypoint.get());
        startPositionOnGPSPoint_ = positionOnGPSPoint_;
        setWaypointArrivalAlarm(true);
    }
    // Also over the user's goto of that very waypoint: the receiver now drives it.
    setGoto(waypoint, true);
    tellGotoChanged();
}

// Without a goto this returns early, so listeners hear nothing and a start position held at that
// moment is left alone.
void WaypointController::cancelWaypoint()
{
    if (!gotoWaypoint_)
        return;
    // Switched off while the goto is still set: the arrival switch asks for a redraw of the goto
    // waypoint, approach circle included.
    setWaypointArrivalAlarm(false);
    setCrossTrackAlarm(false);
    // The line is redrawn while the goto still names its end.
    list_->setNeedsDisplayForCrossTrack();
    setGoto(nullptr, false);
    list_->setNeedsDisplayForWaypoint(nullptr);
    startPositionOnGPSPoint_ = noPosition<QPointF>();
    tellGotoChanged();
}

void WaypointController::cancelWaypointFromGPS()
{
    if (gotoWaypointFromGPS_)
        cancelWaypoint();
}

// ---- the alarms ----

bool WaypointController::waypointArrivalAlarm() const
{
    return waypointsArrivalAlarmMenuItem_->isChecked();
}

bool WaypointController::crossTrackAlarm() const
{
    return waypointsCrossTrackMenuItem_->isChecked();
}

void WaypointController::setWaypointArrivalAlarm(bool on)
{
    // Only switching on needs a position. Switching off has to work without one, because
    // cancelWaypoint does it just after the position was lost.
    if (on && !isKnown(positionOnGPSPoint_))
        return;
    waypointsArrivalAlarmMenuItem_->setChecked(on);
    // Without a goto this passes null, which asks for the whole visible overlay.
    list_->setNeedsDisplayForWaypoint(gotoWaypoint_.get());
}

void WaypointController::setCrossTrackAlarm(bool on)
{
    if (on && !isKnown(positionOnGPSPoint_))
        return;
    waypointsCrossTrackMenuItem_->setChecked(on);
}

// Whether the chart window shows or not: a mariner who put it away during a goto still hears
// and sees the alarm.
void WaypointController::checkWaypointArrivalAlarm()
{
    if (!waypointArrivalAlarm())
        return;
    if (!isKnown(positionOnGPSPoint_)) {
        setWaypointArrivalAlarm(false);
        return;
    }
    if (waypointArrival())
        showWaypointArrivalAlarm();
}

void WaypointController::checkCrossTrackAlarm()
{
    if (!crossTrackAlarm())
        return;
    if (!isKnown(positionOnGPSPoint_)) {
        setCrossTrackAlarm(false);
        return;
    }
    if (crossTrack())
        showCrossTrackAlarm();
}

bool WaypointController::waypointArrival() const
{
    if (!gotoWaypoint_ || !isKnown(gotoWaypoint_->positionOnGPS()))
        return false;
    // The start is left out when it is missing, so the placeholder for an unknown position never
    // enters the calculation as a real place.
    const std::optional<NavPoint> start
        = isKnown(startPositionOnGPSPoint_) ? std::optional<NavPoint>(navPoint(startPositionOnGPSPoint_)) : std::nullopt;
    return NavMath::arrived(
        navPoint(positionOnGPSPoint_), navPoint(gotoWaypoint_->positionOnGPS()), start, approachDistance());
}

float WaypointController::approachDistance() const
{
    return preferences_ ? preferences_->waypointApproachDistance() : 0.0f;
}

bool WaypointController::crossTrack() const
{
    // Needs a start as well as a destination, as the two of them define the line. With either
    // missing the vessel does not count as off it.
    if (!gotoWaypoint_ || !isKnown(gotoWaypoint_->positionOnGPS()) || !isKnown(startPositionOnGPSPoint_))
        return false;
    const float limit = preferences_ ? preferences_->crossTrackDistance() : 0.0f;
    const float xte = NavMath::crossTrackFromPoint(
        navPoint(positionOnGPSPoint_), navPoint(gotoWaypoint_->positionOnGPS()), navPoint(startPositionOnGPSPoint_));
    // The sign of the value does not matter, so either side of the line counts: with a limit of
    // 0.5, both -0.5 and 0.5 raise the alarm and 0.4 does not.
    return std::fabs(xte) >= limit;
}

void WaypointController::showWaypointArrivalAlarm()
{
    // Switched off before the user is told, so the next fix does not raise the alarm again. The
    // goto itself stays active, with its start position.
    setWaypointArrivalAlarm(false);
    const QString key = QStringLiteral("NSWaypointArrivalAlarm");
    if (preferences_ && preferences_->audio())
        soundAlarm(key);
    if (preferences_ && preferences_->visual()) {
        QImage icon;
        // Icon index 0 leaves the image null, and the sheet then shows the application's icon.
        if (gotoWaypoint_ && gotoWaypoint_->iconIndex() != 0)
            icon = list_->iconImage(gotoWaypoint_->iconIndex());
        showAlarmSheet(key, gotoWaypoint_ ? gotoWaypoint_->name() : QString(), icon);
    }
}

void WaypointController::showCrossTrackAlarm()
{
    // Fires once for each time it is switched on: a vessel that stays off the line is not reported
    // again until the user marks the item anew.
    setCrossTrackAlarm(false);
    const QString key = QStringLiteral("NSCrossTrackAlarm");
    if (preferences_ && preferences_->audio())
        soundAlarm(key);
    if (preferences_ && preferences_->visual())
        showAlarmSheet(key, QString(), QImage());
}

void WaypointController::beep()
{
    QApplication::beep();
}

void WaypointController::soundAlarm(const QString& key)
{
    QApplication::beep();
    Alert::speakMessageWithKey(key);
}

void WaypointController::showAlarmSheet(const QString& key, const QString& informative, const QImage& icon)
{
    // Can be null when no chart window was set or it has been destroyed; the sheet then opens
    // without a parent.
    QWidget* window = chartWindow_.window;
    if (window) {
        // A sheet on a window put away would show nowhere: the window comes back first.
        if (window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        window->activateWindow();
    }
    // Window-modal on the chart window, so the chart keeps drawing the fixes behind it; it
    // reports nothing back and deletes itself once closed.
    auto* sheet = new QMessageBox(window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setObjectName(QStringLiteral("waypointAlarmSheet"));
    sheet->setWindowTitle(Alert::localizedStringWithKey(QStringLiteral("CFBundleName")));
    sheet->setText(Alert::localizedStringWithKey(key));
    if (!informative.isEmpty())
        sheet->setInformativeText(informative);
    sheet->setIconPixmap(icon.isNull() ? QApplication::windowIcon().pixmap(64) : QPixmap::fromImage(icon));
    sheet->addButton(Alert::localizedStringWithKey(QStringLiteral("NSOK")), QMessageBox::AcceptRole);
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::NonModal);
    sheet->open();
}

// ---- the show-waypoints switch ----

bool WaypointController::showWaypoints() const
{
    return waypointsShowMenuItem_->isChecked();
}

void WaypointController::onWaypointShow()
{
    waypointsShowMenuItem_->setChecked(!waypointsShowMenuItem_->isChecked());
    list_->setNeedsDisplayForWaypoint(nullptr);
}

// ---- figures ----

void WaypointController::fromWaypoints(float cog, float sog) const
{
    if (!isKnown(positionOnGPSPoint_) || list_->count() == 0)
        return;
    const NavPoint here = navPoint(positionOnGPSPoint_);
    // Time to go needs both values. With either one missing, distance and bearing are still
    // written and the waypoint keeps its former time to go.
    const bool moving = cog != kMissingValue && sog != kMissingValue;
    for (qsizetype i = 0; i < list_->count(); ++i) {
        const std::shared_ptr<Waypoint> w = list_->waypoint(i);
        if (!w || !isKnown(w->positionOnGPS()))
            continue;
        const NavPoint there = navPoint(w->positionOnGPS());
        w->setDistanceFromPosition(NavMath::distanceFromPoint(here, there));
        w->setBearingFromPosition(NavMath::bearingFromPoint(here, there));
        if (moving)
            w->setTimeToGoFromPosition(NavMath::timeFromPoint(here, there, cog, sog));
    }
}

QString WaypointController::activeWaypointName() const
{
    return gotoWaypoint_ ? gotoWaypoint_->name() : QString(QLatin1String(""));
}

namespace {

// The goto's two ends when both are known.
bool ends(const std::shared_ptr<Waypoint>& target, const QPointF& here, NavPoint& from, NavPoint& to)
{
    // On false, `from` and `to` are left untouched, so callers must return before using them.
    if (!target || !isKnown(here) || !isKnown(target->positionOnGPS()))
        return false;
    from = NavPoint{here.x(), here.y()};
    to = NavPoint{target->positionOnGPS().x(), target->positionOnGPS().y()};
    return true;
}

} // namespace

QString WaypointController::activeWaypointDistance() const
{
    NavPoint from, to;
    if (!ends(gotoWaypoint_, positionOnGPSPoint_, from, to))
        return QLatin1String("");
    return text(NSDtwFormatter(), NavMath::distanceFromPoint(from, to));
}

QString WaypointController::activeWaypointBearing() const
{
    NavPoint from, to;
    if (!ends(gotoWaypoint_, positionOnGPSPoint_, from, to))
        return QLatin1String("");
    NSCogFormatter formatter;
    // The variation goes to the formatter for the display; the bearing is calculated without it.
    formatter.setVariation(variation());
    return text(formatter, NavMath::bearingFromPoint(from, to));
}

QString WaypointController::activeWaypointVelocity() const
{
    NavPoint from, to;
    if (!ends(gotoWaypoint_, positionOnGPSPoint_, from, to) || cog_ == kMissingValue || sog_ == kMissingValue)
        return QLatin1String("");
    return text(NSSogFormatter(), NavMath::vmgFromPoint(from, to, cog_, sog_));
}

QString WaypointController::activeWaypointCrossTrack() const
{
    NavPoint from, to;
    // Uses the same ends and start as crossTrack, so the figure shown and the alarm rest on one
    // calculation.
    if (!ends(gotoWaypoint_, positionOnGPSPoint_, from, to) || !isKnown(startPositionOnGPSPoint_))
        return QLatin1String("");
    return text(NSXteFormatter(), NavMath::crossTrackFromPoint(from, to, navPoint(startPositionOnGPSPoint_)));
}

QString WaypointController::activeWaypointTimeToGo() const
{
    NavPoint from, to;
    if (!ends(gotoWaypoint_, positionOnGPSPoint_, from, to) || cog_ == kMissingValue || sog_ == kMissingValue)
        return QLatin1String("");
    return text(NSEtaFormatter(), NavMath::timeFromPoint(from, to, cog_, sog_));
}

QString WaypointController::closestWaypointName() const
{
    if (list_->count() == 0)
        return QLatin1String("");
    // The list sorts by the distance stored in each waypoint, so the distances are refreshed
    // first. Course and speed are passed as missing because the time to go is not needed here.
    fromWaypoints(kMissingValue, kMissingValue);
    const WaypointsModel::Waypoints sorted = list_->sortedByDistanceFromPosition();
    return sorted.empty() ? QString(QLatin1String("")) : sorted.front()->name();
}

QString WaypointController::closestWaypointDistance() const
{
    if (list_->count() == 0)
        return QLatin1String("");
    fromWaypoints(kMissingValue, kMissingValue);
    const WaypointsModel::Waypoints sorted = list_->sortedByDistanceFromPosition();
    return sorted.empty() ? QString(QLatin1String("")) : text(NSDtwFormatter(), sorted.front()->distanceFromPosition());
}

QString WaypointController::closestWaypointBearing() const
{
    if (list_->count() == 0)
        return QLatin1String("");
    fromWaypoints(kMissingValue, kMissingValue);
    const WaypointsModel::Waypoints sorted = list_->sortedByDistanceFromPosition();
    if (sorted.empty())
        return QLatin1String("");
    NSCogFormatter formatter;
    formatter.setVariation(variation());
    // Reads the bearing that the same refresh wrote into the waypoint, so it belongs to the
    // distance that put this waypoint first.
    return text(formatter, sorted.front()->bearingFromPosition());
}

// ---- creating waypoints ----

std::shared_ptr<Waypoint> WaypointController::createWaypoint(const std::optional<QString>& name,
    const QPointF& position, const QString& description, bool insert, WaypointsModel::AssignRule rule)
{
    // Its unique name and the list it joins are those with the saved waypoints.
    list_->finishReading();
    std::shared_ptr<Waypoint> waypoint = Waypoint::waypoint();
    if (!waypoint) {
        Alert::showMessageWithKey(QStringLiteral("NSFailCreateWaypoint"));
        return nullptr;
    }
    if (name)
        waypoint->setName(*name);
    else
        list_->setUniqueName(*waypoint);
    QPointF at = position;
    // Example: with no position given and no chart centre available, centerPointOnGPS answers
    // missing and the waypoint lands at 0, 0. A waypoint made here thus never keeps the missing
    // placeholder.
    if (!isKnown(at))
        at = centerPointOnGPS();
    if (!isKnown(at))
        at = QPointF(0, 0);
    waypoint->setPositionOnGPS(at);
    if (!description.isEmpty())
        waypoint->setDescription(description);
    // Asked before the add, which may move the list's revision. If the index matched the list
    // until now, it is extended by this one name and stamped with the new revision, which spares a
    // burst from indexing the whole list for each waypoint. An index that was already stale is
    // left stale.
    const bool indexCurrent = nameIndex_ && nameIndexRevision_ == list_->revision();
    list_->add(waypoint, insert);
    list_->assignGroup(waypoint.get(), rule);
    if (indexCurrent) {
        const QString key = WaypointsModel::comparableStoredName(waypoint->name());
        // The index names the first waypoint in list order. With two called "A", one appended
        // later leaves the entry alone, while one inserted at the top comes first and takes it
        // over.
        if (insert || !nameIndex_->contains(key))
            nameIndex_->insert(key, waypoint);
        nameIndexRevision_ = list_->revision();
    }
    // The window comes forward, the search is cleared and the waypoint selected once the
    // event loop idles: a burst of creations does it once, for the last.
    pendingOpen_ = true;
    // Held weakly: a waypoint deleted before the event loop idles is not kept alive by the wait.
    pendingSelect_ = waypoint;
    schedulePending();
    // Turns the overlay on if it is hidden, so a new waypoint does not stay unseen on the chart.
    if (!showWaypoints())
        onWaypointShow();
    return waypoint;
}

std::shared_ptr<Waypoint> WaypointController::createWaypointFromGPS(const QString& name, const QPointF& position,
    const QString& description, bool makeGoto)
{
    // A waypoint of the saved list is moved, not made a second time.
    list_->finishReading();
    std::shared_ptr<Waypoint> waypoint = waypointNamed(name);
    if (waypoint) {
        // Compared as stored: a delivery of the same file again leaves the waypoint alone.
        const bool same = waypoint->longitude() == static_cast<float>(position.x())
            && waypoint->latitude() == static_cast<float>(position.y());
        if (!same) {
            // Both redraws are asked for before the position changes, while the waypoint still
            // stands at its old place and that area can be worked out.
            list_->setNeedsDisplayForWaypoint(waypoint.get());
            RoutesModel* routes = RoutesModel::routes();
            routes->setNeedsDisplay(list_->chartView(), routes->selectedRoute().get(), waypoint.get());
            waypoint->setPositionOnGPS(position);
            // An empty description leaves the existing text in place, so a sender that supplies
            // none does not erase the user's.
            if (!description.isEmpty())
                waypoint->setDescription(description);
            list_->assignGroup(waypoint.get(), WaypointsModel::AssignRule::importGroup);
            list_->setChanged(waypoint.get());
            pendingReload_ = true;
            schedulePending();
        }
    } else {
        waypoint = createWaypoint(name, position, description, false, WaypointsModel::AssignRule::importGroup);
    }
    // Applies to an unmoved waypoint as well: a receiver repeating its destination still confirms
    // the goto.
    if (waypoint && makeGoto)
        gotoWaypointFromGPS(waypoint);
    return waypoint;
}

// The two parts are independent and set separate flags, so a file that both created and moved
// waypoints leaves both kinds of work for the idle event loop.
void WaypointController::tookIn(const std::shared_ptr<Waypoint>& lastCreated, bool moved)
{
    if (lastCreated) {
        pendingOpen_ = true;
        pendingSelect_ = lastCreated;
        schedulePending();
        if (!showWaypoints())
            onWaypointShow();
    }
    if (moved) {
        pendingReload_ = true;
        schedulePending();
    }
}

} // namespace marlix
