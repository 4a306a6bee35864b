#pragma once
// The waypoint window; it owns the active goto. Made, it reads the waypoints file
// ("Preferences/MarlixWaypoints.plist") into the shared list, rebuilds the groups from it and
// then reads the routes file ("Preferences/MarlixRoutes.plist") into the shared route list.
// Created and woken by the main interface (MainInterface); lives for the whole run.
//
// The window: the waypoints table (the shared list's match list) beside the groups table, a
// search field and the buttons; with the Waypoints menu it offers open, show, new, delete, hide,
// goto, save, import, the three exports, transfer, scroll-to, adding and removing groups and the
// position entry. Settings: "waypointVisible", "waypointMiniaturized", "selectedGroup" and
// "<column>ColumnWidth" for the seven columns that are not position-edit buttons.
// A burst of creations (a file or a GPS unit delivering thousands of waypoints) does not
// reload, raise and select once per waypoint: the window's part of each creation waits for the
// event loop to idle and runs once, for the last waypoint, with the outcome a one-by-one run
// would have left; names are looked up through an index for as long as the burst lasts.
//
// The two files are read off the main thread (the shared list's loadInBackground, the route
// list's readAlong); the window shows them, and selects the group the settings name, once they
// are in. Everything that creates a waypoint takes the read in first.
//
// The active goto: at most one waypoint the vessel navigates to, where that navigation started,
// and the own ship's position, course and speed. A goto is the user's (the window, the chart),
// the route controller's, or taken from an outside navigator's sentences ("from GPS"), which
// the user's goto cannot replace. Every fix runs the two alarms, arrival and cross-track: each
// is the check mark of its menu item, fires once (beep and voice with the audible-alarms
// preference, a sheet on the chart window with the visual one, which brings a chart window put
// away back first) and switches itself off. The checks run whenever a goto is active, whether
// the chart window shows, is put away or is covered.
//
// Every waypoint that is created goes through createWaypoint (the user, the chart, route
// building) or createWaypointFromGPS (receivers, AIS targets, GPS units, files), which merges
// by name.
//
// Main thread only, except runsOwnGoto(), which any thread may ask.

#include "core/NoPosition.h"
#include "core/WindowController.h"
#include "navdata/WaypointsModel.h"
#include "navinput/devices/GPSTransfer.h"
#include "platform/ObserverToken.h"

#include <QHash>

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QImage;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace marlix {

class Group;
class Preferences;
class Waypoint;

class WaypointController : public WindowController, public GPSTransferDelegate {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.marlix.Marlix.Waypoints")
    // The goto and the nearest waypoint as text, for scripting ("/waypoints").
    Q_PROPERTY(bool hasActiveWaypoint READ hasActiveWaypoint)
    Q_PROPERTY(QString activeWaypointName READ activeWaypointName)
    Q_PROPERTY(QString activeWaypointDistance READ activeWaypointDistance)
    Q_PROPERTY(QString activeWaypointBearing READ activeWaypointBearing)
    Q_PROPERTY(QString activeWaypointVelocity READ activeWaypointVelocity)
    Q_PROPERTY(QString activeWaypointCrossTrack READ activeWaypointCrossTrack)
    Q_PROPERTY(QString activeWaypointTimeToGo READ activeWaypointTimeToGo)
    Q_PROPERTY(QString closestWaypointName READ closestWaypointName)
    Q_PROPERTY(QString closestWaypointDistance READ closestWaypointDistance)
    Q_PROPERTY(QString closestWaypointBearing READ closestWaypointBearing)
public:
    // `list` is the shared list unless a test hands its own (not owned; it outlives this).
    explicit WaypointController(QObject* parent = nullptr, WaypointsModel* list = nullptr);
    ~WaypointController() override;

    // The dialogs the window opens, replaceable by tests; each answers an empty text when the
    // user cancels.
    struct Panels {
        // A save panel: title, prompt, proposed name, required extension.
        std::function<QString(const QString& title, const QString& prompt, const QString& name,
                              const QString& extension)>
            save;
        // An open panel for one file (no folders): title, prompt.
        std::function<QString(const QString& title, const QString& prompt)> open;
    };
    // The GPS settings a transfer depends on: whether a serial port is available and the
    // receiver type (0 Garmin, 1 Magellan, 2 SiRF, 3 Furuno, 4 other NMEA, 5 network only).
    struct GPSSettings {
        std::function<bool()> canConnect;
        std::function<unsigned()> type;
    };

    // Observes the light; hands the list the Save button, an empty search, the window and the
    // waypoints table, and the groups their table; clears the goto, its flag, the own ship's and
    // the start position; update; Save off, Add on; loadSettings.
    void awakeFromNib() override;
    void loadSettings() override;
    void saveSettings() override;
    // Asleep, fixes are ignored, so that a goto survives the GPS closing its port for the
    // sleep; only when the GPS reconnects on waking (connect at start-up).
    void applicationWillSleep(const Notification& notification) override;
    void applicationWillWake(const Notification& notification) override;
    bool sleeping() const { return sleeping_; }

    // ---- outlets ----
    // Approach and cross-track distances, alarm kinds, connect at start-up, variation; not
    // owned. Without them no alarm is raised and distances are 0.
    void setPreferences(Preferences* preferences) { preferences_ = preferences; }
    // The chart window: where alarm sheets open, whether it is visible (for the menu items and
    // the Goto button) and its centre (degrees; missing when it has none).
    struct ChartWindow {
        QPointer<QWidget> window;
        std::function<bool()> isVisible;
        std::function<QPointF()> centerPointOnGPS;
    };
    void setChartWindow(ChartWindow chartWindow) { chartWindow_ = std::move(chartWindow); }
    WaypointsModel* list() const { return list_; }
    void setPanels(Panels panels) { panels_ = std::move(panels); }
    void setGPSSettings(GPSSettings settings) { gpsSettings_ = std::move(settings); }
    // The position entry for a waypoint's latitude (0) or longitude (1), run until the user
    // closes it (PositionInputController::setWaypoint, then open); without one nothing opens.
    void setPositionEntry(std::function<void(const std::shared_ptr<Waypoint>&, int)> entry)
    {
        positionEntry_ = std::move(entry);
    }

    // ---- the window ----
    QWidget* waypointWindow() const { return waypointWindow_; }
    QTableView* waypointTableView() const { return waypointTableView_; }
    QTableView* groupTableView() const { return groupTableView_; }
    QLineEdit* waypointSearchField() const { return waypointSearchField_; }
    QPushButton* newButton() const { return newButton_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    QPushButton* hideButton() const { return hideButton_; }
    QPushButton* gotoButton() const { return gotoButton_; }
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* scrollToButton() const { return scrollToButton_; }
    QPushButton* addButton() const { return addButton_; }
    QPushButton* removeButton() const { return removeButton_; }

    // ---- the menu items (owned; placed in the menus by the main interface) ----
    // Checkable: their check marks are the show-waypoints switch and the two alarm switches.
    QAction* waypointsShowMenuItem() const { return waypointsShowMenuItem_; }
    QAction* waypointsArrivalAlarmMenuItem() const { return waypointsArrivalAlarmMenuItem_; }
    QAction* waypointsCrossTrackMenuItem() const { return waypointsCrossTrackMenuItem_; }
    QAction* waypointsOpenMenuItem() const { return waypointsOpenMenuItem_; }
    QAction* waypointsSaveMenuItem() const { return waypointsSaveMenuItem_; }
    QAction* waypointsImportMenuItem() const { return waypointsImportMenuItem_; }
    QAction* waypointsExportMenuItem() const { return waypointsExportMenuItem_; }
    QAction* waypointsExportGoogleEarthMenuItem() const { return waypointsExportGoogleEarthMenuItem_; }
    QAction* waypointsExportGPXMenuItem() const { return waypointsExportGPXMenuItem_; }
    QAction* waypointsTransferMenuItem() const { return waypointsTransferMenuItem_; }
    // Open: no cell of the waypoints table is being edited. Show: the chart window is visible.
    // Save: the list changed. The alarms: the chart window is visible, the own ship's position
    // is known and a goto is active. The exports: the table lists a waypoint. Transfer: a port
    // is available and the receiver is a Garmin, Magellan, Furuno or other NMEA one. Any other
    // item: enabled.
    bool validateMenuItem(const QAction* item) const;

    // ---- the own ship (the chart window hands on every value) ----
    // A fix: nothing while asleep or for the position already held; a missing position ends
    // the goto; then the buttons, the arrival check and the cross-track check.
    void plotPosition(const QPointF& position);
    void setSog(float knots) { sog_ = knots; }
    void setCog(float degrees) { cog_ = degrees; }
    QPointF positionOnGPS() const { return positionOnGPSPoint_; }
    float sog() const { return sog_; }
    float cog() const { return cog_; }

    // ---- the goto ----
    // The active goto, or null.
    virtual std::shared_ptr<Waypoint> gotoWaypoint() const { return gotoWaypoint_; }
    bool gotoWaypointFromGPS() const { return gotoWaypointFromGPS_; }
    QPointF startPositionOnGPS() const { return startPositionOnGPSPoint_; }
    void clearStartPositionOnGPS() { startPositionOnGPSPoint_ = noPosition<QPointF>(); }
    // True while a goto of our own (not taken from the receiver) is active. Any thread.
    bool runsOwnGoto() const { return runsOwnGoto_.load(); }
    // The chart window's centre; missing when there is none.
    QPointF centerPointOnGPS() const;

    // The user's goto to the selected waypoint: nothing during a goto from GPS; an active goto
    // is cancelled first, so a goto to the goto waypoint restarts it from here.
    void onWaypointGoto();
    // The route controller's goto: nothing while a goto is active. From `start`, or from here
    // when it is missing. Always true.
    bool gotoRouteWaypoint(const std::shared_ptr<Waypoint>& waypoint, const QPointF& start);
    // Ends the active goto: alarms off, the cross-track line and the overlay redrawn.
    void cancelWaypoint();
    // cancelWaypoint for a goto taken from the receiver; never a user's goto.
    void cancelWaypointFromGPS();

    // ---- the alarms ----
    bool waypointArrivalAlarm() const;
    bool crossTrackAlarm() const;
    // Switching on is ignored without a position. The arrival switch redraws the goto
    // waypoint (its approach circle follows it).
    void setWaypointArrivalAlarm(bool on);
    void setCrossTrackAlarm(bool on);
    // Menu actions: the opposite of the check mark the item had.
    void onWaypointArrivalAlarm(bool wasChecked) { setWaypointArrivalAlarm(!wasChecked); }
    void onWaypointCrossTrackAlarm(bool wasChecked) { setCrossTrackAlarm(!wasChecked); }
    void checkWaypointArrivalAlarm();
    void checkCrossTrackAlarm();
    // Within the approach distance of the goto waypoint, or its bearing has turned 90 degrees
    // or more since the start (passed abeam). Equal counts.
    bool waypointArrival() const;
    // The approach distance the arrival test uses (nautical miles).
    float approachDistance() const;
    // |cross-track| from the start-to-waypoint line at least the preference. Equal counts.
    bool crossTrack() const;
    void showWaypointArrivalAlarm();
    void showCrossTrackAlarm();

    // ---- the show-waypoints switch ----
    virtual bool showWaypoints() const;
    // Toggles it and redraws the overlay.
    void onWaypointShow();

    // ---- figures ----
    // Distance, bearing and, with course and speed known (not -1000), time to go from here into
    // every waypoint with a position; nothing without a position or waypoints.
    // The figures live in the waypoints, so this is const to the goto.
    void fromWaypoints(float cog, float sog) const;
    bool hasActiveWaypoint() const { return gotoWaypoint_ != nullptr; }
    // Empty when there is no goto or a value they need is missing.
    QString activeWaypointName() const;
    QString activeWaypointDistance() const;
    QString activeWaypointBearing() const;
    QString activeWaypointVelocity() const;
    QString activeWaypointCrossTrack() const;
    QString activeWaypointTimeToGo() const;
    // The nearest waypoint of the whole list (hidden ones too); empty without waypoints.
    QString closestWaypointName() const;
    QString closestWaypointDistance() const;
    QString closestWaypointBearing() const;

    // ---- creating waypoints ----
    // No name: a unique one (an empty text is kept as it is). The position: `position` when
    // known, else the chart's centre, else 0, 0. A non-empty description. At the top with
    // `insert`, else at the end; put into a group by `rule`. Null when none could be made
    // ("NSFailCreateWaypoint").
    std::shared_ptr<Waypoint> createWaypoint(const std::optional<QString>& name, const QPointF& position,
        const QString& description, bool insert, WaypointsModel::AssignRule rule);
    // The waypoint of that name moved there (an unmoved one, compared as stored, is left
    // entirely alone), or a new one appended in the import group; with `makeGoto` it becomes
    // the goto from GPS.
    std::shared_ptr<Waypoint> createWaypointFromGPS(const QString& name, const QPointF& position,
        const QString& description, bool makeGoto) override;
    // What the creations and moves of a file taken in at once (formats) leave for the window,
    // as createWaypointFromGPS leaves it for a burst: with `lastCreated` (null: none was
    // created) the window comes forward and selects it once the event loop idles and the
    // waypoints are shown; a `moved` waypoint has the table read again.
    void tookIn(const std::shared_ptr<Waypoint>& lastCreated, bool moved);
    // GPS units are sent the waypoints the list shows (its match list).
    qsizetype transferWaypointCount() const override;
    std::shared_ptr<Waypoint> transferWaypoint(qsizetype index) const override { return list_->waypointMatch(index); }

    // ---- the window's operations ----
    // With `activate` the window becomes key and comes to the front; without, it comes to the
    // front unless it is minimized, in which case nothing happens at all. Then the table is
    // reloaded.
    virtual void openWaypoints(bool activate);
    // Empties the search field, rebuilds the match list for no text and reloads the table.
    virtual void clearSearch();
    // Selects the waypoint's row and scrolls to it; a waypoint the table does not list selects
    // the groups table's row 0 (which clears the search) and is looked up again.
    virtual void selectWaypoint(const std::shared_ptr<Waypoint>& waypoint);
    // The waypoint of the selected row (the current one when several are), or null.
    virtual std::shared_ptr<Waypoint> selected() const;
    // The selected waypoints in row order; `first` and `last` are set only when a row is.
    std::vector<std::shared_ptr<Waypoint>> selected(qsizetype* first, qsizetype* last) const;
    // Brings the buttons up to date with the selection and the goto.
    virtual void update();
    // Selects a user group's row and scrolls to it; the all-waypoints group and groups not in
    // the list change nothing.
    void selectGroup(const Group* group);
    // selectGroup for the group named with the text of "NSImported".
    void selectImportedGroup();
    // Clears the search and selects the waypoint.
    void updateWaypoint(const std::shared_ptr<Waypoint>& waypoint);
    // GPX by content, KML or KMZ by extension, anything else as CSV; delivered through
    // createWaypointFromGPS. True when the whole file was read.
    bool importWaypoints(const QString& path);
    // By extension (GPX, KML/KMZ, CSV, any case) the waypoints the table lists; false for
    // any other extension or a failed write.
    bool exportWaypoints(const QString& path);
    // The position entry for the waypoint's latitude (0) or longitude (1); then the selected
    // route's cached chart path is dropped and the table reloaded.
    void editWaypointPosition(const std::shared_ptr<Waypoint>& waypoint, int coordinate);
    // "lightNotification": the tables and the search field in day, dusk or night colours.
    void light(const Notification& notification);
    // Runs the window's part of the creations made since the event loop last idled (reload,
    // raise, clear the search, select the last one) and ends the burst's name index. Runs by
    // itself when idle; every action of the window runs it first.
    void flushPending();

    // ---- actions ----
    void onWaypointOpen();
    void onWaypointImport();
    // CSV, KML or GPX by the item (CSV for any other sender).
    void onWaypointExport(const QAction* item);
    void onWaypointTransfer();
    void onWaypointDelete();
    void onWaypointHide();
    void onWaypointNew();
    void onWaypointSave();
    void onWaypointAddGroup();
    void onWaypointRemoveGroup();
    void onWaypointScrollTo();

Q_SIGNALS:
    // The waypoint transfer panel (app/GPSTransferController) opens on this request, with this
    // controller its delegate: it sends the match list and delivers through createWaypointFromGPS.
    void transferRequested();
    // The goto was set, replaced or cancelled (emitted after the change, on the main thread),
    // so a copy of it kept for another thread can be taken afresh at once.
    void gotoChanged();

protected:
    // Closing or minimizing the window abandons any cell editing first.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A refused action's beep.
    virtual void beep();
    // The audible alarm: a beep, then the key's text spoken.
    virtual void soundAlarm(const QString& key);
    // The visual alarm: the chart window becomes key and shows a sheet with one "NSOK" button.
    virtual void showAlarmSheet(const QString& key, const QString& informative, const QImage& icon);

private:
    void buildWindow();
    void buildMenuItems();
    bool chartWindowVisible() const;
    // The waypoints table's and the groups table's selection changes.
    void waypointSelectionChanged();
    void groupSelectionChanged();
    // Whether the selection of the table may move (the waypoint a row leaves gets a name).
    bool waypointSelectionShouldChange();
    bool groupSelectionShouldChange() const;
    // Whether a cell of the waypoint's row may start editing: never the goto waypoint's (a beep).
    bool waypointShouldEdit(const std::shared_ptr<Waypoint>& waypoint);
    // Selects one row (programmatic: the vetoes do not apply) and scrolls to it.
    void selectWaypointRow(qsizetype row);
    void selectGroupRow(qsizetype row);
    // Abandons an open editor in both tables.
    void abandonEditing();
    // The search text changed.
    void searchChanged();
    bool canTransfer() const;
    // The saved waypoints (and routes) are in the lists.
    void savedWaypointsRead();
    // importWaypoints without the window's part (flushPending).
    bool importFile(const QString& path);
    // The waypoint of that name, through the burst's index (made on first use).
    std::shared_ptr<Waypoint> waypointNamed(const QString& name);
    void schedulePending();
    std::shared_ptr<Waypoint> selectedRow() const;
    // The goto from GPS, after the waypoint was found or made.
    void gotoWaypointFromGPS(const std::shared_ptr<Waypoint>& waypoint);
    void setGoto(const std::shared_ptr<Waypoint>& waypoint, bool fromGPS);
    // The chart's views and gotoChanged's listeners.
    void tellGotoChanged();
    float variation() const;

    WaypointsModel* list_;
    Preferences* preferences_ = nullptr;
    ChartWindow chartWindow_;
    QAction* waypointsShowMenuItem_;
    QAction* waypointsArrivalAlarmMenuItem_;
    QAction* waypointsCrossTrackMenuItem_;
    QAction* waypointsOpenMenuItem_ = nullptr;
    QAction* waypointsSaveMenuItem_ = nullptr;
    QAction* waypointsImportMenuItem_ = nullptr;
    QAction* waypointsExportMenuItem_ = nullptr;
    QAction* waypointsExportGoogleEarthMenuItem_ = nullptr;
    QAction* waypointsExportGPXMenuItem_ = nullptr;
    QAction* waypointsTransferMenuItem_ = nullptr;
    QPointer<QWidget> waypointWindow_;
    QTableView* waypointTableView_ = nullptr;
    QTableView* groupTableView_ = nullptr;
    QLineEdit* waypointSearchField_ = nullptr;
    QPushButton* newButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* hideButton_ = nullptr;
    QPushButton* gotoButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* scrollToButton_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    Panels panels_;
    GPSSettings gpsSettings_;
    std::function<void(const std::shared_ptr<Waypoint>&, int)> positionEntry_;
    ObserverToken lightObserver_;
    bool awake_ = false;
    // The group the settings name is selected once the saved waypoints (and groups) are in.
    bool groupAfterRead_ = false;
    // Set while the controller itself moves a selection (the vetoes are the user's).
    bool selecting_ = false;
    // The burst: what the window still has to do, and the name index.
    bool pendingScheduled_ = false;
    bool pendingReload_ = false;
    bool pendingOpen_ = false;
    std::weak_ptr<Waypoint> pendingSelect_;
    std::unique_ptr<QHash<QString, std::weak_ptr<Waypoint>>> nameIndex_;
    // The list's revision the index reflects.
    quint64 nameIndexRevision_ = 0;

    std::shared_ptr<Waypoint> gotoWaypoint_;
    bool gotoWaypointFromGPS_ = false;
    std::atomic<bool> runsOwnGoto_{false};
    QPointF positionOnGPSPoint_ = noPosition<QPointF>();
    QPointF startPositionOnGPSPoint_ = noPosition<QPointF>();
    float sog_ = 0.0f;
    float cog_ = 0.0f;
    bool sleeping_ = false;
    std::weak_ptr<Waypoint> selected_;
};

} // namespace marlix
