#pragma once
// The one list of all S-57 exchange sets: reads catalogues, writes a catalogue for a folder of
// cells, moves catalogue records to the set that holds their base cell, unloads cells and sets,
// keeps the draw order of every loaded cell, and says which cells suit the display scale.
//
// Threads: everything here runs on the main thread except S57Chart::load, which the chart
// library runs on its loading thread and which hands the finished cell to the main thread.
// scale and zoom are atomics, so a loading thread may ask s57CatalogRecordWithInScale.

#include "charts/s57/S57Chart.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

class S57Controller;

class S57ChartsModel {
public:
    // The shared model, made at the first call and never freed.
    static S57ChartsModel* s57Charts();

    S57ChartsModel() = default;
    S57ChartsModel(const S57ChartsModel&) = delete;
    S57ChartsModel& operator=(const S57ChartsModel&) = delete;

    // The exchange sets in the order added.
    const std::vector<std::shared_ptr<S57Chart>>& s57ChartsArray() const { return charts_; }

    // Reads the catalogue at `path` into a new exchange set appended to the list; null when it
    // cannot be read or lists no file that exists.
    std::shared_ptr<S57Chart> loadS57Catalog(const std::string& path);
    // Writes a catalogue at `path` for the cells in its folder, or in its subfolder `cellFolder`
    // (ISO8211Wrap::save; whole or not at all); false when no cell could be listed or the file
    // could not be written (`message` says why).
    bool saveS57Catalog(const std::string& path, std::string* message = nullptr, const std::string& cellFolder = {});
    // A set of the cells of `folder` listed in memory, not added here; null when none is listed.
    static std::shared_ptr<S57Chart> listS57Cells(const std::string& folder, std::string* message = nullptr);

    // The catalogue of the first set, in list order, that holds the record's base cell.
    std::shared_ptr<S57CatalogRecords> s57CatalogRecordsWithPrimaryS57CatalogRecord(const S57CatalogRecord& record) const;
    // Moves every record to the first set that holds its base cell (updates delivered in a later
    // set join their base cell; a base cell listed twice ends up in the first set).
    void consolidateS57Catalogs();
    void addS57Chart(std::shared_ptr<S57Chart> chart);
    // Unloads the cell when its record is loaded: the record is marked not loaded and loses its
    // object list, the cell leaves the draw order and its set.
    void removeS57ChartItems(S57Chart& chart, const std::shared_ptr<S57ChartItems>& cell);
    // Unloads every loaded cell of the set, then removes the set from the list.
    void removeS57Chart(const std::shared_ptr<S57Chart>& chart);

    void buildExtents(const S57Controller& projection);
    void resetPaths();
    void setS52Lupts(const S52Model* model = nullptr);
    void resetAbleToLoad();
    void setDescriptionFilter(std::string_view filter, bool byDescription);

    void setScale(int scale) { scale_.store(scale); }
    int scale() const { return scale_.load(); }
    void setZoom(int zoom) { zoom_.store(zoom); }
    int zoom() const { return zoom_.load(); }

    // Rebuilds the draw order: every cell with features whose record is loaded, of every loaded
    // set; by cell type (harbour before overview), then compiled scale (larger scale first, when
    // both are known and differ), then catalogue area (smaller first). Drawn from the end, so
    // the most detailed cell lies on top.
    void buildOrder();
    const std::vector<std::shared_ptr<S57ChartItems>>& order() const { return order_; }

    // Whether the record's cell type suits the display scale and zoom step.
    bool s57CatalogRecordWithInScale(S57CatalogRecord& record) const;
    // The rule itself: display scale denominator, zoom step (-1 to 2), cell type (1 to 6).
    static bool inScale(int scale, int zoom, std::uint32_t cellType);

private:
    std::vector<std::shared_ptr<S57Chart>> charts_;
    std::vector<std::shared_ptr<S57ChartItems>> order_;
    std::atomic<int> scale_{0};
    std::atomic<int> zoom_{0};
};

} // namespace marlix
