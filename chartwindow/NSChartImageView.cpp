#include "chartwindow/NSChartImageView.h"

#include "chartwindow/RasterReduction.h"

#include "core/NoPosition.h"
#include "core/OSXUtil.h"
#include "core/S57Controller.h"
#include "platform/ConcurrentQueue.h"
#include "platform/Fonts.h"
#include "platform/Log.h"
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

// Whether a feature already drawn at this scale (its reach kept) can paint nothing in `needed`:
// passed over before its class and scale are even looked at.
bool outside(const S57Feature& feature, const QRectF& needed)
{
    const std::optional<S57Feature::DrawnReach>& reach = feature.drawnReach();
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

NSChartImageView::NSChartImageView(const QRectF& frame) : frame_(frame)
{
    setSources({});
}

namespace {
// The picture whose pass the shared text layer tests its texts against.
const NSChartImageView* textLayerView = nullptr;
} // namespace

NSChartImageView::~NSChartImageView()
{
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
    drawBaseChart(painter);
    drawS57Charts(painter, rect);
    if (!stopping()) {
        drawBSBChart(painter, rect);
        if (drawsInBands_)
            dropFarOutlines(painter, rect);
    }
#ifndef NDEBUG
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (seconds > slowPassSeconds_)
        qCWarning(lcChartWindow, "chart pass of [%.1f] s%s: %s", seconds, lastPassAbandoned() ? " (abandoned)" : "",
                  qPrintable(lastPassView()));
#else
    (void)started;
#endif
}

void NSChartImageView::dropFarOutlines(QPainter& painter, const QRectF& rect)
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
    for (const std::shared_ptr<S57ChartItems>& cell : sources_.drawOrder()) {
        if (!cell)
            continue;
        for (const std::shared_ptr<S57Feature>& feature : cell->s57Features()) {
            if (!feature || !feature->hasEdgePath())
                continue;
            const std::optional<S57Feature::DrawnReach>& reach = feature->drawnReach();
            if (reach && reach->bounded &&
                !meets(QRectF(QPointF(reach->left, reach->bottom), QPointF(reach->right, reach->top)), kept))
                feature->dropOutline();
        }
    }
}

void NSChartImageView::cancelPass()
{
    if (pass_)
        pass_->cancel();
}

bool NSChartImageView::stopping() const
{
    if (!(pass_ ? pass_->stopped() : FrameCancel::allCancelled()))
        return false;
    abandoned_.store(true, std::memory_order_relaxed);
    return true;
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

std::vector<std::shared_ptr<S57ChartItems>> NSChartImageView::needsToDrawS57Charts(const QRectF& rect)
{
    std::vector<std::shared_ptr<S57ChartItems>> list;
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
        list.push_back(cell);
        cell->setNeedsToDrawRect({overlap.x(), overlap.y(), overlap.width(), overlap.height()});
        // Cells behind one that covers the whole rect cannot show in it (the last has none
        // behind it: the test walks its whole coverage, on every strip of a pan).
        if (i + 1 < order.size() && OSXUtil::pathContainsRect(coverage, rect))
            break;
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

void NSChartImageView::drawS57Charts(QPainter& painter, const QRectF& rect)
{
    lastPassBands_ = 0;
    lastPassBandRows_.clear();
    lastPassBandSeconds_.clear();
    if (onlyDrawRaster(rect))
        return;
    const std::vector<std::shared_ptr<S57ChartItems>> cells = needsToDrawS57Charts(rect);
    for (const std::shared_ptr<S57ChartItems>& cell : cells)
        if (cell->s57CatalogRecord())
            lastPassCells_.push_back(cell->s57CatalogRecord()->path());
    drawS57CellList(painter, rect, cells);
}

bool NSChartImageView::drawRectInSteps(QPainter& painter, const QRectF& rect, SteppedPass& steps, double budgetSeconds)
{
    if (displayScale() == 0)
        return true;
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&started] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    pass_ = passBudget_ ? std::make_shared<FrameCancel>(*passBudget_) : std::make_shared<FrameCancel>();
    abandoned_ = false;
    passAntialiased_ = painter.testRenderHint(QPainter::Antialiasing);
    passRect_ = rect;
    ++steps.calls;
    if (steps.void_)
        return true;
    if (steps.begun) {
        // A cell unloaded since the plan was made (its exchange set removed, hidden, swept):
        // the pass is void, and its owner starts afresh.
        const std::vector<std::shared_ptr<S57ChartItems>> order = sources_.drawOrder();
        for (const std::shared_ptr<S57ChartItems>& cell : steps.cells) {
            const std::shared_ptr<S57CatalogRecord>& record = cell->s57CatalogRecord();
            if (!record || !record->loaded() || std::find(order.begin(), order.end(), cell) == order.end()) {
                steps.void_ = true;
                return true;
            }
        }
    }
    if (!steps.begun) {
        steps.begun = true;
        lastPassCells_.clear();
        lastPassBands_ = 0;
        lastPassBandRows_.clear();
        lastPassBandSeconds_.clear();
        drawBaseChart(painter);
        if (!onlyDrawRaster(rect)) {
            steps.cells = needsToDrawS57Charts(rect);
            for (const std::shared_ptr<S57ChartItems>& cell : steps.cells) {
                steps.parts.push_back(toQRect(cell->needsToDrawRect()));
                if (cell->s57CatalogRecord())
                    lastPassCells_.push_back(cell->s57CatalogRecord()->path());
            }
        }
    }
    const std::size_t count = steps.cells.size();
    while (steps.drawn < count && !stopping()) {
        // As many cells as the slowest so far says fit in what is left of the budget.
        std::size_t take = 1;
        const double left = budgetSeconds - elapsed();
        if (steps.secondsPerCell > 0 && left > steps.secondsPerCell)
            take = static_cast<std::size_t>(left / steps.secondsPerCell);
        take = std::clamp<std::size_t>(take, 1, count - steps.drawn);
        const std::size_t end = count - steps.drawn;
        const std::vector<std::shared_ptr<S57ChartItems>> part(steps.cells.begin() + static_cast<std::ptrdiff_t>(end - take),
                                                               steps.cells.begin() + static_cast<std::ptrdiff_t>(end));
        // Another view's pass (the overview, a tile) sets the cells' rectangles meanwhile.
        for (std::size_t i = end - take; i < end; ++i) {
            const QRectF& r = steps.parts[i];
            steps.cells[i]->setNeedsToDrawRect({r.x(), r.y(), r.width(), r.height()});
        }
        const double before = elapsed();
        drawS57CellList(painter, rect, part);
        steps.secondsPerCell = std::max(steps.secondsPerCell, (elapsed() - before) / static_cast<double>(take));
        steps.drawn += take;
        if (elapsed() >= budgetSeconds)
            break;
    }
    if (stopping())
        return true;
    if (steps.drawn < count)
        return false;
    drawBSBChart(painter, rect);
    if (drawsInBands_ && !stopping())
        dropFarOutlines(painter, rect);
    return true;
}

void NSChartImageView::drawS57CellList(QPainter& painter, const QRectF& rect,
                                       const std::vector<std::shared_ptr<S57ChartItems>>& cells)
{
    if (cells.empty() || !s57ObjectRender_ || !s57Controller_)
        return;
    const bool fullDetail = detail();
    const auto drawn = qScopeGuard([] { StartupTrace::mark("chart drawn"); });
    // Workers still loading faces ahead stop after the one they are at: this pass needs them.
    if (facesWanted_) {
        facesWanted_->store(false, std::memory_order_relaxed);
        facesWanted_.reset();
    }
    const double scale = static_cast<double>(displayScale());
    FilterOptions options;
    options.detail = fullDetail;
    options.showRecommendedRoutes = s57ObjectRender_->showRecommendedRoutes();
    options.showCautionAreas = s57ObjectRender_->showCautionAreas();
    options.showRestrictedAreas = s57ObjectRender_->showRestrictedAreas();
    options.showAtAllScales = s57ObjectRender_->showAtAllScales();

    serialStrip_ = false;
    if (drawsInBands_ && drawS57ChartsInBands(painter, rect, cells, scale, options))
        return;

    // The features of the last cell drawn (the frontmost): what a strip's layers could split.
    std::size_t features = 0;
    S57ObjectRenderParameter parameter;
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        const std::shared_ptr<S57ChartItems>& cell = *it;
        parameter.setS57ChartItems(cell);
        features = 0;
        if (stopping())
            return;
        walkCell(*cell, scale, options, [&](const std::shared_ptr<S57Feature>& feature) {
            if (stopping())
                return;
            parameter.setS57Feature(feature);
            parameter.setPositionOnChartPoint(s57ObjectRender_->keptPositionOnChartForFeature(parameter));
            if (!passesOver_ || reaches(s57ObjectRender_->drawnReach(parameter), *this, parameter)) {
                s57ObjectRender_->drawObject(painter, parameter, false);
                ++features;
            }
        });
        if (fullDetail && !stopping())
            sources_.drawTexts(painter, s57ObjectRender_->largeText());
    }
    if (serialStrip_)
        stripFeatures_ = features;
}

std::vector<std::shared_ptr<S57Feature>> NSChartImageView::nearFeatures(const S57ChartItems& cell) const
{
    // Copied: a feature list changed by the drawing code must not move under the walk (nothing
    // is drawn while they are gathered). Only those not passed over: a strip at a large scale
    // would copy thousands to draw a few hundred.
    const QRectF needed = toQRect(cell.needsToDrawRect());
    const std::vector<std::shared_ptr<S57Feature>>& features = cell.s57Features();
    std::vector<std::shared_ptr<S57Feature>> near;
    if (passesOver_ && features.size() >= kReachGridFeatures) {
        if (reachGrids_.size() > kReachGrids)
            reachGrids_.clear();
        FeatureReachGrid& grid = reachGrids_[&cell];
        if (!grid.holds(cell) && grid.pays(needed))
            grid.build(cell);
        if (grid.holds(cell) && grid.near(needed, nearFound_)) {
            for (const std::uint32_t i : nearFound_)
                if (features[i] && !outside(*features[i], needed))
                    near.push_back(features[i]);
            return near;
        }
    }
    for (const std::shared_ptr<S57Feature>& feature : features)
        if (feature && !(passesOver_ && outside(*feature, needed)))
            near.push_back(feature);
    return near;
}

void NSChartImageView::walkCell(S57ChartItems& cell, double scale, const FilterOptions& options,
                                const std::function<void(const std::shared_ptr<S57Feature>&)>& draw)
{
    const std::vector<std::shared_ptr<S57Feature>> features = nearFeatures(cell);
    buildOutlines(cell, features, scale, options);
    // Reset on every pass, not only detailed ones: texts collected while the window is resized
    // are never drawn, and would otherwise pile up until the next detailed pass.
    sources_.resetTexts();
    for (const std::shared_ptr<S57Feature>& feature : features) {
        const FeatureUse use = featureUse(*feature, scale, options);
        if (use == FeatureUse::hitPath)
            setHitPath(cell, *feature);
        if (use == FeatureUse::draw)
            draw(feature);
    }
}

bool NSChartImageView::drawS57ChartsInBands(QPainter& painter, const QRectF& rect,
                                            const std::vector<std::shared_ptr<S57ChartItems>>& cells, double scale,
                                            const FilterOptions& options)
{
    // ---- whether this pass can be drawn in bands ----
    const int cores = std::max(1, QThread::idealThreadCount());
    if (cores < 2 || !sharedTexts_ || !s57ObjectRender_->s52Render().cutOutlines())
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
    const QRect rows = transform.mapRect(shown).toAlignedRect().intersected(target->rect());
    const int threads = std::min(cores, outlineQueue().threadCount() + 1);
    int count = std::min(kBandsPerThread * threads, rows.height() / kMinBandRows);
    // A pan's strip, too short for two bands of rows, is drawn in two layers instead: the first
    // run of its features straight onto the target, the rest into an image put over it after.
    // Columns side by side would each walk and cut every feature that crosses the strip (and
    // walk a long dashed line's every segment for its phase): over US4MD81M at 1:20,000 two
    // columns cost 1.18 of the strip's time, the layers only putting one image over the target.
    const bool layers = count < 2;
    if (layers) {
        count = rows.width() >= kMinBandRows && rows.height() > 0 ? 2 : 0;
        // Layers pay for themselves only over many features of the last cell (the pass waits for
        // a worker to wake, and puts a layer over the target; the second layer draws only that
        // cell, so over a small front cell the first layer draws nearly all): a pan's strips
        // follow one another at one scale, so the last strip tells whether the next one is worth
        // splitting.
        if (count >= 2 && stripFeatures_ < stripLayerFeatures_) {
            serialStrip_ = true;
            return false;
        }
    }
    if (count < 2)
        return false;

    RowCosts costs(rows, transform);

    // ---- made before the bands start: everything the drawing would keep ----
    // The walk (which features each cell draws, in draw order) is the main thread's; what each
    // feature keeps (outline, anchor, sounding points) is made on every drawing thread, a slice
    // of features at a time, each feature by one thread. A zoom frame builds every outline here.
    const bool fullDetail = options.detail;
    std::vector<BandCell> drawn;
    drawn.reserve(cells.size());
    std::vector<std::pair<std::size_t, std::shared_ptr<S57Feature>>> hitFeatures;
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        const std::shared_ptr<S57ChartItems>& cell = *it;
        BandCell& entry = drawn.emplace_back();
        entry.cell = cell;
        entry.needed = toQRect(cell->needsToDrawRect());
        const std::vector<std::shared_ptr<S57Feature>> features = nearFeatures(*cell);
        sources_.resetTexts();
        for (const std::shared_ptr<S57Feature>& feature : features) {
            const FeatureUse use = featureUse(*feature, scale, options);
            if (use == FeatureUse::hitPath)
                hitFeatures.emplace_back(drawn.size() - 1, feature);
            else if (use == FeatureUse::draw)
                entry.features.push_back({feature, noPosition<NavPoint>(), std::nullopt});
        }
    }
    // A strip's layers are not cut by cost.
    prepareFeatures(drawn, hitFeatures, layers ? nullptr : &costs, threads);
    if (stopping())
        return true;
    std::size_t features = 0;
    for (const BandCell& cell : drawn)
        features += cell.features.size();
    if (layers) {
        // Too few to be worth it: this strip in one layer on this thread, the next ones walked
        // there alone.
        stripFeatures_ = drawn.empty() ? 0 : drawn.back().features.size();
        if (stripFeatures_ < stripLayerFeatures_)
            count = 1;
    }
    lastPassBands_ = count;
    for (const auto& [cell, feature] : hitFeatures)
        setHitPath(*drawn[cell].cell, *feature);

    while (static_cast<int>(bands_.size()) < count) {
        auto band = std::make_unique<Band>();
        band->render = std::make_unique<S57ObjectRender>(s57ObjectRender_->s52Render().library());
        band->texts = std::make_unique<S57TextModel>();
        Band* raw = band.get();
        band->render->setView(raw);
        band->render->setTextSink([raw](const S52Render::Text& text) {
            raw->texts->add(S57Text::s57TextWithString(text.string, text.filledFrame, text.largeText, text.italic,
                                                       text.point));
        });
        band->render->setHitPathSink([raw](S57Object& object, const QPainterPath& path) {
            // The object keeps the first path it gets: later ones of this pass are dropped anyway.
            if (!object.hitPath())
                raw->hits.emplace_back(&object, path);
        });
        band->texts->setView([raw](const QRectF& box) { return raw->chart.intersects(box); });
        bands_.push_back(std::move(band));
    }
    const QTransform toChart = transform.inverted();
    const std::vector<int> cuts =
        layers ? std::vector<int>() : costs.cuts(count, balancesBands_ ? kMinBandRows / 2 : 0, balancesBands_);
    // A strip's split: the second layer draws only features of the last cell (the frontmost),
    // so the texts of every other cell are drawn by the first layer where they belong.
    const std::size_t lastCellStart = drawn.empty() ? 0 : features - drawn.back().features.size();
    const std::size_t split = std::clamp(static_cast<std::size_t>(std::llround(layerShare_ * features)),
                                         lastCellStart, features);
    for (int i = 0; i < count; ++i) {
        Band& band = *bands_[i];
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
                    band.textLayer = &textLayer_;
                } else {
                    if (layer_.size() != target->size())
                        layer_ = QImage(target->size(), QImage::Format_ARGB32_Premultiplied);
                    for (int y = rows.top(); y <= rows.bottom(); ++y)
                        std::memset(layer_.scanLine(y) + 4 * rows.left(), 0, 4 * static_cast<std::size_t>(rows.width()));
                    band.layer = &layer_;
                }
            }
        } else {
            const int top = rows.top() + cuts[i];
            const int bottom = rows.top() + cuts[i + 1];
            band.device = QRect(rows.left(), top, rows.width(), bottom - top);
            band.chart = toChart.mapRect(QRectF(rows.left(), top - 1, rows.width(), bottom - top + 2)).intersected(shown);
        }
        lastPassBandRows_.push_back(band.device);
        band.render->takeSettingsFrom(*s57ObjectRender_);
        band.render->s52Render().resetMisses();
        band.texts->setLowLight(S57TextModel::s57Text()->lowLight());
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
    // clipped to those rows, so no pixel is written by two bands; the main painter is not used
    // meanwhile, and the pass waits for every band before it goes on.
    uchar* const bits = target->bits();
    const qsizetype stride = target->bytesPerLine();
    const QImage::Format format = target->format();
    const QPainter::RenderHints hints = painter.renderHints();
    std::atomic<int> next{0};
    runOnDrawingThreads(std::min(threads, count), [&](int) {
        for (int i = next++; i < count; i = next++) {
            Band& band = *bands_[i];
            // The whole target, as the main painter sees it (Qt's strokers clip to the device,
            // and a thin dash's phase is handed over where a segment comes onto it), clipped to
            // the band's rows in device pixels and then to the pass's clip as the main painter
            // has it. A layer is of the same size.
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
                drawBand(bandPainter, band, drawn, fullDetail);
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

    // ---- back on the main thread: what the bands collected ----
    for (int i = 0; i < count; ++i) {
        Band& band = *bands_[i];
        lastPassBandSeconds_.push_back(band.seconds);
        for (auto& [object, path] : band.hits)
            object->setHitPath(path);
        band.hits.clear();
        s57ObjectRender_->s52Render().addMisses(band.render->s52Render().misses());
    }
    if (layers && count > 1)
        finishLayers(*target, split, features);
    return true;
}

void NSChartImageView::finishLayers(QImage& target, std::size_t split, std::size_t features)
{
    Band& first = *bands_[0];
    Band& second = *bands_[1];
    // Through an image over the target's pixels, as the bands drew (the main painter is still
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
        layerShare_ = std::clamp((layerShare_ + balanced) / 2, 0.05, 0.95);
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
    // this wait is bounded. The main queue is not served meanwhile, so nothing changes the cells
    // under them.
    std::unique_lock lock(job.mutex);
    job.done.wait(lock, [&job] { return job.running == 0; });
}

void NSChartImageView::prepareFeatures(std::vector<BandCell>& cells,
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
    // colour the main thread takes.
    std::vector<unsigned char> made(items.size(), 0);
    std::vector<std::unique_ptr<RowCosts>> runnerCosts(static_cast<std::size_t>(std::max(1, threads)));
    // A drawn feature's anchor and reach, kept with it; its predicted cost counts only where it
    // can paint in the pass.
    const auto keep = [this](const BandCell& cell, BandCell::Feature& drawn, S57ObjectRenderParameter& parameter,
                             RowCosts* sums) {
        drawn.anchor = s57ObjectRender_->keptPositionOnChartForFeature(parameter);
        parameter.setPositionOnChartPoint(drawn.anchor);
        drawn.reach = passesOver_ ? s57ObjectRender_->drawnReach(parameter) : std::nullopt;
        if (!sums || (drawn.reach && !meets(*drawn.reach, cell.needed)))
            return;
        sums->add(drawn.anchor.y, kFeatureBaseCost);
        if (drawn.feature->hasEdgePath())
            sums->addOutline(drawn.feature->edgePath(*cell.cell, *s57Controller_));
    };
    std::atomic<std::size_t> next{0};
    const auto prepare = [&](int runner) {
        std::unique_ptr<RowCosts>& sums = runnerCosts[static_cast<std::size_t>(runner)];
        if (!sums && costs)
            sums = std::make_unique<RowCosts>(costs->emptyCopy());
        S57ObjectRenderParameter parameter;
        for (std::size_t first = next.fetch_add(kPrepareSlice); first < items.size() && !stopping();
             first = next.fetch_add(kPrepareSlice)) {
            const std::size_t last = std::min(items.size(), first + kPrepareSlice);
            for (std::size_t i = first; i < last; ++i) {
                const Item& item = items[i];
                const S57ChartItems& cell = *item.cell->cell;
                try {
                    if (!item.drawn) {
                        // Only its cell's hit path, set on the main thread after.
                        item.hitOnly->edgePath(cell, *s57Controller_);
                        made[i] = 1;
                        continue;
                    }
                    parameter.setS57ChartItems(item.cell->cell);
                    parameter.setS57Feature(item.drawn->feature);
                    const bool shared = s57ObjectRender_->prepareFeature(parameter);
                    keep(*item.cell, *item.drawn, parameter, sums.get());
                    made[i] = shared ? 2 : 1;
                } catch (...) {
                    // Made again on the main thread below, where a throw ends the pass as it did.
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
    for (std::size_t i = 0; i < items.size() && !stopping(); ++i) {
        if (made[i] == 1)
            continue;
        const Item& item = items[i];
        if (!item.drawn) {
            item.hitOnly->edgePath(*item.cell->cell, *s57Controller_);
            continue;
        }
        parameter.setS57ChartItems(item.cell->cell);
        parameter.setS57Feature(item.drawn->feature);
        if (made[i] == 2) {
            s57ObjectRender_->prepareShared(parameter);
            continue;
        }
        s57ObjectRender_->prepareObject(parameter);
        keep(*item.cell, *item.drawn, parameter, costs);
    }
}

void NSChartImageView::drawBand(QPainter& painter, Band& band, const std::vector<BandCell>& cells, bool fullDetail) const
{
    S57ObjectRenderParameter parameter;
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
            if (stopping())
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

void NSChartImageView::setHitPath(const S57ChartItems& cell, S57Feature& feature) const
{
    const QPainterPath& outline = feature.edgePath(cell, *s57Controller_);
    if (!outline.isEmpty())
        feature.s57Object()->setHitPath(outline);
}

void NSChartImageView::buildOutlines(const S57ChartItems& cell, const std::vector<std::shared_ptr<S57Feature>>& features,
                                     double scale, const FilterOptions& options)
{
    // Only what the walk below draws: outlines of features out of scale are never built.
    std::vector<std::shared_ptr<S57Feature>> wanted;
    for (const std::shared_ptr<S57Feature>& feature : features) {
        if (!feature || feature->hasEdgePath()
            || (feature->geometry() != S57Feature::area && feature->geometry() != S57Feature::line))
            continue;
        if (featureUse(*feature, scale, options) != FeatureUse::none)
            wanted.push_back(feature);
    }
    if (wanted.size() < S57Feature::kParallelOutlines) {
        // Left to the walk, which builds each as it draws it.
        return;
    }
    S57Feature::buildEdgePaths(cell, wanted, *s57Controller_,
                               std::thread::hardware_concurrency() >= 2 ? &outlineQueue() : nullptr);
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

void NSChartImageView::prepareDrawingThreads()
{
    if (drawingThreadsPrepared_ || !drawsInBands_ || !s57ObjectRender_ || QThread::idealThreadCount() < 2)
        return;
    drawingThreadsPrepared_ = true;
    const bool largeText = s57ObjectRender_->largeText();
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
