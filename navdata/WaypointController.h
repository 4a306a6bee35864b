#pragma once
// The waypoint window; it owns the active goto. Made, it loads the waypoints file
// ("Preferences/MarlixWaypoints.plist") into the shared list, rebuilds the groups from it and
// then loads the routes file ("Preferences/MarlixRoutes.plist") into the shared route list.
// stand-in: filled by the waypoints window; until then it has no window and no settings of its own,
// and the defaults of WindowController answer for it.
// Created and woken by the main interface (MainInterface); lives for the whole run.
//
// The active goto: at most one waypoint the vessel navigates to, where that navigation started,
// and the own ship's position, course and speed. A goto is the user's (the window, the chart),
// the route controller's, or taken from an outside navigator's sentences ("from GPS"), which
// the user's goto cannot replace. Every fix runs the two alarms, arrival and cross-track: each
// is the check mark of its menu item, fires once (beep and voice with the audible-alarms
// preference, a sheet on the chart window with the visual one) and switches itself off. The
// checks run only while the chart window is visible.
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

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QImage;
class QWidget;

namespace marlix {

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

    // Clears the goto, its flag, the own ship's and the start position.
    void awakeFromNib() override;
    // Asleep, fixes are ignored, so that a goto survives the GPS closing its port for the
    // sleep; only when the GPS reconnects on waking (connect at start-up).
    void applicationWillSleep(const Notification& notification) override;
    void applicationWillWake(const Notification& notification) override;
    bool sleeping() const { return sleeping_; }

    // ---- outlets ----
    // Approach and cross-track distances, alarm kinds, connect at start-up, variation; not
    // owned. Without them no alarm is raised and distances are 0.
    void setPreferences(Preferences* preferences) { preferences_ = preferences; }
    // The chart window: where alarm sheets open, whether it is visible (the alarms are checked
    // only then) and its centre (degrees; missing when it has none).
    struct ChartWindow {
        QPointer<QWidget> window;
        std::function<bool()> isVisible;
        std::function<QPointF()> centerPointOnGPS;
    };
    void setChartWindow(ChartWindow chartWindow) { chartWindow_ = std::move(chartWindow); }
    WaypointsModel* list() const { return list_; }

    // ---- the menu items (owned; placed in the menus by the main interface) ----
    // Checkable: their check marks are the show-waypoints switch and the two alarm switches.
    QAction* waypointsShowMenuItem() const { return waypointsShowMenuItem_; }
    QAction* waypointsArrivalAlarmMenuItem() const { return waypointsArrivalAlarmMenuItem_; }
    QAction* waypointsCrossTrackMenuItem() const { return waypointsCrossTrackMenuItem_; }
    // Show: the chart window is visible. The alarms: it is visible, the own ship's position
    // is known and a goto is active. Any other item: enabled.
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
    // GPS units are sent the waypoints the list shows (its match list).
    qsizetype transferWaypointCount() const override { return list_->countMatch(); }
    std::shared_ptr<Waypoint> transferWaypoint(qsizetype index) const override { return list_->waypointMatch(index); }

    // ---- the window (stand-in: filled by the waypoints window; these keep only the selection) ----
    virtual void openWaypoints(bool activate) { (void)activate; }
    virtual void clearSearch() {}
    virtual void selectWaypoint(const std::shared_ptr<Waypoint>& waypoint) { selected_ = waypoint; }
    virtual std::shared_ptr<Waypoint> selected() const { return selected_.lock(); }
    // Brings the buttons up to date with the selection and the goto.
    virtual void update() {}

protected:
    // The audible alarm: a beep, then the key's text spoken.
    virtual void soundAlarm(const QString& key);
    // The visual alarm: the chart window becomes key and shows a sheet with one "NSOK" button.
    virtual void showAlarmSheet(const QString& key, const QString& informative, const QImage& icon);

private:
    bool chartWindowVisible() const;
    // The goto from GPS, after the waypoint was found or made.
    void gotoWaypointFromGPS(const std::shared_ptr<Waypoint>& waypoint);
    void setGoto(const std::shared_ptr<Waypoint>& waypoint, bool fromGPS);
    float variation() const;

    WaypointsModel* list_;
    Preferences* preferences_ = nullptr;
    ChartWindow chartWindow_;
    QAction* waypointsShowMenuItem_;
    QAction* waypointsArrivalAlarmMenuItem_;
    QAction* waypointsCrossTrackMenuItem_;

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
