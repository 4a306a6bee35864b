/*
 * Keeps a cell's containers in step with the insert, delete and modify records the reader hands
 * over. A stored feature sits in the draw-order list, in the map by key and in the map by
 * identification key, so inserts and deletes touch all three, and each change of the list takes a
 * new revision number. Readable objects are made, refreshed, unlinked and linked through four
 * hooks shared by every cell, each copied under one mutex and run after it is released. Linking
 * comes last, once the files are read, because an object's relatives may arrive in later records.
 */
#include "charts/s57/S57ChartItems.h"

#include "charts/s57/ISO8211Wrap.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace marlix {

namespace {

// Set once at start-up, read by loading threads afterwards; the mutex makes a late change safe.
std::mutex& makerMutex()
{
    // Allocated once and not deleted, so it still exists for code that runs while static objects
    // are being destroyed. The hook slots below are kept the same way.
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Returns a bare reference without locking: read or assign the slot only with makerMutex() held,
// as copyHook and the setters do.
S57ChartItems::ObjectMaker& makerSlot()
{
    static auto* maker = new S57ChartItems::ObjectMaker;
    return *maker;
}

S57ChartItems::ObjectRefresher& refresherSlot()
{
    static auto* refresher = new S57ChartItems::ObjectRefresher;
    return *refresher;
}

S57ChartItems::ObjectForgetter& forgetterSlot()
{
    static auto* forgetter = new S57ChartItems::ObjectForgetter;
    return *forgetter;
}

S57ChartItems::ObjectLinker& linkerSlot()
{
    static auto* linker = new S57ChartItems::ObjectLinker;
    return *linker;
}

// Returns a copy so that the hook runs without the lock. The mutex is not recursive, so a hook
// that itself inserted a feature or installed a hook would otherwise deadlock.
template <typename Hook>
Hook copyHook(Hook& slot)
{
    std::lock_guard lock(makerMutex());
    return slot;
}

} // namespace

// A load that has already copied the old maker finishes its call with it; the next insert sees the
// new one. Passing an empty function switches object making off.
void S57ChartItems::setObjectMaker(ObjectMaker maker)
{
    std::lock_guard lock(makerMutex());
    makerSlot() = std::move(maker);
}

void S57ChartItems::setObjectRefresher(ObjectRefresher refresher)
{
    std::lock_guard lock(makerMutex());
    refresherSlot() = std::move(refresher);
}

void S57ChartItems::setObjectForgetter(ObjectForgetter forgetter)
{
    std::lock_guard lock(makerMutex());
    forgetterSlot() = std::move(forgetter);
}

void S57ChartItems::setObjectLinker(ObjectLinker linker)
{
    std::lock_guard lock(makerMutex());
    linkerSlot() = std::move(linker);
}

void S57ChartItems::linkObjects()
{
    if (const ObjectLinker linker = copyHook(linkerSlot()))
        linker(*this);
}

S57ChartItems::S57ChartItems() : catalogRecord_(std::make_shared<S57CatalogRecord>()) {}

S57ChartItems::~S57ChartItems() = default;

void S57ChartItems::setS57CatalogRecord(std::shared_ptr<S57CatalogRecord> record)
{
    // A null record is ignored; together with the empty record made by the constructor this keeps
    // catalogRecord_ non-null.
    if (record)
        catalogRecord_ = std::move(record);
}

bool S57ChartItems::load(S57CatalogRecord& base, const S57CatalogRecord& file, std::string* message)
{
    return ISO8211Wrap::load(base, file, *this, message);
}

std::string S57ChartItems::refusal() const
{
    // The first failing check gives the reason. The defaults of a new cell do not pass, so a cell
    // whose parameters were never read is refused with "product specification 0 is not ENC (1) or
    // 10".
    if (specification_ != 1 && specification_ != 10)
        return "product specification " + std::to_string(specification_) + " is not ENC (1) or 10";
    if (profile_ != 1 && profile_ != 2)
        return "profile " + std::to_string(profile_) + " is not EN (1) or ER (2)";
    if (dataStructure_ != 2)
        return "data structure " + std::to_string(dataStructure_) + " is not chain-node (2)";
    if (!latlon_)
        return "coordinate units are not latitude and longitude";
    return {};
}

void S57ChartItems::addS57Vector(std::shared_ptr<S57Vector> vector)
{
    if (!vector || vector->recordUpdate() != S57UpdateControl::insert)
        return;
    // The key is read before the move, which leaves `vector` null.
    const S57Key key = vector->key();
    vectors_[key] = std::move(vector);
}

void S57ChartItems::removeFromDrawOrder(const S57Feature* feature)
{
    // Compares addresses, not keys, so a newer feature with the same key is not taken for the old
    // one. If nothing is found, the revision stays as it was.
    const auto it = std::find_if(features_.begin(), features_.end(),
                                 [feature](const std::shared_ptr<S57Feature>& each) { return each.get() == feature; });
    if (it != features_.end()) {
        features_.erase(it);
        featuresRevision_ = nextFeaturesRevision();
    }
}

std::uint64_t S57ChartItems::nextFeaturesRevision()
{
    // One counter serves all cells, so two cells do not share a revision even if their lists are
    // alike. Only uniqueness matters, not the order of other memory accesses, so relaxed ordering
    // is enough.
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void S57ChartItems::forgetObject(S57CatalogRecord& base, S57Feature& feature)
{
    if (!feature.s57Object())
        return;
    // The forgetter runs first, while the feature still holds its object and the links can be
    // followed; then the base record drops the object from its list.
    if (const ObjectForgetter forgetter = copyHook(forgetterSlot()))
        forgetter(*this, feature);
    base.removeS57Object(feature.s57Object().get());
}

void S57ChartItems::addS57Feature(S57CatalogRecord& base, std::shared_ptr<S57Feature> feature)
{
    if (!feature)
        return;
    switch (feature->recordUpdate()) {
    case S57UpdateControl::remove: {
        const auto it = featuresByKey_.find(feature->key());
        if (it == featuresByKey_.end())
            return;
        // This copy keeps the feature alive while the maps and the draw order let go of it.
        const std::shared_ptr<S57Feature> old = it->second;
        forgetObject(base, *old);
        featuresByKey_.erase(it);
        const auto byIdentification = featuresByIdentification_.find(old->identificationKey());
        // Another feature with a different key may have taken over this identification key since;
        // its entry must stay.
        if (byIdentification != featuresByIdentification_.end() && byIdentification->second == old)
            featuresByIdentification_.erase(byIdentification);
        removeFromDrawOrder(old.get());
        return;
    }
    case S57UpdateControl::insert: {
        // Null means the class is not in the object-class table, and the feature is dropped before
        // anything is stored.
        const std::string* description = S57Feature::canRender(*feature);
        if (!description)
            return;
        feature->setDescription(*description);
        // A feature of the same key is replaced everywhere, so it is not drawn twice.
        const auto existing = featuresByKey_.find(feature->key());
        if (existing != featuresByKey_.end()) {
            const std::shared_ptr<S57Feature> old = existing->second;
            forgetObject(base, *old);
            removeFromDrawOrder(old.get());
            const auto byIdentification = featuresByIdentification_.find(old->identificationKey());
            if (byIdentification != featuresByIdentification_.end() && byIdentification->second == old)
                featuresByIdentification_.erase(byIdentification);
        }
        featuresByKey_[feature->key()] = feature;
        featuresByIdentification_[feature->identificationKey()] = feature;
        features_.push_back(feature);
        featuresRevision_ = nextFeaturesRevision();
        if (const ObjectMaker maker = copyHook(makerSlot())) {
            // The feature is already in both maps and the list here, so the maker can find it
            // through the cell.
            MadeObject made = maker(*this, *feature);
            // Must come before the move below, which empties made.object. Unnamed objects are held
            // by their feature but not listed in the base record.
            feature->setS57Object(made.object);
            if (made.object && made.named)
                base.addS57Object(std::move(made.object));
        }
        return;
    }
    case S57UpdateControl::modify:
        // The reader applied the modification to the stored feature in place.
        if (feature->s57Object()) {
            // The feature keeps its place in the draw order, so neither the list nor its revision
            // changes.
            if (const ObjectRefresher refresher = copyHook(refresherSlot()))
                refresher(*this, *feature);
        }
        return;
    default:
        return;
    }
}

std::shared_ptr<S57Vector> S57ChartItems::s57VectorForKey(S57Key key) const
{
    const auto it = vectors_.find(key);
    return it == vectors_.end() ? nullptr : it->second;
}

std::shared_ptr<S57Feature> S57ChartItems::s57FeatureForKey(S57Key key) const
{
    const auto it = featuresByKey_.find(key);
    return it == featuresByKey_.end() ? nullptr : it->second;
}

std::shared_ptr<S57Feature> S57ChartItems::s57FeatureForS57FeatureRecord(const S57FeatureRecord& record) const
{
    // Features refer to one another by identification key rather than by record key, which is why
    // the second map exists.
    const auto it = featuresByIdentification_.find(record.identificationKey());
    return it == featuresByIdentification_.end() ? nullptr : it->second;
}

} // namespace marlix
