#pragma once
// The chart window: the hub through which the rest of the program moves the chart. Navigation
// input hands it every own-ship fix and the course, speed, heading, depth and anchor position;
// the chart manager drives it with command strings in "chartNotification"; it follows the own
// ship (centred or offset ahead), turns the chart course-up, rebuilds the whole picture on a
// change of scale or projection, raises the depth alarm, keeps the window title, and loads
// and saves the chart window's settings.
//
// Positions are x = longitude, y = latitude (degrees); chart points are points of the
// window's projection (y northwards). (-10000, -10000) is "none" for both. Speeds are knots,
// courses and headings degrees, depths feet; -1000 is a missing value.
//
// The fix road: plotPosition() queues one "idleChartControllerNotification" per fix (never
// coalesced), posted when the current pass of the event loop ends, so the chart work runs
// after the sentence handler has returned; goneIdle() then moves the own ship, checks the
// depth alarm and re-centres in follow mode. A real fix older than 5 s by then is dropped.
//
// Created and woken by the main interface (MainInterface); lives for the whole run. Main
// thread only; "chartNotification" may be posted on any thread and runs on the main thread
// while the poster waits.

#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/PointDateModel.h"
#include "core/NavMath.h"
#include "core/NoPosition.h"
#include "core/WindowController.h"
#include "navinput/Damper.h"
#include "platform/Notification.h"
#include "platform/ObserverToken.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMainWindow;
class QPrinter;
class QWheelEvent;

namespace marlix {

class ChartDocumentView;
class ChartMarkerView;
class NSChartScrollView;
class NSChartView;
class ChartWindowPeers;
class Preferences;
class S57Controller;

class ChartController : public WindowController {
    Q_OBJECT
public:
    // The notifications it observes.
    static const QString kChartNotification;          // "chartNotification"
    static const QString kIdleNotification;           // "idleChartControllerNotification"
    // A real fix older than this when its idle notification is handled is dropped.
    static constexpr double kFixMaxAgeSeconds = 5.0;
    // Follow mode re-centres once the ship is this far (chart points) from the last centring.
    static constexpr float kRecentreDistance = 16.0f;
    // Course-up turns the chart once the course differs this much (degrees) from the rotation.
    static constexpr float kCourseUpStep = 15.0f;
    // Course-up is cancelled at scales smaller than 1:this.
    static constexpr int kCourseUpMaxScale = 500000;
    static constexpr float kFeetPerMetre = 3.28084f;

    explicit ChartController(QObject* parent = nullptr);
    ~ChartController() override;

    // ---- outlets (set before awakeFromNib; all optional) ----
    // The chart container view; not owned. Its widget becomes the window's central widget.
    // Without one, awakeFromNib makes the window's own (NSChartScrollView with its NSChartView,
    // the chart picture and the overlay).
    void setChartView(ChartDocumentView* view);
    // The window's own container view, once made; null while another view is used.
    NSChartView* nsChartView() const { return ownChartView_; }
    // The window as the marker lists see it (the annotation switch redraws through it).
    ChartMarkerView* markerView() const { return markerView_.get(); }
    ChartDocumentView* chartView() const { return chartView_; }
    void setChartSettingsController(ChartSettingsController* palette);
    ChartSettingsController* chartSettingsController() const { return palette_; }
    // The user's preferences (not owned; they outlive the controller). Without them the own ship
    // follows the course, the depth alarm sounds and shows, and the vector is off.
    void setPreferences(Preferences* preferences) { preferences_ = preferences; }
    Preferences* preferences() const { return preferences_; }
    // Not owned; without one a base ChartWindowPeers of its own is used.
    void setPeers(ChartWindowPeers* peers);
    ChartWindowPeers& peers() const;
    // The window's projection (owned).
    S57Controller& s57Controller() const { return *s57Controller_; }

    // Called once after every outlet of the main interface is connected.
    void awakeFromNib() override;
    // The chart window's settings (see the table in the .cpp); saveSettings writes them into
    // the settings store at quit without writing the store to disk.
    void loadSettings() override;
    void saveSettings() override;

    // Told by the application delegate when the system goes to sleep and wakes again.
    void applicationWillSleep(const Notification& notification) override;
    void applicationWillWake(const Notification& notification) override;

    // The lists a quit saves.
    struct ListsToSave {
        bool waypoints = false;
        bool routes = false;
    };
    // At quit: offers to save changed waypoints, then changed routes, and answers what the user
    // chose; the quit's save step saves them (saveLists), so a save that fails there is asked
    // about with the quit's other failures and tried again with them.
    virtual ListsToSave shouldSave();
    // Saves the chosen lists that are still changed, without a dialog; false when one could not
    // be saved (the list reports why to SaveReports and stays changed).
    virtual bool saveLists(ListsToSave lists);
    // At a quit nobody was asked about: saves changed waypoints, then changed routes, unasked.
    virtual void keepChangedLists();
    // Shows the window with the overview and the palette / hides the overview and palette.
    virtual void open();
    virtual void close();
    bool isVisible() const;

    // ---- own-ship values ----
    void plotPosition(const QPointF& fix);
    void setCog(float degrees);
    void setSog(float knots);
    void setHeading(float degrees);
    void setDepth(float feet);
    void setAnchorAlarm(const QPointF& position);
    void setWindSpeed(float speed, bool apparent);
    void setWindAngle(float angle, bool apparent);
    float cog() const { return cog_; }
    float sog() const { return sog_; }
    float heading() const { return heading_; }
    float depth() const { return depth_; }
    float variation() const { return variation_; }
    QPointF positionOnGPSPoint() const { return positionOnGPSPoint_; }
    QPointF lastCenterToPositionOnChartPoint() const { return lastCenterToPositionOnChartPoint_; }

    // The idle half of the fix road and the command notification.
    void goneIdle(const Notification& notification);
    void chart(const Notification& notification);

    // ---- redraw requests, charts ----
    void setChartImageNeedsDisplay();
    void setChartImageNeedsDisplayInRect(const QRectF& rect);
    void setCheckForCharts();
    void selectS57CatalogRecord(const class S57CatalogRecord* record);
    // The chart manager selects the vector catalogue record covering the position.
    void selectS57CatalogRecordForChartMarker(const QPointF& position);
    // The chart manager selects the raster chart.
    void selectBSBChart(const std::shared_ptr<class BSBChart>& chart);
    void chartViewScrolled();
    // Fixed answers, not stand-ins: the window never reports loading and has no auto-open.
    bool isLoading() const { return false; }
    void setAutoOpen(bool) {}

    // ---- centring, scrolling, zooming ----
    void centerToPoint(const QPointF& chartPoint);
    void centerToGPS();
    void centerToGPS(const QPointF& position);
    void centerToGPS(const QPointF& a, const QPointF& b);
    void zoomToGPS(const QPointF& a, const QPointF& b);
    QPointF centerPointOnGPS() const;
    QPointF centerPointOnChart() const;
    QPointF velocityVectorPositionOnGPS() const;
    QPointF offset();
    QRectF scrollOnChartRect() const;
    void scrollToRect(const QRectF& rect);
    void scrollWheel(QWheelEvent* event);
    bool mouseDragging() const;
    bool centerToPosition() const;
    bool centerToOffset() const;
    bool rasterChart() const;
    virtual void setLastPositionOnGPS(const QPointF& position);
    QPointF lastPositionOnGPSPoint() const { return lastPositionOnGPSPoint_; }

    // ---- rebuild, title, raster ----
    void showImage();
    void setTitle();
    void setRasterChart();
    void setLight();
    bool saveChart(const QString& path);
    void startCourseUp();
    void cancelCourseUp();
    bool courseUp() const;

    // ---- depth alarm ----
    bool depthAlarmChart() const;
    bool depthAlarmInstruments() const;
    void setDepthAlarmChart(bool on);
    void setDepthAlarmInstruments(bool on);
    void checkDepthAlarm();
    void checkDepthAlarm(float feet);
    void showDepthAlarm(float feet);
    // Fixed, not a stand-in: the safety depth is 60 (feet) and setting it does nothing.
    float safetyDepth() const { return 60.0f; }
    void setSafetyDepth(float) {}

    // ---- View menu switches this controller reads ----
    void onViewPositionCentered();
    void onViewPositionOffset();
    void onViewCourseUp();
    void onViewLowLight();

    // The chart window; the main interface puts the menu bar on it.
    QMainWindow* window() const { return window_; }

    // The switch entries (checkable actions; the main interface puts them into its menus).
    QAction* viewPositionCenteredMenuItem() const { return items_.centered; }
    QAction* viewPositionOffsetMenuItem() const { return items_.offset; }
    QAction* viewCourseUpMenuItem() const { return items_.courseUp; }
    QAction* viewRasterChartMenuItem() const { return items_.raster; }
    QAction* viewBaseChartMenuItem() const { return items_.baseChart; }
    QAction* viewLowLightMenuItem() const { return items_.lowLight; }
    QAction* viewObjectsLargeTextMenuItem() const { return items_.largeText; }
    QAction* viewBoundsMenuItem() const { return items_.bounds; }
    QAction* viewScaleMenuItem() const { return items_.scaleBar; }
    QAction* viewSimplifiedSymbolsMenuItem() const { return items_.simplified; }
    QAction* gpsDepthAlarmChartMenuItem() const { return items_.depthAlarmChart; }
    QAction* gpsDepthAlarmInstrumentsMenuItem() const { return items_.depthAlarmInstruments; }
    // The View ▸ Objects entry of a settings key ("viewObjectsSoundings", ...); null for others.
    QAction* viewObjectsMenuItem(const QString& key) const { return items_.objects.value(key); }

    // The time the fix road takes as "now" (tests set a clock).
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // ---- File and View menus, menu validation, the window's delegate, text getters ----
    // (ChartControllerMenus.cpp.) A switch entry keeps its state (checked = on); each action
    // below toggles its entry and then acts on the new state, so the entries are wired to
    // them with their own toggling off (see wireMenuItems).
    //
    // The File entries (plain) and the raster borders switch.
    QAction* fileOpenChartMenuItem() const { return menus_.openChart; }
    QAction* fileSaveAsMenuItem() const { return menus_.saveAs; }
    QAction* filePrintMenuItem() const { return menus_.print; }
    QAction* fileCloseChartsMenuItem() const { return menus_.closeCharts; }
    QAction* viewObjectsBordersMenuItem() const { return menus_.borders; }
    // Every entry this controller validates and acts on, in menu order (File, View, GPS).
    QList<QAction*> fileMenuItems() const;
    QList<QAction*> viewMenuItems() const;
    QList<QAction*> viewObjectsMenuItems() const;
    QList<QAction*> gpsMenuItems() const;

    // The dialogs of the File menu; tests answer them here. `save` gets the panel's title,
    // folder, proposed file name and extension and answers the chosen path (empty: cancelled);
    // `print` runs the print dialog on the printer and answers whether to print.
    struct Panels {
        std::function<QString(const QString&, const QString&, const QString&, const QString&)> save;
        std::function<bool(QPrinter&)> print;
    };
    void setPanels(Panels panels);
    // The folder the next Save As panel opens in (the last one used; documents at first).
    QString lastSaveFolder() const { return lastSaveFolder_; }

    void onFileOpenChart();
    // Only with a loaded raster chart: a TIFF of it, told on the window as done or failed.
    void onFileSaveAs();
    // The print dialog around the chart view's print (the visible part, one page). False when
    // nothing was printed (no chart view, cancelled, or the printer failed).
    bool onFilePrint();
    // Puts the visible window away without closing it (minimised: the menu bar is on it) while
    // another window shows; with nothing else showing, closes it, which quits through the
    // quit path (its questions included) rather than leaving a process with no window.
    void closeCharts();
    // Whether a window other than the chart window and its own panels shows; unset: always.
    void setOtherWindowShown(std::function<bool()> shown) { otherWindowShown_ = std::move(shown); }
    // How the window is put away while another shows (a window manager minimises the windows that
    // belong to it with it); the window is only minimised when none is set.
    void setMinimiseAlone(std::function<void()> minimise) { minimiseAlone_ = std::move(minimise); }

    // The switches that go to the renderer: the entry, the renderer's switch, the delegate's
    // option, a picture redraw.
    void onViewObjectsSoundings();
    void onViewObjectsSurface();
    void onViewObjectsElevations();
    void onViewObjectsDepthContours();
    void onViewObjectsMarkNames();
    void onViewObjectsPlaceNames();
    void onViewObjectsLightSectors();
    void onViewObjectsLargeText();
    void onViewObjectsRecommendedRoutes();
    void onViewObjectsCautionAreas();
    void onViewObjectsRestrictedAreas();
    void onViewObjectsShowAtAllScales();
    void onViewObjectsBorders();
    void onViewBounds();
    void onViewScale();
    void onViewSimplifiedSymbols();
    void onViewRasterChart();
    void onViewBaseChart();
    // The safety-depth entry is not offered; its action does nothing.
    void onViewSafetyDepth() {}
    // The chart or the instrument depth alarm, by the entry that sent it.
    void onGPSDepthAlarm(const QObject* sender);

    // Whether `item` is enabled now (entries of other controllers: true).
    bool validateMenuItem(const QAction* item) const;

    // The window's delegate. windowShouldClose asks during a goto ("NSActiveWaypoint"): no
    // keeps the window and the goto, yes cancels the goto through the palette.
    bool windowShouldClose();
    void windowWillClose();
    void windowDidMove();
    void windowDidResize();
    void windowDidResignKey();
    void windowDidMiniaturize();
    // Zooming the window fills the main screen.
    QRect windowWillUseStandardFrame() const;
    // With the preference on, the overview docks to the chart window.
    void dockOverviewIfNeeded();

    // "NSTrue" or "NSMag", localized, by the preferences' true-bearings switch.
    QString bearings() const;
    // The preferences' variation as "3.3°W", "0.0° ", "12.0°E" (variation() is the stored
    // value of the variation command).
    QString variationText() const;

private:
    struct Items {
        QAction* centered = nullptr;
        QAction* offset = nullptr;
        QAction* courseUp = nullptr;
        QAction* raster = nullptr;
        QAction* baseChart = nullptr;
        QAction* lowLight = nullptr;
        QAction* largeText = nullptr;
        QAction* bounds = nullptr;
        QAction* scaleBar = nullptr;
        QAction* simplified = nullptr;
        QAction* depthAlarmChart = nullptr;
        QAction* depthAlarmInstruments = nullptr;
        QMap<QString, QAction*> objects;
    };

    void makeItems();
    void makeChartViews();
    void runCommand(const QString& command);
    NavPoint chartPointFor(const QPointF& position) const;
    QSizeF viewportSize() const;
    int paletteScale() const;
    void scrollToOrigin(const QPointF& origin);
    QDateTime now() const;

    QMainWindow* window_ = nullptr;
    std::unique_ptr<S57Controller> s57Controller_;
    // What the marker lists see of this window (scrolling to a marker, redraws); handed to
    // them as the window wakes, taken back when it goes.
    std::unique_ptr<ChartMarkerView> markerView_;
    ChartDocumentView* chartView_ = nullptr;
    std::unique_ptr<NSChartScrollView> ownScrollView_;
    NSChartView* ownChartView_ = nullptr;
    // May go before this controller (its toolbar strip is handed back then).
    QPointer<ChartSettingsController> palette_;
    Preferences* preferences_ = nullptr;
    ChartWindowPeers* peers_ = nullptr;
    std::unique_ptr<ChartWindowPeers> ownPeers_;
    Items items_;

    QPointF positionOnGPSPoint_{kNoPosition, kNoPosition};
    QPointF lastPositionOnGPSPoint_{kNoPosition, kNoPosition};
    QPointF lastCenterToPositionOnChartPoint_{kNoPosition, kNoPosition};
    QMap<QString, std::function<void()>> chartNotificationDictionary_;
    // The course smoothed for the offset follow mode's look-ahead; never reset.
    Damper courseDamper_{96};
    float sog_ = -1000.0f;
    float cog_ = -1000.0f;
    float heading_ = 0.0f;
    float variation_ = 0.0f;
    float depth_ = -1000.0f;
    bool lowLightAtWake_ = false;

    std::function<QDateTime()> clock_;
    std::function<bool()> otherWindowShown_;
    std::function<void()> minimiseAlone_;
    std::vector<ObserverToken> observers_;

    // The File and View menus' own entries and state (ChartControllerMenus.cpp).
    struct MenuItems {
        QAction* openChart = nullptr;
        QAction* saveAs = nullptr;
        QAction* print = nullptr;
        QAction* closeCharts = nullptr;
        QAction* borders = nullptr;
    };
    void makeMenuItems();
    void wireMenuItems();
    void toggleRenderSwitch(QAction* item, const QString& key, int option);
    MenuItems menus_;
    Panels panels_;
    QString lastSaveFolder_;
};

} // namespace marlix
