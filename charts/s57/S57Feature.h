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
// Threads: built on the chart-loading thread; read on the main thread once the cell is handed
// over. The path caches are filled by whichever thread asks first, without a lock, as the cell is
// only shared once it is complete.

#include "core/NavMath.h"
#include "charts/s57/S57Coordinate.h"
#include "charts/s57/S57FeatureAttribute.h"
#include "charts/s57/S57FeatureRecord.h"
#include "charts/s57/S57FeatureSpatial.h"
#include "charts/s57/S57Key.h"
#include "charts/s57/S57UpdateControl.h"

#include <atomic>
#include <cstdint>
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
    void setS57Coordinate(std::optional<S57Coordinate> anchor)
    {
        anchor_ = anchor;
        anchorPoint_.reset();
    }
    const std::optional<S57Coordinate>& s57Coordinate() const { return anchor_; }
    void setS52Lupt(std::shared_ptr<const S52Lupt> lupt)
    {
        lupt_ = std::move(lupt);
        dropDrawnReach();
    }
    const std::shared_ptr<const S52Lupt>& s52Lupt() const { return lupt_; }
    // Kept by the chart renderer (S57ObjectRender::drawnReach) like the outline, and dropped with
    // it and when the look-up entry changes: whether what the feature draws can be bounded, and
    // the box (chart points) it stays in. Written by the one thread preparing the feature.
    struct DrawnReach {
        bool bounded = false;
        double left = 0;
        double bottom = 0;
        double right = 0;
        double top = 0;
    };
    const std::optional<DrawnReach>& drawnReach() const { return drawnReach_; }
    void setDrawnReach(const DrawnReach& reach)
    {
        drawnReach_ = reach;
        reachGeneration_.fetch_add(1, std::memory_order_relaxed);
    }
    // Changes whenever any feature's reach is kept or dropped: an index of reaches made at one
    // value holds while it stays.
    static std::uint64_t reachGeneration() { return reachGeneration_.load(std::memory_order_relaxed); }

    // ---- outlines (Qt; S57FeatureOutline.cpp) ----
    // Areas: the spatial pointers in order; a ring starts with a move at the begin node of its
    // first edge and ends at the edge whose end node is that node; rings are not closed
    // explicitly. Lines: every edge starts with a move. Other geometries: an empty path.
    QPainterPath buildEdgePath(const S57ChartItems& cell, const S57Controller& projection) const;
    // The cached outline, built at the first call.
    const QPainterPath& edgePath(const S57ChartItems& cell, const S57Controller& projection);
    bool hasEdgePath() const { return edgePath_ != nullptr; }
    // Builds the outlines not built yet of `features` (of `cell`) in slices on `queue`'s workers
    // and keeps them, on the calling thread, once every slice is done: the first frame at a new
    // scale builds thousands. The workers only read the cell, the features and one published
    // projection state; the caller waits for them without serving its main queue (the slices
    // wait on nothing), so nothing can change the cell meanwhile. Inline without a queue, for
    // fewer than kParallelOutlines outlines, and for slices the queue refuses (quitting).
    static constexpr std::size_t kParallelOutlines = 256;
    static void buildEdgePaths(const S57ChartItems& cell, const std::vector<std::shared_ptr<S57Feature>>& features,
                               const S57Controller& projection, ConcurrentQueue* queue);
    // The spans of the cached outline, for the cuts that draw it (made at the first call).
    const PathCut::Spans* edgeSpans(const S57ChartItems& cell, const S57Controller& projection);
    // A cached copy of edgePath scaled by `factor` (the overview's), built at the first call:
    // points closer than kScaledTolerance (scaled points) to the last one kept are left out.
    static constexpr double kScaledTolerance = 0.25;
    const QPainterPath& scaledEdgePath(const S57ChartItems& cell, const S57Controller& projection,
                                       double factor);
    bool hasScaledEdgePath() const { return scaledEdgePath_ != nullptr; }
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
    // at the first call and kept like the outline until resetEdgePath: a pan redraws strips many
    // times at one scale and would project every sounding of the cell on each.
    const std::vector<NavPoint>& depthPoints(const std::vector<S57Depth>& depths, const S57Controller& projection);
    // The box of each run of kDepthRun points of depthPoints (the last run may be shorter), kept
    // with them: a strip tests a sounding feature's runs without reading every point. A run
    // with a point that is not a number is not `finite` and its box says nothing.
    static constexpr std::size_t kDepthRun = 32;
    struct DepthRun {
        double left = 0;
        double bottom = 0;
        double right = 0;
        double top = 0;
        bool finite = false;
    };
    const std::vector<DepthRun>& depthRuns(const std::vector<S57Depth>& depths, const S57Controller& projection);
    // The anchor's chart point (std::nullopt without an anchor), projected at the first call and
    // kept like the outline until resetEdgePath or a new anchor.
    std::optional<NavPoint> anchorPoint(const S57Controller& projection);
    void resetEdgePath();
    // Lets the cached outline and its spans go, keeping what was learnt from them (the drawn
    // reach, the anchor's point): a feature far from the view is passed over by its reach, and its
    // outline is built again when it comes near. The overview's scaled copy stays.
    void dropOutline();

    // ---- the object-class table ----
    // The description of the feature's object class; null for a class outside the table.
    static const std::string* canRender(const S57Feature& feature) { return classDescription(feature.objectCode_); }
    static const std::string* classDescription(std::uint32_t objectCode);
    // Every code of the table, ascending.
    static std::vector<std::uint32_t> classCodes();

private:
    QPainterPath buildEdgePath(const S57ChartItems& cell, const ChartProjection& state) const;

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
    std::shared_ptr<QPainterPath> edgePath_;
    std::shared_ptr<const PathCut::Spans> edgeSpans_;
    std::shared_ptr<QPainterPath> scaledEdgePath_;
    std::optional<std::vector<NavPoint>> depthPoints_;
    std::vector<DepthRun> depthRuns_;
    // Outer: projected; inner: an anchor to project.
    std::optional<std::optional<NavPoint>> anchorPoint_;
    std::string description_;
    std::shared_ptr<S57Object> object_;
    std::optional<S57Coordinate> anchor_;
    std::shared_ptr<const S52Lupt> lupt_;
    std::optional<DrawnReach> drawnReach_;
    static std::atomic<std::uint64_t> reachGeneration_;

    void dropDrawnReach()
    {
        if (!drawnReach_)
            return;
        drawnReach_.reset();
        reachGeneration_.fetch_add(1, std::memory_order_relaxed);
    }
};

} // namespace marlix
