#pragma once
// The download manager window: the user's chart sources (DownloadManagerModel) and the entries of
// the selected source's product catalog with their status. The user adds, edits and deletes
// sources (through CatalogPanelController), updates one source's catalog or all of them,
// downloads selected entries one at a time through a queue, and installs what was unpacked into
// the chart library with one command (onApply), which hands each unpacked exchange set or raster
// folder to the chart manager.
//
// Activity states: idle; catalog downloads (updatingCatalog: one or more sources, each its own
// download, ended only by its own completion or its own Stop); the entry queue
// (downloadingCatalogItems); a bulk update (bulkUpdateIndex >= 0), which alternates between a
// catalog download and the entry queue for each source in list order; an installation
// (installing). The unpacked folders waiting for installation collect across queue runs and bulk
// updates until Apply; they are not kept across restarts.
//
// Threads: everything runs on the main thread except the installation walk, a registered thread
// ("chartInstallation", joined at quit and when the controller goes) that performs each addition
// to the chart library and each status-line change through MainQueue::sync and ends when that
// answers nothing (quitting). The walk reads a raster folder's charts itself, before its
// addition, and hands the read folder over with it. The walk works on a copy of the waiting
// folders taken when Apply starts; folders unpacked meanwhile wait for the next Apply. Moving to
// the next queue entry, to the next bulk source and starting a bulk update always go through
// MainQueue::async: the completion that schedules them returns first.
//
// Failures are said where they happen: an entry whose download or installation failed shows
// "Failed" in its row and the reason in the row's "reason" column (and tool tip), until it is
// tried again ("Try Again" queues the failed entries of the list, and those Abort stopped, whose
// rows say "Stopped": a stop is no failure); the entry status line counts
// a failure as soon as it happens and numbers each entry when its download starts. Each source's
// row shows its own update line (progress, "Catalog update failed: <reason>", "Catalog update
// stopped."), which the source status line repeats for the selected source; a source's update
// is stopped by "Stop" while that source is selected. Both status lines wrap within the window
// (WrappingLabel) and never widen it.
//
// The window is laid out in code and made on first use. The controller keeps no settings.

#include "core/WindowController.h"
#include "library/downloads/WrappingLabel.h"
#include "platform/HttpDownload.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <stop_token>
#include <vector>

class QLabel;
class QPushButton;
class QTreeView;
class QWidget;

namespace marlix {

class BSBChartsFolder;
class ChartListModel;
class ChartListView;
class ChartManagerController;
class DownloadManagerCatalog;
class DownloadManagerCatalogItem;
class DownloadManagerModel;
class HttpDownload;
class Preferences;
class RegisteredThread;

class DownloadManagerController : public WindowController {
    Q_OBJECT
public:
    // Catalog type (0 vector, 1 raster) -> unpacked folders waiting for installation, in order.
    using PathsByType = std::map<qint32, QStringList>;

    explicit DownloadManagerController(QObject* parent = nullptr);
    ~DownloadManagerController() override;

    // ---- wiring (main thread, before the window is used) ----
    // The user's sources (default: DownloadManagerModel::sharedManager()).
    void setModel(DownloadManagerModel* model);
    DownloadManagerModel* model() const;
    // The three after-update and bulk switches and the default charts folder (not owned).
    void setPreferences(const Preferences* preferences) { preferences_ = preferences; }
    // The chart library that installs what was downloaded (not owned).
    void setChartManager(ChartManagerController* chartManager);

    // The fields to their initial values and the window made; no settings.
    void awakeFromNib() override;

    // ---- actions ----
    // Brings the window to the front, reloads the sources and runs the selection updates.
    void open();
    void onAddCatalog();
    void onDeleteCatalog();
    void onEditCatalog();
    void onUpdateCatalog();
    void onUpdateAll();
    void onAbortDownload();
    void onDownloadSelected();
    // Queues the shown entries whose last download or installation failed or was stopped.
    void onTryAgain();
    // Stops the selected source's catalog download (and a bulk update when it is the bulk
    // update's source): "Catalog update stopped." Other sources' downloads go on.
    void onStopCatalogUpdate();
    void onShowLocalFiles();
    void onApply();
    // Closes the window and deselects every entry; downloads and an installation go on.
    void onClose();

    // ---- the entry list's data source: one level, the selected source's entries ----
    int numberOfChildrenOfItem() const;
    std::shared_ptr<DownloadManagerCatalogItem> child(int index) const;
    // "title": the name; "status": "Downloading" for the entry downloading now, "Stopped" for one
    // whose last download the user stopped (Abort), "Failed" for one whose last download or
    // installation failed, else stringFromStatus; "latest": the date "%Y-%m-%d %H:%M" UTC;
    // "reason": why a failed entry failed; empty text otherwise.
    QString objectValue(const QString& column, DownloadManagerCatalogItem& item) const;
    // The row's tool tip: "Download failed: <reason>" for a failed entry, else empty.
    QString toolTip(const DownloadManagerCatalogItem& item) const;
    // The shown entries whose last download or installation failed or was stopped, in row order:
    // what Try Again queues.
    std::vector<std::shared_ptr<DownloadManagerCatalogItem>> catalogItemsToTryAgain() const;

    // ---- operations ----
    void reloadCatalogs();
    void updateForCatalogSelection();
    void updateForChartSelection();
    void reloadChartStatusLabel();
    void updateCatalogManagementButtons();
    void updateChartManagementButtons();
    void updateCatalogItemDownloadButtons();
    std::shared_ptr<DownloadManagerCatalog> selectedCatalog() const;
    // In row order.
    std::vector<std::shared_ptr<DownloadManagerCatalogItem>> selectedCatalogItems() const;
    // Rows of the selected source's entries with status 1 (updated) and/or 0 (isNew).
    std::vector<int> rowIndexesForCatalogItemsUpdated(bool updated, bool isNew) const;
    void processNextCatalogItemInDownloadQueue();
    // Forgets the folders of `installed` (those an installation took) and keeps the ones added
    // since; a name stays while its folder still waits.
    void resetPathsForChartsDownloaded(const PathsByType& installed);
    // A folder unpacked from a downloaded entry of catalog type `type` waits for the next Apply,
    // under the entry's name (what each successful download leaves).
    void addDownloadedFolder(qint32 type, const QString& path, const QString& name);
    void resetChartSelection();
    bool isUpdatingAllCatalogs() const { return bulkUpdateIndex_ >= 0; }
    void startUpdateAll();
    // Selects and updates the next source; false (and the bulk update ends) past the last.
    bool bulkUpdateNextCatalog();

    // The folder to install for an entry's charts folder: down through every folder that holds
    // exactly one entry (hidden ones count) when that entry is a folder.
    static QString chartsFolderToInstall(const QString& chartsDirectory);
    // "%@ (%@ / %@)" of the label and the byte counts while fewer than expected have arrived,
    // else "%@ (%@)"; sizes in decimal units.
    static QString progressText(const QString& label, qint64 received, qint64 expected);
    static QString fileSizeText(qint64 bytes);

    // How long a catalog or package download may receive nothing before it fails (default
    // HttpDownload's 60 s; tests shorten it).
    void setTransferTimeoutMs(int ms) { transferTimeoutMs_ = ms; }

    // ---- state ----
    // Some source's catalog downloads.
    bool updatingCatalog() const { return !updatingSources_.empty(); }
    bool downloadingCatalogItems() const { return downloadingCatalogItems_; }
    bool installing() const { return installing_; }
    // True while the selected source's catalog is read (off the main thread) for the entry list.
    bool readingCatalog() const { return readingCatalog_; }
    qint64 bulkUpdateIndex() const { return bulkUpdateIndex_; }
    std::size_t queuedCatalogItems() const { return catalogItemDownloadQueue_.size(); }
    const PathsByType& pathsForChartsDownloadedByType() const { return pathsForChartsDownloadedByType_; }
    const std::map<QString, QString>& namesForChartsDownloadedByPath() const { return namesForChartsDownloadedByPath_; }

    // ---- outlets (made on first use) ----
    QWidget* downloadManagerWindow();
    QTreeView* catalogsOutlineView();
    WrappingLabel* catalogsStatusLabel();
    ChartListView* chartsOutlineView();
    WrappingLabel* chartsStatusLabel();
    QPushButton* addCatalogButton();
    QPushButton* deleteCatalogButton();
    QPushButton* editCatalogButton();
    QPushButton* updateCatalogButton();
    QPushButton* updateAllButton();
    QPushButton* stopCatalogButton();
    QPushButton* abortDownloadButton();
    QPushButton* downloadSelectedButton();
    QPushButton* tryAgainButton();
    QPushButton* showLocalFilesButton();
    QPushButton* applyButton();
    QPushButton* closeButton();

Q_SIGNALS:
    // The installation walk ended (added: an addition answered true).
    void installationFinished(bool added);
    // The entry status line shows a progress or run text (downloads, installation).
    void chartsStatusChanged(const QString& text);

private:
    void ensureWindow();
    void catalogDownloadDidFinish(const std::shared_ptr<DownloadManagerCatalog>& source, bool success);
    // A source's update line changed: its row, and the status line when it is selected.
    void setCatalogStatus(DownloadManagerCatalog& source, const QString& text);
    void showSelectedCatalogStatus();
    void scheduleBulkUpdateNextCatalog();
    void catalogItemDownloadDidFinish(const std::shared_ptr<DownloadManagerCatalogItem>& item, bool success,
                                      const QString& chartsDirectory);
    void selectChartRows(const std::vector<int>& rows);
    // Appends `items` to the queue and starts it when it is not running.
    void downloadItems(const std::vector<std::shared_ptr<DownloadManagerCatalogItem>>& items);
    // "Downloading chart n of total, f downloads failed".
    QString downloadingText(quint64 number, quint64 total) const;
    HttpDownloadOptions downloadOptions() const;
    void reloadChartList();
    void refreshChartList();
    // The installation walk (worker thread) and its steps (main thread).
    void installWalk(std::stop_token stop, const PathsByType& paths, const std::map<QString, QString>& names);
    // `read`: a raster folder read by the walk (null when no chart qualified).
    bool installPath(qint32 type, const QString& path, const QString& name, qsizetype position, qsizetype count,
                     std::shared_ptr<BSBChartsFolder> read);
    void finishInstallation(const PathsByType& installed, bool added);
    void setChartsStatus(const QString& text);
    QString baseChartsPath() const;

    DownloadManagerModel* model_ = nullptr;
    const Preferences* preferences_ = nullptr;
    QPointer<ChartManagerController> chartManager_;

    bool downloadingCatalogItems_ = false;
    bool installing_ = false;
    bool readingCatalog_ = false;
    std::shared_ptr<HttpDownload> currentItemDownloadOperation_;
    // The entry downloading now (its row says so).
    std::shared_ptr<DownloadManagerCatalogItem> currentItem_;
    quint64 currentNumber_ = 0;
    quint64 currentTotal_ = 0;
    // The sources whose catalog downloads, and those of them the user stopped.
    std::vector<std::shared_ptr<DownloadManagerCatalog>> updatingSources_;
    std::set<const DownloadManagerCatalog*> stoppedSources_;
    // The source the bulk update waits for.
    std::shared_ptr<DownloadManagerCatalog> bulkSource_;
    int transferTimeoutMs_ = HttpDownloadOptions().transferTimeoutMs;
    std::deque<std::shared_ptr<DownloadManagerCatalogItem>> catalogItemDownloadQueue_;
    quint64 catalogItemDownloadsSucceeded_ = 0;
    quint64 catalogItemDownloadsFailed_ = 0;
    // Entries Abort stopped (the running one, when its download ended as cancelled, and the
    // queued ones it took off the queue): the run's summary says them apart from failures.
    quint64 catalogItemDownloadsStopped_ = 0;
    bool abortingCurrentItem_ = false;
    PathsByType pathsForChartsDownloadedByType_;
    std::map<QString, QString> namesForChartsDownloadedByPath_;
    qint64 bulkUpdateIndex_ = -1;
    // The entries the entry list shows, taken when it is reloaded.
    std::vector<std::shared_ptr<DownloadManagerCatalogItem>> shownItems_;
    std::shared_ptr<RegisteredThread> installation_;

    std::unique_ptr<QWidget> downloadManagerWindow_;
    QTreeView* catalogsOutlineView_ = nullptr;
    WrappingLabel* catalogsStatusLabel_ = nullptr;
    ChartListModel* chartListModel_ = nullptr;
    ChartListView* chartsOutlineView_ = nullptr;
    WrappingLabel* chartsStatusLabel_ = nullptr;
    QPushButton* addCatalogButton_ = nullptr;
    QPushButton* deleteCatalogButton_ = nullptr;
    QPushButton* editCatalogButton_ = nullptr;
    QPushButton* updateCatalogButton_ = nullptr;
    QPushButton* updateAllButton_ = nullptr;
    QPushButton* stopCatalogButton_ = nullptr;
    QPushButton* abortDownloadButton_ = nullptr;
    QPushButton* downloadSelectedButton_ = nullptr;
    QPushButton* tryAgainButton_ = nullptr;
    QPushButton* showLocalFilesButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};

} // namespace marlix
