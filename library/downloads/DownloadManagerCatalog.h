#pragma once
// One chart source of the user: the address of its product catalog and the local folder that
// holds the packages and the unpacked charts. The catalog, its entries and the state are read
// lazily and cached.
//
// The downloaded catalog and the state are the source's own: files named by the source's
// identifier ("id" in the user's list, kept across edits), "<Library>/ChartSources/<id>.xml" and
// "<Library>/ChartSources/<id>.dat", never files of the folder, which several sources may name
// (every new source is offered the same default folder, and many catalog addresses end in the
// same "catalog.xml"). Earlier versions kept the catalog in the folder under the last component
// of the address; such a file is taken (copied) once as the catalog of the one source of the
// list that names it (DownloadManagerModel decides: none when several do) and left alone after.
// The state is an XML property list (written whole or not at all):
//   "catalog_date"  date   release date of the source's catalog file last downloaded;
//                          absent when that catalog has none
//   "item_dates"    dict   entry key -> the entry's edition date when it was installed
// A missing state file counts as an empty dictionary. Earlier versions kept the state in the
// folder's "marlix.dat"; a source without a file of its own takes that file's "item_dates"
// once (when its own catalog file lies in that folder, so the entries were its own) and
// writes them to its own file. The folder's release date is not taken: it may be another
// source's; the source's own catalog file gives it again. The folder's file is left as it is.
//
// File names taken from outside (the last component of the catalog's address, entry keys and
// package names) are used only when each is one plain name (DownloadManagerCatalog::
// isUsableFileName); anything else would let a catalog reach outside the source's folder.
//
// A source is always held by std::shared_ptr (its entries refer back to it weakly). Main thread
// only; a large catalog (5,000 entries, a few megabytes) takes far longer to read than a frame,
// so the windows read it through readInBackground, and a downloaded catalog is checked and read
// on a thread of its own before it replaces the earlier one.

#include "platform/HttpDownload.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace marlix {

class ChartCatalog;
class DownloadManagerCatalogItem;
class RegisteredThread;

class DownloadManagerCatalog : public std::enable_shared_from_this<DownloadManagerCatalog> {
public:
    using Progress = HttpDownload::Progress;
    using Completion = std::function<void(bool success)>;

    // The folder's state file of earlier versions, read once when a source has none of its own.
    static constexpr const char* kStateFileName = "marlix.dat";
    // Appended to the catalog file's name for a download not yet read as a catalog.
    static constexpr const char* kDownloadSuffix = ".download";

    // A value left out (std::nullopt) reads as empty and is not written by toDictionary. A new
    // source gets a new identifier.
    DownloadManagerCatalog(std::optional<QString> name, std::optional<QString> url,
                           std::optional<QString> directory);
    ~DownloadManagerCatalog();
    DownloadManagerCatalog(const DownloadManagerCatalog&) = delete;
    DownloadManagerCatalog& operator=(const DownloadManagerCatalog&) = delete;

    // A source from a dictionary of the user's file ("name", "url", "directory", "id"); a key
    // that is missing, or not text, leaves that value out. Without a usable "id" (a list of an
    // earlier version) the identifier is derived from the address and the folder, so it is the
    // same at every start until the list is saved with it.
    static std::shared_ptr<DownloadManagerCatalog> fromDictionary(const QVariantMap& dictionary);
    // "name", "url" and "directory", each only when the source has it, and "id".
    QVariantMap toDictionary() const;

    QString name() const { return name_.value_or(QString()); }
    QString url() const { return url_.value_or(QString()); }
    QString directory() const { return directory_.value_or(QString()); }
    // Letters, digits and "-": it names the state file.
    const QString& identifier() const { return identifier_; }
    // An edited source stays the same source: the replacement takes the identifier (and so the
    // state) of the source it replaces. A value that is not usable is refused.
    void setIdentifier(const QString& identifier);
    static bool isUsableIdentifier(const QString& identifier);
    // Where the sources' state files are: "<Library>/ChartSources".
    static QString stateDirectory();

    // ---- file names ----
    // One non-empty path component: not "." or "..", no "/", "\", NUL or other control
    // character, at most 255 bytes in UTF-8.
    static bool isUsableFileName(const QString& name);
    // The last component of the address's path ("https://h/a/b.xml?x=1" -> "b.xml"); trailing
    // slashes are ignored; empty when there is none.
    static QString lastPathComponent(const QString& url);

    // ---- the state file ----
    QString catalogStatePath() const;  // stateDirectory() / identifier + ".dat"
    // folder / "marlix.dat", the state of earlier versions; empty without a folder.
    QString folderStatePath() const;
    // The cached state, read when nothing is cached; none for a missing or unreadable file
    // (read again on the next call). Without a file of its own, what the folder's file of an
    // earlier version gives this source (see above).
    std::optional<QVariantMap> catalogState();
    // "catalog_date" of the state while the source's catalog file exists; without one, records
    // the parsed catalog's release date (updateCatalogStateWithCatalogDate) and answers it. No
    // catalog file: none (a date without its catalog may be another source's, left by an
    // earlier version that shared the folder's file).
    std::optional<QDateTime> releaseDate();
    std::optional<QDateTime> releaseDateForDownloadedItem(const DownloadManagerCatalogItem& item);
    // Sets "catalog_date" to the parsed catalog's release date (removes it when there is none);
    // writes only when that changes the state. False when the write failed.
    bool updateCatalogStateWithCatalogDate();
    // Records the entry's edition date under its key (an absent date removes the key) and
    // writes the file; the caller forgets the cached state afterwards.
    bool updateCatalogStateWithReleaseDateForDownloadedItem(const DownloadManagerCatalogItem& item);
    bool clearReleaseDateFromCatalogStateForDownloadedItem(const DownloadManagerCatalogItem& item);
    // Removes the source's own state file (none: true); the folder's file of an earlier
    // version stays for the other sources that may read it.
    bool deleteCatalogState();

    // ---- the catalog ----
    // stateDirectory() / identifier + ".xml"; empty when the source has no address or no
    // folder (it cannot download).
    QString catalogFilePath() const;
    bool hasDownloaded() const;
    // The name a catalog of this source had in its folder in earlier versions (the last
    // component of the address; empty when it is not usable), and its path.
    QString legacyCatalogFileName() const;
    QString legacyCatalogFilePath() const;
    // Takes the folder's catalog of an earlier version as this source's own (a copy; the
    // folder's file stays as it is) when the source has none yet; records its release date.
    // False when there was none to take or the copy failed.
    bool adoptLegacyCatalog();
    // Removes the source's own catalog file (a source deleted, or given another address).
    bool deleteCatalogFile();
    // The parsed catalog file, cached; a file that gives none is read again next time.
    std::shared_ptr<const ChartCatalog> catalog();
    // The parsed catalog when one is cached; never reads.
    std::shared_ptr<const ChartCatalog> cachedCatalog() const { return cachedCatalog_; }
    // One entry per catalog entry whose key and package name are usable (the others are left
    // out with a log line), cached; empty without a catalog.
    const std::vector<std::shared_ptr<DownloadManagerCatalogItem>>& items();

    void clearCachedState();
    void clearCache();

    // ---- reading off the main thread ----
    // True when the entries are cached: items() and catalog() answer without reading the file.
    bool isRead() const { return cachedItems_.has_value(); }
    // Reads the catalog file and builds its entries on the thread "Catalog read", caches both in
    // one step on the main thread and then calls `done` there (also when the file gives no
    // catalog: the entries are then empty). Already read: `done` runs at once. A read that a
    // clearCache overtook (a new catalog downloaded meanwhile) is not cached; the file is read
    // again. Waiting callers are called in the order they asked. A source destroyed meanwhile
    // calls no one.
    void readInBackground(std::function<void()> done);
    // True while a read started by readInBackground or a downloaded catalog's check runs.
    bool reading() const { return !readThreads_.empty(); }

    // Downloads the catalog file. False (and no completion) when there is no folder or no
    // catalog file path, the folders cannot be made, or a download of this source runs. The
    // earlier catalog file stays until a complete 2xx answer that reads as a product catalog
    // replaces it (the answer is received as the catalog file's name + kDownloadSuffix and read
    // on a thread "Catalog read"); then the caches hold the new catalog and its entries and
    // "catalog_date" is recorded before completion(true). Progress and completion arrive on the
    // main thread. Each source's download is its own: sources of one folder download at once.
    bool downloadWithProgress(Progress progress, Completion completion,
                              HttpDownloadOptions options = {});
    // Why the last catalog download failed, or why the catalog file gives no catalog (an
    // unknown form, a broken file); empty after a success.
    const QString& lastError() const { return lastError_; }
    // The running catalog download (for cancelling), or null.
    std::shared_ptr<HttpDownload> currentDownload() const { return download_; }
    // From downloadWithProgress's start to its completion (the answer's read included).
    bool updating() const { return updating_; }
    // The line the window shows in this source's row and under the list while it is selected
    // (its update's progress or outcome); set by the window.
    const QString& updateStatus() const { return updateStatus_; }
    void setUpdateStatus(const QString& text) { updateStatus_ = text; }

private:
    struct Read {
        std::shared_ptr<const ChartCatalog> catalog;  // null when the file gives none
        std::vector<std::shared_ptr<DownloadManagerCatalogItem>> items;
        QString why;  // why the file gives no catalog
    };
    // Called on the main thread with the read, and the source (null once it has gone).
    using ReadDone = std::function<void(DownloadManagerCatalog* source, Read read)>;
    // The entries of `parsed`, or of the catalog in `file` when `parsed` is null, for a source
    // whose catalog file is `catalogFile` (it names them in log lines), whose folder is
    // `directory` and whose catalog had the name `legacyName` there. Touches nothing of the
    // source, so it runs on any thread.
    static Read readCatalogFile(const std::weak_ptr<DownloadManagerCatalog>& self, const QString& file,
                                const QString& catalogFile, const QString& directory, const QString& legacyName,
                                std::shared_ptr<const ChartCatalog> parsed);
    void adopt(Read read);
    // Runs readCatalogFile on `file` on a thread "Catalog read".
    void startRead(const QString& file, ReadDone done);
    bool writeState(const QVariantMap& state);
    // The folder's file of an earlier version, as much of it as is this source's.
    std::optional<QVariantMap> migratedState();

    QString identifier_;
    std::optional<QString> name_;
    std::optional<QString> url_;
    std::optional<QString> directory_;
    std::optional<QVariantMap> cachedState_;
    std::shared_ptr<const ChartCatalog> cachedCatalog_;
    std::optional<std::vector<std::shared_ptr<DownloadManagerCatalogItem>>> cachedItems_;
    std::shared_ptr<HttpDownload> download_;
    bool updating_ = false;
    QString updateStatus_;
    QString lastError_;
    // Counts clearCache calls: a background read started before one is not cached.
    quint64 cacheGeneration_ = 0;
    std::vector<std::shared_ptr<RegisteredThread>> readThreads_;
    bool fileReadRunning_ = false;
    std::vector<std::function<void()>> readWaiters_;
};

} // namespace marlix
