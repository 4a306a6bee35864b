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
#include "library/ChartManagerVolumes.h"
#include "library/OldCatalog.h"
#include "library/S57ChartsModelLibrary.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/StartupTrace.h"
#include "platform/NotificationCenter.h"
#include "platform/RegisteredThread.h"
#include "platform/ThreadRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace marlix {

using namespace std::chrono_literals;

ChartManagerController::ChartManagerController(QObject* parent)
    : WindowController(parent), model_(nullptr), clock_(ChartLibraryClock::standard())
{
}

ChartManagerController::~ChartManagerController()
{
    stopLoadingThread();
    // The read is stopped and joined; its report, if queued, finds the controller gone.
    alive_.reset();
    if (catalogRead_) {
        catalogRead_->requestStop();
        catalogRead_->join();
        catalogRead_.reset();
    }
    if (chartManagerOutlineView_)
        chartManagerOutlineView_->setTableViewDelegate(nullptr);
    chartManagerWindow_.reset();
}

void ChartManagerController::setModel(ChartManagerModel* model)
{
    model_ = model;
    if (!model_)
        return;
    model_->setController(this);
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
    model_->setS57Controller(s57Controller_);
    // Catalogs already listed are not added twice.
    model_->load();
    ensureWindow();
    outlineModel_->reload();
    updateButtonStates();
    lastPositionDate_ = clock_->now();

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
            StartupTrace::mark("catalogs read");
            if (self)
                self->startupCatalogsRead_.store(true);
        });
    });
}

void ChartManagerController::loadSettings()
{
    const QVariant visible = OldSettings::item(QStringLiteral("chartManagerVisible"), SettingClass::Number);
    if (!visible.isValid() || visible.toBool())
        open();
}

void ChartManagerController::saveSettings()
{
    const bool visible = chartManagerWindow_ && chartManagerWindow_->isVisible();
    OldSettings::setItem(QStringLiteral("chartManagerVisible"), visible);
    if (model_)
        model_->save();
}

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
    return thread_ && !thread_->finished();
}

void ChartManagerController::setScrollView(ChartLibraryView* view)
{
    view_.store(view);
}

void ChartManagerController::adoptScrollView(std::unique_ptr<ChartLibraryView> view)
{
    ownedView_ = std::move(view);
    setScrollView(ownedView_.get());
}

// ---- loading the shown catalogs ----

bool ChartManagerController::loadCatalog(const QVariant& argument)
{
    return loadCatalogs(argument, {});
}

std::vector<std::pair<const OldCatalog*, QString>> ChartManagerController::shownUnreadSets() const
{
    std::vector<std::pair<const OldCatalog*, QString>> toRead;
    for (const auto& catalog : model_->catalogs())
        if (catalog->isVisible() && !catalog->loaded() && catalog->isS57Catalog())
            toRead.emplace_back(catalog.get(), catalog->path());
    return toRead;
}

void ChartManagerController::readOffMainThread(std::vector<std::pair<const OldCatalog*, QString>> toRead,
                                               std::function<void(const ReadSets&)> takeIn)
{
    if (ChartLibraryView* view = view_.load())
        view->startProgress();
    // The thread reads only the paths it was handed: the list is the main thread's.
    const ChartLibraryS57Model* model = s57Model_;
    std::weak_ptr<int> alive = alive_;
    catalogRead_ = ThreadRegistry::shared().start(
        "Library read", [this, model, alive, toRead = std::move(toRead), takeIn = std::move(takeIn)](std::stop_token stop) {
            ReadSets read;
            for (const auto& [catalog, path] : toRead) {
                if (stop.stop_requested())
                    return;  // quitting: nothing was taken from the list
                read[catalog] = ReadSet{path, model->readS57Catalog(path)};
            }
            MainQueue::async([this, alive, read = std::move(read), takeIn] {
                if (alive.expired())
                    return;
                const std::shared_ptr<RegisteredThread> finished = std::move(catalogRead_);
                takeIn(read);
            });
        });
}

void ChartManagerController::loadCatalogInBackground(const QVariant& argument, std::function<void(bool)> done)
{
    if (!model_)
        setModel(ChartManagerModel::chartManager());
    std::vector<std::pair<const OldCatalog*, QString>> toRead = shownUnreadSets();
    if (toRead.empty() || catalogRead_ || !s57Model_) {
        const bool loaded = loadCatalog(argument);
        if (done)
            done(loaded);
        return;
    }
    std::weak_ptr<int> alive = alive_;
    readOffMainThread(std::move(toRead), [this, alive, argument, done = std::move(done)](const ReadSets& read) {
        const bool loaded = loadCatalogs(argument, read, false);
        // Paths added in one go while this read ran are read next.
        if (!addsWaiting_.empty())
            startAddRead();
        // The chart's notifications on the next turn: "showImage" rebuilds every set's outline
        // at the chart's scale (35 ms at 2,000 sets), after the step that took them in (as long
        // again). The answer follows them, as it does loadCatalog's.
        MainQueue::async([this, alive, argument, done, loaded] {
            if (alive.expired())
                return;
            postLoadNotifications(argument);
            if (done)
                done(loaded);
        });
    });
}

ChartManagerController::LoadWalk ChartManagerController::walkCatalogs(const ReadSets& read)
{
    if (!model_)
        setModel(ChartManagerModel::chartManager());
    const std::vector<std::shared_ptr<OldCatalog>> list = model_->catalogs();
    LoadWalk walk;
    // A read off the main thread started the progress.
    ChartLibraryView* view = view_.load();
    if (list.empty()) {
        if (view && !read.empty())
            view->stopProgress();
        open();
        return walk;
    }
    if (view && read.empty())
        view->startProgress();
    // Over a copy: a catalog that fails is taken off the list, and the walk goes on.
    for (const auto& catalog : list) {
        if (!catalog->isVisible() || catalog->loaded() || addedUnread_.contains(catalog.get()))
            continue;
        const QString path = catalog->path();
        if (catalog->isS57Catalog()) {
            std::shared_ptr<S57Chart> set;
            if (const auto it = read.find(catalog.get()); it != read.end() && it->second.path == path) {
                set = it->second.set;
                if (set && s57Model_)
                    s57Model_->addS57Chart(set);
            } else if (s57Model_) {
                set = s57Model_->loadS57Catalog(path);
            }
            if (!set) {
                qCInfo(lcLibrary) << "exchange set not readable, taken off the library:" << path;
                model_->removeCatalog(catalog);
                walk.unreadable.push_back(catalog);
                continue;
            }
            catalog->setS57Chart(set);
        } else {
            const auto folder = BSBChartsModel::bsbCharts()->loadFolder(path);
            if (!folder) {
                if (!walk.first)
                    model_->removeCatalog(catalog);
                walk.unreadable.push_back(catalog);
                continue;
            }
            if (s57Controller_)
                folder->buildExtents(*s57Controller_, BSBChartsModel::bsbCharts()->loadedChart());
            catalog->setBSBChartsFolder(folder);
        }
        delegateDidLoadItem(catalog);
        catalog->setLoaded(true);
        if (!walk.first)
            walk.first = catalog;
    }
    if (view)
        view->stopProgress();
    return walk;
}

bool ChartManagerController::loadCatalogs(const QVariant& argument, const ReadSets& read, bool notify)
{
    const LoadWalk walk = walkCatalogs(read);
    if (walk.first)
        showLoaded(walk.first, argument);
    if (notify)
        postLoadNotifications(argument);
    return walk.first != nullptr;
}

void ChartManagerController::showLoaded(const std::shared_ptr<OldCatalog>& first, const QVariant& argument)
{
    if (s57Model_)
        s57Model_->consolidateS57Catalogs();
    // The search cleared first, so the list is reloaded once with every row.
    resetSearch();
    reloadCharts();
    if (argument.typeId() == QMetaType::Bool && argument.toBool())
        selectCatalog(first, true);
}

void ChartManagerController::postLoadNotifications(const QVariant& argument) const
{
    postChartNotification(QStringLiteral("showImage"));
    if (argument.typeId() == QMetaType::QString)
        postChartNotification(argument.toString());
}

// ---- adding ----

bool ChartManagerController::addCatalogWithPath(const QString& path, const QString& name, bool andOpen)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return false;
    QString catalogPath = info.absoluteFilePath();
    if (info.isDir()) {
        const QString found = ChartManagerVolumes::catalogInFolder(catalogPath);
        if (!found.isEmpty()) {
            catalogPath = found;
        } else {
            catalogPath = QDir(catalogPath).filePath(QStringLiteral("Catalog.031"));
            Alert::showMessageWithKey(QStringLiteral("NSNoCatalogExists"));
            if (!s57Model_ || !s57Model_->saveS57Catalog(catalogPath)) {
                Alert::showMessageWithKey(QStringLiteral("NSUnableToCreateCatalog"));
                return false;
            }
        }
    }
    if (ChartManagerVolumes::isOnDodRootVolume(catalogPath)) {
        Alert::showMessageWithKey(QStringLiteral("NSUnableToUseCatalogDirectlyFromENCROOTFolder"));
        return false;
    }
    if (!newCatalog(catalogPath, name))
        return false;
    if (!loadCatalog(true))
        return false;
    if (andOpen)
        open();
    setCheckForCharts();
    return true;
}

bool ChartManagerController::addFolderWithPaths(const QStringList& paths, const QString& name, bool andOpen,
                                                std::function<void(bool)> done)
{
    if (paths.isEmpty())
        return false;
    if (!model_)
        setModel(ChartManagerModel::chartManager());
    if (paths.size() == 1) {
        auto catalog = OldCatalog::catalog();
        catalog->setPath(paths.front());
        catalog->setName(name.isNull() ? paths.front() : name);
        const bool added = !model_->addCatalog(catalog) || loadCatalog(true);
        if (!added)
            tellUser(QStringLiteral("NSNoChartsFound"));
        if (added && andOpen)
            open();
        if (added)
            setCheckForCharts();
        if (done)
            done(added);
        return added;
    }
    // Several paths (thousands from a disc of exchange sets): listed now, so the refusals are
    // those of adding one by one, but read off the main thread, where reading each catalogue in
    // this one task held the window for a second and more.
    PendingAdd add;
    add.andOpen = andOpen;
    add.done = std::move(done);
    for (const QString& path : paths) {
        auto catalog = OldCatalog::catalog();
        catalog->setPath(path);
        catalog->setName(name.isNull() ? path : name);
        if (!model_->addCatalog(catalog)) {
            add.listedAlready = true;
            continue;
        }
        addedUnread_.insert(catalog.get());
        add.catalogs.push_back(std::move(catalog));
    }
    if (add.catalogs.empty()) {
        // Every path was listed already: nothing to read, as when they are added one by one.
        if (andOpen)
            open();
        setCheckForCharts();
        if (add.done)
            MainQueue::async([alive = std::weak_ptr<int>(alive_), done = std::move(add.done)] {
                if (!alive.expired())
                    done(true);
            });
        return true;
    }
    addsWaiting_.push_back(std::move(add));
    // One read at a time: a read running takes its own sets in first, then starts this one.
    if (!catalogRead_)
        startAddRead();
    return true;
}

void ChartManagerController::startAddRead()
{
    addsReading_ = std::move(addsWaiting_);
    addsWaiting_.clear();
    std::vector<std::pair<const OldCatalog*, QString>> toRead = shownUnreadSets();
    if (toRead.empty() || !s57Model_) {
        takeInAdds({});
        return;
    }
    readOffMainThread(std::move(toRead), [this](const ReadSets& read) { takeInAdds(read); });
}

void ChartManagerController::takeInAdds(const ReadSets& read)
{
    std::vector<PendingAdd> adds = std::move(addsReading_);
    addsReading_.clear();
    for (const auto& add : adds)
        for (const auto& catalog : add.catalogs)
            addedUnread_.erase(catalog.get());
    const LoadWalk walk = walkCatalogs(read);
    // What the adds listed and could not be read leaves the list, as each add of one path
    // has it (the walk keeps a raster folder when something was loaded before it).
    std::set<const OldCatalog*> unreadable;
    for (const auto& catalog : walk.unreadable)
        unreadable.insert(catalog.get());
    struct Outcome {
        int unreadable = 0;
        bool loaded = false;
    };
    std::vector<Outcome> outcomes(adds.size());
    std::shared_ptr<OldCatalog> selected;
    for (std::size_t i = 0; i < adds.size(); ++i) {
        for (const auto& catalog : adds[i].catalogs) {
            if (unreadable.contains(catalog.get())) {
                model_->removeCatalog(catalog);
                ++outcomes[i].unreadable;
            } else if (catalog->loaded()) {
                outcomes[i].loaded = true;
                // The last one read is selected, as it is after adding the paths one by one.
                selected = catalog;
            }
        }
    }
    if (walk.first)
        showLoaded(selected ? selected : walk.first, true);
    if (!addsWaiting_.empty())
        startAddRead();
    // The chart's notifications on the next turn (see loadCatalogInBackground), then what the
    // user is told and the callers' answers, with the window up to date.
    std::weak_ptr<int> alive = alive_;
    MainQueue::async([this, alive, adds = std::move(adds), outcomes = std::move(outcomes)] {
        if (alive.expired())
            return;
        postLoadNotifications(true);
        for (std::size_t i = 0; i < adds.size(); ++i) {
            for (int n = 0; n < outcomes[i].unreadable; ++n)
                tellUser(QStringLiteral("NSNoChartsFound"));
            const bool added = adds[i].listedAlready || outcomes[i].loaded;
            if (added && adds[i].andOpen)
                open();
            if (added)
                setCheckForCharts();
            if (adds[i].done)
                adds[i].done(added);
        }
    });
}

std::shared_ptr<OldCatalog> ChartManagerController::newCatalog(const QString& path, const QString& name, const QString& kelv)
{
    if (!model_)
        setModel(ChartManagerModel::chartManager());
    auto catalog = OldCatalog::catalog();
    catalog->setPath(path);
    catalog->setName(name);
    if (!kelv.isNull())
        catalog->setKELV(kelv);
    if (!model_->addCatalog(catalog))
        return nullptr;
    return catalog;
}

// ---- removing, unloading, showing and hiding ----

void ChartManagerController::removeCatalog(const std::shared_ptr<OldCatalog>& catalog)
{
    if (!catalog || catalog->loading() || !model_)
        return;
    if (!catalog->isS57Catalog()) {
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
    delegateWillUnloadItem(catalog);
    if (set && s57Model_)
        s57Model_->removeS57Chart(set);
    catalog->setS57Chart(nullptr);
    catalog->setLoaded(false);
    model_->removeCatalog(catalog);
    if (set && s57Model_)
        s57Model_->buildOrder();
    redisplay();
    delegateDidUnloadItem(catalog);
    reloadCharts();
    postChartNotification(QStringLiteral("updateOverView"));
    setCheckForCharts();
}

void ChartManagerController::removeCatalogQ(const std::shared_ptr<OldCatalog>& catalog)
{
    if (model_ && catalog)
        model_->removeCatalog(catalog);
}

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
    if (model_->updateVisibilityToVisible(visible, model_->catalogs()))
        reloadCharts();
}

void ChartManagerController::reloadCharts()
{
    if (model_)
        Q_EMIT model_->outlineChanged();
    Q_EMIT chartsReloaded();
}

// ---- questions ----

bool ChartManagerController::canScrollToS57CatalogRecord(const S57CatalogRecord* record) const
{
    if (!record)
        return false;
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
    if (!record->loaded())
        setFirstToLoadS57CatalogRecord(record);
    const QPainterPath* extent = record->extentOnChart();
    if (!extent || extent->isEmpty() || !view)
        return;
    const QRectF b = extent->boundingRect();
    const QSizeF size = view->scrollViewSize();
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
    if (feature && feature->s57Coordinate() && view) {
        const auto& c = *feature->s57Coordinate();
        view->showS57Objects({object}, QPointF(c.longitude(), c.latitude()));
    }
    S57ChartItems* cell = object->s57ChartItems();
    if (!cell || !cell->s57CatalogRecord() || !feature || !view)
        return;
    const QPointF point = view->positionOnChartForFeature(*cell, *feature);
    if (!isKnown(point))
        return;
    const QSizeF size = view->scrollViewSize();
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
        if (!isKnown(p) || !std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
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
    b = bsbChartBoundsOnChart(*chart);
    if (ChartLibraryRects::isEmpty(b))
        return;
    const QSizeF size = view->scrollViewSize();
    const QPointF target(b.x() - (size.width() - b.width()) * 0.5, b.y() - (size.height() - b.height()) * 0.5);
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
    selectS57CatalogRecord(record, false);
    if (!record->loaded())
        setFirstToLoadS57CatalogRecord(record);
}

void ChartManagerController::selectCatalog(const std::shared_ptr<OldCatalog>& catalog, bool expand)
{
    if (catalog)
        Q_EMIT selectionRequested(catalog, expand);
}

void ChartManagerController::selectS57CatalogRecord(const std::shared_ptr<S57CatalogRecord>& record, bool openWindow)
{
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
    if (isSignalConnected(QMetaMethod::fromSignal(&ChartManagerController::sheetRequested))) {
        Q_EMIT sheetRequested(key);
        return;
    }
    qCWarning(lcLibrary) << Alert::localizedStringWithKey(key);
    Alert::showMessageWithKey(static_cast<QWidget*>(nullptr), key);
}

void ChartManagerController::delegateDidLoadItem(const std::shared_ptr<OldCatalog>& catalog)
{
    if (ChartLibraryDelegate* d = delegate_)
        d->chartViewDidLoadItem(catalog.get());
}

void ChartManagerController::delegateWillUnloadItem(const std::shared_ptr<OldCatalog>& catalog)
{
    if (ChartLibraryDelegate* d = delegate_)
        d->chartViewWillUnloadItem(catalog.get());
}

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
