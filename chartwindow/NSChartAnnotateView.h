#pragma once
// The chart overlay: the transparent layer over the chart picture that draws everything that is
// not chart (chart extents, GRIB weather, AIS and radar targets, annotations, tracks, the selected
// route, the cross-track line, the drag line, waypoints, the own ship with its velocity vector,
// the anchor-alarm circle and the scale bar, in that fixed order) and redraws only what moved.
//
// Coordinates. The chart is a virtual document of y-up chart points far larger than any widget
// (about 42 million points wide at 1:2,500). The overlay is the upper layer of the chart
// container (NSChartView), which paints it over the chart picture: drawRect() gets a painter
// already set up in chart points, so the same code paints the window, an offscreen image or a
// printer page. The visible rectangle is the container's (or the one set, without a container).
//
// Redraws. Each request works out a chart rectangle from the same path the drawing builds, grown
// by a fixed margin, and hands it to setNeedsDisplayInRect(), which has the container update()
// that rectangle of its viewport, rounded outwards to whole pixels.
//
// Neighbours. The controllers it talks to are outlets (not owned): the chart window controller
// (`delegate`), the chart-settings palette, the preferences. The waypoint, route, track and
// annotation lists come through OverlayNavigation, the AIS table through TargetSource.
//
// Units: positions in degrees (x longitude, y latitude); (-10000, -10000) = none. Courses and
// headings in degrees true, speeds in knots, -1000 = none; distances in nautical miles.
// Main thread only.

#include "chartwindow/ChartViewLayer.h"
#include "chartwindow/OverlayNavigation.h"
#include "chartwindow/OverlayPath.h"
#include "chartwindow/OverlayPathLayer.h"
#include "chartwindow/WaypointTextImages.h"
#include "core/NavMath.h"
#include "core/NoPosition.h"
#include "navinput/ais/AISPosition.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QMenu;
class QAction;
class QCursor;
class QLineEdit;
class QTimer;
class QUrl;

namespace marlix {

class BSBChart;
class ChartController;
class ChartMarker;
class ChartSettingsController;
class NSChartView;
class NSDtwFormatter;
class S57CatalogRecord;
class Preferences;
class S57Controller;
struct ChartProjection;
class PositionController;
class S57Object;

class NSChartAnnotateView : public QObject, public ChartViewLayer {
    Q_OBJECT
public:
    static constexpr float kNoValue = -1000.0f;

    // One chart outline of the extents layer: an exchange-set cell or a raster chart.
    struct Extent {
        QPainterPath extentOnChart;                     // chart points; empty = none
        bool loaded = false;
        QString title;
        std::function<void(const QRectF&)> setHitRect;  // stores the label rectangle in the chart
        bool damaged = false;  // not read whole, or files missing: marked even when extents are hidden
    };

    // The AIS side: the targets in table order, the AIS window's display filter and its
    // vessel-names switch. The defaults take the shared AISModel in row order, show a target
    // while its show flag is set, and show no names.
    struct TargetSource {
        std::function<std::vector<AISPosition*>()> positions;
        std::function<bool(const AISPosition&)> showPosition;
        std::function<bool()> showVesselNames;
    };

    // The own-ship and vector settings of the user's preferences, read once per display pass.
    struct OwnShipSettings {
        float positionIconSize = 1.0f;          // scale of every ship symbol
        QColor positionIconColor{255, 0, 0};
        bool positionIconTransparent = false;   // symbols are not filled
        bool positionIconGPSSource = true;      // the own ship follows the course (else the heading)
        int velocityVector = 0;                 // minutes of travel; 0 = no vectors
        float anchorDragDistance = 0.02f;       // nautical miles
        float waypointApproachDistance = 0.1f;  // nautical miles
    };

    explicit NSChartAnnotateView(QObject* parent = nullptr);
    ~NSChartAnnotateView() override;

    // ---- the container and the visible rectangle ----
    // The container that paints this layer and takes its redraw requests (not owned).
    void setChartView(NSChartView* view);
    NSChartView* chartView() const;
    // The visible chart rectangle (y-up chart points, origin at the bottom left): the
    // container's, else the one set here.
    QRectF visibleRect() const;
    void setVisibleRect(const QRectF& chartRect) { visibleRect_ = chartRect; }

    // ---- outlets (not owned) ----
    void setDelegate(ChartController* delegate);
    ChartController* delegate() const;
    void setChartSettingsController(ChartSettingsController* palette);
    ChartSettingsController* chartSettingsController() const;
    void setPositionController(QObject* controller) { positionController_ = controller; }
    void setWaypointController(QObject* controller) { waypointController_ = controller; }
    void setRouteController(QObject* controller) { routeController_ = controller; }
    void setTrackController(QObject* controller) { trackController_ = controller; }
    void setAnnotateController(QObject* controller) { annotateController_ = controller; }
    // The user's preferences; without them (and without a source below) the own-ship settings
    // keep their defaults.
    void setPreferences(const Preferences* preferences) { preferences_ = preferences; }
    const Preferences* preferences() const { return preferences_; }
    // Replaces the preferences as the source of the own-ship settings (tests, benches).
    void setOwnShipSettingsSource(std::function<OwnShipSettings()> source) { ownShipSettingsSource_ = std::move(source); }
    OwnShipSettings ownShipSettings() const;
    void setGribController(QObject* controller) { gribController_ = controller; }
    void setAISController(QObject* controller) { aisController_ = controller; }
    void setS57Controller(S57Controller* projection) { s57Controller_ = projection; }
    S57Controller* s57Controller() const { return s57Controller_; }
    void setScrollToController(QObject* controller) { scrollToController_ = controller; }
    void setS57ObjectRender(void* render) { s57ObjectRender_ = render; }

    // ---- the neighbours' data ----
    // The waypoint, route, track and annotation side; null = none of them.
    void setNavigation(OverlayNavigation* navigation) { navigation_ = navigation; }
    OverlayNavigation* navigation() const { return navigation_; }
    void setTargetSource(TargetSource source);
    // A source's generation is a number that changes whenever what the source answers may have
    // (the list, an outline placed again for the projection, a chart read). With one, the
    // answer is kept between passes and asked again only once the number changed; without one,
    // it is asked on every pass.
    using ExtentsGeneration = std::function<std::uint64_t()>;
    // The base cells of every exchange set (used when no raster chart is shown); by default the
    // shared S57ChartsModel's, asked on every pass.
    void setS57ExtentsSource(std::function<std::vector<Extent>()> source, ExtentsGeneration generation = {})
    {
        s57Extents_ = KeptExtents();
        s57Extents_.source = std::move(source);
        s57Extents_.generation = std::move(generation);
    }
    // The raster charts of every raster folder; by default the shared BSBChartsModel's, kept by
    // BSBChart::outlinesGeneration.
    void setBSBExtentsSource(std::function<std::vector<Extent>()> source, ExtentsGeneration generation = {})
    {
        bsbExtents_ = KeptExtents();
        bsbExtents_.source = std::move(source);
        bsbExtents_.generation = std::move(generation);
    }
    // The display scale (1:n); by default the shared S57ChartsModel's (the projection's until the
    // model has one).
    void setDisplayScaleSource(std::function<int()> source) { displayScale_ = std::move(source); }
    // Whether the raster view is on; by default the delegate's answer (tests, benches).
    void setRasterChartSource(std::function<bool()> source) { rasterChartSource_ = std::move(source); }
    // The low-light state (dusk and night colours); by default the chart text layer's.
    void setLowLightSource(std::function<bool()> source) { lowLight_ = std::move(source); }
    bool lowLight() const;
    // The GRIB layer, drawn second.
    void setGribLayer(std::function<void(QPainter&, NSChartAnnotateView&)> layer) { gribLayer_ = std::move(layer); }

    // ---- context menu ----
    // Takes the menu and, when given, its items by key ("routeNewMenuItem", ...,
    // "viewScrollToMenuItem"; values QAction* in QVariant).
    void setContextMenu(QMenu* menu, const QVariantMap& items = {});
    QMenu* contextMenu() const;
    QAction* viewMapsMenuItem() const { return menuItems_[kViewMapsItem]; }
    // The raster charts under the visible area (shared with the chart manager); rebuilds the
    // raster entries of the context menu after the maps item.
    void setIntersectingBSBCharts(std::vector<std::shared_ptr<BSBChart>> charts);
    const std::vector<std::shared_ptr<BSBChart>>& intersectingBSBCharts() const { return intersectingBSBChartArray_; }
    void setSelectedIntersectingBSBChart(std::shared_ptr<BSBChart> chart) { selectedIntersectingBSBChart_ = std::move(chart); }
    // The picked raster chart while it is still among the intersecting charts, else null.
    std::shared_ptr<BSBChart> selectedIntersectingBSBChart() const;
    bool intersectingBSBChartAutomatic() const { return selectedIntersectingBSBChart_ == nullptr; }

    // ---- state ----
    QPointF positionOnGPSPoint() const { return toQ(positionOnGPSPoint_); }
    float cog() const { return cog_; }
    float sog() const { return sog_; }
    float heading() const { return heading_; }
    QPointF beginDragOnGPSPoint() const { return toQ(beginDragOnGPSPoint_); }
    QPointF endDragOnGPSPoint() const { return toQ(endDragOnGPSPoint_); }
    void setBeginDragOnGPSPoint(const QPointF& p) { beginDragOnGPSPoint_ = toNav(p); }
    void setEndDragOnGPSPoint(const QPointF& p) { endDragOnGPSPoint_ = toNav(p); }
    QPointF anchorAlarmPositionOnGPSPoint() const { return toQ(anchorAlarmPositionOnGPSPoint_); }
    OverlayNavigation::Ref activeWaypoint() const { return activeWaypoint_; }
    OverlayNavigation::Ref activeRoute() const { return activeRoute_; }
    // Cleared by the end of a measure or zoom drag so the next fix redraws the goto line.
    void clearActiveWaypointAndRoute() { activeWaypoint_ = nullptr; activeRoute_ = nullptr; }
    // Input state (the chart's mouse, keyboard and context menu): where a grab-move drag began
    // (window point) and the scroll origin then, where the context menu was opened (position),
    // and the items under the pointer or being edited (not held: cleared by the input side).
    QPointF dragStartPoint() const { return dragStartPoint_; }
    void setDragStartPoint(const QPointF& p) { dragStartPoint_ = p; }
    QPointF dragOriginPoint() const { return dragOriginPoint_; }
    void setDragOriginPoint(const QPointF& p) { dragOriginPoint_ = p; }
    QPointF menuPositionOnGPSPoint() const { return toQ(menuPositionOnGPSPoint_); }
    void setMenuPositionOnGPSPoint(const QPointF& p) { menuPositionOnGPSPoint_ = toNav(p); }
    OverlayNavigation::Ref hitWaypoint() const { return hitWaypoint_; }
    void setHitWaypoint(OverlayNavigation::Ref w) { hitWaypoint_ = w; }
    OverlayNavigation::Ref editWaypoint() const { return editWaypoint_; }
    void setEditWaypoint(OverlayNavigation::Ref w) { editWaypoint_ = w; }
    OverlayNavigation::Ref hitAnnotate() const { return hitAnnotate_; }
    void setHitAnnotate(OverlayNavigation::Ref a) { hitAnnotate_ = a; }
    bool mouseDragging() const { return mouseDragging_; }
    void setMouseDragging(bool on) { mouseDragging_ = on; }

    // ---- the chart's mouse and keyboard, its hit tests and the waypoint name editor
    //      (NSChartAnnotateViewInput.cpp, NSChartAnnotateViewHits.cpp) ----
    // Clicks act at mouse-up; Ctrl is the Command key of the gestures, Alt the Option key. A
    // drag does what the palette's cursor mode says (grab move, select zoom, measure line,
    // waypoint move, annotation pen).
    //
    // One mouse event as the handlers take it: the chart point under the mouse (y up), the
    // mouse in the chart window (y down; the measuring window is placed there), whether it lies
    // on the chart area, and the modifier keys.
    struct MouseInput {
        QPointF viewPoint;
        QPointF windowPoint;
        bool onChart = true;
        Qt::KeyboardModifiers modifiers;
    };
    // The measuring window (not owned): the chart window's PositionController.
    PositionController* positionControllerForInput() const;
    // The input events of the chart area (the container hands them on).
    bool chartEvent(QEvent* event) override;
    void mouseDown(const MouseInput& input);
    void mouseDragged(const MouseInput& input);
    // Null: the drag is cancelled (Escape); no zoom then. `clickCount` 2 is a double click.
    void mouseUp(const MouseInput* input, int clickCount = 1);
    void mouseMoved(const MouseInput& input);
    // The keys of one press or release, one character at a time (Qt key codes).
    void keyDown(int key, const QString& text);
    void keyUp(int key, const QString& text, bool autoRepeat = false);
    // Precise deltas (points) scroll; notches zoom one step by the sign of dy.
    void scrollWheel(const QPointF& delta, bool precise);
    // A pinch: its sign zooms one step.
    void magnify(double delta);
    // The measuring window at the window point moved by (+16, +48) (y down: below and right of
    // the mouse), tall with `measuring`; (-10000, -10000) hides it. Nothing while the chart
    // window is hidden.
    void trackMouse(const QPointF& windowPoint, bool measuring);
    // Codes 1 left, 2 right, 3 up, 4 down (W or H / k, k = 40000 / (scale / 40000) in single
    // precision), 5 page up, 6 page down (0.9 of the scroll view's height).
    void scrollChart(unsigned code);
    void scrollChartBy(double dx, double dy);
    // Hides the measuring window in measure and pen modes; the end redraws everything.
    void viewWillStartLiveResize();
    void viewDidEndLiveResize();
    // The cursor for the mouse at that chart point: the pointing hand over a movable
    // waypoint's label in measure mode, moveCursor in waypoint mode, the open (closed while
    // dragging) hand in grab move, the arrow otherwise.
    Qt::CursorShape cursorShapeAt(const QPointF& viewPoint, bool* move = nullptr) const;
    void resetCursorRects(const QPointF& viewPoint);
    // A four-way arrow with its hot spot at (8, 8), drawn here: the move cursor
    // image is not among our resources.
    const QCursor& moveCursor() const;
    // A chart point through the projection; (-10000, -10000) outside it.
    QPointF chartPositionForViewPoint(const QPointF& viewPoint) const;

    // Hit tests: the first match at the chart point, or none.
    OverlayNavigation::Ref waypointAtPositionOnChart(const QPointF& point) const;
    OverlayNavigation::Ref annotateAtPositionOnChart(const QPointF& point) const;
    AISPosition* aisPositionAtPositionOnChart(const QPointF& point) const;
    std::shared_ptr<S57CatalogRecord> s57CatalogRecordAtPositionOnChart(const QPointF& point) const;
    std::shared_ptr<BSBChart> bsbChartAtPositionOnChart(const QPointF& point) const;
    std::shared_ptr<S57Object> s57ObjectAtPositionOnChart(const QPointF& point, bool withChildren) const;
    // Whether the context menu may hide the waypoint.
    bool hideWaypoint(OverlayNavigation::Ref waypoint) const;
    // The last hits of the context menu and the mouse.
    const AISPosition* hitAISPosition() const { return hitAISPosition_; }
    void setHitAISPosition(const AISPosition* position) { hitAISPosition_ = position; }
    const S57Object* hitS57Object() const { return hitS57Object_.get(); }

    // The in-place name editor over the waypoint's label; its end applies the name.
    void editWaypointName(OverlayNavigation::Ref waypoint);
    void controlTextDidEndEditing();
    bool editingWaypoint() const { return editWaypoint_ != nullptr; }
    QLineEdit* waypointNameEditor() const;
    // Pen mode: the annotation segment under the mouse; else the waypoint under the menu point.
    void onWaypointDelete();

    // What the input reaches beyond the overlay; tests override them.
    virtual void beep();
    // The readable chart objects under a chart point (the shared objects model's).
    virtual std::vector<std::shared_ptr<S57Object>> s57ObjectsForPoint(const QPointF& point) const;
    // The renderer's mark names switch, and the object it highlights.
    virtual bool showMarkNames() const;
    virtual void setRendererHitS57Object(const S57Object* object);
    // The container's live-resize state (or the one set here, without a container).
    bool inLiveResize() const;
    void setInLiveResize(bool on) { inLiveResize_ = on; }
    bool showExtents() const { return showExtents_; }
    bool showScale() const { return showScale_; }
    Q_INVOKABLE void setShowExtents(bool on) { showExtents_ = on; }
    Q_INVOKABLE void setShowScale(bool on) { showScale_ = on; }
    qint64 lastDragMode() const { return lastDragMode_; }
    void setLastDragMode(qint64 mode) { lastDragMode_ = mode; }
    const QFont& labelFont() const { return labelFont_; }
    // Text size of `text` in the label font (width, height of the line).
    QSizeF textSize(const QString& text) const;

    // ---- the chart's context menu: its opening, the enabling of its entries and their
    //      actions (NSChartAnnotateViewMenu.cpp) ----
    // Opening it at a chart point: the menu position (the point's position, possibly none), the
    // hit (a waypoint, else an AIS target, else a navigational aid with its children), the
    // raster entries' check marks and bold titles, the measuring window hidden. Answers the
    // menu (null without one), its entries enabled as validateMenuItem says.
    QMenu* menuForEvent(const QPointF& viewPoint);
    // Whether the entry is enabled now; entries this view does not hold are always enabled.
    bool validateMenuItem(const QAction* item) const;
    // The actions. The position-based ones need a menu position; those that make or move
    // something there reset it.
    void onRouteNew();
    void onWaypointNew();
    void onWaypointNewInRoute();
    void onWaypointGoto();
    void onWaypointEdit();
    void onWaypointHide();
    void onWaypointAddToRoute();
    void onViewZoomIn();
    void onViewZoomOut();
    void onViewOndrel();
    void onViewGoogleEarth();
    void onViewMaps();
    void onViewScrollTo();
    // A waypoint at the navigational aid: at the centre of its hit path's bounds, named after
    // the object, its information, its parent's name or information (else a unique name), the
    // feature's description as its own. Null without a description or a hit path, or when the
    // centre is no position.
    OverlayNavigation::Ref createWaypointWithS57Object(const S57Object* object);
    // The text of the maps page's address for the position and the visible area's corners c0,
    // c1 (positions): base + "?ll=lat,lon&spn=|dlat|,|dlon|&t=k", six decimals each.
    static QString mapsURLText(const QString& base, const QPointF& position, const QPointF& c0, const QPointF& c1);
    // The maps page's base address: the setting "MapsBaseURL", else Google's maps page.
    static QString mapsBaseURL();
    // The look-at file the globe viewer is handed: "Marlix/lookAt.kml" in the private
    // temporary folder (empty when there is none).
    static QString lookAtPath();
    // What the actions reach beyond the overlay; tests override them.
    // A message on the chart window.
    virtual void showMessage(const QString& text);
    // The default browser.
    virtual void openURL(const QUrl& url);
    // The tide application: present, and its answer for a position (a text to show, or none).
    virtual bool hasOndrel() const;
    virtual QString openOndrelNearestStation(const QPointF& position);
    // The raster-chart model's loaded chart, or null.
    virtual std::shared_ptr<BSBChart> loadedBSBChart() const;

    // The overlay palette.
    struct Palette {
        QColor black, darkGray, red, green, blue, magenta, orange, yellow, white, lightGray, gray,
            lightGrayTransparent;
    };
    const Palette& colors() const { return colors_; }

    // The fixed shapes, north-up around the origin.
    const QPainterPath& boatPath() const { return boatPath_; }
    const QPainterPath& aisPath() const { return aisPath_; }
    const QPainterPath& arrowPath() const { return arrowPath_; }
    const QPainterPath& beaufortPath() const { return beaufortPath_; }

    // ---- placement ----
    // The object's cached chart point, else its projected position (then cached in it);
    // (-10000, -10000) when there is none.
    QPointF positionOnChartForAISPosition(AISPosition* position) const;
    QPointF positionOnChartForWaypoint(OverlayNavigation::Ref waypoint) const;
    QPointF positionOnChartForTrack(OverlayNavigation::Ref point) const;
    // A position through the projection; (-10000, -10000) when it is missing or cannot be shown.
    QPointF chartPointForPosition(const NavPoint& position) const;
    QPointF chartPointForPosition(const QPointF& position) const { return chartPointForPosition(toNav(position)); }
    // The positions (x longitude, y latitude; left west, top south) of every chart point of the
    // area and a margin; none (everywhere) where a corner of it has no position.
    std::optional<QRectF> degreesOfChartArea(const QRectF& area) const;
    // The shown waypoints whose label box (drawn at their chart point, WaypointLabel) may meet the
    // chart area, with the goto waypoint, in list order (OverlayNavigation::shownWaypointItems).
    void shownWaypointsNear(const QRectF& area, std::vector<OverlayNavigation::WaypointItem>& out) const;

    // ---- drawing ----
    // The display pass: the twelve layers in order, with `painter` in chart points. Only the
    // parts of the layers whose bounds meet `dirtyRect` (chart points) are drawn.
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;
    // Whether `rect` meets the dirty area of the pass under way (a rectangle with zero width or
    // height never does).
    bool needsToDrawRect(const QRectF& rect) const;
    // The dirty area of the pass under way (chart points); empty outside a pass.
    const QRectF& dirtyRect() const { return dirtyRect_; }
    // The straight-line exception: a path whose bounds have zero width or height is drawn
    // without the dirty-rect test.
    bool needsToDrawPath(const OverlayPath& path) const;
    // A shape north-up about the origin turned for a direction (degrees clockwise from north)
    // on the chart turned by the projection's rotation.
    QTransform rotationForDirection(float direction) const;
    // Draws `text` with the bottom-left corner of its line box at `point` (chart points).
    void drawLabel(QPainter& painter, const QString& text, const QPointF& point) const;
    void drawLabel(QPainter& painter, const QString& text, const QPointF& point, const QColor& ink) const;
    void drawLabel(QPainter& painter, const QString& text, const QRectF& rect) const;

    // ---- builders ----
    OverlayPath buildPositionPath(float size) const;
    OverlayPath buildVelocityVectorPath(const NavPoint& position, float course, float speed, unsigned minutes) const;
    OverlayPath buildAISPositionPath(const AISPosition* position, float distance) const;
    OverlayPath buildAnchorAlarmPerimeterPath() const;
    // The arrival circle of a waypoint: dashed, radius in nautical miles.
    OverlayPath buildPerimeterPath(OverlayNavigation::Ref waypoint, float radius) const;
    // The drag line (or the zoom rubber band while zoom-dragging); the ends go to `a` and `b`.
    OverlayPath buildDragPath(QPointF* a = nullptr, QPointF* b = nullptr) const;
    // The line from the goto start to the goto waypoint.
    OverlayPath buildCrossTrackPath(QPointF* a = nullptr, QPointF* b = nullptr) const;

    // ---- fix and motion ----
    Q_INVOKABLE void plotPosition(const QPointF& position);
    Q_INVOKABLE void setCog(float cog);
    Q_INVOKABLE void setHeading(float heading);
    Q_INVOKABLE void setSog(float sog);
    Q_INVOKABLE void setAnchorAlarm(const QPointF& position);
    bool hasActivePosition() const;
    void updateWaypoint();
    void updateProximity();

    // ---- redraw requests ----
    // The primitive: redraws that chart rectangle of the overlay at the next pass.
    virtual void setNeedsDisplayInRect(const QRectF& chartRect);
    // The whole visible rectangle.
    void setNeedsDisplayVisible();
    Q_INVOKABLE void setNeedsDisplayForPosition(float iconSize);
    Q_INVOKABLE void setNeedsDisplayForVelocityVector(int minutes);
    // Returns the rectangle of the waypoint and its label; the zero rectangle for null (then
    // everything is redrawn) or a waypoint that cannot be shown.
    QRectF setNeedsDisplayForWaypoint(OverlayNavigation::Ref waypoint);
    void setNeedsDisplayForTrack(OverlayNavigation::Ref point);
    void setNeedsDisplayForAnnotate(OverlayNavigation::Ref startPoint);
    void setNeedsDisplayForDragOnGPS();
    void setNeedsDisplayForRoute(OverlayNavigation::Ref route, OverlayNavigation::Ref waypoint);
    void setNeedsDisplayForCrossTrack();
    // The goto changed: the palette's figures of the new one from the last fix, at once (they
    // waited for the next fix, showing the old goto's until then).
    void gotoChanged();
    Q_INVOKABLE void setNeedsDisplayForAISPosition(const marlix::AISPosition* position);
    void setNeedsDisplayForAISPositionVelocityVector(const AISPosition& position);
    Q_INVOKABLE void setNeedsDisplayForGrib();
    // A chart object's highlight: a strip of the chart picture (not the overlay) across the
    // visible width around its hit path.
    void setNeedsDisplayForS57Object(const QPainterPath& hitPath);
    Q_INVOKABLE void setNeedsDisplayForScale();
    // The scale distance handed to the target symbol builder: the overlay's own 0, not the
    // palette's scale-bar length (paletteScaleDistance). The builder draws every target at the
    // own-ship icon size and does not read it.
    float scaleDistance() const { return 0.0f; }

    // ---- forwarding to the chart window controller ----
    // Each goes to the delegate when there is one and it has the operation; otherwise nothing
    // happens, or the default in brackets is answered.
    void open();
    void centerToGPS(const QPointF& position);
    void centerToGPS(const QPointF& a, const QPointF& b);
    // Sent only when the drag line's two ends differ.
    void zoomToGPS(const QPointF& a, const QPointF& b);
    QPointF centerPointOnGPS() const;                      // [(-10000, -10000)]
    void selectS57CatalogRecord(const S57CatalogRecord* record);
    // The chart manager selects the raster chart.
    void selectBSBChart(const std::shared_ptr<BSBChart>& chart);
    // The chart manager selects the vector catalogue record that covers the marker.
    void selectS57CatalogRecordForChartMarker(const ChartMarker& marker);
    bool rasterChart() const;                              // [NO]
    void setCheckForCharts();
    void chartViewScrolled();
    QRectF scrollOnChartRect() const;                      // [zero rectangle]
    void setChartImageNeedsDisplayInRect(const QRectF& chartRect);

    // ---- centring requests (the waypoint, route, track and AIS windows, the scroll-to panel) ----
    // Each does nothing unless its positions are known. A marker: the chart window comes
    // forward, the catalogue record covering it is selected, the chart centres on it and the
    // palette's pick report is cleared.
    void scrollToChartMarker(const ChartMarker& marker);
    // The same without the catalogue selection.
    void scrollToAISPosition(const AISPosition& target);
    // The largest scale at which the area from a to b fits the view, centred between them.
    void scrollAndZoomToGPSPosition(const QPointF& a, const QPointF& b);

    // ---- GRIB requests by e-mail (the Weather menu, through the chart container) ----
    // The request area around the chart centre: h = the GRIB window's gribSize() / 2 (whole
    // degrees), lower-left (max(-179, lon - h), max(-89, lat - h)), upper-right (min(179, lon + h),
    // min(89, lat + h)). False, with both corners left as they were, without a centre or without
    // the GRIB window.
    bool setGribPoints(QPointF& lowerLeft, QPointF& upperRight) const;
    static void gribArea(const QPointF& centre, unsigned size, QPointF& lowerLeft, QPointF& upperRight);
    // Each sends the GRIB model's request of the same name for that area from the preferences'
    // GRIB e-mail address and manual flag; false when there is no area or the model refused.
    Q_INVOKABLE bool requestGribWindSurface();
    Q_INVOKABLE bool requestGribWindSurfaceCoamps();
    Q_INVOKABLE bool requestGribCurrents();
    Q_INVOKABLE bool requestGribHeight500mb();
    Q_INVOKABLE bool requestGribWave();
    Q_INVOKABLE bool requestGribAirTemperature();
    Q_INVOKABLE bool requestGribSeaTemperature();
    Q_INVOKABLE bool requestGribPrecipitationRate();
    // The manual flag is on, or the address holds both "@" and ".".
    Q_INVOKABLE bool canRequestGrib() const;

    // The palette's waypoint figures, shown by its information tabs, are sent to its
    // invokable methods or slots of these signatures when it has them:
    // showWaypointName(QString), showWaypointDescription(QString), showRouteName(QString),
    // showWaypointDistance(QPointF,QPointF) and likewise showWaypointBearing,
    // showWaypointVelocity, showWaypointTimeToGo, showWaypointCrossTrack (from, to: positions),
    // showProximity(bool). The measuring windows (positionController) take setCog(float) and
    // setSog(float) the same way.

    // ---- pure helpers of the scale bar ----
    // The bar distance shown at a latitude: halved above 60 degrees, halved again above 70.
    static float scaleBarDistance(float distance, double latitude);
    // The x offsets of the tick lines of a bar `length` points long: q, 2q + 1, 3q + 2, ...
    // below the integer part of the length, q being the integer part of a quarter of it.
    static std::vector<long> scaleBarTicks(float length);

    // The bar as drawn in the visible rect for the palette's distance `paletteDistance`: its
    // distance (the palette's, quartered at high latitudes, and stepped down 1-2-5 while the bar
    // and its label would run past the view's right edge), its length, the label and its box.
    // `shown` is false when no labelled bar fits (or there is no projection or distance).
    struct ScaleBar {
        bool shown = false;
        float distance = 0;
        float length = 0;
        QString text;
        QRectF labelBox;
    };
    ScaleBar scaleBar(float paletteDistance) const;
    // The largest of 1, 2 and 5 times a power of ten below `distance` (0 when none is above 0).
    static float scaleBarStepDown(float distance);

    static QPointF toQ(const NavPoint& p) { return QPointF(p.x, p.y); }
    static NavPoint toNav(const QPointF& p) { return NavPoint{p.x(), p.y()}; }

private Q_SLOTS:
    void onIntersectingBSBChartAutomatic();
    void onIntersectingBSBChart();

private:
    // The layers, in drawing order.
    void drawExtents(QPainter& painter);
    void drawExtent(QPainter& painter, const Extent& extent, const QRectF& bounds, int scale);
    // The damaged mark: the cell's area hatched and its outline drawn thick.
    void drawDamage(QPainter& painter, const Extent& extent);
    void drawGrib(QPainter& painter);
    void drawAISPositions(QPainter& painter);
    // The target's course vector, empty when it has none (no course, timed out, vectors off).
    OverlayPath buildAISPositionVelocityVector(const AISPosition& position) const;
    void drawAISPositionVelocityVector(QPainter& painter, const OverlayPath& vector);
    // The width of a target's name in the label font, kept by name.
    qreal aisNameWidth(const QString& name);
    qreal aisTargetReach(bool cursor, float iconSize) const;
    static QRectF aisTargetBounds(const QPointF& chartPoint, qreal reach, const QSizeF* text);
    void drawAnnotation(QPainter& painter);
    void drawTrack(QPainter& painter);
    void drawSelectedRoute(QPainter& painter);
    void drawCrossTrack(QPainter& painter);
    void drawDrag(QPainter& painter);
    void drawWaypoints(QPainter& painter);
    // The waypoint name laid out and kept (waypointLabels_).
    struct WaypointLabel;
    WaypointLabel& waypointLabel(const QString& name);
    // Lays out names a frame left without a label, for a bounded time a turn (queuing the next
    // turn while some are left), and asks for their area's redraw once all are laid out.
    void layOutPendingWaypointNames();
    void queuePendingWaypointNames();
    // Makes the names' text images frames drew the glyphs for or left for later, for a bounded
    // time a turn, and asks for the redraw of the labels left out once all are made.
    void makePendingWaypointTexts();
    void queuePendingWaypointTexts();
    // Queues `work` for a turn of its own unless one is queued (`queued`, which `work` clears).
    void queueWaypointTurn(bool& queued, void (NSChartAnnotateView::*work)());
    // Visits every label's text slot (WaypointTextImages' eviction and resets).
    WaypointTextImages::SlotWalk everyWaypointText();
    // Frees the labels of dropped tables for a bounded time a turn.
    void freeRetiredWaypointLabels();
    void queueRetiredWaypointLabels();
    void drawPosition(QPainter& painter);
    void drawVelocityVector(QPainter& painter);
    void drawAnchorAlarm(QPainter& painter);
    void drawScale(QPainter& painter);

    // ---- the list layers: annotations, the track, the selected route and the waypoints, with
    //      the caches they own (the route path, the track segments) ----
public:
    // The route's path (line width 2, dash 6 on 3 off), cached: the cached path while it
    // belongs to that route, holds the same waypoints at the same positions and is not empty.
    // Null drops the cache. An empty path (no first point on the chart) is cached too, and
    // rebuilt at the next call.
    OverlayPath buildRoutePath(OverlayNavigation::Ref route);
    OverlayNavigation::Ref cachedRoute() const { return cachedRoute_; }
    // Rebuilds trackPathArray from the whole track list (the chart picture was rebuilt or the
    // points changed), walked in place; the kept track pixels are stroked again only where a
    // segment changed (a captured point: its new leg).
    void buildTrackPaths();
    // One segment's path from its first point; `nextIndex` takes the index of the next segment's
    // first point (the list's count after the last segment). A point not in the list gives an
    // empty path and leaves `nextIndex` alone.
    OverlayPath buildTrackPath(OverlayNavigation::Ref firstPoint, qint32& nextIndex);
    // The drawn track: one (colour, path) pair per segment, with the path's bounds.
    struct TrackPathEntry {
        QColor color;
        OverlayPath path;
        QRectF bounds;
    };
    const std::vector<TrackPathEntry>& trackPathArray() const { return trackPathArray_; }
    // The stroked track kept between paints (on by default; off strokes it at every paint),
    // stroked whole off the main thread when nothing is kept for the view (on by default; off
    // strokes it within the paint).
    void setKeepsTrackPixels(bool on, bool offMainThread = true);
    // The bytes the waypoint names' text images may take together (0: the glyphs are drawn at
    // every frame) and the time a frame may spend making them itself (none by default: the
    // turns after it make them); what they take now.
    void setWaypointTextBudget(qint64 bytes, qint64 makingNsPerFrame = WaypointTextImages::kMakingNs);
    qint64 waypointTextBytes() const;
    const OverlayPathLayer& trackLayer() const { return trackLayer_; }
    // The annotation segment from that start point (line width 3, dashed 3 on 2 off while it is
    // hitAnnotate), cached in the start point: a cached path is returned unchanged.
    OverlayPath buildAnnotateSegmentPath(OverlayNavigation::Ref startPoint);
    // Whether the waypoint layer draws it (the navigation side's answer).
    bool showWaypoint(OverlayNavigation::Ref waypoint) const;

private:
    // A marker's chart point from what a list query read: the cached point, else the projected
    // position (stored back through `store` when valid).
    QPointF placedPoint(const NavPoint& position, const QPointF& cached,
                        const std::function<void(const QPointF&)>& store) const;
    // One segment of the track list from index `first`; answers the next segment's index, which
    // is always past `first`.
    qsizetype buildTrackSegment(qsizetype first, OverlayPath& path);
    // Strokes what `segments` paint within `area` (chart points); reads nothing else, so the
    // worker runs it on a copy.
    static void strokeTrack(QPainter& painter, const std::vector<TrackPathEntry>& segments, const QRectF& area);
    // What the kept track pixels were stroked from, one per segment: its colour, its element
    // count, a fingerprint of its elements and its bounds. The paths themselves are not kept
    // across a rebuild: the new ones are built in the memory the old ones leave.
    struct TrackPathPrint {
        QColor color;
        int count = 0;
        quint64 print = 0;
        QRectF bounds;
    };
    std::vector<TrackPathPrint> trackPathPrints_;
    // Marks stale in the kept track pixels what differs between the segments printed in
    // `before` and the ones built now.
    void trackPathsChanged(const std::vector<TrackPathPrint>& before);

    OverlayNavigation::Ref cachedRoute_ = nullptr;
    std::optional<OverlayPath> cachedRoutePath_;
    // What the cached route path was built from: each leg end's waypoint and position.
    std::vector<std::pair<OverlayNavigation::Ref, NavPoint>> cachedRouteKey_;
    std::vector<TrackPathEntry> trackPathArray_;
    OverlayPathLayer trackLayer_;
    bool keepsTrackPixels_ = true;
    bool strokesTrackOffMainThread_ = true;
    // The projection the segments were last built with: a rebuild on another plane (a zoom)
    // shows the kept pixels mapped onto it until they are stroked again.
    std::shared_ptr<const ChartProjection> trackProjection_;

    void buildBoatPath();
    void buildAISPath();
    void buildArrowPath();
    void buildBeaufortPath();

    // Great-circle rule: nine intermediate points on legs of 200 NM or more.
    void addGreatCircle(QPainterPath& path, const NavPoint& from, const NavPoint& to) const;
    // Applies a new course or heading value to `stored` under the 2-degree rule.
    bool takeDirection(float& stored, float value);

    // The palette's answers ([0, NO, NO] without a palette).
    double paletteScaleDistance() const;
    bool paletteZoom() const;
    bool paletteMeasure() const;

    enum MenuItem {
        kRouteNewItem, kWaypointNewItem, kWaypointGotoItem, kWaypointEditItem, kWaypointDeleteItem,
        kWaypointHideItem, kWaypointAddRouteItem, kViewZoomInItem, kViewZoomOutItem, kViewOndrelItem,
        kViewGoogleEarthItem, kViewMapsItem, kViewScrollToItem, kMenuItemCount
    };

    QPointer<NSChartView> chartView_;
    QPointer<ChartController> delegate_;
    QPointer<ChartSettingsController> chartSettingsController_;
    QPointer<QObject> positionController_;
    QPointer<QObject> waypointController_;
    QPointer<QObject> routeController_;
    QPointer<QObject> trackController_;
    QPointer<QObject> annotateController_;
    const Preferences* preferences_ = nullptr;
    std::function<OwnShipSettings()> ownShipSettingsSource_;
    // The preferences, read once per display pass (and at every call outside one).
    const OwnShipSettings& prefs() const;
    mutable OwnShipSettings prefs_;
    bool inPass_ = false;
    QPointer<QObject> gribController_;
    QPointer<QObject> aisController_;
    S57Controller* s57Controller_ = nullptr;
    QPointer<QObject> scrollToController_;
    QPointer<QMenu> contextMenu_;
    QAction* menuItems_[kMenuItemCount] = {};
    void* s57ObjectRender_ = nullptr;

    OverlayNavigation* navigation_ = nullptr;
    TargetSource targets_;
    // A source of outlines and what was kept of its last answer: with a raster folder of 1,000
    // charts listed, asking (each chart locked, its title formatted) and measuring every title
    // on each pass cost several milliseconds of every frame, a fix's small repaint included.
    struct KeptExtents {
        std::function<std::vector<Extent>()> source;
        ExtentsGeneration generation;
        bool kept = false;
        std::uint64_t keptGeneration = 0;
        std::vector<Extent> extents;
        std::vector<QRectF> bounds;  // each outline's bounding rectangle (chart points)
    };
    // The answer of a source with a generation, asked again when the generation moved on.
    const KeptExtents& keptExtents(KeptExtents& kept);
    // The title's size in the label font, measured once per title.
    QSizeF extentTitleSize(const QString& title);
    KeptExtents s57Extents_;
    KeptExtents bsbExtents_;
    QHash<QString, QSizeF> extentTitleSizes_;
    std::function<int()> displayScale_;
    std::function<bool()> rasterChartSource_;
    std::function<bool()> lowLight_;
    std::function<void(QPainter&, NSChartAnnotateView&)> gribLayer_;

    NavPoint positionOnGPSPoint_{kNoPosition, kNoPosition};
    OverlayNavigation::Ref activeWaypoint_ = nullptr;
    OverlayNavigation::Ref activeRoute_ = nullptr;
    float cog_ = kNoValue;
    float sog_ = kNoValue;
    float heading_ = kNoValue;
    NavPoint beginDragOnGPSPoint_{kNoPosition, kNoPosition};
    NavPoint endDragOnGPSPoint_{kNoPosition, kNoPosition};
    bool mouseDragging_ = false;
    bool inLiveResize_ = false;
    QPointF dragStartPoint_{kNoPosition, kNoPosition};
    QPointF dragOriginPoint_{kNoPosition, kNoPosition};
    // Where the button went down on the chart (view point): a measure or zoom line starts there,
    // not at the first drag event, which may come far from it (one jump of the pointer).
    QPointF pressViewPoint_{kNoPosition, kNoPosition};
    NavPoint menuPositionOnGPSPoint_{kNoPosition, kNoPosition};
    OverlayNavigation::Ref hitWaypoint_ = nullptr;
    bool hitWaypointHasIcon_ = false;   // read when its drag starts
    OverlayNavigation::Ref editWaypoint_ = nullptr;
    OverlayNavigation::Ref hitAnnotate_ = nullptr;
    NavPoint anchorAlarmPositionOnGPSPoint_{kNoPosition, kNoPosition};
    std::shared_ptr<BSBChart> selectedIntersectingBSBChart_;
    std::vector<std::shared_ptr<BSBChart>> intersectingBSBChartArray_;
    QFont labelFont_;
    // A waypoint name laid out in the label font (the waypoint layer's): its width, its glyphs
    // placed on a line whose top is at y = 0 and the line's ascent.
    struct WaypointLabel {
        qreal width = 0;
        qreal ascent = 0;
        QList<QGlyphRun> glyphs;
        // Its glyphs as pixels, where the screen allows (WaypointTextImages).
        WaypointTextImages::Slot text;
    };
    struct WaypointNameHash {
        std::size_t operator()(const QString& name) const { return qHash(name); }
    };
    // A label stays where it is while the table holds it: the frames keep pointers to them.
    using WaypointLabels = std::unordered_map<QString, WaypointLabel, WaypointNameHash>;
    WaypointLabels waypointLabels_;
    // Tables dropped and not freed yet (oldest first), and whether a turn to free them is queued.
    std::vector<WaypointLabels> retiredWaypointLabels_;
    bool retiredWaypointTurnQueued_ = false;
    // The label each waypoint drawn had, with the name it was for: the same string (the same
    // shared text, which the entry keeps alive) has the same label, found without hashing the
    // name again. Emptied with the table, and when it holds far more than a frame draws.
    std::unordered_map<OverlayNavigation::Ref, std::pair<QString, WaypointLabel*>> waypointLabelOfItem_;
    // The widest label laid out since the table was last emptied (the reach a redraw's area is
    // grown by to its left, with the bound the names' lengths give).
    qreal widestWaypointLabel_ = 0;
    // The waypoints a frame draws (their room kept from frame to frame).
    std::vector<OverlayNavigation::WaypointItem> drawnWaypointItems_;
    // At most this many names new to the layer are laid out in a frame, on top of its drawing
    // (a few milliseconds), and for at most this long in a turn after it; text images are made
    // for at most as long a turn.
    static constexpr int kWaypointNamesPerFrame = 500;
    static constexpr qint64 kWaypointNamesTurnNs = 8'000'000;
    // The names a frame had no turn left for (with where their text would go within a pixel,
    // for its image, while the images' generation is the same), the chart area their labels
    // take, and whether a turn to lay them out is queued.
    struct PendingWaypointName {
        int phaseX = -1;  // none: no image wanted
        int phaseY = -1;
        quint64 generation = 0;
    };
    QHash<QString, PendingWaypointName> pendingWaypointNames_;
    QRectF pendingWaypointArea_;
    bool pendingWaypointTurnQueued_ = false;
    // The labels that noted a text image to make (in their slot), in the order met; emptied
    // with the table.
    std::vector<WaypointLabel*> pendingWaypointTexts_;
    std::size_t pendingWaypointTextsDone_ = 0;
    bool pendingWaypointTextTurnQueued_ = false;
    // Past this many labels whose text a frame draws as glyphs, the labels whose text has no
    // image at its place are left out of the frame (their dots and icons drawn) and their area,
    // here, redrawn once the turns after it made the images: a zoom with 10,000 names in view
    // would otherwise draw every glyph again in one frame. The frame that leaves a label out
    // queues the image turn, which asks for the redraw and clears the area (a dropped table of
    // names empties the turn's list, not the turn).
    static constexpr int kWaypointGlyphLabelsPerFrame = 500;
    QRectF laterWaypointArea_;
    // The targets' names' widths in the label font (the target layer's), by name.
    QHash<QString, qreal> aisNameWidths_;
    // The shapes every label shares, made once (NSChartAnnotateViewLists.cpp).
    struct WaypointShapes;
    std::shared_ptr<WaypointShapes> waypointShapes_;
    QPainterPath boatPath_, aisPath_, beaufortPath_, arrowPath_;
    Palette colors_;
    std::unique_ptr<NSDtwFormatter> dtwFormatter_;
    bool showExtents_ = false;
    bool showScale_ = true;
    qint64 lastDragMode_ = -1;

    QRectF visibleRect_;
    // The dirty area of the pass under way (chart points); empty outside a pass.
    QRectF dirtyRect_;

    // ---- input ----
    void grabMoveDragged(const MouseInput& input);
    void lineDragged(const MouseInput& input);
    void annotateDragged(const MouseInput& input);
    void waypointDragged(const MouseInput& input);
    void doubleClick(const MouseInput* input);
    void click(const MouseInput* input);
    void redrawMovedWaypoint(OverlayNavigation::Ref waypoint);
    // Scrolls when the mouse left the visible area; a timer repeats the last drag meanwhile.
    void autoscroll(const MouseInput& input);
    void showMeasure(const QPointF& from, const QPointF& to, bool fromOwnShip);
    void zoomStep(int sign);
    MouseInput mouseInput(const QPointF& viewportPoint, const QPointF& windowPoint,
                          Qt::KeyboardModifiers modifiers) const;
    QPointF scrollOrigin() const;
    void scrollTo(const QPointF& origin);
    QSizeF scrollViewSize() const;
    // The S-57 charts model's scale denominator (the projection's until the model has one).
    int inputScale() const;
    const AISPosition* hitAISPosition_ = nullptr;
    std::shared_ptr<S57Object> hitS57Object_;
    QPointer<QLineEdit> nameEditor_;
    // The release after a double-click event acts as a double click.
    int clickCount_ = 1;
    MouseInput lastDrag_;
    QTimer* autoscrollTimer_ = nullptr;
    mutable std::unique_ptr<QCursor> moveCursor_;
    // The pen's stroke: the drag events since its first.
    int annotateEvents_ = 0;
    // Shift held at the last measure drag event (the bearing is reversed).
    bool reverseBearing_ = false;
};

} // namespace marlix
