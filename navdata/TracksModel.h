#pragma once
// The one recorded track of the application: a list of at most 50000 track points (Track) in
// date order, shared by capture, transfers, the importers, the chart overlay and the tracks
// window, and kept in the track file (by default "Preferences/MarlixTracks.plist") through the
// marker-list file of the base.
//
// Segments are not stored: a point starts one when it is the first, when it follows its
// predecessor by more than the segment interval plus 30 s (while that interval is below
// 10800 s) or when its colour differs from its predecessor's (isStart). Everything that draws,
// exports or sums the list uses that one test; walk by index (isStartAt) in loops, as a lookup
// by identity costs a search of the list.
//
// The list is the tracks table's data source (tableModel()): thirteen columns, the last six
// (the instruments) shown only on request; only the note is editable; dragging rows out
// writes the whole list as "tracks.gpx" in the private temporary folder.
// Main thread only.

#include "navdata/ChartMarkersModel.h"
#include "navdata/ReadUnderWay.h"
#include "navdata/Track.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QTableView;

namespace marlix {

class NSAwaFormatter;
class NSAwsFormatter;
class NSCogFormatter;
class NSDptFormatter;
class NSSogFormatter;
class NSTmpFormatter;
class TracksTableModel;

class TracksModel : public QObject, public ChartMarkersModel {
    Q_OBJECT
public:
    static constexpr qsizetype kMaximumCount = 50000;
    static constexpr double kDefaultStartTrackInterval = 900.0;

    // The shared instance, made on first use and kept for the whole run.
    static TracksModel* tracks();
    // The track file, relative to the library folder.
    static QString defaultPath() { return QStringLiteral("Preferences/MarlixTracks.plist"); }

    TracksModel();
    ~TracksModel() override;

    // ---- the list ----
    // Appends a point (interval in whole seconds; 0 for transfers and importers). With an
    // interval above 0 a point less than that after the last point is refused unless addNext
    // was set; with 0 a point whose date equals a listed point's replaces the first such point
    // in place. Both answer false. Otherwise appends, drops the oldest beyond 50000, clears
    // addNext, marks the list changed for the point when the interval is not 0 and answers true.
    bool add(std::shared_ptr<Track> point, unsigned interval);
    // The next add appends without the interval test.
    void addNext() { addNext_ = true; }
    bool addNextPending() const { return addNext_; }
    // Ignored past the end. With `notify` the list is first marked changed for that point.
    void remove(qsizetype index, bool notify);
    // Removes every point, reloads the table and marks the list changed (nothing when empty).
    void removeAll() override;

    // Null past the end or for a point not in the list.
    std::shared_ptr<Track> track(qsizetype index) const;
    std::shared_ptr<Track> firstTrack() const { return track(0); }
    std::shared_ptr<Track> lastTrack() const { return track(count() - 1); }
    std::shared_ptr<Track> previousTrack(const Track* point) const;
    std::shared_ptr<Track> nextTrack(const Track* point) const;
    // The index of a point of the list: the neighbours of the last index found and the list's
    // ends are tried first (a walk in either direction), then an index cache rebuilt when it
    // misses; kNotFound when it is not in the list.
    qsizetype indexOfTrack(const Track* point) const;

    // Whether a point of the list carries this name (its key in the track file).
    bool hasPointNamed(const QString& name) const;

    // Segment starts: by index (false past the end) and by identity (false for a point not
    // in the list).
    bool isStartAt(qsizetype index) const;
    bool isStart(const Track* point) const;
    double startTrackInterval() const { return startTrackInterval_; }
    void setStartTrackInterval(double seconds) { startTrackInterval_ = seconds; }

    // Date order (stable; a point without a date counts as the earliest), then a missing COG
    // is the bearing to the next point and a missing SOG the distance over the time to it,
    // both only between known positions; SOG only when both points have distinct dates.
    void sort() override;

    // ---- the track file ----
    // Both keep the file's points: save() first takes in a background read under way
    // (finishReading); saveInBackground() answers at once and, while a read is under way, is
    // started when the read is taken in (in the order asked; `done` then says false when it could
    // not be started). After a read that was stopped (the quit path), a save of that file reads
    // it in first, on the calling thread: it is never replaced by the points captured meanwhile
    // alone.
    bool save(const QString& path);
    bool saveInBackground(const QString& path, std::function<void(bool)> done);
    bool load(const QString& path) { return loadChartMarkers(path); }
    // The same load with the file read, and its points sorted, on the thread "Track read": the
    // main thread only takes them in, in one step (appended to what the list holds by then and
    // sorted with it). `done` then runs on the main thread with load()'s answer, unless the list
    // is gone. A removeAll while the read runs drops what it reads. False at once (and `done`
    // never called) when there is no file at the path or another read is under way.
    bool loadInBackground(const QString& path, std::function<void(bool)> done = {});
    // A background read is under way (not yet taken in).
    bool reading() const { return reading_.active(); }
    // Returns once a background read has been taken in (serving the main queue), so a save
    // that follows writes the file's points too. The read asks its stop every few thousand
    // values: a quit that stops it waits a fraction of a second.
    void finishReading();
    // Asks a read under way to stop, as the quit path does through the thread registry.
    void stopReading();
    // Runs `then` once a background read under way has been taken in (at once when none is),
    // in the order asked. Dropped when the read is stopped or the list goes first.
    void whenRead(std::function<void()> then);
    // Work is waiting for the read (whenRead, saveInBackground).
    bool waitingForRead() const { return reading_.hasWaiting() || !pendingSaves_.empty(); }
    std::shared_ptr<ChartMarker> newChartMarker() const override;

protected:
    // The points' values in one block (their texts shared, not copied): a 50,000-point track
    // costs the main thread one allocation and a copy of plain values.
    EntriesJob entriesForSave() const override;

public:

    // The base's importers, then sort when they answered true.
    bool gpxImport(const QString& path, const QColor& color, WaypointController* delegate) override;
    bool kmlImport(const QString& path, WaypointController* delegate) override;

    // ---- changes and the chart ----
    // Marks the list changed, asks the chart view to rebuild its track paths and to redraw the
    // point's area (null: the whole track layer).
    void setChanged(const Track* point);
    void buildTrackPaths();
    void setNeedsDisplayForTrack(const Track* point);
    // Has the table (and the signal's listeners) read the list again, unless a cell is edited.
    void reloadData() override;

    // ---- the table ----
    // The COG column shows courses with this variation (the heading column does not).
    void setCompassVariation(float degrees);
    // The heading column shows magnetic or true.
    void setMagnetic(bool magnetic);
    TracksTableModel* tableModel() const { return table_; }
    // Gives the table its model, the seven first columns with their widths and drag-out, and
    // hands the base a view of it; the table is not held.
    void setupTableView(QTableView* table);
    // Shows or hides the six instrument columns on `table`.
    void setTableViewTrackInstruments(QTableView* table, bool on);

    const NSCogFormatter& cogFormatter() const { return *cogFormatter_; }
    const NSCogFormatter& headingFormatter() const { return *headingFormatter_; }
    const NSSogFormatter& sogFormatter() const { return *sogFormatter_; }
    const NSSogFormatter& speedFormatter() const { return *speedFormatter_; }
    const NSDptFormatter& dptFormatter() const { return *dptFormatter_; }
    const NSTmpFormatter& tmpFormatter() const { return *tmpFormatter_; }
    const NSAwaFormatter& awaFormatter() const { return *awaFormatter_; }
    const NSAwsFormatter& awsFormatter() const { return *awsFormatter_; }

Q_SIGNALS:
    // The list's table is to be read again.
    void dataReloaded();

private:
    std::unique_ptr<NSCogFormatter> cogFormatter_;
    std::unique_ptr<NSSogFormatter> sogFormatter_;
    std::unique_ptr<NSCogFormatter> headingFormatter_;
    std::unique_ptr<NSSogFormatter> speedFormatter_;
    std::unique_ptr<NSDptFormatter> dptFormatter_;
    std::unique_ptr<NSTmpFormatter> tmpFormatter_;
    std::unique_ptr<NSAwaFormatter> awaFormatter_;
    std::unique_ptr<NSAwsFormatter> awsFormatter_;
    // Date order, then the missing courses and speeds filled in (what sort() does), on any
    // vector of track points.
    static void sortPoints(Markers& points);

    bool addNext_ = false;
    double startTrackInterval_ = kDefaultStartTrackInterval;
    // The background read under way, and whether a removeAll dropped it.
    ReadUnderWay reading_;
    bool readDropped_ = false;
    // Background saves asked for while the read runs, started once it is taken in.
    struct PendingSave {
        QString path;
        std::function<void(bool)> done;
    };
    std::vector<PendingSave> pendingSaves_;
    void startPendingSaves();
    // The file of the read under way; the file of a read that was stopped, until a save of it
    // (which reads it in first) or a read of it.
    QString readPath_;
    QString unread_;
    void readUnread(const QString& savePath);
    // Dropped with the list: a read's report finds it gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    TracksTableModel* table_;
    std::unique_ptr<ChartMarkerTable> tableAdaptor_;
    mutable QHash<const Track*, qsizetype> indexCache_;
    mutable qsizetype lastFound_ = -2;
};

} // namespace marlix
