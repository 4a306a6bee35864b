#pragma once
// Where the markers of a list lie: the list's markers filed by position (a grid of 1/256 degree
// rows and columns, one sorted array of cells), so that the markers in an area are found by
// visiting that area's cells, not the list. The list files a marker when it joins and drops it
// when it leaves; the marker tells the grid itself when its position changes (ChartMarker's
// setters), whoever changes it, so the grid is never behind the list.
//
// A marker filed on its own joins a short unsorted run at the array's end, which is sorted and
// merged in once it reaches 1/64 of the array (at least kLooseRun entries): filed one by one
// into its sorted place, each marker shifted the whole array behind it, and an import that
// makes 200,000 waypoints one at a time spent seconds doing so. A query walks that run whole.
//
// With it the list keeps each marker's place in list order (ChartMarker::listOrder): what the
// grid finds is put in list order without a lookup of each in the list.
//
// A marker is in one grid at most. Main thread only, as the markers.

#include <QRectF>

#include <cstdint>
#include <memory>
#include <vector>

namespace marlix {

class ChartMarker;

class MarkerGrid {
public:
    MarkerGrid() = default;
    ~MarkerGrid();
    MarkerGrid(const MarkerGrid&) = delete;
    MarkerGrid& operator=(const MarkerGrid&) = delete;

    // Files the marker (nothing when it is in this grid already); one in another grid leaves it.
    void insert(ChartMarker& marker);
    // Drops the marker when it is in this grid.
    void remove(ChartMarker& marker);
    // Files them all (those filed here already stay as they are): one sort of the new ones and
    // one merge, for a read or an import appended in one go.
    void insertAll(const std::vector<std::shared_ptr<ChartMarker>>& markers, std::size_t from);
    // Drops them all in one pass; every one must be alive.
    void removeAll(const std::vector<ChartMarker*>& markers);
    // Drops every marker.
    void clear();
    // Drops every marker and files these: the cost of one sort, for a list read or thinned in one go.
    void rebuild(const std::vector<std::shared_ptr<ChartMarker>>& markers);

    // Entries of the unsorted run that make a merge at the least.
    static constexpr std::size_t kLooseRun = 1024;

    std::size_t size() const { return cells_.size(); }
    bool holds(const ChartMarker& marker) const;

    // Appends every marker whose position lies in `degrees` (x longitude, y latitude: left west,
    // top south; edges included), in no particular order. collectAll appends every marker.
    void collect(const QRectF& degrees, std::vector<ChartMarker*>& out) const;
    void collectAll(std::vector<ChartMarker*>& out) const;

    // The most characters a name of a marker filed here has had since the grid was last rebuilt
    // or cleared (a bound, not the longest name now).
    int longestName() const { return longestName_; }

    // ---- told by the markers ----
    // The marker's position was (longitude, latitude) and is now its own.
    void moved(ChartMarker& marker, float longitude, float latitude);
    void renamed(const ChartMarker& marker);

    // The cell of a position: row (latitude) above, column (longitude) below; a position beyond
    // the world is in the border cell nearest it.
    static std::uint64_t cellOf(float longitude, float latitude);

private:
    struct Entry {
        std::uint64_t cell;
        ChartMarker* marker;
        bool operator<(const Entry& other) const
        {
            return cell != other.cell ? cell < other.cell : marker < other.marker;
        }
    };
    void file(ChartMarker& marker);
    // Sorts the unsorted run and merges it into the sorted part.
    void settle();
    // Drops every entry of the marker, wherever it stands (it is not where it was filed).
    void dropEverywhere(const ChartMarker& marker);
    template <typename Predicate>
    void dropIf(Predicate gone);

    std::vector<Entry> cells_;
    std::size_t sorted_ = 0; // cells_[0, sorted_) sorted; the rest filed since, in no order
    int longestName_ = 0;
};

} // namespace marlix
