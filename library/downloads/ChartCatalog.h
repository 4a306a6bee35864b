#pragma once
// One product catalog: the XML file a chart source publishes, naming its kind (vector cells or
// raster charts), its release date and one entry per downloadable chart package.
//
// Reading (catalogFromFile, catalogFromData):
//   - the root element's name, lower-cased, begins with "dod" (type 0, cells and charts) or "rnc"
//     (type 1, charts only); NOAA's ENC product catalog ("EncProductCatalog") has the DOD form
//     (one "cell" per chart with "name", "lname", "zipfile_location", ...) and is read as it;
//     any other name gives no catalog and the log line "Unexpected chart catalog type in
//     catalog XML: <name>";
//   - a "Header" child of the root is required; its "date_created" and "time_created" give the
//     release date (NSDateFormatter_Catalog, UTC), absent when either is missing or unreadable;
//   - the root's "cell" elements (type 0 only), then its "chart" elements, become the entries in
//     document order. An entry without its key element ("name" of a cell, "number" of a chart)
//     could not be downloaded (the key names its package and folder): it is dropped with a log
//     line naming the catalog and the entry's position.
// Any other failure of the file as a whole (unreadable, not well-formed XML) gives no catalog and
// no message. A catalog is not changed once read; its entries refer back to it weakly.

#include "library/downloads/ChartCatalogItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace marlix {

class ChartCatalog {
public:
    static constexpr qint32 kDODType = 0;  // vector cells
    static constexpr qint32 kRNCType = 1;  // raster charts

    using Items = std::vector<std::shared_ptr<const ChartCatalogItem>>;

    ChartCatalog(std::optional<QDateTime> releaseDate, qint32 type, Items items);
    ChartCatalog(const ChartCatalog&) = delete;
    ChartCatalog& operator=(const ChartCatalog&) = delete;

    // The catalog in the file at `path`; null when it gives none, with the reason in `why` (for
    // the window) when asked. `source` names it in log lines (the path when empty).
    static std::shared_ptr<ChartCatalog> catalogFromFile(const QString& path, const QString& source = QString(),
                                                         QString* why = nullptr);
    // The same from bytes in memory; `source` names them in log lines.
    static std::shared_ptr<ChartCatalog> catalogFromData(const QByteArray& data, const QString& source,
                                                         QString* why = nullptr);

    qint32 type() const { return type_; }
    const std::optional<QDateTime>& releaseDate() const { return releaseDate_; }
    const Items& items() const { return items_; }
    void setItems(Items items) { items_ = std::move(items); }

private:
    std::optional<QDateTime> releaseDate_;
    qint32 type_;
    Items items_;
};

} // namespace marlix
