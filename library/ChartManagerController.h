#pragma once
// The chart manager: the chart library's controller. It runs the chart-loading thread that
// loads the S-57 cells and the raster chart the visible chart area needs and unloads what
// leaves it, answers which charts suit an area or a position, and adds, removes, shows, hides
// and scrolls to catalogs, cells, features and raster charts. The composition root hands it
// the chart window's projection, views and delegate (through the interfaces the library
// declares) and hands the controller to those who need it.
//
// Threads: everything runs on the main thread except the loading thread's own work
// (loadingCycle and what it calls: the candidate queries, loadS57CatalogRecord, loadBSBChart)
// and the calls said to be callable from any thread. The loading thread reaches the chart
// window and the main thread's state only through MainQueue::sync, which gives up when the
// program quits; the thread has a stop flag and is joined at quit (ThreadRegistry).
//
// The window (laid out in code, made when the controller wakes or first opens it): the outline
// of the library, the search field with its name/object choice, and the add, remove, show all,
// hide all, scroll-to and chart-account buttons. Its neighbours outside the library are behind
// ChartManagerPeers.
//
// Records and charts the controller remembers across calls (the first cell to load, the last
// container cell, the cell of a pending delayed unload) are held weakly: removing an exchange
// set frees them, and a pending unload then finds nothing to do.

#include "core/NoPosition.h"
#include "core/WindowController.h"
#include "library/ChartManagerModel.h"
#include "library/ChartManagerTableView.h"
#include "platform/ObserverToken.h"

#include <QDBusConnection>

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <vector>

namespace marlix {

class BSBChart;
class BSBChartsFolder;
class ChartManagerOutlineModel;
class ChartManagerPeers;
class ChartLibraryClock;
class ChartLibraryS57Model;
class ChartLibraryView;
class ChartLibraryDelegate;
class OldCatalog;
class RegisteredThread;
class S57CatalogRecord;
class S57Chart;
class S57ChartItems;
class S57Controller;
class S57Object;
struct Notification;

class ChartManagerController : public WindowController, public ChartManagerTableViewDelegate {
    Q_OBJECT
public:
    // The no-position value of positions and chart points.
    // A cell that left the visible area is unloaded this long after, if still outside.
    static constexpr std::chrono::milliseconds kUnloadDelay{10000};
    // Cells a pass reads within this long of the last ones it showed are shown together (at the
    // latest when the pass ends): each showing redraws every loaded cell, so one per cell made
    // a pass of N cells cost N frames of up to N cells. A frame of 50 harbour cells takes a few
    // hundred ms on the main thread: at 250 ms the frames followed one another and held back the
    // pass's own hops.
    static constexpr std::chrono::milliseconds kShowInterval{500};
    // ... and at least this long per loaded cell the last showing drew: a showing's pictures cost
    // about a harbour cell's drawing (5 to 10 ms of a core) per loaded cell, so a fixed interval
    // let them take a growing share of the machine as a pass went on (200 cells: the reads
    // starved below the drawing, the pass 500 times one cell's). Drawing then takes at most about
    // a third of the time whatever the count, and a pass stays linear in its cells; up to 20
    // cells the interval is kShowInterval.
    static constexpr std::chrono::milliseconds kShowIntervalPerCell{25};
    // The wait after a showing that drew `cells` loaded cells.
    static std::chrono::milliseconds showInterval(std::size_t cells)
    {
        return std::max(kShowInterval, kShowIntervalPerCell * static_cast<long>(cells));
    }

    explicit ChartManagerController(QObject* parent = nullptr);
    ~ChartManagerController() override;

    // ---- wiring (main thread, before awakeFromNib; tests hand in fakes) ----
    // The chart library list (default: ChartManagerModel::chartManager()).
    void setModel(ChartManagerModel* model);
    ChartManagerModel* model() const { return model_; }
    // The S-57 model (default: the shared S-57 model, once there is one).
    void setS57Model(ChartLibraryS57Model* model);
    ChartLibraryS57Model* s57Model() const { return s57Model_; }
    void setClock(ChartLibraryClock* clock) { clock_ = clock; }
    // The chart projection the queries and extents use.
    void setS57Controller(S57Controller* projection)
    {
        s57Controller_ = projection;
        if (model_)
            model_->setS57Controller(projection);
    }
    S57Controller* s57Controller() const { return s57Controller_; }
    // The chart-view delegate told about loads and unloads (not owned); none: nobody is told.
    void setChartViewDelegate(ChartLibraryDelegate* delegate) { delegate_ = delegate; }
    ChartLibraryDelegate* chartViewDelegate() const { return delegate_; }

    // ---- start-up and quit ----
    // Starts the loading thread and, 1 s later, loads the shown catalogs ("lastPosition").
    void awakeFromNib() override;
    void loadSettings() override;
    // Stores "chartManagerVisible" and writes the chart library file.
    void saveSettings() override;
    // Asks the loading thread to stop and joins it (the quit path's registry does the same).
    void stopLoadingThread();
    bool loadingThreadRunning() const;

    // ---- the loading thread ----
    // The chart window's views; until one is handed over the thread waits. Null takes it back.
    void setScrollView(ChartLibraryView* view);
    // The same for views the controller keeps until it is destroyed (after its thread).
    void adoptScrollView(std::unique_ptr<ChartLibraryView> view);
    ChartLibraryView* chartView() const { return view_; }
    // Asks for a pass even when the visible area has not changed (any thread).
    void setCheckForCharts() { checkForCharts_.store(true); }
    // The chart window rebuilt the outlines with a new projection (main thread): a pass that
    // started before it ends at its next step, its area being of the old projection, and a new
    // pass runs over the current outlines.
    void extentsRebuilt();
    bool checkForCharts() const { return checkForCharts_.load(); }
    // Every own-ship fix (x longitude, y latitude), main thread.
    void plotPosition(const QPointF& position);
    std::shared_ptr<S57CatalogRecord> containerS57CatalogRecord() const;
    std::shared_ptr<S57CatalogRecord> firstToLoadS57CatalogRecord() const;
    void setFirstToLoadS57CatalogRecord(const std::shared_ptr<S57CatalogRecord>& record);

    // One turn of the thread's loop (waiting for the view, the due test, the busy test, one
    // pass); answers how long the thread sleeps before the next turn. Loading thread (tests
    // call it on the main thread, where the hops run inline).
    std::chrono::milliseconds loadingCycle(std::stop_token stop = {});
    // The visible area of the last finished pass.
    QRectF lastPassRect() const;

    // Reads one cell / one raster chart (loading thread).
    bool loadS57CatalogRecord(const std::shared_ptr<S57CatalogRecord>& record);
    bool loadBSBChart(const std::shared_ptr<BSBChart>& chart);
    // Main thread: shows what was loaded; unloads (a cell after kUnloadDelay).
    void update(const std::shared_ptr<S57CatalogRecord>& record);
    void update(const std::shared_ptr<BSBChart>& chart);
    void unload(const std::shared_ptr<S57CatalogRecord>& record);
    void unload(const std::shared_ptr<BSBChart>& chart);
    // The delayed unload of a cell (the timer's work).
    void unloadS57Catalog(const std::weak_ptr<S57CatalogRecord>& record);
    // Offers the raster charts of the visible area to the chart view's chooser.
    void setIntersectingBSBCharts();
    void variation();
    void showImage();

    // Loads the shown catalogs; `argument` is null, a bool (true: select the first catalog
    // loaded) or a text (a "chartNotification" command posted at the end). Answers whether
    // anything was loaded. Main thread.
    bool loadCatalog(const QVariant& argument = QVariant());
    // The same load with the exchange sets' catalogues and the raster folders' chart headers
    // read on the thread "Library read" (a library of thousands of sets takes seconds, a folder
    // of a thousand raster charts a tenth of one): the main thread starts the progress, and later
    // takes every set and folder in (the folders' outlines built there), in one step, and ends
    // as loadCatalog does on the turn after (the chart's notifications, then `done` with
    // loadCatalog's answer), unless the controller is gone. A catalog listed, shown, removed or
    // loaded meanwhile is taken as the list stands then (one listed or shown meanwhile is read
    // in that step).
    // With nothing to read off the thread, or while another such read runs, it is loadCatalog.
    // Until the step that takes them in, every other load leaves the sets of the read to it;
    // paths added in one go meanwhile (addFolderWithPaths) are left to their own read, which
    // starts when this one is taken in.
    void loadCatalogInBackground(const QVariant& argument = QVariant(), std::function<void(bool)> done = {});
    // A read of loadCatalogInBackground or addFolderWithPaths has not been taken in yet.
    bool readingCatalogs() const { return catalogRead_ != nullptr; }
    // The start-up read of the listed catalogs (awakeFromNib's) has been taken in and answered.
    bool startupCatalogsRead() const { return startupCatalogsRead_.load(); }

    // ---- chart choice (any thread) ----
    std::shared_ptr<S57CatalogRecord> s57CatalogRecordForRect(const QRectF& rect, int mode) const;
    std::shared_ptr<S57CatalogRecord> loadedS57CatalogRecordContainedInRect(const QRectF& rect) const;
    bool hasCoverageForRect(const S57CatalogRecord& record, const QRectF& rect) const;
    static std::shared_ptr<S57CatalogRecord> smallestS57CatalogRecord(const std::shared_ptr<S57CatalogRecord>& a,
                                                                     const std::shared_ptr<S57CatalogRecord>& b);
    static bool s57CatalogRecordIntersectsRect(const S57CatalogRecord& record, const QRectF& rect);
    std::shared_ptr<S57CatalogRecord> s57CatalogRecordForPosition(const QPointF& position) const;
    std::shared_ptr<BSBChart> bsbChartForRect(const QRectF& rect) const;
    std::vector<std::shared_ptr<BSBChart>> bsbChartsForRect(const QRectF& rect) const;

    // ---- library operations (main thread) ----
    // Adds an exchange set: its CATALOG.031, or a folder (its catalogue, or one written for the
    // cells it holds: beside them, or in the data folder when their folder takes no file), or a
    // cell of a set (a ".000" base cell or an update), which stands for its folder. Anything
    // else is refused and said in one message with the reason. A cell that a listed set holds
    // writes no catalogue; what is listed already answers false, and when the user asked
    // (andOpen) its row is selected and the user told once. A cell handed over whose folder gets
    // no catalogue (the cell cannot be read) is said once, with why; cells of a folder that the
    // written catalogue could not list are named.
    // A listed catalog that was not there (absent) and is there again is read.
    virtual bool addCatalogWithPath(const QString& path, const QString& name, bool andOpen);
    // A cell file of an exchange set: a file whose extension is three digits other than "031".
    static bool isS57CellFile(const QString& path);
    // Adds exchange sets and raster folders (the Add Folder panel's choice). One path is listed
    // and read at once; the answer says whether it was listed already or its charts were read
    // (a folder without them leaves the list, and the user is told "NSNoChartsFound"), and
    // `done` gets it too. One raster folder given with `done` goes as several paths do below
    // (its answer through `done` only): the caller that needs the answer now gives none.
    // Several paths are all listed at once (a path listed already, in any letter case, is left
    // as it is), then their catalogues and folders are read on the thread "Library read" (after a read
    // running then) with the chart view's progress, and taken in in one step, where what could
    // not be read leaves the list and the user is told once for each such path. The answer is
    // then true (each path is listed, or was); `done` gets, on a later turn, what the single add
    // answers (a path listed already or one whose charts were read), unless the controller is
    // gone or the read was stopped by the quit (the paths stay listed).
    virtual bool addFolderWithPaths(const QStringList& paths, const QString& name, bool andOpen,
                                    std::function<void(bool)> done = {});
    // One raster folder whose caller has read it already, off the main thread
    // (BSBChartsModel::readFolder: `read`, null when no chart qualified): addFolderWithPaths({path},
    // name, andOpen) without `done`, with `read` taken in where that add reads the folder. The
    // same list, answer, messages and notifications; a folder listed already leaves `read` unused.
    bool addReadFolder(const QString& path, const QString& name, bool andOpen, std::shared_ptr<BSBChartsFolder> read);
    // A catalog marked absent (nothing was at its path) whose path is there again is read now,
    // as the start reads the listed catalogs; true when it came back. The window asks when the
    // user chooses the catalog, an add of its path and showing it ask too.
    bool reviveCatalog(const std::shared_ptr<OldCatalog>& catalog);
    // Lists a new catalog (neither loads nor saves it); null when the path is already listed.
    virtual std::shared_ptr<OldCatalog> newCatalog(const QString& path, const QString& name,
                                                   const QString& kelv = QString());
    // Removes a catalog: unloads what it has loaded and takes it off the list. Nothing while
    // one of its cells or charts is being read.
    void removeCatalog(const std::shared_ptr<OldCatalog>& catalog);
    // The list only; nothing is unloaded.
    void removeCatalogQ(const std::shared_ptr<OldCatalog>& catalog);
    // Unloads a catalog's charts and keeps it listed.
    void unloadCatalogQ(const std::shared_ptr<OldCatalog>& catalog);
    void updateVisibilityOnAllChartsTo(bool visible);
    void onShowAll() { updateVisibilityOnAllChartsTo(true); }
    void onHideAll() { updateVisibilityOnAllChartsTo(false); }
    // The outline reloads and the chart index is rebuilt (chartsReloaded).
    void reloadCharts();
    // After a chart or cell read or unload: as reloadCharts, the outline changing only the rows
    // whose look changed when its rows are the same (the selection and scroll stay as they are).
    void refreshCharts();

    bool canScrollToS57CatalogRecord(const S57CatalogRecord* record) const;
    std::shared_ptr<BSBChart> shownBSBChart() const;
    void scrollToS57CatalogRecord(const std::shared_ptr<S57CatalogRecord>& record);
    void scrollToS57Object(const std::shared_ptr<S57Object>& object);
    void scrollToBSBChart(const std::shared_ptr<BSBChart>& chart);
    // Marker position (x longitude, y latitude): selects its cell and queues it for loading.
    void selectS57CatalogRecordForChartMarker(const QPointF& position);
    void selectS57CatalogRecord(const std::shared_ptr<S57CatalogRecord>& record, bool open);
    void selectBSBChart(const std::shared_ptr<BSBChart>& chart, bool open);
    void selectCatalog(const std::shared_ptr<OldCatalog>& catalog, bool expand);

    // ---- the window (main thread) ----
    // The chart account's side (not owned; null: a base that reaches nothing).
    void setPeers(ChartManagerPeers* peers) { peers_ = peers; }
    ChartManagerPeers& peers() const;
    // The bus the file manager is asked on (default: the session bus).
    void setRevealBus(const QDBusConnection& bus) { revealBus_ = bus; }

    // Shows, raises and activates the window (made on first use).
    virtual void open();
    // The window and its controls, made on first use.
    QWidget* chartManagerWindow();
    ChartManagerTableView* chartManagerOutlineView();
    ChartManagerOutlineModel* outlineModel();
    QLineEdit* searchField();
    QRadioButton* nameFilterButtonCell();
    QRadioButton* objectFilterButtonCell();
    QPushButton* removeButton();
    QPushButton* showAllButton();
    QPushButton* hideAllButton();
    QPushButton* scrollToButton();

    // The search is by name (the name choice is on).
    bool nameFilter() const { return nameFilter_; }
    // Hands the search text to both chart models (byName: by name, else by object).
    void setFilter(bool byName);
    // Empties the search and returns to the name choice.
    void clearSearch();
    // The search field and filter back to every row, without the list's reload.
    void resetSearch();
    // Opens the catalog rows: every one (false), or those whose exchange set has a loaded cell.
    void expand(bool loadedOnly);
    void controlTextDidChange();
    void onFilter();
    void outlineViewSelectionDidChange();
    void updateButtonStates();
    void onDoubleClick();
    void onScrollTo();
    void onRemove();
    void onAddCatalog();
    void onAddFolder();
    void onKelvaraChartAccount();
    void onFileChartManager() { open(); }
    // "lightNotification": 3 night, 2 dusk, 1 day (anything else).
    void light(const Notification& notification);
    int lightColorType() const { return lightColorType_; }

    void chartManagerTableViewSetName(ChartManagerTableView* view, const QString& name,
                                      const std::shared_ptr<OldCatalog>& catalog) override;
    void chartManagerTableViewShowFinder(ChartManagerTableView* view,
                                         const std::shared_ptr<OldCatalog>& catalog) override;

Q_SIGNALS:
    // reloadCharts ran: the outline and the chart index follow the list.
    void chartsReloaded();
    // The outline should select and show this row (expand: open it).
    void selectionRequested(const ChartLibraryItem& item, bool expand);
    // A message for the user on the chart manager window (a localized key), with the files it
    // names and why, when there are any.
    void sheetRequested(const QString& key, const QString& details = QString());

private:
    struct PassState;
    enum class StepResult { again, stop };

    void threadBody(std::stop_token stop);
    StepResult passStep(PassState& pass);
    // loadS57CatalogRecord without the chart-view delegate's report: `set` gets the cell's
    // exchange set when a read was tried (the report is due then).
    bool readS57CatalogRecord(const std::shared_ptr<S57CatalogRecord>& record, std::shared_ptr<S57Chart>& set);
    // The chart-view delegate hears of a read cell on the main thread, whatever its result.
    void reportLoadLater(const std::shared_ptr<S57Chart>& set, const std::shared_ptr<S57CatalogRecord>& record);
    // The pass's held load reports and showing, at once (main thread).
    void showPassCells(PassState& pass);
    // update(record) up to the showing; answers whether there is something to show.
    bool noteLoaded(const std::shared_ptr<S57CatalogRecord>& record);
    // The picture and overlay redrawn, the outline and the overview brought to the loaded cells.
    void showLoadedCells();
    bool busy() const;
    void postChartNotification(const QString& command) const;
    void unloadCellNow(const std::shared_ptr<S57CatalogRecord>& record);
    // The bounds of the chart's outline positions placed by the projection now; empty without.
    QRectF bsbChartBoundsOnChart(const BSBChart& chart) const;
    // Main thread: unloads the loaded raster chart when its outline does not meet `area`.
    void unloadBSBChartOutside(const QRectF& area);
    void scrollTo(const QPointF& target);
    QRectF viewRect() const;
    // A message for the user on the chart manager window.
    void tellUser(const QString& key);
    // The same with the files and reasons under the message (one message for them all).
    void tellUser(const QString& key, const QString& details);
    void redisplay();
    void detachRasterOf(const BSBChartsFolder& folder);
    void ensureWindow();
    void showSelection(const ChartLibraryItem& item, bool expand);

    // The chart-view delegate's reports.
    void delegateDidLoadItem(const std::shared_ptr<OldCatalog>& catalog);
    void delegateWillUnloadItem(const std::shared_ptr<OldCatalog>& catalog);
    void delegateDidUnloadItem(const std::shared_ptr<OldCatalog>& catalog);
    void delegateDidLoadS57Chart(const std::shared_ptr<S57Chart>& set, const std::shared_ptr<S57CatalogRecord>& record);
    void delegateWillUnloadS57Chart(const std::shared_ptr<S57Chart>& set, const std::shared_ptr<S57CatalogRecord>& record);
    void delegateDidUnloadS57Chart(const std::shared_ptr<S57Chart>& set, const std::shared_ptr<S57CatalogRecord>& record);
    void delegateWillUnloadBSBChart(const std::shared_ptr<BSBChart>& chart);
    void delegateDidUnloadBSBChart(const std::shared_ptr<BSBChart>& chart);
    void delegateWillScrollToPoint(const QPointF& point);
    void delegateDidScrollToPoint(const QPointF& point);

    ChartManagerModel* model_ = nullptr;
    ChartLibraryS57Model* s57Model_ = nullptr;
    ChartLibraryClock* clock_ = nullptr;
    S57Controller* s57Controller_ = nullptr;
    ChartLibraryDelegate* delegate_ = nullptr;
    std::atomic<ChartLibraryView*> view_{nullptr};

    std::atomic<bool> checkForCharts_{false};
    // Counts the outline rebuilds; a pass works only while it is the one it started with.
    std::atomic<unsigned> extentsGeneration_{0};
    // Set once the start-up read of the listed catalogs has run: the loading thread's first pass
    // waits for it (at most kStartupWait), not a fixed second.
    std::atomic<bool> startupCatalogsRead_{false};
    mutable std::mutex stateMutex_;
    std::weak_ptr<S57CatalogRecord> firstToLoad_;
    std::weak_ptr<S57CatalogRecord> container_;
    QRectF lastRect_;
    QPointF positionOnGPSPoint_{kNoPosition, kNoPosition};
    std::optional<std::chrono::steady_clock::time_point> lastPositionDate_;

    // The sets read off the main thread, by catalog (named by address: the main thread matches
    // each to a catalog still listed, with the path it had, when it takes them in).
    struct ReadSet {
        QString path;
        std::shared_ptr<S57Chart> set;
        // A raster folder's read: a folder not in the raster model yet, or null.
        std::shared_ptr<BSBChartsFolder> folder;
        // What of it was refused or read only in part: "<file>: <reason>" each.
        QStringList problems = {};
    };
    using ReadSets = std::map<const OldCatalog*, ReadSet>;
    // What a walk over the list loaded first, and the catalogs it could not read (an exchange
    // set has left the list; a raster folder only when nothing was loaded before it).
    struct LoadWalk {
        std::shared_ptr<OldCatalog> first;
        std::vector<std::shared_ptr<OldCatalog>> unreadable;
        // The catalogues and chart files refused or read only in part, "<file>: <reason>" each,
        // and the catalogs they came from.
        QStringList problems;
        std::set<const OldCatalog*> withProblems;
    };
    // Loads every shown catalog not loaded yet, taking the sets in `read` and reading the others,
    // except those left to a read (leftToARead_).
    LoadWalk walkCatalogs(const ReadSets& read);
    // loadCatalog's walk and its end; `notify`: the chart's notifications are posted at the end
    // (else the caller posts them).
    // The files refused or read in part are told in one message, or handed to `problems`.
    bool loadCatalogs(const QVariant& argument, const ReadSets& read, bool notify = true,
                      QStringList* problems = nullptr);
    // The chart's notifications that end a load: "showImage", then the argument when it is text.
    void postLoadNotifications(const QVariant& argument) const;
    // What a load that loaded `first` ends with: the sets' duplicates merged, the search cleared
    // and the outline reloaded once, `first` selected when the argument asks for it.
    void showLoaded(const std::shared_ptr<OldCatalog>& first, const QVariant& argument);
    // Reads the catalogues and raster folders of `sets` on the thread "Library read" (the chart
    // view's progress runs meanwhile) and hands them to `takeIn` on the main thread, unless the controller is
    // gone or the thread was stopped first.
    void readOffMainThread(std::vector<std::shared_ptr<OldCatalog>> sets, std::function<void(const ReadSets&)> takeIn);
    // The shown catalogs not loaded yet.
    std::vector<std::shared_ptr<OldCatalog>> shownUnreadCatalogs() const;

    // An add of several paths whose catalogues are being read or wait for the read running.
    struct PendingAdd {
        // The catalogs it listed, in the order of its paths.
        std::vector<std::shared_ptr<OldCatalog>> catalogs;
        bool listedAlready = false;
        bool andOpen = false;
        std::function<void(bool)> done;
    };
    // A listed exchange set that holds a file, and the row of the file (its base cell's), when
    // its catalogue is read.
    struct ListedHolder {
        std::shared_ptr<OldCatalog> catalog;
        std::shared_ptr<S57CatalogRecord> record;
    };
    // The listed exchange set that lists the cell file `cell` (a set not read yet is asked
    // through its catalogue when the cell lies below it); none when no set lists it.
    ListedHolder listedHolderOf(const QString& cell) const;
    // The row of the file in the catalog's read exchange set (an update's is its base cell's).
    std::shared_ptr<S57CatalogRecord> recordOfFile(const OldCatalog& catalog, const QString& file) const;
    // An add the user asked for of what is in the library already: its row selected, the window
    // open, and the user told once.
    void sayInLibrary(const ListedHolder& holder, const QString& file);
    // Writes a catalogue for the loose cells of `folder`: beside them when the folder takes a
    // file, else in the data folder (ChartManagerVolumes::keptCatalogueFolder). Tells the user
    // what was done, or why nothing could be (naming `cell`, the cell handed over, when there is
    // one); answers the catalogue's path, empty on failure.
    QString writeCatalogueForCells(const QString& folder, const QString& cell);
    // Whether the catalogue kept in the data folder for the cells of `folder` is there, leads to
    // that folder and lists each of its base cells.
    static bool keptCatalogueIsWhole(const QString& folder, const QString& kept);
    // Sets whose catalogue could be kept nowhere, listed in memory for this run, by the path of
    // the catalogue the data folder would have kept (their catalog's path).
    std::map<QString, std::shared_ptr<S57Chart>> heldInMemory_;
    // One path listed and read at once; a raster folder's read is taken from `read` when given.
    bool addOnePath(const QString& path, const QString& name, bool andOpen,
                    std::optional<std::shared_ptr<BSBChartsFolder>> read);
    // Starts the read of the waiting adds (and of every other shown catalog not loaded yet).
    void startAddRead();
    // Takes in what the adds' read read; the messages and the answers follow on the next turn.
    void takeInAdds(const ReadSets& read);
    // Adds taken in with the read running, and adds that came while another read ran (they go
    // together in the next read, started when the running one is taken in).
    std::vector<PendingAdd> addsReading_;
    std::vector<PendingAdd> addsWaiting_;
    // The catalogs the running read hands in (kept, so that no catalog listed meanwhile takes an
    // address of theirs).
    std::vector<std::shared_ptr<OldCatalog>> beingRead_;
    // Those and the catalogs of the adds above: every walk of the list but their own step
    // leaves them alone.
    std::set<const OldCatalog*> leftToARead_;

    std::unique_ptr<ChartLibraryView> ownedView_;
    std::shared_ptr<RegisteredThread> thread_;
    std::shared_ptr<RegisteredThread> catalogRead_;
    // Dropped with the controller: a read's report finds it gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::recursive_mutex lock_;
    bool nameFilter_ = true;
    QString searchText_;
    int lightColorType_ = 1;
    ObserverToken lightObserver_;
    ChartManagerPeers* peers_ = nullptr;
    std::unique_ptr<ChartManagerPeers> ownPeers_;
    std::optional<QDBusConnection> revealBus_;
    // The window and its controls (the controls belong to the window).
    std::unique_ptr<QWidget> chartManagerWindow_;
    ChartManagerOutlineModel* outlineModel_ = nullptr;
    ChartManagerTableView* chartManagerOutlineView_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QRadioButton* nameFilterButtonCell_ = nullptr;
    QRadioButton* objectFilterButtonCell_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QPushButton* showAllButton_ = nullptr;
    QPushButton* hideAllButton_ = nullptr;
    QPushButton* scrollToButton_ = nullptr;
    bool woke_ = false;
};

} // namespace marlix
