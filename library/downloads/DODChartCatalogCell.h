#pragma once
// A vector (DOD) catalog entry, one "cell" element.
// Its fields are the "text" of its children: key "name", name "lname", url "zipfile_location",
// date "zipfile_datetime_iso8601"; a missing child leaves its field absent.

#include "library/downloads/ChartCatalogItem.h"

#include <QVariantMap>

namespace marlix {

class DODChartCatalogCell : public ChartCatalogItem {
public:
    using ChartCatalogItem::ChartCatalogItem;

    // A new entry of the catalog from the element dictionary of one entry element.
    static std::shared_ptr<DODChartCatalogCell> cellFromCatalog(const std::shared_ptr<const ChartCatalog>& catalog,
        const QVariantMap& xmlDictionary);
};

} // namespace marlix
