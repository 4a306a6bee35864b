#pragma once
// The kept reaches of one cell's features (S57Feature::drawnReach) in a grid of chart points, so
// a pass that redraws a small part of a large cell (a pan's strip) finds the features that can
// paint there without reading every feature of the cell: at 1:5,000 a strip draws a few hundred
// of US4MD81M's 7,333 features, and reading each one's reach, scattered over the heap, cost as
// much as drawing a fifth of them.

#include <QRectF>

#include <cstdint>
#include <vector>

namespace marlix {

class S57ChartItems;

class FeatureReachGrid {
public:
    // Whether the grid was made from `cell`'s feature list as it is now, with every reach kept
    // for the plane `plane` (ChartProjection::generation) as it is now.
    bool holds(const S57ChartItems& cell, std::uint64_t plane) const;
    void build(const S57ChartItems& cell, std::uint64_t plane);
    // The positions in the cell's feature list, in list order, of every feature whose reach may
    // meet `needed` (one that is not known or not bounded always may): a superset of those that
    // do, to be tested one by one. False, with nothing found, where `needed` covers so much of
    // the grid that reading every feature costs less.
    bool near(const QRectF& needed, std::vector<std::uint32_t>& found);
    // Whether `needed` is small enough for near() to pay, judged by the grid as last made (true
    // before the grid is first made).
    bool pays(const QRectF& needed) const;

private:
    struct Cells {
        int left = 0;
        int top = 0;
        int right = -1;
        int bottom = -1;
    };
    Cells cellsOf(double x0, double y0, double x1, double y1) const;

    bool built_ = false;
    std::uint64_t revision_ = 0;
    std::uint64_t generation_ = 0;
    std::uint64_t plane_ = 0;
    std::size_t count_ = 0;
    // The grid: columns_ x rows_ cells of width_ x height_ from (left_, top_), the lowest
    // coordinates of the bounded reaches.
    double left_ = 0;
    double top_ = 0;
    double width_ = 1;
    double height_ = 1;
    int columns_ = 0;
    int rows_ = 0;
    // Cell c holds members_[first_[c] .. first_[c + 1]).
    std::vector<std::uint32_t> first_;
    std::vector<std::uint32_t> members_;
    // Features found on every query: reach not known, not bounded, or over many cells.
    std::vector<std::uint32_t> anywhere_;
    // A bit per feature, set while a query gathers and cleared as it reads them out.
    std::vector<std::uint64_t> marks_;
};

} // namespace marlix
