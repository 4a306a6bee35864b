#pragma once
// The chart container view: the document of the chart window's scroll view (NSChartScrollView)
// holding the two chart layers, the chart picture (NSChartImageView) below and the overlay
// (NSChartAnnotateView) above. It is also the display target the rest of the system is given:
// item lists ask it to redraw single items, which it passes to the overlay.
//
// A chart at 1:2,500 is some 42 million points wide, beyond any widget, so the document is
// virtual: a size and a scroll origin in double precision, y growing upwards like chart
// points, the origin being the lower-left corner of the visible rectangle. The widget itself is
// the scroll view's viewport. It keeps the picture in a viewport-sized buffer and paints the
// overlay over it, so an overlay redraw (a fix, a target) repaints no chart; a picture redraw
// re-renders only the asked part of the buffer, and a scroll by whole device pixels moves the
// buffer and renders only the uncovered strips.
//
// Where the document is smaller than the viewport it sits at the viewport's lower-left
// corner; the rest shows the scroll view's background.
//
// With pictures on the worker (the chart window) the picture's passes run on the picture's own
// thread (NSChartImageView::drawOnWorker) while this view goes on taking input: the buffer shows
// the last picture until a pass is whole, and then takes its pixels where they lie now (a pan
// meanwhile moved the buffer by whole pixels: the pass's pixels move with it; a zoom, a resize
// or another projection since: they are let go and drawn again).
//
// Main thread only.

#include "core/NavMath.h"
#include "chartwindow/ChartDocumentView.h"
#include "chartwindow/ChartViewLayer.h"
#include "chartwindow/OverlayNavigation.h"
#include "chartwindow/NSChartImageView.h"
#include "chartwindow/NSChartScrollView.h"
#include "chartwindow/PictureBuffers.h"
#include "platform/ObserverToken.h"

#include <QBrush>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <QSizeF>
#include <QTransform>
#include <QVariantMap>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QPrinter;
class QTimer;

namespace marlix {

class AISPosition;
class BSBChart;
class ChartController;
class ChartMarker;
class ChartSettingsController;
class NSChartAnnotateView;
class NSChartImageView;
class NSChartScrollView;
class Preferences;
class S57Controller;
class S57ObjectRender;
struct Notification;

class NSChartView : public QWidget, public ChartDocumentView {
    Q_OBJECT
public:
    explicit NSChartView(QWidget* parent = nullptr);
    ~NSChartView() override;

    // ---- layers ----
    // Makes the chart picture and the overlay (owned) with the view's bounds.
    void createLayers();
    // Wires what createLayers made: the renderer (made here, settings loaded, given the
    // projection and the picture as its view), the picture and the overlay with the outlets
    // below and the context menu with its entries. Call after the outlets are set.
    void awakeFromNib();
    // Layers made elsewhere (not owned); a plain ChartViewLayer serves tests and tools.
    void setChartImageView(NSChartImageView* picture);
    void setChartAnnotateView(NSChartAnnotateView* overlay);
    void setChartImageLayer(ChartViewLayer* layer);
    void setChartAnnotateLayer(ChartViewLayer* layer);
    ChartViewLayer* chartImageLayer() const { return chartImageView_; }
    ChartViewLayer* chartAnnotateLayer() const { return chartAnnotateView_; }
    NSChartImageView* chartImageView() const { return picture_; }
    NSChartAnnotateView* chartAnnotateView() const { return overlay_; }
    // The chart window's renderer (owned once awakeFromNib made it).
    S57ObjectRender* s57ObjectRender() const { return s57ObjectRender_; }
    void setS57ObjectRender(S57ObjectRender* render) { s57ObjectRender_ = render; }

    // ---- outlets (not owned), handed to the layers by awakeFromNib ----
    struct Outlets {
        ChartController* delegate = nullptr;
        ChartSettingsController* chartSettingsController = nullptr;
        QObject* positionController = nullptr;
        QObject* waypointController = nullptr;
        QObject* routeController = nullptr;
        QObject* trackController = nullptr;
        QObject* annotateController = nullptr;
        Preferences* preferences = nullptr;
        QObject* gribController = nullptr;
        QObject* aisController = nullptr;
        S57Controller* s57Controller = nullptr;
        QObject* scrollToController = nullptr;
        QMenu* contextMenu = nullptr;
        // The context-menu entries by field name ("routeNewMenuItem", ...), QAction* values.
        QVariantMap contextMenuItems;
    };
    void setOutlets(const Outlets& outlets) { outlets_ = outlets; }
    // The main interface's controllers, handed after the container woke (the chart window wakes
    // before they are wired): the outlets are replaced and the overlay wired again, its view of
    // the waypoint, route, track and annotation lists made anew with them.
    void setControllers(const Outlets& outlets);
    const Outlets& outlets() const { return outlets_; }

    // ---- the document (chart points, y up) ----
    QWidget* widget() override;
    QSizeF frameSize() const override { return frameSize_; }
    // The layers take the same size; the scroll origin is kept inside the new document.
    void setFrameSize(const QSizeF& size) override;
    QRectF bounds() const { return QRectF(QPointF(0, 0), frameSize_); }
    // The visible part of the document: the viewport at the scroll origin, cut to the document.
    QRectF visibleRect() const override;
    // The viewport at the scroll origin, whatever the document size (the scroll view's
    // content-view bounds).
    QRectF contentBounds() const;
    QPointF scrollOrigin() const { return origin_; }
    // Makes `origin` the lower-left corner of the visible rectangle, held inside the document.
    // Ends in the scroll view's reflectScrolledClipView when the origin moved.
    void scrollPoint(const QPointF& origin) override;
    void scrollWheel(QWheelEvent* event) override;

    // Viewport pixels (logical, y down) to chart points and back.
    QPointF mapToChart(const QPointF& viewportPoint) const;
    QPointF mapFromChart(const QPointF& chartPoint) const;
    QRectF mapRectToChart(const QRectF& viewportRect) const;
    QRectF mapRectFromChart(const QRectF& chartRect) const;
    // Chart points to viewport pixels (logical).
    QTransform chartTransform() const;

    // True while the window is being resized (the picture lowers its detail meanwhile).
    bool inLiveResize() const { return liveResize_; }
    void setInLiveResize(bool on);

    void setScrollView(NSChartScrollView* scrollView);
    NSChartScrollView* scrollView() const { return scrollView_; }
    // What shows where the document does not reach; in low light its texture (or colour) is
    // dimmed to the night colours.
    void setBackgroundBrush(const QBrush& brush);
    const QBrush& backgroundBrush() const { return lowLight_ ? nightBackground_ : background_; }

    // ---- redraw requests ----
    void setChartImageNeedsDisplay() override;
    // Chart points. While the picture shows a raster chart the whole picture is redrawn,
    // whatever rect was asked.
    void setChartImageNeedsDisplayInRect(const QRectF& rect) override;
    void setChartAnnotateNeedsDisplay() override;
    void setChartAnnotateNeedsDisplayInRect(const QRectF& rect);
    // Whether the picture shows a raster chart: the query when set (tests), else the picture's
    // answer (its delegate's switch).
    void setRasterChartQuery(std::function<bool()> query) { rasterChartQuery_ = std::move(query); }
    bool rasterChart() const;
    void setShowBorders(bool on) override;

    // ---- passed to the overlay unchanged (without one: nothing, or "no") ----
    void plotPosition(const QPointF& position) override;
    void setCog(float degrees) override;
    void setSog(float knots) override;
    void setHeading(float degrees) override;
    void setAnchorAlarm(const QPointF& position) override;
    void setIntersectingBSBCharts(std::vector<std::shared_ptr<BSBChart>> charts);
    void clearIntersectingBSBCharts() override;
    void setSelectedIntersectingBSBChart(std::shared_ptr<BSBChart> chart);
    bool intersectingBSBChartAutomatic() const;
    std::shared_ptr<BSBChart> selectedIntersectingBSBChart() const;
    void setShowExtents(bool on) override;
    void setShowScale(bool on) override;
    void setNeedsDisplayForScale() override;
    void setNeedsDisplayForPosition(float iconSize);
    Q_INVOKABLE void setNeedsDisplayForGrib();
    void setNeedsDisplayForTrack(OverlayNavigation::Ref point);
    // The rect invalidated; the empty rect without an overlay.
    QRectF setNeedsDisplayForWaypoint(OverlayNavigation::Ref waypoint);
    void setNeedsDisplayForRoute(OverlayNavigation::Ref route, OverlayNavigation::Ref waypoint);
    void setNeedsDisplayForAnnotate(OverlayNavigation::Ref startPoint);
    // The overlay's route path cache (null drops it: the chart picture was rebuilt) and track
    // segments.
    void buildRoutePath(OverlayNavigation::Ref route);
    void buildRoutePath() override { buildRoutePath(nullptr); }
    void buildTrackPaths();
    void setNeedsDisplayForCrossTrack();
    // The goto changed: the overlay works its figures out again from the last fix.
    void gotoChanged();
    void setNeedsDisplayForAISPosition(const AISPosition* position);
    // The overlay's centring requests; nothing without an overlay.
    void scrollToChartMarker(const ChartMarker& marker);
    void scrollToAISPosition(const AISPosition& target);
    void scrollAndZoomToGPSPosition(const QPointF& a, const QPointF& b);
    QPointF centerPointOnGPS() const;
    bool hasActivePosition() const;
    bool mouseDragging() const override;
    // The overlay's name editor is open.
    bool editingWaypoint() const override;
    // The overlay's measuring window and scrolling (the palette's scroll buttons call the
    // latter: 1 left, 2 right, 3 up, 4 down, 5 page up, 6 page down).
    void trackMouse(const QPointF& windowPoint, bool measuring);
    Q_INVOKABLE void scrollChart(uint direction);
    // The overlay's GRIB requests by e-mail (the Weather menu); NO without an overlay.
    bool requestGribWindSurface();
    bool requestGribWindSurfaceCoamps();
    bool requestGribCurrents();
    bool requestGribHeight500mb();
    bool requestGribWave();
    bool requestGribAirTemperature();
    bool requestGribSeaTemperature();
    bool requestGribPrecipitationRate();
    bool canRequestGrib() const;
    // A switch of the renderer by its settings key ("viewObjectsSoundings", ..., "largeText").
    void setRenderSwitch(const QString& key, bool on) override;

    // ---- light ----
    // "lightNotification": "dayLight" turns low light off, "duskLight" and "nightLight" on; the
    // raster charts model and the hook (the window's renderer) follow. Other objects: nothing.
    void light(const Notification& notification);
    bool lowLight() const { return lowLight_; }
    void setLowLightHandler(std::function<void(bool)> handler) { lowLightHandler_ = std::move(handler); }

    // ---- scrolling road ----
    // Told by the scroll view whenever the visible part moved; passed on to the overlay, which
    // tells the chart window controller, and to the hook (tests, tools).
    void chartViewScrolled();
    void setChartViewScrolledHandler(std::function<void()> handler) { scrolledHandler_ = std::move(handler); }

    // ---- printing: one page, the visible part of the chart ----
    bool knowsPageRange(int& firstPage, int& lastPage) const;
    QRectF rectForPage(int page) const;
    // Draws rectForPage(1) scaled by the printer's resolution / 72 (one point is 1/72 inch).
    bool print(QPrinter& printer);
    // Draws `chartRect` of both layers on `painter` with `scale` device units per point, the
    // rect's upper-left corner at the painter's origin.
    void renderChart(QPainter& painter, const QRectF& chartRect, qreal scale);

    // Picture renders made since creation (a redraw of the overlay alone makes none).
    quint64 pictureRenderCount() const { return pictureRenderCount_; }
    // Picture renders whose pass was abandoned (NSChartImageView::setPassBudget), the last
    // picture kept in their place.
    quint64 abandonedPictureCount() const { return abandonedPictures_; }
    // Part of the picture (viewport pixels) still showing what an abandoned pass left in place:
    // the window says "Chart drawing incomplete" over the chart until a pass draws it. Once the
    // view has stayed still for the retry delay the pass is tried again, at most kPictureRetries
    // times for one view (a pass that cannot end in its budget would otherwise hold the main
    // thread over and over); a pan, zoom or resize starts the count afresh.
    bool pictureIncomplete() const { return !incomplete_.isEmpty(); }
    QRegion incompletePicture() const { return incomplete_; }
    static constexpr int kPictureRetries = 2;
    void setPictureRetryDelay(int ms) { retryDelayMs_ = ms; }

    // ---- zoom frames ----
    // With stand-ins on (the chart window; off by default), a zoom shows the previous scale's
    // picture scaled at once, under the overlay of the new scale, and the new frame is drawn on
    // the next turn of the event loop, after that paint. The stand-in is never the final chart:
    // the new frame replaces all of it, and a frame that fails leaves the background, not the
    // stand-in. A turned chart (course up) gets none.
    void setZoomStandIns(bool on) { zoomStandIns_ = on; }
    void holdZoomStandIn(int previousScale) override;
    void showZoomStandIn(int scale) override;
    bool showsStandIn() const { return standIn_; }
    // Whether an image of the buffer's size is held besides the buffer (the next pass's canvas,
    // a pan's or a stand-in's memory).
    bool holdsSpareBuffer() const { return !spares_.empty(); }

    // ---- pictures on the worker ----
    // On (the chart window; off by default, so other owners and tests draw in their paint), the
    // picture's passes are drawn on its worker while the last picture stays on the screen; the
    // paint only puts the buffer and the overlay on the screen. Asked parts wait for the pass
    // under way and are drawn together after it; a zoom, resize or change of projection lets a
    // pass under way go (its picture is not shown) and asks the new one at once. Needs a picture
    // that draws on the worker (NSChartImageView::drawsOnWorker); other layers draw in the paint.
    void setPicturesOnWorker(bool on);
    bool picturesOnWorker() const { return picturesOnWorker_; }
    // A pass asked of the worker is under way (its picture not taken yet).
    bool drawingOnWorker() const { return asked_.has_value(); }
    // The picture as the view holds it, device pixels (what the paint puts under the overlay).
    const QImage& pictureBuffer() const { return buffer_; }
    // Nothing asked is still to be drawn or under way (tests and benches: the picture is whole).
    bool pictureWhole() const { return pictureDirty_.isEmpty() && !asked_; }

    // ---- the chart's context menu: its entries' actions and enabling, passed to the overlay
    //      (without one: nothing, or NO) ----
    bool validateMenuItem(const QAction* item) const;
    void onRouteNew();
    void onWaypointNew();
    void onWaypointNewInRoute();
    void onWaypointGoto();
    void onWaypointEdit();
    void onWaypointDelete();
    void onWaypointHide();
    void onWaypointAddToRoute();
    void onViewZoomIn();
    void onViewZoomOut();
    void onViewOndrel();
    void onViewGoogleEarth();
    void onViewMaps();
    void onViewScrollTo();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void clampOrigin();
    // Hands the overlay its outlets and, unless it has one already, its list view.
    void wireOverlay();
    // The buffer's size in device pixels for the view's size.
    QSize bufferPixels() const;
    void ensureBuffer();
    // An image of the buffer's size and format that no one else holds, for a new picture made
    // from the buffer (the saved copy's memory when it fits: no frame allocates).
    QImage spareBuffer();
    // Gives an image of the buffer's size back for a later pass or pan (at most two are kept).
    void keepSpare(QImage image);
    // Moves the buffer's pixels to the present origin where the step is whole device pixels
    // (what is uncovered is asked for); else clears it and asks for all of it.
    void moveBufferToOrigin();
    void renderPicture(const QRegion& region);
    // The dirty part asked of the picture's worker, when none is under way (or the one under way
    // was drawn for another geometry).
    bool drawsOnWorker() const;
    void askWorker();
    // What the worker handed back for the ask `id`.
    void takeWorkerPicture(std::uint64_t id, NSChartImageView::WorkerPicture picture);
    // What was drawn before (a pass under way among it) cannot be put into the buffer any more.
    void geometryChanged();
    // Draws the frame a stand-in stands for, in place of all of it.
    void finishZoomFrame();
    QRect deviceRectFor(const QRectF& chartRect) const;
    // The view moved or changed: a stale part gets its retries again, once the view rests.
    void viewChanged();
    void retryPicture();
    void drawIncompleteNotice(QPainter& painter);

    class PictureDelegate;
    class WaypointView;

    ChartViewLayer* chartImageView_ = nullptr;
    ChartViewLayer* chartAnnotateView_ = nullptr;
    NSChartImageView* picture_ = nullptr;
    NSChartAnnotateView* overlay_ = nullptr;
    // Declared first: the owned overlay below keeps a pointer to it until it goes.
    std::unique_ptr<OverlayNavigation> ownedNavigation_;
    std::unique_ptr<NSChartImageView> ownedPicture_;
    std::unique_ptr<NSChartAnnotateView> ownedOverlay_;
    std::unique_ptr<S57ObjectRender> ownedRender_;
    std::unique_ptr<PictureDelegate> pictureDelegate_;
    // What the waypoint list sees of this view (handed to it by awakeFromNib, taken back when
    // the view goes).
    std::unique_ptr<WaypointView> waypointView_;
    S57ObjectRender* s57ObjectRender_ = nullptr;
    Outlets outlets_;
    QPointer<NSChartScrollView> scrollView_;
    QSizeF frameSize_;
    QPointF origin_;
    bool liveResize_ = false;
    QSize windowSizeAtResize_; // the window's size at the last resize of this view
    bool lowLight_ = false;
    QBrush background_;
    QBrush nightBackground_;

    // The picture of the viewport at bufferOrigin_, and the part of it (viewport pixels) still
    // to be rendered.
    QImage buffer_;
    // Images of the buffer's size: under a pass drawn in the paint, the buffer's pixels it may
    // overwrite, put back when it is abandoned (a frame half drawn would show the sea where the
    // land is); a worker pass's canvas; a stand-in's memory. At most two kept.
    std::vector<QImage> spares_;
    // The two made ahead on a worker once the view's size is known.
    PictureBuffers preparedBuffers_;
    QPointF bufferOrigin_;
    QRegion pictureDirty_;
    quint64 pictureRenderCount_ = 0;
    quint64 abandonedPictures_ = 0;
    // The picture held for a zoom's stand-in: the buffer, its origin, its scale.
    QImage heldPicture_;
    QPointF heldOrigin_;
    int heldScale_ = 0;
    bool zoomStandIns_ = false;
    // The buffer holds a stand-in (its scale), and its frame is queued.
    bool standIn_ = false;
    int standInScale_ = 0;
    bool finishQueued_ = false;
    // The picture's drawing threads are readied after the first paint.
    bool drawingThreadsAsked_ = false;

    std::function<bool()> rasterChartQuery_;
    std::function<void(bool)> lowLightHandler_;
    std::function<void()> scrolledHandler_;
    ObserverToken lightObserver_;
    // What an abandoned pass left stale (viewport pixels), and its retries for this view.
    QRegion incomplete_;
    int retries_ = 0;
    int retryDelayMs_ = 1000;
    QTimer* retryTimer_ = nullptr;
    // Pictures on the worker: the pass asked and not taken yet (its id, the viewport part it
    // draws, the origin and geometry it was asked at), the next id, the geometry (changed by
    // whatever keeps a picture drawn before from being placed in the buffer), and whether the
    // buffer holds what no picture of the present geometry put there (cleared at the next paint
    // unless a stand-in takes its place first).
    struct Asked {
        std::uint64_t id = 0;
        QRegion region;
        QPointF origin;
        std::uint64_t geometry = 0;
    };
    std::optional<Asked> asked_;
    std::uint64_t nextAsk_ = 0;
    std::uint64_t geometry_ = 0;
    bool bufferStale_ = false;
    bool picturesOnWorker_ = false;
};

} // namespace marlix
