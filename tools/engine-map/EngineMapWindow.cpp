/*
 * Shows a scrollable chart map beside a tree of the features at the last clicked point. The window
 * and the map view share one S57Controller, whose chart size for the current scale becomes the
 * scroll view's document size. Map objects built from the two convert between longitude/latitude
 * and document points. Keys go through setScale, which keeps the centre in place; clicks arrive
 * through an event filter and end in inspect.
 */
#include "tools/engine-map/EngineMapWindow.h"

#include "core/S57Controller.h"
#include "engine/render/Librarian.h"
#include "engine/render/Map.h"
#include "engine/render/MapView.h"
#include "engine/render/ReduxViewOutlineViewDataSource.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

namespace marlix {

namespace {

// The smallest scale the keys zoom out to.
constexpr long long kMaxScale = 100'000'000;

} // namespace

EngineMapWindow::EngineMapWindow(std::shared_ptr<Atlas> atlas, QWidget* parent)
    : QWidget(parent), s57Controller_(std::make_shared<S57Controller>())
{
    setWindowTitle(QStringLiteral("engine-map"));
    auto* splitter = new QSplitter(this);
    scrollView_ = new MapScrollView(splitter);
    mapView_ = new MapView(nullptr, std::move(atlas));
    scrollView_->setDocumentView(mapView_);
    mapView_->setS57Controller(s57Controller_);
    // Mouse releases over the map go to mapView_ and not to this window, so the filter is how the
    // window sees them.
    mapView_->installEventFilter(this);
    inspector_ = new QTreeView(splitter);
    inspector_->setUniformRowHeights(true);
    inspector_->setMinimumWidth(280);
    splitter->addWidget(scrollView_);
    splitter->addWidget(inspector_);
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    s57Controller_->chartSize();
    const ChartSize size = s57Controller_->currentChartSize();
    scrollView_->setDocumentSize({size.width, size.height});
    setFocusPolicy(Qt::StrongFocus);
}

// The tree view is a child widget, deleted by QWidget's destructor after the members, inspected_
// among them, are gone. Hence it lets go of the model here.
EngineMapWindow::~EngineMapWindow()
{
    // The model goes after the view that shows it.
    inspector_->setModel(nullptr);
}

QPointF EngineMapWindow::centerPosition() const
{
    const QRectF visible = scrollView_->documentVisibleRect();
    const Map map(mapView_, s57Controller_);
    return map.positionOf(visible.center());
}

void EngineMapWindow::centerOn(const QPointF& lonLat)
{
    const Map map(mapView_, s57Controller_);
    scrollView_->centerOn(map.pointOf(lonLat));
}

void EngineMapWindow::setScale(int scale)
{
    // Read before the scale changes: afterwards the same visible rectangle would stand for another
    // part of the chart.
    const QPointF center = centerPosition();
    // Halving a scale of 1 gives 0, which is raised to 1 here.
    s57Controller_->setScale(std::max(1, scale));
    const ChartSize size = s57Controller_->chartSize();
    // The document takes its new size before centerOn scrolls within it.
    scrollView_->setDocumentSize({size.width, size.height});
    centerOn(center);
    mapView_->update();
}

void EngineMapWindow::inspect(const QPointF& widgetPoint)
{
    const QPointF point = mapView_->chartPointOf(widgetPoint);
    Librarian::printFeaturesFor(point, mapView_->atlas());
    std::unique_ptr<ReduxViewOutlineViewDataSource> source = Librarian::generateDataSourceFor(point, mapView_->atlas());
    // The view switches to the new model before the assignment below destroys the old one. With no
    // source the model is null and the tree is left empty.
    inspector_->setModel(source.get());
    inspected_ = std::move(source);
    if (inspected_) {
        inspector_->expandToDepth(0);
        inspector_->resizeColumnToContents(0);
    }
}

void EngineMapWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // The scale is a denominator, so halving zooms in: 50000 becomes 25000.
        setScale(s57Controller_->scale() / 2);
        break;
    case Qt::Key_Minus:
        // Doubling in long long cannot overflow before the limit applies: 60000000 doubles to
        // 120000000 and is cut to 100000000.
        setScale(static_cast<int>(std::min<long long>(s57Controller_->scale() * 2LL, kMaxScale)));
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool EngineMapWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mapView_ && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            inspect(mouse->position());
    }
    // The release is only observed: the base filter returns false, so mapView_ still handles it.
    return QWidget::eventFilter(watched, event);
}

} // namespace marlix
