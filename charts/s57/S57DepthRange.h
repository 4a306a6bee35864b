#pragma once
// The depth areas of a cell that share one depth range (DRVAL1, DRVAL2 in metres), which the
// loaded cell draws together and the depth alarm looks up by position.

#include <memory>
#include <vector>

namespace marlix {

class S57Feature;

class S57DepthRange {
public:
    S57DepthRange(float minimumDepth, float maximumDepth) : minimum_(minimumDepth), maximum_(maximumDepth) {}

    void addS57Feature(std::shared_ptr<S57Feature> feature) { features_.push_back(std::move(feature)); }
    const std::vector<std::shared_ptr<S57Feature>>& s57Features() const { return features_; }
    float minimumDepth() const { return minimum_; }
    float maximumDepth() const { return maximum_; }

private:
    float minimum_;
    float maximum_;
    std::vector<std::shared_ptr<S57Feature>> features_;
};

} // namespace marlix
