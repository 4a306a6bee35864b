/*
 * Maps one parsed "chart" element to a catalog item, reading each field through the XML reader's
 * child lookup.
 */
#include "library/downloads/RNCChartCatalogChart.h"

#include "library/downloads/XMLDictionaryReader.h"

namespace marlix {

std::shared_ptr<RNCChartCatalogChart> RNCChartCatalogChart::chartFromCatalog(const std::shared_ptr<const ChartCatalog>& catalog,
    const QVariantMap& xmlDictionary)
{
    const QString dateKey = QStringLiteral("zipfile_datetime_iso8601");
    // The arguments follow the inherited constructor's order: catalog, number, title, location,
    // date. The first three texts must not be swapped, as they share one type.
    return std::make_shared<RNCChartCatalogChart>(catalog,
        XMLDictionaryReader::childText(xmlDictionary, QStringLiteral("number")),
        XMLDictionaryReader::childText(xmlDictionary, QStringLiteral("title")),
        XMLDictionaryReader::childText(xmlDictionary, QStringLiteral("zipfile_location")),
        itemDateFromString(XMLDictionaryReader::childText(xmlDictionary, dateKey)));
}

} // namespace marlix
