#pragma once
// A feature record of a cell: its identity (record name 100 and identifier, FOID long name),
// object class (OBJL), geometric primitive (PRIM 1 point, 2 line, 3 area), attributes, pointers
// to vector records and to other features, and what the loaded cell attaches to it later (the
// readable object, the anchor coordinate, the presentation look-up entry, cached outlines).
//
// The spatial-pointer list is governed by the FSPC control, the feature-pointer list by FFPC
// (S57UpdateControl). Attributes of a modify record replace the attribute of the same code, and
// a value of DEL (0x7F) removes it.
//
// Outlines are Qt paths in chart points built with a projection; they are declared here and
// defined with the drawing code (S57FeatureOutline.cpp, Qt). They depend on the projection and
// are dropped by resetEdgePath when it changes.
//
// Threads: built on the chart-loading thread; read on the main thread and by the chart picture's
// drawing threads once the cell is handed over, none of which changes what the reader made. What
// drawing works out at one projection (outline, its spans, sounding points, anchor point, drawn
// reach) is kept as one immutable record (Drawing), published whole and replaced whole: any
// thread may read it, make what it lacks and publish a record with it, and the main thread may
// drop it (a zoom) while a picture drawn on a worker still holds the one it read. The look-up
// entry is published the same way.

#include "core/NavMath.h"
#include "charts/s57/S57Coordinate.h"
#include "charts/s57/S57FeatureAttribute.h"
#include "charts/s57/S57FeatureRecord.h"
#include "charts/s57/S57FeatureSpatial.h"
#include "charts/s57/S57Key.h"
#include "charts/s57/S57UpdateControl.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainterPath;

namespace marlix {

namespace PathCut {
class Spans;
}

class ChartProjection;
class ConcurrentQueue;
class S52Lupt;
class S57ChartItems;
class S57Controller;
class S57Depth;
class S57Object;

class S57Feature {
public:
    enum : std::uint32_t { point = 1, line = 2, area = 3 };
    // The attribute value that deletes an attribute in an update.
    static constexpr std::string_view kDeleteValue = "\x7f";

    S57Feature() = default;
    S57Feature(const S57Feature&) = delete;
    S57Feature& operator=(const S57Feature&) = delete;

    void setRecordName(std::int32_t name) { recordName_ = name; }
    void setRecordID(std::int32_t id) { recordID_ = id; }
    void setRecordUpdate(std::uint32_t instruction) { recordUpdate_ = instruction; }
    void setGeometry(std::uint32_t geometry) { geometry_ = geometry; }
    void setGroup(std::uint32_t group) { group_ = group; }
    void setObjectCode(std::uint32_t code) { objectCode_ = code; }
    void setAgency(std::int32_t agency) { agency_ = agency; }
    void setIdentification(std::int32_t identification) { identification_ = identification; }
    void setIdentificationSubdivision(std::int32_t subdivision) { subdivision_ = subdivision; }
    void setDescription(std::string description) { description_ = std::move(description); }
    void setIsNavAid() { isNavAid_ = true; }
    void setHasName() { hasName_ = true; }

    std::int32_t recordName() const { return recordName_; }
    std::int32_t recordID() const { return recordID_; }
    std::uint32_t recordUpdate() const { return recordUpdate_; }
    std::uint32_t geometry() const { return geometry_; }
    std::uint32_t group() const { return group_; }
    std::uint32_t objectCode() const { return objectCode_; }
    std::int32_t agency() const { return agency_; }
    std::int32_t identification() const { return identification_; }
    std::int32_t identificationSubdivision() const { return subdivision_; }
    const std::string& description() const { return description_; }
    bool isNavAid() const { return isNavAid_; }
    bool hasName() const { return hasName_; }
    S57Key key() const { return s57Key(recordName_, recordID_); }
    S57Key identificationKey() const { return s57Key(identification_, subdivision_); }

    // ---- update controls (a delete control removes its entries at once) ----
    void setS57FSPC(const S57UpdateControl& control);
    void setS57FFPC(const S57UpdateControl& control);
    const S57UpdateControl& s57FSPC() const { return fspc_; }
    const S57UpdateControl& s57FFPC() const { return ffpc_; }
    void clearUpdateControls() { fspc_ = {}; ffpc_ = {}; }

    // ---- attributes ----
    // With `modify`, an attribute of the same code is replaced in place, or removed when the new
    // value is DEL; a DEL for a code the feature lacks changes nothing. Otherwise (or when no
    // attribute has the code) the attribute is appended.
    void addS57FeatureAttribute(S57FeatureAttribute attribute, bool modify);
    const std::vector<S57FeatureAttribute>& s57FeatureAttributes() const { return attributes_; }
    int s57FeatureAttributeCount() const { return static_cast<int>(attributes_.size()); }
    // By position in the attribute list: null, 0 or an empty list outside it.
    const std::string* featureAttributeStringValue(int index) const;
    int featureAttributeIntValue(int index) const;
    double featureAttributeFloatValue(int index) const;
    std::vector<int> featureAttributeIntValues(int index) const;
    std::uint32_t featureAttributeCode(int index) const;
    // The first attribute with this code, or null.
    const S57FeatureAttribute* attributeForCode(std::uint32_t code) const;

    // ---- pointers ----
    void addS57FeatureSpatial(const S57FeatureSpatial& spatial) { fspc_.add(spatials_, spatial); }
    void addS57FeatureRecord(const S57FeatureRecord& record) { ffpc_.add(records_, record); }
    const std::vector<S57FeatureSpatial>& s57FeatureSpatials() const { return spatials_; }
    const std::vector<S57FeatureRecord>& s57FeatureRecords() const { return records_; }

    // ---- attached by the loaded cell ----
    void setS57Object(std::shared_ptr<S57Object> object)
    {
        object_ = std::move(object);
        dropDrawnReach();
    }
    const std::shared_ptr<S57Object>& s57Object() const { return object_; }
    // Set while the cell is read and prepared, before the cell is shared; what was kept at a
    // projection goes with the old anchor.
    void setS57Coordinate(std::optional<S57Coordinate> anchor)
    {
        anchor_ = anchor;
        drawing_.store(nullptr, std::memory_order_release);
    }
    const std::optional<S57Coordinate>& s57Coordinate() const { return anchor_; }
    // Replacing the entry (the table choice changed, on the main thread) also drops the drawn
    // reach measured with the old one.
    void setS52Lupt(std::shared_ptr<const S52Lupt> lupt);
    std::shared_ptr<const S52Lupt> s52Lupt() const { return lupt_.load(std::memory_order_acquire); }
    // Kept by the chart renderer (S57ObjectRender::drawnReach) with the outline, at one
    // projection, for the look-up entry it was measured with: whether what the feature draws can
    // be bounded, and the box (chart points) it stays in.
    struct DrawnReach {
        bool bounded = false;
        double left = 0;
        double bottom = 0;
        double right = 0;
        double top = 0;
    };
    // The reach kept for the plane `generation` (ChartProjection::generation), if any.
    std::optional<DrawnReach> drawnReach(std::uint64_t generation) const;
    void setDrawnReach(std::uint64_t generation, const DrawnReach& reach);
    // Changes whenever any feature's reach is kept or dropped: an index of reaches made at one
    // value holds while it stays.
    static std::uint64_t reachGeneration() { return reachGeneration_.load(std::memory_order_relaxed); }

    // ---- outlines (Qt; S57FeatureOutline.cpp) ----
    // Areas: the spatial pointers in order; a ring starts with a move at the begin node of its
    // first edge and ends at the edge whose end node is that node; rings are not closed
    // explicitly. Lines: every edge starts with a move. Other geometries: an empty path.
    QPainterPath buildEdgePath(const S57ChartItems& cell, const S57Controller& projection) const;
    // The kept outline at the projection's plane, built (and kept) at the first call. A copy
    // (QPainterPath shares its data): it stays whole whatever another thread drops meanwhile.
    // Its bounds are worked out before it is kept, so readers on any thread only read them.
    QPainterPath edgePath(const S57ChartItems& cell, const S57Controller& projection);
    QPainterPath edgePath(const S57ChartItems& cell, const ChartProjection& projection);
    bool hasEdgePath(std::uint64_t generation) const;
    // Builds the outlines not built yet of `features` (of `cell`) in slices on `queue`'s workers
    // and keeps them, on the calling thread, once every slice is done: the first frame at a new
    // scale builds thousands. The workers only read the cell, the features and one published
    // projection state; the caller waits for them without serving its main queue (the slices
    // wait on nothing), so nothing can change the cell meanwhile. Inline without a queue, for
    // fewer than kParallelOutlines outlines, and for slices the queue refuses (quitting).
    static constexpr std::size_t kParallelOutlines = 256;
    // `stopping`, when given, is asked before each slice: a pass abandoned meanwhile builds no more.
    static void buildEdgePaths(const S57ChartItems& cell, const std::vector<std::shared_ptr<S57Feature>>& features,
                               const S57Controller& projection, ConcurrentQueue* queue,
                               const std::function<bool()>& stopping = {});
    // The spans of the kept outline, for the cuts that draw it (made at the first call).
    std::shared_ptr<const PathCut::Spans> edgeSpans(const S57ChartItems& cell, const S57Controller& projection);
    // A kept copy of edgePath scaled by `factor` (the overview's), built at the first call, kept
    // with what drawing keeps at the projection's plane (for one factor): points closer than
    // kScaledTolerance (scaled points) to the last one kept are left out. A copy, as edgePath's.
    static constexpr double kScaledTolerance = 0.25;
    QPainterPath scaledEdgePath(const S57ChartItems& cell, const S57Controller& projection, double factor);
    bool hasScaledEdgePath(std::uint64_t generation, double factor) const;
    // Makes the copies scaledEdgePath would make of `features` (each with its cell) that have
    // none yet, in slices on `queue`'s workers as buildEdgePaths does, and keeps them on the
    // calling thread: the overview's first picture after cells come in makes thousands.
    struct CellFeature {
        const S57ChartItems* cell = nullptr;
        S57Feature* feature = nullptr;
    };
    static void buildScaledEdgePaths(const std::vector<CellFeature>& features, const S57Controller& projection,
                                     double factor, ConcurrentQueue* queue);
    // The chart points of the soundings `depths` (an isolated node's, in its order), projected
    // at the first call and kept like the outline: a pan redraws strips many times at one scale
    // and would project every sounding of the cell on each. With them, the box of each run of
    // kDepthRun points (the last run may be shorter): a strip tests a sounding feature's runs
    // without reading every point. A run with a point that is not a number is not `finite` and
    // its box says nothing.
    static constexpr std::size_t kDepthRun = 32;
    struct DepthRun {
        double left = 0;
        double bottom = 0;
        double right = 0;
        double top = 0;
        bool finite = false;
    };
    struct DepthPoints {
        std::vector<NavPoint> points;
        std::vector<DepthRun> runs;
    };
    std::shared_ptr<const DepthPoints> depthPoints(const std::vector<S57Depth>& depths,
                                                   const S57Controller& projection);
    // The anchor's chart point (std::nullopt without an anchor), projected at the first call and
    // kept like the outline.
    std::optional<NavPoint> anchorPoint(const S57Controller& projection);
    // Lets everything kept at any projection go (the projection changed), the overview's copies too.
    void resetEdgePath();
    // Lets the kept outline and its spans go, keeping what was learnt from them (the drawn
    // reach, the anchor's point): a feature far from the view is passed over by its reach, and its
    // outline is built again when it comes near. What was kept at another plane than `generation`
    // goes whole. The overview's scaled copy stays.
    void dropOutline(std::uint64_t generation);

    // ---- the object-class table ----
    // The description of the feature's object class; null for a class outside the table.
    static const std::string* canRender(const S57Feature& feature) { return classDescription(feature.objectCode_); }
    static const std::string* classDescription(std::uint32_t objectCode);
    // Every code of the table, ascending.
    static std::vector<std::uint32_t> classCodes();

    // Whether anything is kept at a projection (the tests' and the memory figures' question).
    bool keepsDrawing() const { return drawing_.load(std::memory_order_acquire) != nullptr; }

private:
    QPainterPath buildEdgePath(const S57ChartItems& cell, const ChartProjection& state) const;
    // What drawing keeps at one plane: never changed once published.
    struct Drawing {
        std::uint64_t generation = 0;
        std::shared_ptr<const QPainterPath> outline;
        std::shared_ptr<const PathCut::Spans> spans;
        std::shared_ptr<const DepthPoints> depths;
        // Outer: projected; inner: an anchor to project.
        std::optional<std::optional<NavPoint>> anchorPoint;
        std::optional<DrawnReach> reach;
        // The look-up entry the reach was measured with (only compared).
        const S52Lupt* reachLupt = nullptr;
        // The overview's copy of the outline and the factor it was scaled by.
        std::shared_ptr<const QPainterPath> scaled;
        double scaledFactor = 0;
    };
    // The record kept for `generation`, or null.
    std::shared_ptr<const Drawing> drawing(std::uint64_t generation) const;
    // Publishes a record for `generation` made of the one kept for it (or an empty one) changed
    // by `edit`; returns what it published. A record of a later plane is left in place (a
    // picture of an earlier view that is still being abandoned does not replace it): the record
    // returned then serves the caller alone.
    template <typename Edit>
    std::shared_ptr<const Drawing> publish(std::uint64_t generation, Edit&& edit);

    std::int32_t recordName_ = 0;
    std::int32_t recordID_ = 0;
    std::uint32_t recordUpdate_ = 1;
    std::uint32_t geometry_ = 255;
    std::uint32_t group_ = 255;
    std::uint32_t objectCode_ = 0;
    std::int32_t agency_ = 0;
    std::int32_t identification_ = 0;
    std::int32_t subdivision_ = 0;
    S57UpdateControl fspc_;
    S57UpdateControl ffpc_;
    bool isNavAid_ = false;
    bool hasName_ = false;
    std::vector<S57FeatureAttribute> attributes_;
    std::vector<S57FeatureSpatial> spatials_;
    std::vector<S57FeatureRecord> records_;
    // Qt paths, created and deleted by the outline code (a shared_ptr carries its deleter, so
    // code without Qt can destroy a feature).
    std::atomic<std::shared_ptr<const Drawing>> drawing_;
    std::string description_;
    std::shared_ptr<S57Object> object_;
    std::optional<S57Coordinate> anchor_;
    std::atomic<std::shared_ptr<const S52Lupt>> lupt_;
    static std::atomic<std::uint64_t> reachGeneration_;

    void dropDrawnReach();
};

// Defined here: the outline code (Qt) and the rest (standard library only) both publish.
template <typename Edit>
std::shared_ptr<const S57Feature::Drawing> S57Feature::publish(std::uint64_t generation, Edit&& edit)
{
    std::shared_ptr<const Drawing> kept = drawing_.load(std::memory_order_acquire);
    for (;;) {
        auto next = kept && kept->generation == generation ? std::make_shared<Drawing>(*kept)
                                                           : std::make_shared<Drawing>();
        next->generation = generation;
        edit(*next);
        std::shared_ptr<const Drawing> made = std::move(next);
        if (kept && kept->generation > generation)
            return made;
        if (drawing_.compare_exchange_weak(kept, made, std::memory_order_acq_rel, std::memory_order_acquire))
            return made;
    }
}

} // namespace marlix
