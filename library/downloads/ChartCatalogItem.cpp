/*
 * Holds the fields of one catalog entry and turns a written edition date into an instant. The
 * constructor stores what it is given; the date parser is static, so it can run before an entry
 * exists.
 */
#include "library/downloads/ChartCatalogItem.h"

#include "library/downloads/NSDateFormatter_Catalog.h"

namespace marlix {

ChartCatalogItem::ChartCatalogItem(std::weak_ptr<const ChartCatalog> catalog, std::optional<QString> key,
                                   std::optional<QString> name, std::optional<QString> url,
                                   std::optional<QDateTime> date)
    : catalog_(std::move(catalog))
    , key_(std::move(key))
    , name_(std::move(name))
    , url_(std::move(url))
    , date_(std::move(date))
{
}

ChartCatalogItem::~ChartCatalogItem() = default;

std::optional<QDateTime> ChartCatalogItem::itemDateFromString(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // A copy, because the replacements below work in place and the caller's text is const.
    QString written = *text;
    written.replace(u'T', u' ');
    written.remove(u'Z');
    return NSDateFormatter_Catalog::timestampWithSecondsFromString(written);
}

} // namespace marlix
