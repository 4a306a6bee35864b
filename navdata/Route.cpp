/*
 * Keeps the ordered references of a route, measures the legs between them and converts the route
 * to and from its entry in the routes file. Lookups go through indexOf or a scan for the first
 * match, so order decides between duplicates. Both distance and bearing ask legEnds whether a leg
 * counts. Writing pairs two parallel lists by position, one of keys and one of values, and reading
 * walks the numbered keys until one is missing. Waypoints are saved by name alone, so reading
 * needs a lookup that turns names back into objects.
 */
#include "navdata/Route.h"

#include "core/NavMath.h"
#include "core/NoPosition.h"
#include "navdata/Group.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"

#include <algorithm>

namespace marlix {

namespace {

NavPoint navPoint(const QPointF& p)
{
    return NavPoint{p.x(), p.y()};
}

} // namespace

std::shared_ptr<Route> Route::route()
{
    return std::make_shared<Route>();
}

void Route::setName(const QString& text)
{
    // Null and empty differ here: an empty text that is not null clears the name, and isWritable
    // then keeps the route out of the file.
    if (!text.isNull())
        name_ = Group::trimmedName(text);
}

std::shared_ptr<WaypointReference> Route::waypointReference(std::size_t index) const
{
    return index < references_.size() ? references_[index] : nullptr;
}

std::shared_ptr<WaypointReference> Route::nextWaypointReference(const WaypointReference* reference) const
{
    const std::size_t i = indexOf(reference);
    // For the last reference i + 1 equals the count, and the range check in waypointReference
    // turns that into null.
    return i == kNotFound ? nullptr : waypointReference(i + 1);
}

std::shared_ptr<WaypointReference> Route::previousWaypointReference(const WaypointReference* reference) const
{
    const std::size_t i = indexOf(reference);
    // Index 0 must be caught first: the index is unsigned, so i - 1 would wrap to a huge value.
    return i == kNotFound || i == 0 ? nullptr : references_[i - 1];
}

std::shared_ptr<WaypointReference> Route::lastWaypointReference() const
{
    return references_.empty() ? nullptr : references_.back();
}

std::shared_ptr<WaypointReference> Route::waypointReferenceFromName(const QString& text) const
{
    const QString name = Group::trimmedName(text);
    for (const auto& r : references_) {
        if (r->waypoint() && r->waypoint()->name() == name)
            return r;
    }
    return nullptr;
}

std::shared_ptr<WaypointReference> Route::waypointReferenceFromWaypoint(const Waypoint* waypoint) const
{
    if (!waypoint)
        return nullptr;
    for (const auto& r : references_) {
        if (r->waypoint().get() == waypoint)
            return r;
    }
    return nullptr;
}

bool Route::hasWaypoint(const Waypoint* waypoint) const
{
    return waypointReferenceFromWaypoint(waypoint) != nullptr;
}

std::size_t Route::indexOf(const WaypointReference* reference) const
{
    if (!reference)
        return kNotFound;
    // A reference object held twice is found at its first place, so the next and previous lookups
    // answer from there.
    for (std::size_t i = 0; i < references_.size(); ++i) {
        if (references_[i].get() == reference)
            return i;
    }
    return kNotFound;
}

void Route::addWaypointReference(std::shared_ptr<WaypointReference> reference)
{
    if (reference)
        references_.push_back(std::move(reference));
}

void Route::insertWaypointReference(std::size_t index, std::shared_ptr<WaypointReference> reference)
{
    if (!reference)
        return;
    if (index >= references_.size())
        references_.push_back(std::move(reference));
    else
        references_.insert(references_.begin() + std::ptrdiff_t(index), std::move(reference));
}

void Route::replaceWaypointReference(std::size_t index, std::shared_ptr<WaypointReference> reference)
{
    if (reference && index < references_.size())
        references_[index] = std::move(reference);
}

void Route::removeWaypointReference(std::size_t index)
{
    if (index < references_.size())
        references_.erase(references_.begin() + std::ptrdiff_t(index));
}

void Route::exchangeWaypointReference(std::size_t a, std::size_t b)
{
    if (a < references_.size() && b < references_.size())
        std::swap(references_[a], references_[b]);
}

void Route::invertWaypointReferences()
{
    References inverted(references_.rbegin(), references_.rend());
    references_ = std::move(inverted);
}

bool Route::legEnds(std::size_t k, Waypoint*& from, Waypoint*& to) const
{
    // Leg k needs reference k - 1, so index 0 ends no leg.
    if (k == 0 || k >= references_.size())
        return false;
    from = references_[k - 1]->waypoint().get();
    to = references_[k]->waypoint().get();
    // Callers may use from and to only after true; on false either may be null. Distinct means
    // different objects, so two waypoints at the same position still form a leg, of length zero.
    return from && to && from != to && isKnown(from->positionOnGPS()) && isKnown(to->positionOnGPS());
}

float Route::distance(std::size_t from, std::size_t to) const
{
    if (!(from < to && to < references_.size()))
        return 0.0f;
    float sum = 0.0f;
    // distance(1, 3) adds legs 2 and 3. A skipped leg is not bridged: if reference 2 has no
    // waypoint, both legs drop out and the result is 0, not the distance from 1 to 3.
    for (std::size_t k = from + 1; k <= to; ++k) {
        Waypoint* a = nullptr;
        Waypoint* b = nullptr;
        if (legEnds(k, a, b))
            sum += NavMath::distanceFromPoint(navPoint(a->positionOnGPS()), navPoint(b->positionOnGPS()));
    }
    return sum;
}

float Route::bearing(std::size_t index) const
{
    Waypoint* a = nullptr;
    Waypoint* b = nullptr;
    if (!legEnds(index, a, b))
        return 0.0f;
    return NavMath::bearingFromPoint(navPoint(a->positionOnGPS()), navPoint(b->positionOnGPS()));
}

std::shared_ptr<Route> Route::copy() const
{
    auto route = Route::route();
    route->name_ = name_;
    for (const auto& r : references_) {
        // The copy gets its own references, so reordering it leaves this route alone, but the
        // waypoint objects are shared. References without a waypoint are left out, so indexes may
        // differ between the two.
        if (r->waypoint())
            route->references_.push_back(WaypointReference::withWaypoint(r->waypoint()));
    }
    return route;
}

// ---- the routes file ----

QString Route::referenceKey(std::size_t index)
{
    return QStringLiteral("waypoint_%1").arg(qulonglong(index));
}

bool Route::isWritable() const
{
    return !name_.isEmpty()
        && std::any_of(references_.begin(), references_.end(), [](const auto& r) { return r->waypoint() != nullptr; });
}

void Route::buildKey(QStringList& keys) const
{
    if (isWritable())
        keys.append(name_);
}

void Route::buildKeys(QStringList& keys) const
{
    if (!isWritable())
        return;
    keys.append(QStringLiteral("name"));
    // Counts only the references written, not their place in the route. For A, one without
    // waypoint, B, the keys are waypoint_0 and waypoint_1; numbering by place would give B
    // waypoint_2, and getDictionary would stop at the missing waypoint_1.
    std::size_t n = 0;
    for (const auto& r : references_) {
        if (r->waypoint())
            keys.append(referenceKey(n++));
    }
}

void Route::buildObject(QVariantList& objects) const
{
    if (!isWritable())
        return;
    objects.append(name_);
    // Must keep the order and filter of buildKeys, since buildDictionary matches the two lists by
    // position.
    for (const auto& r : references_) {
        if (r->waypoint())
            objects.append(r->waypoint()->name());
    }
}

void Route::buildDictionary(QVariantList& entries) const
{
    if (!isWritable())
        return;
    QStringList keys;
    QVariantList objects;
    buildKeys(keys);
    buildObject(objects);
    QVariantMap entry;
    for (qsizetype i = 0; i < keys.size() && i < objects.size(); ++i)
        entry.insert(keys.at(i), objects.at(i));
    entries.append(entry);
}

void Route::getDictionary(const QVariantMap& entry, const WaypointsModel& waypoints)
{
    getDictionary(entry, [&waypoints](const QString& text) { return waypoints.waypointFromName(text); });
}

void Route::getDictionary(const QVariantMap& entry, const std::function<std::shared_ptr<Waypoint>(const QString&)>& find)
{
    const auto name = entry.constFind(QStringLiteral("name"));
    if (name != entry.cend() && name->typeId() == QMetaType::QString)
        setName(name->toString());
    // Appends to the references already held, so a filled route grows. The key number is not the
    // resulting index: if waypoint_0 is unknown and waypoint_1 is found, the latter becomes
    // reference 0 in an empty route.
    for (std::size_t i = 0;; ++i) {
        const auto value = entry.constFind(referenceKey(i));
        if (value == entry.cend())
            break;
        if (value->typeId() != QMetaType::QString)
            continue;
        if (std::shared_ptr<Waypoint> w = find(value->toString()))
            references_.push_back(WaypointReference::withWaypoint(std::move(w)));
    }
}

} // namespace marlix
