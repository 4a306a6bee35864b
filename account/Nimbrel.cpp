#include "account/Nimbrel.h"

#include "account/BackendDate.h"
#include "account/Derovoz.h"
#include "account/NOAAChart.h"
#include "account/Sailor.h"
#include "store/persist/Basket.h"

namespace marlix {

void Nimbrel::applyNOAAChartRow(const QJsonObject& row)
{
    const QJsonValue sku = row.value(QLatin1String("SKU"));
    if (!sku.isString())
        return;
    const auto basket = Derovoz::basket();
    if (!basket)
        return;
    const auto district = basket->find<NOAAChart>(sku.toString());
    if (!district)
        return;
    const QJsonValue stamp = row.value(QLatin1String("ZIPFILE_DATETIME"));
    district->setUpdated(stamp.isString() ? BackendDate::dateTime(stamp.toString()) : std::nullopt);
    const QJsonValue link = row.value(QLatin1String("PERMALINK"));
    if (link.isString())
        district->setUrlString(link.toString());
    const QJsonValue name = row.value(QLatin1String("NAME"));
    if (name.isString())
        district->setName(name.toString());
    if (const auto account = Derovoz::sailor()) {
        if (const auto subscription = account->firstSubscription(sku.toString()))
            subscription->setUpdated(district->updated());
    }
}

} // namespace marlix
