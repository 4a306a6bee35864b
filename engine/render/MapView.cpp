#include "engine/render/MapView.h"

#include "core/S57Controller.h"
#include "engine/render/Map.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cmath>

namespace marlix {

namespace {

int toBarValue(double value)
{
    if (!(value > 0))
        return 0;
    return static_cast<int>(std::min<double>(std::floor(value), INT_MAX));
}

double whole(double value) { return std::isfinite(value) ? std::floor(value) : 0.0; }

} // namespace

// ---- MapView ----

MapView::MapView(QWidget* parent, std::shared_ptr<Atlas> atlas)
    : QWidget(parent), atlas_(atlas ? std::move(atlas) : sharedAtlas().shared_from_this())
{
    // The atlas keeps a weak reference; this owner deletes nothing and is dropped first thing in
    // the destructor, so the reference expires with the widget.
    self_ = std::shared_ptr<AtlasView>(static_cast<AtlasView*>(this), [](AtlasView*) {});
    atlas_->setView(self_);
    // Opaque: Qt then moves the pixels of a scroll and repaints only the uncovered strips. The
    // background shows where an image is transparent (beyond the world picture's latitudes) and
    // before the view has its controller and scroll view.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

MapView::~MapView()
{
    self_.reset();
    QObject::disconnect(screenConnection_);
}

void MapView::setS57Controller(std::shared_ptr<S57Controller> controller)
{
    s57Controller_ = std::move(controller);
    update();
}

void MapView::setScrollView(MapScrollView* scrollView)
{
    scrollView_ = scrollView;
    update();
}

QPointF MapView::origin() const { return scrollView_ ? scrollView_->scrollOrigin() : QPointF(0, 0); }

QRectF MapView::chartRectOf(const QRectF& widgetRect) const
{
    const QRectF r = widgetRect.normalized();
    const QPointF o = origin();
    return {o.x() + r.x(), o.y() + height() - r.y() - r.height(), r.width(), r.height()};
}

QRectF MapView::widgetRectOf(const QRectF& chartRect) const
{
    const QRectF r = chartRect.normalized();
    const QPointF o = origin();
    return {r.x() - o.x(), height() - (r.y() - o.y()) - r.height(), r.width(), r.height()};
}

QPointF MapView::chartPointOf(const QPointF& widgetPoint) const
{
    const QPointF o = origin();
    return {o.x() + widgetPoint.x(), o.y() + height() - widgetPoint.y()};
}

void MapView::setNeedsDisplay() { update(); }

void MapView::setNeedsDisplayInRect(const QRectF& chartRect)
{
    const QRect r = widgetRectOf(chartRect).toAlignedRect().intersected(rect());
    if (!r.isEmpty())
        update(r);
}

void MapView::paintEvent(QPaintEvent* event)
{
    if (!s57Controller_ || !scrollView_)
        return;
    // One rectangle per pass: the bounding rectangle of the region.
    const QRect dirty = event->rect().intersected(rect());
    if (dirty.isEmpty())
        return;
    const QRectF chartDirty = chartRectOf(dirty);
    const QRectF visible = scrollView_->documentVisibleRect();
    const auto map = std::make_shared<const Map>(this, s57Controller_);
    const QImage image = atlas_->tileImage(map, chartDirty, visible);

    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaled into the rectangle (the placeholder is of another size), not tiled. The atlas's
    // images are upright already (the renderer's painters are flipped to y up, YUpPainter), so
    // they go straight into the view's own coordinates: through a y-up flip of this painter the
    // same pixels take Qt's transformed path, slower than its plain copy (bench_engine_map_view).
    painter.drawImage(QRectF(dirty), image);
}

bool MapView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
        watchWindow();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void MapView::watchWindow()
{
    QWindow* handle = window() ? window()->windowHandle() : nullptr;
    if (handle == watched_.data())
        return;
    QObject::disconnect(screenConnection_);
    screenConnection_ = {};
    watched_ = handle;
    if (handle)
        screenConnection_ = connect(handle, &QWindow::screenChanged, this, [this] { windowDidChangeScreen(); });
}

void MapView::windowDidChangeScreen() { atlas_->resetTiles(false); }

// ---- MapScrollView ----

MapScrollView::MapScrollView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
}

MapScrollView::~MapScrollView() = default;

void MapScrollView::setDocumentView(MapView* view)
{
    documentView_ = view;
    if (!view)
        return;
    setViewport(view);
    view->setScrollView(this);
    clampOrigin();
    updateScrollBars();
}

void MapScrollView::setDocumentSize(const QSizeF& size)
{
    documentSize_ = QSizeF(std::isfinite(size.width()) ? std::max(0.0, size.width()) : 0.0,
                           std::isfinite(size.height()) ? std::max(0.0, size.height()) : 0.0);
    clampOrigin();
    updateScrollBars();
    viewport()->update();
}

QRectF MapScrollView::documentVisibleRect() const
{
    return {origin_, QSizeF(viewport()->width(), viewport()->height())};
}

void MapScrollView::clampOrigin()
{
    const double maxX = std::max(0.0, documentSize_.width() - viewport()->width());
    const double maxY = std::max(0.0, documentSize_.height() - viewport()->height());
    origin_ = QPointF(std::clamp(whole(origin_.x()), 0.0, whole(maxX)), std::clamp(whole(origin_.y()), 0.0, whole(maxY)));
}

void MapScrollView::scrollToOrigin(const QPointF& origin)
{
    const QPointF old = origin_;
    origin_ = origin;
    clampOrigin();
    if (origin_ == old)
        return;
    // Whole points: Qt moves the pixels and repaints only the uncovered strips.
    const double dx = origin_.x() - old.x();
    const double dy = origin_.y() - old.y();
    if (std::abs(dx) < viewport()->width() && std::abs(dy) < viewport()->height())
        viewport()->scroll(static_cast<int>(-dx), static_cast<int>(dy));
    else
        viewport()->update();
    updateScrollBars();
}

void MapScrollView::centerOn(const QPointF& chartPoint)
{
    scrollToOrigin(chartPoint - QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

void MapScrollView::updateScrollBars()
{
    settingBars_ = true;
    const QSize view = viewport()->size();
    const int maxY = toBarValue(documentSize_.height() - view.height());
    horizontalScrollBar()->setRange(0, toBarValue(documentSize_.width() - view.width()));
    horizontalScrollBar()->setPageStep(std::max(1, view.width()));
    horizontalScrollBar()->setSingleStep(10);
    horizontalScrollBar()->setValue(toBarValue(origin_.x()));
    // The bar runs downwards, chart points upwards: the top of the document is value 0.
    verticalScrollBar()->setRange(0, maxY);
    verticalScrollBar()->setPageStep(std::max(1, view.height()));
    verticalScrollBar()->setSingleStep(10);
    verticalScrollBar()->setValue(std::max(0, maxY - toBarValue(origin_.y())));
    settingBars_ = false;
}

void MapScrollView::scrollContentsBy(int, int)
{
    if (settingBars_)
        return;
    // The user moved a bar: the origin follows the bars.
    const double top = std::max(0.0, whole(documentSize_.height() - viewport()->height()));
    scrollToOrigin(QPointF(horizontalScrollBar()->value(), top - verticalScrollBar()->value()));
}

void MapScrollView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    clampOrigin();
    updateScrollBars();
}

bool MapScrollView::viewportEvent(QEvent* event)
{
    // The map view paints and sizes itself.
    if (event->type() == QEvent::Paint || event->type() == QEvent::Resize)
        return false;
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace marlix
