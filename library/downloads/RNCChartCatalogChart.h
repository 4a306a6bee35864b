#pragma once
// A raster (RNC) catalog entry, one "chart" element (vector catalogs may list them too).
// Its fields are the "text" of its children: key "number", name "title", url "zipfile_location",
// date "zipfile_datetime_iso8601"; a missing child leaves its field absent.

#include "library/downloads/ChartCatalogItem.h"

#include <QVariantMap>

namespace marlix {

class RNCChartCatalogChart : public ChartCatalogItem {
public:
    using ChartCatalogItem::ChartCatalogItem;

    // A new entry of the catalog from the element dictionary of one entry element.
    static std::shared_ptr<RNCChartCatalogChart> chartFromCatalog(const std::shared_ptr<const ChartCatalog>& catalog,
        const QVariantMap& xmlDictionary);
};

} // namespace marlix
