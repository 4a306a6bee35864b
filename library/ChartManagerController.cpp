/*
 * Runs the chart library's start-up and shutdown, removes and unloads its entries, and brings a
 * cell, an object or a raster chart into view. awakeFromNib joins model, projection, S-57 model
 * and window, then starts the loading thread and leaves the read of the listed catalogs to the
 * event loop. removeCatalog and unloadCatalogQ share one round: will report, change, redisplay,
 * did report, reload and notification. Scrolls to a cell or raster chart zoom first, then measure,
 * then move. View and delegate may be absent; the steps that need them are then skipped.
 */
#include "library/ChartManagerController.h"

#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Object.h"
#include "core/Alert.h"
#include "core/NoPosition.h"
#include "core/OldSettings.h"
#include "core/S57Controller.h"
#include "library/ChartLibraryClock.h"
#include "library/ChartLibraryDelegate.h"
#include "library/ChartLibraryRects.h"
#include "library/ChartLibraryS57Model.h"
#include "library/ChartLibraryView.h"
#include "library/ChartManagerOutlineModel.h"
#include "library/ChartManagerPeers.h"
#include "library/OldCatalog.h"
#include "library/S57ChartsModelLibrary.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/StartupTrace.h"
#include "platform/NotificationCenter.h"
#include "platform/RegisteredThread.h"
#include "platform/ThreadRegistry.h"

#include <QMetaMethod>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace marlix {

using namespace std::chrono_literals;

// model_ stays null until setModel or awakeFromNib gives one, so methods that can run earlier test
// it.
ChartManagerController::ChartManagerController(QObject* parent)
    : WindowController(parent), model_(nullptr), clock_(ChartLibraryClock::standard())
{
}

ChartManagerController::~ChartManagerController()
{
    // The loading thread runs threadBody on this object, so it has to be joined before any member
    // goes.
    stopLoadingThread();
    // The read is stopped and joined; its report, if queued, finds the controller gone.
    alive_.reset();
    if (catalogRead_) {
        catalogRead_->requestStop();
        catalogRead_->join();
        catalogRead_.reset();
    }
    // The outline view loses its delegate before the window is destroyed, so it calls nobody back
    // during the teardown.
    if (chartManagerOutlineView_)
        chartManagerOutlineView_->setTableViewDelegate(nullptr);
    chartManagerWindow_.reset();
}

// The projection and the S-57 model may be set before or after the library model. What is already
// there is handed on here, and setS57Model hands on an S-57 model that comes later. Null is
// accepted and only clears the pointer.
void ChartManagerController::setModel(ChartManagerModel* model)
{
    model_ = model;
    if (!model_)
        return;
    model_->setController(this);
    if (s57Controller_)
        model_->setS57Controller(s57Controller_);
    if (s57Model_)
        model_->setS57Model(s57Model_);
}

void ChartManagerController::setS57Model(ChartLibraryS57Model* model)
{
    s57Model_ = model;
    if (model_)
        model_->setS57Model(model);
}

// ---- start-up and quit ----

void ChartManagerController::awakeFromNib()
{
    // A second call would add a second light observer and start a second loading thread.
    if (woke_)
        return;
    woke_ = true;
    lightObserver_ = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("lightNotification"), nullptr, [this](const Notification& n) { light(n); });
    if (!model_)
        setModel(ChartManagerModel::chartManager());
    // The S-57 model, unless a test handed in another: the shared one, with the projection.
    if (!s57Model_) {
        S57ChartsModelLibrary* library = S57ChartsModelLibrary::shared();
        library->setProjection(s57Controller_);
        setS57Model(library);
    }
    loadSettings();
    // Given again because setModel skips a projection that is still null: a model set before the
    // projection gets it here.
    model_->setS57Controller(s57Controller_);
    // Catalogs already listed are not added twice.
    model_->load();
    ensureWindow();
    outlineModel_->reload();
    updateButtonStates();
    lastPositionDate_ = clock_->now();

    // The delayed call and the read's report can both come after the controller is destroyed; the
    // QPointer is null by then, and each tests it.
    QPointer<ChartManagerController> self(this);
    // The controller outlives the thread: its destructor joins it.
    thread_ = ThreadRegistry::shared().start("chartLoading", [this](std::stop_token stop) { threadBody(stop); });
    // The listed catalogs are read on the first turn of the event loop, after the windows were
    // shown (it used to be a second later, which a first start spent waiting).
    clock_->after(0ms, [self] {
        if (!self)
            return;
        // Read off the main thread: a library of thousands of exchange sets held the window
        // for seconds at every start.
        self->loadCatalogInBackground(QStringLiteral("lastPosition"), [self](bool) {
            // The report's argument is ignored, so startupCatalogsRead_ means that the read has
            // reported, whatever its result.
            StartupTrace::mark("catalogs read");
            if (self)
                self->startupCatalogsRead_.store(true);
        });
    });
}

void ChartManagerController::loadSettings()
{
    const QVariant visible = OldSettings::item(QStringLiteral("chartManagerVisible"), SettingClass::Number);
    // Without a stored value, as at a first start, the window opens; only a stored value that
    // reads as false keeps it closed.
    if (!visible.isValid() || visible.toBool())
        open();
}

void ChartManagerController::saveSettings()
{
    // A window that was never made counts as hidden.
    const bool visible = chartManagerWindow_ && chartManagerWindow_->isVisible();
    OldSettings::setItem(QStringLiteral("chartManagerVisible"), visible);
    // A list that could not be written is said by the model (SaveReports); the quit that runs
    // this asks what to do about it.
    if (model_)
        (void)model_->save();
}

// Blocks until the thread has ended. The reset at the end makes a second call do nothing, so the
// destructor may follow an earlier stop.
void ChartManagerController::stopLoadingThread()
{
    if (!thread_)
        return;
    thread_->requestStop();
    thread_->join();
    thread_.reset();
}

bool ChartManagerController::loadingThreadRunning() const
{
    // The pointer stays set after the thread has ended by itself, so finished() is asked as well.
    return thread_ && !thread_->finished();
}

void ChartManagerController::setScrollView(ChartLibraryView* view)
{
    // Methods here load this pointer once into a local and use that, so the view they tested is
    // the view they call.
    view_.store(view);
}

void ChartManagerController::adoptScrollView(std::unique_ptr<ChartLibraryView> view)
{
    ownedView_ = std::move(view);
    setScrollView(ownedView_.get());
}

// ---- removing, unloading, showing and hiding ----

void ChartManagerController::removeCatalog(const std::shared_ptr<OldCatalog>& catalog)
{
    // A catalog that is still loading is left as it is, and the caller is not told.
    if (!catalog || catalog->loading() || !model_)
        return;
    if (!catalog->isS57Catalog()) {
        // Held until the return, so the delegate reports, the signals and the notification of this
        // branch all run under lock_.
        std::lock_guard lock(lock_);
        delegateWillUnloadItem(catalog);
        if (const auto folder = catalog->bsbChartsFolder()) {
            detachRasterOf(*folder);
            BSBChartsModel::bsbCharts()->removeFolder(folder);
        }
        model_->removeCatalog(catalog);
        delegateDidUnloadItem(catalog);
        redisplay();
        reloadCharts();
        postChartNotification(QStringLiteral("updateOverView"));
        setCheckForCharts();
        return;
    }
    // An exchange set that is hidden or was never read has nothing loaded: it only leaves the list.
    const auto set = catalog->s57Chart();
    // The will report goes out while the set still hangs on the catalog; the did report waits
    // until list, draw order and display have been dealt with.
    delegateWillUnloadItem(catalog);
    if (set && s57Model_)
        s57Model_->removeS57Chart(set);
    catalog->setS57Chart(nullptr);
    catalog->setLoaded(false);
    model_->removeCatalog(catalog);
    // The draw order lists loaded cells, so it is made anew once the set's cells are gone.
    if (set && s57Model_)
        s57Model_->buildOrder();
    redisplay();
    delegateDidUnloadItem(catalog);
    reloadCharts();
    postChartNotification(QStringLiteral("updateOverView"));
    setCheckForCharts();
}

// Takes the entry off the list and nothing more: no charts are unloaded, and neither delegate nor
// display hears of it.
void ChartManagerController::removeCatalogQ(const std::shared_ptr<OldCatalog>& catalog)
{
    if (model_ && catalog)
        model_->removeCatalog(catalog);
}

// Unlike removeCatalog this keeps the entry in the list and only drops its contents. An exchange
// set entry with nothing attached returns early, without any report.
void ChartManagerController::unloadCatalogQ(const std::shared_ptr<OldCatalog>& catalog)
{
    if (!catalog || catalog->loading())
        return;
    if (!catalog->isS57Catalog()) {
        std::lock_guard lock(lock_);
        delegateWillUnloadItem(catalog);
        if (const auto folder = catalog->bsbChartsFolder()) {
            detachRasterOf(*folder);
            BSBChartsModel::bsbCharts()->removeFolder(folder);
        }
        // Unloaded for real, so showing the folder again reads it again.
        catalog->setBSBChartsFolder(nullptr);
        catalog->setLoaded(false);
        redisplay();
        delegateDidUnloadItem(catalog);
        reloadCharts();
        postChartNotification(QStringLiteral("updateOverView"));
        setCheckForCharts();
        return;
    }
    // This local pointer keeps the set alive through its removal from the S-57 model and the reset
    // of the catalog's own pointer below.
    const auto set = catalog->s57Chart();
    if (!set || !s57Model_)
        return;
    delegateWillUnloadItem(catalog);
    s57Model_->removeS57Chart(set);
    s57Model_->buildOrder();
    catalog->setS57Chart(nullptr);
    catalog->setLoaded(false);
    redisplay();
    postChartNotification(QStringLiteral("updateOverView"));
    delegateDidUnloadItem(catalog);
    setCheckForCharts();
    reloadCharts();
}

void ChartManagerController::detachRasterOf(const BSBChartsFolder& folder)
{
    // The projection must not keep drawing through a chart whose folder goes.
    if (!s57Controller_)
        return;
    const auto attached = s57Controller_->bsbChart();
    if (!attached)
        return;
    // Charts are compared by address. Only a chart of this folder is detached; one attached from
    // another folder stays.
    for (const auto& chart : folder.charts())
        if (chart.get() == attached.get()) {
            s57Controller_->setBSBChart(nullptr);
            return;
        }
}

void ChartManagerController::updateVisibilityOnAllChartsTo(bool visible)
{
    if (!model_)
        return;
    // The outline is reset only when the model answers true, which spares the view a needless
    // reload.
    if (model_->updateVisibilityToVisible(visible, model_->catalogs()))
        reloadCharts();
}

// The full reset, for entries that come or go; refreshCharts is the lighter one, for rows that
// stay and only change their state. chartsReloaded is sent even without a model.
void ChartManagerController::reloadCharts()
{
    if (model_)
        Q_EMIT model_->outlineChanged();
    Q_EMIT chartsReloaded();
}

void ChartManagerController::refreshCharts()
{
    if (model_)
        Q_EMIT model_->outlineRowsChanged();
    Q_EMIT chartsReloaded();
    // A reset has the buttons follow the selection; a read changes what they can do for it
    // (a cell loaded can be scrolled to).
    outlineViewSelectionDidChange();
}

// ---- questions ----

bool ChartManagerController::canScrollToS57CatalogRecord(const S57CatalogRecord* record) const
{
    if (!record)
        return false;
    // The outline can be missing or empty, and then there is no place on the chart to scroll to.
    const QPainterPath* extent = record->extentOnChart();
    return extent && !extent->isEmpty();
}

std::shared_ptr<BSBChart> ChartManagerController::shownBSBChart() const
{
    const auto chart = BSBChartsModel::bsbCharts()->loadedChart();
    if (!chart)
        return nullptr;
    const std::optional<QPainterPath> extent = chart->extentOnChart();
    if (!extent || extent->isEmpty())
        return nullptr;
    // The test uses the outline's bounding box, so a slanted chart counts as shown when just a
    // corner of its box is in view. Without a view viewRect is empty, an empty rectangle meets
    // nothing, and the answer is null.
    return ChartLibraryRects::intersects(extent->boundingRect(), viewRect()) ? chart : nullptr;
}

QRectF ChartManagerController::viewRect() const
{
    ChartLibraryView* view = view_.load();
    return view ? view->visibleRect() : QRectF();
}

// ---- scrolling and selecting ----

void ChartManagerController::scrollTo(const QPointF& target)
{
    // The target is the origin of the visible area, not its middle, so callers take off half the
    // view's size first. The will and did reports must enclose scrollPoint.
    ChartLibraryView* view = view_.load();
    if (!view)
        return;
    view->setNeedsDisplayForScale();
    delegateWillScrollToPoint(target);
    view->scrollPoint(target);
    delegateDidScrollToPoint(target);
    view->setNeedsDisplayForScale();
}

void ChartManagerController::scrollToS57CatalogRecord(const std::shared_ptr<S57CatalogRecord>& record)
{
    if (!canScrollToS57CatalogRecord(record.get()))
        return;
    ChartLibraryView* view = view_.load();
    postChartNotification(QStringLiteral("raster off"));
    if (view)
        view->setZoomForS57CatalogRecord(*record);
    // A cell not yet loaded is put forward for loading even when there is no view to scroll.
    if (!record->loaded())
        setFirstToLoadS57CatalogRecord(record);
    // Asked again because the zoom above can change the chart's scale and with it the outline; the
    // one tested at the start may no longer fit.
    const QPainterPath* extent = record->extentOnChart();
    if (!extent || extent->isEmpty() || !view)
        return;
    const QRectF b = extent->boundingRect();
    const QSizeF size = view->scrollViewSize();
    // Puts the middle of the box in the middle of the view. A box at (1000, 500) of 200 by 100 in
    // a view of 800 by 600 gives (700, 250), and both middles lie at (1100, 550). For a box larger
    // than the view the difference turns negative and the origin moves inside the box.
    const QPointF target(b.x() - (size.width() - b.width()) * 0.5, b.y() - (size.height() - b.height()) * 0.5);
    scrollTo(target);
    postChartNotification(QStringLiteral("open"));
    view->clearObjectsFields();
}

void ChartManagerController::scrollToS57Object(const std::shared_ptr<S57Object>& object)
{
    if (!object)
        return;
    ChartLibraryView* view = view_.load();
    const auto feature = object->s57Feature();
    // The pick report needs only the feature's coordinate and a view, while the scroll also needs
    // the cell and its record; so the report can be filled without a scroll following.
    if (feature && feature->s57Coordinate() && view) {
        const auto& c = *feature->s57Coordinate();
        view->showS57Objects({object}, QPointF(c.longitude(), c.latitude()));
    }
    S57ChartItems* cell = object->s57ChartItems();
    if (!cell || !cell->s57CatalogRecord() || !feature || !view)
        return;
    const QPointF point = view->positionOnChartForFeature(*cell, *feature);
    // A feature without an anchor yields the no-position point, which must not be taken for a
    // place on the chart.
    if (!isKnown(point))
        return;
    const QSizeF size = view->scrollViewSize();
    // A point has no size, so half the view is all there is to take off: (1000, 500) in a view of
    // 800 by 600 gives (600, 200).
    scrollTo(QPointF(point.x() - size.width() * 0.5, point.y() - size.height() * 0.5));
    update(cell->s57CatalogRecord());
    postChartNotification(QStringLiteral("open"));
}

QRectF ChartManagerController::bsbChartBoundsOnChart(const BSBChart& chart) const
{
    // The chart's own outline positions placed by the projection as it is now: a cached path
    // may be of another scale, and the plane beside an attached raster chart is Mercator.
    if (!s57Controller_)
        return {};
    // Min and max by hand: QRectF::united drops a rectangle without size, so it cannot
    // gather points.
    double left = INFINITY, bottom = INFINITY, right = -INFINITY, top = -INFINITY;
    for (const NavPoint& position : chart.extents()) {
        const NavPoint p = s57Controller_->mercatorPositionToPoint(position);
        // Positions the projection cannot place are passed over, so a single one does not stretch
        // the box to nonsense.
        if (!isKnown(p) || !std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
    // If no position was placed, left is still plus infinity and right minus infinity, so the
    // comparison fails and an empty rectangle results. The points (10, 40) and (30, 20) give left
    // 10, bottom 20, width 20 and height 20.
    return left <= right ? QRectF(left, bottom, right - left, top - bottom) : QRectF();
}

void ChartManagerController::scrollToBSBChart(const std::shared_ptr<BSBChart>& chart)
{
    if (!chart)
        return;
    postChartNotification(QStringLiteral("raster start"));
    ChartLibraryView* view = view_.load();
    QRectF b = bsbChartBoundsOnChart(*chart);
    if (ChartLibraryRects::isEmpty(b) || !view)
        return;
    view->bestZoom(view->visibleRect(), b);
    // The first box only served to choose the zoom. At the new scale the same positions fall
    // elsewhere, so the box to centre on is measured again.
    b = bsbChartBoundsOnChart(*chart);
    if (ChartLibraryRects::isEmpty(b))
        return;
    const QSizeF size = view->scrollViewSize();
    const QPointF target(b.x() - (size.width() - b.width()) * 0.5, b.y() - (size.height() - b.height()) * 0.5);
    // The steps of scrollTo with one added: the chart becomes the selected one before the delegate
    // hears of the scroll.
    view->setNeedsDisplayForScale();
    view->setSelectedIntersectingBSBChart(chart);
    delegateWillScrollToPoint(target);
    view->scrollPoint(target);
    delegateDidScrollToPoint(target);
    view->setNeedsDisplayForScale();
    postChartNotification(QStringLiteral("open"));
    view->clearObjectsFields();
}

void ChartManagerController::selectS57CatalogRecordForChartMarker(const QPointF& position)
{
    if (!isKnown(position))
        return;
    const auto record = s57CatalogRecordForPosition(position);
    if (!record)
        return;
    // The window is not opened for a click on the chart. The selection is dropped if no listed
    // catalog holds the record, but the loading below is asked for all the same.
    selectS57CatalogRecord(record, false);
    if (!record->loaded())
        setFirstToLoadS57CatalogRecord(record);
}

void ChartManagerController::selectCatalog(const std::shared_ptr<OldCatalog>& catalog, bool expand)
{
    // Sent without checking that the catalog is listed, unlike the two selections below, which
    // first look up the owner.
    if (catalog)
        Q_EMIT selectionRequested(catalog, expand);
}

void ChartManagerController::selectS57CatalogRecord(const std::shared_ptr<S57CatalogRecord>& record, bool openWindow)
{
    // A record that belongs to no listed catalog has no row to select, so the window is not opened
    // for it either.
    if (!record || !model_ || !model_->catalogFromS57CatalogRecord(record.get()))
        return;
    if (openWindow)
        open();
    Q_EMIT selectionRequested(record, false);
}

void ChartManagerController::selectBSBChart(const std::shared_ptr<BSBChart>& chart, bool openWindow)
{
    if (!chart || !model_ || !model_->catalogFromBSBChart(chart.get()))
        return;
    if (openWindow)
        open();
    Q_EMIT selectionRequested(chart, false);
}

// ---- helpers ----

void ChartManagerController::postChartNotification(const QString& command) const
{
    // One notification name serves all commands; the text, such as "open" or "raster off", tells
    // them apart.
    NotificationCenter::defaultCenter().post(QStringLiteral("chartNotification"), command, this, {});
}

void ChartManagerController::redisplay()
{
    if (ChartLibraryView* view = view_.load()) {
        view->setChartImageNeedsDisplay();
        view->setChartAnnotateNeedsDisplay();
    }
}

void ChartManagerController::tellUser(const QString& key)
{
    // A connected listener shows the message itself. The alert is the fallback, and in this
    // overload the log line is written only along with it.
    if (isSignalConnected(QMetaMethod::fromSignal(&ChartManagerController::sheetRequested))) {
        Q_EMIT sheetRequested(key);
        return;
    }
    qCWarning(lcLibrary) << Alert::localizedStringWithKey(key);
    Alert::showMessageWithKey(static_cast<QWidget*>(nullptr), key);
}

void ChartManagerController::tellUser(const QString& key, const QString& details)
{
    // The log keeps every line, whoever shows the message.
    qCWarning(lcLibrary).noquote() << Alert::localizedStringWithKey(key) << details;
    if (isSignalConnected(QMetaMethod::fromSignal(&ChartManagerController::sheetRequested))) {
        Q_EMIT sheetRequested(key, details);
        return;
    }
    Alert::showMessage(nullptr, Alert::localizedStringWithKey(key), details, Alert::Icon::warning);
}

void ChartManagerController::delegateDidLoadItem(const std::shared_ptr<OldCatalog>& catalog)
{
    // The pointer is read once into a local, so the test and the call see the same delegate, also
    // on the loading thread. With none set the report is dropped. The helpers below work alike.
    if (ChartLibraryDelegate* d = delegate_)
        d->chartViewDidLoadItem(catalog.get());
}

void ChartManagerController::delegateWillUnloadItem(const std::shared_ptr<OldCatalog>& catalog)
{
    if (ChartLibraryDelegate* d = delegate_)
        d->chartViewWillUnloadItem(catalog.get());
}

// The caller's shared pointer keeps the catalog alive through this report even when it has already
// left the list. The delegate gets a bare pointer and cannot count on it after the call.
void ChartManagerController::delegateDidUnloadItem(const std::shared_ptr<OldCatalog>& catalog)
{
    if (ChartLibraryDelegate* d = delegate_)
        d->chartViewDidUnloadItem(catalog.get());
}

void ChartManagerController::delegateDidLoadS57Chart(const std::shared_ptr<S57Chart>& set,
                                                     const std::shared_ptr<S57CatalogRecord>& record)
{
    if (ChartLibraryDelegate* d = delegate_)
        d->chartViewDidLoadS57Chart(set.get(), record.get());
}

void ChartManagerController::delegateWillUnloadS57Chart(const std::shared_ptr<S57Chart>& set,
                                                        const std::shared_ptr<S57CatalogRecord>& record)
{
    if (ChartLibraryDelegate* d = delegate_)
        d->chartViewWillUnloadS57Chart(set.get(), record.get());
}

void ChartManagerController::delegateDidUnloadS57Chart(const std::shared_ptr<S57Chart>& set,
                                                       const std::shared_ptr<S57CatalogRecord>& record)
{
    if (ChartLibraryDelegate* d = delegate_)
        d->chartViewDidUnloadS57Chart(set.get(), record.get());
}

void ChartManagerController::delegateWillUnloadBSBChart(const std::shared_ptr<BSBChart>& chart)
{
    if (ChartLibraryDelegate* d = delegate_)
        d->chartViewWillUnloadBSBChart(chart.get());
}

void ChartManagerController::delegateDidUnloadBSBChart(const std::shared_ptr<BSBChart>& chart)
{
    if (ChartLibraryDelegate* d = delegate_)
        d->chartViewDidUnloadBSBChart(chart.get());
}

void ChartManagerController::delegateWillScrollToPoint(const QPointF& point)
{
    if (ChartLibraryDelegate* d = delegate_)
        d->chartViewWillScrollToPoint(point);
}

void ChartManagerController::delegateDidScrollToPoint(const QPointF& point)
{
    if (ChartLibraryDelegate* d = delegate_)
        d->chartViewDidScrollToPoint(point);
}

} // namespace marlix
