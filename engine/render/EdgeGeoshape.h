#pragma once
// The geoshape of an edge (RCNM 130): its own interior positions between a start and an end
// node, which the converter links after making every node (either may stay none).

#include "engine/render/ConnectedGeoshape.h"

namespace marlix {

class EdgeGeoshape : public Geoshape {
public:
    using Geoshape::Geoshape;

    const std::shared_ptr<const ConnectedGeoshape>& startingWith() const { return startingWith_; }
    const std::shared_ptr<const ConnectedGeoshape>& endingWith() const { return endingWith_; }
    // By the converter only, before any feature reads the edge.
    void setStartingWith(std::shared_ptr<const ConnectedGeoshape> node) { startingWith_ = std::move(node); }
    void setEndingWith(std::shared_ptr<const ConnectedGeoshape> node) { endingWith_ = std::move(node); }

    // The start node's positions, the edge's own, the end node's; a missing node adds nothing.
    LatLons allLatlons() const override;

private:
    std::shared_ptr<const ConnectedGeoshape> startingWith_;
    std::shared_ptr<const ConnectedGeoshape> endingWith_;
};

} // namespace marlix
