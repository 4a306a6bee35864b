#pragma once
// One free NOAA chart district (a Coast Guard district's ZIP package of electronic charts):
// an anchor of type key "nOAAChart" whose unique value in the store is its SKU. The nine
// districts are written afresh at every launch that finds them otherwise (`seed`); the backend's NOAA table brings
// their edition dates (Nimbrel::applyNOAAChartRow). Switching a district on in the NOAA areas
// view turns it into a subscription of the account (`switchOn`).
//
// The download host is the setting "noaaChartHostURL" (NOAA's public chart host over HTTPS
// when unset); each package lies at "/ENCs/<district>CGD_ENCs.zip" below it.
//
// Threads: written inside the shared basket's transactions; read without a lock.

#include "store/persist/Anchor.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace marlix {

class Basket;
class DomainRegistry;
class Sailor;
class Subscription;

class NOAAChart : public Anchor {
public:
    static constexpr const char* kQualifiedName = "Marlix.NOAAChart";
    QString qualifiedClassName() const override { return QString::fromLatin1(kQualifiedName); }

    // The setting that names the download host, and its value when unset.
    static constexpr const char* kHostSetting = "noaaChartHostURL";
    static constexpr const char* kDefaultHost = "https://charts.noaa.gov";

    QString areaNo() const { return areaNo_.value_or(QString()); }
    void setAreaNo(const QString& v) { change("areaNo", areaNo_, std::optional<QString>(v)); }
    QString sku() const { return sku_.value_or(QString()); }
    void setSku(const QString& v) { change("sku", sku_, std::optional<QString>(v)); }
    QString name() const { return name_.value_or(QString()); }
    void setName(const QString& v) { change("name", name_, std::optional<QString>(v)); }
    QString urlString() const { return urlString_.value_or(QString()); }
    void setUrlString(const QString& v) { change("urlString", urlString_, std::optional<QString>(v)); }
    const std::optional<QDateTime>& updated() const { return updated_; }
    void setUpdated(std::optional<QDateTime> v) { change("updated", updated_, std::move(v)); }

    // Makes "sku" the unique field of the type in `basket`'s store, so a district is found by
    // its SKU in the store too. The one who makes the store calls it before sharing it.
    static void fileUniqueField(Basket& basket);

    // The change closure that replaces every stored district by the nine, in order, with new
    // idens and no edition date. When the store holds exactly those nine already (same order,
    // fields and host, no edition date) it changes nothing: the documents would only be
    // written again under new idens. Inside a transaction of the shared basket; without one it
    // does nothing.
    static void seed();
    // Every stored district, through the shared basket (cached objects reused).
    static std::vector<std::shared_ptr<NOAAChart>> all();
    // The download host of the setting (or the default), without a trailing "/".
    static QString host();
    // The download address of a district's package on the host of the setting.
    static QString packageURL(const QString& areaNo);

    // The change closure of switching this district on for `account`: a new subscription
    // (NOAA district, provisioned now, this district's name, URL and edition, its folder
    // under the chart download folder) appended last, the account its parent and edited, and
    // the account's "added" notices. None, with nothing changed, when the account already
    // holds the SKU.
    std::shared_ptr<Subscription> switchOn(const std::shared_ptr<Sailor>& account) const;

private:
    std::optional<QString> areaNo_ = QString();
    std::optional<QString> sku_ = QString();
    std::optional<QString> name_ = QString();
    std::optional<QString> urlString_ = QString();
    std::optional<QDateTime> updated_;
};

// Registers `NOAAChart` ("areaNo", "sku", "name", "urlString", "updated" after the anchor's).
void registerNOAAChartClass(DomainRegistry& registry);

} // namespace marlix
