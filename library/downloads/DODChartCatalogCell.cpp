/*
 * Builds a catalog entry from the parsed dictionary of one XML element: four child texts are
 * picked by name, the date text is parsed, and all go to the inherited constructor in the order
 * key, name, url, date.
 */
#include "library/downloads/DODChartCatalogCell.h"

#include "library/downloads/XMLDictionaryReader.h"

namespace marlix {

std::shared_ptr<DODChartCatalogCell> DODChartCatalogCell::cellFromCatalog(const std::shared_ptr<const ChartCatalog>& catalog,
    const QVariantMap& xmlDictionary)
{
    const QString dateKey = QStringLiteral("zipfile_datetime_iso8601");
    return std::make_shared<DODChartCatalogCell>(catalog,
        XMLDictionaryReader::childText(xmlDictionary, QStringLiteral("name")),
        XMLDictionaryReader::childText(xmlDictionary, QStringLiteral("lname")),
        XMLDictionaryReader::childText(xmlDictionary, QStringLiteral("zipfile_location")),
        itemDateFromString(XMLDictionaryReader::childText(xmlDictionary, dateKey)));
}

} // namespace marlix
