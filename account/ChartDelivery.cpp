#include "account/ChartDelivery.h"

#include "account/BackendClient.h"
#include "account/BackendReply.h"
#include "account/DeliveryReports.h"
#include "account/Derovoz.h"
#include "library/downloads/InstallJournal.h"
#include "account/Nimbrel.h"
#include "account/Sailor.h"
#include "account/Subscription.h"
#include "platform/HttpDownload.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"
#include "platform/ShownAddress.h"
#include "store/persist/Basket.h"
#include "store/ui/Text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

namespace marlix {

namespace {

constexpr double kWaitEvery = 20.0;
constexpr double kWaitTimeout = 600.0;
constexpr int kDownloadTimeoutMs = 60000;

struct Hooks {
    std::mutex mutex;
    std::shared_ptr<AsyncRepeat::Scheduler> scheduler;
    std::function<void()> reload;
    std::function<bool(const QString&, const QString&)> addCatalog;
};

Hooks& hooks()
{
    static auto* shared = new Hooks;  // read by the install queue until the process ends
    return *shared;
}

// Never on the main thread: unpacking a package takes seconds. One at a time, so two
// installations never move the same folders.
SerialQueue& installQueue()
{
    static auto* queue = new SerialQueue("install");  // lives until the process ends, like the repeats' queue
    return *queue;
}

QString redactedAddress(const QString& urlText)
{
    const QUrl url(urlText);
    if (const auto client = BackendClient::shared())
        return client->redact(url);
    return BackendReply::redact(url, {});
}

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool stillInAccount(const std::shared_ptr<Subscription>& subscription)
{
    const auto account = Derovoz::sailor();
    if (!account)
        return false;
    for (const auto& s : account->subscriptions()) {
        if (s == subscription)
            return true;
    }
    return false;
}

// One pass's reports: `finished` follows the last one.
struct PassReports {
    ChartDelivery::Report report;
    ChartDelivery::Report finished;
    std::atomic<int> left{0};

    void one()
    {
        if (report)
            report();
        if (left.fetch_sub(1) == 1 && finished)
            finished();
    }
};

std::atomic<int> packagesAlive{0};
// Start-up recoveries queued on the install queue and not yet done.
std::atomic<int> recoveriesQueued{0};

// One package on its way from the chart service into the chart library.
struct Package {
    Package() { ++packagesAlive; }
    ~Package() { --packagesAlive; }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    std::shared_ptr<Subscription> subscription;
    std::shared_ptr<PassReports> reports;
    QString urlText;
    QString shown;        // the address fit to print
    QString archive;      // where the archive stays in the download folder
    QString body;         // the hidden file the download goes into
    PackageNames names;
    bool purchase = false;
    std::optional<QDateTime> edition;  // `updated` when the package was claimed
    QString display;
};

// What the windows show of the package: set on the main thread, from wherever it happens.
void tell(const std::shared_ptr<Package>& package, DeliveryReports::State::Phase phase, const QString& reason = {},
          qint64 received = 0, qint64 expected = -1)
{
    DeliveryReports::State state;
    state.phase = phase;
    state.reason = reason;
    state.received = received;
    state.expected = expected;
    state.display = package->display;
    const QString sku = package->subscription->sku();
    if (MainQueue::isMainThread())
        DeliveryReports::shared()->set(sku, std::move(state));
    else
        MainQueue::async([sku, state] { DeliveryReports::shared()->set(sku, state); });
}

// The end of every package: `downloading` released, one report, on the main thread.
void release(const std::shared_ptr<Package>& package)
{
    package->subscription->setDownloading(false);
    package->reports->one();
}

void failDownload(const std::shared_ptr<Package>& package, const QString& why)
{
    // An empty reason was told already (the host's answer).
    if (!why.isEmpty()) {
        tell(package, DeliveryReports::State::Phase::failed, why);
        text::printLine(QStringLiteral("\nerror: ") + why);
    }
    if (!package->body.isEmpty())
        QFile::remove(package->body);
    text::printLine(QStringLiteral("S3 download failed [") + package->shown + QLatin1Char(']'));
    MainQueue::async([package] { release(package); });
}

// Removes the older editions' archives of a purchased package; the first removal that fails
// ends the look.
void removeOlderEditions(const Package& package)
{
    if (package.names.stem.isEmpty())
        return;
    const QFileInfo own(package.archive);
    const QDir folder(own.absolutePath());
    if (!folder.exists()) {
        text::printLine(QStringLiteral("Derovoz.downloadCharts:contentsOfDirectory: cannot list ") + folder.path());
        return;
    }
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (!package.names.isOlderEdition(name, own.fileName()))
            continue;
        text::printLine(QStringLiteral("deleting [") + name + QLatin1Char(']'));
        if (!QFile::remove(folder.filePath(name))) {
            text::printLine(QStringLiteral("Derovoz.downloadCharts:contentsOfDirectory: cannot remove ") +
                            folder.filePath(name));
            return;
        }
    }
}

// On the install queue. The installed edition (folder and archive) is moved aside, not
// removed, until the new one is in place and recorded; every failure puts it back.
void install(const std::shared_ptr<Package>& package)
{
    text::printLine(QStringLiteral("S3 download succeeded [") + package->shown + QLatin1Char(']'));
    tell(package, DeliveryReports::State::Phase::installing);
    const QString downloadFolder = QFileInfo(package->archive).absolutePath();
    const QString target = downloadFolder + QLatin1Char('/') + package->names.unpackFolder;
    auto fail = [&](const QString& why) {
        tell(package, DeliveryReports::State::Phase::failed, why);
        text::printLine(QStringLiteral("error: ") + why);
        QFile::remove(package->body);
        MainQueue::async([package] { release(package); });
    };

    QString catalogue;
    auto ready = [&](const QString& unpacked, QString* why) {
        catalogue = ChartDelivery::catalogueIn(unpacked);
        if (catalogue.isEmpty())
            *why = QStringLiteral("the package holds no catalogue (DOD_ROOT/CATALOG.031) or more than one");
        else if (!stillInAccount(package->subscription))
            *why = QStringLiteral("the package is no longer in the account");
        else
            return true;
        return false;
    };
    // Recorded only while the subscription is still the account's: a district switched off
    // meanwhile must not come back.
    auto record = [&](QString* why) {
        bool recorded = false;
        const auto account = Derovoz::sailor();
        Derovoz::transactWithClosure([&] {
            if (!account)
                return;
            const auto& list = account->subscriptions();
            if (std::find(list.begin(), list.end(), package->subscription) == list.end())
                return;
            package->subscription->setDownloaded(package->edition);
            package->subscription->setInstalled(QDateTime::currentDateTimeUtc());
            package->subscription->setDevicePath(package->archive);
            recorded = true;
        });
        if (!recorded)
            *why = QStringLiteral("the package is no longer in the account");
        return recorded;
    };
    // The work folder is gone when this returns, before the report: whoever the report wakes
    // may look at the folder.
    QString why;
    switch (InstallJournal::install(package->body, target, package->archive, ready, record, &why)) {
    case InstallJournal::Outcome::failed:
        return fail(why);
    case InstallJournal::Outcome::stopped:
        // Stopped by the test seam, as a kill would stop it: nothing more happens.
        MainQueue::async([package] { release(package); });
        return;
    case InstallJournal::Outcome::installed:
        break;
    }

    if (package->purchase)
        removeOlderEditions(*package);

    const QString cataloguePath = target + QLatin1Char('/') + catalogue;
    MainQueue::async([package, cataloguePath] {
        std::function<void()> reload;
        std::function<bool(const QString&, const QString&)> add;
        {
            std::lock_guard lock(hooks().mutex);
            reload = hooks().reload;
            add = hooks().addCatalog;
        }
        if (reload)
            reload();
        if (add)
            add(cataloguePath, package->display);
        tell(package, DeliveryReports::State::Phase::installed);
        release(package);
    });
}

// On the main thread.
void fetch(const std::shared_ptr<Package>& package)
{
    // A hidden name of its own until the package is installed, so a failed or bad edition
    // never replaces the installed archive of the same name.
    const QString folder = QFileInfo(package->archive).absolutePath();
    QString error;
    if (!Paths::ensureDir(folder, &error))
        return failDownload(package, error);
    QTemporaryFile reserved(folder + QStringLiteral("/.package-XXXXXX"));
    if (!reserved.open())
        return failDownload(package, QStringLiteral("cannot make a file in %1: %2").arg(folder, reserved.errorString()));
    reserved.setAutoRemove(false);
    package->body = reserved.fileName();
    reserved.close();

    HttpDownloadOptions options;
    options.transferTimeoutMs = kDownloadTimeoutMs;
    // Cap: an account chart package (a purchase or a NOAA district) stays under 4 GiB.
    options.maxBytes = qint64(4) << 30;
    auto task = std::make_shared<std::weak_ptr<HttpDownload>>();
    tell(package, DeliveryReports::State::Phase::downloading);
    *task = HttpDownload::start(
        QUrl(package->urlText), package->body,
        [package](qint64 received, qint64 expected) {
            tell(package, DeliveryReports::State::Phase::downloading, {}, received, expected);
        },
        [package, task](const QString& location, const QString& error) {
            if (!location.isEmpty()) {
                installQueue().async([package] { install(package); });
                return;
            }
            const auto download = task->lock();
            const int status = download ? download->httpStatus() : 0;
            if (status != 0 && (status < 200 || status > 299)) {
                text::printLine(QStringLiteral("\n[ ") + package->shown + QStringLiteral(" : ") + QString::number(status) +
                                QStringLiteral(" ] ") + QString(51, QLatin1Char('=')));
                tell(package, DeliveryReports::State::Phase::failed,
                     QStringLiteral("the chart host answered %1 for %2").arg(status).arg(package->shown));
                return failDownload(package, QString());
            }
            // The reason may name the address: never with its query.
            const QString why = withAddressShown(QString(error).replace(package->urlText, package->shown),
                                                 QUrl(package->urlText), package->shown);
            failDownload(package, why);
        },
        std::move(options));
}

} // namespace

PackageNames PackageNames::of(const QString& archiveName, bool purchase)
{
    PackageNames names;
    const QFileInfo info(archiveName);
    const QString base = info.completeBaseName();
    if (!isPlainName(base) || base == archiveName || base.startsWith(QLatin1Char('.')))
        return names;
    names.unpackFolder = base;
    if (!purchase)
        return names;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, base);
    graphemes.toEnd();
    qsizetype cut = base.size();
    for (int i = 0; i < 13; ++i) {
        cut = graphemes.toPreviousBoundary();
        if (cut < 0)
            return names;
    }
    static const QRegularExpression kEdition(QStringLiteral("\\A_[0-9]{12}\\z"));
    const QString stem = base.left(cut);
    if (stem.isEmpty() || !kEdition.match(base.mid(cut)).hasMatch())
        return names;
    names.stem = stem;
    names.unpackFolder = stem;
    return names;
}

bool PackageNames::isOlderEdition(const QString& name, const QString& archiveName) const
{
    if (stem.isEmpty() || name == archiveName)
        return false;
    const QFileInfo info(name);
    if (info.suffix().toUpper() != QLatin1String("ZIP"))
        return false;
    const QString base = info.completeBaseName();
    static const QRegularExpression kEdition(QStringLiteral("\\A_[0-9]{12}\\z"));
    return base.size() == stem.size() + 13 && base.startsWith(stem) && kEdition.match(base.mid(stem.size())).hasMatch();
}

QString ChartDelivery::packageFileName(const QString& urlText)
{
    const QUrl url(urlText, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    // Decoded after the split, so an encoded "/" stays in the name and refuses it.
    const QString encoded = url.path(QUrl::FullyEncoded);
    const QString name = QUrl::fromPercentEncoding(encoded.mid(encoded.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
    if (!isPlainName(name) || name.startsWith(QLatin1Char('.')))
        return {};
    return name;
}

void ChartDelivery::downloadCharts(Report report, Report finished)
{
    auto reports = std::make_shared<PassReports>();
    reports->report = std::move(report);
    reports->finished = std::move(finished);
    const auto account = Derovoz::sailor();
    if (!account) {
        reports->left = 1;
        return reports->one();
    }
    const std::vector<std::shared_ptr<Subscription>> all = account->subscriptions();
    std::vector<std::shared_ptr<Subscription>> ready;
    for (const auto& s : all) {
        if (s->needsDownload() && s->s3URL() && !s->s3URL()->isEmpty() && !s->downloading())
            ready.push_back(s);
    }
    text::printLine(QStringLiteral("subscriptions:") + QString::number(all.size()));
    text::printLine(QStringLiteral("readyToDownloads:") + QString::number(ready.size()));
    if (ready.empty()) {
        reports->left = 1;
        return reports->one();
    }
    reports->left = int(ready.size());
    text::printLine(QStringLiteral("starting download of [") + QString::number(ready.size()) + QLatin1Char(']'));
    const QString folder = Paths::dodFolderPath();
    for (const auto& subscription : ready) {
        const QString urlText = subscription->s3URL().value_or(QString());
        // Another pass took it since the list was made: that pass reports on it.
        if (urlText.isEmpty() || !subscription->claimDownloading()) {
            reports->one();
            continue;
        }
        auto package = std::make_shared<Package>();
        package->subscription = subscription;
        package->reports = reports;
        package->urlText = urlText;
        package->shown = redactedAddress(urlText);
        package->edition = subscription->updated();
        package->display = subscription->display();
        package->purchase = subscription->source() == qint64(Subscription::Source::purchase);
        text::printLine(QStringLiteral("S3 downloading [") + package->shown + QStringLiteral("]..."));
        const QString fileName = packageFileName(urlText);
        package->names = PackageNames::of(fileName, package->purchase);
        if (fileName.isEmpty() || package->names.unpackFolder.isEmpty()) {
            failDownload(package, QStringLiteral("not a package address: only http(s) addresses ending in a plain file name "
                                                 "with an extension are fetched"));
            continue;
        }
        package->archive = folder + QLatin1Char('/') + fileName;
        text::printLine(QStringLiteral("  copy:\t[") + package->shown + QStringLiteral("]\n    to:\t[") + package->archive +
                        QLatin1Char(']'));
        MainQueue::async([package] { fetch(package); });
    }
}

void ChartDelivery::recoverInstalls()
{
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    const QString folder = Paths::dodFolderPath();
    // Most starts find nothing to put right: the install thread is then not started for it.
    const QStringList leftovers = QDir(folder).entryList(
        {QStringLiteral(".install-*"), QStringLiteral(".package-*"), QStringLiteral(".marlix-download-*")},
        QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    if (leftovers.isEmpty())
        return;
    ++recoveriesQueued;
    installQueue().async([folder, startedAt] {
        InstallJournal::recover(folder, startedAt);
        --recoveriesQueued;
    });
}

bool ChartDelivery::recoveryPending() { return recoveriesQueued.load() > 0; }

int ChartDelivery::packagesInFlight() { return packagesAlive.load(); }

bool ChartDelivery::nothingToDownload()
{
    const auto account = Derovoz::sailor();
    if (!account)
        return true;
    for (const auto& s : account->subscriptions()) {
        if (s->needsDownload())
            return false;
    }
    return true;
}

void ChartDelivery::refreshAndDownload(std::function<void()> done)
{
    // The repeats share one queue: the query is only started here (the client sends it from
    // the main thread) and the cycle's end comes from its answer.
    Nimbrel::fetchCustomerPurchases([done] { downloadCharts(nullptr, done); }, [done](const BackendFault&) { done(); });
}

void ChartDelivery::waitAndDownloadCharts(Report complete)
{
    const auto account = Derovoz::sailor();
    if (!account)
        return;
    if (account->accountStatus() != Sailor::AccountStatus::has)
        return downloadCharts(std::move(complete));
    std::shared_ptr<AsyncRepeat::Scheduler> scheduler;
    {
        std::lock_guard lock(hooks().mutex);
        scheduler = hooks().scheduler;
    }
    // A wait completes once, whether its rule held or its time ran out.
    auto once = std::make_shared<std::atomic<bool>>(false);
    auto completion = [once, complete] {
        if (!once->exchange(true) && complete)
            complete();
    };
    auto wait = std::make_shared<AsyncRepeat>(
        kWaitEvery, kWaitTimeout, [](AsyncRepeat::Done done) { refreshAndDownload(std::move(done)); },
        [] { return nothingToDownload(); }, completion, [completion](double) { completion(); },
        scheduler ? scheduler : AsyncRepeat::defaultScheduler());
    asyncRepeats().append(wait);
    wait->start();
}

void ChartDelivery::chartsComplete(const Report& complete)
{
    text::printLine(QStringLiteral("- charts complete"));
    if (complete)
        complete();
}

void ChartDelivery::syncAccount(bool download, Report complete)
{
    const auto account = Derovoz::sailor();
    if (!account)
        return;
    auto afterCharts = [complete] { chartsComplete(complete); };
    if (account->accountStatus() != Sailor::AccountStatus::has)
        return waitAndDownloadCharts(afterCharts);
    Nimbrel::syncAccount(
        [download, afterCharts](bool) {
            if (download)
                waitAndDownloadCharts(afterCharts);
        },
        [](const QString&) {});
}

void ChartDelivery::setRepeatScheduler(std::shared_ptr<AsyncRepeat::Scheduler> scheduler)
{
    std::lock_guard lock(hooks().mutex);
    hooks().scheduler = std::move(scheduler);
}

void ChartDelivery::setTableReload(std::function<void()> reload)
{
    std::lock_guard lock(hooks().mutex);
    hooks().reload = std::move(reload);
}

void ChartDelivery::setCatalogAdder(std::function<bool(const QString&, const QString&)> add)
{
    std::lock_guard lock(hooks().mutex);
    hooks().addCatalog = std::move(add);
}

} // namespace marlix
