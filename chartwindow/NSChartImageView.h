#pragma once
// The chart picture: the lower layer of the chart container view (NSChartView). A display pass
// draws, in this order, the world base chart at small scales, the S-57 cells that the dirty
// rectangle needs from back to front through the feature renderer (each cell's chart texts after
// its features) and the one shown raster chart. It also answers the renderers' question whether
// a feature lies in the part of its cell that this pass redraws.
//
// Drawing is in y-up chart points: the painter handed to drawRect already maps chart points to
// its device (the container's buffer, a cache tile, a printer page), so the same pass paints any
// of them. No widget is painted here.
//
// Detail: while the tile-image cache is inactive, the window in live resize or the chart grabbed
// and dragged, the pass drops chart texts, meta-object hit paths and every class but coverage,
// depth areas, depth contours and land areas, and the raster chart is drawn from its reduced
// image.
//
// What the picture asks of classes it does not own goes through small seams (Sources), each
// filled by default from the shared models; tests and the developer tools replace them.
//
// Threads. drawRect runs on the calling (main) thread: the first pass at a new scale hands the
// building of its outlines to its own small pool ("chart-outlines") and waits for it, and with
// setDrawsInBands a pass prepares its features (outlines, anchors, sounding points, reaches) and
// then draws its cells in bands of rows (a pan's short strip in two layers), on that pool and the
// calling thread together (see drawInBands). drawOnWorker draws the same pass on the picture's
// own thread ("chart-picture", with the same pool for its bands) while the main thread goes on:
// the main thread takes what the pass reads from classes that change on it (the cells in view,
// the projection, the renderer's switches and colours, the display scale and detail) when it
// asks, and the pass reads the cells themselves only where they do not change once handed over,
// or through what they publish whole (S57Feature's kept drawing). What the pass collects for
// other classes (hit paths, missed look-ups) is handed back on the main thread with the picture.
//
// A feature whose drawing cannot reach the part a pass redraws (S57ObjectRender::drawnReach,
// kept on the feature with its outline) is passed over before any of its instructions is read,
// by the walk and by each band: a pan's strip then costs what lies near it, not the whole cell.

#include "charts/s52/S52Render.h"
#include "chartwindow/ChartViewLayer.h"
#include "chartwindow/FeatureReachGrid.h"
#include "platform/FrameCancel.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QRectF>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QImage;
class QPainter;

namespace marlix {

class BSBChart;
class ChartSettingsController;
class ConcurrentQueue;
class RasterReduction;
class S57Feature;
class S57CatalogRecord;
class S57ChartItems;
class S57Controller;
class S57ObjectRender;
class S57ObjectRenderParameter;

// What the picture asks its container's delegate (the chart window controller).
class NSChartImageViewDelegate {
public:
    virtual ~NSChartImageViewDelegate() = default;
    // The raster-chart switch of the chart window is on.
    virtual bool rasterChart() const { return false; }
    // The overlay is dragging with the mouse.
    virtual bool mouseDragging() const { return false; }
};

// It is the chart view of its feature renderer (S52Render::View): the renderers ask it which
// parts of a cell this pass redraws.
class NSChartImageView : public ChartViewLayer, public S52Render::View {
public:
    // Drag modes of the chart-settings palette.
    enum DragMode { grabMove = 0, selectZoom = 1, measureLine = 2, waypointMove = 3, annotationPen = 4 };

    // Where the picture reads what other classes own. An empty function means the default.
    struct Sources {
        // The charts' display scale denominator (0: nothing is drawn). Default: the charts model.
        std::function<int()> displayScale;
        // The loaded cells, front first. Default: the charts model's draw order.
        std::function<std::vector<std::shared_ptr<S57ChartItems>>()> drawOrder;
        // Whether a catalogue record suits the display scale. Default: the charts model.
        std::function<bool(S57CatalogRecord&)> withinScale;
        // A cell's coverage outline for the projection. Default: the cell's cached path, or the
        // catalogue's rectangle of a cell without coverage features.
        std::function<QPainterPath(S57ChartItems&, const S57Controller&)> coveragePath;
        // The tile-image cache's isInactive (which may drop its tiles). Default: the chart
        // picture's cache.
        std::function<bool()> tileCacheInactive;
        // The palette's drag mode (DragMode). Default: the chart-settings controller's, grab move
        // without one.
        std::function<int()> dragMode;
        // The loaded raster chart, or null. Default: the raster charts model.
        std::function<std::shared_ptr<BSBChart>()> loadedRasterChart;
        // The chart text layer. Defaults: the shared layer.
        std::function<void()> resetTexts;
        std::function<void(QPainter&, bool largeText)> drawTexts;
    };

    // `frame`: the container's bounds at (0, 0). Makes itself the view of the shared chart text
    // layer (its needs-to-draw test).
    explicit NSChartImageView(const QRectF& frame = QRectF());
    ~NSChartImageView() override;
    NSChartImageView(const NSChartImageView&) = delete;
    NSChartImageView& operator=(const NSChartImageView&) = delete;

    QRectF frame() const { return frame_; }
    void setFrame(const QRectF& frame) { frame_ = frame; }
    bool isOpaque() const { return false; }
    int autoresizingMask() const { return 0; }

    // ---- wiring ----
    void setDelegate(NSChartImageViewDelegate* delegate) { delegate_ = delegate; }
    NSChartImageViewDelegate* delegate() const { return delegate_; }
    void setChartSettingsController(ChartSettingsController* controller) { chartSettingsController_ = controller; }
    ChartSettingsController* chartSettingsController() const { return chartSettingsController_; }
    void setS57ObjectRender(S57ObjectRender* render) { s57ObjectRender_ = render; }
    S57ObjectRender* s57ObjectRender() const { return s57ObjectRender_; }
    void setShowBorders(bool on) { showBorders_ = on; }
    bool showBorders() const { return showBorders_; }
    // Also hands the projection to the world base chart.
    void setS57Controller(S57Controller* projection);
    S57Controller* s57Controller() const { return s57Controller_; }
    void setSources(Sources sources);
    const Sources& sources() const { return sources_; }
    // Run on the main thread with a rect (chart points) when pixels a pass went without are
    // ready: world base chart tiles decoded (the pass's rect), a raster chart's reduction made
    // (the chart's outline): the owner redraws that part. Unset, or on a printer, a pass decodes
    // and reduces them itself.
    void setPixelsReady(std::function<void(const QRectF& rect)> ready) { pixelsReady_ = std::move(ready); }

    // Passes of at least two bands' rows drawn in bands on all cores, and pan strips too short
    // for that in two layers. Only for a painter on a plain image (32-bit, device pixel ratio 1, no
    // turned transform, a rectangular clip) with the text layer seams at their defaults and
    // outlines cut to the clip; other passes run on the main thread as before. Off by default: owners whose renderer keeps its
    // default text sink turn it on (the chart container, render-chart).
    void setDrawsInBands(bool on) { drawsInBands_ = on; }
    bool drawsInBands() const { return drawsInBands_; }
    // Readies the threads that draw bands ahead of the first pass with cells (once; later calls,
    // and a picture that does not draw in bands, do nothing). Qt keeps its font engines per
    // thread: each thread's first chart text loads the faces it is drawn in, about a millisecond
    // a face, inside a frame the main thread waits for, and the text layer's box bound
    // (S57TextModel::boxBound) loads sixteen on the thread that first asks, the main thread in
    // the first frame with cells. Here the pool is made and its workers, one after the other,
    // load the faces (textFaces), the first of them also the box bound's; the calling (main)
    // thread loads its faces one a turn of its event loop. A pass that draws in bands meanwhile
    // stops the workers' loading after the face each is at. What is drawn is the same. With
    // `onWorker` (the container draws its passes there) the picture's own worker is made too and
    // loads its faces, and the main thread, which then draws no chart text, loads none.
    void prepareDrawingThreads(bool onWorker = false);
    // The faces a pass draws chart texts and soundings in, with or without the large-text
    // setting.
    static std::vector<QFont> textFaces(bool largeText);
    // Loads `face` on the calling thread (its engines for digits and letters). Any thread.
    static void loadTextFace(const QFont& face);
    // How many bands the last pass's cells were drawn in (0: on the main thread alone).
    int lastPassBands() const { return lastPassBands_; }
    // Bands cut where their drawing is predicted to cost the same (on by default); off, bands of
    // equal rows, the benchmark's baseline. The device rectangle of each band of the last pass
    // (rows, or a strip's layers: the whole strip each).
    void setBalancesBands(bool on) { balancesBands_ = on; }
    const std::vector<QRect>& lastPassBandRows() const { return lastPassBandRows_; }
    // The processor time each band of the last pass took on its thread, in seconds (what the
    // pass waits for is the longest; the benchmark's measure of how even they are).
    const std::vector<double>& lastPassBandSeconds() const { return lastPassBandSeconds_; }
    // Features whose drawing cannot reach the part redrawn (S57ObjectRender::drawnReach) passed
    // over before any of their instructions is read (on by default); off, every feature of a
    // cell in scale is drawn and left to its own tests, the benchmark's and the tests' baseline.
    void setPassesOverFeatures(bool on) { passesOver_ = on; }
    // The fewest features of the frontmost cell near a pan's strip for it to be drawn in two
    // layers (60 by default; fewer are drawn on the main thread, where they cost less than the
    // layers' overhead).
    void setStripLayerFeatures(std::size_t least)
    {
        stripLayerFeatures_ = least;
        ++stripSettings_;
    }

    // A pass may be abandoned: it stops at the next feature (on every drawing thread) once
    // `budget` has passed since it began (none: it runs to its end, as render-chart's do), when
    // cancelPass() is called, or when the program quits (FrameCancel::cancelAll). What it drew so
    // far stays in the painter's device: its owner keeps the last whole picture instead.
    // cancelPass also stops every pass asked of the worker and not yet handed back.
    void setPassBudget(std::optional<std::chrono::milliseconds> budget) { passBudget_ = budget; }
    void cancelPass();
    bool lastPassAbandoned() const override { return abandoned_.load(std::memory_order_relaxed); }
    // The view of the last pass as render-chart replays it (its cells, centre, scale and size).
    QString lastPassView() const;
    // Debug builds log the view of a pass that runs longer than this (2 s by default), so a
    // field report can be replayed with render-chart.
    void setSlowPassSeconds(double seconds) { slowPassSeconds_ = seconds; }

    // Live resize of the window (the container sets it around a resize).
    void setInLiveResize(bool on) { inLiveResize_ = on; }
    bool inLiveResize() const { return inLiveResize_; }

    // ---- drawing ----
    // The display pass for the dirty rect (chart points, y up).
    void drawRect(QPainter& painter, const QRectF& rect) override;
    // ---- the pass drawn on the picture's worker ----
    // Whether drawOnWorker may be asked: the picture draws in bands, its renderer keeps the
    // shared text layer (its own sink for each band) and cuts outlines, and it has a renderer and
    // a projection. Other pictures draw in drawRect only.
    bool drawsOnWorker() const;
    struct WorkerRequest {
        // What the pass draws into: 32-bit premultiplied, device pixel ratio 1; only the parts'
        // pixels are written (each cleared, then drawn).
        QImage canvas;
        // Chart points to canvas pixels.
        QTransform transform;
        // Each part: its canvas pixels and the chart rectangle drawn there, as drawRect draws it
        // clipped to those pixels.
        std::vector<std::pair<QRect, QRectF>> parts;
    };
    struct WorkerPicture {
        QImage canvas;
        // Stopped before its end (its budget, cancelPass, a quit): the parts hold a partial picture.
        bool abandoned = false;
        // A part threw (the reason, logged); the parts hold what was drawn until then.
        bool failed = false;
        // The plane drawn (ChartProjection::generation) and the cells drawn, front first.
        std::uint64_t plane = 0;
    };
    // Takes what the pass needs from the main thread now and draws it on the worker; `done` runs
    // on the main thread (a turn of its event loop) with the canvas once the pass ended, whole or
    // not, after the hit paths and look-ups it collected were handed on, and never once the
    // picture is gone. Passes run one after another in the order asked. Main thread.
    void drawOnWorker(WorkerRequest request, std::function<void(WorkerPicture)> done);
    // Passes asked of the worker and not handed back yet.
    int workerPasses() const { return static_cast<int>(workerCancels_.size()); }
    void drawBaseChart(QPainter& painter);
    void drawS57Charts(QPainter& painter, const QRectF& rect);
    void drawBSBChart(QPainter& painter, const QRectF& rect);
    // After a pass into a picture in bands (the container's view, the painter's device), the
    // outlines of features whose drawing stays more than half the view away from it are let go
    // (S57Feature::dropOutline); their reach keeps them out of later passes until a pan or a
    // zoom brings them near, when they are built again. The outlines of a cell at a new scale
    // are all built for its first pass: a harbour's approach cell holds a coast many views long.
    // A walk of the loaded cells' features, a fraction of a millisecond.
    void dropFarOutlines(QPainter& painter, const QRectF& rect);

    // A raster picture drawn into `target` (the painter's user space), filtered when `smooth`.
    // Where the painter's device shows it at less than half its pixels on an axis, it is first
    // reduced on that axis by the whole factor at or above the shrink, each block of pixels to
    // the mean of its colours, blocks counted from the picture's own corner; the reduction is
    // then drawn no smaller than its pixels. Qt's smooth scaling samples four pixels wherever a
    // device pixel falls, so a chart's 1-pixel lines (meridians, parallels, contours) came and
    // went with the scroll position; a block's mean holds every line at the same faint strength
    // wherever the view lies, and keeps the chart's tone (a mean, as GDAL's widened filter).
    // `reduction` holds the last reduction (the blocks of the part of the picture in view and
    // some way around it, so a paint after a small scroll finds them made); while one it makes
    // on its worker is not in, the picture is drawn as Qt scales it. None: made here, at once.
    static void drawRaster(QPainter& painter, const QImage& image, const QRectF& target, bool smooth,
                           RasterReduction* reduction = nullptr);

    // The cells the rect needs, front first; each gets its needs-to-draw rectangle. The walk
    // stops at the first cell whose coverage contains the whole rect.
    std::vector<std::shared_ptr<S57ChartItems>> needsToDrawS57Charts(const QRectF& rect);
    // Whether the rect meets the needs-to-draw rectangle of the parameter's cell.
    bool needsToDrawS57ChartRect(const QRectF& rect, const S57ObjectRenderParameter& parameter) const override;
    // The S-57 cells can be skipped: the raster chart covers the rect while a tool drags.
    bool onlyDrawRaster(const QRectF& rect);
    // Whether this pass draws at full detail.
    bool detail();

    bool rasterChart() const { return delegate_ && delegate_->rasterChart(); }
    bool mouseDragging() const { return delegate_ && delegate_->mouseDragging(); }
    int dragMode() const;

    // Whether a feature of this object class (and minimum scale, when it has a readable
    // object) is drawn at the display scale with these options. `minimumScale` is empty for a
    // feature without a readable object.
    struct FilterOptions {
        bool detail = true;
        bool showRecommendedRoutes = true;
        bool showCautionAreas = true;
        bool showRestrictedAreas = true;
        bool showAtAllScales = false;
    };
    static bool passesClassFilter(unsigned objectCode, std::optional<int> minimumScale, double displayScale,
                                  const FilterOptions& options);
    // Meta classes: never drawn, their areas only give hit paths.
    static bool isMetaClass(unsigned objectCode);

private:
    // The shown chart's reduction (see drawRaster), made on its worker; the outline it was
    // asked for (chart points), redrawn when it is ready.
    std::unique_ptr<RasterReduction> rasterReduction_;
    QRectF rasterRect_;
    int displayScale() const;
    // What a pass does with a feature: a meta object's area outline becomes its hit path (full
    // detail only); any other feature is drawn when it passes the class filter.
    enum class FeatureUse { none, hitPath, draw };
    static FeatureUse featureUse(const S57Feature& feature, double scale, const FilterOptions& options);
    // The pool "chart-outlines", made on first use (on the main thread).
    ConcurrentQueue& outlineQueue();

    // A cell of a pass and the part of the pass's rect its coverage meets.
    struct CellPart {
        std::shared_ptr<S57ChartItems> cell;
        QRectF needed;
    };
    std::vector<CellPart> cellParts(const QRectF& rect);
    // What one pass reads and where it leaves what it collected (Pass), and what passes on one
    // thread keep from one to the next (Drawer: the bands' renderers and text layers, the strip's
    // layers and balance, the reach grids). The main thread's passes have one drawer, the
    // worker's another.
    struct Pass;
    struct Drawer;
    struct WorkerJob;
    // The cells of a pass drawn in bands, back to front, with the features each band draws and
    // their anchors, all made before the bands start.
    struct BandCell;
    // One band's own renderer, text layer, needs-to-draw rectangles and collected hit paths:
    // nothing a band writes is shared with another.
    struct Band;
    // Device rows weighted by the predicted cost of drawing them (where bands are cut).
    class RowCosts;
    Pass mainPass(QPainter& painter, const QRectF& rect);
    // The pass of drawRect (the cells and the raster chart, on the calling thread).
    void drawPass(QPainter& painter, Pass& pass, const QRectF& rect);
    // The cells given (front first) drawn back to front, in bands where the painter allows.
    void drawCellParts(QPainter& painter, Pass& pass, const QRectF& rect, const std::vector<CellPart>& cells);
    // The cells the rect needs, each in its part of it, and the pass's statistics and misses kept
    // (nothing with only the raster chart to draw).
    void drawCellsInRect(QPainter& painter, Pass& pass, const QRectF& rect);
    // The picture's switches a pass reads, on either thread (taken when the pass is made).
    void takeSwitches(Pass& pass) const;
    // One cell's walk of the pass on one thread: its outlines built, its texts reset, hit paths
    // set, and each feature to draw handed to `draw`.
    void walkCell(Pass& pass, const CellPart& part,
                  const std::function<void(const std::shared_ptr<S57Feature>&)>& draw);
    // The cell's features but those already drawn at this scale that cannot reach `needed`.
    std::vector<std::shared_ptr<S57Feature>> nearFeatures(Pass& pass, const S57ChartItems& cell, const QRectF& needed);
    // The first pass at a new scale builds the outlines it will draw on the outline workers
    // first (S57Feature::buildEdgePaths); later passes find them built.
    void buildOutlines(Pass& pass, const S57ChartItems& cell, const std::vector<std::shared_ptr<S57Feature>>& features);
    void setHitPath(Pass& pass, const S57ChartItems& cell, S57Feature& feature);
    // False (nothing drawn) when the painter or the pass does not allow bands (never on the worker).
    bool drawInBands(QPainter& painter, Pass& pass, const QRectF& rect, const std::vector<CellPart>& cells);
    void drawBand(const Pass& pass, QPainter& painter, Band& band, const std::vector<BandCell>& cells) const;
    // A strip drawn in two layers (bands[0] onto the target and its last cell's texts into the
    // text layer, bands[1] into the layer; the first `split` of the pass's `features` and the
    // rest): the layer and then the texts put over the target, and the next strip's split
    // balanced by this one's times.
    static void finishLayers(Drawer& drawer, QImage& target, std::size_t split, std::size_t features);
    // What the cells' drawn features keep (S57ObjectRender::prepareFeature, their anchors, the
    // meta objects' outlines) made on `threads` drawing threads, and the features' predicted
    // costs added to `costs` (when given); what reads more than one feature stays on the pass's
    // own thread.
    void prepareFeatures(Pass& pass, std::vector<BandCell>& cells,
                         const std::vector<std::pair<std::size_t, std::shared_ptr<S57Feature>>>& hitFeatures,
                         RowCosts* costs, int threads);
    // `run(runner)` on the calling thread (runner 0) and on up to `threads` - 1 workers of the
    // outline pool; returns when every run has ended (a throw from the caller's after).
    void runOnDrawingThreads(int threads, const std::function<void(int runner)>& run);
    // The outlines far from the view let go (see dropFarOutlines), of `cells`.
    void dropFarOutlines(const Pass& pass, QPainter& painter, const QRectF& rect,
                         const std::vector<std::shared_ptr<S57ChartItems>>& cells);
    // Whether the pass should stop now; a true answer marks it abandoned. Any drawing thread.
    static bool stopping(const Pass& pass);
    // A worker pass, on the worker.
    void runWorkerJob(WorkerJob& job);

    QRectF frame_;
    S57Controller* s57Controller_ = nullptr;
    ChartSettingsController* chartSettingsController_ = nullptr;
    S57ObjectRender* s57ObjectRender_ = nullptr;
    bool showBorders_ = false;
    NSChartImageViewDelegate* delegate_ = nullptr;
    bool inLiveResize_ = false;
    Sources sources_;
    std::function<void(const QRectF&)> pixelsReady_;
    // The dirty rect of the pass being drawn (the chart text layer's needs-to-draw test).
    QRectF passRect_;
    // Made at the first pass that needs it, or by prepareDrawingThreads; joined with the
    // picture.
    std::unique_ptr<ConcurrentQueue> outlineQueue_;
    bool drawsInBands_ = false;
    bool drawingThreadsPrepared_ = false;
    // Set by the first pass that draws in bands: the workers still loading faces stop after the
    // one they are at (the pass draws what is left), so the pass does not wait for them.
    std::shared_ptr<std::atomic<bool>> facesWanted_;
    bool balancesBands_ = true;
    bool passesOver_ = true;
    std::size_t stripLayerFeatures_ = 60;
    // Changed with stripLayerFeatures_: the strips' balance of a drawer starts afresh.
    std::uint64_t stripSettings_ = 0;
    int lastPassBands_ = 0;
    std::vector<QRect> lastPassBandRows_;
    std::vector<double> lastPassBandSeconds_;
    // Sources::resetTexts and drawTexts are the shared layer's (bands draw their own layers).
    bool sharedTexts_ = true;
    // The main thread's drawer, and the worker's (touched on the worker only while it runs).
    std::unique_ptr<Drawer> mainDrawer_;
    std::unique_ptr<Drawer> workerDrawer_;
    // The pass being drawn on the main thread (read by its drawing threads) and what it came to.
    std::optional<std::chrono::milliseconds> passBudget_;
    std::shared_ptr<FrameCancel> pass_;
    mutable std::atomic<bool> abandoned_{false};
    double slowPassSeconds_ = 2.0;
    bool passAntialiased_ = true;
    // The cells of the last pass, front first.
    std::vector<std::string> lastPassCells_;
    // The worker ("chart-picture", one thread), the passes asked of it and not handed back (each
    // stopped by cancelPass), and what their hand-overs check the picture is still there by.
    std::unique_ptr<ConcurrentQueue> pictureQueue_;
    std::vector<std::shared_ptr<FrameCancel>> workerCancels_;
    std::shared_ptr<NSChartImageView*> alive_;
};

} // namespace marlix
