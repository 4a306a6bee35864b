#pragma once
// One chart package of the chart account: a package bought through the chart service or a
// free NOAA district that the user switched on. It records what the package is, its current
// edition (`updated`), where that edition is fetched from (`s3URL`) and which edition is
// installed here (`downloaded`, `installed`, `devicePath`); from these it answers whether a
// download is needed and what the account views show.
//
// A child document of the account (`Sailor`), stored inside the account's document; type key
// "subscription". Fields start at their defaults when the object is made, so a stored
// document that lacks a key reads the default. Text fields are never none except `s3URL`.
//
// Threads: the fields are changed inside the shared basket's transactions (on its queue) and
// read by the windows and the install queue: every write is made under the object's field lock
// and every getter answers a copy taken under it. `downloading` is an atomic.

#include "store/persist/Domain.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <optional>

namespace marlix {

class DomainRegistry;

class Subscription : public Domain {
public:
    static constexpr const char* kQualifiedName = "Marlix.Subscription";
    QString qualifiedClassName() const override { return QString::fromLatin1(kQualifiedName); }

    enum class Source : qint64 { noaaDistrict = 0, purchase = 1 };
    enum class Status : qint64 { purchased = 0, provisioned = 1, expired = 2 };
    // The case of an integer in range; none for any other.
    static std::optional<Source> sourceFrom(qint64 value);
    static std::optional<Status> statusFrom(qint64 value);

    qint64 source() const { return guarded(source_); }
    void setSource(qint64 source) { change("source", source_, source); }
    QString display() const { return guarded(display_).value_or(QString()); }
    void setDisplay(const QString& display) { change("display", display_, std::optional<QString>(display)); }
    QString path() const { return guarded(path_).value_or(QString()); }
    void setPath(const QString& path) { change("path", path_, std::optional<QString>(path)); }
    QString filename() const { return guarded(filename_).value_or(QString()); }
    void setFilename(const QString& filename) { change("filename", filename_, std::optional<QString>(filename)); }
    QString sku() const { return guarded(sku_).value_or(QString()); }
    void setSku(const QString& sku) { change("sku", sku_, std::optional<QString>(sku)); }
    qint64 subStatus() const { return guarded(subStatus_); }
    void setSubStatus(qint64 subStatus) { change("subStatus", subStatus_, subStatus); }
    std::optional<QString> s3URL() const { return guarded(s3URL_); }
    void setS3URL(std::optional<QString> s3URL) { change("s3URL", s3URL_, std::move(s3URL)); }
    std::optional<QDateTime> provisioned() const { return guarded(provisioned_); }
    void setProvisioned(std::optional<QDateTime> v) { change("provisioned", provisioned_, std::move(v)); }
    std::optional<QDateTime> updated() const { return guarded(updated_); }
    void setUpdated(std::optional<QDateTime> v) { change("updated", updated_, std::move(v)); }
    std::optional<QDateTime> started() const { return guarded(started_); }
    void setStarted(std::optional<QDateTime> v) { change("started", started_, std::move(v)); }
    std::optional<QDateTime> expires() const { return guarded(expires_); }
    void setExpires(std::optional<QDateTime> v) { change("expires", expires_, std::move(v)); }
    std::optional<QDateTime> downloaded() const { return guarded(downloaded_); }
    void setDownloaded(std::optional<QDateTime> v) { change("downloaded", downloaded_, std::move(v)); }
    std::optional<QDateTime> installed() const { return guarded(installed_); }
    void setInstalled(std::optional<QDateTime> v) { change("installed", installed_, std::move(v)); }
    bool hidden() const { return guarded(hidden_); }
    void setHidden(bool hidden) { change("hidden", hidden_, hidden); }
    QString devicePath() const { return guarded(devicePath_).value_or(QString()); }
    void setDevicePath(const QString& devicePath) { change("devicePath", devicePath_, std::optional<QString>(devicePath)); }

    // Not stored: every launch starts with no download under way.
    virtual bool downloading() const { return downloading_.load(); }
    virtual void setDownloading(bool downloading) { downloading_.store(downloading); }
    // Claims the package for one download: true for the one caller that found it free.
    bool claimDownloading() { return !downloading_.exchange(true); }

    // Whether the installed edition is missing or out of date: `downloaded` differs from
    // `updated` (one of them none counts as different; dates compare as instants); or both
    // name the same edition and nothing exists at `devicePath`; or the edition date is not
    // known yet (both none), a download URL is set and nothing exists at `devicePath`, so a
    // district switched on while offline is fetched now rather than after a later launch.
    virtual bool needsDownload() const;
    // `display` without the parts (split at " - ") that equal `sku`.
    virtual QString displayName() const;
    // The localized text of `subStatus`; "Unknown" for a value out of range.
    virtual QString statusText() const;
    // The localized chart status: "Unprovisioned", "Installed", "Downloading" or
    // "Provisioning" (a NOAA district that needs a download counts as downloading).
    virtual QString chartStatusText() const;
    QString chartStatus() const { return chartStatusText(); }

private:
    qint64 source_ = 0;
    std::optional<QString> display_ = QString();
    std::optional<QString> path_ = QString();
    std::optional<QString> filename_ = QString();
    std::optional<QString> sku_ = QString();
    qint64 subStatus_ = 0;
    std::optional<QString> s3URL_;
    std::optional<QDateTime> provisioned_;
    std::optional<QDateTime> updated_;
    std::optional<QDateTime> started_;
    std::optional<QDateTime> expires_;
    std::optional<QDateTime> downloaded_;
    std::optional<QDateTime> installed_;
    bool hidden_ = false;
    std::optional<QString> devicePath_ = QString();
    std::atomic<bool> downloading_{false};
};

// Registers `Subscription` (its keys after the Domain's, in declaration order).
void registerSubscriptionClass(DomainRegistry& registry);

} // namespace marlix
