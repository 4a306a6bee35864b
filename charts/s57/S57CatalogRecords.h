#pragma once
// One exchange set's catalogue: its records by key (the file name), a later record of the same
// key replacing the earlier one, and the list the chart library shows after its description
// filter.
//
// Reading the catalogue file is ISO8211Wrap's; extents on the chart are Qt code
// (S57CatalogRecordChart.cpp).
// Threads: the main thread fills and filters it; see S57CatalogRecord for the loading thread.

#include "charts/s57/S57CatalogRecord.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace marlix {

class S57Controller;

class S57CatalogRecords {
public:
    void addS57CatalogRecord(std::shared_ptr<S57CatalogRecord> record);
    void removeS57CatalogRecord(const S57CatalogRecord& record);

    // Reads a catalogue file (ISO8211Wrap::load); true when at least one record was added.
    bool load(const std::string& catalogPath);
    // Why the last load refused the catalogue or read it only in part; empty when it was whole.
    const std::string& readProblem() const { return readProblem_; }
    // Writes a catalogue file for the cells in the folder of `catalogPath` (or in its subfolder
    // `cellFolder`) and adds their base cells here (ISO8211Wrap::save; Qt); true when at least
    // one record was written.
    bool save(const std::string& catalogPath, std::string* message = nullptr, const std::string& cellFolder = {});
    // Adds here what a catalogue saved in `folder` would list, writing nothing (a set that
    // can be kept nowhere); true when at least one file was listed.
    bool listCells(const std::string& folder, std::string* message = nullptr);

    // All records, in no particular order.
    std::vector<std::shared_ptr<S57CatalogRecord>> s57CatalogRecords() const;
    // All records by file name, case-insensitively (ties by bytes, so the order is fixed).
    std::vector<std::shared_ptr<S57CatalogRecord>> s57CatalogRecordsSortedByPath() const;
    // The records of base name `baseName` (a cell's base file and updates) in that order: a
    // cell's load sorted every record of its set, a set of N cells read in N log N per cell.
    std::vector<std::shared_ptr<S57CatalogRecord>> s57CatalogRecordsOfCellSortedByPath(const std::string& baseName) const;
    const std::vector<std::shared_ptr<S57CatalogRecord>>& s57CatalogRecordsWithDescription() const
    {
        return withDescription_;
    }
    std::shared_ptr<S57CatalogRecord> recordForKey(const std::string& key) const;
    std::size_t count() const { return records_.size(); }

    // Whether the catalogue holds the base cell ("NAME.000") of the record's base name.
    bool hasPrimaryS57CatalogRecord(const S57CatalogRecord& record) const;
    // Every record able to load again, but those whose file was missing.
    void resetAbleToLoad();

    // Qt (S57CatalogRecordChart.cpp).
    void buildExtents(const S57Controller& projection);

    // Rebuilds s57CatalogRecordsWithDescription from the binary base cells with a description:
    // by description, those whose description begins with the trimmed filter (over the shorter
    // length) or, for 2 or more characters, contains it; by object name, the loaded ones whose
    // object list under that filter is not empty. Without a filter: every such record by
    // description, the loaded ones by object name. Sorted by description, case-insensitively.
    void setDescriptionFilter(std::string_view filter, bool byDescription);

private:
    std::unordered_map<std::string, std::shared_ptr<S57CatalogRecord>> records_;
    std::vector<std::shared_ptr<S57CatalogRecord>> withDescription_;
    std::string readProblem_;
};

} // namespace marlix
