#include "chartwindow/NSChartView.h"

#include "chartwindow/NSChartScrollView.h"
#include "library/bsb/BSBChartsModel.h"
#include "platform/Notification.h"
#include "platform/NotificationCenter.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace marlix {

namespace {

// Beyond this many rects a dirty region is rendered as its bounding rect: one pass through the
// renderers costs more than the pixels saved.
constexpr int kMaxRenderRects = 8;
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
    lightObserver_ = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("lightNotification"), nullptr, [this](const Notification& n) { light(n); });
}

NSChartView::~NSChartView() = default;

void NSChartView::setChartImageView(ChartViewLayer* layer)
{
    chartImageView_ = layer;
    setChartImageNeedsDisplay();
}

void NSChartView::setChartAnnotateView(ChartViewLayer* layer)
{
    chartAnnotateView_ = layer;
    update();
}

// ---- document ----

void NSChartView::setFrameSize(const QSizeF& size)
{
    const QSizeF sane(std::isfinite(size.width()) ? std::max(0.0, size.width()) : 0.0,
                      std::isfinite(size.height()) ? std::max(0.0, size.height()) : 0.0);
    frameSize_ = sane;
    clampOrigin();
    pictureDirty_ = QRegion(rect());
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

    // Move what the buffer holds when the step is whole device pixels; else render it anew.
    const qreal ratio = devicePixelRatioF();
    const double dx = (origin_.x() - old.x()) * ratio;
    const double dy = (origin_.y() - old.y()) * ratio;
    if (!buffer_.isNull() && origin_ != bufferOrigin_ && isWhole(dx) && isWhole(dy)
        && std::abs(dx) < buffer_.width() && std::abs(dy) < buffer_.height()) {
        const int px = static_cast<int>(std::lround(dx));
        const int py = static_cast<int>(std::lround(dy));
        QImage moved(buffer_.size(), buffer_.format());
        moved.setDevicePixelRatio(ratio);
        moved.fill(Qt::transparent);
        {
            QPainter painter(&moved);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            // Chart moving up on screen when the origin goes north (y up): old pixel (u, v) is
            // new pixel (u - px, v + py).
            painter.drawImage(QPointF((-px) / ratio, py / ratio), buffer_);
        }
        buffer_ = std::move(moved);
        bufferOrigin_ = origin_;
        const QPoint shift(static_cast<int>(std::lround(-dx / ratio)), static_cast<int>(std::lround(dy / ratio)));
        const QRect view = rect();
        QRegion stale = QRegion(view) - QRegion(view.translated(shift));
        pictureDirty_ = pictureDirty_.translated(shift).intersected(view) + stale;
    } else {
        pictureDirty_ = QRegion(rect());
    }
    update();
    if (scrollView_) {
        scrollView_->updateScrollBars();
        scrollView_->reflectScrolledClipView();
    }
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

void NSChartView::setInLiveResize(bool on)
{
    if (liveResize_ == on)
        return;
    liveResize_ = on;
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
    if (lowLightHandler_)
        lowLightHandler_(on);
    BSBChartsModel::bsbCharts()->setLowLight(on);
}

void NSChartView::chartViewScrolled()
{
    if (scrolledHandler_)
        scrolledHandler_();
}

// ---- drawing ----

void NSChartView::ensureBuffer()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
    if (buffer_.size() == pixels && buffer_.devicePixelRatio() == ratio && bufferOrigin_ == origin_)
        return;
    if (buffer_.size() != pixels || buffer_.devicePixelRatio() != ratio) {
        buffer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        buffer_.setDevicePixelRatio(ratio);
    }
    buffer_.fill(Qt::transparent);
    bufferOrigin_ = origin_;
    pictureDirty_ = QRegion(rect());
}

void NSChartView::renderPicture(const QRegion& region)
{
    if (buffer_.isNull())
        return;
    QPainter painter(&buffer_);
    const auto renderOne = [&](const QRect& r) {
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(r, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setClipRect(r);
        const QRectF chartRect = mapRectToChart(QRectF(r)).intersected(bounds());
        if (chartImageView_ && !chartRect.isEmpty()) {
            painter.setTransform(chartTransform());
            chartImageView_->drawRect(painter, chartRect);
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
}

void NSChartView::paintEvent(QPaintEvent* event)
{
    ensureBuffer();
    if (!pictureDirty_.isEmpty()) {
        const QRegion dirty = pictureDirty_;
        pictureDirty_ = QRegion();
        renderPicture(dirty);
    }

    QPainter painter(this);
    painter.setClipRegion(event->region());
    if (background_.style() != Qt::NoBrush)
        painter.fillRect(event->rect(), background_);
    painter.drawImage(QPointF(0, 0), buffer_);

    if (chartAnnotateView_) {
        const QRectF chartRect = mapRectToChart(QRectF(event->rect())).intersected(bounds());
        if (!chartRect.isEmpty()) {
            painter.setTransform(chartTransform());
            chartAnnotateView_->drawRect(painter, chartRect);
        }
    }
}

void NSChartView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize of a shown window is a live resize until it rests; the first layout is not.
    if (isVisible() && !event->oldSize().isEmpty() && event->oldSize().isValid()) {
        setInLiveResize(true);
        QTimer::singleShot(kLiveResizeEndMs, this, [this, size = size()] {
            if (size == this->size())
                setInLiveResize(false);
        });
    }
    clampOrigin();
    pictureDirty_ = QRegion(rect());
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

void NSChartView::render(QPainter& painter, const QRectF& chartRect, qreal scale)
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
    render(painter, rectForPage(1), printer.resolution() / 72.0);
    return painter.end();
}

} // namespace marlix
