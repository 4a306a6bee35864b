#include "chartwindow/NSChartImageView.h"

#include "chartwindow/RasterReduction.h"

#include "core/NoPosition.h"
#include "core/OSXUtil.h"
#include "core/S57Controller.h"
#include "platform/ConcurrentQueue.h"
#include "platform/Fonts.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/StartupTrace.h"
#include "charts/s52/S57ObjectRender.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57ChartsModel.h"
#include "charts/s57/S57Depth.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Object.h"
#include "charts/s57/S57ObjectRenderParameter.h"
#include "charts/s57/S57TextModel.h"
#include "chartwindow/BaseChartModel.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/ChartTileImageCache.h"
#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsModel.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace marlix {

namespace {

// Object classes (S-57 codes) the filter names.
constexpr unsigned kCautionArea = 27;      // CTNARE
constexpr unsigned kDepthArea = 42;        // DEPARE
constexpr unsigned kDepthContour = 43;     // DEPCNT
constexpr unsigned kLandArea = 71;         // LNDARE
constexpr unsigned kRecommendedTrack = 108; // RCRTCL
constexpr unsigned kRecommendedRoute = 109; // RECTRC
constexpr unsigned kRestrictedArea = 112;  // RESARE
constexpr unsigned kCoverage = 302;        // M_COVR

// Display scales of the world base chart: not at 1:150000 or larger; from 1:20000000 up even
// when switched off.
constexpr int kBaseChartLargestScale = 150000;
constexpr int kBaseChartAlwaysScale = 20000000;

QRectF toQRect(const S57CatalogRecord::Rect& rect)
{
    return QRectF(rect.x, rect.y, rect.width, rect.height);
}

// The rectangle the catalogue gives a cell, for cells without coverage features (the IHO's test
// cells have none): without it such a cell would never be drawn.
QPainterPath catalogueRectangle(const S57ChartItems& cell, const S57Controller& projection)
{
    const std::shared_ptr<S57CatalogRecord>& record = cell.s57CatalogRecord();
    if (!record || !(record->northLatitude() > record->southLatitude())
        || !(record->eastLongitude() > record->westLongitude()))
        return {};
    const NavPoint low = projection.positionToPoint(NavPoint{record->westLongitude(), record->southLatitude()});
    const NavPoint high = projection.positionToPoint(NavPoint{record->eastLongitude(), record->northLatitude()});
    QPainterPath path;
    path.addRect(QRectF(QPointF(low.x, low.y), QPointF(high.x, high.y)).normalized());
    return path;
}

// Bands: at least this many device rows (a strip's layers: columns) each, and this many per drawing
// thread. Each band walks the features that may reach it and cuts the outlines that cross it, so
// more bands than threads cost more than their balance saves (two per thread ran at 1.76 and 1.05
// of one thread at 1:20,000 and 1:80,000 on two cores, one per thread at 0.84 and 0.80).
constexpr int kMinBandRows = 64;
constexpr int kBandsPerThread = 1;

// Bands are cut where they are predicted to cost the same: rows of equal count did not (the
// creeks of a coast in one half of a 1:80,000 view took 2.5 times the open water of the
// other). A feature's drawing time follows the points of its outline where they lie (the cuts,
// the dashes and the rasterizer all walk them), plus a share for its symbols and texts at its
// anchor; outlines are sampled, at most this many points each, so the estimate stays a small
// part of the main thread's preparation.
constexpr int kCostSamples = 32;
constexpr double kFeatureBaseCost = 40;

// Whether `box` meets `needed` (a part of the pass's rect); a line or point box may have no width
// or no height and still lie inside.
bool meets(const QRectF& box, const QRectF& needed)
{
    if (needed.isEmpty())
        return false;
    const QRectF b = box.normalized();
    return b.left() <= needed.right() && needed.left() <= b.right() && b.top() <= needed.bottom()
           && needed.top() <= b.bottom();
}

// Whether a feature whose drawing stays inside `reach` (none: anywhere) can paint in the part of
// its cell `view` redraws: features far from a strip are passed over before any of their
// instructions is read.
bool reaches(const std::optional<QRectF>& reach, const S52Render::View& view, const S57ObjectRenderParameter& parameter)
{
    return !reach || view.needsToDrawS57ChartRect(*reach, parameter);
}

// Whether a feature already drawn at this scale (its reach kept for the plane) can paint nothing
// in `needed`: passed over before its class and scale are even looked at.
bool outside(const S57Feature& feature, std::uint64_t plane, const QRectF& needed)
{
    const std::optional<S57Feature::DrawnReach> reach = feature.drawnReach(plane);
    return reach && reach->bounded
           && !meets(QRectF(QPointF(reach->left, reach->bottom), QPointF(reach->right, reach->top)), needed);
}

double threadSeconds()
{
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Cells of fewer features are read whole (a grid of their reaches would not pay), and no more
// grids than this are kept (past it they are made again as needed).
constexpr std::size_t kReachGridFeatures = 256;
constexpr std::size_t kReachGrids = 64;

// Features prepared per turn of a drawing thread: small enough that one long coastline does not
// leave the other threads idle, large enough that the shared counter is not fought over.
constexpr std::size_t kPrepareSlice = 16;

} // namespace

class NSChartImageView::RowCosts {
public:
    // The same rows, nothing added yet.
    RowCosts emptyCopy() const
    {
        RowCosts copy(*this);
        std::fill(copy.costs_.begin(), copy.costs_.end(), 0.0);
        return copy;
    }

    RowCosts(const QRect& rows, const QTransform& toDevice)
        : top_(rows.top()), scale_(toDevice.m22()), offset_(toDevice.dy()), costs_(std::max(0, rows.height()), 0.0)
    {
    }

    void add(double chartY, double cost)
    {
        const double row = std::floor(scale_ * chartY + offset_) - top_;
        if (row >= 0 && row < static_cast<double>(costs_.size()))
            costs_[static_cast<std::size_t>(row)] += cost;
    }

    void addOutline(const QPainterPath& path)
    {
        const int count = path.elementCount();
        if (count == 0)
            return;
        const int step = std::max(1, count / kCostSamples);
        for (int i = step / 2; i < count; i += step)
            add(path.elementAt(i).y, step);
    }

    void addAll(const RowCosts& other)
    {
        for (std::size_t row = 0; row < costs_.size() && row < other.costs_.size(); ++row)
            costs_[row] += other.costs_[row];
    }

    // The first row of each of `count` bands (and the end), each band at least `least` rows;
    // rows of equal count when not `balanced`.
    std::vector<int> cuts(int count, int least, bool balanced) const
    {
        const int rows = static_cast<int>(costs_.size());
        std::vector<int> at(count + 1, rows);
        at[0] = 0;
        double total = 0;
        for (double cost : costs_)
            total += cost;
        double sum = 0;
        int row = 0;
        for (int band = 1; band < count; ++band) {
            const double target = total * band / count;
            while (row < rows && sum + costs_[row] <= target)
                sum += costs_[row++];
            at[band] = row;
        }
        // Rows of equal count where nothing was predicted, and no band under `least` rows.
        if (!balanced || !(total > 0))
            for (int band = 1; band < count; ++band)
                at[band] = static_cast<int>(static_cast<long long>(rows) * band / count);
        for (int band = 1; band < count; ++band)
            at[band] = std::clamp(at[band], at[band - 1] + least, rows - (count - band) * least);
        return at;
    }

private:
    int top_;
    double scale_;
    double offset_;
    std::vector<double> costs_;
};

struct NSChartImageView::BandCell {
    // A feature the pass draws: its anchor, and the box outside which it paints nothing (none:
    // unbounded), both made with what it keeps.
    struct Feature {
        std::shared_ptr<S57Feature> feature;
        NavPoint anchor = noPosition<NavPoint>();
        std::optional<QRectF> reach;
    };
    std::shared_ptr<S57ChartItems> cell;
    // The part of the pass's rect the cell's coverage meets.
    QRectF needed;
    std::vector<Feature> features;
};

struct NSChartImageView::Band final : S52Render::View {
    // The band's pixels of the target image, and its rows in chart points (grown by a device
    // row at each side: the renderers' needs-to-draw tests and the text layer's; the clip is the
    // device rows).
    QRect device;
    QRectF chart;
    std::unique_ptr<S57ObjectRender> render;
    std::unique_ptr<S57TextModel> texts;
    std::unordered_map<const S57ChartItems*, QRectF> needed;
    std::vector<std::pair<S57Object*, QPainterPath>> hits;
    // Processor time of the band's last drawing, and the time it took: a translucent fill of
    // many spans is handed by Qt to its own threads while the band waits, so its processor time
    // leaves out what they did for it.
    double seconds = 0;
    double wallSeconds = 0;
    // The features it draws, by their place in the pass's draw order (all of them for a band of
    // rows; a strip's layer draws a run of them over the whole strip), and whether the texts of
    // the last cell it draws are kept from its drawing (a strip's first layer paints onto the
    // target, and that cell's texts must lie over the second layer's features too).
    std::size_t from = 0;
    std::size_t to = std::numeric_limits<std::size_t>::max();
    bool keepsLastTexts = false;
    // Where it paints: null, the target; else an image of the target's size whose band pixels
    // are put over the target's when every band is done.
    QImage* layer = nullptr;
    // Where the texts it keeps are drawn when it is done (an image of its rows, put over the
    // target after `layer`), and whether any were.
    QImage* textLayer = nullptr;
    bool drewTexts = false;

    bool needsToDrawS57ChartRect(const QRectF& rect, const S57ObjectRenderParameter& parameter) const override
    {
        const std::shared_ptr<S57ChartItems>& cell = parameter.s57ChartItems();
        if (!cell)
            return false;
        const auto found = needed.find(cell.get());
        return found != needed.end() && meets(rect, found->second);
    }
};

struct NSChartImageView::Drawer {
    // Kept from pass to pass, so each band's renderer keeps its caches (text sizes).
    std::vector<std::unique_ptr<Band>> bands;
    // The share of a strip's features the first layer draws, balanced strip by strip; and the
    // second layer's image, of the target's size (only the strip's rows are ever written).
    double layerShare = 0.5;
    QImage layer;
    // The first layer's texts of the last cell, drawn by it once its features are done (while
    // the second layer still draws), of the strip's size.
    QImage textLayer;
    // The features the last pan strip drew, and whether this pass is a strip drawn on one
    // thread for want of them (see drawInBands).
    std::size_t stripFeatures = std::numeric_limits<std::size_t>::max();
    bool serialStrip = false;
    std::uint64_t stripSettings = 0;
    // Per cell, the grid nearFeatures reads a small part of it through.
    std::unordered_map<const S57ChartItems*, FeatureReachGrid> reachGrids;
    std::vector<std::uint32_t> nearFound;
};

struct NSChartImageView::Pass {
    // The renderer whose switches, colours and seams the pass draws with, and the projection:
    // the picture's own on the main thread, copies taken when the pass was asked on the worker.
    S57ObjectRender* render = nullptr;
    const S57Controller* projection = nullptr;
    std::uint64_t plane = 0;
    double scale = 0;
    FilterOptions options;
    bool onWorker = false;
    bool passesOver = true;
    bool balancesBands = true;
    std::size_t stripLayerFeatures = 60;
    std::uint64_t stripSettings = 0;
    // The text layers' low light.
    bool lowLight = false;
    // Whether the picture's text seams are the shared layer's (bands draw their own layers).
    bool sharedTexts = true;
    // Where it stops: cancelled, at its deadline, or when the program quits; and where it says so.
    std::shared_ptr<FrameCancel> cancel;
    std::optional<FrameCancel::Clock::time_point> deadline;
    std::atomic<bool>* abandoned = nullptr;
    Drawer* drawer = nullptr;
    // Where hit paths go: null, onto the objects at once (the main thread's passes); else kept
    // for the main thread, in the order the objects would have taken them.
    std::vector<std::pair<S57Object*, QPainterPath>>* hits = nullptr;
    // What the pass came to.
    S52Render::Misses misses;
    int bands = 0;
    std::vector<QRect> bandRows;
    std::vector<double> bandSeconds;
};

struct NSChartImageView::WorkerJob {
    WorkerRequest request;
    std::function<void(WorkerPicture)> done;
    // Taken on the main thread when the pass was asked.
    std::unique_ptr<S57Controller> projection;
    std::unique_ptr<S57ObjectRender> render;
    std::optional<BaseChartModel::Snapshot> base;
    std::function<void()> baseReady;
    // Per part, the cells it draws (front first) and each one's part of it.
    std::vector<std::vector<CellPart>> cells;
    // Every loaded cell: the outlines far from the view are let go in all of them.
    std::vector<std::shared_ptr<S57ChartItems>> order;
    std::optional<std::chrono::milliseconds> budget;
    Pass pass;
    std::atomic<bool> abandoned{false};
    std::vector<std::pair<S57Object*, QPainterPath>> hits;
    bool failed = false;
};

NSChartImageView::NSChartImageView(const QRectF& frame)
    : frame_(frame), mainDrawer_(std::make_unique<Drawer>()), workerDrawer_(std::make_unique<Drawer>()),
      alive_(std::make_shared<NSChartImageView*>(this))
{
    setSources({});
}

namespace {
// The picture whose pass the shared text layer tests its texts against.
const NSChartImageView* textLayerView = nullptr;
} // namespace

NSChartImageView::~NSChartImageView()
{
    // Passes on the worker hand nothing back to a picture that is gone; they stop at their next
    // feature and the worker is joined before anything they read of the picture goes.
    alive_.reset();
    for (const std::shared_ptr<FrameCancel>& cancel : workerCancels_)
        cancel->cancel();
    pictureQueue_.reset();
    // Faces still being loaded ahead are not waited for when the pool is joined.
    if (facesWanted_)
        facesWanted_->store(false, std::memory_order_relaxed);
    // Nor the shared base chart through this picture's projection.
    if (s57Controller_ && BaseChartModel::baseChart()->s57Controller() == s57Controller_)
        BaseChartModel::baseChart()->setS57Controller(nullptr);
    // The shared text layer must not call back into a destroyed picture.
    if (textLayerView == this) {
        S57TextModel::s57Text()->setView({});
        textLayerView = nullptr;
    }
}

void NSChartImageView::setSources(Sources sources)
{
    sources_ = std::move(sources);
    sharedTexts_ = !sources_.resetTexts && !sources_.drawTexts;
    if (!sources_.displayScale)
        sources_.displayScale = [] { return S57ChartsModel::s57Charts()->scale(); };
    if (!sources_.drawOrder)
        sources_.drawOrder = [] { return S57ChartsModel::s57Charts()->order(); };
    if (!sources_.withinScale)
        sources_.withinScale = [](S57CatalogRecord& record) {
            return S57ChartsModel::s57Charts()->s57CatalogRecordWithInScale(record);
        };
    if (!sources_.coveragePath)
        sources_.coveragePath = [](S57ChartItems& cell, const S57Controller& projection) {
            const QPainterPath& coverage = cell.coveragePath(projection);
            return coverage.isEmpty() ? catalogueRectangle(cell, projection) : coverage;
        };
    if (!sources_.tileCacheInactive)
        sources_.tileCacheInactive = [] { return ChartTileImageCache::chartImageCache().isInactive(); };
    if (!sources_.dragMode)
        sources_.dragMode = [this] {
            return chartSettingsController_ ? chartSettingsController_->getDragMode() : static_cast<int>(grabMove);
        };
    if (!sources_.loadedRasterChart)
        sources_.loadedRasterChart = [] { return BSBChartsModel::bsbCharts()->loadedChart(); };
    if (!sources_.resetTexts)
        sources_.resetTexts = [] { S57TextModel::s57Text()->reset(); };
    if (!sources_.drawTexts)
        sources_.drawTexts = [](QPainter& painter, bool largeText) {
            S57TextModel* layer = S57TextModel::s57Text();
            layer->setLargeText(largeText);
            layer->draw(painter);
        };
    // The text layer skips texts outside the part being redrawn: the union of the cells'
    // needs-to-draw rectangles of the pass is what this picture redraws.
    S57TextModel::s57Text()->setView([this](const QRectF& box) { return passRect_.intersects(box); });
    textLayerView = this;
}

void NSChartImageView::setS57Controller(S57Controller* projection)
{
    s57Controller_ = projection;
    BaseChartModel::baseChart()->setS57Controller(projection);
}

int NSChartImageView::displayScale() const
{
    return sources_.displayScale();
}

int NSChartImageView::dragMode() const
{
    return sources_.dragMode();
}

void NSChartImageView::takeSwitches(Pass& pass) const
{
    pass.passesOver = passesOver_;
    pass.balancesBands = balancesBands_;
    pass.stripLayerFeatures = stripLayerFeatures_;
    pass.stripSettings = stripSettings_;
    pass.lowLight = S57TextModel::s57Text()->lowLight();
    pass.sharedTexts = sharedTexts_;
}

NSChartImageView::Pass NSChartImageView::mainPass(QPainter& painter, const QRectF& rect)
{
    (void)painter;
    (void)rect;
    Pass pass;
    pass.render = s57ObjectRender_;
    pass.projection = s57Controller_;
    pass.plane = s57Controller_ ? s57Controller_->generation() : 0;
    pass.scale = static_cast<double>(displayScale());
    takeSwitches(pass);
    pass.cancel = pass_;
    pass.abandoned = &abandoned_;
    pass.drawer = mainDrawer_.get();
    return pass;
}

void NSChartImageView::drawRect(QPainter& painter, const QRectF& rect)
{
    if (displayScale() == 0)
        return;
    const auto started = std::chrono::steady_clock::now();
    pass_ = passBudget_ ? std::make_shared<FrameCancel>(*passBudget_) : std::make_shared<FrameCancel>();
    abandoned_ = false;
    lastPassCells_.clear();
    passAntialiased_ = painter.testRenderHint(QPainter::Antialiasing);
    passRect_ = rect;
    Pass pass = mainPass(painter, rect);
    drawPass(painter, pass, rect);
#ifndef NDEBUG
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (seconds > slowPassSeconds_)
        qCWarning(lcChartWindow, "chart pass of [%.1f] s%s: %s", seconds, lastPassAbandoned() ? " (abandoned)" : "",
                  qPrintable(lastPassView()));
#else
    (void)started;
#endif
}

void NSChartImageView::drawPass(QPainter& painter, Pass& pass, const QRectF& rect)
{
    drawBaseChart(painter);
    drawCellsInRect(painter, pass, rect);
    if (!stopping(pass)) {
        drawBSBChart(painter, rect);
        if (drawsInBands_)
            dropFarOutlines(pass, painter, rect, sources_.drawOrder());
    }
}

void NSChartImageView::drawS57Charts(QPainter& painter, const QRectF& rect)
{
    if (!pass_)
        pass_ = std::make_shared<FrameCancel>();
    Pass pass = mainPass(painter, rect);
    drawCellsInRect(painter, pass, rect);
}

void NSChartImageView::drawCellsInRect(QPainter& painter, Pass& pass, const QRectF& rect)
{
    lastPassBands_ = 0;
    lastPassBandRows_.clear();
    lastPassBandSeconds_.clear();
    if (onlyDrawRaster(rect))
        return;
    const std::vector<std::shared_ptr<S57ChartItems>> cells = needsToDrawS57Charts(rect);
    std::vector<CellPart> parts;
    parts.reserve(cells.size());
    for (const std::shared_ptr<S57ChartItems>& cell : cells) {
        if (cell->s57CatalogRecord())
            lastPassCells_.push_back(cell->s57CatalogRecord()->path());
        parts.push_back({cell, toQRect(cell->needsToDrawRect())});
    }
    drawCellParts(painter, pass, rect, parts);
    lastPassBands_ = pass.bands;
    lastPassBandRows_ = std::move(pass.bandRows);
    lastPassBandSeconds_ = std::move(pass.bandSeconds);
    if (s57ObjectRender_)
        s57ObjectRender_->s52Render().addMisses(pass.misses);
}

void NSChartImageView::dropFarOutlines(QPainter& painter, const QRectF& rect)
{
    if (!s57Controller_)
        return;
    Pass pass = mainPass(painter, rect);
    dropFarOutlines(pass, painter, rect, sources_.drawOrder());
}

void NSChartImageView::dropFarOutlines(const Pass& pass, QPainter& painter, const QRectF& rect,
                                       const std::vector<std::shared_ptr<S57ChartItems>>& cells)
{
    // A picture's own image only: a page or a tile would let go of what the view shows.
    const QPaintDevice* device = painter.device();
    const QTransform t = painter.deviceTransform();
    if (!device || device->devType() != QInternal::Image || !t.isInvertible())
        return;
    const double ratio = device->devicePixelRatio();
    const QRectF view = t.inverted().mapRect(QRectF(0, 0, device->width() * ratio, device->height() * ratio));
    if (view.isEmpty() || !rect.intersects(view))
        return;
    const QRectF kept = view.adjusted(-view.width() / 2, -view.height() / 2, view.width() / 2, view.height() / 2);
    for (const std::shared_ptr<S57ChartItems>& cell : cells) {
        if (!cell)
            continue;
        for (const std::shared_ptr<S57Feature>& feature : cell->s57Features()) {
            if (!feature || !feature->keepsDrawing())
                continue;
            // What was kept at another plane goes whole; at this one, the outline of a feature far
            // from the view.
            if (!feature->hasEdgePath(pass.plane)) {
                feature->dropOutline(pass.plane);
                continue;
            }
            const std::optional<S57Feature::DrawnReach> reach = feature->drawnReach(pass.plane);
            if (reach && reach->bounded &&
                !meets(QRectF(QPointF(reach->left, reach->bottom), QPointF(reach->right, reach->top)), kept))
                feature->dropOutline(pass.plane);
        }
    }
}

void NSChartImageView::cancelPass()
{
    if (pass_)
        pass_->cancel();
    for (const std::shared_ptr<FrameCancel>& cancel : workerCancels_)
        cancel->cancel();
}

bool NSChartImageView::stopping(const Pass& pass)
{
    bool stop = pass.cancel ? pass.cancel->stopped() : FrameCancel::allCancelled();
    if (!stop && pass.deadline && FrameCancel::Clock::now() >= *pass.deadline)
        stop = true;
    if (stop && pass.abandoned)
        pass.abandoned->store(true, std::memory_order_relaxed);
    return stop;
}

QString NSChartImageView::lastPassView() const
{
    QString cells;
    for (const std::string& cell : lastPassCells_)
        cells += QString::fromStdString(cell) + QLatin1Char(' ');
    if (!s57Controller_)
        return cells;
    const QPointF centre = passRect_.center();
    const NavPoint position = s57Controller_->pointToPosition(NavPoint{centre.x(), centre.y()});
    return QStringLiteral("render-chart %1--center %2,%3 --scale %4 --size %5x%6%7")
        .arg(cells)
        .arg(position.y, 0, 'f', 6)
        .arg(position.x, 0, 'f', 6)
        .arg(displayScale())
        .arg(qRound(passRect_.width()))
        .arg(qRound(passRect_.height()))
        .arg(passAntialiased_ ? QString() : QStringLiteral(" --aliased"));
}

void NSChartImageView::drawBaseChart(QPainter& painter)
{
    const int scale = displayScale();
    if (scale <= kBaseChartLargestScale)
        return;
    BaseChartModel* model = BaseChartModel::baseChart();
    if (!model->show() && scale < kBaseChartAlwaysScale)
        return;
    if (!model->s57Controller())
        model->setS57Controller(s57Controller_);
    // A page cannot be redrawn later: it waits for its pixels.
    const QPaintDevice* device = painter.device();
    const bool onPaper = device && (device->devType() == QInternal::Printer || device->devType() == QInternal::Picture);
    std::function<void()> ready;
    if (pixelsReady_ && !onPaper)
        ready = [ready = pixelsReady_, rect = passRect_] { ready(rect); };
    model->draw(painter, model->drawInRect(), std::move(ready));
}

std::vector<NSChartImageView::CellPart> NSChartImageView::cellParts(const QRectF& rect)
{
    std::vector<CellPart> list;
    list.reserve(32);
    if (!s57Controller_)
        return list;
    // A copy: a cell unloaded during the pass does not change the walk.
    const std::vector<std::shared_ptr<S57ChartItems>> order = sources_.drawOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::shared_ptr<S57ChartItems>& cell = order[i];
        if (!cell)
            continue;
        const std::shared_ptr<S57CatalogRecord>& record = cell->s57CatalogRecord();
        if (!record || !record->loaded() || !sources_.withinScale(*record))
            continue;
        const QPainterPath coverage = sources_.coveragePath(*cell, *s57Controller_);
        if (coverage.isEmpty())
            continue;
        const QRectF overlap = coverage.boundingRect().intersected(rect);
        // Bounds that only touch the rect give an empty intersection.
        if (overlap.isEmpty())
            continue;
        list.push_back({cell, overlap});
        // Cells behind one that covers the whole rect cannot show in it (the last has none
        // behind it: the test walks its whole coverage, on every strip of a pan).
        if (i + 1 < order.size() && OSXUtil::pathContainsRect(coverage, rect))
            break;
    }
    return list;
}

std::vector<std::shared_ptr<S57ChartItems>> NSChartImageView::needsToDrawS57Charts(const QRectF& rect)
{
    std::vector<std::shared_ptr<S57ChartItems>> list;
    for (const CellPart& part : cellParts(rect)) {
        const QRectF& r = part.needed;
        part.cell->setNeedsToDrawRect({r.x(), r.y(), r.width(), r.height()});
        list.push_back(part.cell);
    }
    return list;
}

bool NSChartImageView::needsToDrawS57ChartRect(const QRectF& rect, const S57ObjectRenderParameter& parameter) const
{
    const std::shared_ptr<S57ChartItems>& cell = parameter.s57ChartItems();
    if (!cell)
        return false;
    return meets(rect, toQRect(cell->needsToDrawRect()));
}

bool NSChartImageView::onlyDrawRaster(const QRectF& rect)
{
    if (!rasterChart() || !mouseDragging())
        return false;
    const int mode = dragMode();
    if (mode != measureLine && mode != waypointMove && mode != annotationPen)
        return false;
    const std::shared_ptr<BSBChart> chart = sources_.loadedRasterChart();
    if (!chart)
        return false;
    const std::optional<QPainterPath> extent = chart->extentOnChart();
    if (!extent || extent->isEmpty())
        return false;
    return OSXUtil::pathContainsRect(*extent, rect);
}

bool NSChartImageView::detail()
{
    if (!sources_.tileCacheInactive())
        return true;
    if (inLiveResize_)
        return false;
    if (dragMode() != grabMove)
        return true;
    return !mouseDragging();
}

bool NSChartImageView::isMetaClass(unsigned objectCode)
{
    switch (objectCode) {
    case 300: case 304: case 305: case 306: case 308: case 309: case 310: case 312:
        return true;
    default:
        return false;
    }
}

bool NSChartImageView::passesClassFilter(unsigned objectCode, std::optional<int> minimumScale, double displayScale,
                                         const FilterOptions& options)
{
    if (isMetaClass(objectCode))
        return false;
    switch (objectCode) {
    case kCoverage:
    case kDepthArea:
    case kDepthContour:
    case kLandArea:
        return true;
    case kRecommendedTrack:
    case kRecommendedRoute:
        if (!(options.showRecommendedRoutes && options.showCautionAreas && options.showRestrictedAreas && options.detail))
            return false;
        break;
    case kCautionArea:
        if (!(options.showCautionAreas && options.showRestrictedAreas && options.detail))
            return false;
        break;
    case kRestrictedArea:
        if (!(options.showRestrictedAreas && options.detail))
            return false;
        break;
    default:
        if (!options.detail)
            return false;
        break;
    }
    if (!minimumScale)
        return false;
    if (options.showAtAllScales)
        return true;
    return static_cast<double>(*minimumScale) * 1.25 >= displayScale;
}

namespace {

NSChartImageView::FilterOptions filterOptions(const S57ObjectRender& render, bool detail)
{
    NSChartImageView::FilterOptions options;
    options.detail = detail;
    options.showRecommendedRoutes = render.showRecommendedRoutes();
    options.showCautionAreas = render.showCautionAreas();
    options.showRestrictedAreas = render.showRestrictedAreas();
    options.showAtAllScales = render.showAtAllScales();
    return options;
}

} // namespace

void NSChartImageView::drawCellParts(QPainter& painter, Pass& pass, const QRectF& rect, const std::vector<CellPart>& cells)
{
    if (cells.empty() || !pass.render || !pass.projection)
        return;
    if (!pass.onWorker) {
        pass.options = filterOptions(*pass.render, detail());
        // Workers still loading faces ahead stop after the one they are at: this pass needs them.
        if (facesWanted_) {
            facesWanted_->store(false, std::memory_order_relaxed);
            facesWanted_.reset();
        }
    }
    const auto drawn = qScopeGuard([&pass] {
        if (!pass.onWorker)
            StartupTrace::mark("chart drawn");
    });
    Drawer& drawer = *pass.drawer;
    drawer.serialStrip = false;
    if (drawer.stripSettings != pass.stripSettings) {
        drawer.stripSettings = pass.stripSettings;
        drawer.stripFeatures = std::numeric_limits<std::size_t>::max();
    }
    if (pass.onWorker || drawsInBands_) {
        if (drawInBands(painter, pass, rect, cells))
            return;
    }

    // On the main thread alone. The features of the last cell drawn (the frontmost): what a
    // strip's layers could split.
    std::size_t features = 0;
    S57ObjectRender& render = *pass.render;
    const bool fullDetail = pass.options.detail;
    S57ObjectRenderParameter parameter;
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        const CellPart& part = *it;
        parameter.setS57ChartItems(part.cell);
        features = 0;
        if (stopping(pass))
            return;
        walkCell(pass, part, [&](const std::shared_ptr<S57Feature>& feature) {
            if (stopping(pass))
                return;
            parameter.setS57Feature(feature);
            parameter.setPositionOnChartPoint(render.keptPositionOnChartForFeature(parameter));
            if (!pass.passesOver || reaches(render.drawnReach(parameter), *this, parameter)) {
                render.drawObject(painter, parameter, false);
                ++features;
            }
        });
        if (fullDetail && !stopping(pass))
            sources_.drawTexts(painter, render.largeText());
    }
    if (drawer.serialStrip)
        drawer.stripFeatures = features;
}

std::vector<std::shared_ptr<S57Feature>> NSChartImageView::nearFeatures(Pass& pass, const S57ChartItems& cell,
                                                                        const QRectF& needed)
{
    // Copied: a feature list changed by the drawing code must not move under the walk (nothing
    // is drawn while they are gathered). Only those not passed over: a strip at a large scale
    // would copy thousands to draw a few hundred.
    const std::vector<std::shared_ptr<S57Feature>>& features = cell.s57Features();
    std::vector<std::shared_ptr<S57Feature>> near;
    if (pass.passesOver && features.size() >= kReachGridFeatures) {
        Drawer& drawer = *pass.drawer;
        if (drawer.reachGrids.size() > kReachGrids)
            drawer.reachGrids.clear();
        FeatureReachGrid& grid = drawer.reachGrids[&cell];
        if (!grid.holds(cell, pass.plane) && grid.pays(needed))
            grid.build(cell, pass.plane);
        if (grid.holds(cell, pass.plane) && grid.near(needed, drawer.nearFound)) {
            for (const std::uint32_t i : drawer.nearFound)
                if (features[i] && !outside(*features[i], pass.plane, needed))
                    near.push_back(features[i]);
            return near;
        }
    }
    for (const std::shared_ptr<S57Feature>& feature : features)
        if (feature && !(pass.passesOver && outside(*feature, pass.plane, needed)))
            near.push_back(feature);
    return near;
}

void NSChartImageView::walkCell(Pass& pass, const CellPart& part,
                                const std::function<void(const std::shared_ptr<S57Feature>&)>& draw)
{
    S57ChartItems& cell = *part.cell;
    const std::vector<std::shared_ptr<S57Feature>> features = nearFeatures(pass, cell, part.needed);
    buildOutlines(pass, cell, features);
    // Reset on every pass, not only detailed ones: texts collected while the window is resized
    // are never drawn, and would otherwise pile up until the next detailed pass.
    sources_.resetTexts();
    for (const std::shared_ptr<S57Feature>& feature : features) {
        const FeatureUse use = featureUse(*feature, pass.scale, pass.options);
        if (use == FeatureUse::hitPath)
            setHitPath(pass, cell, *feature);
        if (use == FeatureUse::draw)
            draw(feature);
    }
}

bool NSChartImageView::drawInBands(QPainter& painter, Pass& pass, const QRectF& rect, const std::vector<CellPart>& cells)
{
    // ---- whether this pass can be drawn in bands (a pass on the worker always is, in one band at
    // least: its canvas is made for it) ----
    const int cores = std::max(1, QThread::idealThreadCount());
    if (!pass.onWorker && (cores < 2 || !pass.sharedTexts || !pass.render->s52Render().cutOutlines()))
        return false;
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image || !painter.paintEngine()
        || painter.paintEngine()->type() != QPaintEngine::Raster)
        return false;
    auto* target = static_cast<QImage*>(device);
    if ((target->format() != QImage::Format_ARGB32_Premultiplied && target->format() != QImage::Format_RGB32)
        || target->devicePixelRatio() != 1.0 || !target->isDetached())
        return false;
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0)
        return false;
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxScale || !transform.isInvertible())
        return false;
    QRectF shown = rect.normalized();
    if (painter.hasClipping()) {
        // Bands draw within the clip's bounds: a clip of another shape stays on the main thread.
        if (painter.clipRegion().rectCount() != 1)
            return false;
        shown = shown.intersected(painter.clipBoundingRect());
    }
    Drawer& drawer = *pass.drawer;
    const QRect rows = transform.mapRect(shown).toAlignedRect().intersected(target->rect());
    const int threads = std::min(cores, outlineQueue().threadCount() + 1);
    int count = std::min(kBandsPerThread * threads, rows.height() / kMinBandRows);
    // A pan's strip, too short for two bands of rows, is drawn in two layers instead: the first
    // run of its features straight onto the target, the rest into an image put over it after.
    // Columns side by side would each walk and cut every feature that crosses the strip (and
    // walk a long dashed line's every segment for its phase): over US4MD81M at 1:20,000 two
    // columns cost 1.18 of the strip's time, the layers only putting one image over the target.
    bool layers = count < 2;
    if (layers) {
        count = rows.width() >= kMinBandRows && rows.height() > 0 && cores >= 2 ? 2 : 0;
        // Layers pay for themselves only over many features of the last cell (the pass waits for
        // a worker to wake, and puts a layer over the target; the second layer draws only that
        // cell, so over a small front cell the first layer draws nearly all): a pan's strips
        // follow one another at one scale, so the last strip tells whether the next one is worth
        // splitting.
        if (count >= 2 && drawer.stripFeatures < pass.stripLayerFeatures) {
            drawer.serialStrip = true;
            if (!pass.onWorker)
                return false;
            count = 1;
        }
    }
    if (count < 2) {
        // On one thread: the main thread's own walk, or on the worker one band over every row.
        if (!pass.onWorker)
            return false;
        count = 1;
        layers = false;
    }

    RowCosts costs(rows, transform);

    // ---- made before the bands start: everything the drawing would keep ----
    // The walk (which features each cell draws, in draw order) is the pass's own thread's; what
    // each feature keeps (outline, anchor, sounding points) is made on every drawing thread, a
    // slice of features at a time, each feature by one thread. A zoom frame builds every outline
    // here.
    const bool fullDetail = pass.options.detail;
    std::vector<BandCell> drawn;
    drawn.reserve(cells.size());
    std::vector<std::pair<std::size_t, std::shared_ptr<S57Feature>>> hitFeatures;
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        BandCell& entry = drawn.emplace_back();
        entry.cell = it->cell;
        entry.needed = it->needed;
        const std::vector<std::shared_ptr<S57Feature>> features = nearFeatures(pass, *entry.cell, entry.needed);
        if (!pass.onWorker)
            sources_.resetTexts();
        for (const std::shared_ptr<S57Feature>& feature : features) {
            const FeatureUse use = featureUse(*feature, pass.scale, pass.options);
            if (use == FeatureUse::hitPath)
                hitFeatures.emplace_back(drawn.size() - 1, feature);
            else if (use == FeatureUse::draw)
                entry.features.push_back({feature, noPosition<NavPoint>(), std::nullopt});
        }
    }
    // A strip's layers are not cut by cost.
    prepareFeatures(pass, drawn, hitFeatures, layers ? nullptr : &costs, threads);
    if (stopping(pass))
        return true;
    std::size_t features = 0;
    for (const BandCell& cell : drawn)
        features += cell.features.size();
    if (layers || drawer.serialStrip) {
        // Too few to be worth it: this strip in one layer on this thread, the next ones walked
        // there alone.
        drawer.stripFeatures = drawn.empty() ? 0 : drawn.back().features.size();
        if (layers && drawer.stripFeatures < pass.stripLayerFeatures)
            count = 1;
    }
    pass.bands = count;
    for (const auto& [cell, feature] : hitFeatures)
        setHitPath(pass, *drawn[cell].cell, *feature);

    while (static_cast<int>(drawer.bands.size()) < count) {
        auto band = std::make_unique<Band>();
        band->render = std::make_unique<S57ObjectRender>(pass.render->s52Render().library());
        band->texts = std::make_unique<S57TextModel>();
        Band* raw = band.get();
        band->render->setView(raw);
        band->render->setTextSink([raw](const S52Render::Text& text) {
            raw->texts->add(S57Text::s57TextWithString(text.string, text.filledFrame, text.largeText, text.italic,
                                                       text.point));
        });
        // Every path, in drawing order: the object keeps the first it gets (S57Object::setHitPath),
        // on the main thread when the pass is done.
        band->render->setHitPathSink([raw](S57Object& object, const QPainterPath& path) {
            raw->hits.emplace_back(&object, path);
        });
        band->texts->setView([raw](const QRectF& box) { return raw->chart.intersects(box); });
        drawer.bands.push_back(std::move(band));
    }
    const QTransform toChart = transform.inverted();
    const std::vector<int> cuts = layers ? std::vector<int>()
                                         : costs.cuts(count, pass.balancesBands ? kMinBandRows / 2 : 0,
                                                      pass.balancesBands);
    // A strip's split: the second layer draws only features of the last cell (the frontmost),
    // so the texts of every other cell are drawn by the first layer where they belong.
    const std::size_t lastCellStart = drawn.empty() ? 0 : features - drawn.back().features.size();
    const std::size_t split = std::clamp(static_cast<std::size_t>(std::llround(drawer.layerShare * features)),
                                         lastCellStart, features);
    for (int i = 0; i < count; ++i) {
        Band& band = *drawer.bands[i];
        band.from = 0;
        band.to = std::numeric_limits<std::size_t>::max();
        band.keepsLastTexts = false;
        band.layer = nullptr;
        band.textLayer = nullptr;
        band.drewTexts = false;
        if (layers) {
            band.device = rows;
            band.chart = toChart.mapRect(QRectF(rows.left(), rows.top() - 1, rows.width(), rows.height() + 2))
                             .intersected(shown);
            if (count > 1) {
                (i == 0 ? band.to : band.from) = split;
                if (i == 0) {
                    band.keepsLastTexts = true;
                    band.textLayer = &drawer.textLayer;
                } else {
                    if (drawer.layer.size() != target->size())
                        drawer.layer = QImage(target->size(), QImage::Format_ARGB32_Premultiplied);
                    for (int y = rows.top(); y <= rows.bottom(); ++y)
                        std::memset(drawer.layer.scanLine(y) + 4 * rows.left(), 0,
                                    4 * static_cast<std::size_t>(rows.width()));
                    band.layer = &drawer.layer;
                }
            }
        } else {
            const int top = rows.top() + cuts[i];
            const int bottom = rows.top() + cuts[i + 1];
            band.device = QRect(rows.left(), top, rows.width(), bottom - top);
            band.chart = toChart.mapRect(QRectF(rows.left(), top - 1, rows.width(), bottom - top + 2)).intersected(shown);
        }
        pass.bandRows.push_back(band.device);
        band.render->takeSettingsFrom(*pass.render);
        band.render->s52Render().resetMisses();
        band.texts->setLowLight(pass.lowLight);
        band.needed.clear();
        for (const BandCell& cell : drawn) {
            const QRectF overlap = cell.needed.intersected(band.chart);
            if (!overlap.isEmpty())
                band.needed.emplace(cell.cell.get(), overlap);
        }
        band.hits.clear();
    }

    // ---- the bands, on the workers and this thread ----
    // Each band paints its own rows of the target through an image over the target's pixels,
    // clipped to those rows, so no pixel is written by two bands; the pass's painter is not used
    // meanwhile, and the pass waits for every band before it goes on.
    uchar* const bits = target->bits();
    const qsizetype stride = target->bytesPerLine();
    const QImage::Format format = target->format();
    const QPainter::RenderHints hints = painter.renderHints();
    std::atomic<int> next{0};
    runOnDrawingThreads(std::min(threads, count), [&](int) {
        for (int i = next++; i < count; i = next++) {
            Band& band = *drawer.bands[i];
            // The whole target, as the pass's painter sees it (Qt's strokers clip to the device,
            // and a thin dash's phase is handed over where a segment comes onto it), clipped to
            // the band's rows in device pixels and then to the pass's clip as the painter has
            // it. A layer is of the same size.
            QImage image = band.layer ? QImage(band.layer->bits(), band.layer->width(), band.layer->height(),
                                               static_cast<int>(band.layer->bytesPerLine()), band.layer->format())
                                      : QImage(bits, target->width(), target->height(), static_cast<int>(stride), format);
            QPainter bandPainter(&image);
            bandPainter.setRenderHints(hints);
            bandPainter.setClipRect(band.device);
            bandPainter.setTransform(transform);
            bandPainter.setClipRect(shown, Qt::IntersectClip);
            const double start = threadSeconds();
            const auto wallStart = std::chrono::steady_clock::now();
            try {
                drawBand(pass, bandPainter, band, drawn);
                if (band.textLayer && fullDetail && !band.texts->s57Texts().empty()) {
                    // The texts it kept, as it would have drawn them, into an image of the strip's
                    // rows (moved by whole device pixels, which moves no glyph within its pixels).
                    QImage& texts = *band.textLayer;
                    if (texts.size() != band.device.size())
                        texts = QImage(band.device.size(), QImage::Format_ARGB32_Premultiplied);
                    texts.fill(Qt::transparent);
                    QPainter textPainter(&texts);
                    textPainter.setRenderHints(hints);
                    textPainter.setTransform(transform
                                             * QTransform::fromTranslate(-band.device.left(), -band.device.top()));
                    textPainter.setClipRect(shown);
                    band.texts->setLargeText(band.render->largeText());
                    band.texts->draw(textPainter);
                    band.drewTexts = true;
                }
            } catch (...) {
                // The band is left as far as it got, like a serial pass that throws; the other
                // bands and the wait must still finish.
            }
            band.texts->reset();
            band.seconds = threadSeconds() - start;
            band.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        }
    });

    // ---- back on the pass's thread: what the bands collected ----
    for (int i = 0; i < count; ++i) {
        Band& band = *drawer.bands[i];
        pass.bandSeconds.push_back(band.seconds);
        for (auto& [object, path] : band.hits) {
            if (pass.hits)
                pass.hits->emplace_back(object, std::move(path));
            else
                object->setHitPath(path);
        }
        band.hits.clear();
        pass.misses.symbols += band.render->s52Render().misses().symbols;
        pass.misses.lineStyles += band.render->s52Render().misses().lineStyles;
        pass.misses.patterns += band.render->s52Render().misses().patterns;
        pass.misses.colours += band.render->s52Render().misses().colours;
    }
    if (layers && count > 1)
        finishLayers(drawer, *target, split, features);
    return true;
}

void NSChartImageView::finishLayers(Drawer& drawer, QImage& target, std::size_t split, std::size_t features)
{
    Band& first = *drawer.bands[0];
    Band& second = *drawer.bands[1];
    // Through an image over the target's pixels, as the bands drew (the pass's painter is still
    // open on the target): the second layer (its features, then its texts of the last cell) over
    // what the first drew, then the first layer's texts of that cell over both, as one pass
    // would have them: every text over every feature.
    QImage image(target.bits(), target.width(), target.height(), static_cast<int>(target.bytesPerLine()),
                 target.format());
    QPainter painter(&image);
    painter.setClipRect(second.device);
    painter.drawImage(second.device.topLeft(), *second.layer, second.device);
    if (first.drewTexts)
        painter.drawImage(first.device.topLeft(), *first.textLayer);
    painter.end();
    // The next strip's split where both layers would take as long, from the rates of this one's
    // (each layer's time over its features), half way there: strips of one pan cost alike. The
    // time each took, not its processor time: the first layer draws the area fills, whose
    // translucent ones Qt spreads over its own threads while the layer waits for them.
    const double before = static_cast<double>(split);
    const double after = static_cast<double>(features - split);
    if (before > 0 && after > 0 && first.wallSeconds > 0 && second.wallSeconds > 0) {
        const double firstRate = first.wallSeconds / before;
        const double secondRate = second.wallSeconds / after;
        const double balanced = secondRate / (firstRate + secondRate);
        drawer.layerShare = std::clamp((drawer.layerShare + balanced) / 2, 0.05, 0.95);
    }
}

void NSChartImageView::runOnDrawingThreads(int threads, const std::function<void(int runner)>& run)
{
    struct Job {
        std::mutex mutex;
        std::condition_variable done;
        int running = 0;
    };
    Job job;
    int runners = 1;
    for (int i = 0; i + 1 < threads; ++i) {
        {
            std::lock_guard lock(job.mutex);
            ++job.running;
        }
        const int runner = runners;
        const bool accepted = outlineQueue().async([&job, &run, runner] {
            // Counted done even when the run throws, so the wait below ends.
            struct Done {
                Job& job;
                ~Done()
                {
                    std::lock_guard lock(job.mutex);
                    if (--job.running == 0)
                        job.done.notify_all();
                }
            } done{job};
            run(runner);
        });
        if (!accepted) {
            std::lock_guard lock(job.mutex);
            --job.running;
            break;
        }
        ++runners;
    }
    try {
        run(0);
    } catch (...) {
        // The workers still read what the caller owns: wait for them first.
        std::unique_lock lock(job.mutex);
        job.done.wait(lock, [&job] { return job.running == 0; });
        throw;
    }
    // The runners wait on nothing but their own work, each feature of which is bounded (its
    // strokes are cut to the device), and stop at the next feature once the pass is abandoned:
    // this wait is bounded. The main queue is not served meanwhile (on the main thread), so
    // nothing the main thread's pass read changes under them.
    std::unique_lock lock(job.mutex);
    job.done.wait(lock, [&job] { return job.running == 0; });
}

void NSChartImageView::prepareFeatures(Pass& pass, std::vector<BandCell>& cells,
                                       const std::vector<std::pair<std::size_t, std::shared_ptr<S57Feature>>>& hitFeatures,
                                       RowCosts* costs, int threads)
{
    // One entry per feature: its cell, and its drawn entry (null: a meta object's outline only).
    struct Item {
        const BandCell* cell;
        BandCell::Feature* drawn;
        S57Feature* hitOnly;
    };
    std::vector<Item> items;
    for (BandCell& cell : cells)
        for (auto& feature : cell.features)
            items.push_back({&cell, &feature, nullptr});
    for (const auto& [cell, feature] : hitFeatures)
        items.push_back({&cells[cell], nullptr, feature.get()});
    // What each item left: 0 not made (a throw on a worker), 1 made, 2 made and a light whose
    // colour the pass's own thread takes.
    std::vector<unsigned char> made(items.size(), 0);
    std::vector<std::unique_ptr<RowCosts>> runnerCosts(static_cast<std::size_t>(std::max(1, threads)));
    S57ObjectRender& render = *pass.render;
    const S57Controller& projection = *pass.projection;
    // A drawn feature's anchor and reach, kept with it; its predicted cost counts only where it
    // can paint in the pass.
    const auto keep = [&](const BandCell& cell, BandCell::Feature& drawn, S57ObjectRenderParameter& parameter,
                          RowCosts* sums) {
        drawn.anchor = render.keptPositionOnChartForFeature(parameter);
        parameter.setPositionOnChartPoint(drawn.anchor);
        drawn.reach = pass.passesOver ? render.drawnReach(parameter) : std::nullopt;
        if (!sums || (drawn.reach && !meets(*drawn.reach, cell.needed)))
            return;
        sums->add(drawn.anchor.y, kFeatureBaseCost);
        if (drawn.feature->hasEdgePath(pass.plane))
            sums->addOutline(drawn.feature->edgePath(*cell.cell, projection));
    };
    std::atomic<std::size_t> next{0};
    const auto prepare = [&](int runner) {
        std::unique_ptr<RowCosts>& sums = runnerCosts[static_cast<std::size_t>(runner)];
        if (!sums && costs)
            sums = std::make_unique<RowCosts>(costs->emptyCopy());
        S57ObjectRenderParameter parameter;
        for (std::size_t first = next.fetch_add(kPrepareSlice); first < items.size() && !stopping(pass);
             first = next.fetch_add(kPrepareSlice)) {
            const std::size_t last = std::min(items.size(), first + kPrepareSlice);
            for (std::size_t i = first; i < last; ++i) {
                const Item& item = items[i];
                const S57ChartItems& cell = *item.cell->cell;
                try {
                    if (!item.drawn) {
                        // Only its cell's hit path, set after the bands.
                        item.hitOnly->edgePath(cell, projection);
                        made[i] = 1;
                        continue;
                    }
                    parameter.setS57ChartItems(item.cell->cell);
                    parameter.setS57Feature(item.drawn->feature);
                    const bool shared = render.prepareFeature(parameter);
                    keep(*item.cell, *item.drawn, parameter, sums.get());
                    made[i] = shared ? 2 : 1;
                } catch (...) {
                    // Made again on the pass's thread below, where a throw ends the pass as it did.
                }
            }
        }
    };
    if (items.size() < 2 * kPrepareSlice || threads < 2)
        prepare(0);
    else
        runOnDrawingThreads(threads, prepare);
    for (const std::unique_ptr<RowCosts>& sums : runnerCosts)
        if (sums)
            costs->addAll(*sums);

    // ---- back on this thread: what reads more than its own feature, and what a throw left ----
    // (an abandoned pass makes nothing more: the caller draws nothing of it).
    S57ObjectRenderParameter parameter;
    for (std::size_t i = 0; i < items.size() && !stopping(pass); ++i) {
        if (made[i] == 1)
            continue;
        const Item& item = items[i];
        if (!item.drawn) {
            item.hitOnly->edgePath(*item.cell->cell, projection);
            continue;
        }
        parameter.setS57ChartItems(item.cell->cell);
        parameter.setS57Feature(item.drawn->feature);
        if (made[i] == 2) {
            render.prepareShared(parameter);
            continue;
        }
        render.prepareObject(parameter);
        keep(*item.cell, *item.drawn, parameter, costs);
    }
}

void NSChartImageView::drawBand(const Pass& pass, QPainter& painter, Band& band, const std::vector<BandCell>& cells) const
{
    S57ObjectRenderParameter parameter;
    const bool fullDetail = pass.options.detail;
    std::size_t at = 0; // the place in the pass's draw order of the cell's first feature
    for (std::size_t c = 0; c < cells.size(); at += cells[c].features.size(), ++c) {
        const BandCell& cell = cells[c];
        const std::size_t low = std::max(at, band.from);
        const std::size_t high = std::min(at + cell.features.size(), band.to);
        if (low >= high || band.needed.find(cell.cell.get()) == band.needed.end())
            continue;
        const std::size_t first = low - at;
        const std::size_t end = high - at;
        parameter.setS57ChartItems(cell.cell);
        band.texts->reset();
        for (std::size_t i = first; i < end; ++i) {
            const BandCell::Feature& drawn = cell.features[i];
            if (stopping(pass))
                return;
            parameter.setS57Feature(drawn.feature);
            parameter.setPositionOnChartPoint(drawn.anchor);
            if (reaches(drawn.reach, band, parameter))
                band.render->drawObject(painter, parameter, false);
        }
        if (fullDetail && !(band.keepsLastTexts && c + 1 == cells.size())) {
            band.texts->setLargeText(band.render->largeText());
            band.texts->draw(painter);
            // What the band leaves in its layer is only what it was asked to keep.
            band.texts->reset();
        }
    }
}

NSChartImageView::FeatureUse NSChartImageView::featureUse(const S57Feature& feature, double scale,
                                                          const FilterOptions& options)
{
    const unsigned code = feature.objectCode();
    const std::shared_ptr<S57Object>& object = feature.s57Object();
    if (isMetaClass(code))
        return options.detail && object && feature.geometry() == S57Feature::area ? FeatureUse::hitPath
                                                                                   : FeatureUse::none;
    std::optional<int> minimumScale;
    if (object)
        minimumScale = object->scale();
    return passesClassFilter(code, minimumScale, scale, options) ? FeatureUse::draw : FeatureUse::none;
}

void NSChartImageView::setHitPath(Pass& pass, const S57ChartItems& cell, S57Feature& feature)
{
    const QPainterPath outline = feature.edgePath(cell, *pass.projection);
    if (outline.isEmpty())
        return;
    if (pass.hits)
        pass.hits->emplace_back(feature.s57Object().get(), outline);
    else
        feature.s57Object()->setHitPath(outline);
}

void NSChartImageView::buildOutlines(Pass& pass, const S57ChartItems& cell,
                                     const std::vector<std::shared_ptr<S57Feature>>& features)
{
    // Only what the walk below draws: outlines of features out of scale are never built.
    std::vector<std::shared_ptr<S57Feature>> wanted;
    for (const std::shared_ptr<S57Feature>& feature : features) {
        if (!feature || feature->hasEdgePath(pass.plane)
            || (feature->geometry() != S57Feature::area && feature->geometry() != S57Feature::line))
            continue;
        if (featureUse(*feature, pass.scale, pass.options) != FeatureUse::none)
            wanted.push_back(feature);
    }
    if (wanted.size() < S57Feature::kParallelOutlines) {
        // Left to the walk, which builds each as it draws it.
        return;
    }
    S57Feature::buildEdgePaths(cell, wanted, *pass.projection,
                               std::thread::hardware_concurrency() >= 2 ? &outlineQueue() : nullptr,
                               [&pass] { return stopping(pass); });
}

// ---- the pass on the worker ----

bool NSChartImageView::drawsOnWorker() const
{
    return drawsInBands_ && sharedTexts_ && s57ObjectRender_ && s57Controller_
           && s57ObjectRender_->s52Render().cutOutlines();
}

void NSChartImageView::drawOnWorker(WorkerRequest request, std::function<void(WorkerPicture)> done)
{
    auto job = std::make_shared<WorkerJob>();
    job->done = std::move(done);
    const int scale = displayScale();
    // What the pass reads of classes that change on the main thread, taken now.
    job->projection = std::make_unique<S57Controller>(s57Controller_->projection());
    job->render = std::make_unique<S57ObjectRender>(s57ObjectRender_->s52Render().library());
    job->render->takeSettingsFrom(*s57ObjectRender_);
    job->render->setS57Controller(job->projection.get());
    job->render->setDisplayScaleSource([scale] { return scale; });
    const unsigned unit = s57ObjectRender_->depthUnit();
    job->render->setDepthUnitSource([unit] { return unit; });
    Pass& pass = job->pass;
    pass.render = job->render.get();
    pass.projection = job->projection.get();
    pass.plane = job->projection->generation();
    pass.scale = static_cast<double>(scale);
    pass.options = filterOptions(*s57ObjectRender_, detail());
    pass.onWorker = true;
    takeSwitches(pass);
    pass.cancel = std::make_shared<FrameCancel>();
    pass.abandoned = &job->abandoned;
    pass.drawer = workerDrawer_.get();
    pass.hits = &job->hits;
    job->budget = passBudget_;
    lastPassCells_.clear();
    passAntialiased_ = false;
    QRectF all;
    if (scale != 0) {
        if (scale > kBaseChartLargestScale) {
            BaseChartModel* model = BaseChartModel::baseChart();
            if (model->show() || scale >= kBaseChartAlwaysScale) {
                if (!model->s57Controller())
                    model->setS57Controller(s57Controller_);
                job->base = model->snapshot();
            }
        }
        for (const auto& [pixels, chartRect] : request.parts) {
            std::vector<CellPart> parts;
            if (!onlyDrawRaster(chartRect))
                parts = cellParts(chartRect);
            for (const CellPart& part : parts)
                if (part.cell->s57CatalogRecord())
                    lastPassCells_.push_back(part.cell->s57CatalogRecord()->path());
            job->cells.push_back(std::move(parts));
            all = all.united(chartRect);
        }
        job->order = sources_.drawOrder();
    }
    passRect_ = all;
    if (job->base && pixelsReady_)
        job->baseReady = [ready = pixelsReady_, all] { ready(all); };
    // Workers still loading faces ahead stop after the one they are at: this pass needs them.
    if (facesWanted_) {
        facesWanted_->store(false, std::memory_order_relaxed);
        facesWanted_.reset();
    }
    job->request = std::move(request);
    // The pools are made here, on the main thread, before the pass reads them.
    outlineQueue();
    if (!pictureQueue_)
        pictureQueue_ = std::make_unique<ConcurrentQueue>("chart-picture", 1, ThreadPriority::asMain);
    workerCancels_.push_back(pass.cancel);
    const bool queued = pictureQueue_->async([this, job] {
        runWorkerJob(*job);
        // Handed back on the main thread: the hit paths, the misses, the canvas.
        MainQueue::async([alive = std::weak_ptr<NSChartImageView*>(alive_), job] {
            const std::shared_ptr<NSChartImageView*> self = alive.lock();
            if (!self)
                return;
            NSChartImageView& picture = **self;
            std::erase(picture.workerCancels_, job->pass.cancel);
            // Hit paths at the plane they were made for only (a zoom meanwhile dropped the old ones).
            if (picture.s57Controller_ && picture.s57Controller_->generation() == job->pass.plane)
                for (const auto& [object, path] : job->hits)
                    object->setHitPath(path);
            if (picture.s57ObjectRender_)
                picture.s57ObjectRender_->s52Render().addMisses(job->pass.misses);
            picture.lastPassBands_ = job->pass.bands;
            picture.lastPassBandRows_ = job->pass.bandRows;
            picture.lastPassBandSeconds_ = job->pass.bandSeconds;
            picture.abandoned_.store(job->abandoned.load(), std::memory_order_relaxed);
            if (!job->cells.empty() && !job->abandoned.load())
                StartupTrace::mark("chart drawn");
            WorkerPicture result;
            result.canvas = std::move(job->request.canvas);
            result.abandoned = job->abandoned.load();
            result.failed = job->failed;
            result.plane = job->pass.plane;
            const std::function<void(WorkerPicture)> handed = std::move(job->done);
            // The cells the pass held go with the job here, on the main thread.
            job->cells.clear();
            job->order.clear();
            handed(std::move(result));
        });
    });
    if (!queued) {
        // Quitting: nothing more is drawn.
        std::erase(workerCancels_, pass.cancel);
    }
}

void NSChartImageView::runWorkerJob(WorkerJob& job)
{
    Pass& pass = job.pass;
    if (job.budget)
        pass.deadline = FrameCancel::Clock::now() + *job.budget;
    if (stopping(pass))
        return;
    QImage& canvas = job.request.canvas;
    try {
        QPainter painter(&canvas);
        for (std::size_t i = 0; i < job.request.parts.size() && !stopping(pass); ++i) {
            const auto& [pixels, chartRect] = job.request.parts[i];
            painter.save();
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(pixels, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setClipRect(pixels);
            painter.setTransform(job.request.transform);
            if (pass.scale != 0) {
                if (job.base)
                    BaseChartModel::draw(painter, *job.base, job.baseReady);
                drawCellParts(painter, pass, chartRect, job.cells[i]);
            }
            painter.restore();
        }
        if (!stopping(pass) && !job.request.parts.empty()) {
            painter.setTransform(job.request.transform);
            dropFarOutlines(pass, painter, job.request.transform.inverted().mapRect(QRectF(canvas.rect())), job.order);
        }
    } catch (const std::exception& error) {
        qCWarning(lcChartWindow, "chart picture not drawn: %s", error.what());
        job.failed = true;
    } catch (...) {
        qCWarning(lcChartWindow, "chart picture not drawn");
        job.failed = true;
    }
}

ConcurrentQueue& NSChartImageView::outlineQueue()
{
    // One worker a core this process may run on, at most four: the outline builds and the bands
    // share it (the bands count cores the same way; a worker beyond them only loads its own
    // faces and competes for the cores). The frame waits for its last band, so the workers run
    // at the main thread's level, not below it with the readers.
    if (!outlineQueue_)
        outlineQueue_ = std::make_unique<ConcurrentQueue>(
            "chart-outlines", std::min(4, std::max(2, QThread::idealThreadCount())), ThreadPriority::asMain);
    return *outlineQueue_;
}

std::vector<QFont> NSChartImageView::textFaces(bool largeText)
{
    std::vector<QFont> faces;
    // The text layer's faces at the setting's sizes (S57TextModel: small items plain, large ones
    // bold, each also italic).
    const qreal small = largeText ? 12 : 10;
    const qreal large = largeText ? 16 : 14;
    for (const int italic : {int(S57TextModel::plain), int(S57TextModel::italicTrait)}) {
        faces.push_back(S57TextModel::font(Qt::black, italic, small).font);
        faces.push_back(S57TextModel::font(Qt::black, S57TextModel::bold | italic, large).font);
    }
    // Soundings: their size and the one below it, for the lowered decimals.
    const float sounding = largeText ? S57Depth::kLargeSize : S57Depth::kSmallSize;
    faces.push_back(Fonts::chartFont(sounding));
    faces.push_back(Fonts::chartFont(sounding - 1));
    return faces;
}

void NSChartImageView::loadTextFace(const QFont& face)
{
    // The engine for the digits and for the letters: Qt picks one per script.
    const QFontMetricsF metrics(face);
    (void)metrics.height();
    (void)metrics.maxWidth();
    (void)metrics.horizontalAdvance(QStringLiteral("0123456789 Ag"));
}

namespace {

// Between two of the main thread's faces: long enough for its event loop to go idle in
// between, so that each is a short turn of its own rather than one long stretch.
constexpr int kFacePauseMs = 10;

// The main thread's faces, one a turn.
void loadFacesOneATurn(std::shared_ptr<std::vector<QFont>> faces, std::size_t next)
{
    if (next >= faces->size())
        return;
    NSChartImageView::loadTextFace((*faces)[next]);
    QTimer::singleShot(kFacePauseMs, [faces = std::move(faces), next] { loadFacesOneATurn(faces, next + 1); });
}

} // namespace

void NSChartImageView::prepareDrawingThreads(bool onWorker)
{
    if (drawingThreadsPrepared_ || !drawsInBands_ || !s57ObjectRender_)
        return;
    const bool largeText = s57ObjectRender_->largeText();
    if (onWorker && !pictureQueue_) {
        // The worker draws a band of every pass: its faces first, as the pool's below.
        pictureQueue_ = std::make_unique<ConcurrentQueue>("chart-picture", 1, ThreadPriority::asMain);
        facesWanted_ = std::make_shared<std::atomic<bool>>(true);
        pictureQueue_->async([largeText, wanted = facesWanted_] {
            for (const QFont& face : textFaces(largeText)) {
                if (!wanted->load(std::memory_order_relaxed))
                    return;
                loadTextFace(face);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    if (QThread::idealThreadCount() < 2)
        return;
    drawingThreadsPrepared_ = true;
    ConcurrentQueue& queue = outlineQueue();
    // One task a worker. Each waits until all have started, so that no worker takes two while
    // another takes none (a worker holding one takes no other), and then for its turn: one
    // loads at a time, so the main thread keeps a core. Every accepted task runs, even once the
    // queue stops (it runs what is queued), so the waits end.
    struct Start {
        std::mutex mutex;
        std::condition_variable changed;
        int started = 0;
        int expected = -1; // known once every task is queued
        int done = 0;
    };
    auto start = std::make_shared<Start>();
    if (!facesWanted_)
        facesWanted_ = std::make_shared<std::atomic<bool>>(true);
    int accepted = 0;
    for (int i = 0; i < queue.threadCount(); ++i) {
        const bool queued = queue.async([start, largeText, wanted = facesWanted_] {
            int order = 0;
            {
                std::unique_lock lock(start->mutex);
                order = start->started++;
                start->changed.notify_all();
                start->changed.wait(lock, [&] {
                    return start->expected >= 0 && start->started >= start->expected && start->done == order;
                });
            }
            const auto next = qScopeGuard([&] {
                std::lock_guard lock(start->mutex);
                ++start->done;
                start->changed.notify_all();
            });
            // The faces a pass draws; the first worker also every face the box bound measures,
            // and the bound, measured once for the process by the first thread that asks: a
            // worker now rather than the main thread in its first frame with cells. Qt loads a
            // face under a lock that every thread's text takes, and a thread that lets it go
            // may take it again before a waiting one wakes: a pause after each face lets the
            // main thread's text in meanwhile. Fonts made here: a font's own hold on its engines
            // serves one thread at a time.
            std::vector<QFont> load = textFaces(largeText);
            if (order == 0) {
                const std::vector<QFont> measured = S57TextModel::allFonts();
                load.insert(load.end(), measured.begin(), measured.end());
            }
            for (const QFont& face : load) {
                if (!wanted->load(std::memory_order_relaxed))
                    return;
                loadTextFace(face);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (order == 0 && wanted->load(std::memory_order_relaxed))
                S57TextModel::boxBound(0);
        });
        if (!queued)
            break;
        ++accepted;
    }
    {
        std::lock_guard lock(start->mutex);
        start->expected = accepted;
    }
    start->changed.notify_all();
    // The main thread draws chart texts itself only when its passes are not the worker's.
    if (!onWorker)
        QTimer::singleShot(kFacePauseMs, [largeText] {
            loadFacesOneATurn(std::make_shared<std::vector<QFont>>(textFaces(largeText)), 0);
        });
}

void NSChartImageView::drawBSBChart(QPainter& painter, const QRectF& rect)
{
    if (!rasterChart() || !s57Controller_)
        return;
    const std::shared_ptr<BSBChart> chart = sources_.loadedRasterChart();
    if (!chart) {
        // The chart was unloaded: its reduction goes with it.
        if (rasterReduction_)
            rasterReduction_->clear();
        return;
    }
    const std::optional<QPainterPath> extent = chart->extentOnChart();
    if (!extent || extent->isEmpty())
        return;
    if (!extent->boundingRect().intersects(rect))
        return;
    const bool reduced = inLiveResize_ || (mouseDragging() && dragMode() == grabMove);
    const QImage image = reduced ? chart->smallImageRef() : chart->fullImageRef();
    if (image.isNull())
        return;
    const NavPoint o = s57Controller_->bsbPositionToPoint(chart->originOnGPSPosition());
    const NavPoint e = s57Controller_->bsbPositionToPoint(chart->extentOnGPSPosition());
    const float width = std::fabs(static_cast<float>(o.x - e.x)) + 1.0f;
    const float height = std::fabs(static_cast<float>(o.y - e.y)) + 1.0f;
    const NavPoint drawn = chart->rotatedPoint(NavPoint{width, height});

    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (!showBorders_)
        painter.setClipPath(*extent, Qt::IntersectClip);
    painter.translate(o.x, o.y);
    constexpr float kRadiansPerDegree = static_cast<float>(M_PI / 180.0);
    const float radians = (chart->angle() + s57Controller_->rotate()) * kRadiansPerDegree;
    painter.rotate(static_cast<double>(radians) * 180.0 / M_PI);
    // The image's top row goes to the top of the y-up rectangle.
    const double w = std::fabs(drawn.x);
    const double h = std::fabs(drawn.y);
    painter.translate(0, h);
    painter.scale(1.0, -1.0);
    // A page cannot be drawn again: its reduction is made in the pass.
    const QPaintDevice* device = painter.device();
    const bool onPaper = device && (device->devType() == QInternal::Printer || device->devType() == QInternal::Picture);
    if (!rasterReduction_ && pixelsReady_)
        rasterReduction_ = std::make_unique<RasterReduction>([this] {
            if (pixelsReady_)
                pixelsReady_(rasterRect_);
        });
    rasterRect_ = extent->boundingRect();
    drawRaster(painter, image, QRectF(0, 0, w, h), !reduced, onPaper ? nullptr : rasterReduction_.get());
    painter.restore();
    StartupTrace::mark("raster drawn");
}

namespace {

// The whole factor a picture axis is reduced by before Qt scales it, at `shrink` picture pixels
// a device pixel: none below 2, where Qt's four samples still meet most of a line's darkness;
// above, the factor at or above the shrink, so that what Qt draws is an enlargement, in which
// every reduced pixel reaches the device in full. A reduction below the shrink would leave Qt a
// shrink of up to 2, where a reduced line can again fall between its samples.
int reductionFactor(double shrink)
{
    constexpr int kLargest = 4096; // a block's sums stay within 32 bits
    if (!std::isfinite(shrink) || shrink < 2.0)
        return 1;
    return std::min(kLargest, static_cast<int>(std::ceil(shrink - 1e-6)));
}

} // namespace

void NSChartImageView::drawRaster(QPainter& painter, const QImage& image, const QRectF& target, bool smooth,
                                  RasterReduction* reduction)
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    if (image.isNull() || target.isEmpty())
        return;
    // Device pixels a picture pixel, across and down (the transform may turn the picture; the
    // device transform holds the screen's pixel ratio).
    const QTransform t = painter.deviceTransform();
    const double across = std::hypot(t.m11(), t.m12()) * target.width() / image.width();
    const double down = std::hypot(t.m21(), t.m22()) * target.height() / image.height();
    const QSize factor(reductionFactor(1.0 / across), reductionFactor(1.0 / down));
    if (!smooth || factor == QSize(1, 1) || !t.isInvertible()) {
        painter.drawImage(target, image);
        return;
    }
    // The blocks in view, and two more on each side for Qt's filter at the edges.
    const QPaintDevice* device = painter.device();
    const double ratio = device ? device->devicePixelRatio() : 1.0;
    QRectF inView = device ? t.inverted().mapRect(QRectF(0, 0, device->width() * ratio, device->height() * ratio))
                           : target;
    if (painter.hasClipping())
        inView &= painter.clipBoundingRect();
    inView &= target;
    if (inView.isEmpty())
        return;
    const double perX = image.width() / target.width(), perY = image.height() / target.height();
    const QSize all((image.width() + factor.width() - 1) / factor.width(),
                    (image.height() + factor.height() - 1) / factor.height());
    const QRect whole(QPoint(0, 0), all);
    const auto block = [](double pixel, int size) { return static_cast<int>(std::floor(pixel / size)); };
    const QRect needed = QRect(QPoint(block((inView.left() - target.left()) * perX, factor.width()) - 2,
                                      block((inView.top() - target.top()) * perY, factor.height()) - 2),
                               QPoint(block((inView.right() - target.left()) * perX, factor.width()) + 2,
                                      block((inView.bottom() - target.top()) * perY, factor.height()) + 2)) &
                         whole;
    if (needed.isEmpty())
        return;
    RasterReduction made;
    RasterReduction& held = reduction ? *reduction : made;
    if (!held.holds(image, factor, needed) && !held.ask(image, factor, needed)) {
        // Not made yet (or no memory for it): the picture as Qt scales it, where the reduction
        // will lie, unfiltered as while the window is resized: Qt's filter over a whole view of
        // the picture holds the main thread 18 to 30 ms on two cores, its plain sampling 4 to 6
        // (bench_raster_reduction). A part of the same reduction held already (a scroll past it)
        // goes over it.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target, image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (held.image().isNull() || held.key() != image.cacheKey() || held.factor() != factor)
            return;
    }
    // The held blocks where they lie on the picture; the last ones may reach up to a block's
    // part of a device pixel past its edge.
    const QRect blocks = held.blocks();
    const QRectF covered(target.left() + blocks.left() * factor.width() / perX,
                         target.top() + blocks.top() * factor.height() / perY,
                         blocks.width() * factor.width() / perX, blocks.height() * factor.height() / perY);
    painter.drawImage(covered, held.image());
}

} // namespace marlix
