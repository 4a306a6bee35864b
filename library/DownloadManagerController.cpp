// The download manager's work: catalog updates one source or all, the entry queue and the
// installation of what was unpacked into the chart library. The window, its buttons and the
// source commands are in DownloadManagerControllerWindow.cpp.

#include "library/DownloadManagerController.h"

#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"
#include "core/Preferences.h"
#include "library/ChartListModel.h"
#include "library/ChartListView.h"
#include "library/ChartManagerController.h"
#include "library/downloads/ChartCatalog.h"
#include "library/downloads/DownloadManagerCatalog.h"
#include "library/downloads/DownloadManagerCatalogItem.h"
#include "library/downloads/DownloadManagerModel.h"
#include "library/downloads/NSDateFormatter_Catalog.h"
#include "library/downloads/WrappingLabel.h"
#include "platform/Bundle.h"
#include "platform/HttpDownload.h"
#include "platform/MainQueue.h"
#include "platform/ThreadRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>
#include <utility>

namespace marlix {

namespace {

QString localized(const char* key) { return Bundle::localizedString(QString::fromUtf8(key)); }

// The string table's formats use "%@" for a text and "%lu" for a count; each is filled in turn.
QString fill(const QString& format, const QStringList& arguments)
{
    // One pass from left to right, and inserted texts are not scanned again: an error message that
    // contains "%@" comes out as it is. Placeholders beyond the last argument stay in the text as
    // written.
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == QLatin1Char('%') && next < arguments.size()) {
            if (format.mid(i, 2) == QLatin1String("%@")) {
                out += arguments[next++];
                i += 1;
                continue;
            }
            if (format.mid(i, 3) == QLatin1String("%lu")) {
                out += arguments[next++];
                i += 2;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

QString count(quint64 n) { return QString::number(n); }

} // namespace

DownloadManagerController::DownloadManagerController(QObject* parent) : WindowController(parent) {}

DownloadManagerController::~DownloadManagerController()
{
    // The walk's steps run on the main thread and touch this controller: it ends (served while
    // joined) before anything here goes.
    if (installation_) {
        installation_->requestStop();
        installation_->join();
    }
    catalogItemDownloadQueue_.clear();
    // The completions of aborted downloads come from the event loop, when the QPointer in their
    // callbacks is already null, so they do nothing.
    if (currentItemDownloadOperation_)
        currentItemDownloadOperation_->abort();
    for (const auto& source : updatingSources_)
        if (source->currentDownload())
            source->currentDownload()->abort();
}

void DownloadManagerController::setModel(DownloadManagerModel* model)
{
    model_ = model;
    if (catalogsOutlineView_) {
        catalogsOutlineView_->setModel(model_);
        // setModel gives the view a new selection model, so the connection is made after it. Made
        // before, it would stay with the old one, and a selected source would no longer reach the
        // buttons, the entry list and the status line.
        connect(catalogsOutlineView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            updateCatalogManagementButtons();
            updateForCatalogSelection();
            showSelectedCatalogStatus();
        });
    }
}

void DownloadManagerController::setChartManager(ChartManagerController* chartManager) { chartManager_ = chartManager; }

DownloadManagerModel* DownloadManagerController::model() const
{
    // Without an earlier setModel the shared model is taken at first use and kept, hence the cast
    // in a const method.
    if (!model_)
        const_cast<DownloadManagerController*>(this)->model_ = DownloadManagerModel::sharedManager();
    return model_;
}

void DownloadManagerController::awakeFromNib()
{
    downloadingCatalogItems_ = false;
    currentItemDownloadOperation_.reset();
    catalogItemDownloadQueue_.clear();
    catalogItemDownloadsSucceeded_ = 0;
    catalogItemDownloadsFailed_ = 0;
    pathsForChartsDownloadedByType_.clear();
    namesForChartsDownloadedByPath_.clear();
    // -1 stands for no bulk update; from 0 on it is the row of the next source to ask for.
    bulkUpdateIndex_ = -1;
    ensureWindow();
}

QString DownloadManagerController::baseChartsPath() const
{
    return preferences_ ? preferences_->downloadManagerDefaultChartsPath() : QString();
}

// ---- the entry list's data source ----

int DownloadManagerController::numberOfChildrenOfItem() const { return int(shownItems_.size()); }

std::shared_ptr<DownloadManagerCatalogItem> DownloadManagerController::child(int index) const
{
    // A row outside the list gives null, which selectedCatalogItems relies on to skip rows that
    // have no entry.
    if (index < 0 || std::size_t(index) >= shownItems_.size())
        return nullptr;
    return shownItems_[std::size_t(index)];
}

QString DownloadManagerController::objectValue(const QString& column, DownloadManagerCatalogItem& item) const
{
    if (column == QLatin1String("title"))
        return item.name();
    if (column == QLatin1String("status")) {
        // The order decides. An entry tried again can still carry the error or the stop of its
        // last attempt, so the running download is tested first; the status from the catalog shows
        // only when none of the others applies.
        if (currentItem_.get() == &item)
            return localized("Downloading");
        if (item.wasStopped())
            return localized("Stopped");
        if (!item.lastError().isEmpty())
            return localized("Failed");
        return DownloadManagerCatalogItem::stringFromStatus(item.status());
    }
    if (column == QLatin1String("latest"))
        return item.date() ? NSDateFormatter_Catalog::catalogTimestampText(*item.date()) : QString();
    if (column == QLatin1String("reason"))
        return currentItem_.get() == &item ? QString() : item.lastError();
    return {};
}

QString DownloadManagerController::toolTip(const DownloadManagerCatalogItem& item) const
{
    if (item.lastError().isEmpty() || currentItem_.get() == &item)
        return {};
    return fill(localized("Download failed: %@"), {item.lastError()});
}

std::vector<std::shared_ptr<DownloadManagerCatalogItem>> DownloadManagerController::catalogItemsToTryAgain() const
{
    std::vector<std::shared_ptr<DownloadManagerCatalogItem>> again;
    // Only the entries of the list on show are looked at, in list order. The running one is left
    // out, since its old error says nothing about the attempt under way.
    for (const auto& item : shownItems_)
        if ((!item->lastError().isEmpty() || item->wasStopped()) && item != currentItem_)
            again.push_back(item);
    return again;
}

void DownloadManagerController::reloadChartList()
{
    shownItems_.clear();
    // items() is asked only of a catalog already read, so that filling the list does not start a
    // read on this thread. Otherwise the list stays empty.
    if (const auto catalog = selectedCatalog(); catalog && catalog->isRead())
        shownItems_ = catalog->items();
    if (chartListModel_)
        chartListModel_->reloadData();
}

void DownloadManagerController::refreshChartList()
{
    // For changes in the state of entries: shownItems_ is left as it is, whereas reloadChartList
    // fills it anew from the selected source.
    if (chartListModel_)
        chartListModel_->refreshData();
}

// ---- selection ----

std::shared_ptr<DownloadManagerCatalog> DownloadManagerController::selectedCatalog() const
{
    if (!catalogsOutlineView_ || !catalogsOutlineView_->selectionModel())
        return nullptr;
    const QModelIndexList rows = catalogsOutlineView_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    // A row of the source list is an index into userCatalogs; one beyond its end counts as no
    // selection.
    const auto& catalogs = model()->userCatalogs();
    const int row = rows.front().row();
    return row >= 0 && std::size_t(row) < catalogs.size() ? catalogs[std::size_t(row)] : nullptr;
}

std::vector<std::shared_ptr<DownloadManagerCatalogItem>> DownloadManagerController::selectedCatalogItems() const
{
    std::vector<std::shared_ptr<DownloadManagerCatalogItem>> items;
    if (!chartsOutlineView_ || !chartsOutlineView_->selectionModel())
        return items;
    QModelIndexList rows = chartsOutlineView_->selectionModel()->selectedRows();
    // The selection model gives no promise about the order of its rows. Sorted, the entries enter
    // the download queue from the top of the list down.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& row : rows)
        if (auto item = child(row.row()))
            items.push_back(std::move(item));
    return items;
}

std::vector<int> DownloadManagerController::rowIndexesForCatalogItemsUpdated(bool updated, bool isNew) const
{
    std::vector<int> rows;
    // With updated alone asked for, the statuses kUpdateAvailable, kNew, kUpdateAvailable give
    // rows 0 and 2; with both asked for, 0, 1 and 2.
    for (std::size_t i = 0; i < shownItems_.size(); ++i) {
        const qint32 status = shownItems_[i]->status();
        if ((updated && status == DownloadManagerCatalogItem::kUpdateAvailable)
            || (isNew && status == DownloadManagerCatalogItem::kNew))
            rows.push_back(int(i));
    }
    return rows;
}

void DownloadManagerController::selectChartRows(const std::vector<int>& rows)
{
    ensureWindow();
    chartsOutlineView_->selectRows(rows);
}

void DownloadManagerController::resetChartSelection()
{
    if (chartsOutlineView_)
        chartsOutlineView_->unselectAll();
}

// Runs up to twice for one selection. For a source not read yet the first pass empties the list
// and starts the read; the read's callback calls it again, and that pass fills the list.
void DownloadManagerController::updateForCatalogSelection()
{
    ensureWindow();
    const auto catalog = selectedCatalog();
    // A catalog of thousands of entries is read on a thread: the list stays empty meanwhile
    // and is filled in one step when the selection is still that source.
    if (catalog && !catalog->isRead() && !catalog->hasDownloaded())
        (void)catalog->items();  // no file: no entries, nothing to read
    // Asked again after the items() call above, which may have settled a source without a file.
    // The flag also tells the callback below whether the list is still waiting.
    readingCatalog_ = catalog && !catalog->isRead();
    if (readingCatalog_) {
        QPointer<DownloadManagerController> self(this);
        std::weak_ptr<DownloadManagerCatalog> weak = catalog;
        catalog->readInBackground([self, weak] {
            // Only a list still waiting for this source: one filled meanwhile (after a catalog
            // update) keeps its selection.
            if (!self || !self->readingCatalog_)
                return;
            const auto selected = self->selectedCatalog();
            // With the source gone and nothing selected both pointers are null and would compare
            // equal, so a selection is asked for first.
            if (selected && selected == weak.lock())
                self->updateForCatalogSelection();
        });
    }
    reloadChartList();
    // The selection is cleared before the buttons are worked out, as its rows belonged to the list
    // just replaced.
    resetChartSelection();
    updateForChartSelection();
    showLocalFilesButton_->setEnabled(catalog && catalog->isRead() && catalog->cachedCatalog());
    if (readingCatalog_)
        chartsStatusLabel_->setText(localized("Reading catalog..."));
    else
        reloadChartStatusLabel();
}

void DownloadManagerController::updateForChartSelection() { updateCatalogItemDownloadButtons(); }

void DownloadManagerController::reloadChartStatusLabel()
{
    ensureWindow();
    if (shownItems_.empty()) {
        // A catalog on disk that gives no entries says why, rather than an empty list.
        const auto catalog = selectedCatalog();
        // Only once it has been read (off the main thread): the reason is kept by that read.
        const QString why = catalog && catalog->hasDownloaded() && catalog->isRead() ? catalog->lastError() : QString();
        chartsStatusLabel_->setText(why.isEmpty() ? QString() : fill(localized("This catalog cannot be read: %@"), {why}));
        return;
    }
    // Each comparison adds 1 or 0. Entries of other statuses count in the total alone: five
    // entries with two updates and one new one read "5 total, 2 updated, 1 new".
    quint64 updated = 0;
    quint64 fresh = 0;
    for (const auto& item : shownItems_) {
        const qint32 status = item->status();
        updated += status == DownloadManagerCatalogItem::kUpdateAvailable;
        fresh += status == DownloadManagerCatalogItem::kNew;
    }
    chartsStatusLabel_->setText(
        fill(localized("%lu total, %lu updated, %lu new"), {count(shownItems_.size()), count(updated), count(fresh)}));
}

// ---- texts ----

QString DownloadManagerController::fileSizeText(qint64 bytes)
{
    // One decimal, powers of 1000 and the user's locale: 1500000 bytes are 1.5 MB where the
    // decimal sign is a point.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString DownloadManagerController::progressText(const QString& label, qint64 received, qint64 expected)
{
    // The expected size is named only while it is larger than what has arrived. An unknown size
    // given as 0 or -1 therefore drops out, and so does the total once everything is here.
    if (received < expected)
        return fill(localized("%@ (%@ / %@)"), {label, fileSizeText(received), fileSizeText(expected)});
    return fill(localized("%@ (%@)"), {label, fileSizeText(received)});
}

// ---- updating catalogs ----

HttpDownloadOptions DownloadManagerController::downloadOptions() const
{
    HttpDownloadOptions options;
    options.transferTimeoutMs = transferTimeoutMs_;
    return options;
}

// Serves the single update and each step of the bulk update, and works on the selected source in
// both cases; bulkUpdateNextCatalog selects the row before it calls this.
void DownloadManagerController::onUpdateCatalog()
{
    ensureWindow();
    const auto catalog = selectedCatalog();
    if (catalog && catalog->updating())
        return;  // its own download runs: Stop ends it
    // Noted before the download is started, because a failed start reaches
    // catalogDownloadDidFinish within this call, and that compares the source with bulkSource_ to
    // know whether the bulk update goes on.
    if (isUpdatingAllCatalogs())
        bulkSource_ = catalog;
    // A bulk step that finds no source has no completion to wait for, so it asks for the next step
    // itself; otherwise the bulk update would stand still here.
    if (!catalog) {
        if (isUpdatingAllCatalogs())
            scheduleBulkUpdateNextCatalog();
        return;
    }
    setCatalogStatus(*catalog, localized("Contacting server..."));
    QPointer<DownloadManagerController> self(this);
    // Held weakly: the source has hold of its download, and a strong pointer in the download's
    // callbacks could keep the two alive together.
    const std::weak_ptr<DownloadManagerCatalog> weak = catalog;
    const bool started = catalog->downloadWithProgress(
        [self, weak](qint64 received, qint64 expected) {
            const auto source = weak.lock();
            if (self && source)
                self->setCatalogStatus(*source, progressText(localized("Downloading catalog..."), received, expected));
        },
        [self, weak](bool success) {
            if (const auto source = weak.lock(); self && source)
                self->catalogDownloadDidFinish(source, success);
        },
        downloadOptions());
    // A download that did not start is ended by hand, so that it takes the same way as a failed
    // one: the reason in the source's row, the buttons, the next bulk step.
    if (!started) {
        catalogDownloadDidFinish(catalog, false);
        return;
    }
    // Listed only once the download runs. The destructor aborts what is listed here, and
    // catalogDownloadDidFinish takes the source off again.
    updatingSources_.push_back(catalog);
    updateCatalogManagementButtons();
}

void DownloadManagerController::setCatalogStatus(DownloadManagerCatalog& source, const QString& text)
{
    // The text is kept on the source, not just shown, so that showSelectedCatalogStatus can bring
    // it back when the source is selected later. The label changes only while this source is the
    // selected one.
    source.setUpdateStatus(text);
    model()->reloadCatalog(&source);
    if (selectedCatalog().get() == &source)
        catalogsStatusLabel_->setText(text);
}

void DownloadManagerController::showSelectedCatalogStatus()
{
    ensureWindow();
    const auto selected = selectedCatalog();
    catalogsStatusLabel_->setText(selected ? selected->updateStatus() : QString());
}

void DownloadManagerController::catalogDownloadDidFinish(const std::shared_ptr<DownloadManagerCatalog>& source, bool success)
{
    ensureWindow();
    updatingSources_.erase(std::remove(updatingSources_.begin(), updatingSources_.end(), source), updatingSources_.end());
    // The number of erased marks says whether Stop was pressed for this source, and erasing clears
    // the mark for its next update. A download that succeeded before the stop took hold still
    // counts as a success.
    const bool stopped = stoppedSources_.erase(source.get()) > 0;
    // Said in the source's own row (and the status line while it is selected); "Update" tries again.
    QString line;
    if (!success && stopped) {
        line = localized("Catalog update stopped.");
    } else if (!success) {
        const QString why = !source->lastError().isEmpty() ? source->lastError()
                                                            : localized("the source has no folder or no address");
        line = fill(localized("Catalog update failed: %@"), {why});
    }
    // After a success the line is empty, which clears the progress text from the row.
    setCatalogStatus(*source, line);
    model()->reloadCatalog(source.get());  // its release date
    const bool selected = selectedCatalog() == source;
    // Worked out before bulkSource_ is cleared, since the end of this method still needs it. After
    // a stop the bulk update is already over, so this is false and no next source follows.
    const bool bulkStep = isUpdatingAllCatalogs() && source == bulkSource_;
    if (bulkStep)
        bulkSource_.reset();
    updateCatalogManagementButtons();
    // Comes before the rows are chosen below: they are indexes into shownItems_, which this call
    // renews. It also clears the entry selection, so it must not come after selectChartRows.
    if (selected)
        updateForCatalogSelection();
    const bool selectUpdated = preferences_ && preferences_->downloadManagerAfterUpdateSelectAllUpdated();
    const bool selectNew = preferences_ && preferences_->downloadManagerAfterUpdateSelectAllNew();
    if (success && selected && (selectUpdated || selectNew)) {
        const std::vector<int> rows = rowIndexesForCatalogItemsUpdated(selectUpdated, selectNew);
        if (!rows.empty()) {
            selectChartRows(rows);
            // The next source waits until these entries are fetched: the end of the queue
            // schedules it. Scheduling it here as well would change the selected source during the
            // downloads and take two steps for one source.
            if (bulkStep) {
                onDownloadSelected();
                return;
            }
        }
    }
    if (bulkStep)
        scheduleBulkUpdateNextCatalog();
}

void DownloadManagerController::scheduleBulkUpdateNextCatalog()
{
    // The step runs from the main queue and not inside the completion that asked for it, so a row
    // of sources that fail to start does not nest one call in another.
    QPointer<DownloadManagerController> self(this);
    MainQueue::async([self] {
        if (self)
            self->bulkUpdateNextCatalog();
    });
}

void DownloadManagerController::startUpdateAll()
{
    // Set before the buttons are updated, so that they already see a bulk update running.
    bulkUpdateIndex_ = 0;
    updateCatalogManagementButtons();
    updateChartManagementButtons();
    scheduleBulkUpdateNextCatalog();
}

bool DownloadManagerController::bulkUpdateNextCatalog()
{
    // A step scheduled before an abort finds the bulk update over.
    if (!isUpdatingAllCatalogs())
        return false;
    ensureWindow();
    // The row count is read at each step, so sources added during the run are reached too. With
    // three sources the steps take rows 0, 1 and 2, and a fourth finds 3 and ends the run.
    if (bulkUpdateIndex_ >= model()->rowCount()) {
        bulkUpdateIndex_ = -1;
        updateCatalogManagementButtons();
        updateChartManagementButtons();
        return false;
    }
    const int row = int(bulkUpdateIndex_);
    // The selection is how the source is handed to onUpdateCatalog. ClearAndSelect leaves this row
    // alone selected, as selectedCatalog takes the first selected row.
    catalogsOutlineView_->selectionModel()->select(
        model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ++bulkUpdateIndex_;
    onUpdateCatalog();
    return true;
}

// ---- the entry queue ----

void DownloadManagerController::onStopCatalogUpdate()
{
    const auto source = selectedCatalog();
    if (!source || !source->updating() || !source->currentDownload())
        return;
    // The whole bulk update stops with its source: the next source is not asked for.
    if (isUpdatingAllCatalogs() && source == bulkSource_)
        bulkUpdateIndex_ = -1;
    // Marked before the abort, so that the completion can tell a stop from a failure.
    stoppedSources_.insert(source.get());
    // Its completion follows from the event loop and ends the update.
    source->currentDownload()->abort();
}

void DownloadManagerController::onDownloadSelected() { downloadItems(selectedCatalogItems()); }

void DownloadManagerController::onTryAgain() { downloadItems(catalogItemsToTryAgain()); }

void DownloadManagerController::downloadItems(const std::vector<std::shared_ptr<DownloadManagerCatalogItem>>& items)
{
    if (items.empty())
        return;
    // One download at a time: entries asked for while the queue runs join it.
    const bool running = downloadingCatalogItems_;
    // The old value is read just above and the flag set before the buttons are updated, which
    // depend on it.
    downloadingCatalogItems_ = true;
    for (const auto& item : items)
        catalogItemDownloadQueue_.push_back(item);
    // The source commands wait too: a catalog download would replace the queued entries.
    updateCatalogManagementButtons();
    updateCatalogItemDownloadButtons();
    updateChartManagementButtons();
    // A second start during a run would overwrite currentItem_ and currentItemDownloadOperation_,
    // and Abort would then reach only the newer download.
    if (!running)
        processNextCatalogItemInDownloadQueue();
}

// One step of the queue: starts the next entry, or ends the run when none is left.
// catalogItemDownloadDidFinish schedules the following step, so the run keeps itself going one
// entry at a time.
void DownloadManagerController::processNextCatalogItemInDownloadQueue()
{
    std::shared_ptr<DownloadManagerCatalogItem> item;
    if (!catalogItemDownloadQueue_.empty()) {
        item = catalogItemDownloadQueue_.front();
        catalogItemDownloadQueue_.pop_front();
    }
    updateCatalogItemDownloadButtons();
    updateChartManagementButtons();
    if (item) {
        // The entry is off the queue by now, hence the 1 in the total. With five entries and one
        // finished, done is 1 and three wait: number is 2, total 1 + 3 + 1 = 5. Entries that join
        // during the run raise the total from the next step on.
        const quint64 done = catalogItemDownloadsFailed_ + catalogItemDownloadsSucceeded_;
        const quint64 number = done + 1;
        const quint64 total = done + catalogItemDownloadQueue_.size() + 1;
        QPointer<DownloadManagerController> self(this);
        auto task = item->downloadWithProgress(
            [self, number, total](qint64 received, qint64 expected) {
                if (self)
                    self->setChartsStatus(progressText(self->downloadingText(number, total), received, expected));
            },
            [self, item](bool success, const QString& chartsDirectory) {
                if (self)
                    self->catalogItemDownloadDidFinish(item, success, chartsDirectory);
            },
            downloadOptions());
        // Said when it starts, not with its first progress: a host that never answers sends
        // none, and the line would still count the failures before it.
        currentItem_ = item;
        // Kept for catalogItemDownloadDidFinish, which repeats the line with the new failure
        // count. They have to be set before the not-started case below, which calls it at once.
        currentNumber_ = number;
        currentTotal_ = total;
        setChartsStatus(downloadingText(number, total));
        refreshChartList();
        if (!task) {
            // Not started: counted as a failed download, and the queue goes on.
            catalogItemDownloadDidFinish(item, false, QString());
            return;
        }
        currentItemDownloadOperation_ = std::move(task);
        return;
    }
    // A run with stopped entries names all the counts, another run only its failures. When nothing
    // was counted the label keeps its text.
    if (catalogItemDownloadsStopped_ > 0)
        setChartsStatus(fill(localized("Downloads stopped (%lu fetched, %lu failed, %lu stopped)"),
                             {count(catalogItemDownloadsSucceeded_), count(catalogItemDownloadsFailed_),
                              count(catalogItemDownloadsStopped_)}));
    else if (catalogItemDownloadsSucceeded_ + catalogItemDownloadsFailed_ > 0)
        setChartsStatus(fill(localized("Downloads complete (%lu failed)"), {count(catalogItemDownloadsFailed_)}));
    downloadingCatalogItems_ = false;
    // Cleared only after the texts above have used them; the next run then numbers its first entry
    // 1 again.
    catalogItemDownloadsSucceeded_ = 0;
    catalogItemDownloadsFailed_ = 0;
    catalogItemDownloadsStopped_ = 0;
    abortingCurrentItem_ = false;
    updateCatalogManagementButtons();
    updateCatalogItemDownloadButtons();
    updateChartManagementButtons();
    // This is where a bulk step that queued entries hands over to the next source. After Abort the
    // bulk update is over, and nothing follows.
    if (isUpdatingAllCatalogs())
        scheduleBulkUpdateNextCatalog();
}

QString DownloadManagerController::chartsFolderToInstall(const QString& chartsDirectory)
{
    QString path = chartsDirectory;
    for (;;) {
        const QFileInfoList entries = QDir(path).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // Goes down while a folder holds one real folder and nothing else: if "unpacked" holds
        // only "region", and that holds two charts, the result is "unpacked/region". Hidden
        // entries count, so even a hidden file beside the folder ends the descent. A link is not
        // followed, as it could lead out of the folder or round in a circle. An empty folder is
        // returned as it is.
        if (entries.size() != 1 || !entries.front().isDir() || entries.front().isSymLink())
            return path;
        path = entries.front().absoluteFilePath();
    }
}

QString DownloadManagerController::downloadingText(quint64 number, quint64 total) const
{
    return fill(localized("Downloading chart %lu of %lu, %lu downloads failed"),
                {count(number), count(total), count(catalogItemDownloadsFailed_)});
}

void DownloadManagerController::catalogItemDownloadDidFinish(const std::shared_ptr<DownloadManagerCatalogItem>& item,
                                                             bool success, const QString& chartsDirectory)
{
    currentItemDownloadOperation_.reset();
    // No entry is current from here on. Otherwise the refresh below would still show this one as
    // downloading, and its error would be missing from the reason column.
    currentItem_.reset();
    // Read and cleared in one step whatever the outcome, so that an abort does not carry over to
    // the next entry. A download that ended well despite the abort is counted as fetched.
    const bool aborted = std::exchange(abortingCurrentItem_, false);
    if (!success && aborted) {
        // Cancelled by Abort: stopped, not failed.
        ++catalogItemDownloadsStopped_;
        item->markStopped();
    } else if (success) {
        ++catalogItemDownloadsSucceeded_;
        // Without a folder the entry still counts as fetched, but leaves nothing to install.
        if (!chartsDirectory.isEmpty())
            addDownloadedFolder(item->catalogType(), chartsFolderToInstall(chartsDirectory), item->name());
    } else {
        // Counted at once: the line says it before the next entry starts (or the run ends).
        ++catalogItemDownloadsFailed_;
        setChartsStatus(downloadingText(currentNumber_, currentTotal_));
    }
    refreshChartList();
    QPointer<DownloadManagerController> self(this);
    // The next entry starts from the main queue, after this completion has returned. Entries that
    // cannot be started thus follow one another without nesting.
    MainQueue::async([self] {
        if (self)
            self->processNextCatalogItemInDownloadQueue();
    });
}

void DownloadManagerController::addDownloadedFolder(qint32 type, const QString& path, const QString& name)
{
    // Must stay an append: resetPathsForChartsDownloaded takes the installed folders off the head
    // of the list and leaves those that came during the walk.
    pathsForChartsDownloadedByType_[type].append(path);
    namesForChartsDownloadedByPath_[path] = name;
    updateChartManagementButtons();
}

void DownloadManagerController::onAbortDownload()
{
    // Counted before the queue is cleared. With one entry fetched, one running and two waiting,
    // this adds 2 and the completion of the running one adds 1, so the line ends with 1 fetched, 0
    // failed, 3 stopped.
    catalogItemDownloadsStopped_ += catalogItemDownloadQueue_.size();
    for (const auto& item : catalogItemDownloadQueue_)
        item->markStopped();
    catalogItemDownloadQueue_.clear();
    refreshChartList();
    // Its completion follows from the event loop, counts it stopped (or fetched, when it had
    // ended already) and ends the run.
    if (currentItemDownloadOperation_ && currentItemDownloadOperation_->isRunning()) {
        abortingCurrentItem_ = true;
        currentItemDownloadOperation_->abort();
    }
    if (isUpdatingAllCatalogs()) {
        // Ended here so that the last step of the queue does not schedule another source.
        bulkUpdateIndex_ = -1;
        updateCatalogManagementButtons();
        updateChartManagementButtons();
    }
}

// ---- installing ----

void DownloadManagerController::onApply()
{
    // The walk takes a copy: downloads finishing meanwhile add to the lists on this thread, and
    // their folders wait for the next Apply.
    if (installing_ || pathsForChartsDownloadedByType_.empty())
        return;
    // Set before the thread starts, so that a second Apply returns at once; finishInstallation
    // clears it.
    installing_ = true;
    updateChartManagementButtons();
    setChartsStatus(localized("Adding charts to chart manager..."));
    installation_.reset();  // the previous walk has ended: joined at once
    installation_ = ThreadRegistry::shared().start(
        "chartInstallation",
        [this, paths = pathsForChartsDownloadedByType_, names = namesForChartsDownloadedByPath_](std::stop_token stop) {
            installWalk(stop, paths, names);
        });
}

// Runs on its own thread and reaches the controller and the chart manager only through
// MainQueue::sync. It waits for each step, so the folders are added one after another in the order
// in which their downloads finished, grouped by type.
void DownloadManagerController::installWalk(std::stop_token stop, const PathsByType& paths,
                                            const std::map<QString, QString>& names)
{
    bool added = false;
    for (const auto& [type, list] : paths) {
        // Folders of another type are not installed, but they are still part of the paths given to
        // finishInstallation, which takes them off the waiting lists with the rest.
        if (type != ChartCatalog::kDODType && type != ChartCatalog::kRNCType)
            continue;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (stop.stop_requested())
                return;
            const QString& path = list[i];
            const auto found = names.find(path);
            // A folder without a name is added under its path.
            const QString name = found == names.end() || found->second.isEmpty() ? path : found->second;
            // A raster folder's scan reads every chart's header (a NOAA region of a thousand
            // charts, a tenth of a second): here, so that the main thread only lists it and takes
            // it in. A quit stops the scan between files; a scan cut short adds nothing.
            std::shared_ptr<BSBChartsFolder> read;
            if (type == ChartCatalog::kRNCType) {
                read = BSBChartsModel::readFolder(path, stop);
                if (stop.stop_requested())
                    return;
            }
            const std::optional<bool> result = MainQueue::sync([&, type = type, count = list.size()] {
                return installPath(type, path, name, i + 1, count, std::move(read));
            });
            if (!result)
                return;  // quitting
            // One folder taken in is enough for the chart manager to be reloaded at the end.
            added = added || *result;
        }
    }
    (void)MainQueue::sync([&] { finishInstallation(paths, added); });
}

// Called on the main thread, once per folder. The position starts at 1 and counts within the type:
// with two DOD and three RNC folders the line goes to 2 of 2, then begins again at 1 of 3. Without
// a chart manager the result is false.
bool DownloadManagerController::installPath(qint32 type, const QString& path, const QString& name,
                                            qsizetype position, qsizetype count, std::shared_ptr<BSBChartsFolder> read)
{
    bool added = false;
    if (type == ChartCatalog::kDODType) {
        added = chartManager_ && chartManager_->addCatalogWithPath(path, name, false);
        setChartsStatus(fill(localized("Added %lu of %lu DOD chart(s)..."),
                             {QString::number(position), QString::number(count)}));
    } else {
        added = chartManager_ && chartManager_->addReadFolder(path, name, false, std::move(read));
        setChartsStatus(fill(localized("Added %lu of %lu RNC chart(s)..."),
                             {QString::number(position), QString::number(count)}));
    }
    return added;
}

void DownloadManagerController::finishInstallation(const PathsByType& installed, bool added)
{
    // Cleared first, because resetPathsForChartsDownloaded ends by updating the buttons, and they
    // should find the installation over.
    installing_ = false;
    resetPathsForChartsDownloaded(installed);
    setChartsStatus(localized("Finished adding charts to chart manager."));
    // setText alone would wait for the event loop, and the reload below keeps this thread busy
    // before that.
    chartsStatusLabel_->repaint();
    // The reload comes once after the last folder, not for each, and is left out when no folder
    // was taken in.
    if (added && chartManager_) {
        chartManager_->setCheckForCharts();
        chartManager_->reloadCharts();
        chartManager_->open();
    }
    Q_EMIT installationFinished(added);
}

void DownloadManagerController::resetPathsForChartsDownloaded(const PathsByType& installed)
{
    // Only appends happen while a walk runs, so the installed folders are the head of each list.
    for (const auto& [type, list] : installed) {
        const auto waiting = pathsForChartsDownloadedByType_.find(type);
        if (waiting == pathsForChartsDownloadedByType_.end())
            continue;
        // With three folders installed and two more arrived meanwhile, the list holds five; the
        // first three go and two wait for the next Apply. The smaller of the two sizes keeps the
        // removal within the list.
        waiting->second.remove(0, std::min(list.size(), waiting->second.size()));
        // An emptied list goes with its type, because onApply asks the map itself whether anything
        // waits.
        if (waiting->second.isEmpty())
            pathsForChartsDownloadedByType_.erase(waiting);
    }
    for (auto it = namesForChartsDownloadedByPath_.begin(); it != namesForChartsDownloadedByPath_.end();) {
        bool stillWaiting = false;
        // A name stays while its path is in the list of any type: the same folder may have been
        // downloaded again during the walk, and its next installation needs the name.
        for (const auto& [type, list] : pathsForChartsDownloadedByType_)
            stillWaiting = stillWaiting || list.contains(it->first);
        it = stillWaiting ? std::next(it) : namesForChartsDownloadedByPath_.erase(it);
    }
    updateChartManagementButtons();
}

void DownloadManagerController::setChartsStatus(const QString& text)
{
    ensureWindow();
    // Progress of downloads and installation goes through here, so listeners to the signal get the
    // same words as the label. The texts of the list itself, from reloadChartStatusLabel, are set
    // on the label without the signal.
    chartsStatusLabel_->setText(text);
    Q_EMIT chartsStatusChanged(text);
}

} // namespace marlix
