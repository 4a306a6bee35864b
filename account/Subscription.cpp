/*
 * Works out what a chart package needs and what the account views say about it, from its own
 * fields. The download test compares editions and then looks at the disk; the chart status builds
 * on that answer, on the downloading flag and on the shared delivery reports, so asking for a
 * status text can touch the file system. The registration at the end ties the stored key names to
 * the getters and setters.
 */
#include "account/Subscription.h"

#include "account/DeliveryReports.h"
#include "store/persist/DomainClass.h"
#include "store/ui/Text.h"

#include <QFileInfo>
#include <QStringList>

namespace marlix {

namespace {

// A text property that is never none: none written through the key-value access is the
// empty text.
template <class Get, class Set>
void textProperty(DomainClass& cls, const char* name, Get get, Set set)
{
    // The member pointers are captured by value, so the lambdas do not depend on this call's
    // parameters. The getter wraps its text in an optional to fit the same access as fields that
    // can be none.
    cls.property<Subscription>(
        QString::fromLatin1(name), [get](const Subscription& s) { return std::optional<QString>((s.*get)()); },
        [set](Subscription& s, std::optional<QString> v) { (s.*set)(v.value_or(QString())); });
}

} // namespace

std::optional<Subscription::Source> Subscription::sourceFrom(qint64 value)
{
    // The range is tested before the cast because the field holds a raw integer: 1 gives
    // `purchase`, while 2 or -1 gives none. A new case needs this upper bound raised as well.
    if (value < 0 || value > 1)
        return std::nullopt;
    return Source(value);
}

std::optional<Subscription::Status> Subscription::statusFrom(qint64 value)
{
    // Here the last case is 2, so 2 gives `expired` and 3 gives none.
    if (value < 0 || value > 2)
        return std::nullopt;
    return Status(value);
}

bool Subscription::needsDownload() const
{
    // Read once, so the comparison and the test for none below judge the same edition even if
    // another thread sets a new one in between.
    const std::optional<QDateTime> edition = updated();
    // Two nones compare equal, so past this test both dates are none or both name the same
    // edition. The disk is asked only then.
    if (downloaded() != edition)
        return true;
    // An empty `devicePath` counts as nothing present.
    const bool present = QFileInfo::exists(devicePath());
    // With neither an edition date nor a URL there is nothing to fetch, so the answer is no even
    // when the file is absent.
    if (!edition)
        return s3URL().has_value() && !present;
    return !present;
}

QString Subscription::displayName() const
{
    QStringList kept;
    const QString own = sku();
    // Only a whole part equal to the sku goes: with sku "US5", "Harbor - US5 - East" becomes
    // "Harbor - East", but a part "US51" stays. An empty sku drops empty parts.
    for (const QString& part : display().split(QStringLiteral(" - "))) {
        if (part != own)
            kept.append(part);
    }
    return kept.join(QStringLiteral(" - "));
}

QString Subscription::statusText() const
{
    const std::optional<Status> status = statusFrom(subStatus_);
    if (!status)
        return text::localized(QStringLiteral("Unknown"));
    // `expired` leaves the switch for the return below it, so the function returns a text on every
    // path.
    switch (*status) {
    case Status::purchased:
        return text::localized(QStringLiteral("SSPurchased"));
    case Status::provisioned:
        return text::localized(QStringLiteral("SSProvisioned"));
    case Status::expired:
        break;
    }
    return text::localized(QStringLiteral("SSExpired"));
}

QString Subscription::chartStatusText() const
{
    // The order of the tests decides the text: a package without a provisioning date stops here,
    // whatever its files or downloads say.
    if (!provisioned_)
        return text::localized(QStringLiteral("Unprovisioned"));
    if (!needsDownload())
        return text::localized(QStringLiteral("Installed"));
    // The latest attempt, while it runs or once it failed, says more than the bare state.
    const DeliveryReports::State attempt = DeliveryReports::shared()->state(sku());
    // Flag and report must agree here. With the flag set and the report in another phase, the
    // plain "Downloading" further down is shown instead.
    if (downloading() && attempt.phase == DeliveryReports::State::Phase::downloading)
        return DeliveryReports::describe(attempt);
    // A failure counts only while the flag is clear, so a retry that has claimed the package hides
    // the earlier failure.
    if (!downloading() && attempt.phase == DeliveryReports::State::Phase::failed)
        return text::localized(QStringLiteral("Download failed"));
    // A purchase with no download running and no failed attempt passes this test and reads
    // "Provisioning".
    if (downloading() || source_ == qint64(Source::noaaDistrict))
        return text::localized(QStringLiteral("Downloading"));
    return text::localized(QStringLiteral("Provisioning"));
}

void registerSubscriptionClass(DomainRegistry& registry)
{
    DomainClass cls(QString::fromLatin1(Subscription::kQualifiedName), QString::fromLatin1(Domain::kQualifiedName),
                    [] { return std::make_shared<Subscription>(); });
    // Each key listed here also gets a property below under the same name, so a new stored field
    // needs an entry in both places.
    cls.persisted({QStringLiteral("source"), QStringLiteral("display"), QStringLiteral("path"), QStringLiteral("filename"),
                   QStringLiteral("sku"), QStringLiteral("subStatus"), QStringLiteral("s3URL"), QStringLiteral("provisioned"),
                   QStringLiteral("updated"), QStringLiteral("started"), QStringLiteral("expires"),
                   QStringLiteral("downloaded"), QStringLiteral("installed"), QStringLiteral("hidden"),
                   QStringLiteral("devicePath")});
    cls.property<Subscription>(QStringLiteral("source"), &Subscription::source, &Subscription::setSource);
    textProperty(cls, "display", &Subscription::display, &Subscription::setDisplay);
    textProperty(cls, "path", &Subscription::path, &Subscription::setPath);
    textProperty(cls, "filename", &Subscription::filename, &Subscription::setFilename);
    textProperty(cls, "sku", &Subscription::sku, &Subscription::setSku);
    // `s3URL` and the dates are bound directly, not through `textProperty`, because for them none
    // is a value of its own and must survive a write.
    cls.property<Subscription>(QStringLiteral("subStatus"), &Subscription::subStatus, &Subscription::setSubStatus)
        .property<Subscription>(QStringLiteral("s3URL"), &Subscription::s3URL, &Subscription::setS3URL)
        .property<Subscription>(QStringLiteral("provisioned"), &Subscription::provisioned, &Subscription::setProvisioned)
        .property<Subscription>(QStringLiteral("updated"), &Subscription::updated, &Subscription::setUpdated)
        .property<Subscription>(QStringLiteral("started"), &Subscription::started, &Subscription::setStarted)
        .property<Subscription>(QStringLiteral("expires"), &Subscription::expires, &Subscription::setExpires)
        .property<Subscription>(QStringLiteral("downloaded"), &Subscription::downloaded, &Subscription::setDownloaded)
        .property<Subscription>(QStringLiteral("installed"), &Subscription::installed, &Subscription::setInstalled)
        .property<Subscription>(QStringLiteral("hidden"), &Subscription::hidden, &Subscription::setHidden);
    textProperty(cls, "devicePath", &Subscription::devicePath, &Subscription::setDevicePath);
    // `cls` is moved from here, so every property has to be added before this line.
    registry.add(std::move(cls));
}

} // namespace marlix
