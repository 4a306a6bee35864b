#pragma once
// The loaded contents of one S-57 cell: its base file with the updates read on top of it.
//
// The cell reader (ISO8211Wrap) fills it record by record and hands every finished feature and
// vector record to it (addS57Feature, addS57Vector); this class decides what an insert, delete
// or modify does:
//   vectors  - an insert is stored under its key (replacing one of the same key); a modify was
//              applied in place by the reader; a delete leaves the vector where it is (features
//              that still point at it keep their geometry);
//   features - a delete removes the feature of that key from the dictionaries and the draw
//              order, and its readable object from the base cell's object list; an insert of a
//              class in the object-class table is stored under its key and identification key
//              and appended to the draw order (a feature it replaces leaves the draw order and
//              the object list), and gets its readable object from the object maker; features of
//              other classes are dropped; a modify was applied in place.
//
// Threads: filled on the chart-loading thread before anyone else sees it, then read on the
// main thread. The object maker is set once at start-up and only read afterwards.

#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57DepthRange.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Key.h"
#include "charts/s57/S57Vector.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QPainterPath;

namespace marlix {

class S52Lupt;
class S52Model;
class S57Controller;
class S57Object;

class S57ChartItems {
public:
    // Makes the readable object of an inserted feature; `named` tells whether the object has a
    // non-empty name (such objects are listed by the base cell's catalogue record).
    struct MadeObject {
        std::shared_ptr<S57Object> object;
        bool named = false;
    };
    using ObjectMaker = std::function<MadeObject(S57ChartItems& cell, S57Feature& feature)>;
    // Installs the maker every cell uses from then on (the object vocabulary does this once at
    // start-up); without one, features get no readable object.
    static void setObjectMaker(ObjectMaker maker);
    // Called after a modify update was applied to a feature that has a readable object, so the
    // object's values follow the feature (its identity and links stay).
    using ObjectRefresher = std::function<void(S57ChartItems& cell, S57Feature& feature)>;
    static void setObjectRefresher(ObjectRefresher refresher);
    // Called when a feature leaves the cell (deleted or replaced), before its object is dropped,
    // so the object can unlink itself from its parent and children.
    using ObjectForgetter = std::function<void(S57ChartItems& cell, S57Feature& feature)>;
    static void setObjectForgetter(ObjectForgetter forgetter);
    // Called once by linkObjects(), after every file of the cell (base and updates) is read, so
    // links between objects do not depend on the order of records in the files.
    using ObjectLinker = std::function<void(S57ChartItems& cell)>;
    static void setObjectLinker(ObjectLinker linker);

    S57ChartItems();
    ~S57ChartItems();
    S57ChartItems(const S57ChartItems&) = delete;
    S57ChartItems& operator=(const S57ChartItems&) = delete;

    // ---- data set parameters ----
    void setDataStructure(std::uint32_t value) { dataStructure_ = value; }
    // A multiplier of 0 is stored as 1.
    void setCoordinateMultiplier(std::uint32_t value) { coordinateMultiplier_ = value ? value : 1; }
    void setSoundingMultiplier(std::uint32_t value) { soundingMultiplier_ = value ? value : 1; }
    void setHorizontalDatum(std::uint32_t value) { horizontalDatum_ = value; }
    void setVerticalDatum(std::uint32_t value) { verticalDatum_ = value; }
    void setSoundingDatum(std::uint32_t value) { soundingDatum_ = value; }
    void setLatLon(bool on) { latlon_ = on; }
    void setSpecification(std::uint32_t value) { specification_ = value; }
    void setProfile(std::uint32_t value) { profile_ = value; }
    void setS57CatalogRecord(std::shared_ptr<S57CatalogRecord> record);
    void setNeedsToDrawRect(const S57CatalogRecord::Rect& rect) { needsToDrawRect_ = rect; }

    std::uint32_t dataStructure() const { return dataStructure_; }
    std::uint32_t coordinateMultiplier() const { return coordinateMultiplier_; }
    std::uint32_t soundingMultiplier() const { return soundingMultiplier_; }
    std::uint32_t horizontalDatum() const { return horizontalDatum_; }
    std::uint32_t verticalDatum() const { return verticalDatum_; }
    std::uint32_t soundingDatum() const { return soundingDatum_; }
    bool latlon() const { return latlon_; }
    std::uint32_t specification() const { return specification_; }
    std::uint32_t profile() const { return profile_; }
    const std::shared_ptr<S57CatalogRecord>& s57CatalogRecord() const { return catalogRecord_; }
    const S57CatalogRecord::Rect& needsToDrawRect() const { return needsToDrawRect_; }

    // ---- reading ----
    // Reads one file (base cell or update) into this cell; false when it does not open as
    // ISO 8211. `message`, when given, receives the reason a file was refused or stopped early.
    bool load(S57CatalogRecord& base, const S57CatalogRecord& file, std::string* message = nullptr);

    // Why the chart loader refuses this cell, or empty when it takes it: the cell must be of
    // product specification 1 (ENC) or 10, profile 1 or 2, chain-node structure (DSTR 2) and in
    // latitude and longitude (COUN 1).
    std::string refusal() const;

    // Links the readable objects of the cell (parents and children) through the installed
    // linker; the loader calls it once after the base cell and all its updates are read.
    void linkObjects();

    // ---- hand-over from the reader ----
    void addS57Vector(std::shared_ptr<S57Vector> vector);
    void addS57Feature(S57CatalogRecord& base, std::shared_ptr<S57Feature> feature);

    // ---- contents ----
    // Features in draw order.
    const std::vector<std::shared_ptr<S57Feature>>& s57Features() const { return features_; }
    // Changes whenever the list above does, and differs between cells: what an index of the list
    // was made from.
    std::uint64_t featuresRevision() const { return featuresRevision_; }
    const std::unordered_map<S57Key, std::shared_ptr<S57Vector>>& s57Vectors() const { return vectors_; }

    // ---- lookups (null when absent) ----
    std::shared_ptr<S57Vector> s57VectorForKey(S57Key key) const;
    // The same vector unowned (valid while the cell keeps it): outlines look up every edge and
    // node of every feature at each scale, and a shared_ptr copy is two atomic counts each.
    const S57Vector* s57VectorAt(S57Key key) const
    {
        const auto it = vectors_.find(key);
        return it == vectors_.end() ? nullptr : it->second.get();
    }
    std::shared_ptr<S57Vector> s57VectorForS57Vector(const S57Vector& vector) const { return s57VectorForKey(vector.key()); }
    std::shared_ptr<S57Vector> s57VectorForS57VectorPointer(const S57VectorPointer& pointer) const
    {
        return s57VectorForKey(pointer.key());
    }
    std::shared_ptr<S57Vector> s57VectorForS57FeatureSpatial(const S57FeatureSpatial& spatial) const
    {
        return s57VectorForKey(spatial.key());
    }
    std::shared_ptr<S57Feature> s57FeatureForKey(S57Key key) const;
    std::shared_ptr<S57Feature> s57FeatureForS57Feature(const S57Feature& feature) const
    {
        return s57FeatureForKey(feature.key());
    }
    std::shared_ptr<S57Feature> s57FeatureForS57FeatureRecord(const S57FeatureRecord& record) const;

    // ---- preparation for drawing (Qt; S57ChartItemsPrepare.cpp) ----
    // Prepares the cell once all its files are read (on the loading thread, before anyone else
    // sees it): every feature's look-up entry, anchor coordinate and flags, the depth ranges,
    // the coverage list and the draw order, which becomes, from first drawn to last: coverage,
    // depth areas from the shallowest range to the deepest, land and vegetation areas, depth
    // contours, then every other feature in reading order. `model` defaults to the shared
    // presentation library.
    void sortS57Features(const S52Model* model = nullptr);
    // Moves the features of `list` that the cell draws, keeping their order, to the front of
    // the draw order.
    void sortS57Feature(const std::vector<std::shared_ptr<S57Feature>>& list);

    // Chooses the feature's look-up entry again (after the table choice changed). Classes the
    // renderer draws by its own routines (depth areas and contours, lakes, land areas, seabed,
    // soundings, water turbulence), meta classes and unknown classes keep what they have.
    void setS52LuptForFeature(S57Feature& feature, const S52Model* model = nullptr) const;
    // The entry of the feature's class and geometry: the last entry whose conditions all hold,
    // else the first of the class; null when the class has none.
    std::shared_ptr<const S52Lupt> s52LuptForS57Feature(const S57Feature& feature,
                                                         const S52Model* model = nullptr) const;
    static std::shared_ptr<const S52Lupt> s52LuptForS57Feature(const S57Feature& feature,
                                                               const std::vector<std::shared_ptr<const S52Lupt>>& list);
    // Whether every condition of the entry holds for the feature (false for an entry without
    // conditions). A condition is an attribute acronym alone (any non-empty value) or an acronym
    // and a value, which holds when the attribute's value equals it or begins with it up to a
    // list comma: "COLOUR3" holds for 3 and 3,4 but not for 31, "COLOUR1" not for 11.
    static bool s52LuptMatchesS57Feature(const S57Feature& feature, const S52Lupt& entry);

    // The feature's anchor: points and lines the first coordinate of the first vector they (or
    // the features they point to) use; areas the centre of their outline's bounds, which may lie
    // outside the area. Empty when there is none.
    std::optional<S57Coordinate> s57CoordinateforS57Feature(const S57Feature& feature,
                                                            const S57Controller& projection) const;

    // The outline of every coverage feature, cached until resetPaths.
    const QPainterPath& coveragePath(const S57Controller& projection);
    // Drops every cached outline (the projection changed).
    void resetPaths();
    // Whether a coverage outline contains the position's chart point.
    bool hasPosition(const S57Controller& projection, const NavPoint& position);
    // The shallowest depth range with a depth area that contains the chart point; null when
    // none (or before preparation).
    const S57DepthRange* s57DepthRangeForPositionOnChart(const S57Controller& projection, const NavPoint& point);

    // ---- prepared (drawing) ----
    const std::vector<std::shared_ptr<S57Feature>>& coverageS57Features() const { return coverageFeatures_; }
    const std::optional<std::vector<S57DepthRange>>& s57DepthRanges() const { return depthRanges_; }

private:
    static std::uint64_t nextFeaturesRevision();
    void removeFromDrawOrder(const S57Feature* feature);
    void forgetObject(S57CatalogRecord& base, S57Feature& feature);

    std::uint32_t dataStructure_ = 255;
    std::uint32_t coordinateMultiplier_ = 1;
    std::uint32_t soundingMultiplier_ = 1;
    std::uint32_t horizontalDatum_ = 0;
    std::uint32_t verticalDatum_ = 0;
    std::uint32_t soundingDatum_ = 0;
    bool latlon_ = false;
    std::uint32_t specification_ = 0;
    std::uint32_t profile_ = 0;
    S57CatalogRecord::Rect needsToDrawRect_;
    std::vector<std::shared_ptr<S57Feature>> features_;
    std::uint64_t featuresRevision_ = nextFeaturesRevision();
    std::unordered_map<S57Key, std::shared_ptr<S57Vector>> vectors_;
    std::unordered_map<S57Key, std::shared_ptr<S57Feature>> featuresByKey_;
    std::unordered_map<S57Key, std::shared_ptr<S57Feature>> featuresByIdentification_;
    std::vector<std::shared_ptr<S57Feature>> coverageFeatures_;
    std::optional<std::vector<S57DepthRange>> depthRanges_;
    std::shared_ptr<S57CatalogRecord> catalogRecord_;
    std::shared_ptr<QPainterPath> coveragePath_;
};

} // namespace marlix
