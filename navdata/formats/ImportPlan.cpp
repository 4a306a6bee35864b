/*
 * Lands what an import reads in one of two ways. ListLanding delivers to the live lists as it
 * goes; PlanLanding works from a ListsSnapshot and only fills an ImportPlan, which takeIn later
 * applies in one batch. A plan refers to listed waypoints by snapshot index and is refused once
 * the waypoint list has changed. Both ways share the rules for repeats: noteDelivery reports a
 * waypoint given twice, while routeListed and ListedTracks keep out routes and tracks that the
 * lists hold. addByDate is a separate path for track points matched by date.
 */
#include "navdata/formats/ImportPlan.h"

#include "core/NoPosition.h"
#include "core/UnitsModel.h"
#include "navdata/Group.h"
#include "navdata/GroupsModel.h"
#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/Track.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsBatch.h"
#include "navdata/WaypointsModel.h"
#include "navinput/devices/GPSTransfer.h"
#include "platform/Bundle.h"

#include <iterator>
#include <utility>

namespace marlix::formats {

namespace {

QString importGroupText() { return Bundle::localizedString(QStringLiteral("NSImported")); }

} // namespace

// ---- the snapshot ----

std::shared_ptr<const ListsSnapshot> ListsSnapshot::take(GPSTransferDelegate* delegate, TrackKeys keys)
{
    // Names and positions are copied out so that a plan can be made without reading the live
    // waypoints; the change counts tell later whether the copy still fits. With a delegate that is
    // no WaypointController, list stays unset and PlanLanding takes no waypoints.
    auto s = std::make_shared<ListsSnapshot>();
    s->delegate = delegate;
    if (auto* controller = dynamic_cast<WaypointController*>(delegate)) {
        s->list = controller->list();
        s->listChanges = s->list->changeCount();
        const auto& markers = s->list->chartMarkerArray();
        s->waypoints.reserve(markers.size());
        s->names.reserve(markers.size());
        s->positions.reserve(markers.size());
        for (const std::shared_ptr<ChartMarker>& m : markers) {
            s->waypoints.push_back(std::static_pointer_cast<Waypoint>(m));
            s->names.push_back(m->name());
            s->positions.emplace_back(m->longitude(), m->latitude());
        }
        const QString text = importGroupText();
        // Planned waypoints are given their group by name, so the name is taken as the existing
        // group has it, or else trimmed.
        const std::shared_ptr<Group> group = s->list->groups()->groupFromName(text);
        s->importGroup = group ? group->name() : Group::trimmedName(text);
        s->center = controller->centerPointOnGPS();
    }
    const TracksModel* tracks = TracksModel::tracks();
    s->tracksChanges = tracks->changeCount();
    // The change count above is needed in either case, as takeIn compares it; the names cost a
    // walk over the whole track list.
    if (keys == TrackKeys::none)
        return s;
    s->trackNames.reserve(tracks->count());
    for (const std::shared_ptr<ChartMarker>& m : tracks->chartMarkerArray())
        s->trackNames.insert(m->name());
    return s;
}

bool ListsSnapshot::waypointsCurrent() const { return !list || list->changeCount() == listChanges; }

bool ImportPlan::current() const
{
    // An empty positionFormat skips the second test; a plan that recorded one is stale once the
    // format in use differs.
    return snapshot->waypointsCurrent() &&
        (!positionFormat || *positionFormat == UnitsModel::units()->positionFormatUnits());
}

// ---- one waypoint given twice ----

namespace {

constexpr quint8 kGivenAsWaypoint = 1; // a waypoint of the file came to it
constexpr quint8 kSaid = 2;            // and a second one: named in the report

} // namespace

void noteDelivery(quint8& flags, PointKind kind, const QString& name, ImportReport& report)
{
    // Each waypoint has its own flags. For a name given three times they go from 0 to 1, then to 3
    // with one line in the report, and the third delivery returns here. Points of other kinds
    // leave the flags alone.
    if (kind != PointKind::waypoint || (flags & kSaid))
        return;
    if (flags & kGivenAsWaypoint) {
        report.merged(name.trimmed());
        flags |= kSaid;
    } else {
        flags |= kGivenAsWaypoint;
    }
}

// ---- straight into the lists ----

std::shared_ptr<Waypoint> ListLanding::waypoint(const QString& name, const QPointF& position, const QString& description,
                                                const std::optional<QString>& icon, PointKind kind)
{
    std::shared_ptr<Waypoint> w = transfer_.createWaypointFromGPS(name, position, description, false);
    if (w && icon)
        w->setIconIndex(icons_.of(*icon));
    names_.noteDelivered(w.get());
    if (!transfer_.delegate()) {
        ++report_.pointsNotTaken;
    } else if (w) {
        // Keyed by the waypoint object, so one that is delivered repeatedly counts once in
        // report_.waypoints.
        auto given = given_.find(w.get());
        if (given == given_.end()) {
            given = given_.insert(w.get(), 0);
            ++report_.waypoints;
        }
        noteDelivery(*given, kind, name, report_);
    }
    return w;
}

bool ListLanding::takesWaypoints() const { return transfer_.delegate() != nullptr; }

void ListLanding::trackPoint(std::shared_ptr<Track> point)
{
    // Points are held back until flushTrack(), since only the whole track can be compared with the
    // list. The two vectors grow together, index for index.
    trackDatedByKey_.push_back(points_.lastDatedByKey());
    track_.push_back(std::move(point));
}

void ListLanding::flushTrack()
{
    if (track_.empty())
        return;
    // Built once, at the first flush. Start positions that this import appends later are not in
    // its index.
    if (!listed_)
        listed_.emplace(*TracksModel::tracks());
    if (listed_->holds(track_, 0, track_.size(), trackDatedByKey_)) {
        report_.listedAlready(Bundle::localizedString(QStringLiteral("NSImportTrackListed")).arg(track_.size()));
    } else {
        for (const std::shared_ptr<Track>& point : track_)
            points_.append(point);
        report_.trackPoints += qsizetype(track_.size());
    }
    track_.clear();
    trackDatedByKey_.clear();
}

void ListLanding::finish()
{
    flushTrack();
    // The exchange clears the flag and flushTrack() empties the track, so the destructor may call
    // finish() again without repeating anything.
    if (std::exchange(routesAdded_, false))
        RoutesModel::routes()->matchAgain();
}

ListLanding::~ListLanding()
{
    // An import that did not finish (an early return) still leaves nothing half-delivered.
    finish();
}

std::pair<float, float> ListLanding::stored(const Waypoint& waypoint) const
{
    return {waypoint.longitude(), waypoint.latitude()};
}

// A listed route is the same when it goes through the same Waypoint objects in the same order and
// its name fits; a route without a name fits any. Objects are compared, not positions, so two
// waypoints at one place differ, and a reference without a waypoint never matches.
bool routeListed(const RoutesModel& routes, const Route& route)
{
    const QString name = Group::trimmedName(route.name());
    const auto& references = route.waypointReferenceArray();
    for (const std::shared_ptr<Route>& listed : routes.routeArray()) {
        if (!listed || listed.get() == &route || (!name.isEmpty() && Group::trimmedName(listed->name()) != name))
            continue;
        const auto& theirs = listed->waypointReferenceArray();
        if (theirs.size() != references.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; same && i < theirs.size(); ++i) {
            const std::shared_ptr<Waypoint> a = theirs[i] ? theirs[i]->waypoint() : nullptr;
            const std::shared_ptr<Waypoint> b = references[i] ? references[i]->waypoint() : nullptr;
            same = a && a == b;
        }
        if (same)
            return true;
    }
    return false;
}

namespace {

// Joins the route to the list unless the list holds it; false, with the report told, then.
bool addRoute(RoutesModel& routes, std::shared_ptr<Route> route, RouteNaming naming, ImportReport& report)
{
    if (routeListed(routes, *route)) {
        report.listedAlready(Bundle::localizedString(QStringLiteral("NSImportRouteListed")).arg(route->name()));
        return false;
    }
    // Comes after the test for a listed route: a new name given first would hide the match.
    if (naming == RouteNaming::uniqueInList && (route->name().isEmpty() || routes.routeFromName(route->name())))
        routes.setUniqueName(*route);
    routes.add(std::move(route));
    return true;
}

} // namespace

void ListLanding::route(std::shared_ptr<Route> route, RouteNaming naming)
{
    if (addRoute(*RoutesModel::routes(), std::move(route), naming, report_)) {
        ++report_.routes;
        routesAdded_ = true;
    }
}

// ---- what the lists hold already ----

namespace {

QPair<float, float> positionKey(const ChartMarker& m)
{
    // -0 and 0 are one position, as == has them.
    return {m.longitude() + 0.0f, m.latitude() + 0.0f};
}

} // namespace

// Indexes the list by position, so that holds() tries only the places where a track can begin. A
// position may occur more than once, hence several indexes for each.
ListedTracks::ListedTracks(const TracksModel& tracks) : list_(tracks.chartMarkerArray())
{
    at_.reserve(qsizetype(list_.size()));
    for (std::size_t i = 0; i < list_.size(); ++i)
        at_[positionKey(*list_[i])].push_back(i);
}

// True when the points [first, end) stand in the list as one unbroken run. In a list A B C D the
// track B C is found from start 1, while B D is not, because C follows B.
bool ListedTracks::holds(const std::vector<std::shared_ptr<Track>>& points, std::size_t first, std::size_t end,
                         const std::vector<bool>& datedByKey) const
{
    if (first >= end || end > points.size())
        return false;
    const auto candidates = at_.constFind(positionKey(*points[first]));
    if (candidates == at_.cend())
        return false;
    const auto same = [&](std::size_t listed, std::size_t given) {
        const auto* held = static_cast<const Track*>(list_[listed].get());
        const Track& point = *points[given];
        if (held->longitude() != point.longitude() || held->latitude() != point.latitude())
            return false;
        // A date made from the point's key says nothing about the file, so for such a point the
        // position alone decides. A point beyond the end of datedByKey counts as having its own
        // date.
        const bool ownDate = given >= datedByKey.size() || !datedByKey[given];
        return !ownDate || held->date() == point.date();
    };
    for (const std::size_t start : *candidates) {
        if (start + (end - first) > list_.size())
            continue;
        bool all = true;
        for (std::size_t k = 0; all && first + k < end; ++k)
            all = same(start + k, first + k);
        if (all)
            return true;
    }
    return false;
}

// ---- into a plan ----

PlanLanding::PlanLanding(ImportPlan& plan) : plan_(plan), snapshot_(*plan.snapshot), points_(snapshot_.trackNames)
{
}

void PlanLanding::gather()
{
    // Done at the first call that needs the names, so a plan without waypoints does not pay for
    // it.
    if (gathered_)
        return;
    gathered_ = true;
    const std::size_t n = snapshot_.names.size();
    byName_.reserve(qsizetype(n));
    taken_.reserve(qsizetype(n));
    // From the last, so that of equal names the first in list order is the one kept (as the
    // window's name index and waypointFromName find it).
    for (std::size_t i = n; i-- > 0;) {
        byName_.insert(WaypointsModel::comparableStoredName(snapshot_.names[i]), Slot{true, i});
        taken_.insert(snapshot_.names[i]);
    }
}

// Gives the first unused name of the form WP0007, padded to four digits. The number does not
// advance on return, so a second call gives the same name unless a waypoint has taken it
// meanwhile. Past 9999 the result is a null string, which waypoint() refuses.
QString PlanLanding::freeName()
{
    gather();
    // The names only grow while the import runs, so the first free number never goes back.
    for (; nextNumber_ <= 9999; ++nextNumber_) {
        const QString name = QStringLiteral("WP%1").arg(nextNumber_, 4, 10, QLatin1Char('0'));
        if (!taken_.contains(name))
            return name;
    }
    return QString();
}

std::shared_ptr<Waypoint> PlanLanding::waypoint(const QString& name, const QPointF& position, const QString& description,
                                                const std::optional<QString>& icon, PointKind kind)
{
    if (!snapshot_.list) {
        ++plan_.report.pointsNotTaken;
        return nullptr;
    }
    if (name.isNull())
        return nullptr;
    gather();
    const std::optional<unsigned> iconIndex = icon ? std::optional<unsigned>(icons_.of(*icon)) : std::nullopt;
    const float x = static_cast<float>(position.x());
    const float y = static_cast<float>(position.y());
    // Three ways from here: the name belongs to a listed waypoint, which is only noted as a
    // Change; to one this plan created, which no list has yet and is altered directly; or to none,
    // and a waypoint is created.
    const auto found = byName_.constFind(WaypointsModel::comparableName(name));
    if (found != byName_.cend() && found->listed) {
        // A waypoint of the list: what happens to it is noted, and done on the main thread.
        const std::size_t i = found->index;
        // One Change for each listed waypoint, however often it is delivered, beginning with the
        // position in the snapshot. changeOf_ holds indexes, which stay good while plan_.changes
        // grows.
        auto change = changeOf_.constFind(i);
        if (change == changeOf_.cend()) {
            ImportPlan::Change c;
            c.index = i;
            c.position = QPointF(snapshot_.positions[i].first, snapshot_.positions[i].second);
            plan_.changes.push_back(c);
            changeDeliveries_.push_back(0);
            change = changeOf_.insert(i, plan_.changes.size() - 1);
            listed_.insert(snapshot_.waypoints[i].get(), i);
        }
        noteDelivery(changeDeliveries_[*change], kind, name, plan_.report);
        ImportPlan::Change& c = plan_.changes[*change];
        // Compared as stored: a delivery of the same file again leaves the waypoint alone.
        if (!(static_cast<float>(c.position.x()) == x && static_cast<float>(c.position.y()) == y)) {
            // The description goes along only with a new position, and an empty one leaves the old
            // text standing.
            c.position = QPointF(x, y);
            if (!description.isEmpty())
                c.description = description;
            c.moved = true;
        }
        if (iconIndex)
            c.icon = iconIndex;
        return snapshot_.waypoints[i];
    }
    if (found != byName_.cend()) {
        noteDelivery(createdDeliveries_[found->index], kind, name, plan_.report);
        const std::shared_ptr<Waypoint>& w = plan_.created[found->index];
        if (!(w->longitude() == x && w->latitude() == y)) {
            w->setPositionOnGPS(position);
            if (!description.isEmpty())
                w->setDescription(description);
        }
        if (iconIndex)
            w->setIconIndex(*iconIndex);
        return w;
    }
    std::shared_ptr<Waypoint> w = Waypoint::waypoint();
    w->setName(name);
    QPointF at = position;
    // A point without a known position goes to the centre recorded in the snapshot, and failing
    // that to 0, 0.
    if (!isKnown(at))
        at = snapshot_.center;
    if (!isKnown(at))
        at = QPointF(0, 0);
    w->setPositionOnGPS(at);
    if (!description.isEmpty())
        w->setDescription(description);
    Group group;
    group.setName(snapshot_.importGroup);
    w->addGroup(group);
    if (iconIndex)
        w->setIconIndex(*iconIndex);
    // The key is made from the name as the waypoint stores it, as gather() does for listed ones.
    // An entry already there is kept, so the first of equal keys goes on being found.
    const QString key = WaypointsModel::comparableStoredName(w->name());
    if (!byName_.contains(key))
        byName_.insert(key, Slot{false, plan_.created.size()});
    taken_.insert(w->name());
    plan_.created.push_back(w);
    createdDeliveries_.push_back(0);
    noteDelivery(createdDeliveries_.back(), kind, name, plan_.report);
    plan_.lastCreated = w;
    return w;
}

std::pair<float, float> PlanLanding::stored(const Waypoint& waypoint) const
{
    // A waypoint of the list is not read here: where the plan has it.
    const auto listed = listed_.constFind(&waypoint);
    // Not in listed_ means a waypoint this plan made, which may be read directly. For the others
    // the position in the Change came from floats, so casting it back loses nothing.
    if (listed == listed_.cend())
        return {waypoint.longitude(), waypoint.latitude()};
    const QPointF& at = plan_.changes[changeOf_.value(*listed)].position;
    return {static_cast<float>(at.x()), static_cast<float>(at.y())};
}

ImportReport& PlanLanding::report()
{
    // Worked out at each call, as waypoint() keeps no count. A listed waypoint counts once, even
    // when its delivery changed nothing.
    plan_.report.waypoints = qsizetype(plan_.created.size() + plan_.changes.size());
    return plan_.report;
}

void PlanLanding::trackStart()
{
    // A start with no points since the last one adds no run: two starts, three points and another
    // start give the runs 0 and 3.
    if (plan_.trackRuns.empty() || plan_.trackRuns.back() != plan_.trackPoints.size())
        plan_.trackRuns.push_back(plan_.trackPoints.size());
}

void PlanLanding::trackPoint(std::shared_ptr<Track> point)
{
    ++plan_.report.trackPoints;
    plan_.trackPoints.push_back(std::move(point));
    // points_ answers for the point it made last, so each point must be handed over before the
    // next is made. nextTrackKey ends up where takeIn begins its search for free keys.
    plan_.trackPointsDatedByKey.push_back(points_.lastDatedByKey());
    plan_.nextTrackKey = points_.nextKey();
}

// ---- taking a plan in ----

namespace {

// The plan's tracks that the track list holds already leave the plan, said in its report.
void leaveOutListedTracks(const ImportPlan& plan, const TracksModel& tracks)
{
    if (plan.trackPoints.empty())
        return;
    const ListedTracks listed(tracks);
    std::vector<std::shared_ptr<Track>> kept;
    std::vector<bool> keptDatedByKey;
    std::vector<std::size_t> runs = plan.trackRuns;
    // Points delivered before any trackStart() form a run of their own.
    if (runs.empty() || runs.front() != 0)
        runs.insert(runs.begin(), 0);
    bool left = false;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t first = runs[r];
        // A run reaches to the start of the next, the last one to the end: runs 0 and 3 over 5
        // points are [0, 3) and [3, 5).
        const std::size_t end = r + 1 < runs.size() ? runs[r + 1] : plan.trackPoints.size();
        if (first >= end)
            continue;
        if (listed.holds(plan.trackPoints, first, end, plan.trackPointsDatedByKey)) {
            plan.report.listedAlready(Bundle::localizedString(QStringLiteral("NSImportTrackListed")).arg(end - first));
            plan.report.trackPoints -= qsizetype(end - first);
            left = true;
            continue;
        }
        for (std::size_t i = first; i < end; ++i) {
            kept.push_back(plan.trackPoints[i]);
            keptDatedByKey.push_back(i < plan.trackPointsDatedByKey.size() && plan.trackPointsDatedByKey[i]);
        }
    }
    if (!left)
        return;
    plan.trackPoints = std::move(kept);
    plan.trackPointsDatedByKey = std::move(keptDatedByKey);
    // The old offsets still count the points that were left out, so they no longer fit.
    plan.trackRuns.clear();
}

} // namespace

bool takeIn(const ImportPlan& plan, GPSTransferDelegate* delegate)
{
    const ListsSnapshot& snapshot = *plan.snapshot;
    // The refusals come before anything is changed, so after false the lists are as they were. A
    // plan serves once, since its waypoints and track points are moved out below.
    if (plan.taken || delegate != snapshot.delegate || !plan.current())
        return false;
    plan.taken = true;
    auto* controller = dynamic_cast<WaypointController*>(delegate);
    WaypointsModel* list = snapshot.list;
    {
        // One overlay redraw and one outline reload for the whole file.
        WaypointsBatch batch(list);
        if (list) {
            bool moved = false;
            for (const ImportPlan::Change& c : plan.changes)
                moved = moved || c.moved;
            std::shared_ptr<Group> group;
            // Changes that only set an icon need no group, so a file that brings nothing else does
            // not create one.
            if (!plan.created.empty() || moved) {
                const QString text = importGroupText();
                group = list->groups()->groupFromName(text);
                if (!group) {
                    group = list->groups()->createGroup(text);
                    group->setCanChangeName(false);
                }
            }
            list->addAll(std::move(plan.created));
            RoutesModel* routes = RoutesModel::routes();
            // c.index counts into the snapshot's own array, so the waypoints just added do not
            // shift it.
            for (const ImportPlan::Change& c : plan.changes) {
                Waypoint* w = snapshot.waypoints[c.index].get();
                if (c.moved) {
                    // The redraws are asked for while the waypoint still has its old position;
                    // setChanged() follows once the new values are in.
                    list->setNeedsDisplayForWaypoint(w);
                    routes->setNeedsDisplay(list->chartView(), routes->selectedRoute().get(), w);
                    w->setPositionOnGPS(c.position);
                    if (!c.description.isNull())
                        w->setDescription(c.description);
                    // group is set whenever a change has moved. The test keeps a waypoint that is
                    // already a member from being added again.
                    if (!list->groupHasWaypoint(group.get(), *w))
                        w->addGroup(*group);
                    list->setChanged(w);
                }
                if (c.icon)
                    w->setIconIndex(*c.icon);
            }
            if (controller)
                controller->tookIn(plan.lastCreated, moved);
        }
        RoutesModel* routes = RoutesModel::routes();
        bool routesAdded = false;
        for (const ImportPlan::NewRoute& r : plan.routes) {
            // Routes are compared with the live list only now, and each one against those added
            // before it. The plan's count included them all, so a refused one is taken off.
            if (addRoute(*routes, r.route, r.naming, plan.report))
                routesAdded = true;
            else
                --plan.report.routes;
        }
        // Listed at once in the routes window, as the search there would list them.
        if (routesAdded)
            routes->matchAgain();
        TracksModel* tracks = TracksModel::tracks();
        // By date, a point replaces the listed one of the same date, so the comparison of whole
        // tracks and the new keys below are passed over.
        if (plan.tracksByDate) {
            plan.tracksAdded = addByDate(*tracks, plan.trackPoints);
            plan.trackPoints.clear();
            return true;
        }
        // Comes before the keys are given out, so that points left out use none up.
        leaveOutListedTracks(plan, *tracks);
        if (!plan.trackPoints.empty() && tracks->changeCount() != snapshot.tracksChanges) {
            // Points came into the track list meanwhile: none may share a planned point's key.
            QSet<QString> names;
            names.reserve(tracks->count());
            for (const std::shared_ptr<ChartMarker>& m : tracks->chartMarkerArray())
                names.insert(m->name());
            // Keys from here on lie past those of the plan, so a new one cannot meet another
            // planned point. With planned keys 100 to 102 and 101 listed meanwhile, the second
            // point becomes 103, or the next number the list does not hold.
            qint64 key = plan.nextTrackKey;
            for (std::size_t i = 0; i < plan.trackPoints.size(); ++i) {
                Track& t = *plan.trackPoints[i];
                if (!names.contains(t.name()))
                    continue;
                while (names.contains(QString::number(key)))
                    ++key;
                t.setName(QString::number(key++));
                // A point the file gave no date is dated by its key, as the import made here does.
                if (i < plan.trackPointsDatedByKey.size() && plan.trackPointsDatedByKey[i])
                    t.setDate(QDateTime::fromSecsSinceEpoch(key, Qt::UTC));
            }
        }
        tracks->addAll(ChartMarkersModel::Markers(std::make_move_iterator(plan.trackPoints.begin()),
                                                  std::make_move_iterator(plan.trackPoints.end())));
        plan.trackPoints.clear();
    }
    return true;
}

// ---- track points by date ----

// add looks through the list for a point of the point's date and drops the oldest one at a time
// past the cap. Here one index of dates and one pass; the last point appended still goes
// through add, which clears its addNext as the appends did.
qsizetype addByDate(TracksModel& tracks, const std::vector<std::shared_ptr<Track>>& points)
{
    ChartMarkersModel::Markers list = tracks.chartMarkerArray();
    std::size_t front = 0; // list[0, front) are the points the cap has dropped
    const auto dateAt = [&list](std::size_t i) { return static_cast<const Track*>(list[i].get())->date(); };
    QHash<qint64, std::size_t> firstOfDate; // the first listed point of each date
    // Keeps the first index of a date, as a search from the front would find it. Points without a
    // valid date are not noted and so are never replaced.
    const auto note = [&](std::size_t i) {
        const QDateTime date = dateAt(i);
        if (date.isValid() && !firstOfDate.contains(date.toMSecsSinceEpoch()))
            firstOfDate.insert(date.toMSecsSinceEpoch(), i);
    };
    firstOfDate.reserve(qsizetype(list.size() + points.size()));
    for (std::size_t i = 0; i < list.size(); ++i)
        note(i);
    qsizetype added = 0;
    bool replaced = false;
    for (const std::shared_ptr<Track>& point : points) {
        if (!point)
            continue;
        const QDateTime date = point->date();
        if (date.isValid()) {
            auto it = firstOfDate.find(date.toMSecsSinceEpoch());
            // Dropped points stay in the vector and are merely passed over. With a cap of 3, a
            // fourth point moves front to 1, and an entry for index 0 is then out of date.
            if (it != firstOfDate.end() && *it < front) {
                // That point was dropped: a later one of the date, should the list hold one.
                std::size_t i = front;
                while (i < list.size() && dateAt(i) != date)
                    ++i;
                if (i < list.size()) {
                    *it = i;
                } else {
                    // Erased so that the append below can note its own index, as note() does not
                    // overwrite an entry.
                    firstOfDate.erase(it);
                    it = firstOfDate.end();
                }
            }
            if (it != firstOfDate.end()) {
                // The new point takes the old one's place in the order. The list does not grow, so
                // this is not counted in added.
                list[*it] = point;
                replaced = true;
                continue;
            }
        }
        list.push_back(point);
        note(list.size() - 1);
        ++added;
        if (list.size() - front > std::size_t(TracksModel::kMaximumCount))
            front = list.size() - std::size_t(TracksModel::kMaximumCount);
    }
    if (added == 0 && !replaced)
        return 0;
    // Appends come last in the list, and the last one can neither meet a point of its date in
    // the rest (it would have replaced it) nor pass the cap (the rest is shorter by one).
    const std::size_t end = added > 0 ? list.size() - 1 : list.size();
    // The qualified calls run the base class's versions, whatever TracksModel overrides. The
    // points stay alive in list, which is a copy.
    tracks.ChartMarkersModel::removeAll();
    // In one insertion: one at a time, a list of 40,000 took tens of milliseconds.
    tracks.ChartMarkersModel::addAll(ChartMarkersModel::Markers(
        std::make_move_iterator(list.begin() + std::ptrdiff_t(front)), std::make_move_iterator(list.begin() + std::ptrdiff_t(end))));
    // Only an append holds back a last point; with replacements alone, end covered the whole list.
    if (added > 0)
        tracks.add(std::static_pointer_cast<Track>(std::move(list.back())), 0);
    return added;
}

} // namespace marlix::formats
