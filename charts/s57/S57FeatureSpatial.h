#pragma once
// A pointer from a feature to a vector record (an FSPT entry): the node or edge that gives the
// feature its geometry, with its orientation (2 = reverse), usage and mask.

#include "charts/s57/S57Key.h"

#include <cstdint>
#include <memory>

class QPainterPath;

namespace marlix {

namespace PathCut {
class PolylineBuilder;
}
struct ChartProjection;
class S57ChartItems;
class S57Vector;

class S57FeatureSpatial {
public:
    enum : std::uint32_t { forward = 1, reverse = 2 };

    // An edge with its begin and end nodes as this pointer runs over it (orientation applied).
    // Any of the three may be missing.
    struct EdgeNodes {
        std::shared_ptr<const S57Vector> edge;
        std::shared_ptr<const S57Vector> beginNode;
        std::shared_ptr<const S57Vector> endNode;
    };

    void setRecordName(std::int32_t name) { recordName_ = name; }
    void setRecordID(std::int32_t id) { recordID_ = id; }
    void setOrient(std::uint32_t orient) { orient_ = orient; }
    void setUsage(std::uint32_t usage) { usage_ = usage; }
    void setMask(std::uint32_t mask) { mask_ = mask; }
    std::int32_t recordName() const { return recordName_; }
    std::int32_t recordID() const { return recordID_; }
    std::uint32_t orient() const { return orient_; }
    std::uint32_t usage() const { return usage_; }
    std::uint32_t mask() const { return mask_; }
    S57Key key() const { return s57Key(recordName_, recordID_); }

    // The cell's edge of this key (only a vector of record name 130) and, when the edge points
    // to exactly two vectors, its begin and end nodes: each a connected node (120) of the cell
    // with exactly one coordinate. With orientation 2 the second pointer gives the begin node.
    EdgeNodes edgeConnectedNodes(const S57ChartItems& cell) const;
    // The same three unowned, valid while the cell keeps them (the outline build's form).
    struct EdgeVectors {
        const S57Vector* edge = nullptr;
        const S57Vector* beginNode = nullptr;
        const S57Vector* endNode = nullptr;
    };
    EdgeVectors edgeVectors(const S57ChartItems& cell) const;

    // Appends the edge to `path` in chart points (Qt; defined with the outline code):
    // the begin node as a move (moveFirst) or a line, then the edge's coordinates as lines
    // (reversed for orientation 2), then the end node. Nothing without an edge; nothing but the
    // move when the path is still empty after the begin node (no begin node).
    // `projection` is one published state of a view's projection (S57Controller::projection()),
    // taken once for the whole outline.
    void buildEdgePath(PathCut::PolylineBuilder& path, const ChartProjection& projection, bool moveFirst,
                       const EdgeVectors& nodes) const;

private:
    std::int32_t recordName_ = 0;
    std::int32_t recordID_ = 0;
    std::uint32_t orient_ = 255;
    std::uint32_t usage_ = 255;
    std::uint32_t mask_ = 255;
};

} // namespace marlix
