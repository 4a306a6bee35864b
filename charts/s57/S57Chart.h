#pragma once
// One S-57 exchange set of the chart library: its catalogue and the cells of it that are
// loaded.
//
// Loading a cell (load) reads the base file and its updates in order, checks the cell is one we
// can draw, prepares it and hands it to the main thread, which appends it to the list; so the
// list of cells is only ever changed and iterated on the main thread. Updates are applied in
// sequence only: reading stops before the first update whose edition differs from the base
// cell's or whose update number is not the next one (a missing, foreign or out-of-order update
// would corrupt the cell).
//
// Threads: load() runs on the chart-loading thread (or any thread); everything else on the main
// thread. The chart library never loads and unloads the same exchange set at once.

#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57ChartItems.h"

#include <memory>
#include <string>
#include <vector>

namespace marlix {

class S52Model;

class S57Chart {
public:
    static std::shared_ptr<S57Chart> s57Chart() { return std::make_shared<S57Chart>(); }

    S57Chart();
    S57Chart(const S57Chart&) = delete;
    S57Chart& operator=(const S57Chart&) = delete;

    void setS57CatalogRecords(std::shared_ptr<S57CatalogRecords> records) { catalogRecords_ = std::move(records); }
    const std::shared_ptr<S57CatalogRecords>& s57CatalogRecords() const { return catalogRecords_; }

    // Main thread.
    void addS57ChartItems(std::shared_ptr<S57ChartItems> cell);
    // The object vocabulary detaches the cell's readable objects, then the cell leaves the list.
    void removeS57ChartItems(const S57ChartItems* cell);
    const std::vector<std::shared_ptr<S57ChartItems>>& s57ChartItems() const { return cells_; }
    // A cell of the set has been loaded (never cleared).
    bool loaded() const { return loaded_; }

    // Loads the base cell `record` with its updates (the first argument, the catalogue's path,
    // is not used). False when the record is not a base cell of this set, no file could be read,
    // or the cell is not one we draw (product specification 1 or 10, profile 1 or 2, chain-node
    // structure, latitude and longitude); `message`, when given, says why. On success the
    // record is marked loaded and the prepared cell is in s57ChartItems() when this returns.
    // A cell that could not be read whole (a file cut short or with a damaged record, a file
    // whose CRC is not the one its catalogue entry gives, an update that cannot be applied) is
    // still loaded, as far as it was read, and its record's `damage` says why; `message` says
    // it too. A base file of which nothing can be drawn (empty, not ISO 8211, cut before its
    // identification) is loaded the same way as an empty cell, so it is marked, not dropped.
    // Files whose catalogue entry has no CRC are not checked.
    bool load(const std::string& unused, const std::shared_ptr<S57CatalogRecord>& record,
              std::string* message = nullptr);
    // The same, with the presentation library to choose look-up entries from (tests, tools).
    bool load(const std::shared_ptr<S57CatalogRecord>& record, const S52Model* model, std::string* message);

    // The cell a load would read, without handing it to the main thread (the catalogue writer
    // and the benchmark use it); null on failure. `damage`, when given, receives why the cell
    // is not whole (empty when it is); on a null answer it is set when the base file is there
    // but broken (as opposed to a record that is no base cell, or a whole cell we do not draw).
    std::shared_ptr<S57ChartItems> loadCell(const std::shared_ptr<S57CatalogRecord>& record,
                                            const S52Model* model, std::string* message = nullptr,
                                            std::string* damage = nullptr);

    // When the set is loaded: every cell drops its cached outlines.
    void resetPaths();
    // Every feature of every cell chooses its look-up entry again.
    void setS52Lupts(const S52Model* model = nullptr);

private:
    std::shared_ptr<S57CatalogRecords> catalogRecords_;
    std::vector<std::shared_ptr<S57ChartItems>> cells_;
    bool loaded_ = false;
};

} // namespace marlix
