/*
 * Draws a small overview of the area around the part the main chart window shows, marks that part
 * with a rectangle, and manages the tool panel holding it. Chart scrolls are gathered into one
 * idle notification, after which update() takes the visible rectangle from the ChartController,
 * scales it down and centres the view on it. Painting then goes either through the tile cache on
 * the GUI thread, or through a Snapshot filled on the GUI thread and drawn on a worker queue,
 * whose image is handed back to the view. Dragging the marked rectangle runs the other way: on
 * release it is scaled up and the chart scrolls there. The panel tells its own moves from the
 * user's by flags and a remembered position, so they must be set around every programmed move.
 */
#include "chartwindow/OverViewController.h"

#include "chartwindow/LowLightColors.h"

#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"
#include "charts/s52/S57ObjectRender.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57ChartsModel.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57ObjectRenderParameter.h"
#include "charts/s57/S57TextModel.h"
#include "chartwindow/BaseChartModel.h"
#include "chartwindow/ChartController.h"
#include "chartwindow/ChartTileImageCache.h"
#include "chartwindow/ChartViewDelegate.h"
#include "core/OSXUtil.h"
#include "core/OldSettings.h"
#include "core/S57Controller.h"
#include "platform/Bundle.h"
#include "platform/ConcurrentQueue.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationQueue.h"
#include "platform/ScreenPlacement.h"
#include "platform/WindowFamily.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <chrono>
#include <cmath>
#include <unordered_set>

namespace marlix {

namespace {

// Scales position as well as size, so it converts a whole rectangle between chart points and
// overview points about the common origin (0, 0).
QRectF scaled(const QRectF& r, double f)
{
    return QRectF(r.x() * f, r.y() * f, r.width() * f, r.height() * f);
}

// Wayland does not let a program place its own windows.
bool canPlaceWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

// ================================================================ NSOverView

NSOverView::NSOverView(QWidget* parent)
    : QWidget(parent), render_(std::make_unique<S57ObjectRender>()), alive_(std::make_shared<NSOverView*>(this))
{
    setObjectName(QStringLiteral("overView"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The test reads drawingRect_ when the renderer calls it, not now, so drawRectReal() must set
    // that field before it draws or asks for outlines.
    render_->setOverviewNeedsToDraw([this](const QRectF& r) { return r.intersects(drawingRect_); });
    QPointer<NSOverView> self(this);
    ChartTileImageCache::overviewCache().bindView(this, [self](bool) {
        if (!self)
            return;
        // What the overview shows changed: the worker's picture is drawn again.
        ++self->revision_;
        self->update();
    });
}

NSOverView::~NSOverView()
{
    // A pass on the worker hands nothing back to a view that is gone; it is joined here, before
    // the renderer and the pools it reads go.
    alive_.reset();
    // Comes after alive_ is dropped: a result already posted to the main queue then finds its weak
    // pointer expired and leaves the view alone.
    pictureQueue_.reset();
    // The shared base chart must not keep a projection that may go with this view.
    BaseChartModel* base = BaseChartModel::baseChart();
    if (s57Controller_ && base->s57Controller() == s57Controller_)
        base->setS57Controller(nullptr);
}

void NSOverView::setS57Controller(S57Controller* projection)
{
    // Only the pointer is kept, here and in the renderer, so the projection must outlive its use
    // by both.
    s57Controller_ = projection;
    render_->setS57Controller(projection);
}

void NSOverView::scrollPoint(const QPointF& origin)
{
    // Only records the lower left corner of the view in overview points; the caller has to ask for
    // the repaint itself, as OverViewController::update() does.
    origin_ = origin;
}

QRectF NSOverView::visiblePart() const
{
    return QRectF(origin_, QSizeF(width(), height()));
}

// Overview points have y running up, widget points have y running down. With a height of 192 and
// origin (100, 50), the point (100, 50) lands at widget (0, 192), the lower left corner, and (100,
// 242) lands at (0, 0).
QTransform NSOverView::chartTransform() const
{
    // (x, y) -> (x - ox, height - (y - oy)).
    return QTransform(1, 0, 0, -1, -origin_.x(), height() + origin_.y());
}

QPointF NSOverView::chartPoint(const QPointF& widgetPoint) const
{
    return chartTransform().inverted().map(widgetPoint);
}

// With the worker on, this shows the last finished picture and perhaps asks for a new one;
// otherwise it draws the charts here through the tile cache. Both ways end with the marked
// rectangle drawn live, so dragging it needs no new chart picture.
void NSOverView::paintEvent(QPaintEvent* event)
{
    if (onWorker_) {
        // Device pixels, computed just as askWorker() sizes its canvas: 256 x 192 at a ratio of 2
        // gives 512 x 384. If the two computations differed, no picture would ever count as
        // current and each paint would ask again.
        const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
        // True when only the origin can differ from what the picture was drawn for. A changed
        // revision, size or scale makes it false, and such a change is asked for at once without
        // waiting for the interval.
        const bool sameCharts = pictureRevision_ == revision_ && picture_.size() == pixels
                                && pictureScale_ == S57ChartsModel::s57Charts()->scale();
        // While a pass is under way nothing more is asked. Its arrival triggers a repaint, which
        // compares again and asks for whatever has changed since.
        if (!asked_ && (!sameCharts || pictureOrigin_ != origin_)) {
            // A move alone: the last picture moved, the new place's asked at most once per
            // interval (setMoveInterval).
            const auto now = std::chrono::steady_clock::now();
            const auto due = lastAsk_ + moveInterval_;
            if (sameCharts && !picture_.isNull() && now < due) {
                // One timer is enough however many paints come before the interval ends, since the
                // paint it triggers uses the origin of that moment.
                if (!moveAskPending_) {
                    moveAskPending_ = true;
                    QPointer<NSOverView> self(this);
                    // The cast cuts off fractions of a millisecond, so one is added to wake up
                    // after the due time: 12.7 ms left becomes 12 + 1 = 13. Waking early would
                    // only start another timer.
                    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(due - now) + std::chrono::milliseconds(1),
                                       this, [self] {
                                           if (!self)
                                               return;
                                           // Cleared before the repaint, so that paint can start a
                                           // new timer if it needs one.
                                           self->moveAskPending_ = false;
                                           self->update();
                                       });
                }
            } else {
                lastAsk_ = now;
                askWorker();
            }
        }
        QPainter painter(this);
        painter.setClipRect(event->rect());
        // The last picture until the next one comes, moved with the view; one of another chart
        // scale would show the charts at the wrong places, and the grid shows instead.
        if (!picture_.isNull() && pictureScale_ == S57ChartsModel::s57Charts()->scale())
            painter.drawImage(QPointF(pictureOrigin_.x() - origin_.x(), origin_.y() - pictureOrigin_.y()), picture_);
        painter.setTransform(chartTransform());
        drawMarkedRectangle(painter, chartTransform().inverted().mapRect(QRectF(event->rect())));
        return;
    }
    QPainter painter(this);
    painter.setTransform(chartTransform());
    const QRectF rect = chartTransform().inverted().mapRect(QRectF(event->rect()));
    painter.setClipRect(rect);
    // The limit covers the whole paint, not one tile: drawRectReal() may run several times below,
    // and makeScaledOutlines() checks the same end time and flag in each run.
    outlineBudgetEnds_ = std::chrono::steady_clock::now() + outlineBudget_;
    outlinesMadeThisPaint_ = false;
    drawRect(painter, rect);
    // Without an end time makeScaledOutlines() puts nothing off, so drawing outside a paint event
    // makes all its outlines.
    outlineBudgetEnds_.reset();
}

void NSOverView::drawRect(QPainter& painter, const QRectF& rect)
{
    // With a chart scale of 0 there is nothing to draw, not even the marked rectangle.
    if (S57ChartsModel::s57Charts()->scale() == 0)
        return;
    ChartTileImageCache& cache = ChartTileImageCache::overviewCache();
    // The cache decides which rectangles need real drawing and calls back with a painter of its
    // choice, so drawRectReal() must rely only on the painter and rectangle it is given.
    cache.drawThroughCache(painter, rect, [this](QPainter& p, const QRectF& r) { drawRectReal(p, r); });
    // Drawn over the chart outside tile building only, so it never enters a stored tile.
    if (cache.rendering())
        return;
    drawMarkedRectangle(painter, rect);
}

void NSOverView::drawMarkedRectangle(QPainter& painter, const QRectF& rect)
{
    // The pen is 2 wide and centred on the edge, so it reaches 1 point outside the rectangle. The
    // margin of 2 covers that, and mouseMoveEvent() uses the same margin for its repaints.
    if (!rect.intersects(visibleRect_.adjusted(-2, -2, 2, 2)))
        return;
    painter.save();
    QPainterPath marked;
    marked.addRoundedRect(visibleRect_, 3, 3);
    // A tenth opaque, so the chart below stays readable inside the mark.
    painter.fillPath(marked, OSXUtil::transparentColor(QColor(0, 0, 255), 0.1));
    QPen pen(S57TextModel::s57Text()->lowLight() ? LowLightColors::night().ink() : QColor(Qt::black));
    pen.setWidthF(2);
    painter.strokePath(marked, pen);
    painter.restore();
}

// ---- what the paint and a pass on the worker both draw ----

namespace {

// The cells drawn at the chart's scale, the last drawn first.
std::vector<std::shared_ptr<S57ChartItems>> cellsInScale()
{
    S57ChartsModel* charts = S57ChartsModel::s57Charts();
    // Walked backwards below, so the cell that comes last in the model's order is drawn first and
    // the earlier ones are painted over it.
    const std::vector<std::shared_ptr<S57ChartItems>> order = charts->order();
    std::vector<std::shared_ptr<S57ChartItems>> cells;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const std::shared_ptr<S57ChartItems>& cell = *it;
        // A cell needs a loaded catalogue record that the model counts as in scale; a missing cell
        // or record is passed over. The shared pointers returned keep the cells alive while they
        // are drawn, also on the worker.
        if (cell && cell->s57CatalogRecord() && cell->s57CatalogRecord()->loaded()
            && charts->s57CatalogRecordWithInScale(*cell->s57CatalogRecord()))
            cells.push_back(cell);
    }
    return cells;
}

// Used by both the direct drawing and the worker, so it takes its renderer as an argument. The
// parameter must already hold the cell and the feature; object codes other than these four draw
// nothing.
void drawAreaFeature(S57ObjectRender& render, QPainter& painter, S57ObjectRenderParameter& parameter, int objectCode)
{
    switch (objectCode) {
    case S57ObjectRender::depthArea:
        render.drawDepth(painter, parameter, float(NSOverView::kScale), false);
        break;
    case S57ObjectRender::depthContour:
        render.drawDepthContour(painter, parameter, float(NSOverView::kScale), false);
        break;
    case S57ObjectRender::landArea:
        render.drawLandArea(painter, parameter, float(NSOverView::kScale), false);
        break;
    case S57ObjectRender::coverage:
        render.drawCoverage(painter, parameter, float(NSOverView::kScale), false);
        break;
    default:
        break;
    }
}

// The loaded raster chart's small picture and where it lies.
struct RasterPart {
    QImage image;
    // In overview points already, unlike origin and size, which are in chart points and are scaled
    // by drawRaster().
    QPainterPath extent;
    NavPoint origin;
    NavPoint size;
    double degrees = 0;
};

// Gives nothing when no raster chart is loaded, its extent is missing or empty, or it has no small
// image. It reads the shared chart model, so the worker way calls it beforehand on the GUI thread
// and passes on the result.
std::optional<RasterPart> rasterPart(const S57Controller& projection)
{
    const std::shared_ptr<BSBChart> chart = BSBChartsModel::bsbCharts()->loadedChart();
    if (!chart)
        return std::nullopt;
    const std::optional<QPainterPath> extent = chart->scaledExtentOnChart();
    const QImage image = chart->smallImageRef();
    if (!extent || extent->isEmpty() || image.isNull())
        return std::nullopt;
    const NavPoint origin = projection.bsbPositionToPoint(chart->originOnGPSPosition());
    const NavPoint corner = projection.bsbPositionToPoint(chart->extentOnGPSPosition());
    // The width and height are turned by the chart's own rotatedPoint(), and the drawing angle is
    // the chart's angle plus the projection's rotation.
    return RasterPart{image, *extent, origin,
                      chart->rotatedPoint(NavPoint{std::fabs(float(origin.x) - float(corner.x) + 1.0f),
                                                   std::fabs(float(origin.y) - float(corner.y) + 1.0f)}),
                      double(chart->angle() + projection.rotate())};
}

void drawRaster(QPainter& painter, const RasterPart& raster)
{
    painter.save();
    // Set before the painter is scaled, because the extent is in overview points; after the
    // scaling it would clip to a far smaller area.
    painter.setClipPath(raster.extent, Qt::IntersectClip);
    // The picture replaces the vector areas already drawn beneath it instead of blending with
    // them, within the clip.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.scale(NSOverView::kScale, NSOverView::kScale);
    painter.translate(raster.origin.x, raster.origin.y);
    painter.rotate(raster.degrees);
    // The picture's rows run down; the chart's y runs up.
    const QRectF target(0, 0, std::fabs(raster.size.x), std::fabs(raster.size.y));
    // Moving up by the height and then flipping puts image row 0 at y = height and the last row
    // near y = 0, so the picture stands upright under the y-up transform.
    painter.translate(0, target.height());
    painter.scale(1, -1);
    painter.drawImage(target, raster.image);
    painter.restore();
}

// The outlines of the listed charts (the raster ones with the raster chart on) and whether each
// is loaded.
std::vector<std::pair<QPainterPath, bool>> chartExtents(bool raster)
{
    std::vector<std::pair<QPainterPath, bool>> extents;
    if (raster) {
        // A null folder counts as an empty list, and a chart without an extent is left out.
        for (const auto& folder : BSBChartsModel::bsbCharts()->chartFolders())
            for (const auto& chart : folder ? folder->charts() : std::vector<std::shared_ptr<BSBChart>>{})
                if (chart)
                    if (const std::optional<QPainterPath> path = chart->extentOnChart())
                        extents.emplace_back(*path, chart->loaded());
        return extents;
    }
    for (const auto& set : S57ChartsModel::s57Charts()->s57ChartsArray()) {
        if (!set || !set->s57CatalogRecords())
            continue;
        for (const auto& record : set->s57CatalogRecords()->s57CatalogRecords())
            if (record && record->binaryPrimary() && record->extentOnChart())
                extents.emplace_back(*record->extentOnChart(), record->loaded());
    }
    return extents;
}

void drawExtents(QPainter& painter, const std::vector<std::pair<QPainterPath, bool>>& extents, const QRectF& rect)
{
    for (const auto& [outline, loaded] : extents) {
        // The path is scaled rather than the painter, so the pen below keeps its width of 1
        // overview point instead of shrinking with kScale.
        const QPainterPath path = QTransform::fromScale(NSOverView::kScale, NSOverView::kScale).map(outline);
        if (path.isEmpty() || !path.boundingRect().intersects(rect))
            continue;
        QPen pen(loaded ? QColor(Qt::red) : QColor(Qt::gray));
        pen.setWidthF(1);
        painter.strokePath(path, pen);
    }
}

} // namespace

// Paints the layers from bottom to top: base chart, vector areas, raster picture, outlines.
// drawSnapshot() paints the same layers in the same order from copied data, so a change to one
// usually needs the same change in the other.
void NSOverView::drawRectReal(QPainter& painter, const QRectF& rect)
{
    // The renderer's visibility test from the constructor reads this, so it has to be set before
    // any outline is made or feature drawn.
    drawingRect_ = rect;
    const int scale = S57ChartsModel::s57Charts()->scale();

    // 1. World base chart.
    BaseChartModel* base = BaseChartModel::baseChart();
    if (scale > kBaseChartLargestScale && (base->show() || scale >= kBaseChartAlways) && base->isValid()) {
        // The base chart is shared and borrows this view's projection only if it has none; the
        // destructor takes it back again.
        if (!base->s57Controller())
            base->setS57Controller(s57Controller_);
        // Pixels still decoding leave a tile drawn without them: it is dropped once they are in.
        QPointer<NSOverView> self(this);
        base->draw(painter, scaled(base->drawInRect(), kScale), [self] {
            if (!self)
                return;
            ChartTileImageCache::overviewCache().clear(false);
            self->update();
        });
        ++baseChartDraws_;
    }

    // 2. Vector areas, the last drawn cell first.
    if (!onlyDrawRaster(rect)) {
        const std::vector<std::shared_ptr<S57ChartItems>> cells = cellsInScale();
        // Plain pointers are enough here, as the cells vector holds the cells until the end of
        // this block.
        std::vector<const S57ChartItems*> drawn;
        for (const std::shared_ptr<S57ChartItems>& cell : cells)
            drawn.push_back(cell.get());
        const std::unordered_set<const S57ChartItems*> later = makeScaledOutlines(drawn);
        if (!later.empty()) {
            // Drawn without them this once, and not kept: the next paints make the rest.
            ChartTileImageCache::overviewCache().keepNothingOfTheTileBeingRendered();
            QPointer<NSOverView> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->update();
            });
        }
        S57ObjectRenderParameter parameter;
        for (const std::shared_ptr<S57ChartItems>& cell : cells) {
            // A cell waiting for its outlines is skipped whole, so none of its areas appear
            // without the rest.
            if (later.count(cell.get()))
                continue;
            ++cellsWalked_;
            parameter.setS57ChartItems(cell);
            forEachAreaFeature(*cell, [&](const std::shared_ptr<S57Feature>& feature) {
                parameter.setS57Feature(feature);
                drawAreaFeature(*render_, painter, parameter, feature->objectCode());
            });
        }
    }

    // 3. The raster chart's small picture.
    if (delegate_ && delegate_->rasterChart() && s57Controller_)
        if (const std::optional<RasterPart> raster = rasterPart(*s57Controller_))
            if (raster->extent.boundingRect().intersects(rect))
                drawRaster(painter, *raster);

    // 4. Chart outlines.
    if (showExtents_)
        drawExtents(painter, chartExtents(delegate_ && delegate_->rasterChart()), rect);
}

template <typename Visit>
void NSOverView::forEachAreaFeature(const S57ChartItems& cell, Visit&& visit)
{
    // Visits the depth areas, depth contours, land areas and coverages at the head of the cell's
    // list. Making outlines and drawing both use this walk, so they see the same features in the
    // same order.
    for (const std::shared_ptr<S57Feature>& feature : cell.s57Features()) {
        // A null entry ends the whole walk, not just this step.
        if (!feature)
            break;
        switch (feature->objectCode()) {
        case S57ObjectRender::depthArea:
        case S57ObjectRender::depthContour:
        case S57ObjectRender::landArea:
        case S57ObjectRender::coverage:
            visit(feature);
            break;
        // These two codes are not drawn, but they may stand among the area classes, so they must
        // not end the walk as other codes do.
        case 73:
        case 155:
            break;
        default:
            // Cells store their area classes first: the first other class ends the walk.
            return;
        }
    }
}

// Makes the scaled outlines the cells still lack and returns the cells put off because the paint's
// time ran out. The caller must leave those out, keep the tile from being stored and ask for
// another paint.
std::unordered_set<const S57ChartItems*> NSOverView::makeScaledOutlines(const std::vector<const S57ChartItems*>& cells)
{
    std::unordered_set<const S57ChartItems*> later;
    // Without a projection no outline can be made; no cell is reported as put off, so the caller
    // does not repaint over and over waiting for them.
    if (!s57Controller_)
        return later;
    std::vector<S57Feature::CellFeature> wanted;
    // Outlines are looked up by this generation as well as by scale, so those made for another
    // generation are not taken as ready.
    const std::uint64_t plane = s57Controller_->generation();
    for (const S57ChartItems* cell : cells) {
        wanted.clear();
        forEachAreaFeature(*cell, [&](const std::shared_ptr<S57Feature>& feature) {
            // Wants only features without an outline for this plane and scale that the renderer
            // would draw, which keeps features outside the current rectangle from using up the
            // time.
            if (!feature->hasScaledEdgePath(plane, kScale) && render_->overviewDrawsOutline(*feature))
                wanted.push_back({cell, feature.get()});
        });
        if (wanted.empty())
            continue;
        // At least one cell a paint, so the picture always comes whole.
        if (outlinesMadeThisPaint_ && outlineBudgetEnds_ && std::chrono::steady_clock::now() >= *outlineBudgetEnds_) {
            // Say three cells need outlines and the time ends during the first: the first is still
            // finished, the other two land here, and the next paint begins with the second, as the
            // first is now ready.
            later.insert(cell);
            continue;
        }
        outlinesMadeThisPaint_ = true;
        // A small batch is built without the queue, so the worker threads are not even created
        // until a large batch comes.
        if (wanted.size() < S57Feature::kParallelOutlines) {
            S57Feature::buildScaledEdgePaths(wanted, *s57Controller_, kScale, nullptr);
            continue;
        }
        if (!outlineQueue_) {
            // Idle but for the first pictures after cells come in; as many workers as the chart's
            // own outline builds use.
            outlineQueue_ = std::make_unique<ConcurrentQueue>(
                "overview-outlines", std::min(4, std::max(2, QThread::idealThreadCount())), ThreadPriority::asMain);
        }
        S57Feature::buildScaledEdgePaths(wanted, *s57Controller_, kScale, outlineQueue_.get());
    }
    return later;
}

// ---- the picture drawn on the worker ----

struct NSOverView::Snapshot {
    // In device pixels; it starts transparent, so the grid of the scroll view shows wherever
    // nothing is drawn.
    QImage canvas;
    QTransform transform;
    // Overview points in view, and what they are drawn for.
    QRectF rect;
    QPointF origin;
    int scale = 0;
    std::uint64_t revision = 0;
    // A projection of the pass's own, because the view's may change on the GUI thread while the
    // worker draws. The renderer below points to it.
    std::unique_ptr<S57Controller> projection;
    std::unique_ptr<S57ObjectRender> render;
    std::optional<BaseChartModel::Snapshot> base;
    std::function<void()> baseReady;
    // The cells in scale, the last drawn first, as drawRectReal walks them.
    std::vector<std::shared_ptr<S57ChartItems>> cells;
    // Borrowed from the view. This holds because the view's destructor ends the picture queue
    // before its members, the outline queue among them, are destroyed.
    ConcurrentQueue* outlines = nullptr;
    std::optional<RasterPart> raster;
    std::vector<std::pair<QPainterPath, bool>> extents;
};

void NSOverView::setDrawsOnWorker(bool on)
{
    onWorker_ = on;
    // Below the cache's scale the paint drew the cells directly at every repaint; the worker's
    // picture is asked again only when told, so a cell loaded there must be told too.
    ChartTileImageCache::overviewCache().setTellsEveryChartEvent(on);
    // Makes the present picture count as outdated, so the next paint asks for a new one even if
    // nothing moved.
    ++revision_;
    update();
}

// Runs on the GUI thread and gathers what the worker will need, so that drawSnapshot() need not
// touch the view or the chart models. The picture covers the whole visible part, not just the area
// of the paint event.
void NSOverView::askWorker()
{
    const int scale = S57ChartsModel::s57Charts()->scale();
    auto job = std::make_shared<Snapshot>();
    const qreal ratio = devicePixelRatioF();
    job->canvas = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    job->canvas.fill(Qt::transparent);
    // The left transform applies first: overview points become widget points, and these are then
    // multiplied up to device pixels.
    job->transform = chartTransform() * QTransform::fromScale(ratio, ratio);
    job->rect = visiblePart();
    job->origin = origin_;
    job->scale = scale;
    job->revision = revision_;
    // Otherwise the job goes out without a renderer, drawSnapshot() returns at once, and the blank
    // canvas comes back to replace the old picture.
    if (scale != 0 && s57Controller_) {
        // What drawRectReal reads of the classes that change on this thread, taken now.
        job->projection = std::make_unique<S57Controller>(s57Controller_->projection());
        job->render = std::make_unique<S57ObjectRender>(render_->s52Render().library());
        job->render->takeSettingsFrom(*render_);
        job->render->setS57Controller(job->projection.get());
        // The scale is captured as a number, so the worker's renderer uses the value of this
        // moment and every part of the picture agrees on it. The depth unit below is handled
        // alike.
        job->render->setDisplayScaleSource([scale] { return scale; });
        const unsigned unit = render_->depthUnit();
        job->render->setDepthUnitSource([unit] { return unit; });
        // Captures its own copy of the rectangle; drawingRect_ belongs to the GUI thread's drawing
        // and may change meanwhile.
        job->render->setOverviewNeedsToDraw([rect = job->rect](const QRectF& r) { return r.intersects(rect); });
        BaseChartModel* base = BaseChartModel::baseChart();
        if (scale > kBaseChartLargestScale && (base->show() || scale >= kBaseChartAlways) && base->isValid()) {
            if (!base->s57Controller())
                base->setS57Controller(s57Controller_);
            job->base = base->snapshot();
            // The snapshot is optional, and its destination is in chart points until it is scaled
            // here.
            if (job->base)
                job->base->destination = scaled(job->base->destination, kScale);
            QPointer<NSOverView> self(this);
            job->baseReady = [self] {
                if (!self)
                    return;
                ChartTileImageCache::overviewCache().clear(false);
                self->update();
            };
            ++baseChartDraws_;
        }
        if (!onlyDrawRaster(job->rect)) {
            job->cells = cellsInScale();
            // Created here rather than on the worker, so only the GUI thread ever sets
            // outlineQueue_.
            if (!outlineQueue_)
                outlineQueue_ = std::make_unique<ConcurrentQueue>(
                    "overview-outlines", std::min(4, std::max(2, QThread::idealThreadCount())), ThreadPriority::asMain);
            job->outlines = outlineQueue_.get();
        }
        if (delegate_ && delegate_->rasterChart())
            job->raster = rasterPart(*s57Controller_);
        if (showExtents_)
            job->extents = chartExtents(delegate_ && delegate_->rasterChart());
    }
    // One thread, so passes never draw side by side.
    if (!pictureQueue_)
        pictureQueue_ = std::make_unique<ConcurrentQueue>("overview-picture", 1, ThreadPriority::asMain);
    // Set before queueing and cleared only when the result is delivered or the queue refuses the
    // job, which keeps the view to one pass at a time.
    asked_ = true;
    const bool queued = pictureQueue_->async([job, alive = std::weak_ptr<NSOverView*>(alive_)] {
        {
            // The inner block ends the painter before the canvas is handed over; an image must not
            // be moved away while a painter is still active on it.
            QPainter painter(&job->canvas);
            painter.setTransform(job->transform);
            painter.setClipRect(job->rect);
            // After a failure the pass still goes on to the delivery below. Were the exception to
            // skip it, asked_ would stay true and the view would never ask for a picture again.
            try {
                drawSnapshot(painter, *job);
            } catch (const std::exception& error) {
                qWarning("overview picture not drawn: %s", error.what());
            }
        }
        // The view's fields are touched only on the main thread. The weak pointer is locked there
        // too, the thread on which the destructor drops alive_, so the view cannot vanish in
        // between.
        MainQueue::async([job, alive] {
            const std::shared_ptr<NSOverView*> self = alive.lock();
            if (!self)
                return;
            NSOverView& view = **self;
            view.asked_ = false;
            view.picture_ = std::move(job->canvas);
            // paintEvent() shifts the picture by the difference from the current origin: drawn for
            // (100, 50) and shown at (110, 55), it goes 10 to the left and 5 down.
            view.pictureOrigin_ = job->origin;
            view.pictureScale_ = job->scale;
            // The revision at the time of asking, not the current one. If the job was asked at 7
            // and the charts changed to 8 meanwhile, the repaint sees 7 against 8 and asks again.
            view.pictureRevision_ = job->revision;
            // Lets go of the cells on this thread, as the worker's closure may hold the job a
            // little longer.
            job->cells.clear();
            view.update();
        });
    });
    if (!queued)
        asked_ = false;
}

// Runs on the worker and has no access to the view; everything comes from the job.
void NSOverView::drawSnapshot(QPainter& painter, Snapshot& job)
{
    if (job.scale == 0 || !job.render)
        return;
    // 1. World base chart.
    if (job.base)
        BaseChartModel::draw(painter, *job.base, job.baseReady);
    // 2. Vector areas, the last drawn cell first, their scaled outlines made first on the
    // outline workers.
    S57ObjectRender& render = *job.render;
    // The outlines missing from all cells are gathered into one batch. Unlike makeScaledOutlines()
    // there is no time limit and no cell is put off, since the GUI thread is not waiting.
    std::vector<S57Feature::CellFeature> wanted;
    const std::uint64_t plane = job.projection->generation();
    for (const std::shared_ptr<S57ChartItems>& cell : job.cells)
        forEachAreaFeature(*cell, [&](const std::shared_ptr<S57Feature>& feature) {
            if (!feature->hasScaledEdgePath(plane, kScale) && render.overviewDrawsOutline(*feature))
                wanted.push_back({cell.get(), feature.get()});
        });
    S57Feature::buildScaledEdgePaths(wanted, *job.projection, kScale, job.outlines);
    S57ObjectRenderParameter parameter;
    for (const std::shared_ptr<S57ChartItems>& cell : job.cells) {
        parameter.setS57ChartItems(cell);
        forEachAreaFeature(*cell, [&](const std::shared_ptr<S57Feature>& feature) {
            parameter.setS57Feature(feature);
            drawAreaFeature(render, painter, parameter, feature->objectCode());
        });
    }
    // 3. The raster chart's small picture.
    if (job.raster && job.raster->extent.boundingRect().intersects(job.rect))
        drawRaster(painter, *job.raster);
    // 4. Chart outlines.
    drawExtents(painter, job.extents, job.rect);
}

// True when the loaded raster chart covers the whole rectangle, so the vector cells beneath would
// be hidden and need not be drawn. A chart that covers it only in part gives false.
bool NSOverView::onlyDrawRaster(const QRectF& rect) const
{
    if (!delegate_ || !delegate_->rasterChart())
        return false;
    const std::shared_ptr<BSBChart> chart = BSBChartsModel::bsbCharts()->loadedChart();
    if (!chart)
        return false;
    const std::optional<QPainterPath> extent = chart->scaledExtentOnChart();
    return extent && !extent->isEmpty() && OSXUtil::pathContainsRect(*extent, rect);
}

void NSOverView::resetCursor(const QPointF& point)
{
    // The point is in overview points, like visibleRect_. A drag comes first, since the pointer
    // may briefly leave the rectangle while dragging.
    if (mouseDragging_)
        setCursor(Qt::ClosedHandCursor);
    else if (visibleRect_.contains(point))
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

void NSOverView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    // The value -10000 means that no move has been seen since the press; mouseMoveEvent() fills in
    // the real point on the first move.
    dragStartPoint_ = QPointF(-10000, -10000);
    event->accept();
}

// The first move after a press decides whether it is a drag: inside the rectangle it starts one,
// outside it every later move of that press is ignored. Moves without the left button only set the
// cursor.
void NSOverView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = chartPoint(event->position());
    if (!(event->buttons() & Qt::LeftButton)) {
        resetCursor(point);
        return;
    }
    if (!mouseDragging_) {
        if (dragStartPoint_.x() != -10000.0)
            return; // this press began outside the rectangle
        // Recorded even when the point lies outside, because it is what makes the check above turn
        // away the later moves, also when they pass over the rectangle.
        dragStartPoint_ = point;
        if (!visibleRect_.contains(point))
            return;
        mouseDragging_ = true;
        // Keeps the rectangle at the same place under the pointer. With its corner at (40, 30) and
        // the drag starting at (50, 35) the offset is (-10, -5), so a pointer at (60, 45) puts the
        // corner at (50, 40).
        dragOffsetPoint_ = visibleRect_.topLeft() - dragStartPoint_;
        resetCursor(point);
    }
    const QTransform t = chartTransform();
    // The old place is repainted as well as the new one after the move, or the former outline
    // would stay on the screen.
    update(t.mapRect(visibleRect_.adjusted(-2, -2, 2, 2)).toAlignedRect());
    visibleRect_.moveTopLeft(point + dragOffsetPoint_);
    update(t.mapRect(visibleRect_.adjusted(-2, -2, 2, 2)).toAlignedRect());
}

void NSOverView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool dragged = mouseDragging_;
    // Cleared before resetCursor(), which would otherwise keep the closed hand.
    mouseDragging_ = false;
    dragStartPoint_ = QPointF(-10000, -10000);
    resetCursor(chartPoint(event->position()));
    // A click (or a drag that began outside the rectangle) leaves the chart where it is.
    if (dragged && delegate_)
        delegate_->scrollToRect(visibleRect_);
}

// ================================================================ NSOverViewScrollView

NSOverViewScrollView::NSOverViewScrollView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("overViewScrollView"));
    view_ = new NSOverView(this);
    // The grid shows where the overview has nothing to draw.
    grid_ = QImage(Bundle::pathForResource(QStringLiteral("grid"), QStringLiteral("png")));
    // Also installs the grid as the background brush, so it must follow the loading of the image.
    setLowLight(false);
}

void NSOverViewScrollView::setLowLight(bool on)
{
    lowLight_ = on;
    // Without the image the palette stays as it is, but the light state is still recorded.
    if (grid_.isNull())
        return;
    QPalette p = palette();
    p.setBrush(QPalette::Window, QBrush(on ? LowLightColors::night().dimmed(grid_) : grid_));
    setPalette(p);
    setAutoFillBackground(true);
}

void NSOverViewScrollView::setDelegate(ChartController* delegate)
{
    delegate_ = delegate;
}

void NSOverViewScrollView::wheelEvent(QWheelEvent* event)
{
    if (delegate_)
        delegate_->scrollWheel(event);
    // Accepted even without a delegate, so the wheel event does not travel on to the parent
    // widget.
    event->accept();
}

void NSOverViewScrollView::resizeEvent(QResizeEvent*)
{
    view_->setGeometry(rect());
}

// ================================================================ OverViewController

class OverViewPanelWatcher : public QObject {
public:
    // The controller is the parent and so owns the watcher, which therefore cannot outlive the
    // pointer it holds.
    explicit OverViewPanelWatcher(OverViewController* controller) : QObject(controller), controller_(controller) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Move events come for the program's own moves as well; panelMoved() sorts these out. The
        // event is only observed and still reaches the panel.
        if (event->type() == QEvent::Move)
            controller_->panelMoved();
        else if (event->type() == QEvent::Close)
            controller_->panelClosed();
        return QObject::eventFilter(watched, event);
    }

private:
    OverViewController* controller_;
};

OverViewController::OverViewController(QObject* parent) : WindowController(parent)
{
    windowOverViewMenuItem_ = new QAction(QStringLiteral("Overview"), this);
    windowOverViewMenuItem_->setObjectName(QStringLiteral("windowOverViewMenuItem"));
    windowOverViewMenuItem_->setCheckable(true);
    windowOverViewMenuItem_->setChecked(true);
    // When the entry is on and the user picks it, Qt turns it off, the handler turns it back on,
    // and onWindowOverView() then reads "on", turns it off and closes the panel. Without the extra
    // flip it would do the reverse.
    connect(windowOverViewMenuItem_, &QAction::triggered, this, [this] {
        // The entry toggled itself; the action flips it once more.
        windowOverViewMenuItem_->setChecked(!windowOverViewMenuItem_->isChecked());
        onWindowOverView();
    });
    // Has no parent widget, so the unique_ptr is its sole owner; the scroll view passes to the
    // panel through the layout.
    overViewPanel_ = std::make_unique<QWidget>(nullptr, Qt::Tool);
    overViewPanel_->setObjectName(QStringLiteral("overViewPanel"));
    overViewPanel_->setWindowTitle(QStringLiteral("Overview"));
    overViewPanel_->resize(256, 192);
    auto* layout = new QVBoxLayout(overViewPanel_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    scrollView_ = new NSOverViewScrollView;
    layout->addWidget(scrollView_);
    // The view's delegate is this controller, not the ChartController, because scrollToRect() must
    // first scale the rectangle up.
    scrollView_->documentView()->setDelegate(this);
    overViewPanel_->installEventFilter(new OverViewPanelWatcher(this));
}

OverViewController::~OverViewController() = default;

void OverViewController::setDelegate(ChartController* delegate)
{
    delegate_ = delegate;
    scrollView_->setDelegate(delegate);
}

ChartController* OverViewController::delegate() const
{
    return delegate_;
}

void OverViewController::setS57Controller(S57Controller* projection)
{
    s57Controller_ = projection;
    chartView()->setS57Controller(projection);
}

void OverViewController::awakeFromNib()
{
    idleObserver_ = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kIdleNotification), nullptr, [this](const Notification& n) { chartViewScrolled(n); });
    lightObserver_ = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("lightNotification"), nullptr, [this](const Notification& n) { light(n); });
    loadSettings();
}

void OverViewController::loadSettings()
{
    // With nothing stored the entry keeps its state, which the constructor set to on.
    const QVariant stored = OldSettings::item(QStringLiteral("showOverView"), SettingClass::Number);
    if (stored.isValid())
        windowOverViewMenuItem_->setChecked(OldSettings::boolItem(QStringLiteral("showOverView"), true));
}

void OverViewController::saveSettings()
{
    OldSettings::setItem(QStringLiteral("showOverView"), windowOverViewMenuItem_->isChecked());
}

bool OverViewController::show() const
{
    return windowOverViewMenuItem_->isChecked();
}

// Does nothing while the menu entry is off, so the entry has to be set first, as
// onWindowOverView() does. A place beside the chart window that was asked for earlier goes before
// docking at the corner.
void OverViewController::open()
{
    if (!show())
        return;
    overViewPanel_->show();
    overViewPanel_->raise();
    if (placeBesideOnOpen_)
        placeAsCompanion(placeBesideOnOpen_);
    else if (dock_)
        dock_();
    update();
}

// Puts the panel beside the chart window, unless the user has moved it or the platform forbids
// placing. A hidden panel only remembers the window, and open() calls this again once it is shown.
void OverViewController::placeAsCompanion(QWidget* chartWindow)
{
    placeBesideOnOpen_.clear();
    // (The panel docked at the corner as it opened: that is no place of the user's.)
    if (!chartWindow || movedByUser_ || !canPlaceWindows())
        return;
    if (!overViewPanel_->isVisible()) {
        placeBesideOnOpen_ = chartWindow;
        return;
    }
    // The move event caused by the placing must not pass for a move by the user, so the flag
    // surrounds the call.
    docking_ = true;
    const bool behind = placeCompanion(overViewPanel_.get(), chartWindow);
    docking_ = false;
    placedAt_ = overViewPanel_->pos();
    const QRect chart = chartWindow->frameGeometry();
    // bottomRight() is the last pixel inside, hence the added 1. For a chart frame ending at (999,
    // 799) and a panel at (1010, 100) the offset is (10, -700), which docking later adds to the
    // chart window's new corner.
    dockOffset_ = overViewPanel_->frameGeometry().topLeft() - (chart.bottomRight() + QPoint(1, 1));
    // Until the panel shows framed where it was put (at once when it already does).
    settling_ = true;
    // The window manager may shift the panel while framing it, so the position is read again
    // afterwards; until then settling_ makes panelMoved() ignore moves.
    whenFramed(overViewPanel_.get(), this, [this] {
        settling_ = false;
        placedAt_ = overViewPanel_->pos();
    });
    if (behind)
        putBehind(overViewPanel_.get());
    else
        overViewPanel_->raise();
}

void OverViewController::close()
{
    overViewPanel_->hide();
}

void OverViewController::onWindowOverView()
{
    const bool wasOn = windowOverViewMenuItem_->isChecked();
    // Changed before open() or close(), because open() and update() do nothing unless the entry is
    // checked.
    windowOverViewMenuItem_->setChecked(!wasOn);
    if (wasOn)
        close();
    else
        open();
}

bool OverViewController::validateMenuItem(const QAction* item) const
{
    if (item == windowOverViewMenuItem_)
        return delegate_ && delegate_->isVisible();
    return true;
}

void OverViewController::panelMoved()
{
    // Nor is a move while the panel waits for its place or settles in it: a window manager maps
    // and frames a panel placed before it was framed a few points off (openbox turned the
    // preference off so at times).
    if (docking_ || settling_ || !overViewPanel_->isVisible() || overViewPanel_->pos() == placedAt_
        || awaitsCompanionPlace(overViewPanel_.get()))
        return;
    // Moved by hand: the panel stays where the user put it, and docks at the corner again only
    // when the preference is turned on anew.
    placedAt_.reset();
    // The offset from the chart window goes too, so a later docking starts from the corner and not
    // from the place the user left.
    dockOffset_.reset();
    movedByUser_ = true;
    if (undock_)
        undock_();
}

void OverViewController::panelClosed()
{
    // The panel's own close button hides it without going through close(), so the menu entry is
    // brought into line here.
    windowOverViewMenuItem_->setChecked(false);
}

// Without an offset the panel sits inside the window's lower right corner: a 1000 x 800 frame at
// (0, 0) and a 256 x 192 panel give (744, 608). With an offset it keeps its place relative to that
// corner.
void OverViewController::dockChartWindowToParentWindow(QWidget* window)
{
    if (!window || !canPlaceWindows())
        return;
    const QRect parent = window->frameGeometry();
    QRect own = overViewPanel_->frameGeometry();
    const QPoint corner = parent.bottomRight() + QPoint(1, 1);
    // Bottom edges meet: the platform's y runs down, so the panel's bottom is the window's.
    own.moveTopLeft(dockOffset_ ? corner + *dockOffset_ : corner - QPoint(own.width(), own.height()));
    // Only the offset place can fall off the screen while the window itself is on it, so only that
    // one is held within the available area.
    if (dockOffset_)
        if (const QScreen* screen = screenAt(parent.center()))
            own = clampedFrame(own, screen->availableGeometry());
    docking_ = true;
    overViewPanel_->move(own.topLeft());
    docking_ = false;
    // Read back instead of taken from the request, so a late move event for this same position is
    // recognised as the program's own.
    placedAt_ = overViewPanel_->pos();
}

void OverViewController::setSize(const QSizeF&)
{
    // The size comes from the projection and the argument is not used, so the projection must have
    // its new chart size before this is called.
    if (!s57Controller_)
        return;
    const auto size = s57Controller_->chartSize();
    chartView()->setFrameSize(QSizeF(size.width, size.height));
}

void OverViewController::setShowExtents(bool on)
{
    chartView()->setShowExtents(on);
    update();
}

void OverViewController::setShowDepthContours(bool on)
{
    chartView()->s57ObjectRender().setShowDepthContours(on);
    update();
}

// Dusk and night share the one low light look. Any other name leaves the colours alone, but the
// tiles are still cleared and the view updated.
void OverViewController::light(const Notification& notification)
{
    const QString object = notification.object.toString();
    if (object == QLatin1String("dayLight")) {
        chartView()->s57ObjectRender().setLowLight(0);
        scrollView_->setLowLight(false);
    } else if (object == QLatin1String("duskLight") || object == QLatin1String("nightLight")) {
        chartView()->s57ObjectRender().setLowLight(1);
        scrollView_->setLowLight(true);
    }
    // Stored tiles hold the former colours, so they have to go before the view is drawn again.
    ChartTileImageCache::overviewCache().clear(true);
    update();
}

QRectF OverViewController::scrollOnChartRect() const
{
    return delegate_ ? delegate_->scrollOnChartRect() : QRectF();
}

bool OverViewController::mouseDragging() const
{
    return delegate_ && delegate_->mouseDragging();
}

bool OverViewController::rasterChart() const
{
    return delegate_ && delegate_->rasterChart();
}

void OverViewController::scrollToRect(const QRectF& rect)
{
    // The overview works at a sixteenth of chart points, so the dragged rectangle is enlarged by
    // the same 16 that update() divides by.
    if (delegate_)
        delegate_->scrollToRect(scaled(rect, 16.0));
}

// However many scrolls arrive before the application is idle, pending_ lets just one notification
// into the queue.
void OverViewController::chartViewScrolled()
{
    if (!show() || pending_)
        return;
    pending_ = true;
    Notification n;
    n.name = QString::fromLatin1(kIdleNotification);
    NotificationQueue::defaultQueue().enqueue(n, PostingStyle::whenIdle);
}

void OverViewController::chartViewScrolled(const Notification&)
{
    // Cleared even when no update follows; left set, it would block every later scroll from being
    // announced.
    pending_ = false;
    // Skips the redraw when the chart ended up showing the same rectangle as at the last update.
    if (show() && scrollOnChartRect() != lastScrollOnChartRect_)
        update();
}

// Brings the view in line with the chart: it sets the marked rectangle, moves the origin so that
// the rectangle is centred, and asks for a repaint. While the panel is switched off it does
// nothing, so open() has to call it.
void OverViewController::update()
{
    if (!show())
        return;
    ++updateCount_;
    const QRectF r = scrollOnChartRect();
    NSOverView* view = chartView();
    const QSizeF bounds = view->size();
    // Centre of the chart rectangle in overview points, less half the view. A rectangle at (1600,
    // 800) of 3200 x 1600 has its centre at (200, 100), so a 256 x 192 view starts at (72, 4).
    const QPointF q((r.x() + r.width() / 2) / 16 - bounds.width() / 2,
                    (r.y() + r.height() / 2) / 16 - bounds.height() / 2);
    view->setVisibleRect(scaled(r, NSOverView::kScale));
    // The two delegate calls enclose scrollPoint(), so at the first the view still has its old
    // origin and at the second the new one.
    if (chartViewDelegate_)
        chartViewDelegate_->chartOverviewWillScrollToPoint(q);
    view->scrollPoint(q);
    if (chartViewDelegate_)
        chartViewDelegate_->chartOverviewDidScrollToPoint(q);
    view->update();
    lastScrollOnChartRect_ = r;
}

} // namespace marlix
