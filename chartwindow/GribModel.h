#pragma once
// The shared model of the opened GRIB weather file: its forecast grids, sorted by date.
// Main thread only.

#include "chartwindow/GribPoints.h"

#include <memory>
#include <vector>

namespace marlix {

class GribModel {
public:
    // The shared model, made on first use and kept for the whole run.
    static GribModel* grib();

    // The grids of the loaded file; empty when no file has been read.
    const std::vector<std::shared_ptr<GribPoints>>& gribPoints() const { return gribPointsArray_; }
    // Replaces the grids with those read from a file.
    void setGribPoints(std::vector<std::shared_ptr<GribPoints>> grids) { gribPointsArray_ = std::move(grids); }
    // Releases the grids.
    void close() { gribPointsArray_.clear(); }

private:
    GribModel() = default;
    std::vector<std::shared_ptr<GribPoints>> gribPointsArray_;
};

} // namespace marlix
