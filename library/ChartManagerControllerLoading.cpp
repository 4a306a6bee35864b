// The chart-loading thread: it watches the visible chart area and loads, one after another,
// the raster chart and the S-57 cells it needs, and has the main thread unload the cells that
// left it (10 s later, and only if they are still outside then, so panning back and forth
// does not reload them).
//
// What the thread decides from the main thread's state (the visible area, the busy test, the
// chart choice, the unload sweep) it decides inside MainQueue::sync hops, where that state is
// changed; on the thread itself only the reading of files runs. Every hop gives up when the
// program quits, and the pass ends there.

#include "core/NoPosition.h"
#include "library/ChartManagerController.h"

#include "core/Alert.h"
#include "core/S57Controller.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57ChartItems.h"
#include "library/ChartLibraryClock.h"
#include "library/ChartLibraryRects.h"
#include "library/ChartLibraryS57Model.h"
#include "library/ChartLibraryView.h"
#include "library/ChartManagerModel.h"
#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsModel.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/StartupTrace.h"

#include <QPointer>

#include <optional>
#include <utility>
#include <vector>

namespace marlix {

using namespace std::chrono_literals;

namespace {
constexpr std::chrono::milliseconds kStartupWait = 1000ms;
constexpr std::chrono::milliseconds kStartupPoll = 20ms;
} // namespace

struct ChartManagerController::PassState {
    QRectF passRect;
    QRectF checkRect;
    bool rasterPicked = false;
    bool containerPending = true;
    // The outline rebuild the pass areas belong to.
    unsigned generation = 0;
    std::stop_token stop;
    // Cells read but not shown yet, their load reports, when the pass last showed some and how
    // many loaded cells that showing drew.
    bool showPending = false;
    std::vector<std::pair<std::shared_ptr<S57Chart>, std::shared_ptr<S57CatalogRecord>>> reports;
    std::optional<ChartLibraryClock::Clock::time_point> shownAt;
    std::size_t shownCells = 0;
};

void ChartManagerController::threadBody(std::stop_token stop)
{
    // The first pass waits for the start-up read of the catalogs (a pass before it finds no cell
    // and would leave the next one a second away), but never longer than it always used to wait.
    for (auto waited = 0ms; waited < kStartupWait && !startupCatalogsRead_.load(); waited += kStartupPoll)
        if (!clock_->sleepFor(kStartupPoll, stop))
            return;
    {
        std::lock_guard lock(stateMutex_);
        lastRect_ = QRectF();
    }
    while (!stop.stop_requested()) {
        const auto pause = loadingCycle(stop);
        if (!clock_->sleepFor(pause, stop))
            return;
    }
}

QRectF ChartManagerController::lastPassRect() const
{
    std::lock_guard lock(stateMutex_);
    return lastRect_;
}

bool ChartManagerController::busy() const
{
    ChartLibraryView* view = view_.load();
    if (!view)
        return false;
    return view->inLiveResize() || (view->mouseDragging() && view->dragMode() == 0);
}

std::chrono::milliseconds ChartManagerController::loadingCycle(std::stop_token stop)
{
    if (!view_.load())
        return 500ms;
    const auto area = MainQueue::sync([this]() -> std::optional<QRectF> {
        ChartLibraryView* view = view_.load();
        return view ? std::optional<QRectF>(view->visibleRect()) : std::nullopt;
    });
    if (!area || !*area)
        return 500ms;
    const QRectF passRect = **area;
    const bool due = (!ChartLibraryRects::isEmpty(passRect) && passRect != lastPassRect()) || checkForCharts_.load();
    if (!due)
        return 1000ms;
    const auto held = MainQueue::sync([this] { return busy(); });
    if (!held)
        return 500ms;
    if (*held)
        return 100ms;

    checkForCharts_.store(false);
    // The check area and the outlines it is compared with are read in one hop: a rebuild can
    // only come between hops.
    const auto check = MainQueue::sync([this] {
        ChartLibraryView* view = view_.load();
        return std::pair(view ? view->visibleRect() : QRectF(), extentsGeneration_.load());
    });
    if (!check)
        return 500ms;

    StartupTrace::mark("loading pass");
    PassState pass;
    pass.passRect = passRect;
    pass.checkRect = check->first;
    pass.generation = check->second;
    pass.stop = stop;
    while (!stop.stop_requested() && passStep(pass) == StepResult::again) {
    }
    if (!MainQueue::sync([this, &pass] {
            showPassCells(pass);
            variation();
        }))
        return 500ms;
    StartupTrace::mark("pass ended");
    std::lock_guard lock(stateMutex_);
    lastRect_ = pass.passRect;
    return 0ms;
}

ChartManagerController::StepResult ChartManagerController::passStep(PassState& pass)
{
    if (pass.passRect != pass.checkRect || pass.stop.stop_requested())
        return StepResult::stop;

    // ---- the raster chart ----
    if (!pass.rasterPicked) {
        // The chart view's options and the pick, on the main thread where the view lives.
        struct RasterPick {
            bool stale = false;
            bool wanted = false;
            std::shared_ptr<BSBChart> chart;
        };
        const auto pick = MainQueue::sync([this, &pass] {
            RasterPick p;
            p.stale = extentsGeneration_.load() != pass.generation;
            ChartLibraryView* view = view_.load();
            if (p.stale || !view || !view->rasterChart() || !model_ || !model_->hasBSBCharts())
                return p;
            p.wanted = true;
            setIntersectingBSBCharts();
            if (view->intersectingBSBChartAutomatic()) {
                view->setSelectedIntersectingBSBChart(nullptr);
                p.chart = bsbChartForRect(pass.passRect);
            } else {
                p.chart = view->selectedIntersectingBSBChart();
            }
            if (!p.chart)
                unloadBSBChartOutside(pass.passRect);
            return p;
        });
        if (!pick || pick->stale)
            return StepResult::stop;
        if (pick->wanted && pick->chart) {
            pass.rasterPicked = true;
            const std::shared_ptr<BSBChart> chart = pick->chart;
            if (!chart->loaded()) {
                postChartNotification(QStringLiteral("setLastPosition"));
                if (ChartLibraryView* view = view_.load())
                    view->startProgress();
                const auto previous = BSBChartsModel::bsbCharts()->loadedChart();
                bool gone = false;
                if (previous && previous != chart)
                    gone = !MainQueue::sync([this, previous] { unload(previous); });
                if (!gone && loadBSBChart(chart))
                    gone = !MainQueue::sync([this, chart] { update(chart); });
                if (ChartLibraryView* view = view_.load())
                    view->stopProgress();
                if (gone)
                    return StepResult::stop;
                postChartNotification(QStringLiteral("lastPosition"));
                // The chart may have moved the view: a new area ends the pass at the next step.
                const auto moved = MainQueue::sync([this] {
                    ChartLibraryView* view = view_.load();
                    return view ? view->visibleRect() : QRectF();
                });
                if (!moved)
                    return StepResult::stop;
                pass.passRect = *moved;
            }
        }
    }

    // ---- the next S-57 cell ----
    enum class Pick { none, again, take };
    struct CellPick {
        Pick what = Pick::none;
        std::shared_ptr<S57CatalogRecord> record;
    };
    const auto cell = MainQueue::sync([this, &pass] {
        CellPick p;
        if (extentsGeneration_.load() != pass.generation)
            return p;
        const auto first = firstToLoadS57CatalogRecord();
        if (first && !first->loaded() && first->ableToLoad()) {
            p.what = Pick::take;
            p.record = first;
            return p;
        }
        if (pass.containerPending) {
            const auto container = smallestS57CatalogRecord(loadedS57CatalogRecordContainedInRect(pass.passRect),
                                                            s57CatalogRecordForRect(pass.passRect, 2));
            if (!container || container->loaded()) {
                pass.containerPending = false;
                p.what = Pick::again;
                return p;
            }
            {
                std::lock_guard lock(stateMutex_);
                container_ = container;
            }
            p.what = Pick::take;
            p.record = container;
            return p;
        }
        p.record = s57CatalogRecordForRect(pass.passRect, 1);
        if (!p.record)
            p.record = s57CatalogRecordForRect(pass.passRect, 3);
        p.what = p.record ? Pick::take : Pick::none;
        return p;
    });
    if (!cell || cell->what == Pick::none)
        return StepResult::stop;
    if (cell->what == Pick::again)
        return StepResult::again;
    const std::shared_ptr<S57CatalogRecord> record = cell->record;
    if (record->loaded() || !record->ableToLoad())
        return StepResult::again;

    if (ChartLibraryView* view = view_.load())
        view->startProgress();
    bool quitting = false;
    std::shared_ptr<S57Chart> set;
    if (readS57CatalogRecord(record, set)) {
        StartupTrace::mark("cell read");
        const QRectF area = pass.passRect;
        quitting = !MainQueue::sync([this, record, set, area, &pass] {
            // The first cell shows at once, later ones once an interval has passed since the
            // last showing, longer the more cells it drew; what is left is shown when the pass
            // ends. The chart-view delegate's report (which has the overview drawn again) is held
            // with the showing.
            pass.reports.emplace_back(set, record);
            if (noteLoaded(record))
                pass.showPending = true;
            if (!pass.shownAt || clock_->now() - *pass.shownAt >= showInterval(pass.shownCells))
                showPassCells(pass);
            // A read that left the record unloaded is not tried again, or the pass would
            // take it forever.
            if (!record->loaded())
                record->setAbleToLoad(false);
            if (!s57Model_)
                return;
            for (const auto& loadedCell : s57Model_->order()) {
                const auto r = loadedCell ? loadedCell->s57CatalogRecord() : nullptr;
                if (r && r->loaded() && !s57CatalogRecordIntersectsRect(*r, area))
                    unload(r);
            }
        });
    } else {
        record->setAbleToLoad(false);
        if (set)
            reportLoadLater(set, record);
    }
    if (ChartLibraryView* view = view_.load())
        view->stopProgress();
    return quitting ? StepResult::stop : StepResult::again;
}

void ChartManagerController::reportLoadLater(const std::shared_ptr<S57Chart>& set,
                                             const std::shared_ptr<S57CatalogRecord>& record)
{
    QPointer<ChartManagerController> self(this);
    MainQueue::async([self, set, record] {
        if (self)
            self->delegateDidLoadS57Chart(set, record);
    });
}

void ChartManagerController::showPassCells(PassState& pass)
{
    for (const auto& [set, record] : std::exchange(pass.reports, {}))
        delegateDidLoadS57Chart(set, record);
    if (std::exchange(pass.showPending, false))
        showLoadedCells();
    pass.shownAt = clock_->now();
    pass.shownCells = s57Model_ ? s57Model_->order().size() : 0;
}

bool ChartManagerController::loadS57CatalogRecord(const std::shared_ptr<S57CatalogRecord>& record)
{
    std::shared_ptr<S57Chart> set;
    const bool ok = readS57CatalogRecord(record, set);
    if (set)
        reportLoadLater(set, record);
    return ok;
}

bool ChartManagerController::readS57CatalogRecord(const std::shared_ptr<S57CatalogRecord>& record,
                                                  std::shared_ptr<S57Chart>& set)
{
    if (!record || record->loaded() || !model_ || !s57Model_)
        return false;
    const auto catalog = model_->catalogFromS57CatalogRecord(record.get());
    if (!catalog || !catalog->isVisible())
        return false;
    set = catalog->s57Chart();
    if (!set)
        return false;
    catalog->setLoading(true);
    const bool ok = s57Model_->load(*set, catalog->path(), record);
    catalog->setLoading(false);
    return ok;
}

bool ChartManagerController::loadBSBChart(const std::shared_ptr<BSBChart>& chart)
{
    if (!chart || chart->loaded() || !model_)
        return false;
    const auto catalog = model_->catalogFromBSBChart(chart.get());
    if (!catalog || !catalog->isVisible())
        return false;
    catalog->setLoading(true);
    const bool ok = BSBChartsModel::bsbCharts()->loadChart(chart);
    catalog->setLoading(false);
    delegateDidLoadItem(catalog);
    return ok;
}

void ChartManagerController::update(const std::shared_ptr<S57CatalogRecord>& record)
{
    if (noteLoaded(record))
        showLoadedCells();
}

bool ChartManagerController::noteLoaded(const std::shared_ptr<S57CatalogRecord>& record)
{
    if (!record)
        return false;
    if (!record->loaded()) {
        tellUser(QStringLiteral("NSCellCouldNotBeDisplayed"));
        return false;
    }
    // Said once per load, with the reason (tellUser logs it as well); the row and the outline
    // keep the mark. A cell that stops at an update the catalogue lacks was named when the
    // catalogue was read.
    if (record->damaged() && record->damage() != record->missing()) {
        tellUser(Alert::localizedStringWithKey(QStringLiteral("NSCellDamaged"))
                     .arg(QString::fromStdString(record->key()), QString::fromStdString(record->damage())));
    }
    {
        std::lock_guard lock(stateMutex_);
        if (firstToLoad_.lock() == record)
            firstToLoad_.reset();
    }
    if (s57Model_)
        s57Model_->buildOrder();
    const QPainterPath* extent = record->extentOnChart();
    return extent && !extent->isEmpty();
}

void ChartManagerController::showLoadedCells()
{
    if (ChartLibraryView* view = view_.load()) {
        view->setChartImageNeedsDisplay();
        view->setChartAnnotateNeedsDisplay();
    }
    setFilter(nameFilter_);
    refreshCharts();
    postChartNotification(QStringLiteral("updateOverView"));
}

void ChartManagerController::update(const std::shared_ptr<BSBChart>& chart)
{
    if (!chart)
        return;
    if (!chart->loaded()) {
        tellUser(QStringLiteral("NSChartCouldNotBeDisplayed"));
        return;
    }
    ChartLibraryView* view = view_.load();
    if (view && view->rasterChart())
        postChartNotification(QStringLiteral("showImage"));
    setFilter(nameFilter_);
    refreshCharts();
}

void ChartManagerController::unload(const std::shared_ptr<S57CatalogRecord>& record)
{
    if (!record)
        return;
    QPointer<ChartManagerController> self(this);
    std::weak_ptr<S57CatalogRecord> weak = record;
    clock_->after(kUnloadDelay, [self, weak] {
        if (self)
            self->unloadS57Catalog(weak);
    });
}

void ChartManagerController::unload(const std::shared_ptr<BSBChart>& chart)
{
    if (!chart)
        return;
    delegateWillUnloadBSBChart(chart);
    if (s57Controller_)
        s57Controller_->setBSBChart(nullptr);
    BSBChartsModel::bsbCharts()->unloadChart(chart);
    delegateDidUnloadBSBChart(chart);
    setFilter(nameFilter_);
    refreshCharts();
}

void ChartManagerController::unloadS57Catalog(const std::weak_ptr<S57CatalogRecord>& weak)
{
    ChartLibraryView* view = view_.load();
    if (view && view->mouseDragging())
        return;
    const auto record = weak.lock();
    if (!record || !record->loaded())
        return;
    if (view && s57CatalogRecordIntersectsRect(*record, view->visibleRect()))
        return;
    if (!model_ || !s57Model_)
        return;
    const auto cell = model_->s57ChartItemsFrom(record.get());
    if (!cell)
        return;
    const auto catalog = model_->catalogFromS57CatalogRecord(record.get());
    if (!catalog || catalog->loading())
        return;
    const auto set = catalog->s57Chart();
    if (!set)
        return;
    delegateWillUnloadS57Chart(set, record);
    s57Model_->removeS57ChartItems(set, cell);
    s57Model_->buildOrder();
    delegateDidUnloadS57Chart(set, record);
    setFilter(nameFilter_);
    refreshCharts();
    postChartNotification(QStringLiteral("updateOverView"));
}

void ChartManagerController::extentsRebuilt()
{
    extentsGeneration_.fetch_add(1);
    setCheckForCharts();
}

void ChartManagerController::unloadBSBChartOutside(const QRectF& area)
{
    // Nothing is known to be outside an empty area (a hidden window).
    if (ChartLibraryRects::isEmpty(area))
        return;
    const auto loaded = BSBChartsModel::bsbCharts()->loadedChart();
    if (!loaded)
        return;
    const std::optional<QPainterPath> extent = loaded->extentOnChart();
    if (extent && !extent->isEmpty() && ChartLibraryRects::intersects(extent->boundingRect(), area))
        return;
    unload(loaded);
    // The title names the shown chart: it has gone.
    postChartNotification(QStringLiteral("title"));
}

void ChartManagerController::setIntersectingBSBCharts()
{
    ChartLibraryView* view = view_.load();
    if (!view)
        return;
    view->setIntersectingBSBCharts(bsbChartsForRect(view->visibleRect()));
}

void ChartManagerController::variation()
{
    postChartNotification(QStringLiteral("variation"));
}

void ChartManagerController::showImage()
{
    postChartNotification(QStringLiteral("showImage"));
}

void ChartManagerController::plotPosition(const QPointF& position)
{
    if (position == positionOnGPSPoint_)
        return;
    positionOnGPSPoint_ = position;
    const bool real = isKnown(position);
    const auto now = clock_->now();
    if (real && lastPositionDate_ && now - *lastPositionDate_ < 5s)
        return;
    const auto record = s57CatalogRecordForPosition(position);
    ChartLibraryView* view = view_.load();
    if (record && !record->loaded() && view && s57CatalogRecordIntersectsRect(*record, view->visibleRect()))
        setFirstToLoadS57CatalogRecord(record);
    lastPositionDate_ = now;
}

std::shared_ptr<S57CatalogRecord> ChartManagerController::containerS57CatalogRecord() const
{
    std::lock_guard lock(stateMutex_);
    return container_.lock();
}

std::shared_ptr<S57CatalogRecord> ChartManagerController::firstToLoadS57CatalogRecord() const
{
    std::lock_guard lock(stateMutex_);
    return firstToLoad_.lock();
}

void ChartManagerController::setFirstToLoadS57CatalogRecord(const std::shared_ptr<S57CatalogRecord>& record)
{
    std::lock_guard lock(stateMutex_);
    firstToLoad_ = record;
}

} // namespace marlix
