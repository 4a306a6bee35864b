/*
 * Keeps the list of routes in routes_, the subset a search leaves in matches_, and their storage
 * in the routes file. References in a route point at waypoints of the waypoint list, so the model
 * hooks into that list to drop references when waypoints go, and names read from the file are
 * resolved against waypoints that must already be there. Edits pass through setChanged(), which
 * marks the model unsaved and redraws the chart; a successful save() clears the mark. Reading is
 * done either at once by load() or in two stages by readAlong(), both sharing routesOf().
 */
#include "navdata/RoutesModel.h"

#include "navdata/WaypointController.h"
#include "navdata/formats/CSVExport.h"
#include "navdata/formats/CSVImport.h"
#include "navdata/formats/GPXExport.h"
#include "navdata/formats/GPXImport.h"
#include "navdata/formats/KMLExport.h"
#include "navdata/formats/KMLImport.h"

#include "core/NameOrder.h"
#include "navdata/ChartMarkerView.h"
#include "navdata/Group.h"
#include "navdata/Route.h"
#include "navdata/RouteChartView.h"
#include "navdata/RoutesOutlineModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace marlix {

namespace {

// Routes are told apart by address, never by name, since two routes may share a name. Null gives
// kNotFound, so callers can pass an unchecked pointer.
qsizetype find(const RoutesModel::Routes& routes, const Route* route)
{
    if (!route)
        return RoutesModel::kNotFound;
    const auto it = std::find_if(routes.begin(), routes.end(), [route](const auto& r) { return r.get() == route; });
    return it == routes.end() ? RoutesModel::kNotFound : qsizetype(it - routes.begin());
}

} // namespace

RoutesModel* RoutesModel::routes()
{
    // The links are set inside the static's initializer, so they are made exactly once and before
    // any caller gets the instance. The instance is never deleted.
    static RoutesModel* instance = [] {
        auto* shared = new RoutesModel();
        shared->linkWaypoints();
        return shared;
    }();
    return instance;
}

// The callbacks hold a plain this, so the model has to live as long as the waypoint list may call
// them.
void RoutesModel::linkWaypoints()
{
    WaypointsModel::RouteLinks links;
    links.waypointChanged = [this] { reloadData(); };
    // Order matters: the redraw is asked for while the route still holds the waypoint, and the
    // selection is saved before the references shift. waypointRemoved below restores it once the
    // removal is over.
    links.removingWaypoint = [this](ChartMarkerView* view, const Waypoint* waypoint) {
        setNeedsDisplay(view, selectedRoute().get(), waypoint);
        saveSelected();
        return removeWaypoint(waypoint);
    };
    links.removingWaypoints = [this](ChartMarkerView* view, const WaypointsModel::LeavingTest& leaving) {
        // The selected route's whole area while it still holds them, once: asked for each
        // waypoint, the request walked the route and redrew its waypoints every time.
        if (const std::shared_ptr<Route> selected = selectedRoute()) {
            const Route::References& refs = selected->waypointReferenceArray();
            if (std::any_of(refs.begin(), refs.end(), [&leaving](const auto& ref) {
                    return ref && ref->waypoint() && leaving(ref->waypoint().get());
                }))
                setNeedsDisplay(view, selected.get(), nullptr);
        }
        // As for a single waypoint, the selection has to be saved before removeWaypoints()
        // rebuilds the routes' references.
        saveSelected();
        return removeWaypoints(leaving);
    };
    // With no route named, setChanged() redraws the selected one.
    links.routesLostWaypoint = [this](const Waypoint* waypoint) { setChanged(nullptr, waypoint); };
    links.waypointRemoved = [this] { restoreSelected(); };
    waypoints_->setRouteLinks(std::move(links));
}

RoutesModel::RoutesModel(WaypointsModel* waypoints)
    : waypoints_(waypoints ? waypoints : WaypointsModel::waypoints()), access_(ChartMarkersModel::defaultFileAccess())
{
    model_ = new RoutesOutlineModel(*this, this);
}

RoutesModel::~RoutesModel() = default;

// ---- the list ----

std::shared_ptr<Route> RoutesModel::route(qsizetype index) const
{
    // Out of range gives null instead of failing, so remove() can take the kNotFound of an earlier
    // indexOf() without a check of its own.
    return index >= 0 && index < count() ? routes_[std::size_t(index)] : nullptr;
}

std::shared_ptr<Route> RoutesModel::routeMatch(qsizetype index) const
{
    return index >= 0 && index < countMatch() ? matches_[std::size_t(index)] : nullptr;
}

qsizetype RoutesModel::indexOf(const Route* route) const
{
    return find(routes_, route);
}

qsizetype RoutesModel::indexOfMatch(const Route* route) const
{
    return find(matches_, route);
}

// The text is trimmed before it is compared, case counts, and of several routes with one name the
// first in the list is returned.
std::shared_ptr<Route> RoutesModel::routeFromName(const QString& text) const
{
    const QString name = Group::trimmedName(text);
    for (const auto& r : routes_) {
        if (r->name() == name)
            return r;
    }
    return nullptr;
}

// Gives the lowest free number, so gaps are filled: with RT0001 and RT0003 taken the result is
// RT0002. When all 9999 are taken it returns a null string, and setUniqueName() then leaves the
// route's name as it is.
QString RoutesModel::uniqueName() const
{
    QSet<QString> taken;
    for (const auto& r : routes_)
        taken.insert(r->name());
    for (unsigned n = 1; n <= 9999; ++n) {
        const QString name = QStringLiteral("RT%1").arg(n, 4, 10, QLatin1Char('0'));
        if (!taken.contains(name))
            return name;
    }
    return QString();
}

void RoutesModel::setUniqueName(Route& route) const
{
    const QString name = uniqueName();
    if (!name.isNull())
        route.setName(name);
}

void RoutesModel::add(std::shared_ptr<Route> route)
{
    if (!route)
        return;
    // The file's routes first, as they were before any route was made in this run.
    waypoints_->finishReading();
    // The raw pointer is taken before the move, which leaves route empty, because setChanged()
    // still needs it.
    Route* r = route.get();
    routes_.push_back(std::move(route));
    setChanged(r, nullptr);
}

void RoutesModel::remove(qsizetype index)
{
    // This shared pointer keeps the route alive after the erase, as the match list is still
    // searched for its address.
    const std::shared_ptr<Route> r = route(index);
    if (!r)
        return;
    setChanged(r.get(), nullptr);
    routes_.erase(routes_.begin() + index);
    // The outline shows the match list: a route gone from the list must not stay on view.
    if (const qsizetype m = indexOfMatch(r.get()); m != kNotFound)
        matches_.erase(matches_.begin() + m);
    reloadData();
}

void RoutesModel::removeMatch(qsizetype index)
{
    // The match goes first, so remove() finds nothing left to erase from matches_. A match no
    // longer in routes_ is just dropped from view, without marking the model changed.
    const std::shared_ptr<Route> r = routeMatch(index);
    if (!r)
        return;
    matches_.erase(matches_.begin() + index);
    if (const qsizetype at = indexOf(r.get()); at != kNotFound)
        remove(at);
}

bool RoutesModel::removeWaypoint(const Waypoint* waypoint)
{
    if (!waypoint)
        return false;
    bool removed = false;
    for (const auto& r : routes_) {
        // A route may pass the same waypoint more than once, so the whole route is walked. Going
        // backwards keeps the indexes still to come valid: for A B A, removing A takes index 2,
        // then index 0. The test before the decrement also ends the loop at once for an empty
        // route.
        for (std::size_t i = r->count(); i-- > 0;) {
            if (r->waypointReference(i)->waypoint().get() == waypoint) {
                r->removeWaypointReference(i);
                removed = true;
            }
        }
    }
    return removed;
}

// Each affected route is filtered in one pass and refilled, instead of being searched again for
// each leaving waypoint. Returns whether any route lost a reference.
bool RoutesModel::removeWaypoints(const WaypointsModel::LeavingTest& leaving)
{
    if (!leaving)
        return false;
    const auto leaves = [&leaving](const std::shared_ptr<WaypointReference>& ref) {
        return ref && ref->waypoint() && leaving(ref->waypoint().get());
    };
    bool removed = false;
    for (const auto& r : routes_) {
        const Route::References& refs = r->waypointReferenceArray();
        // Routes that lose nothing are not emptied and refilled.
        if (std::none_of(refs.begin(), refs.end(), leaves))
            continue;
        // The same reference objects stay, in their order: the active leg and the outline's
        // selection name a place in a route by its reference.
        Route::References kept;
        kept.reserve(refs.size());
        // The kept references are copied out before the route is emptied, since refs may be the
        // route's own array. References that are null or have no waypoint count as staying.
        std::copy_if(refs.begin(), refs.end(), std::back_inserter(kept),
                     [&leaves](const auto& ref) { return !leaves(ref); });
        r->removeAllWaypointReferences();
        for (std::shared_ptr<WaypointReference>& ref : kept)
            r->addWaypointReference(std::move(ref));
        removed = true;
    }
    return removed;
}

bool RoutesModel::hasWaypoint(const Waypoint* waypoint) const
{
    return waypoint && std::any_of(routes_.begin(), routes_.end(), [waypoint](const auto& r) {
        return r->hasWaypoint(waypoint);
    });
}

// ---- search ----

void RoutesModel::setMatch(const QString& text)
{
    // The text is stored as given, untrimmed, so that readAlong() can run the same search again
    // once the file's routes have joined. Null or blank text matches every route.
    matchText_ = text;
    matches_ = routesThatMatch(text.isNull() ? QString() : Group::trimmedName(text));
}

// A route matches by its own name or by a waypoint on it. A single character must start the name,
// while two or more may stand anywhere in it: "t" does not find RT0001, but "t0" does.
RoutesModel::Routes RoutesModel::routesThatMatch(const QString& text) const
{
    if (text.isEmpty())
        return routes_;
    // Once per text: the waypoint search walks the whole waypoint list.
    std::unordered_set<const Waypoint*> found;
    for (const std::shared_ptr<Waypoint>& w : waypoints_->waypointsThatMatch(text))
        found.insert(w.get());
    const bool anywhere = text.size() >= 2;
    Routes out;
    for (const auto& r : routes_) {
        const QString& name = r->name();
        bool match = name.startsWith(text, Qt::CaseInsensitive) || (anywhere && name.contains(text, Qt::CaseInsensitive));
        // The references are walked only when the name did not match and the search found some
        // waypoint at all.
        if (!match && !found.empty()) {
            for (const auto& ref : r->waypointReferenceArray()) {
                if (ref->waypoint() && found.count(ref->waypoint().get())) {
                    match = true;
                    break;
                }
            }
        }
        if (match)
            out.push_back(r);
    }
    return out;
}

// ---- changes and the chart view ----

void RoutesModel::setChanged(Route* route, const Waypoint* waypoint)
{
    // Stays set until save() has written the file; a failed save leaves it set.
    changed_ = true;
    if (saveButton_)
        saveButton_->setEnabled(true);
    if (view_) {
        // The path is reset before the redraw is asked for, so the view does not draw from the old
        // one.
        resetRoutePath(view_);
        // Held as a shared pointer so that the route passed on stays alive during the call.
        const std::shared_ptr<Route> selected = selectedRoute();
        setNeedsDisplay(view_, route ? route : selected.get(), waypoint);
    }
    if (parentWindow_)
        parentWindow_->setWindowModified(true);
}

void RoutesModel::setSaveButton(QAbstractButton* button)
{
    saveButton_ = button;
}

void RoutesModel::setParentWindow(QWidget* window)
{
    parentWindow_ = window;
}

void RoutesModel::setNeedsDisplay(ChartMarkerView* view, const Route* route, const Waypoint* waypoint)
{
    // The cast gives null both for no view and for a view of another class, so either is skipped
    // quietly.
    if (auto* v = dynamic_cast<RouteChartView*>(view); v && route)
        v->setNeedsDisplayForRoute(route, waypoint);
}

void RoutesModel::resetRoutePath(ChartMarkerView* view)
{
    if (auto* v = dynamic_cast<RouteChartView*>(view))
        v->buildRoutePath(nullptr);
}

// ---- the routes file ----

bool RoutesModel::save(const QString& path)
{
    // The routes file is read with the waypoints: a save now would write it without its routes.
    waypoints_->finishReading();
    std::optional<SaveFailure> refused;
    // An empty result means there is no file to write to. Only when a refusal comes with it is
    // there a failure to remember and report.
    const QString file = ChartMarkersModel::savableFile(path, access_, unreadable_, &refused);
    if (file.isEmpty()) {
        if (refused) {
            lastSaveFailure_ = refused;
            SaveReports::failed(*refused);
        }
        return false;
    }

    // A route left nameless would be left out of the file with all its legs; it is named as
    // leaving its selection would have named it, since a save at quit changes no selection.
    bool renamed = false;
    // Must come before the keys are built. Each name given counts as taken for the next route, so
    // two nameless routes become, say, RT0001 and RT0002. Routes without references are left
    // nameless.
    for (const auto& r : routes_) {
        if (r->name().isEmpty() && r->count() > 0) {
            setUniqueName(*r);
            // The name is tested again because setUniqueName() may have had no free number to
            // give.
            renamed = renamed || !r->name().isEmpty();
        }
    }
    if (renamed)
        reloadData();

    QStringList keys;
    QVariantList entries;
    for (const auto& r : routes_) {
        r->buildKey(keys);
        r->buildDictionary(entries);
    }
    // Keys and entries are paired by position. If a route had added to only one of the lists,
    // later entries would be stored under other routes' keys, so nothing is written.
    if (keys.size() != entries.size())
        return false;
    // A second route of one name goes under a key of its own: the key is not read back, the
    // entry's "name" is, so neither route is lost.
    QVariantMap root;
    QSet<QString> names;
    for (const QString& k : keys)
        names.insert(k);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QString key = keys.at(i);
        // With routes Bay, Bay and Bay (2), the second Bay tries "Bay (2)", finds it is a route's
        // own name, falls back to "Bay", which root already holds, and so goes on to "Bay (3)".
        // The third route then gets its own name as key.
        for (int n = 2; root.contains(key); ++n) {
            key = QStringLiteral("%1 (%2)").arg(keys.at(i)).arg(n);
            if (names.contains(key))
                key = keys.at(i); // taken by a route's own name: try the next number
        }
        root.insert(key, entries.at(i));
    }

    SaveFailure failure{file, 0, {}};
    if (!access_.write(file, root, &failure)) {
        // write() was handed the whole struct to fill in, so the file is set again before the
        // failure is kept and reported.
        failure.file = file;
        qCWarning(lcNavData).noquote() << "cannot save" << file << ":" << failure.detail;
        lastSaveFailure_ = failure;
        SaveReports::failed(failure);
        return false;
    }
    lastSaveFailure_.reset();
    SaveReports::saved(file);
    changed_ = false;
    if (parentWindow_)
        parentWindow_->setWindowModified(false);
    return true;
}

// Entries that are not maps are skipped. An empty dictionary gives an empty list, a valid file
// without routes; nullopt is kept for a dictionary that has entries but not one route among them.
std::optional<RoutesModel::Routes> RoutesModel::routesOf(const QVariantMap& entries,
    const std::function<std::shared_ptr<Waypoint>(const QString&)>& find)
{
    Routes loaded;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (it->typeId() != QMetaType::QVariantMap)
            continue;
        auto r = Route::route();
        r->getDictionary(it->toMap(), find);
        loaded.push_back(std::move(r));
    }
    if (loaded.empty() && !entries.isEmpty())
        return std::nullopt;
    // The map is walked in key order and the sort is stable, so routes of equal name keep the
    // order of their keys.
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const auto& a, const auto& b) { return NameOrder::less(a->name(), b->name()); });
    return loaded;
}

bool RoutesModel::load(const QString& path)
{
    // The waypoints must be loaded before this, as references are resolved by name against their
    // list. Each early return leaves routes_ as it was.
    const QString file = ChartMarkersModel::resolvedPath(path);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return false;
    const std::optional<QVariantMap> dictionary = unreadable_.readDictionary(file, "routes file", parentWindow_);
    if (!dictionary)
        return false;
    // Names are looked up through an index: a walk of the waypoint list for each of 10,000
    // references held the start for a quarter of a second.
    const WaypointNameIndex index(waypoints_->chartMarkerArray());
    std::optional<Routes> loaded =
        routesOf(*dictionary, [&index](const QString& name) { return index.find(name); });
    if (!loaded) {
        // Nothing in it is a route entry: not a routes file, and a save would lose it.
        qCWarning(lcNavData).noquote() << "routes file" << file << "holds no routes";
        // Handing the file to unreadable_ matters for later: save() passes the same object to
        // savableFile() when it asks where it may write.
        unreadable_.keepAndTell(file, Bundle::localizedString(QStringLiteral("NSListFileNoRoutes")), parentWindow_);
        return false;
    }
    routes_ = std::move(*loaded);
    return true;
}

// Works in two stages. The returned function reads and parses the file using only its captured
// path and the markers passed in, and gives back a second function that touches the model. An
// empty function at either stage means there is nothing to run.
WaypointsModel::AlongRead RoutesModel::readAlong(const QString& path)
{
    const QString file = ChartMarkersModel::resolvedPath(path);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return {};
    // The model may be gone by the time the second stage runs, so it is held by a guarded pointer
    // that turns null. The first stage only passes it on.
    QPointer<RoutesModel> self(this);
    return [self, file](const ChartMarkersModel::Markers& read, std::stop_token stop) -> std::function<void(bool)> {
        bool damaged = false;
        QString why;
        std::optional<QVariantMap> dictionary = UnreadableFiles::readDictionaryOf(
            file, "routes file", damaged, [&stop] { return stop.stop_requested(); }, &why);
        // After a stop the dictionary may be missing merely because reading was broken off, so no
        // result or damage is reported.
        if (stop.stop_requested())
            return {};
        std::optional<Routes> loaded;
        if (dictionary) {
            const WaypointNameIndex index(read);
            loaded = routesOf(*dictionary, [&index](const QString& name) { return index.find(name); });
        }
        // The main thread's part: the routes made here stand when the list holds just the
        // waypoints read; otherwise (waypoints joined it meanwhile) the names are looked up in
        // the list as it is, as load() after the waypoints would have.
        return [self, file, damaged, why, dictionary = std::move(dictionary), loaded = std::move(loaded)](
                   bool listIsRead) mutable {
            if (!self)
                return;
            if (dictionary && !listIsRead) {
                // The routes parsed earlier are thrown away and made again from the kept
                // dictionary, so their references point at waypoints of the current list.
                const WaypointNameIndex index(self->waypoints_->chartMarkerArray());
                loaded = routesOf(*dictionary, [&index](const QString& name) { return index.find(name); });
            }
            if (damaged || (dictionary && !loaded)) {
                if (!damaged)
                    qCWarning(lcNavData).noquote() << "routes file" << file << "holds no routes";
                // The first stage only notes the damage and its reason; telling the user waits
                // until here because it involves the parent window.
                self->unreadable_.keepAndTell(
                    file, damaged ? why : Bundle::localizedString(QStringLiteral("NSListFileNoRoutes")), self->parentWindow_);
                return;
            }
            if (!loaded)
                return;
            Routes& routes = self->routes_;
            // Inserted in front, not assigned, so that routes already in the list are kept and
            // follow those of the file.
            routes.insert(routes.begin(), std::make_move_iterator(loaded->begin()),
                          std::make_move_iterator(loaded->end()));
            // A search already in use ran without the file's routes, so it is repeated before the
            // reload shows the result.
            if (self->matchText_)
                self->setMatch(*self->matchText_);
            self->reloadData();
            Q_EMIT self->routesRead();
        };
    };
}

// ---- import and export ----

bool RoutesModel::csvImportRoute(const QString& path, WaypointController* delegate, Route* route)
{
    CSVImport importer;
    const bool ok = importer.importRoute(path, delegate, route);
    // A success clears the error of an earlier import, while the report is kept in both cases. The
    // KML and GPX imports below follow the same rule.
    importError_ = ok ? QString() : importer.errorString();
    importReport_ = importer.report();
    return ok;
}

bool RoutesModel::csvExportRoute(const QString& path, const Route* route) { return CSVExport().exportRoute(path, route); }

bool RoutesModel::kmlImport(const QString& path, WaypointController* delegate)
{
    KMLImport importer;
    const bool ok = importer.import(path, delegate);
    importError_ = ok ? QString() : importer.errorString();
    importReport_ = importer.report();
    return ok;
}

bool RoutesModel::kmlExportRoute(const QString& path, const Route* route) { return KMLExport().exportRoute(path, route); }

bool RoutesModel::gpxImport(const QString& path, const QColor& color, WaypointController* delegate)
{
    GPXImport importer;
    const bool ok = importer.import(path, color, delegate);
    importError_ = ok ? QString() : importer.errorString();
    importReport_ = importer.report();
    return ok;
}

bool RoutesModel::gpxExportRoute(const QString& path, const Route* route) { return GPXExport().exportRoute(path, route); }

} // namespace marlix
