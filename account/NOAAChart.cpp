/*
 * Keeps the free chart districts as documents in the shared store and turns one into a
 * subscription of the account. At seeding, the stored documents are compared with a fixed table;
 * on a difference all of them are deleted and the table is written anew. Package addresses are
 * built from the host setting at that moment, so a changed host also leads to a rewrite. Both seed
 * and switchOn change documents and belong inside a transaction of the shared basket.
 */
#include "account/NOAAChart.h"

#include "account/Sailor.h"
#include "account/Subscription.h"
#include "core/OldSettings.h"
#include "platform/Paths.h"
#include "store/persist/Basket.h"
#include "store/persist/DomainClass.h"

#include <QDateTime>

#include <algorithm>
#include <iterator>

namespace marlix {

namespace {

// The number is text because its leading zero is part of the SKU, the package address and the
// folder name.
struct District {
    const char* areaNo;
    const char* name;
};

// In the order the districts are written; the SKU is "US" + number + "CGD".
const District kDistricts[] = {
    {"01", "US - 01 - New England, eastern New York, and northern New Jersey - US01CGD"},
    {"05", "US - 05 - Pennsylvania, southern New Jersey, Delaware, Maryland, Virginia, and North Carolina - US05CGD"},
    {"07", "US - 07 - South Carolina, Georgia, eastern Florida, Puerto Rico and the U.S. Virgin Islands - US07CGD"},
    {"08", "US - 08 - Inland waters of the U.S and the Gulf of Mexico - US08CGD"},
    {"09", "US - 09 - Great Lakes - US09CGD"},
    {"11", "US - 11 - California, Arizona, Nevada, and Utah - US11CGD"},
    {"13", "US - 13 - Oregon, Washington, Idaho and Montana - US13CGD"},
    {"14", "US - 14 - Hawaii and the U.S. Pacific territories - US14CGD"},
    {"17", "US - 17 - Alaska and Arctic maritime region - US17CGD"},
};
// Adding or dropping a row stops the build here, as a reminder that NOAAChartsView::areaNumbers
// lists the same districts separately.
static_assert(std::size(kDistricts) == 9, "the nine Coast Guard districts");

QString skuOf(const QString& areaNo) { return QStringLiteral("US") + areaNo + QStringLiteral("CGD"); }

// Whether `stored` is what the seed would write, idens apart (the store lists them in an order
// of its own).
bool seededAlready(const std::vector<std::shared_ptr<NOAAChart>>& stored)
{
    // With the counts equal and each row matched exactly once below, there is no room for a stray
    // or duplicate document.
    if (stored.size() != std::size(kDistricts))
        return false;
    for (const District& row : kDistricts) {
        const QString areaNo = QString::fromLatin1(row.areaNo);
        const QString sku = skuOf(areaNo);
        // The address is compared with one built from the present host setting, and a district
        // that has an edition date does not match, so either difference makes seed write all
        // districts again.
        const long matching = std::count_if(stored.begin(), stored.end(), [&](const std::shared_ptr<NOAAChart>& district) {
            return district->sku() == sku && district->areaNo() == areaNo && district->name() == QString::fromLatin1(row.name) &&
                   district->urlString() == NOAAChart::packageURL(areaNo) && !district->updated();
        });
        if (matching != 1)
            return false;
    }
    return true;
}

// Binds a text field to its getter and setter by name. The getter's result is always wrapped as a
// present value, so an unset field is read as an empty text, and a missing value is set as an
// empty text too.
template <class Get, class Set>
void textProperty(DomainClass& cls, const char* name, Get get, Set set)
{
    cls.property<NOAAChart>(
        QString::fromLatin1(name), [get](const NOAAChart& c) { return std::optional<QString>((c.*get)()); },
        [set](NOAAChart& c, std::optional<QString> v) { (c.*set)(v.value_or(QString())); });
}

} // namespace

void NOAAChart::fileUniqueField(Basket& basket)
{
    basket.setOnly(Domain::typeKey(QString::fromLatin1(kQualifiedName)), QStringLiteral("sku"));
}

QString NOAAChart::host()
{
    QString host = OldSettings::stringItem(QString::fromLatin1(kHostSetting), QString::fromLatin1(kDefaultHost));
    // Strips every trailing slash, not just one, because packageURL adds its own: a setting that
    // ends in "//" still yields a single slash before "ENCs".
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

QString NOAAChart::packageURL(const QString& areaNo)
{
    // The file name has no "US" in front, unlike the SKU: "01" gives "/ENCs/01CGD_ENCs.zip" after
    // the host.
    return host() + QStringLiteral("/ENCs/") + areaNo + QStringLiteral("CGD_ENCs.zip");
}

std::vector<std::shared_ptr<NOAAChart>> NOAAChart::all()
{
    const auto basket = Loom::sharedBasket();
    // Without a shared basket the result is empty, just as for an empty store, so seed checks for
    // the basket itself first.
    return basket ? basket->all<NOAAChart>() : std::vector<std::shared_ptr<NOAAChart>>();
}

void NOAAChart::seed()
{
    const auto basket = Loom::sharedBasket();
    if (!basket)
        return;
    const auto stored = all();
    if (seededAlready(stored))
        return;
    // The old documents go first because the new ones carry the same SKUs, which are unique in the
    // store. The loop runs over a separate list, not the store's own.
    for (const auto& district : stored)
        district->deleteObject();
    for (const District& row : kDistricts) {
        const QString areaNo = QString::fromLatin1(row.areaNo);
        const QString sku = skuOf(areaNo);
        const auto district = basket->create<NOAAChart>(sku);
        // A district that could not be created is skipped and the rest are still written; the next
        // seed then counts fewer than nine and starts afresh.
        if (!district)
            continue;
        district->setAreaNo(areaNo);
        district->setSku(sku);
        district->setName(QString::fromLatin1(row.name));
        district->setUrlString(packageURL(areaNo));
    }
}

std::shared_ptr<Subscription> NOAAChart::switchOn(const std::shared_ptr<Sailor>& account) const
{
    // Keeps the account to one subscription per SKU. The null result tells the caller that nothing
    // changed, and NOAAChartsView::switchArea then queues no download.
    if (!account || account->firstSubscription(sku()))
        return nullptr;
    auto subscription = Domain::makeNew<Subscription>();
    subscription->setSku(sku());
    subscription->setDisplay(name());
    subscription->setS3URL(urlString());
    // The package's name without ".zip", so "01" gives the folder "01CGD_ENCs" under the chart
    // download folder.
    subscription->setDevicePath(Paths::dodFolderPath() + QLatin1Char('/') + areaNo() + QStringLiteral("CGD_ENCs"));
    subscription->setSource(qint64(Subscription::Source::noaaDistrict));
    subscription->setSubStatus(qint64(Subscription::Status::provisioned));
    subscription->setProvisioned(QDateTime::currentDateTimeUtc());
    // Carries over the district's edition date, which is empty when the district has just been
    // seeded.
    subscription->setUpdated(updated());
    auto list = account->subscriptions();
    list.push_back(subscription);
    account->setSubscriptions(std::move(list));
    // The store's add-child: parent, edit, the account type's "added" notices.
    account->addChild(subscription);
    return subscription;
}

void registerNOAAChartClass(DomainRegistry& registry)
{
    DomainClass cls(QString::fromLatin1(NOAAChart::kQualifiedName), QString::fromLatin1(Anchor::kQualifiedName),
                    [] { return std::make_shared<NOAAChart>(); });
    // Each name listed here is bound to its accessors below; keep the two in step when a field is
    // added or renamed.
    cls.persisted({QStringLiteral("areaNo"), QStringLiteral("sku"), QStringLiteral("name"), QStringLiteral("urlString"),
                   QStringLiteral("updated")});
    textProperty(cls, "areaNo", &NOAAChart::areaNo, &NOAAChart::setAreaNo);
    textProperty(cls, "sku", &NOAAChart::sku, &NOAAChart::setSku);
    textProperty(cls, "name", &NOAAChart::name, &NOAAChart::setName);
    textProperty(cls, "urlString", &NOAAChart::urlString, &NOAAChart::setUrlString);
    cls.property<NOAAChart>(QStringLiteral("updated"), &NOAAChart::updated, &NOAAChart::setUpdated);
    registry.add(std::move(cls));
}

} // namespace marlix
