/*
 * Loads the predefined chart-source list from disk and, on request, swaps in a published copy that
 * carries a different date. The constructor calls reload, so a manager has its list, or none, from
 * the start. An update runs from updateSourcesWithCompletion through the download's callback to
 * finishUpdate, which checks the file, renames it over the stored copy and reloads. A set
 * download_ marks an update in progress, and waiting_ holds the callbacks owed its outcome, which
 * finishUpdate or the destructor delivers.
 */
#include "library/downloads/CatalogSourcesManager.h"

#include "core/OldSettings.h"
#include "platform/Bundle.h"
#include "platform/HttpDownload.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QRegularExpression>
#include <QVariant>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace marlix {

namespace {

void removeIgnoringFailure(const QString& path)
{
    QFile::remove(path);
}

} // namespace

CatalogSourcesManager* CatalogSourcesManager::sharedManager()
{
    static CatalogSourcesManager* shared = new CatalogSourcesManager(defaultStoredPath(), defaultShippedPath());
    return shared;
}

QString CatalogSourcesManager::defaultStoredPath()
{
    return Paths::preferencesDir() + QStringLiteral("/MarlixChartCatalogSources.plist");
}

QString CatalogSourcesManager::defaultShippedPath()
{
    return Bundle::pathForResource(QStringLiteral("MarlixChartCatalogSources"), QStringLiteral("plist"));
}

CatalogSourcesManager::CatalogSourcesManager(QString storedPath, QString shippedPath)
    : storedPath_(std::move(storedPath))
    , shippedPath_(std::move(shippedPath))
    , self_(std::make_shared<CatalogSourcesManager*>(this))
{
    reload();
}

// A running download is cancelled; its completions are told the update failed.
CatalogSourcesManager::~CatalogSourcesManager()
{
    *self_ = nullptr;
    // self_ is cleared first, so a callback set off by the abort cannot enter finishUpdate on an
    // object being destroyed.
    if (download_)
        download_->abort();
    removeIgnoringFailure(temporaryPath());
    // The callbacks move into the queued task, which refers to no member and so can run after the
    // manager is gone.
    MainQueue::async([waiting = std::exchange(waiting_, {})] {
        for (const Completion& completion : waiting) {
            if (completion)
                completion(false, false);
        }
    });
}

std::shared_ptr<const PredefinedChartCatalogSource> CatalogSourcesManager::loadFromPath(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return nullptr;
    QVariant root;
    if (!PropertyList::readFile(path, root) || root.typeId() != QMetaType::QVariantMap)
        return nullptr;
    return PredefinedChartCatalogSource::fromDictionary(root.toMap());
}

void CatalogSourcesManager::reload()
{
    // The member is overwritten before the outcome is known, so when both files fail the previous
    // list is dropped too; callers still holding its shared pointer can go on using it.
    catalogSources_ = loadFromPath(storedPath_);
    if (!catalogSources_)
        catalogSources_ = loadFromPath(shippedPath_);
    if (!catalogSources_)
        qCCritical(lcLibrary) << "Failed to load catalog sources - there's probably a typo in the sources file";
}

QUrl CatalogSourcesManager::publishedUrl(const QString& host)
{
    // A name or IPv4 address, or a bracketed IPv6 address, and an optional port: nothing that
    // could carry a path, a query, a user or a second address.
    static const QRegularExpression kHost(
        QStringLiteral(R"(^(?:[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?|\[[0-9A-Fa-f:.]+\])(?::[0-9]{1,5})?$)"));
    // The port part admits up to five digits, so "host:70000" gets past the pattern and is turned
    // down by the checks after the URL is built; "host/x" already fails here.
    if (!kHost.match(host).hasMatch())
        return QUrl();
    QUrl url(QStringLiteral("https://") + host + QLatin1String(kPublishedPath), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port(443) > 65535)
        return QUrl();
    return url;
}

QUrl CatalogSourcesManager::publishedUrl()
{
    return publishedUrl(OldSettings::stringItem(QLatin1String(kChartSourcesHostKey),
                                                QLatin1String(kDefaultChartSourcesHost)));
}

void CatalogSourcesManager::updateSourcesWithCompletion(Completion completion)
{
    if (download_) {
        waiting_.push_back(std::move(completion));
        return;
    }
    const QString temporary = temporaryPath();
    removeIgnoringFailure(temporary);
    const QUrl url = publishedUrl();
    if (!url.isValid()) {
        const QString host = OldSettings::stringItem(QLatin1String(kChartSourcesHostKey));
        // Answered through the main queue, so the caller does not get its callback before this
        // call returns; the task captures no manager.
        MainQueue::async([completion = std::move(completion), host] {
            qCWarning(lcLibrary).noquote() << QStringLiteral("Catalog sources update failed: %1")
                                                  .arg(QStringLiteral("the setting \"%1\" (%2) is not a host")
                                                           .arg(QLatin1String(kChartSourcesHostKey), host));
            if (completion)
                completion(false, false);
        });
        return;
    }
    // HttpDownload needs the destination's folder; a failure here shows as the download's error.
    QDir().mkpath(QFileInfo(temporary).absolutePath());
    waiting_.push_back(std::move(completion));
    // The callback may outlive the manager. It acts only if the shared cell still exists and still
    // holds an address: the first test fails after destruction, the second while the destructor
    // runs.
    std::weak_ptr<CatalogSourcesManager*> self = self_;
    // Cap: the chart-source list is a property list of a few kilobytes; 16 MiB is far beyond
    // any real one and keeps a wrong answer from filling the disk.
    HttpDownloadOptions options;
    options.maxBytes = qint64(16) << 20;
    download_ = HttpDownload::start(
        url, temporary, nullptr,
        [self](const QString& location, const QString& error) {
            if (const auto manager = self.lock(); manager && *manager)
                (*manager)->finishUpdate(location, error);
        },
        std::move(options));
}

void CatalogSourcesManager::finishUpdate(const QString& location, const QString& error)
{
    // Cleared before the callbacks run, so one that asks for another update starts a fresh
    // download instead of joining this finished one.
    download_.reset();
    const QString temporary = temporaryPath();
    bool success = false;
    bool updated = false;
    if (!error.isEmpty() || location.isEmpty() || !QFileInfo(location).isFile()) {
        qCWarning(lcLibrary).noquote()
            << QStringLiteral("Catalog sources update failed: %1").arg(error.isEmpty() ? QStringLiteral("no file") : error);
    } else if (const auto downloaded = loadFromPath(location); !downloaded) {
        qCWarning(lcLibrary).noquote() << QStringLiteral("Catalog sources update failed: %1")
                                              .arg(QStringLiteral("%1 is not a chart source list").arg(location));
    } else {
        success = true;
        const auto current = catalogSources_;
        // With both lists dated 2024-05-01 nothing is installed and the callbacks get (true,
        // false). With 2024-05-01 here and 2024-04-01 published, the file is installed and, if the
        // rename works, they get (true, true).
        if (current && current->lastUpdated().isValid() && downloaded->lastUpdated().isValid() &&
            current->lastUpdated() != downloaded->lastUpdated()) {
            updated = true;
            // One rename: the stored copy is either the old list or the new one, never half.
            if (std::rename(QFile::encodeName(location).constData(), QFile::encodeName(storedPath_).constData()) == 0) {
                reload();
            } else {
                // Saved at once, because the string and logging calls below may change errno.
                const int code = errno;
                qCWarning(lcLibrary).noquote()
                    << QStringLiteral("Failed to move updated catalog sources to final path:\n%1")
                           .arg(QStringLiteral("%1 -> %2: %3")
                                    .arg(location, storedPath_, QString::fromLocal8Bit(std::strerror(code))));
                success = false;
            }
        }
    }
    // After a successful rename nothing is left to remove, which does no harm. This must come
    // before the callbacks, as one of them may start an update that writes to the same path.
    removeIgnoringFailure(temporary);
    // Emptied into a local first: a callback that asks for another update appends to waiting_,
    // which would invalidate a loop running over the member.
    const std::vector<Completion> waiting = std::exchange(waiting_, {});
    for (const Completion& completion : waiting) {
        if (completion)
            completion(success, updated);
    }
}

} // namespace marlix
