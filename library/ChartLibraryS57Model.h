#pragma once
// What the chart library uses of the S-57 model: the exchange sets and their catalogue
// records, the loaded cells and their draw order, reading and unloading cells, writing a
// catalogue for a folder of cells, the scale test and the description filter.
//
// The chart manager reaches the model only through this interface, so the loading thread and
// the chart choice can be exercised on synthetic records, and the model behind it can change
// without the library noticing. S57ChartsModelLibrary is the one over the shared S57ChartsModel.
//
// Threads: the list and order queries answer copies and may be asked on any thread (the
// loading thread asks most of them); load() runs on the loading thread, readS57Catalog on the
// start-up read of the library; every other call is made on the main thread.

#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace marlix {

class S57CatalogRecord;
class S57Chart;
class S57ChartItems;
class S57Controller;

class ChartLibraryS57Model {
public:
    virtual ~ChartLibraryS57Model() = default;

    // The exchange sets in the order they were loaded (a copy).
    virtual std::vector<std::shared_ptr<S57Chart>> s57Charts() const = 0;
    // An exchange set's catalogue records in catalogue order (a copy).
    virtual std::vector<std::shared_ptr<S57CatalogRecord>> s57CatalogRecords(const S57Chart& chart) const = 0;
    // Its records after the description filter, as the outline lists them.
    virtual std::vector<std::shared_ptr<S57CatalogRecord>> s57CatalogRecordsWithDescription(const S57Chart& chart) const = 0;
    // Its loaded cells (a copy).
    virtual std::vector<std::shared_ptr<S57ChartItems>> s57ChartItems(const S57Chart& chart) const = 0;
    // A cell of the set has been loaded.
    virtual bool loaded(const S57Chart& chart) const = 0;
    // The draw order: the loaded cells (a copy).
    virtual std::vector<std::shared_ptr<S57ChartItems>> order() const = 0;
    // The record's cell type suits the display scale band and the zoom setting.
    virtual bool s57CatalogRecordWithInScale(S57CatalogRecord& record) const = 0;

    // Reads the record's base cell and its updates into the set; true marks the record loaded.
    virtual bool load(S57Chart& chart, const QString& catalogPath, const std::shared_ptr<S57CatalogRecord>& record) = 0;
    // Reads a CATALOG.031 into a new exchange set appended to the list; null when it cannot be
    // read or lists no record.
    virtual std::shared_ptr<S57Chart> loadS57Catalog(const QString& catalogPath) = 0;
    // loadS57Catalog in two halves, for a read off the main thread: the catalogue read into a new
    // exchange set that is not listed (null as above; any thread, it touches nothing of the
    // model), then that set appended to the list (main thread).
    virtual std::shared_ptr<S57Chart> readS57Catalog(const QString& catalogPath) const = 0;
    virtual void addS57Chart(std::shared_ptr<S57Chart> chart) = 0;
    // Writes a catalogue at `catalogPath` for the cell files of its folder, or of its subfolder
    // `cellFolder` (one name; empty for the folder itself). `message` gets the cells it could not
    // list and why (on success), or why none could be listed or the file written (on failure).
    virtual bool saveS57Catalog(const QString& catalogPath, QString* message, const QString& cellFolder) = 0;
    // The set a catalogue of the cell files of `folder` would give, listed in memory with
    // nothing written (to hand to addS57Chart); null, with why in `message`, when none is listed.
    virtual std::shared_ptr<S57Chart> listS57Cells(const QString& folder, QString* message)
    {
        (void)folder;
        (void)message;
        return nullptr;
    }
    // Moves each record whose base cell is listed by another set into that set.
    virtual void consolidateS57Catalogs() = 0;
    // Unloads every loaded cell of the set and removes the set from the list.
    virtual void removeS57Chart(const std::shared_ptr<S57Chart>& chart) = 0;
    // Unloads one cell: its record becomes not loaded, its objects are freed.
    virtual void removeS57ChartItems(const std::shared_ptr<S57Chart>& chart, const std::shared_ptr<S57ChartItems>& cell) = 0;
    virtual void buildOrder() = 0;
    virtual void setDescriptionFilter(const S57Controller* projection, const QString& filter, bool byName) = 0;

    // The union of the cell's coverage outlines on the chart; empty when it has none.
    virtual QPainterPath coveragePath(S57ChartItems& cell, const S57Controller* projection) = 0;
    // A coverage outline of the cell contains the position's chart point (x longitude, y latitude).
    virtual bool hasPosition(S57ChartItems& cell, const S57Controller* projection, const QPointF& position) = 0;
    // The record's extent contains the position's chart point.
    virtual bool recordHasPosition(const S57CatalogRecord& record, const S57Controller* projection, const QPointF& position) = 0;
};

} // namespace marlix
