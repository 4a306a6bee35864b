#pragma once
// The overview map: a small floating panel showing the neighbourhood of the chart window at one
// sixteenth of its size (the world base chart, the depth and land areas and coverage of the
// loaded cells or the loaded raster chart, the chart outlines) with a rounded rectangle marking
// what the chart window shows. Dragging the rectangle scrolls the chart window; the overview
// follows the chart window through one idle notification at a time and draws through the
// overview's tile cache.
//
// Overview coordinates are the chart window's chart points (y up) times 1/16. Created and woken
// by the main interface (MainInterface); lives for the whole run. Main thread only.

#include "core/WindowController.h"
#include "platform/Notification.h"
#include "platform/ObserverToken.h"

#include <QPoint>
#include <QPointF>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <optional>

class QAction;
class QPainter;

namespace marlix {

class ChartController;
class ChartViewDelegate;
class OverViewController;
class ConcurrentQueue;
class S57ChartItems;
class S57Controller;
class S57ObjectRender;

// The overview view: draws the chart neighbourhood and the marked rectangle, and lets the user
// drag the rectangle. Its own scroll origin (bottom-left of the visible part, overview points)
// stands for the platform's scroll position.
class NSOverView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kScale = 0.0625;
    // The base chart shows above this scale (1:n) when switched on, and from kBaseChartAlways
    // whatever the switch says.
    static constexpr int kBaseChartLargestScale = 50000;
    static constexpr int kBaseChartAlways = 20000000;

    explicit NSOverView(QWidget* parent = nullptr);
    ~NSOverView() override;

    void setDelegate(OverViewController* delegate) { delegate_ = delegate; }
    void setS57Controller(S57Controller* projection);
    S57ObjectRender& s57ObjectRender() { return *render_; }

    void setVisibleRect(const QRectF& rect) { visibleRect_ = rect; }
    QRectF visibleRect() const { return visibleRect_; }
    void setShowExtents(bool on) { showExtents_ = on; }
    bool showExtents() const { return showExtents_; }
    bool mouseDragging() const { return mouseDragging_; }
    void setFrameSize(const QSizeF& size) { frameSize_ = size; }
    QSizeF frameSize() const { return frameSize_; }
    void scrollPoint(const QPointF& origin);
    QPointF scrollOrigin() const { return origin_; }
    // The visible part in overview points.
    QRectF visiblePart() const;

    // One pass over `rect` (overview points): through the tile cache, then the marked rectangle
    // unless a tile is being built.
    void drawRect(QPainter& painter, const QRectF& rect);
    // The chart itself: base chart, vector areas (unless a raster chart covers the rect), the
    // raster chart, the outlines.
    void drawRectReal(QPainter& painter, const QRectF& rect);
    bool onlyDrawRaster(const QRectF& rect) const;
    // The painter transform from overview points (y up) to this widget.
    QTransform chartTransform() const;

    // Counts for tests: base chart drawings, vector cells walked.
    int baseChartDraws() const { return baseChartDraws_; }
    int cellsWalked() const { return cellsWalked_; }
    // How long one paint may spend making the cells' scaled outlines before it leaves the rest
    // to the next paints (the first pictures after many cells come in).
    static constexpr std::chrono::milliseconds kOutlineBudget{25};
    void setOutlineBudget(std::chrono::milliseconds budget) { outlineBudget_ = budget; }

    // On (the chart window's overview; off by default: tests and other owners draw through the
    // tile cache in their paint), the picture is drawn on the overview's own thread
    // ("overview-picture") while the main thread goes on: the paint asks for it when the chart
    // changed or the view moved, shows the last picture meanwhile (moved with the view while the
    // scale stays) and draws the marked rectangle over it. The pass reads what drawRectReal reads,
    // taken on the main thread when it is asked (the cells in scale, a frozen projection, a copy
    // of the renderer, the base chart's, raster chart's and outlines' parts), and the cells'
    // published drawing records (S57Feature), making the scaled outlines it lacks on the
    // outline workers.
    void setDrawsOnWorker(bool on);
    bool drawsOnWorker() const { return onWorker_; }
    // A picture asked of the worker is not back yet (tests).
    bool drawingOnWorker() const { return asked_; }
    // The picture the paint shows, its pixels (tests).
    const QImage& workerPicture() const { return picture_; }
    // The view's origin the picture shown was drawn for (tests).
    QPointF workerPictureOrigin() const { return pictureOrigin_; }
    // A move of the view alone (the chart window dragged: the overview follows each step) shows
    // the last picture moved and asks for the new place's at most once per interval, so the
    // overview's passes leave the cores to the chart's strips (bench/README.md, "The chart picture
    // on a worker": a drag's strips waited up to 85-117 ms for them).
    static constexpr std::chrono::milliseconds kMoveInterval{100};
    void setMoveInterval(std::chrono::milliseconds interval) { moveInterval_ = interval; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointF chartPoint(const QPointF& widgetPoint) const;
    // The vector area features of `cell` the overview walks, in its order.
    template <typename Visit>
    static void forEachAreaFeature(const S57ChartItems& cell, Visit&& visit);
    // The scaled outlines the cells' walk will ask for, made ahead a cell at a time (on workers
    // when a cell wants many: the walk itself makes one at a time on this thread) until the
    // paint's outline budget has passed, at least one cell a paint. Answers the cells left
    // without theirs: this paint leaves them out and is not kept, the next ones make the rest.
    std::unordered_set<const S57ChartItems*> makeScaledOutlines(const std::vector<const S57ChartItems*>& cells);
    void resetCursor(const QPointF& chartPoint);
    // The marked rectangle over what is drawn.
    void drawMarkedRectangle(QPainter& painter, const QRectF& rect);
    // What a pass on the worker reads (taken on the main thread), and the pass.
    struct Snapshot;
    void askWorker();
    static void drawSnapshot(QPainter& painter, Snapshot& snapshot);

    QPointer<OverViewController> delegate_;
    S57Controller* s57Controller_ = nullptr;
    std::unique_ptr<S57ObjectRender> render_;
    std::unique_ptr<ConcurrentQueue> outlineQueue_;
    std::chrono::milliseconds outlineBudget_ = kOutlineBudget;
    // When the paint under way stops making outlines (none outside a paint: all are made).
    std::optional<std::chrono::steady_clock::time_point> outlineBudgetEnds_;
    bool outlinesMadeThisPaint_ = false;
    QRectF visibleRect_;
    QPointF dragStartPoint_{-10000, -10000};
    QPointF dragOffsetPoint_;
    bool mouseDragging_ = false;
    bool showExtents_ = false;
    QSizeF frameSize_;
    QPointF origin_;
    QRectF drawingRect_;
    int baseChartDraws_ = 0;
    int cellsWalked_ = 0;
    // The picture drawn on the worker: its pixels, the origin and chart scale it was drawn for,
    // and the chart's changes it shows (revision_ goes up whenever the overview's tile cache is
    // cleared: a cell, a scale, the light, the base chart's pixels).
    bool onWorker_ = false;
    bool asked_ = false;
    QImage picture_;
    QPointF pictureOrigin_;
    int pictureScale_ = 0;
    std::uint64_t pictureRevision_ = 0;
    std::uint64_t revision_ = 1;
    std::unique_ptr<ConcurrentQueue> pictureQueue_;
    std::chrono::milliseconds moveInterval_ = kMoveInterval;
    std::chrono::steady_clock::time_point lastAsk_;
    bool moveAskPending_ = false;
    std::shared_ptr<NSOverView*> alive_;
};

// The frame around the overview view; the wheel over it scrolls the chart window.
class NSOverViewScrollView : public QWidget {
    Q_OBJECT
public:
    explicit NSOverViewScrollView(QWidget* parent = nullptr);
    void setDelegate(ChartController* delegate);
    NSOverView* documentView() const { return view_; }
    // The grid where the overview has nothing to draw, dimmed to the night colours in low light.
    void setLowLight(bool on);
    bool lowLight() const { return lowLight_; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<ChartController> delegate_;
    NSOverView* view_ = nullptr;
    QImage grid_;
    bool lowLight_ = false;
};

class OverViewController : public WindowController {
    Q_OBJECT
public:
    static constexpr const char* kIdleNotification = "idleOverViewControllerNotification";

    explicit OverViewController(QObject* parent = nullptr);
    ~OverViewController() override;

    // ---- outlets ----
    void setDelegate(ChartController* delegate);
    ChartController* delegate() const;
    void setS57Controller(S57Controller* projection);
    // The application's chart-view delegate (the tile caches listen); not owned.
    void setChartViewDelegate(ChartViewDelegate* delegate) { chartViewDelegate_ = delegate; }
    // Turns the docking preference off (moving the panel by hand undocks it).
    void setUndock(std::function<void()> undock) { undock_ = std::move(undock); }
    // Docks the panel when the preference says so; run at every open.
    void setDock(std::function<void()> dock) { dock_ = std::move(dock); }

    void awakeFromNib() override;
    // "showOverView": the state of Window ▸ Overview.
    void loadSettings() override;
    void saveSettings() override;

    bool show() const;
    void open();
    void close();
    void onWindowOverView();
    bool validateMenuItem(const QAction* item) const;
    // Right edges and bottom edges meet, or the panel keeps the place placeAsCompanion gave it
    // beside the window, moving with the window's bottom-right corner. Where the display server
    // does not let a program place its windows (Wayland) nothing moves.
    void dockChartWindowToParentWindow(QWidget* window);
    // Gives the panel its place beside the chart window by the companions' rule (platform/
    // ScreenPlacement's placeCompanion), once the chart window has its real frame; a panel not
    // shown now gets it when it opens. Lowered behind the chart window when that is where it
    // belongs. A panel the user moved keeps its place.
    void placeAsCompanion(QWidget* chartWindow);
    void setSize(const QSizeF& ignored);
    void setShowExtents(bool on);
    void setShowDepthContours(bool on);
    void light(const Notification& notification);

    QRectF scrollOnChartRect() const;
    bool mouseDragging() const;
    bool rasterChart() const;
    // The dragged rectangle (overview points) times 16 to the chart window.
    void scrollToRect(const QRectF& rect);

    // The follow-up: queued when idle, one at a time, while shown.
    void chartViewScrolled();
    void chartViewScrolled(const Notification& notification);
    bool followUpPending() const { return pending_; }
    // Brings the overview to the chart window's visible rect.
    void update();
    int updateCount() const { return updateCount_; }

    // ---- widgets ----
    QWidget* overViewPanel() const { return overViewPanel_.get(); }
    NSOverView* chartView() const { return scrollView_->documentView(); }
    NSOverViewScrollView* scrollView() const { return scrollView_; }
    QAction* windowOverViewMenuItem() const { return windowOverViewMenuItem_; }

private:
    friend class OverViewPanelWatcher;
    void panelMoved();
    void panelClosed();

    std::unique_ptr<QWidget> overViewPanel_;
    NSOverViewScrollView* scrollView_ = nullptr;
    QAction* windowOverViewMenuItem_ = nullptr;
    QPointer<ChartController> delegate_;
    ChartViewDelegate* chartViewDelegate_ = nullptr;
    S57Controller* s57Controller_ = nullptr;
    std::function<void()> undock_;
    std::function<void()> dock_;
    bool pending_ = false;
    bool docking_ = false;
    // Where the program last put the panel: a move there (a window manager's echo) is not the
    // user's.
    std::optional<QPoint> placedAt_;
    // The panel's frame corner from the docked window's bottom-right corner, once the
    // companions' rule placed it; the corners meet without one.
    std::optional<QPoint> dockOffset_;
    QPointer<QWidget> placeBesideOnOpen_;
    bool movedByUser_ = false;
    bool settling_ = false;
    QRectF lastScrollOnChartRect_{-10000, -10000, 0, 0};
    int updateCount_ = 0;
    ObserverToken idleObserver_;
    ObserverToken lightObserver_;
};

} // namespace marlix
