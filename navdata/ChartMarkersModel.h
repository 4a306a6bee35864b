#pragma once
// The base of the marker lists (waypoints, track points, annotation points): an ordered list of
// markers it owns, a changed flag, the date of the last save, and the marker-list file in which
// all three lists are kept.
//
// The file is one XML property list whose root dictionary maps each marker's name to its entry
// (the marker's buildDictionary). Paths are resolved against Paths::libraryDir() (absolute ones
// stand, "~" expanded). Saving writes the file whole or not at all; the Preferences folder under
// the library is made on the first save. Loading appends the markers whose position lies
// strictly inside (-180, 180) x (-90, 90) and sorts the list when it kept one. A file that exists
// but cannot be read is copied aside as "<file>.unreadable" before anything may overwrite it.
//
// The windows that show a list are reached through ChartMarkerView and ChartMarkerTable; none
// of them is held. Main thread only; a background save copies the markers here and builds its
// entries and writes its file on the queue "Marker save".

#include "navdata/ChartMarker.h"
#include "navdata/UnreadableFiles.h"
#include "navdata/formats/ImportReport.h"
#include "platform/SaveReports.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

class QWidget;

namespace marlix {

class ChartMarkerTable;
class MarkerGrid;
class SerialQueue;
class ChartMarkerView;
class NSPositionFormatter;
class WaypointController;

class ChartMarkersModel {
public:
    using Markers = std::vector<std::shared_ptr<ChartMarker>>;
    static constexpr qsizetype kNotFound = -1;

    // How the file operations reach the file system; tests replace them (the suite runs as
    // root, for whom no folder is read-only).
    struct FileAccess {
        // True when a file may be written in `folder` (an existing folder).
        std::function<bool(const QString& folder)> folderWritable;
        // Writes `root` at `path` whole or not at all; on failure `failure` (when given) says why.
        std::function<bool(const QString& path, const QVariant& root, SaveFailure* failure)> write;
    };
    static FileAccess defaultFileAccess();

    ChartMarkersModel();
    virtual ~ChartMarkersModel();
    ChartMarkersModel(const ChartMarkersModel&) = delete;
    ChartMarkersModel& operator=(const ChartMarkersModel&) = delete;

    // ---- the list ----
    qsizetype count() const { return static_cast<qsizetype>(markers_.size()); }
    // Null markers are ignored. insert puts the marker first.
    void add(std::shared_ptr<ChartMarker> marker);
    void insert(std::shared_ptr<ChartMarker> marker);
    // Appends them all in list order as one change of the list (one revision); nulls are
    // skipped.
    void addAll(Markers markers);
    // Both act only on an index below count.
    void replace(qsizetype index, std::shared_ptr<ChartMarker> marker);
    void remove(qsizetype index);
    // Removes every marker `leaves` answers true for, in one pass (one revision); the others
    // keep their order. `leaves` is asked about each marker once, in list order.
    void removeIf(const std::function<bool(const ChartMarker&)>& leaves);
    virtual void removeAll();
    // The markers in list order (the list's objectEnumerator).
    const Markers& chartMarkerArray() const { return markers_; }
    // Null outside the list.
    std::shared_ptr<ChartMarker> chartMarker(qsizetype index) const;
    std::shared_ptr<ChartMarker> firstChartMarker() const;
    std::shared_ptr<ChartMarker> lastChartMarker() const;
    // kNotFound when the marker is not in the list.
    qsizetype indexOf(const ChartMarker* marker) const;
    // Counts the changes of the list's membership and order (add, insert, replace, remove,
    // sort); an index over the list is good while it is unchanged.
    quint64 revision() const { return revision_; }
    // Counts every change of the list and of its markers that marks it changed (revision
    // included): while it stands still, no marker was added, removed, renamed or moved.
    quint64 changeCount() const { return changes_ + revision_; }

    // The factory the loader fills each entry with; subclasses make their own kind.
    virtual std::shared_ptr<ChartMarker> newChartMarker() const;
    // Nothing here; subclasses sort with sort(less).
    virtual void sort();
    // Sorts in place (stable) when the list holds more than one marker.
    void sort(const std::function<bool(const ChartMarker&, const ChartMarker&)>& less);

    // Every marker's cached chart point is dropped (the chart picture was rebuilt).
    void resetPositionOnChart();

    // ---- changes ----
    // Sets the changed flag and the parent window's edited mark.
    void setChanged();
    bool changed() const { return changed_; }
    QDateTime lastSaveDate() const { return lastSaveDate_; }

    // ---- the windows (none is held) ----
    void setParentWindow(QWidget* window);
    void setupTableView(ChartMarkerTable* table) { table_ = table; }
    void setView(ChartMarkerView* view) { view_ = view; }
    ChartMarkerTable* tableView() const { return table_; }
    ChartMarkerView* chartView() const { return view_; }
    // True while a cell of the table is being edited.
    bool editing() const;
    // Has the table read the list again, unless a cell is being edited.
    virtual void reloadData();
    void scrollToChartMarker(const ChartMarker& marker);
    // A column's width under the setting "<identifier>ColumnWidth", when the table has it.
    void loadColumnWidth(const QString& identifier);
    void saveColumnWidth(const QString& identifier);

    // Formatters of the subclasses' tables (orientation 0 and 1).
    const NSPositionFormatter& latitudePositionFormatter() const { return *latitudeFormatter_; }
    const NSPositionFormatter& longitudePositionFormatter() const { return *longitudeFormatter_; }

    // ---- the marker-list file ----
    // Waits for the background saves first, so the file ends as this save writes it.
    bool saveChartMarkers(const QString& path);
    // The same save with the file written off the main thread (a long track costs the main
    // thread only a copy of its markers): `done` runs on the main thread with the outcome,
    // unless the list is gone by then; its file is written all the same. The list counts as
    // saved only when it did not change after the markers were copied. False at once (and
    // `done` not called) when the file may not be written.
    bool saveChartMarkersInBackground(const QString& path, std::function<void(bool)> done = {});
    // A background save is under way.
    bool saving() const { return savesUnderway_ > 0; }
    // Returns once every background save has written its file (serving the main queue).
    void finishSaves();
    bool loadChartMarkers(const QString& path);
    // What a read of a marker-list file gives, before any list takes it in.
    struct MarkersRead {
        QString file;          // the file read; empty when there is none at the path
        Markers markers;       // the entries kept, in the file's order
        bool damaged = false;  // unreadable or without a marker entry: to be kept aside
        QString why;           // what is wrong with a damaged file
        qsizetype leftOut = 0; // entries without a position in range, not kept
    };
    // Reads the file at `path` (resolved as loadChartMarkers does) into markers made by `make`,
    // touching no list or window: any thread may call it. A stop requested meanwhile is seen
    // within a few thousand values or markers: the read then gives no markers and counts the
    // file as sound (nothing is kept aside), as it was not read to its end.
    static MarkersRead readChartMarkers(const QString& path, const std::function<std::shared_ptr<ChartMarker>()>& make,
                                        std::stop_token stop = {});
    // Takes a read in as loadChartMarkers does (appended as one change of the list, then sorted;
    // a damaged file kept aside) and answers what loadChartMarkers answers. With `sorted`, the
    // read's markers are already in the list's order and an empty list takes them unsorted.
    bool takeChartMarkers(MarkersRead read, bool sorted = false);
    // The file's root dictionary for the `count` markers `at` reaches (names to entries); none
    // when a marker's name and entry do not pair up. Touches nothing but those markers, so it
    // may run on the save queue.
    static std::optional<QVariantMap> entriesOf(qsizetype count, const std::function<const ChartMarker&(qsizetype)>& at,
                                                const QString& file);
    // The file a path names: relative to the library folder, absolute as given, "~" expanded.
    // Empty for an empty path.
    static QString resolvedPath(const QString& path);
    // The file a save of `path` may write: its folder made when it is one of ours under the
    // library, writable, and no damaged file there left without a copy. Empty otherwise, with
    // the reason in `failure` (none for a damaged file without a copy: that is told apart).
    static QString savableFile(const QString& path, const FileAccess& access, UnreadableFiles& unreadable,
                               std::optional<SaveFailure>* failure = nullptr);
    // Why the last save of this list failed; none after one that worked. Every save's outcome
    // also goes to SaveReports (a failure is said to the user once per cause, unless the
    // window that asked for the save says it itself: SaveReports::toldByCaller).
    const std::optional<SaveFailure>& lastSaveFailure() const { return lastSaveFailure_; }
    void setFileAccess(FileAccess access) { access_ = std::move(access); }

    // ---- import and export ----
    // Through the readers and writers of navdata/formats, one object per call. Imports deliver
    // waypoints through the delegate (null: none), routes to the route list and track points to
    // the track list; true when the whole file was read (importError() says what was wrong
    // otherwise). Exports write whole or not at all.
    virtual bool csvImportWaypoints(const QString& path, WaypointController* delegate);
    virtual bool csvImportTracks(const QString& path, const QColor& color);
    // An invalid colour means black.
    virtual bool gpxImport(const QString& path, const QColor& color, WaypointController* delegate);
    virtual bool kmlImport(const QString& path, WaypointController* delegate);
    virtual bool csvExportWaypoints(const QString& path);
    virtual bool csvExportTracks(const QString& path);
    virtual bool gpxExportWaypoints(const QString& path);
    virtual bool gpxExportTracks(const QString& path);
    virtual bool kmlExportWaypoints(const QString& path);
    virtual bool kmlExportTracks(const QString& path);
    // Why the last import of this list answered false; empty after a good one.
    const QString& importError() const { return importError_; }
    // What the last import of this list took in and refused.
    const formats::ImportReport& importReport() const { return importReport_; }
    // What the user is told, once, in a window, when an import of `path` answered false: the
    // import is incomplete, and why (`error`, an import's importError(): entity expansion,
    // a size cap, an unreadable file).
    static QString importRefusedMessage(const QString& path, const QString& error);

    // The markers filed by position (null unless the list files them, fileByPosition): every
    // member is in it, at its present position, and has its place in list order.
    const MarkerGrid* grid() const { return grid_.get(); }

protected:
    // From now on the list files its markers by position and numbers them in list order.
    void fileByPosition();

    // A change of the list's membership or order that moves or drops an index into it, told to
    // a subclass that keeps such indexes (the waypoints' search-match list) right after it is
    // made. Appends move no index and are not told.
    enum class ListChange {
        inserted, // at `index` (always 0)
        replaced, // the marker at `index` is another one
        removed,  // the marker at `index` left; those after it moved up one
        cleared,  // every marker left
        reordered, // `order[newIndex]` is each marker's former index
        thinned    // only the markers at `order[newIndex]` (former indexes, rising) stayed; `index`
                   // is the former count
    };
    virtual void listChanged(ListChange change, qsizetype index, const std::vector<qsizetype>* order);

    // What a save off the main thread takes of the markers on the main thread: a job that makes
    // the file's root dictionary from what it took, on the save queue (the file's path is its
    // argument, for the log). By default a copy of each marker of its own kind; a list of one
    // kind takes its markers' values in one block.
    using EntriesJob = std::function<std::optional<QVariantMap>(const QString& file)>;
    virtual EntriesJob entriesForSave() const;

private:
    // A save's outcome: kept for lastSaveFailure and reported to SaveReports.
    void noteSaveFailure(const SaveFailure& failure);
    void noteSaved(const QString& file);
    // After a good write of the entries taken at change count `changes`.
    void markSaved(quint64 changes);

    // Every marker numbered in list order again (fileByPosition), after a sort.
    void renumber();

    Markers markers_;
    std::unique_ptr<MarkerGrid> grid_;
    // The orders given to the first and the last marker (fileByPosition).
    qint64 firstOrder_ = 0;
    qint64 lastOrder_ = 0;
    QPointer<QWidget> parentWindow_;
    ChartMarkerTable* table_ = nullptr;
    ChartMarkerView* view_ = nullptr;
    std::unique_ptr<NSPositionFormatter> latitudeFormatter_;
    std::unique_ptr<NSPositionFormatter> longitudeFormatter_;
    bool changed_ = false;
    quint64 revision_ = 0;
    quint64 changes_ = 0; // every setChanged() and list change
    int savesUnderway_ = 0;
    std::unique_ptr<SerialQueue> saveQueue_;
    // Dropped with the list: a background save's report finds it gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    QDateTime lastSaveDate_;
    std::optional<SaveFailure> lastSaveFailure_;
    FileAccess access_;
    UnreadableFiles unreadable_;
    QString importError_;
    formats::ImportReport importReport_;
};

} // namespace marlix
