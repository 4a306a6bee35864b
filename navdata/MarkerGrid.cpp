#include "navdata/MarkerGrid.h"

#include "navdata/ChartMarker.h"

#include <algorithm>
#include <cmath>

namespace marlix {

namespace {

// Cells a degree: a cell is about 430 m high, a few screen points at harbour scales, so a small
// redraw visits few markers beyond it; rows and columns fit in 32 bits each.
constexpr double kCellsPerDegree = 256;
constexpr std::uint32_t kRows = 180 * 256;
constexpr std::uint32_t kColumns = 360 * 256;

std::uint32_t index(double degrees, double offset, std::uint32_t count)
{
    const double at = std::floor((degrees + offset) * kCellsPerDegree);
    // A position beyond the world (or none, -10000) in the border cell; NaN in the first.
    if (!(at >= 0))
        return 0;
    return at >= double(count) ? count - 1 : std::uint32_t(at);
}

std::uint64_t cellAt(std::uint32_t row, std::uint32_t column)
{
    return (std::uint64_t(row) << 32) | column;
}

} // namespace

MarkerGrid::~MarkerGrid()
{
    clear();
}

std::uint64_t MarkerGrid::cellOf(float longitude, float latitude)
{
    return cellAt(index(latitude, 90, kRows), index(longitude, 180, kColumns));
}

void MarkerGrid::file(ChartMarker& marker)
{
    cells_.push_back(Entry{cellOf(marker.longitude_, marker.latitude_), &marker});
    marker.grid_ = this;
    longestName_ = std::max(longestName_, int(marker.name().size()));
    if (cells_.size() - sorted_ > std::max(kLooseRun, sorted_ / 64))
        settle();
}

void MarkerGrid::settle()
{
    const auto middle = cells_.begin() + std::ptrdiff_t(sorted_);
    std::sort(middle, cells_.end());
    std::inplace_merge(cells_.begin(), middle, cells_.end());
    sorted_ = cells_.size();
}

template <typename Predicate>
void MarkerGrid::dropIf(Predicate gone)
{
    // Each part keeps its order: the sorted part stays sorted.
    const auto sortedEnd = std::remove_if(cells_.begin(), cells_.begin() + std::ptrdiff_t(sorted_), gone);
    const auto looseEnd = std::remove_if(cells_.begin() + std::ptrdiff_t(sorted_), cells_.end(), gone);
    const auto end = std::move(cells_.begin() + std::ptrdiff_t(sorted_), looseEnd, sortedEnd);
    sorted_ = std::size_t(sortedEnd - cells_.begin());
    cells_.erase(end, cells_.end());
}

void MarkerGrid::dropEverywhere(const ChartMarker& marker)
{
    dropIf([&](const Entry& e) { return e.marker == &marker; });
}

void MarkerGrid::insert(ChartMarker& marker)
{
    if (marker.grid_ == this)
        return;
    if (marker.grid_)
        marker.grid_->remove(marker);
    file(marker);
}

void MarkerGrid::remove(ChartMarker& marker)
{
    if (marker.grid_ != this)
        return;
    const Entry entry{cellOf(marker.longitude_, marker.latitude_), &marker};
    const auto sortedEnd = cells_.begin() + std::ptrdiff_t(sorted_);
    const auto it = std::lower_bound(cells_.begin(), sortedEnd, entry);
    if (it != sortedEnd && it->marker == &marker) {
        cells_.erase(it);
        --sorted_;
    } else if (const auto loose = std::find_if(sortedEnd, cells_.end(), [&](const Entry& e) { return e.marker == &marker; });
               loose != cells_.end() && loose->cell == entry.cell) {
        *loose = cells_.back(); // the run has no order to keep
        cells_.pop_back();
    } else { // not where it was filed (cannot happen while every move comes through here): no entry outlives it
        dropEverywhere(marker);
    }
    marker.grid_ = nullptr;
}

void MarkerGrid::insertAll(const std::vector<std::shared_ptr<ChartMarker>>& markers, std::size_t from)
{
    // Grown once (and still by doubling, for many small batches): 100,000 appended one at a time
    // moved the array a dozen times over.
    if (const std::size_t needed = cells_.size() + (markers.size() > from ? markers.size() - from : 0);
        needed > cells_.capacity())
        cells_.reserve(std::max(needed, 2 * cells_.capacity()));
    for (std::size_t i = from; i < markers.size(); ++i) {
        ChartMarker* marker = markers[i].get();
        if (!marker || marker->grid_ == this)
            continue;
        if (marker->grid_)
            marker->grid_->remove(*marker);
        cells_.push_back(Entry{cellOf(marker->longitude_, marker->latitude_), marker});
        marker->grid_ = this;
        longestName_ = std::max(longestName_, int(marker->name().size()));
    }
    settle();
}

void MarkerGrid::removeAll(const std::vector<ChartMarker*>& markers)
{
    // A few are found one by one; more cost one pass over the grid.
    if (markers.size() < 16) {
        for (ChartMarker* marker : markers)
            remove(*marker);
        return;
    }
    for (ChartMarker* marker : markers)
        if (marker->grid_ == this)
            marker->grid_ = nullptr;
    dropIf([this](const Entry& e) { return e.marker->grid_ != this; });
}

void MarkerGrid::clear()
{
    for (const Entry& entry : cells_)
        entry.marker->grid_ = nullptr;
    cells_.clear();
    cells_.shrink_to_fit();
    sorted_ = 0;
    longestName_ = 0;
}

void MarkerGrid::rebuild(const std::vector<std::shared_ptr<ChartMarker>>& markers)
{
    clear();
    cells_.reserve(markers.size());
    for (const std::shared_ptr<ChartMarker>& marker : markers) {
        if (!marker)
            continue;
        if (marker->grid_ && marker->grid_ != this)
            marker->grid_->remove(*marker);
        if (marker->grid_ == this)
            continue;  // twice in the list: filed once
        cells_.push_back(Entry{cellOf(marker->longitude_, marker->latitude_), marker.get()});
        marker->grid_ = this;
        longestName_ = std::max(longestName_, int(marker->name().size()));
    }
    std::sort(cells_.begin(), cells_.end());
    sorted_ = cells_.size();
}

bool MarkerGrid::holds(const ChartMarker& marker) const
{
    return marker.grid_ == this;
}

void MarkerGrid::moved(ChartMarker& marker, float longitude, float latitude)
{
    if (marker.grid_ != this)
        return;
    const Entry was{cellOf(longitude, latitude), &marker};
    const Entry is{cellOf(marker.longitude_, marker.latitude_), &marker};
    if (was.cell == is.cell)
        return;
    const auto sortedEnd = cells_.begin() + std::ptrdiff_t(sorted_);
    const auto from = std::lower_bound(cells_.begin(), sortedEnd, was);
    if (from == sortedEnd || from->marker != &marker) {
        const auto loose = std::find_if(sortedEnd, cells_.end(), [&](const Entry& e) { return e.marker == &marker; });
        if (loose != cells_.end() && loose->cell == was.cell) {
            loose->cell = is.cell;
            return;
        }
        // Not where it was filed (cannot happen while every change comes through here): filed anew.
        dropEverywhere(marker);
        file(marker);
        return;
    }
    // Only the entries between its old and new place shift: a move of a few cells costs a few.
    if (was < is) {
        const auto to = std::lower_bound(from + 1, sortedEnd, is);
        std::rotate(from, from + 1, to);
        *(to - 1) = is;
    } else {
        const auto to = std::upper_bound(cells_.begin(), from, is);
        std::rotate(to, from, from + 1);
        *to = is;
    }
}

void MarkerGrid::renamed(const ChartMarker& marker)
{
    if (marker.grid_ == this)
        longestName_ = std::max(longestName_, int(marker.name().size()));
}

void MarkerGrid::collectAll(std::vector<ChartMarker*>& out) const
{
    for (const Entry& entry : cells_)
        out.push_back(entry.marker);
}

void MarkerGrid::collect(const QRectF& degrees, std::vector<ChartMarker*>& out) const
{
    const double west = degrees.left();
    const double east = degrees.right();
    const double south = degrees.top();
    const double north = degrees.bottom();
    if (!(west <= east) || !(south <= north))
        return;
    const auto inside = [&](const ChartMarker& m) {
        return m.longitude_ >= west && m.longitude_ <= east && m.latitude_ >= south && m.latitude_ <= north;
    };
    const std::uint32_t firstRow = index(south, 90, kRows);
    const std::uint32_t lastRow = index(north, 90, kRows);
    const std::uint32_t firstColumn = index(west, 180, kColumns);
    const std::uint32_t lastColumn = index(east, 180, kColumns);
    // A search a row costs about log2(size) steps: an area of more rows than the grid has
    // entries to the search is walked whole.
    const std::uint64_t rows = std::uint64_t(lastRow - firstRow) + 1;
    const std::uint64_t steps = rows * std::uint64_t(std::max(1.0, std::log2(double(sorted_ + 1))));
    const auto sortedEnd = cells_.begin() + std::ptrdiff_t(sorted_);
    if (steps >= sorted_) {
        for (const Entry& entry : cells_)
            if (inside(*entry.marker))
                out.push_back(entry.marker);
        return;
    }
    auto from = cells_.begin();
    for (std::uint32_t row = firstRow; row <= lastRow; ++row) {
        from = std::lower_bound(from, sortedEnd, Entry{cellAt(row, firstColumn), nullptr});
        const std::uint64_t end = cellAt(row, lastColumn);
        for (; from != sortedEnd && from->cell <= end; ++from)
            if (inside(*from->marker))
                out.push_back(from->marker);
        if (from == sortedEnd)
            break;
    }
    for (auto loose = sortedEnd; loose != cells_.end(); ++loose)
        if (inside(*loose->marker))
            out.push_back(loose->marker);
}

} // namespace marlix
