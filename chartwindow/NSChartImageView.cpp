#include "chartwindow/NSChartImageView.h"

#include "core/OSXUtil.h"
#include "core/S57Controller.h"
#include "platform/ConcurrentQueue.h"
#include "charts/s52/S57ObjectRender.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57ChartsModel.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Object.h"
#include "charts/s57/S57ObjectRenderParameter.h"
#include "charts/s57/S57TextModel.h"
#include "chartwindow/BaseChartModel.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/ChartTileImageCache.h"
#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsModel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <thread>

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

} // namespace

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
    passRect_ = rect;
    drawBaseChart(painter);
    drawS57Charts(painter, rect);
    drawBSBChart(painter, rect);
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
    model->draw(painter, model->drawInRect());
}

std::vector<std::shared_ptr<S57ChartItems>> NSChartImageView::needsToDrawS57Charts(const QRectF& rect)
{
    std::vector<std::shared_ptr<S57ChartItems>> list;
    list.reserve(32);
    if (!s57Controller_)
        return list;
    // A copy: a cell unloaded during the pass does not change the walk.
    const std::vector<std::shared_ptr<S57ChartItems>> order = sources_.drawOrder();
    for (const std::shared_ptr<S57ChartItems>& cell : order) {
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
        // Cells behind one that covers the whole rect cannot show in it.
        if (OSXUtil::pathContainsRect(coverage, rect))
            break;
    }
    return list;
}

bool NSChartImageView::needsToDrawS57ChartRect(const QRectF& rect, const S57ObjectRenderParameter& parameter) const
{
    const std::shared_ptr<S57ChartItems>& cell = parameter.s57ChartItems();
    if (!cell)
        return false;
    const QRectF needed = toQRect(cell->needsToDrawRect());
    // A line or point box may have no width or no height and still lie inside the rect.
    if (needed.isEmpty())
        return false;
    const QRectF box = rect.normalized();
    return box.left() <= needed.right() && needed.left() <= box.right() && box.top() <= needed.bottom()
           && needed.top() <= box.bottom();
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
    if (onlyDrawRaster(rect))
        return;
    const bool fullDetail = detail();
    const std::vector<std::shared_ptr<S57ChartItems>> cells = needsToDrawS57Charts(rect);
    if (cells.empty() || !s57ObjectRender_ || !s57Controller_)
        return;
    const double scale = static_cast<double>(displayScale());
    FilterOptions options;
    options.detail = fullDetail;
    options.showRecommendedRoutes = s57ObjectRender_->showRecommendedRoutes();
    options.showCautionAreas = s57ObjectRender_->showCautionAreas();
    options.showRestrictedAreas = s57ObjectRender_->showRestrictedAreas();
    options.showAtAllScales = s57ObjectRender_->showAtAllScales();

    S57ObjectRenderParameter parameter;
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        const std::shared_ptr<S57ChartItems>& cell = *it;
        parameter.setS57ChartItems(cell);
        // Copied: a feature list changed by the drawing code must not move under the walk.
        const std::vector<std::shared_ptr<S57Feature>> features = cell->s57Features();
        buildOutlines(*cell, features, scale, options);
        // Reset on every pass, not only detailed ones: texts collected while the window is resized
        // are never drawn, and would otherwise pile up until the next detailed pass.
        sources_.resetTexts();
        for (const std::shared_ptr<S57Feature>& feature : features) {
            if (!feature)
                continue;
            parameter.setS57Feature(feature);
            parameter.setPositionOnChartPoint(s57ObjectRender_->keptPositionOnChartForFeature(parameter));
            const unsigned code = feature->objectCode();
            const std::shared_ptr<S57Object>& object = feature->s57Object();
            if (isMetaClass(code)) {
                if (fullDetail && object && feature->geometry() == S57Feature::area) {
                    const QPainterPath& outline = feature->edgePath(*cell, *s57Controller_);
                    if (!outline.isEmpty())
                        object->setHitPath(outline);
                }
                continue;
            }
            std::optional<int> minimumScale;
            if (object)
                minimumScale = object->scale();
            if (!passesClassFilter(code, minimumScale, scale, options))
                continue;
            s57ObjectRender_->drawObject(painter, parameter, false);
        }
        if (fullDetail)
            sources_.drawTexts(painter, s57ObjectRender_->largeText());
    }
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
        const unsigned code = feature->objectCode();
        const std::shared_ptr<S57Object>& object = feature->s57Object();
        if (isMetaClass(code)) {
            if (options.detail && object && feature->geometry() == S57Feature::area)
                wanted.push_back(feature);
            continue;
        }
        std::optional<int> minimumScale;
        if (object)
            minimumScale = object->scale();
        if (passesClassFilter(code, minimumScale, scale, options))
            wanted.push_back(feature);
    }
    if (wanted.size() < S57Feature::kParallelOutlines) {
        // Left to the walk, which builds each as it draws it.
        return;
    }
    if (!outlineQueue_ && std::thread::hardware_concurrency() >= 2)
        outlineQueue_ = std::make_unique<ConcurrentQueue>(
            "chart-outlines", static_cast<int>(std::min(4u, std::thread::hardware_concurrency())));
    S57Feature::buildEdgePaths(cell, wanted, *s57Controller_, outlineQueue_.get());
}

void NSChartImageView::drawBSBChart(QPainter& painter, const QRectF& rect)
{
    if (!rasterChart() || !s57Controller_)
        return;
    const std::shared_ptr<BSBChart> chart = sources_.loadedRasterChart();
    if (!chart)
        return;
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
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !reduced);
    painter.drawImage(QRectF(0, 0, w, h), image);
    painter.restore();
}

} // namespace marlix
