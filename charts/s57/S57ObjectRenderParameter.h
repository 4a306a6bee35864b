#pragma once
// What the feature renderers pass from one drawing step to the next: the cell and feature being
// drawn, the current presentation instruction and the feature's chart point.

#include "core/NavMath.h"

#include <memory>
#include <string>

namespace marlix {

class S57ChartItems;
class S57Feature;

class S57ObjectRenderParameter {
public:
    void setS57ChartItems(std::shared_ptr<S57ChartItems> cell) { cell_ = std::move(cell); }
    void setS57Feature(std::shared_ptr<S57Feature> feature) { feature_ = std::move(feature); }
    void setInstString(std::string instruction) { instruction_ = std::move(instruction); }
    // Chart points.
    void setPositionOnChartPoint(const NavPoint& point) { point_ = point; }
    const std::shared_ptr<S57ChartItems>& s57ChartItems() const { return cell_; }
    const std::shared_ptr<S57Feature>& s57Feature() const { return feature_; }
    const std::string& instString() const { return instruction_; }
    const NavPoint& positionOnChartPoint() const { return point_; }

private:
    std::shared_ptr<S57ChartItems> cell_;
    std::shared_ptr<S57Feature> feature_;
    std::string instruction_;
    NavPoint point_;
};

} // namespace marlix
