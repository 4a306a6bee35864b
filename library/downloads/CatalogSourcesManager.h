#pragma once
// The current predefined chart-source list and its update from the published copy.
//
// Places of the list, in the order `reload` tries them:
//   stored copy     Preferences/MarlixChartCatalogSources.plist under the user's Library folder
//                   (written only by an update)
//   shipped copy    the resource "MarlixChartCatalogSources.plist" (Bundle)
// During an update the published copy downloads into the stored copy's path + ".tmp".
// The published copy is "https://" + host + "/kelvara/MarlixChartCatalogSources.plist"; the host
// (a name or address with an optional ":port") is the setting "chartSourcesHost", by default
// kDefaultChartSourcesHost.
//
// Main thread only: the download runs on HttpDownload's own machinery and its completion, which
// reads and replaces the files, arrives on the main thread.

#include "library/downloads/PredefinedChartCatalogSource.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace marlix {

class HttpDownload;

class CatalogSourcesManager {
public:
    // The project's own site, where the published list lives.
    static constexpr const char* kDefaultChartSourcesHost = "www.marlix.app";
    static constexpr const char* kChartSourcesHostKey = "chartSourcesHost";
    static constexpr const char* kPublishedPath = "/kelvara/MarlixChartCatalogSources.plist";

    // success: the download gave a readable list (and, when it was installed, the install
    // worked); updated: a list with another edition date was installed (or its install was
    // tried and failed, then with success false).
    using Completion = std::function<void(bool success, bool updated)>;

    // The one manager, made (and loaded) on first use, never destroyed.
    static CatalogSourcesManager* sharedManager();
    static QString defaultStoredPath();
    static QString defaultShippedPath();

    // A manager over other files (tests); loads at once. An empty path is never read. Going
    // away cancels a running update, whose completions then get (false, false).
    CatalogSourcesManager(QString storedPath, QString shippedPath);
    ~CatalogSourcesManager();
    CatalogSourcesManager(const CatalogSourcesManager&) = delete;
    CatalogSourcesManager& operator=(const CatalogSourcesManager&) = delete;

    // The stored copy when it yields a list, else the shipped copy, else none (logged).
    void reload();
    // None for a missing file or one that is not a property-list dictionary.
    static std::shared_ptr<const PredefinedChartCatalogSource> loadFromPath(const QString& path);

    // The current list, or none; the chart source panel reads it at each opening.
    std::shared_ptr<const PredefinedChartCatalogSource> catalogSources() const { return catalogSources_; }

    // Fetches the published copy and installs it over the stored copy when its "lastUpdated"
    // differs from the current list's (later or earlier). Returns at once; `completion` runs
    // once, later, on the main thread. A file that is not an acceptable list never replaces
    // the stored copy, and no ".tmp" file is left behind. A request made while an update runs
    // joins it (both share one ".tmp" copy) and gets its outcome.
    void updateSourcesWithCompletion(Completion completion);

    // The published copy's address for `host`; an invalid QUrl when `host` is not a host with
    // an optional port (a "/", "?", "#", "@" or space would change what is fetched).
    static QUrl publishedUrl(const QString& host);
    // The published copy's address for the host setting.
    static QUrl publishedUrl();

    const QString& storedPath() const { return storedPath_; }
    QString temporaryPath() const { return storedPath_ + QStringLiteral(".tmp"); }

private:
    void finishUpdate(const QString& location, const QString& error);

    QString storedPath_;
    QString shippedPath_;
    std::shared_ptr<const PredefinedChartCatalogSource> catalogSources_;
    std::shared_ptr<HttpDownload> download_;
    // The completions of the running update, in the order they were asked for.
    std::vector<Completion> waiting_;
    // The download's completion finds the manager gone through this.
    std::shared_ptr<CatalogSourcesManager*> self_;
};

} // namespace marlix
