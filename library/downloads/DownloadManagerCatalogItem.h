#pragma once
// One entry of a chart source's downloaded catalog: its installation status, its package
// download and the unpacking into the source's folder.
//
// Paths (folder = the source's directory, key = the entry's key):
//   compressed package  folder / key + "_" + last component of the entry's address
//   content folder      folder / key
//   charts folder       the content folder (vector catalog), the source's folder (raster)
// Raster chart files ("kap", "bsb" in any case) end up flat in the source's folder under
// lower-case names; everything else of a package stays in the entry's content folder. Both go in
// under the installation journal: the installed charts stay until the new edition is whole and
// recorded.
//
// The package is announced (InstallJournal::announcePackage) before its download starts and
// removed with its note once it is installed or refused; a kill meanwhile leaves it to the
// start-up recovery. Nothing of a download stays in the source's folder.
//
// An entry refers to its source and to its catalog entry weakly: once the source's catalog is
// replaced (a cache clear after a catalog download) an entry left over downloads nothing.
// Main thread only; held by std::shared_ptr.

#include "library/downloads/InstallJournal.h"
#include "platform/HttpDownload.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace marlix {

class ChartCatalogItem;
class DownloadManagerCatalog;

class DownloadManagerCatalogItem : public std::enable_shared_from_this<DownloadManagerCatalogItem> {
public:
    enum Status : qint32 {
        kNew = 0,
        kUpdateAvailable = 1,
        kUpToDate = 2,
    };
    using Progress = HttpDownload::Progress;
    // The charts folder is passed after a failed unpacking too; empty after a failed download.
    using Completion = std::function<void(bool success, const QString& chartsDirectory)>;
    // Unzips an archive into a folder that does not exist yet; false, with the reason when it
    // has one, when it failed.
    using Unzipper = std::function<bool(const QString& archive, const QString& destination, QString* why)>;

    // "New", "Update Available", "Up to Date", "Unknown" from the string table.
    static QString stringFromStatus(qint32 status);

    // The unzipper of every entry. The composition root hands it the chart account's
    // Derovoz::unzipFileAtPath; until then Archive::unpack serves, with a log line on failure.
    static void setUnzipper(Unzipper unzipper);

    DownloadManagerCatalogItem(std::weak_ptr<DownloadManagerCatalog> catalog,
                               std::weak_ptr<const ChartCatalogItem> item);
    ~DownloadManagerCatalogItem();
    DownloadManagerCatalogItem(const DownloadManagerCatalogItem&) = delete;
    DownloadManagerCatalogItem& operator=(const DownloadManagerCatalogItem&) = delete;

    std::shared_ptr<DownloadManagerCatalog> catalog() const { return catalog_.lock(); }
    std::shared_ptr<const ChartCatalogItem> item() const { return item_.lock(); }
    // Copied from the catalog entry when made.
    const QString& key() const { return key_; }
    const QString& name() const { return name_; }
    const std::optional<QDateTime>& date() const { return date_; }
    qint32 catalogType() const { return type_; }

    // The key and the package name are usable file names and the source has a folder: the
    // paths below are empty otherwise.
    bool hasUsablePaths() const;
    // The same for a source with the folder `directory` whose catalog had the name
    // `legacyCatalogName` there in earlier versions, without reaching the source (a catalog
    // read off the main thread asks this).
    bool hasUsablePathsIn(const QString& directory, const QString& legacyCatalogName) const;
    QString compressedPackagePath() const;
    QString contentDirectory() const;
    QString chartsDirectory() const;
    bool contentDirectoryExists() const;
    bool hasDownloadedCompressedPackage() const;

    // kNew (never installed, no edition date, or its content folder is gone, which also
    // forgets the recorded date), kUpToDate (installed date equals the entry's), else
    // kUpdateAvailable.
    qint32 status();

    // Downloads the package (an earlier one is removed first), unpacks it, records the edition
    // and then removes the package, also when it was refused. Null, and no completion, when
    // the entry was left over from a replaced catalog, its source is gone or its paths are not
    // usable. Progress and completion arrive on the main thread. A failure says why in
    // lastError().
    std::shared_ptr<HttpDownload> downloadWithProgress(Progress progress, Completion completion,
                                                       HttpDownloadOptions options = {});

    // Unpacks the package into a work folder beside the content folder and swaps it in under
    // the installation journal (InstallJournal) only when the unzip (and, for raster charts,
    // the move of the chart files) succeeded; `record` (optional) records the edition between
    // the swap and the removal of the old edition, so a kill at any moment leaves one whole
    // edition in place, and a recorded edition is the one in place. A failure keeps the
    // installed content as it was and says why in lastError().
    bool unpack(const std::function<void()>& record = {});
    bool deleteCompressedPackage();
    // The raster charts' moves, as the installation journal makes them (InstallJournal::
    // Scatter): every "kap" or "bsb" file (any case) below `unpacked`, in name order, to
    // `toFolder` under its lower-case name, replacing a file of that name left there by an
    // earlier edition; of files with one lower-case name the first goes and the others stay in
    // the package. (A move of its own, outside the journal, is what left two editions mixed.)
    // The charts of the edition in place (named by kRasterChartList in `installed`, its package
    // folder) that the new one no longer has are set aside as dropped: a withdrawn chart leaves
    // with its edition. The new edition's list is written into `unpacked`.
    static bool rasterChartMoves(const QString& unpacked, const QString& installed, const QString& toFolder,
                                 std::vector<InstallJournal::FileMove>* moves, QString* why);
    // The list of the raster charts an installed edition placed in the source's folder, one
    // lower-case file name a line, kept in its package folder.
    static constexpr const char* kRasterChartList = ".marlix-raster-charts";

    // Why the last download or unpacking of this entry failed; empty once one succeeded, and
    // when the user stopped it.
    const QString& lastError() const { return lastError_; }
    // The user stopped this entry's last download (Abort, running or still queued): no failure.
    // Forgotten when a download of it starts or it fails.
    void markStopped();
    bool wasStopped() const { return stopped_; }

private:
    bool fail(const QString& why);

    std::weak_ptr<DownloadManagerCatalog> catalog_;
    std::weak_ptr<const ChartCatalogItem> item_;
    QString key_;
    QString name_;
    QString url_;
    std::optional<QDateTime> date_;
    qint32 type_ = 0;
    QString packageName_;
    QString lastError_;
    bool stopped_ = false;
    // The last installation was stopped as a kill stops it (the journal's test seam): what it
    // left is the start-up recovery's.
    bool installStopped_ = false;
};

} // namespace marlix
