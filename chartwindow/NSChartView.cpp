#include "chartwindow/NSChartView.h"

#include "chartwindow/AnnotateController.h"
#include "chartwindow/BaseChartModel.h"
#include "chartwindow/ChartController.h"
#include "chartwindow/ChartOverlayNavigation.h"
#include "chartwindow/ChartTileImageCache.h"
#include "chartwindow/LowLightColors.h"
#include "chartwindow/NSChartAnnotateView.h"
#include "chartwindow/NSChartImageView.h"
#include "chartwindow/NSChartScrollView.h"
#include "chartwindow/PositionController.h"
#include "charts/s52/S57ObjectRender.h"
#include "charts/bsb/BSBChartsModel.h"
#include "navdata/ChartMarkerView.h"
#include "navdata/RouteChartView.h"
#include "navdata/RouteController.h"
#include "navdata/RoutesModel.h"
#include "navdata/TrackChartView.h"
#include "navdata/TrackController.h"
#include "navdata/TracksModel.h"
#include "navdata/WaypointChartView.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointsModel.h"
#include "core/Alert.h"
#include "core/NoPosition.h"
#include "core/S57Controller.h"
#include "platform/DimImages.h"
#include "platform/MemoryTrim.h"
#include "platform/Notification.h"
#include "platform/NotificationCenter.h"
#include "platform/StartupTrace.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

namespace marlix {

namespace {

// Beyond this many rects a dirty region is rendered as its bounding rect: one pass through the
// renderers costs more than the pixels saved.
constexpr int kMaxRenderRects = 8;
// How long the main thread waits for one pass of the chart picture: past it the pass stops at
// its next feature and the last whole picture stays (the events waiting behind it, a newer
// zoom or pan or a quit, are handled next).
constexpr std::chrono::milliseconds kPictureBudget{2000};
// A resize within this time of the last one counts as the same live resize.
constexpr int kLiveResizeEndMs = 250;

bool isWhole(double value)
{
    return std::abs(value - std::round(value)) < 1e-6;
}

} // namespace

NSChartView::NSChartView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    retryTimer_ = new QTimer(this);
    retryTimer_->setSingleShot(true);
    connect(retryTimer_, &QTimer::timeout, this, [this] { retryPicture(); });
    // The spare images (the next pass's canvas, a pan's and a stand-in's memory) are kept while
    // the view lives: let go at each memory trim and made again, they cost the next frame, drag
    // and redraw their time (bench/README.md, "The chart picture on a worker").
    lightObserver_ = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("lightNotification"), nullptr, [this](const Notification& n) { light(n); });
}

// The chart view as the waypoint list sees it: redraws of one waypoint and of the cross-track
// line, and scrolling to a waypoint (through the chart window, which comes forward).
class NSChartView::WaypointView : public ChartMarkerView, public WaypointChartView, public TrackChartView,
                                  public RouteChartView {
public:
    explicit WaypointView(NSChartView& view) : view_(view) {}
    void scrollToChartMarker(const ChartMarker& marker) override { view_.scrollToChartMarker(marker); }
    QRectF setNeedsDisplayForWaypoint(const Waypoint* waypoint) override
    {
        // A Ref is the waypoint's address, as the overlay's navigation hands them out.
        return view_.setNeedsDisplayForWaypoint(static_cast<OverlayNavigation::Ref>(waypoint));
    }
    void setNeedsDisplayForCrossTrack() override { view_.setNeedsDisplayForCrossTrack(); }
    void gotoChanged() override { view_.gotoChanged(); }
    // The track list's requests: its redraw request follows a rebuild.
    void buildTrackPaths() override { view_.buildTrackPaths(); }
    void setNeedsDisplayForTrack(const Track* point) override
    {
        view_.setNeedsDisplayForTrack(static_cast<OverlayNavigation::Ref>(point));
    }
    // The route list's requests.
    void setNeedsDisplayForRoute(const Route* route, const Waypoint* waypoint) override
    {
        view_.setNeedsDisplayForRoute(static_cast<OverlayNavigation::Ref>(route),
                                      static_cast<OverlayNavigation::Ref>(waypoint));
    }
    void buildRoutePath(const Route* route) override
    {
        view_.buildRoutePath(static_cast<OverlayNavigation::Ref>(route));
    }

private:
    NSChartView& view_;
};

NSChartView::~NSChartView()
{
    // The picture joins its drawing threads as it goes, serving the main queue meanwhile, and a
    // task of it queued then calls back into this view (the world's pixels ready): it goes first,
    // while the view and the picture's delegate are whole, and unseen by those calls.
    if (ownedPicture_) {
        if (picture_ == ownedPicture_.get())
            picture_ = nullptr;
        ownedPicture_.reset();
    }
    WaypointsModel* waypoints = WaypointsModel::waypoints();
    if (waypointView_ && waypoints->chartView() == waypointView_.get())
        waypoints->setView(nullptr);
    TracksModel* tracks = TracksModel::tracks();
    if (waypointView_ && tracks->chartView() == waypointView_.get())
        tracks->setView(nullptr);
    RoutesModel* routes = RoutesModel::routes();
    if (waypointView_ && routes->chartView() == waypointView_.get())
        routes->setView(nullptr);
}

// What the picture asks its container's delegate: the chart window's raster switch, and
// whether the overlay drags.
class NSChartView::PictureDelegate : public NSChartImageViewDelegate {
public:
    explicit PictureDelegate(NSChartView& view) : view_(view) {}
    bool rasterChart() const override
    {
        const ChartController* controller = view_.outlets_.delegate;
        return controller && controller->rasterChart();
    }
    bool mouseDragging() const override { return view_.mouseDragging(); }

private:
    NSChartView& view_;
};

void NSChartView::createLayers()
{
    const QRectF frame(QPointF(0, 0), frameSize_);
    ownedPicture_ = std::make_unique<NSChartImageView>(frame);
    // Its renderer keeps the shared text layer as its sink: full redraws may use every core.
    ownedPicture_->setDrawsInBands(true);
    ownedOverlay_ = std::make_unique<NSChartAnnotateView>();
    setChartImageView(ownedPicture_.get());
    setChartAnnotateView(ownedOverlay_.get());
}

void NSChartView::awakeFromNib()
{
    if (picture_) {
        if (!s57ObjectRender_) {
            ownedRender_ = std::make_unique<S57ObjectRender>();
            s57ObjectRender_ = ownedRender_.get();
        }
        s57ObjectRender_->loadSettings();
        s57ObjectRender_->setS57Controller(outlets_.s57Controller);
        s57ObjectRender_->setView(picture_);
        if (!pictureDelegate_)
            pictureDelegate_ = std::make_unique<PictureDelegate>(*this);
        picture_->setDelegate(pictureDelegate_.get());
        picture_->setChartSettingsController(outlets_.chartSettingsController);
        picture_->setS57Controller(outlets_.s57Controller);
        picture_->setS57ObjectRender(s57ObjectRender_);
    }
    // The waypoint list redraws and scrolls to its waypoints through this view.
    if (!waypointView_)
        waypointView_ = std::make_unique<WaypointView>(*this);
    WaypointsModel::waypoints()->setView(waypointView_.get());
    TracksModel::tracks()->setView(waypointView_.get());
    RoutesModel::routes()->setView(waypointView_.get());
    wireOverlay();
    setChartImageNeedsDisplay();
}

void NSChartView::wireOverlay()
{
    if (!overlay_)
        return;
    overlay_->setChartView(this);
    overlay_->setDelegate(outlets_.delegate);
    overlay_->setChartSettingsController(outlets_.chartSettingsController);
    overlay_->setPositionController(outlets_.positionController);
    overlay_->setWaypointController(outlets_.waypointController);
    overlay_->setRouteController(outlets_.routeController);
    overlay_->setTrackController(outlets_.trackController);
    overlay_->setAnnotateController(outlets_.annotateController);
    overlay_->setPreferences(outlets_.preferences);
    overlay_->setGribController(outlets_.gribController);
    overlay_->setAISController(outlets_.aisController);
    overlay_->setS57Controller(outlets_.s57Controller);
    overlay_->setScrollToController(outlets_.scrollToController);
    overlay_->setS57ObjectRender(s57ObjectRender_);
    // The waypoint list, unless the overlay was handed its navigation already (tests).
    if (!overlay_->navigation()) {
        auto navigation = std::make_unique<ChartOverlayNavigation>(
            qobject_cast<WaypointController*>(outlets_.waypointController));
        navigation->setTrackController(qobject_cast<TrackController*>(outlets_.trackController));
        navigation->setRouteController(qobject_cast<RouteController*>(outlets_.routeController));
        navigation->setAnnotateController(qobject_cast<AnnotateController*>(outlets_.annotateController));
        ownedNavigation_ = std::move(navigation);
        overlay_->setNavigation(ownedNavigation_.get());
    }
    // The new-waypoint-in-route entry is not among them.
    QVariantMap items = outlets_.contextMenuItems;
    items.remove(QStringLiteral("waypointNewInRouteMenuItem"));
    overlay_->setContextMenu(outlets_.contextMenu, items);
}

void NSChartView::setControllers(const Outlets& outlets)
{
    outlets_ = outlets;
    // The list view made with the outlets before is replaced by one with these.
    if (overlay_ && ownedNavigation_ && overlay_->navigation() == ownedNavigation_.get()) {
        overlay_->setNavigation(nullptr);
        ownedNavigation_.reset();
    }
    wireOverlay();
    if (auto* measuring = qobject_cast<PositionController*>(outlets_.positionController))
        measuring->awakeFromNib(window());
}

void NSChartView::setChartImageView(NSChartImageView* picture)
{
    setChartImageLayer(picture);
    picture_ = picture;
    if (picture_) {
        picture_->setPassBudget(kPictureBudget);
        picture_->setInLiveResize(liveResize_);
        picture_->setFrame(bounds());
        // The picture's tile-image cache redraws it when it is cleared.
        ChartTileImageCache::chartImageCache().bindView(this, [this](bool) { setChartImageNeedsDisplay(); });
        // World pixels decoded, or a raster chart's reduction made, after a pass that went
        // without them.
        QPointer<NSChartView> self(this);
        picture_->setPixelsReady([self](const QRectF& rect) {
            if (self)
                self->setChartImageNeedsDisplayInRect(rect);
        });
    }
}

void NSChartView::setChartAnnotateView(NSChartAnnotateView* overlay)
{
    setChartAnnotateLayer(overlay);
    overlay_ = overlay;
    if (overlay_)
        overlay_->setChartView(this);
}

void NSChartView::setChartImageLayer(ChartViewLayer* layer)
{
    geometryChanged();
    chartImageView_ = layer;
    if (layer != picture_)
        picture_ = nullptr;
    setChartImageNeedsDisplay();
}

void NSChartView::setChartAnnotateLayer(ChartViewLayer* layer)
{
    chartAnnotateView_ = layer;
    if (layer != overlay_)
        overlay_ = nullptr;
    update();
}

// ---- document ----

QWidget* NSChartView::widget()
{
    return scrollView_ ? static_cast<QWidget*>(scrollView_.data()) : this;
}

void NSChartView::setFrameSize(const QSizeF& size)
{
    const QSizeF sane(std::isfinite(size.width()) ? std::max(0.0, size.width()) : 0.0,
                      std::isfinite(size.height()) ? std::max(0.0, size.height()) : 0.0);
    // Another size is another scale: the buffer's picture is of the old one (a zoom's stand-in
    // takes its place before the next paint, or it is cleared there).
    if (sane != frameSize_)
        bufferStale_ = true;
    frameSize_ = sane;
    clampOrigin();
    if (picture_)
        picture_->setFrame(bounds());
    pictureDirty_ = QRegion(rect());
    geometryChanged();
    viewChanged();
    if (scrollView_)
        scrollView_->updateScrollBars();
    update();
}

QRectF NSChartView::contentBounds() const
{
    return QRectF(origin_, QSizeF(width(), height()));
}

QRectF NSChartView::visibleRect() const
{
    return contentBounds().intersected(bounds());
}

void NSChartView::clampOrigin()
{
    const double maxX = std::max(0.0, frameSize_.width() - width());
    const double maxY = std::max(0.0, frameSize_.height() - height());
    double x = std::isfinite(origin_.x()) ? origin_.x() : 0.0;
    double y = std::isfinite(origin_.y()) ? origin_.y() : 0.0;
    origin_ = QPointF(std::clamp(x, 0.0, maxX), std::clamp(y, 0.0, maxY));
}

void NSChartView::scrollPoint(const QPointF& origin)
{
    const QPointF old = origin_;
    origin_ = origin;
    clampOrigin();
    if (origin_ == old)
        return;
    moveBufferToOrigin();
    viewChanged();
    update();
    if (scrollView_) {
        scrollView_->updateScrollBars();
        scrollView_->reflectScrolledClipView();
    }
}

void NSChartView::moveBufferToOrigin()
{
    if (buffer_.isNull() || origin_ == bufferOrigin_) {
        bufferOrigin_ = origin_;
        return;
    }
    if (bufferStale_) {
        // Cleared at the next paint, or replaced by a zoom's stand-in before it.
        bufferOrigin_ = origin_;
        pictureDirty_ = QRegion(rect());
        return;
    }
    // Move what the buffer holds when the step is whole device pixels; else render it anew.
    // The step is taken from where the buffer was drawn, which a resize or a frame change
    // may have left behind the origin (everything is dirty then anyway).
    const qreal ratio = buffer_.devicePixelRatio();
    const double dx = (origin_.x() - bufferOrigin_.x()) * ratio;
    const double dy = (origin_.y() - bufferOrigin_.y()) * ratio;
    if (isWhole(dx) && isWhole(dy) && std::abs(dx) < buffer_.width() && std::abs(dy) < buffer_.height()) {
        const int px = static_cast<int>(std::lround(dx));
        const int py = static_cast<int>(std::lround(dy));
        // Chart moving up on screen when the origin goes north (y up): old pixel (u, v) is new
        // pixel (u - px, v + py).
        if (buffer_.isDetached()) {
            // Moved within its own memory, row by row in the order that reads each row before it
            // is written: a drag's steps need no other image (the worker's canvas holds one).
            const int width = buffer_.width();
            const int height = buffer_.height();
            const qsizetype stride = buffer_.bytesPerLine();
            uchar* const bits = buffer_.bits();
            const int from = std::max(0, -px);          // first new column with an old pixel
            const int to = std::min(width, width - px); // one past the last
            const std::size_t kept = static_cast<std::size_t>(std::max(0, to - from)) * 4;
            for (int i = 0; i < height; ++i) {
                const int y = py > 0 ? height - 1 - i : i;
                uchar* const row = bits + y * stride;
                const int source = y - py;
                if (source < 0 || source >= height || kept == 0) {
                    std::memset(row, 0, static_cast<std::size_t>(width) * 4);
                    continue;
                }
                std::memmove(row + from * 4, bits + source * stride + (from + px) * 4, kept);
                std::memset(row, 0, static_cast<std::size_t>(from) * 4);
                std::memset(row + to * 4, 0, static_cast<std::size_t>(width - to) * 4);
            }
        } else {
            QImage moved = spareBuffer();
            moved.fill(Qt::transparent);
            {
                QPainter painter(&moved);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(QPointF((-px) / ratio, py / ratio), buffer_);
            }
            keepSpare(std::exchange(buffer_, std::move(moved)));
        }
        bufferOrigin_ = origin_;
        const QPoint shift(static_cast<int>(std::lround(-dx / ratio)), static_cast<int>(std::lround(dy / ratio)));
        const QRect view = rect();
        QRegion stale = QRegion(view) - QRegion(view.translated(shift));
        pictureDirty_ = pictureDirty_.translated(shift).intersected(view) + stale;
        incomplete_ = incomplete_.translated(shift).intersected(view);
        return;
    }
    // Not a step the buffer can follow: what it shows lies elsewhere now. A picture drawn in the
    // paint replaces it there; on the worker it would stay up until the new picture is whole, at
    // the wrong place: cleared.
    if (drawsOnWorker())
        buffer_.fill(Qt::transparent);
    bufferOrigin_ = origin_;
    pictureDirty_ = QRegion(rect());
    geometryChanged();
}

QTransform NSChartView::chartTransform() const
{
    // (x, y) -> (x - ox, h - (y - oy))
    return QTransform(1, 0, 0, -1, -origin_.x(), height() + origin_.y());
}

QPointF NSChartView::mapToChart(const QPointF& viewportPoint) const
{
    return QPointF(viewportPoint.x() + origin_.x(), height() - viewportPoint.y() + origin_.y());
}

QPointF NSChartView::mapFromChart(const QPointF& chartPoint) const
{
    return QPointF(chartPoint.x() - origin_.x(), height() - (chartPoint.y() - origin_.y()));
}

QRectF NSChartView::mapRectToChart(const QRectF& viewportRect) const
{
    const QRectF r = viewportRect.normalized();
    return QRectF(mapToChart(r.bottomLeft()), mapToChart(r.topRight())).normalized();
}

QRectF NSChartView::mapRectFromChart(const QRectF& chartRect) const
{
    const QRectF r = chartRect.normalized();
    return QRectF(mapFromChart(QPointF(r.left(), r.bottom())), mapFromChart(QPointF(r.right(), r.top())))
        .normalized();
}

void NSChartView::scrollWheel(QWheelEvent* event)
{
    if (scrollView_ && event)
        scrollView_->scrollWheel(event);
}

void NSChartView::setInLiveResize(bool on)
{
    if (liveResize_ == on)
        return;
    liveResize_ = on;
    if (picture_)
        picture_->setInLiveResize(on);
    if (overlay_) {
        overlay_->setInLiveResize(on);
        if (on)
            overlay_->viewWillStartLiveResize();
        else
            overlay_->viewDidEndLiveResize();
    }
    if (!on)
        setChartImageNeedsDisplay(); // back to full detail
}

void NSChartView::setScrollView(NSChartScrollView* scrollView)
{
    scrollView_ = scrollView;
}

void NSChartView::setBackgroundBrush(const QBrush& brush)
{
    background_ = brush;
    nightBackground_ = brush;
    const LowLightColors& night = LowLightColors::night();
    if (!brush.textureImage().isNull())
        nightBackground_.setTextureImage(night.dimmed(brush.textureImage()));
    else if (brush.style() != Qt::NoBrush) {
        QImage one(1, 1, QImage::Format_ARGB32);
        one.fill(brush.color());
        nightBackground_.setColor(night.dimmed(one).pixelColor(0, 0));
    }
    update();
}

// ---- redraw requests ----

QRect NSChartView::deviceRectFor(const QRectF& chartRect) const
{
    const QRectF r = mapRectFromChart(chartRect.normalized());
    if (!std::isfinite(r.left()) || !std::isfinite(r.top()) || !std::isfinite(r.width())
        || !std::isfinite(r.height()))
        return rect();
    // Cut to the viewport in doubles first: a rect far off screen does not fit an int.
    const QRectF cut = r.intersected(QRectF(rect()).adjusted(-1, -1, 1, 1));
    if (cut.isEmpty())
        return {};
    return cut.toAlignedRect().intersected(rect());
}

bool NSChartView::rasterChart() const
{
    if (rasterChartQuery_)
        return rasterChartQuery_();
    return picture_ && picture_->rasterChart();
}

void NSChartView::setShowBorders(bool on)
{
    if (picture_)
        picture_->setShowBorders(on);
}

void NSChartView::setChartImageNeedsDisplay()
{
    pictureDirty_ = QRegion(rect());
    update();
}

void NSChartView::setChartImageNeedsDisplayInRect(const QRectF& chartRect)
{
    if (rasterChart()) {
        setChartImageNeedsDisplay();
        return;
    }
    const QRect r = deviceRectFor(chartRect);
    if (r.isEmpty())
        return;
    pictureDirty_ += r;
    update(r);
}

void NSChartView::setChartAnnotateNeedsDisplay()
{
    update();
}

void NSChartView::setChartAnnotateNeedsDisplayInRect(const QRectF& chartRect)
{
    const QRect r = deviceRectFor(chartRect);
    if (!r.isEmpty())
        update(r);
}

// ---- light, scrolling ----

void NSChartView::light(const Notification& notification)
{
    const QString name = notification.object.toString();
    bool on;
    if (name == QLatin1String("dayLight"))
        on = false;
    else if (name == QLatin1String("duskLight") || name == QLatin1String("nightLight"))
        on = true;
    else
        return;
    lowLight_ = on;
    // Made here on the main thread: the picture's passes read it.
    (void)LowLightColors::night();
    if (s57ObjectRender_)
        s57ObjectRender_->setLowLight(on ? 1 : 0);
    if (lowLightHandler_)
        lowLightHandler_(on);
    BSBChartsModel::bsbCharts()->setLowLight(on);
    BaseChartModel::baseChart()->setLowLight(on);
    update(); // the background beyond the charts
}

void NSChartView::chartViewScrolled()
{
    if (overlay_)
        overlay_->chartViewScrolled();
    if (scrolledHandler_)
        scrolledHandler_();
}

// ---- drawing ----

QSize NSChartView::bufferPixels() const
{
    const qreal ratio = devicePixelRatioF();
    return {static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio))};
}

void NSChartView::ensureBuffer()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = bufferPixels();
    if (buffer_.size() != pixels || buffer_.devicePixelRatio() != ratio) {
        const QImage before = buffer_;
        const QPointF beforeOrigin = bufferOrigin_;
        const QSizeF beforeSize = before.isNull() ? QSizeF() : QSizeF(before.size()) / before.devicePixelRatio();
        // Made ahead; else, smaller, in the memory of the present ones; else made now.
        QImage spare = spares_.empty() ? QImage() : spares_.back();
        std::optional<PictureBuffers::Pair> pair = preparedBuffers_.take(pixels, ratio);
        bool within = false;
        if (!pair) {
            buffer_ = QImage();
            spares_.clear();
            pair = PictureBuffers::within(before, spare, pixels, ratio);
            within = pair.has_value();
        }
        if (!pair)
            pair = PictureBuffers::make(pixels, ratio);
        spares_.clear();
        buffer_ = std::move(pair->picture);
        keepSpare(std::move(pair->saved));
        bufferOrigin_ = origin_;
        pictureDirty_ = QRegion(rect());
        geometryChanged();
        // Drawn on the worker, the last picture stays up while the new one is drawn: the part of
        // it that is still in view, where it lies now.
        if (drawsOnWorker() && !within && !before.isNull() && !bufferStale_ && before.devicePixelRatio() == ratio) {
            QPainter painter(&buffer_);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QPointF(beforeOrigin.x() - origin_.x(),
                                      height() - beforeSize.height() - beforeOrigin.y() + origin_.y()),
                              before);
        }
        return;
    }
    moveBufferToOrigin();
}

QImage NSChartView::spareBuffer()
{
    QImage spare;
    while (!spares_.empty() && spare.isNull()) {
        spare = std::move(spares_.back());
        spares_.pop_back();
        if (spare.size() != buffer_.size() || spare.format() != buffer_.format() || !spare.isDetached())
            spare = QImage();
    }
    if (spare.isNull())
        spare = QImage(buffer_.size(), buffer_.format());
    spare.setDevicePixelRatio(buffer_.devicePixelRatio());
    return spare;
}

void NSChartView::keepSpare(QImage image)
{
    constexpr std::size_t kSpares = 2;
    if (image.isNull() || image.size() != buffer_.size() || spares_.size() >= kSpares)
        return;
    spares_.push_back(std::move(image));
}

namespace {

// Copies the pixels of `area` (device pixels, inside both) from one image to another of the
// same size and format.
void copyPixels(const QImage& from, QImage& to, const QRect& area)
{
    if (area.isEmpty())
        return;
    const qsizetype bytesPerPixel = from.depth() / 8;
    const qsizetype offset = area.left() * bytesPerPixel;
    const std::size_t bytes = static_cast<std::size_t>(area.width() * bytesPerPixel);
    uchar* const first = to.bits(); // detaches once, not per row
    const qsizetype stride = to.bytesPerLine();
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::memcpy(first + y * stride + offset, from.constScanLine(y) + offset, bytes);
}

} // namespace

void NSChartView::renderPicture(const QRegion& region)
{
    if (buffer_.isNull())
        return;
    // The pixels the pass may overwrite, put back if it is abandoned.
    const qreal ratio = buffer_.devicePixelRatio();
    const QRectF logical = QRectF(region.boundingRect());
    const QRect saved = QRect(QPoint(static_cast<int>(std::floor(logical.left() * ratio)),
                                     static_cast<int>(std::floor(logical.top() * ratio))),
                              QPoint(static_cast<int>(std::ceil(logical.right() * ratio)) - 1,
                                     static_cast<int>(std::ceil(logical.bottom() * ratio)) - 1))
                            .intersected(buffer_.rect());
    QImage under = spareBuffer();
    copyPixels(buffer_, under, saved);
    QPainter painter(&buffer_);
    bool abandoned = false;
    const auto renderOne = [&](const QRect& r) {
        if (abandoned)
            return;
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(r, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setClipRect(r);
        const QRectF chartRect = mapRectToChart(QRectF(r)).intersected(bounds());
        if (chartImageView_ && !chartRect.isEmpty()) {
            painter.setTransform(chartTransform());
            chartImageView_->drawRect(painter, chartRect);
            abandoned = chartImageView_->lastPassAbandoned();
        }
        painter.restore();
        ++pictureRenderCount_;
    };
    if (region.rectCount() > kMaxRenderRects) {
        renderOne(region.boundingRect());
    } else {
        for (const QRect& r : region)
            renderOne(r);
    }
    painter.end();
    if (abandoned) {
        copyPixels(under, buffer_, saved);
        ++abandonedPictures_;
        incomplete_ += region;
        if (retries_ < kPictureRetries)
            retryTimer_->start(retryDelayMs_);
    } else {
        incomplete_ -= region;
    }
    keepSpare(std::move(under));
    // What the pass built and let go (outlines, band images, reductions) goes back to the system
    // once the picture has been still a while.
    MemoryTrim::soon();
}

void NSChartView::setPicturesOnWorker(bool on)
{
    picturesOnWorker_ = on;
    if (!on)
        geometryChanged();
}

bool NSChartView::drawsOnWorker() const
{
    return picturesOnWorker_ && picture_ && chartImageView_ == picture_ && picture_->drawsOnWorker();
}

void NSChartView::geometryChanged()
{
    ++geometry_;
    // A pass under way for what was before is of no use: it stops at its next feature.
    if (asked_ && picture_)
        picture_->cancelPass();
}

void NSChartView::askWorker()
{
    if (buffer_.isNull() || pictureDirty_.isEmpty())
        return;
    // One pass at a time: parts asked meanwhile are drawn together after it. A pass drawn for
    // another geometry is let go (it was told to stop) and the new one asked at once.
    if (asked_ && asked_->geometry == geometry_)
        return;
    QRegion region = pictureDirty_.intersected(rect());
    pictureDirty_ = QRegion();
    if (region.isEmpty())
        return;
    if (region.rectCount() > kMaxRenderRects)
        region = QRegion(region.boundingRect());
    const qreal ratio = buffer_.devicePixelRatio();
    NSChartImageView::WorkerRequest request;
    request.canvas = spareBuffer();
    request.canvas.setDevicePixelRatio(1.0);
    // Chart points to the canvas's device pixels.
    request.transform = chartTransform() * QTransform::fromScale(ratio, ratio);
    for (const QRect& r : region) {
        const QRectF logical(r);
        const QRect pixels = QRect(QPoint(static_cast<int>(std::floor(logical.left() * ratio)),
                                          static_cast<int>(std::floor(logical.top() * ratio))),
                                   QPoint(static_cast<int>(std::ceil(logical.right() * ratio)) - 1,
                                          static_cast<int>(std::ceil(logical.bottom() * ratio)) - 1))
                                 .intersected(request.canvas.rect());
        request.parts.emplace_back(pixels, mapRectToChart(logical).intersected(bounds()));
    }
    Asked asked{++nextAsk_, region, origin_, geometry_};
    asked_ = asked;
    QPointer<NSChartView> self(this);
    picture_->drawOnWorker(std::move(request), [self, id = asked.id](NSChartImageView::WorkerPicture picture) {
        if (self)
            self->takeWorkerPicture(id, std::move(picture));
    });
}

void NSChartView::takeWorkerPicture(std::uint64_t id, NSChartImageView::WorkerPicture picture)
{
    QImage canvas = std::move(picture.canvas);
    canvas.setDevicePixelRatio(buffer_.devicePixelRatio());
    if (!asked_ || asked_->id != id) {
        // Superseded: its part was asked again with the geometry that let it go.
        keepSpare(std::move(canvas));
        return;
    }
    const Asked asked = *std::exchange(asked_, std::nullopt);
    const qreal ratio = buffer_.devicePixelRatio();
    // Placed only on the plane, size and geometry it was drawn for; moved with the buffer since.
    const bool placeable = asked.geometry == geometry_ && canvas.size() == buffer_.size() && picture_
                           && picture_->s57Controller() && picture_->s57Controller()->generation() == picture.plane;
    // The buffer moved by whole device pixels since (a pan): the pass's pixels move with it.
    const QPoint pixelShift(static_cast<int>(std::lround((asked.origin.x() - origin_.x()) * ratio)),
                            static_cast<int>(std::lround((origin_.y() - asked.origin.y()) * ratio)));
    const QPoint shift(static_cast<int>(std::lround(pixelShift.x() / ratio)),
                       static_cast<int>(std::lround(pixelShift.y() / ratio)));
    const QRegion placed = asked.region.translated(shift).intersected(rect());
    pictureRenderCount_ += static_cast<quint64>(asked.region.rectCount());
    if (!placeable) {
        pictureDirty_ += placed;
    } else if (picture.abandoned || picture.failed) {
        // The last picture stays, said stale, and is tried again once the view rests; a zoom's
        // stand-in whose frame failed is not left as the chart.
        ++abandonedPictures_;
        incomplete_ += placed;
        if (picture.failed && standIn_) {
            buffer_.fill(Qt::transparent);
            standIn_ = false;
        }
        if (retries_ < kPictureRetries)
            retryTimer_->start(retryDelayMs_);
    } else {
        const QRegion drawnPixels = QTransform::fromScale(ratio, ratio).map(asked.region);
        if (pixelShift.isNull() && asked.region == QRegion(rect())) {
            keepSpare(std::exchange(buffer_, std::move(canvas)));
        } else {
            uchar* const to = buffer_.bits();
            const qsizetype stride = buffer_.bytesPerLine();
            for (const QRect& r : drawnPixels) {
                const QRect area = r.intersected(canvas.rect());
                const QRect target = area.translated(pixelShift).intersected(buffer_.rect());
                if (target.isEmpty())
                    continue;
                const QRect source = target.translated(-pixelShift);
                const std::size_t bytes = static_cast<std::size_t>(target.width()) * 4;
                for (int y = 0; y < target.height(); ++y)
                    std::memcpy(to + (target.top() + y) * stride + target.left() * 4,
                                canvas.constScanLine(source.top() + y) + source.left() * 4, bytes);
            }
            keepSpare(std::move(canvas));
        }
        incomplete_ -= placed;
        if (asked.region == QRegion(rect()))
            standIn_ = false;
        // The raster chart over the cells, from its reduction made on its own worker.
        if (picture_->rasterChart() && !placed.isEmpty()) {
            QPainter painter(&buffer_);
            painter.setClipRegion(placed);
            painter.setTransform(chartTransform());
            const QRectF chartRect = mapRectToChart(QRectF(placed.boundingRect())).intersected(bounds());
            if (!chartRect.isEmpty())
                picture_->drawBSBChart(painter, chartRect);
        }
    }
    MemoryTrim::soon();
    StartupTrace::markEach("chart picture");
    update(placed.boundingRect());
    if (!pictureDirty_.isEmpty())
        update(pictureDirty_.boundingRect());
}

void NSChartView::viewChanged()
{
    retries_ = 0;
    if (!incomplete_.isEmpty())
        retryTimer_->start(retryDelayMs_);
}

void NSChartView::retryPicture()
{
    if (incomplete_.isEmpty())
        return;
    ++retries_;
    pictureDirty_ += incomplete_;
    update();
}

void NSChartView::drawIncompleteNotice(QPainter& painter)
{
    const QString text = Alert::localizedStringWithKey(QStringLiteral("NSChartDrawingIncomplete"));
    painter.save();
    painter.resetTransform();
    painter.setClipping(false);
    QFont font = this->font();
    font.setBold(true);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int margin = 6;
    QRect box(0, 0, metrics.horizontalAdvance(text) + 2 * margin, metrics.height() + margin);
    box.moveCenter(QPoint(width() / 2, 0));
    box.moveTop(margin);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    // At night the box and its text no brighter than the night chart.
    const int ceiling = lowLight_ ? LowLightColors::night().brightestLuminance() : 255;
    painter.setBrush(dimmedTo(QColor(160, 0, 0, 220), ceiling));
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(dimmedTo(QColor(Qt::white), ceiling));
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

void NSChartView::holdZoomStandIn(int previousScale)
{
    heldPicture_ = QImage();
    // Only a whole picture (or a stand-in, which is whole at the scale it stands for); drawn on
    // the worker, whatever the buffer shows (parts still to come show as the background there).
    if (!zoomStandIns_ || buffer_.isNull() || previousScale <= 0 || bufferStale_
        || (!standIn_ && !pictureDirty_.isEmpty() && !drawsOnWorker()))
        return;
    heldPicture_ = buffer_;
    heldOrigin_ = bufferOrigin_;
    heldScale_ = standIn_ ? standInScale_ : previousScale;
}

void NSChartView::showZoomStandIn(int scale)
{
    const QImage held = std::exchange(heldPicture_, QImage());
    if (held.isNull() || scale <= 0 || scale == heldScale_)
        return;
    // Chart points grow as the scale's denominator shrinks, from one corner of the plane: a
    // point p of the held picture is p * f now. Its pixel (u, v) is the point
    // (u + held.x, H - v + held.y) (y up), so it goes to (f u + f held.x - x, f v + H - f H -
    // f held.y + y) of this view at origin (x, y).
    const double f = static_cast<double>(heldScale_) / scale;
    const double w = width();
    const double h = height();
    const QRectF target(f * heldOrigin_.x() - origin_.x(), h - f * h - f * heldOrigin_.y() + origin_.y(), f * w, f * h);
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::ceil(w * ratio)), static_cast<int>(std::ceil(h * ratio)));
    QImage standIn = buffer_.size() == pixels && buffer_.devicePixelRatio() == ratio
                         ? spareBuffer()
                         : QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    standIn.setDevicePixelRatio(ratio);
    standIn.fill(Qt::transparent);
    {
        QPainter painter(&standIn);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, held);
    }
    keepSpare(std::exchange(buffer_, std::move(standIn)));
    bufferOrigin_ = origin_;
    bufferStale_ = false;
    pictureDirty_ = QRegion(rect());
    geometryChanged();
    viewChanged();
    standIn_ = true;
    standInScale_ = scale;
    update();
}

void NSChartView::finishZoomFrame()
{
    finishQueued_ = false;
    if (!standIn_)
        return;
    standIn_ = false;
    ensureBuffer();
    // All of it: no pixel of the stand-in may stay.
    pictureDirty_ = QRegion();
    bool drawn = false;
    try {
        renderPicture(QRegion(rect()));
        drawn = true;
    } catch (const std::exception& error) {
        qWarning("chart frame not drawn: %s", error.what());
    } catch (...) {
        qWarning("chart frame not drawn");
    }
    if (!drawn)
        buffer_.fill(Qt::transparent);
    update();
}

void NSChartView::paintEvent(QPaintEvent* event)
{
    // Once the window's first paint is done; the first cells come later.
    if (picture_ && !drawingThreadsAsked_) {
        drawingThreadsAsked_ = true;
        QTimer::singleShot(0, this, [this] {
            if (picture_)
                picture_->prepareDrawingThreads(drawsOnWorker());
        });
    }
    ensureBuffer();
    if (bufferStale_) {
        // The old scale's picture, and no stand-in took its place.
        buffer_.fill(Qt::transparent);
        bufferStale_ = false;
    }
    if (drawsOnWorker()) {
        askWorker();
    } else if (standIn_) {
        // The stand-in is painted now; its frame is drawn once this paint is on the screen.
        if (!finishQueued_) {
            finishQueued_ = true;
            QMetaObject::invokeMethod(this, [this] { finishZoomFrame(); }, Qt::QueuedConnection);
        }
    } else if (!pictureDirty_.isEmpty()) {
        const QRegion dirty = pictureDirty_;
        pictureDirty_ = QRegion();
        renderPicture(dirty);
    }

    QPainter painter(this);
    painter.setClipRegion(event->region());
    if (backgroundBrush().style() != Qt::NoBrush)
        painter.fillRect(event->rect(), backgroundBrush());
    painter.drawImage(QPointF(0, 0), buffer_);

    if (chartAnnotateView_) {
        const QRectF chartRect = mapRectToChart(QRectF(event->rect())).intersected(bounds());
        if (!chartRect.isEmpty()) {
            painter.setTransform(chartTransform());
            chartAnnotateView_->drawRect(painter, chartRect);
        }
    }
    if (pictureIncomplete())
        drawIncompleteNotice(painter);
    StartupTrace::markEach("chart frame");
}

void NSChartView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize of a shown window is a live resize until it rests; the first layout is not, nor is
    // a resize inside a window that keeps its size (a scroll bar shown at start-up): a live resize
    // holds the chart loading and drops the fixes, which only the user's resize may do. Once one
    // runs, every resize moves its end, or a layout step within it would leave it on for good.
    const QSize windowSize = window() ? window()->size() : QSize();
    const bool windowResized = windowSize != windowSizeAtResize_;
    windowSizeAtResize_ = windowSize;
    if (isVisible() && (windowResized || liveResize_) && !event->oldSize().isEmpty() && event->oldSize().isValid()) {
        setInLiveResize(true);
        QTimer::singleShot(kLiveResizeEndMs, this, [this, size = size()] {
            if (size == this->size())
                setInLiveResize(false);
        });
    }
    if (event->oldSize().isValid() && !event->oldSize().isEmpty() && !windowResized) {
        // A layout step inside a window that keeps its size (the scroll bars coming or going)
        // keeps the chart's centre where it was: kept at the corner, it moved the chart by half
        // the bars' width at every start, and the stored position with it, start after start.
        const QSize change = event->oldSize() - size();
        origin_ += QPointF(change.width() / 2.0, change.height() / 2.0);
    }
    clampOrigin();
    pictureDirty_ = QRegion(rect());
    geometryChanged();
    // The buffers of the new size are made ahead while the window is laid out and shown, unless
    // the present ones hold it (a view that shrinks draws in their memory).
    const QSize pixels = bufferPixels();
    if (buffer_.width() < pixels.width() || buffer_.height() < pixels.height()
        || buffer_.devicePixelRatio() != devicePixelRatioF())
        preparedBuffers_.prepare(pixels, devicePixelRatioF());
    viewChanged();
    if (scrollView_)
        scrollView_->updateScrollBars();
}

bool NSChartView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverMove:
    case QEvent::NativeGesture:
        if (chartAnnotateView_ && chartAnnotateView_->chartEvent(event)) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// ---- passed to the overlay ----

void NSChartView::plotPosition(const QPointF& position)
{
    if (overlay_)
        overlay_->plotPosition(position);
}

void NSChartView::setCog(float degrees)
{
    if (overlay_)
        overlay_->setCog(degrees);
}

void NSChartView::setSog(float knots)
{
    if (overlay_)
        overlay_->setSog(knots);
}

void NSChartView::setHeading(float degrees)
{
    if (overlay_)
        overlay_->setHeading(degrees);
}

void NSChartView::setAnchorAlarm(const QPointF& position)
{
    if (overlay_)
        overlay_->setAnchorAlarm(position);
}

void NSChartView::setIntersectingBSBCharts(std::vector<std::shared_ptr<BSBChart>> charts)
{
    if (overlay_)
        overlay_->setIntersectingBSBCharts(std::move(charts));
}

void NSChartView::clearIntersectingBSBCharts()
{
    setIntersectingBSBCharts({});
}

void NSChartView::setSelectedIntersectingBSBChart(std::shared_ptr<BSBChart> chart)
{
    if (overlay_)
        overlay_->setSelectedIntersectingBSBChart(std::move(chart));
}

bool NSChartView::intersectingBSBChartAutomatic() const
{
    return overlay_ && overlay_->intersectingBSBChartAutomatic();
}

std::shared_ptr<BSBChart> NSChartView::selectedIntersectingBSBChart() const
{
    return overlay_ ? overlay_->selectedIntersectingBSBChart() : nullptr;
}

void NSChartView::setShowExtents(bool on)
{
    if (overlay_)
        overlay_->setShowExtents(on);
}

void NSChartView::setShowScale(bool on)
{
    if (overlay_)
        overlay_->setShowScale(on);
}

void NSChartView::setNeedsDisplayForScale()
{
    if (overlay_)
        overlay_->setNeedsDisplayForScale();
}

void NSChartView::setNeedsDisplayForPosition(float iconSize)
{
    if (overlay_)
        overlay_->setNeedsDisplayForPosition(iconSize);
}

void NSChartView::setNeedsDisplayForGrib()
{
    if (overlay_)
        overlay_->setNeedsDisplayForGrib();
}

void NSChartView::setNeedsDisplayForTrack(OverlayNavigation::Ref point)
{
    if (overlay_)
        overlay_->setNeedsDisplayForTrack(point);
}

QRectF NSChartView::setNeedsDisplayForWaypoint(OverlayNavigation::Ref waypoint)
{
    return overlay_ ? overlay_->setNeedsDisplayForWaypoint(waypoint) : QRectF();
}

void NSChartView::setNeedsDisplayForRoute(OverlayNavigation::Ref route, OverlayNavigation::Ref waypoint)
{
    if (overlay_)
        overlay_->setNeedsDisplayForRoute(route, waypoint);
}

void NSChartView::buildRoutePath(OverlayNavigation::Ref route)
{
    if (overlay_)
        overlay_->buildRoutePath(route);
}

void NSChartView::buildTrackPaths()
{
    if (overlay_)
        overlay_->buildTrackPaths();
}

void NSChartView::setNeedsDisplayForAnnotate(OverlayNavigation::Ref startPoint)
{
    if (overlay_)
        overlay_->setNeedsDisplayForAnnotate(startPoint);
}

void NSChartView::setNeedsDisplayForCrossTrack()
{
    if (overlay_)
        overlay_->setNeedsDisplayForCrossTrack();
}

void NSChartView::gotoChanged()
{
    if (overlay_)
        overlay_->gotoChanged();
}

void NSChartView::setNeedsDisplayForAISPosition(const AISPosition* position)
{
    if (overlay_)
        overlay_->setNeedsDisplayForAISPosition(position);
}

QPointF NSChartView::centerPointOnGPS() const
{
    return overlay_ ? overlay_->centerPointOnGPS() : QPointF(kNoPosition, kNoPosition);
}

bool NSChartView::hasActivePosition() const
{
    return overlay_ && overlay_->hasActivePosition();
}

bool NSChartView::mouseDragging() const
{
    return overlay_ && overlay_->mouseDragging();
}

bool NSChartView::editingWaypoint() const
{
    return overlay_ && overlay_->editingWaypoint();
}

void NSChartView::trackMouse(const QPointF& windowPoint, bool measuring)
{
    if (overlay_)
        overlay_->trackMouse(windowPoint, measuring);
}

void NSChartView::scrollChart(uint direction)
{
    if (overlay_)
        overlay_->scrollChart(direction);
}

void NSChartView::setRenderSwitch(const QString& key, bool on)
{
    S57ObjectRender* render = s57ObjectRender_;
    if (!render)
        return;
    using Setter = void (S57ObjectRender::*)(bool);
    static const std::pair<const char*, Setter> kSwitches[] = {
        {"largeText", &S57ObjectRender::setLargeText},
        {"viewObjectsElevations", &S57ObjectRender::setShowElevations},
        {"viewObjectsCautionAreas", &S57ObjectRender::setShowCautionAreas},
        {"viewObjectsRestrictedAreas", &S57ObjectRender::setShowRestrictedAreas},
        {"viewObjectsDepthContours", &S57ObjectRender::setShowDepthContours},
        {"viewObjectsLightSectors", &S57ObjectRender::setShowSectors},
        {"viewObjectsMarkNames", &S57ObjectRender::setShowMarkNames},
        {"viewObjectsPlaceNames", &S57ObjectRender::setShowPlaceNames},
        {"viewObjectsSoundings", &S57ObjectRender::setShowSoundings},
        {"viewObjectsRecommendedRoutes", &S57ObjectRender::setShowRecommendedRoutes},
        {"viewObjectsSurface", &S57ObjectRender::setShowSurface},
        {"viewObjectsAllScales", &S57ObjectRender::setShowAtAllScales},
    };
    for (const auto& [name, setter] : kSwitches) {
        if (key == QLatin1String(name)) {
            (render->*setter)(on);
            return;
        }
    }
}

// ---- printing ----

bool NSChartView::knowsPageRange(int& firstPage, int& lastPage) const
{
    firstPage = 1;
    lastPage = 1;
    return true;
}

QRectF NSChartView::rectForPage(int page) const
{
    (void)page;
    return contentBounds();
}

void NSChartView::renderChart(QPainter& painter, const QRectF& chartRect, qreal scale)
{
    const QRectF area = chartRect.normalized();
    if (area.isEmpty() || !(scale > 0))
        return;
    painter.save();
    painter.setClipRect(QRectF(0, 0, area.width() * scale, area.height() * scale), Qt::IntersectClip);
    // (x, y) -> ((x - left) s, (top - y) s), top being the rect's northern edge.
    painter.setTransform(QTransform(scale, 0, 0, -scale, -area.left() * scale, area.bottom() * scale), true);
    const QRectF drawn = area.intersected(bounds());
    if (!drawn.isEmpty()) {
        if (chartImageView_) {
            painter.save();
            // A page or an export is drawn whole, however long it takes: no budget (a quit still
            // stops it).
            if (picture_)
                picture_->setPassBudget(std::nullopt);
            const auto budget = qScopeGuard([this] {
                if (picture_)
                    picture_->setPassBudget(kPictureBudget);
            });
            chartImageView_->drawRect(painter, drawn);
            painter.restore();
        }
        if (chartAnnotateView_) {
            painter.save();
            chartAnnotateView_->drawRect(painter, drawn);
            painter.restore();
        }
    }
    painter.restore();
}

bool NSChartView::print(QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // One printer point per chart point, as on screen; a visible part larger than the page is
    // shrunk to fit it whole, its proportions kept, rather than cut at the page's edge.
    const QRectF visible = rectForPage(1);
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    qreal scale = printer.resolution() / 72.0;
    if (visible.width() > 0 && visible.height() > 0 && page.width() > 0 && page.height() > 0)
        scale = std::min({scale, page.width() / visible.width(), page.height() / visible.height()});
    renderChart(painter, visible, scale);
    return painter.end();
}

void NSChartView::scrollToChartMarker(const ChartMarker& marker)
{
    if (overlay_)
        overlay_->scrollToChartMarker(marker);
}

void NSChartView::scrollToAISPosition(const AISPosition& target)
{
    if (overlay_)
        overlay_->scrollToAISPosition(target);
}

void NSChartView::scrollAndZoomToGPSPosition(const QPointF& a, const QPointF& b)
{
    if (overlay_)
        overlay_->scrollAndZoomToGPSPosition(a, b);
}

bool NSChartView::requestGribWindSurface() { return overlay_ && overlay_->requestGribWindSurface(); }
bool NSChartView::requestGribWindSurfaceCoamps() { return overlay_ && overlay_->requestGribWindSurfaceCoamps(); }
bool NSChartView::requestGribCurrents() { return overlay_ && overlay_->requestGribCurrents(); }
bool NSChartView::requestGribHeight500mb() { return overlay_ && overlay_->requestGribHeight500mb(); }
bool NSChartView::requestGribWave() { return overlay_ && overlay_->requestGribWave(); }
bool NSChartView::requestGribAirTemperature() { return overlay_ && overlay_->requestGribAirTemperature(); }
bool NSChartView::requestGribSeaTemperature() { return overlay_ && overlay_->requestGribSeaTemperature(); }
bool NSChartView::requestGribPrecipitationRate() { return overlay_ && overlay_->requestGribPrecipitationRate(); }
bool NSChartView::canRequestGrib() const { return overlay_ && overlay_->canRequestGrib(); }

} // namespace marlix

// ---- the chart's context menu ----

namespace marlix {

bool NSChartView::validateMenuItem(const QAction* item) const { return overlay_ && overlay_->validateMenuItem(item); }

void NSChartView::onRouteNew()
{
    if (overlay_)
        overlay_->onRouteNew();
}

void NSChartView::onWaypointNew()
{
    if (overlay_)
        overlay_->onWaypointNew();
}

void NSChartView::onWaypointNewInRoute()
{
    if (overlay_)
        overlay_->onWaypointNewInRoute();
}

void NSChartView::onWaypointGoto()
{
    if (overlay_)
        overlay_->onWaypointGoto();
}

void NSChartView::onWaypointEdit()
{
    if (overlay_)
        overlay_->onWaypointEdit();
}

void NSChartView::onWaypointDelete()
{
    if (overlay_)
        overlay_->onWaypointDelete();
}

void NSChartView::onWaypointHide()
{
    if (overlay_)
        overlay_->onWaypointHide();
}

void NSChartView::onWaypointAddToRoute()
{
    if (overlay_)
        overlay_->onWaypointAddToRoute();
}

void NSChartView::onViewZoomIn()
{
    if (overlay_)
        overlay_->onViewZoomIn();
}

void NSChartView::onViewZoomOut()
{
    if (overlay_)
        overlay_->onViewZoomOut();
}

void NSChartView::onViewOndrel()
{
    if (overlay_)
        overlay_->onViewOndrel();
}

void NSChartView::onViewGoogleEarth()
{
    if (overlay_)
        overlay_->onViewGoogleEarth();
}

void NSChartView::onViewMaps()
{
    if (overlay_)
        overlay_->onViewMaps();
}

void NSChartView::onViewScrollTo()
{
    if (overlay_)
        overlay_->onViewScrollTo();
}

} // namespace marlix
