#pragma once
// A named, ordered list of leg ends (WaypointReference). Leg k (k = 1 .. count - 1) runs from
// the waypoint of reference k - 1 to that of reference k. Nothing is enforced on the contents:
// repeated waypoints, a reference without waypoint and waypoints without position are allowed;
// distances and bearings skip what they cannot use.
//
// Indexes are unsigned; out of range never fails: reads give null or 0, writes are ignored and
// an insert past the end appends. Lookups of references are by identity.
//
// Its entry in the routes file "Preferences/MarlixRoutes.plist" (the file is RoutesModel's):
//   "name"          string   the route's name
//   "waypoint_<i>"  string   the name of the waypoint of leg end i (0, 1, ... in decimal)
// Main thread only.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace marlix {

class Waypoint;
class WaypointReference;
class WaypointsModel;

class Route {
public:
    using References = std::vector<std::shared_ptr<WaypointReference>>;
    static constexpr std::size_t kNotFound = std::numeric_limits<std::size_t>::max();

    // A new route with the empty name and no references.
    static std::shared_ptr<Route> route();

    // A null text is ignored; otherwise stored without spaces and tabs at both ends (line
    // breaks stay).
    void setName(const QString& text);
    const QString& name() const { return name_; }

    std::size_t count() const { return references_.size(); }
    // The references in travel order (the route's objectEnumerator).
    const References& waypointReferenceArray() const { return references_; }
    std::shared_ptr<WaypointReference> waypointReference(std::size_t index) const;
    // Null for a null reference, the last (or first) one, or one not in the route.
    std::shared_ptr<WaypointReference> nextWaypointReference(const WaypointReference* reference) const;
    std::shared_ptr<WaypointReference> previousWaypointReference(const WaypointReference* reference) const;
    std::shared_ptr<WaypointReference> lastWaypointReference() const;
    // The first reference whose waypoint's name equals the text trimmed of spaces and tabs
    // (case counts).
    std::shared_ptr<WaypointReference> waypointReferenceFromName(const QString& text) const;
    // The first reference to that very waypoint object.
    std::shared_ptr<WaypointReference> waypointReferenceFromWaypoint(const Waypoint* waypoint) const;
    bool hasWaypoint(const Waypoint* waypoint) const;
    // kNotFound when absent.
    std::size_t indexOf(const WaypointReference* reference) const;

    // Null references are ignored.
    void addWaypointReference(std::shared_ptr<WaypointReference> reference);
    // Before the index; an index >= count appends.
    void insertWaypointReference(std::size_t index, std::shared_ptr<WaypointReference> reference);
    // Ignored when index >= count.
    void replaceWaypointReference(std::size_t index, std::shared_ptr<WaypointReference> reference);
    void removeWaypointReference(std::size_t index);
    void removeAllWaypointReferences() { references_.clear(); }
    // Nothing unless both indexes are < count.
    void exchangeWaypointReference(std::size_t a, std::size_t b);
    // Reverses the order; the same reference objects.
    void invertWaypointReferences();

    // Nautical miles along the legs ending at from + 1 .. to (great circles, NavMath); 0 unless
    // from < to < count. A leg adds nothing when a reference has no waypoint, both are the same
    // waypoint object, or a position is missing.
    float distance(std::size_t from, std::size_t to) const;
    // The initial bearing (degrees true, [0, 359.5) as NavMath gives it) of the leg ending at
    // the index; 0 for index 0, out of range, or a leg distance would skip.
    float bearing(std::size_t index) const;

    // A new route of the same name with a new reference for each reference that has a
    // waypoint, to the same waypoint, in order.
    std::shared_ptr<Route> copy() const;

    // ---- the routes file ----
    // A route takes part only with a name and at least one reference that has a waypoint;
    // otherwise each adds nothing. The reference keys are numbered over the references that
    // have a waypoint, so a reference without one leaves no gap that would end the reading.
    bool isWritable() const;
    void buildKey(QStringList& keys) const;
    void buildKeys(QStringList& keys) const;
    void buildObject(QVariantList& objects) const;
    void buildDictionary(QVariantList& entries) const;
    // Fills the route from its entry: the name from "name" (a text; absent: unchanged), then
    // "waypoint_0", "waypoint_1", ... until the first missing key; a name `waypoints` does not
    // know (or a value that is not a text) is skipped, the walk goes on.
    void getDictionary(const QVariantMap& entry, const WaypointsModel& waypoints);
    // The same with the names looked up through `find` (as waypointFromName answers).
    void getDictionary(const QVariantMap& entry, const std::function<std::shared_ptr<Waypoint>(const QString&)>& find);

    static QString referenceKey(std::size_t index);

private:
    // The two ends of leg k when the leg counts (both waypoints there, distinct, positioned).
    bool legEnds(std::size_t k, Waypoint*& from, Waypoint*& to) const;

    QString name_{QLatin1String("")};
    References references_;
};

} // namespace marlix
