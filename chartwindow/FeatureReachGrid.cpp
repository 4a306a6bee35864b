#include "chartwindow/FeatureReachGrid.h"

#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Feature.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace marlix {

namespace {

// Cells on a side: over a cell of 7,333 features a strip meets a few dozen of them.
constexpr int kSide = 64;
// A reach over more cells than this is listed with those found on every query (a depth area
// over the whole cell would otherwise be listed in every one of its cells).
constexpr int kWideCells = 64;

struct Box {
    double x0;
    double y0;
    double x1;
    double y1;
};

// The box of a feature's reach when it is known, bounded and finite.
bool boundedBox(const S57Feature& feature, std::uint64_t plane, Box& box)
{
    const std::optional<S57Feature::DrawnReach> reach = feature.drawnReach(plane);
    if (!reach || !reach->bounded)
        return false;
    box = {std::min(reach->left, reach->right), std::min(reach->bottom, reach->top), std::max(reach->left, reach->right),
           std::max(reach->bottom, reach->top)};
    return std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) && std::isfinite(box.y1);
}

// The cell holding `at` along one axis, the ends clamped into the grid: a box and a rectangle
// that meet always meet in a cell of both (the mapping never reverses order).
int cellAt(double at, double origin, double size, int cells)
{
    const double cell = std::floor((at - origin) / size);
    return static_cast<int>(std::clamp(cell, 0.0, static_cast<double>(cells - 1)));
}

} // namespace

bool FeatureReachGrid::holds(const S57ChartItems& cell, std::uint64_t plane) const
{
    return built_ && revision_ == cell.featuresRevision() && generation_ == S57Feature::reachGeneration()
           && plane_ == plane && count_ == cell.s57Features().size();
}

FeatureReachGrid::Cells FeatureReachGrid::cellsOf(double x0, double y0, double x1, double y1) const
{
    return {cellAt(x0, left_, width_, columns_), cellAt(y0, top_, height_, rows_), cellAt(x1, left_, width_, columns_),
            cellAt(y1, top_, height_, rows_)};
}

void FeatureReachGrid::build(const S57ChartItems& cell, std::uint64_t plane)
{
    const std::vector<std::shared_ptr<S57Feature>>& features = cell.s57Features();
    built_ = true;
    revision_ = cell.featuresRevision();
    generation_ = S57Feature::reachGeneration();
    plane_ = plane;
    count_ = features.size();
    first_.clear();
    members_.clear();
    anywhere_.clear();
    marks_.assign((count_ + 63) / 64, 0);
    columns_ = rows_ = 0;

    std::vector<Box> boxes(count_);
    std::vector<unsigned char> bounded(count_, 0);
    std::vector<double> lefts;
    std::vector<double> tops;
    std::vector<double> rights;
    std::vector<double> bottoms;
    for (std::size_t i = 0; i < count_; ++i) {
        if (!features[i] || !boundedBox(*features[i], plane, boxes[i])) {
            anywhere_.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        bounded[i] = 1;
        lefts.push_back(boxes[i].x0);
        tops.push_back(boxes[i].y0);
        rights.push_back(boxes[i].x1);
        bottoms.push_back(boxes[i].y1);
    }
    if (lefts.empty())
        return;
    // Over where the reaches gather (their quartiles, widened by half again the distance
    // between them, within the farthest): features far from the rest (over US4MD81M, more than
    // a twentieth reach from the origin, an outline with a stray point) would otherwise stretch
    // every cell of the grid over most of the features. Those outside lie in the cells along
    // its border.
    const auto gathered = [](std::vector<double>& values, double& low, double& high) {
        const auto at = [&values](std::size_t n) {
            std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n), values.end());
            return values[n];
        };
        const std::size_t last = values.size() - 1;
        const double lower = at(last / 4);
        const double upper = at(last - last / 4);
        const double spread = 1.5 * (upper - lower);
        const auto [least, most] = std::minmax_element(values.begin(), values.end());
        low = std::max(*least, lower - spread);
        high = std::min(*most, upper + spread);
    };
    double x0 = 0;
    double x1 = 0;
    double y0 = 0;
    double y1 = 0;
    double unused = 0;
    gathered(lefts, x0, unused);
    gathered(rights, unused, x1);
    gathered(tops, y0, unused);
    gathered(bottoms, unused, y1);
    columns_ = rows_ = kSide;
    left_ = x0;
    top_ = y0;
    width_ = x1 > x0 ? (x1 - x0) / kSide : 1;
    height_ = y1 > y0 ? (y1 - y0) / kSide : 1;

    // Counted first, then placed: every cell's members in one array, in list order.
    std::vector<Cells> spans(count_);
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(kSide * kSide) + 1, 0);
    for (std::size_t i = 0; i < count_; ++i) {
        if (!bounded[i])
            continue;
        const Box& b = boxes[i];
        const Cells c = cellsOf(b.x0, b.y0, b.x1, b.y1);
        if ((c.right - c.left + 1) * (c.bottom - c.top + 1) > kWideCells) {
            bounded[i] = 0;
            anywhere_.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        spans[i] = c;
        for (int row = c.top; row <= c.bottom; ++row)
            for (int column = c.left; column <= c.right; ++column)
                ++counts[static_cast<std::size_t>(row * kSide + column) + 1];
    }
    std::sort(anywhere_.begin(), anywhere_.end());
    for (std::size_t c = 1; c < counts.size(); ++c)
        counts[c] += counts[c - 1];
    first_ = counts;
    members_.resize(counts.back());
    for (std::size_t i = 0; i < count_; ++i) {
        if (!bounded[i])
            continue;
        const Cells& c = spans[i];
        for (int row = c.top; row <= c.bottom; ++row)
            for (int column = c.left; column <= c.right; ++column)
                members_[counts[static_cast<std::size_t>(row * kSide + column)]++] = static_cast<std::uint32_t>(i);
    }
}

bool FeatureReachGrid::pays(const QRectF& needed) const
{
    if (!built_ || columns_ == 0)
        return true;
    if (!std::isfinite(needed.left()) || !std::isfinite(needed.top()) || !std::isfinite(needed.right())
        || !std::isfinite(needed.bottom()))
        return false;
    if (needed.isEmpty())
        return true;
    const QRectF n = needed.normalized();
    const Cells c = cellsOf(n.left(), n.top(), n.right(), n.bottom());
    // A quarter of the grid or more: its members, some listed twice, cost more than a plain read.
    return 4 * (c.right - c.left + 1) * (c.bottom - c.top + 1) <= columns_ * rows_;
}

bool FeatureReachGrid::near(const QRectF& needed, std::vector<std::uint32_t>& found)
{
    found.clear();
    if (!built_ || !pays(needed))
        return false;
    if (columns_ == 0 || needed.isEmpty()) {
        found = anywhere_;
        return true;
    }
    // Marked in a bit per feature, then read out word by word: list order and each once,
    // without sorting what the cells hold (a strip's cells list hundreds, many twice).
    const auto mark = [this](std::uint32_t feature) { marks_[feature / 64] |= std::uint64_t{1} << (feature % 64); };
    for (const std::uint32_t feature : anywhere_)
        mark(feature);
    const QRectF n = needed.normalized();
    const Cells c = cellsOf(n.left(), n.top(), n.right(), n.bottom());
    for (int row = c.top; row <= c.bottom; ++row) {
        for (int column = c.left; column <= c.right; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row * kSide + column);
            for (std::uint32_t m = first_[cell]; m < first_[cell + 1]; ++m)
                mark(members_[m]);
        }
    }
    for (std::size_t word = 0; word < marks_.size(); ++word) {
        for (std::uint64_t bits = marks_[word]; bits != 0; bits &= bits - 1)
            found.push_back(static_cast<std::uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
        marks_[word] = 0;
    }
    return true;
}

} // namespace marlix
