/*
 * Holds charts, cells, window state and time in plain public fields, which a test fills in
 * beforehand and reads back afterwards. The model keeps a list of sets and finds the right one by
 * the address of its chart; a read appends a cell to its set, but the drawing order changes on a
 * separate rebuild. The view logs what the library asks of it and answers from values the test has
 * put there. The clock queues callbacks and runs them inside the call that moves time, so work
 * that depends on delays runs in the test's own flow.
 */
#pragma once
// Stand-ins for the chart library's surroundings: an S-57 model over synthetic catalogue
// records, a chart window, and a clock the test moves by hand.

#include "core/S57Controller.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ChartItems.h"
#include "library/ChartLibraryClock.h"
#include "library/ChartLibraryS57Model.h"
#include "library/ChartLibraryView.h"

#include <QPainterPath>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace marlix::test {

// A projection at 1:50,000 with its chart size computed.
inline std::unique_ptr<S57Controller> makeProjection(int scale = 50000)
{
    auto p = std::make_unique<S57Controller>();
    p->setScale(scale);
    // Called for its effect, the result is dropped. It follows setScale so that the size belongs
    // to the scale just set.
    p->chartSize();
    return p;
}

// The chart rectangle of a box in degrees.
inline QRectF chartRect(const S57Controller& projection, double west, double south, double east, double north)
{
    const NavPoint a = projection.mercatorPositionToPoint({west, south});
    const NavPoint b = projection.mercatorPositionToPoint({east, north});
    // The two corners need not come out as top-left and bottom-right, so they are sorted first.
    // Corners (10, 90) and (50, 20) give a rectangle at (10, 20), 40 wide and 70 high; unsorted,
    // its height would be -70.
    return QRectF(QPointF(std::min(a.x, b.x), std::min(a.y, b.y)), QPointF(std::max(a.x, b.x), std::max(a.y, b.y)));
}

// A base cell "<name>.000" over the box, its outline built with the projection. The third
// character of the name gives its cell type.
inline std::shared_ptr<S57CatalogRecord> makeRecord(const S57Controller& projection, const std::string& name,
                                                    double west, double south, double east, double north)
{
    auto r = std::make_shared<S57CatalogRecord>();
    r->setPath("/charts/" + name + ".000");
    r->setDescription(name);
    r->setFormat("BIN");
    r->setBinaryPrimary(true);
    // The limits are narrowed to float, so a record's edge can differ slightly from the one
    // chartRect computes from the same degrees in double.
    r->setWestLongitude(float(west));
    r->setSouthLatitude(float(south));
    r->setEastLongitude(float(east));
    r->setNorthLatitude(float(north));
    // Comes after the four limits, since the outline is made from them; coveragePath later hands
    // out this outline.
    r->buildExtent(projection);
    return r;
}

class FakeS57Model : public ChartLibraryS57Model {
public:
    // A new Set makes its own chart, while a copied Set shares chart, records and cells with its
    // source. That is why a set moved from catalogFiles to sets is still found by the same chart
    // pointer.
    struct Set {
        std::shared_ptr<S57Chart> chart = std::make_shared<S57Chart>();
        std::vector<std::shared_ptr<S57CatalogRecord>> records;
        std::vector<std::shared_ptr<S57ChartItems>> cells;
    };

    std::vector<Set> sets;
    // Catalogue files loadS57Catalog answers, by path.
    std::map<QString, Set> catalogFiles;
    std::set<std::string> outOfScale;  // base names
    std::set<std::string> unreadable;  // base names
    std::map<std::string, QPainterPath> coverage;  // base name: coverage other than the extent
    std::vector<std::string> loads;    // base names in the order read
    // Called once the cell is in its set and its name is in loads, but before load returns.
    std::function<void()> onLoad;      // runs as each cell is read
    std::vector<QString> savedCatalogs;
    std::vector<QString> cellFolders;
    bool saveSucceeds = true;
    int consolidations = 0;
    const S57Controller* projection = nullptr;

    // The reference points into sets, so another addSet or a catalogue load may invalidate it.
    Set& addSet(std::vector<std::shared_ptr<S57CatalogRecord>> records)
    {
        Set s;
        s.records = std::move(records);
        sets.push_back(std::move(s));
        return sets.back();
    }
    // Compares addresses, not contents, and gives null for a chart that is not listed. The pointer
    // holds until sets grows or shrinks.
    Set* setOf(const S57Chart& chart)
    {
        for (auto& s : sets)
            if (s.chart.get() == &chart)
                return &s;
        return nullptr;
    }

    std::vector<std::shared_ptr<S57Chart>> s57Charts() const override
    {
        std::vector<std::shared_ptr<S57Chart>> out;
        for (const auto& s : sets)
            out.push_back(s.chart);
        return out;
    }
    std::vector<std::shared_ptr<S57CatalogRecord>> s57CatalogRecords(const S57Chart& chart) const override
    {
        for (const auto& s : sets)
            if (s.chart.get() == &chart)
                return s.records;
        return {};
    }
    std::vector<std::shared_ptr<S57CatalogRecord>> s57CatalogRecordsWithDescription(const S57Chart& chart) const override
    {
        return s57CatalogRecords(chart);
    }
    std::vector<std::shared_ptr<S57ChartItems>> s57ChartItems(const S57Chart& chart) const override
    {
        for (const auto& s : sets)
            if (s.chart.get() == &chart)
                return s.cells;
        return {};
    }
    // True from the first cell read, even if other records are still unread, and false again once
    // the last cell is removed.
    bool loaded(const S57Chart& chart) const override { return !s57ChartItems(chart).empty(); }
    // The result of the last buildOrder: a cell loaded since then is missing here, though
    // s57ChartItems already has it.
    std::vector<std::shared_ptr<S57ChartItems>> order() const override { return order_; }
    bool s57CatalogRecordWithInScale(S57CatalogRecord& record) const override
    {
        return !outOfScale.count(record.baseName());
    }
    // A refused read leaves no trace in loads or on the record. Reading the same record twice
    // makes two cells and two entries in loads, so a repeated read shows up there.
    bool load(S57Chart& chart, const QString&, const std::shared_ptr<S57CatalogRecord>& record) override
    {
        Set* s = setOf(chart);
        if (!s || unreadable.count(record->baseName()))
            return false;
        auto cell = std::make_shared<S57ChartItems>();
        cell->setS57CatalogRecord(record);
        record->setLoaded(true);
        s->cells.push_back(cell);
        loads.push_back(record->baseName());
        if (onLoad)
            onLoad();
        return true;
    }
    std::shared_ptr<S57Chart> loadS57Catalog(const QString& path) override
    {
        auto it = catalogFiles.find(path);
        if (it == catalogFiles.end())
            return nullptr;
        // Copied before the erase destroys the map entry. A second load of the same path then
        // gives null.
        sets.push_back(it->second);
        catalogFiles.erase(it);
        return sets.back().chart;
    }
    // For a read off the main thread: nothing here changes until addS57Chart.
    std::shared_ptr<S57Chart> readS57Catalog(const QString& path) const override
    {
        const auto it = catalogFiles.find(path);
        return it == catalogFiles.end() ? nullptr : it->second.chart;
    }
    void addS57Chart(std::shared_ptr<S57Chart> chart) override
    {
        // Matches the pointer readS57Catalog gave out; an unknown chart is ignored. The erase ends
        // the iterator, hence the return straight after it.
        for (auto it = catalogFiles.begin(); it != catalogFiles.end(); ++it)
            if (it->second.chart == chart) {
                sets.push_back(it->second);
                catalogFiles.erase(it);
                return;
            }
    }
    bool saveS57Catalog(const QString& path, QString* why, const QString& cellFolder) override
    {
        // Noted before the outcome is decided, so failed saves are listed too, and equal indexes
        // in savedCatalogs and cellFolders belong to one call.
        savedCatalogs.push_back(path);
        cellFolders.push_back(cellFolder);
        if (!saveSucceeds && why)
            *why = QStringLiteral("no cell could be listed");
        return saveSucceeds;
    }
    void consolidateS57Catalogs() override { ++consolidations; }
    void removeS57Chart(const std::shared_ptr<S57Chart>& chart) override
    {
        Set* s = setOf(*chart);
        if (!s)
            return;
        // Loops over a copy because removeS57ChartItems erases from s->cells, which would
        // invalidate the loop's iterators. The cells must go first, as this clears their records'
        // loaded marks and takes them out of order_.
        for (const auto& cell : std::vector(s->cells))
            removeS57ChartItems(chart, cell);
        sets.erase(sets.begin() + (s - sets.data()));
    }
    void removeS57ChartItems(const std::shared_ptr<S57Chart>& chart, const std::shared_ptr<S57ChartItems>& cell) override
    {
        Set* s = setOf(*chart);
        if (!s)
            return;
        cell->s57CatalogRecord()->setLoaded(false);
        std::erase(s->cells, cell);
        std::erase(order_, cell);
    }
    // Sorts by set, then by reading order within the set: if B1 of the second set is read before
    // A1 of the first, the order is still A1, B1.
    void buildOrder() override
    {
        order_.clear();
        for (const auto& s : sets)
            for (const auto& c : s.cells)
                order_.push_back(c);
    }
    void setDescriptionFilter(const S57Controller*, const QString&, bool) override {}
    // An entry in coverage wins over the record's outline; with neither, the path is empty and
    // contains no position.
    QPainterPath coveragePath(S57ChartItems& cell, const S57Controller*) override
    {
        const auto& record = cell.s57CatalogRecord();
        auto it = coverage.find(record->baseName());
        if (it != coverage.end())
            return it->second;
        return record->extentOnChart() ? *record->extentOnChart() : QPainterPath();
    }
    bool hasPosition(S57ChartItems& cell, const S57Controller* p, const QPointF& position) override
    {
        // The position is longitude and latitude, while the path is in chart points, so it is
        // projected before the test.
        const NavPoint point = p->mercatorPositionToPoint({position.x(), position.y()});
        return coveragePath(cell, p).contains(QPointF(point.x, point.y));
    }
    // Asks the record itself, so an entry in coverage affects hasPosition but not this answer.
    bool recordHasPosition(const S57CatalogRecord& record, const S57Controller* p, const QPointF& position) override
    {
        return record.hasPosition(*p, {position.x(), position.y()});
    }

private:
    std::vector<std::shared_ptr<S57ChartItems>> order_;
};

class FakeView : public ChartLibraryView {
public:
    QRectF rect;
    QSizeF size{800, 600};
    bool resizing = false, dragging = false, raster = false, automatic = true;
    int mode = 0;
    std::shared_ptr<BSBChart> selected;
    std::vector<std::shared_ptr<BSBChart>> offered;
    std::vector<QPointF> scrolls;
    int imageRedraws = 0, progressStarts = 0, progressStops = 0;
    std::function<void()> onImageRedraw;

    QRectF visibleRect() const override { return rect; }
    QSizeF scrollViewSize() const override { return size; }
    bool inLiveResize() const override { return resizing; }
    bool mouseDragging() const override { return dragging; }
    int dragMode() const override { return mode; }
    bool rasterChart() const override { return raster; }
    bool intersectingBSBChartAutomatic() const override { return automatic; }
    std::shared_ptr<BSBChart> selectedIntersectingBSBChart() const override { return selected; }
    void setSelectedIntersectingBSBChart(const std::shared_ptr<BSBChart>& chart) override { selected = chart; }
    void setIntersectingBSBCharts(const std::vector<std::shared_ptr<BSBChart>>& charts) override { offered = charts; }
    void setChartImageNeedsDisplay() override
    {
        // Counted before the hook runs, so the hook sees a count that includes its own redraw.
        ++imageRedraws;
        if (onImageRedraw)
            onImageRedraw();
    }
    void setChartAnnotateNeedsDisplay() override {}
    void setNeedsDisplayForScale() override {}
    // The scroll is logged but rect stays put; a test that wants the window moved sets rect
    // itself.
    void scrollPoint(const QPointF& point) override { scrolls.push_back(point); }
    QPointF positionOnChartForFeature(S57ChartItems&, S57Feature&) override { return {-10000, -10000}; }
    void startProgress() override { ++progressStarts; }
    void stopProgress() override { ++progressStops; }
    void setZoomForS57CatalogRecord(S57CatalogRecord&) override {}
    void bestZoom(const QRectF&, const QRectF&) override {}
    void showS57Objects(const std::vector<std::shared_ptr<S57Object>>&, const QPointF&) override {}
    void clearObjectsFields() override {}
};

// Time moves only when the test says so; timers fire as it passes their due time.
class ManualClock : public ChartLibraryClock {
public:
    Clock::time_point now() const override { return now_; }
    // Returns at once without moving now_; false means a stop was requested.
    bool sleepFor(std::chrono::milliseconds, std::stop_token stop) override { return !stop.stop_requested(); }
    // Even a zero delay waits for the next advance, or for the running one if set from a callback.
    void after(std::chrono::milliseconds delay, std::function<void()> fn) override
    {
        timers_.push_back({now_ + delay, std::move(fn)});
    }
    void advance(std::chrono::milliseconds step)
    {
        // Time jumps the whole step before any timer runs. With a 100 ms timer and advance(250),
        // the callback sees 250; if it sets another 100 ms, that is due at 350 and stays pending.
        // A callback that keeps setting itself with zero delay would keep this loop from ending.
        now_ += step;
        for (;;) {
            // Searches afresh each round, as a callback may add timers. Due timers run in the
            // order they were added, not by due time: one for 200 ms added before one for 100 ms
            // goes first.
            auto it = std::find_if(timers_.begin(), timers_.end(), [&](const auto& t) { return t.due <= now_; });
            if (it == timers_.end())
                break;
            // Moved out and erased before the call, because fn may call after(), which can
            // reallocate timers_. During the call pending() no longer counts it.
            auto fn = std::move(it->fn);
            timers_.erase(it);
            fn();
        }
    }
    std::size_t pending() const { return timers_.size(); }

private:
    struct Timer {
        Clock::time_point due;
        std::function<void()> fn;
    };
    // Starts well past the epoch, so a default-constructed time_point reads as 1000 hours ago
    // rather than as now.
    Clock::time_point now_ = Clock::time_point(std::chrono::hours(1000));
    std::vector<Timer> timers_;
};

} // namespace marlix::test
