#include "app/AppController.h"

#include "account/Derovoz.h"
#include "app/InstallController.h"
#include "app/PreferencesController.h"
#include "app/SaveMessages.h"
#include "app/UnitsController.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "charts/s57/S57ObjectsModel.h"
#include "chartwindow/AnnotateController.h"
#include "chartwindow/CachedImageChartViewDelegate.h"
#include "chartwindow/ChartController.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/GribController.h"
#include "chartwindow/OverViewController.h"
#include "core/Alert.h"
#include "core/AppNotifications.h"
#include "core/OldSettings.h"
#include "core/WindowController.h"
#include "library/ChartManagerController.h"
#include "library/DownloadManagerController.h"
#include "navdata/formats/GPXImport.h"
#include "navdata/formats/ImportReport.h"
#include "navdata/GroupsModel.h"
#include "navdata/formats/KMLImport.h"
#include "navdata/RouteController.h"
#include "navdata/RoutesModel.h"
#include "navdata/TrackController.h"
#include "navdata/TracksModel.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointsModel.h"
#include "navinput/AISController.h"
#include "navinput/AISSettingsController.h"
#include "navinput/GPSController.h"
#include "navinput/GPSSettingsController.h"
#include "navinput/GPSSimulateController.h"
#include "navinput/InstrumentsController.h"
#include "navinput/InstrumentsSettingsController.h"
#include "navinput/TCPIPController.h"
#include "navinput/TransponderController.h"
#include "platform/FilePanels.h"
#include "platform/Lifecycle.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/ShownAddress.h"
#include "platform/StartupTrace.h"
#include "weather/GribModel.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <mutex>
#include <utility>

namespace marlix {

namespace {

AppController* gSharedInstance = nullptr;

} // namespace

const QString AppController::kHelpWebSiteKey = QStringLiteral("helpWebSiteURL");
const QString AppController::kHelpSupportKey = QStringLiteral("helpSupportURL");

void AppController::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        (void)OldSettings::dictionary();
        S57ObjectsModel::install(); // cells read from now on get readable objects
    });
}

AppController* AppController::sharedInstance()
{
    return gSharedInstance;
}

AppController::AppController(QObject* parent) : QObject(parent)
{
    initialize();
}

AppController::~AppController()
{
    if (lifecycle_) {
        lifecycle_->removeSaveStep(saveStepId_);
        lifecycle_->removeSaveStep(storeStepId_);
        lifecycle_->setShouldQuit({});
        lifecycle_->setSaveFailedQuestion({});
    }
    workspaceObservers_.clear();
    if (gSharedInstance == this)
        gSharedInstance = nullptr;
}

WindowController* AppController::Outlets::controller(Outlet outlet) const
{
    switch (outlet) {
#define MARLIX_OUTLET_CASE(Type, name) \
    case Outlet::name:                 \
        return name;
        MARLIX_WINDOW_CONTROLLERS(MARLIX_OUTLET_CASE)
#undef MARLIX_OUTLET_CASE
    }
    return nullptr;
}

void AppController::connectOutlets(const Outlets& outlets)
{
    outlets_ = outlets;
}

bool AppController::delegateHandlesKey(const QString& key)
{
    return key == QLatin1String("gps") || key == QLatin1String("instruments") ||
           key == QLatin1String("chart") || key == QLatin1String("waypoints");
}

QObject* AppController::valueForKey(const QString& key) const
{
    if (key == QLatin1String("gps"))
        return gps();
    if (key == QLatin1String("instruments"))
        return instruments();
    if (key == QLatin1String("chart"))
        return chart();
    if (key == QLatin1String("waypoints"))
        return waypoints();
    return nullptr;
}

void AppController::awakeFromNib()
{
    gSharedInstance = this;

    // Date formatters here have one behaviour only; nothing to choose.

    {
        InstallController installer;
        installer.displayInstaller();
    }

    NotificationCenter& center = NotificationCenter::defaultCenter();
    workspaceObservers_.push_back(center.addObserver(kWorkspaceWillSleepNotification, nullptr,
        [this](const Notification& n) { applicationWillSleep(n); }));
    workspaceObservers_.push_back(center.addObserver(kWorkspaceDidWakeNotification, nullptr,
        [this](const Notification& n) { applicationWillWake(n); }));

    ownedChartViewDelegate_ = std::make_unique<CachedImageChartViewDelegate>();
    chartViewDelegate_ = ownedChartViewDelegate_.get();
}

QString AppController::folderReason()
{
    // Named by the chart manager's own buttons, so the text cannot name one it does not have.
    return Alert::localizedStringWithKey(QStringLiteral("NSFileIsFolder"))
        .arg(Alert::localizedStringWithKey(QStringLiteral("NSAddCatalog")),
             Alert::localizedStringWithKey(QStringLiteral("NSAddFolder")),
             Alert::localizedStringWithKey(QStringLiteral("NSChartManager")));
}

bool AppController::openFile(const QString& path)
{
    return handOver(path, openFileDelay_, nullptr);
}

bool AppController::handOver(const QString& path, std::chrono::milliseconds delay, QWidget* window)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    const QString ext = info.suffix();
    if (ext == QLatin1String("031")) {
        // Listed already: the chart manager selects it and says so (and reads it when it was not
        // there before).
        // At launch a new one is only listed: the start's read of the library reads it. Handed
        // over later, it is read and shown at once, selected, as adding it in the window does.
        ChartManagerController* manager = outlets_.chartManagerController;
        if (manager && (launched_ || !manager->newCatalog(path, path)))
            manager->addCatalogWithPath(path, path, true);
    } else if (ChartManagerController::isS57CellFile(path) || BSBChartsFolder::isChart(path)) {
        // A chart file stands for its folder, as choosing the folder in the chart manager does:
        // a cell's exchange set (its catalogue, or one written for its cells), a raster chart's
        // folder. After the delay, so that at launch the chart manager has woken.
        if (!info.isFile()) {
            refuse(path, info.isDir() ? folderReason() : Alert::localizedStringWithKey(QStringLiteral("NSFileNotFound")),
                   window);
            return false;
        }
        const bool cell = ChartManagerController::isS57CellFile(path);
        QTimer::singleShot(delay, this, [this, path, cell, folder = info.absolutePath()] {
            ChartManagerController* manager = outlets_.chartManagerController;
            if (!manager || MainQueue::isQuitting())
                return;
            if (cell)
                manager->addCatalogWithPath(path, folder, true);
            else
                manager->addFolderWithPaths({folder}, QString(), true, [](bool) {});
        });
    } else if (GribModel::isGribFile(path)) {
        // As the Weather menu opens it: a compressed ".grb.bz2" too.
        QTimer::singleShot(delay, this, [this, path] { openGRIB(path); });
    } else if (ext.compare(QLatin1String("KML"), Qt::CaseInsensitive) == 0 ||
               ext.compare(QLatin1String("KMZ"), Qt::CaseInsensitive) == 0 ||
               ext.compare(QLatin1String("GPX"), Qt::CaseInsensitive) == 0) {
        QTimer::singleShot(delay, this, [this, path] {
            // As openKMLGPX will import it; a file that is neither GPX nor KML it does not import.
            const QColor color = outlets_.trackController ? outlets_.trackController->trackColor() : QColor(Qt::black);
            GPXImport::readFirst(path, [self = QPointer<AppController>(this), path] {
                QString why;
                if (!self)
                    return;
                const bool ok = self->openKMLGPX(path, &why);
                StartupTrace::mark("import taken in");
                const bool read = KMLImport::isKML(path) || GPXImport::isGPX(path);
                const formats::ImportReport report = read ? TracksModel::tracks()->importReport() : formats::ImportReport();
                if (ok && report.refusedCount == 0)
                    return;
                // Handed over by the system: no window of ours asked, so a free one tells.
                if (!ok)
                    qCWarning(lcApp) << "nothing was imported from" << path << why;
                formats::ImportMessage::of(path, ok, why, report).show(nullptr);
            }, GPXImport::Into{outlets_.waypointController, color, std::nullopt});
        });
    } else {
        refuse(path, info.isDir() ? folderReason() : Alert::localizedStringWithKey(QStringLiteral("NSFileKindNotOpened")),
               window);
        return false;
    }
    return true;
}

void AppController::refuse(const QString& path, const QString& why, QWidget* window)
{
    qCWarning(lcApp).noquote() << "not opened:" << path << "-" << why;
    // The files handed over together (a command line, a drop, a dialog's choice) are named in
    // one message, on the next turn, once they all have been seen.
    const bool first = refused_.isEmpty();
    refused_.append(path + QStringLiteral(": ") + why);
    if (window)
        refusedWindow_ = window;
    if (!first)
        return;
    QTimer::singleShot(0, this, [this] {
        const QStringList lines = std::exchange(refused_, {});
        QWidget* on = refusedWindow_ && refusedWindow_->isVisible() ? refusedWindow_.data() : nullptr;
        refusedWindow_.clear();
        if (lines.isEmpty() || MainQueue::isQuitting())
            return;
        Alert::showMessage(on, Alert::localizedStringWithKey(QStringLiteral("NSFilesNotOpened")),
                           lines.join(QLatin1Char('\n')), Alert::Icon::warning);
    });
}

void AppController::onFileOpenChart(QWidget* window)
{
    if (outlets_.chartController)
        outlets_.chartController->open();
    QFileDialog panel(window);
    panel.setObjectName(QStringLiteral("openChartPanel"));
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setWindowModality(Qt::ApplicationModal);
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setWindowTitle(Alert::localizedStringWithKey(QStringLiteral("NSOpenChart")));
    // The kinds a file handed over may be; the patterns in both letter cases, as the files come.
    panel.setNameFilters({QStringLiteral("Charts and chart files (*.000 *.031 *.kap *.KAP *.cap *.CAP *.nos *.NOS "
                                         "*.grb *.GRB *.grib *.GRIB *.grb1 *.grb.bz2 *.GRB.bz2 *.grib.bz2 "
                                         "*.kml *.KML *.kmz *.KMZ *.gpx *.GPX)"),
                          QStringLiteral("All files (*)")});
    const QStringList chosen = runFilePanel(panel);
    if (MainQueue::isQuitting())
        return;
    for (const QString& path : chosen)
        handOver(path, std::chrono::milliseconds(0), window);
}

void AppController::applicationDidFinishLaunching()
{
    launched_ = true;
    Derovoz::launchSyncPond();
}

bool AppController::applicationShouldHandleReopen(bool)
{
    if (outlets_.chartController)
        outlets_.chartController->open();
    return true;
}

AppController::TerminateReply AppController::applicationShouldTerminate()
{
    if (!outlets_.waypointController || !outlets_.waypointController->gotoWaypoint())
        return TerminateReply::TerminateNow;
    const bool yes = Alert::showYes(QStringLiteral("NSActiveWaypoint"));
    // A quit forced while the question was open (SIGTERM) answered nothing: leave the goto.
    if (MainQueue::isQuitting())
        return TerminateReply::TerminateNow;
    if (!yes)
        return TerminateReply::TerminateCancel;
    if (outlets_.chartSettingsController)
        outlets_.chartSettingsController->onCancelGoto(nullptr);
    return TerminateReply::TerminateNow;
}

bool AppController::shouldQuit()
{
    if (quitAnswered_)
        return true;
    if (asking_)
        return false;
    asking_ = true;
    const TerminateReply reply = applicationShouldTerminate();
    saveWaypointsAtQuit_ = saveRoutesAtQuit_ = false;
    if (reply == TerminateReply::TerminateNow && !MainQueue::isQuitting() && outlets_.chartController) {
        const ChartController::ListsToSave lists = outlets_.chartController->shouldSave();
        saveWaypointsAtQuit_ = lists.waypoints;
        saveRoutesAtQuit_ = lists.routes;
    }
    asking_ = false;
    quitAnswered_ = reply == TerminateReply::TerminateNow;
    return quitAnswered_;
}

void AppController::applicationWillTerminate()
{
    // A quit nobody answered (a signal, a session end that cannot wait for a dialog) would drop
    // the changed waypoints and routes: they are kept, saved unasked. Marks a navigator loses at
    // a shutdown are the worse harm; a user who answered "Don't Save" was asked and is not here.
    if (outlets_.chartController) {
        if (!quitAnswered_)
            outlets_.chartController->keepChangedLists();
        else  // what fails is the quit's question (SaveReports gathers it)
            (void)outlets_.chartController->saveLists({saveWaypointsAtQuit_, saveRoutesAtQuit_});
    }
    OldSettings::setItem(QStringLiteral("appVersion"),
                         Alert::localizedStringWithKey(QStringLiteral("CFBundleGetInfoString")));
    saveSettings();
}

void AppController::applicationWillSleep(const Notification& notification)
{
    for (Outlet outlet : kSleepOrder)
        if (WindowController* controller = outlets_.controller(outlet))
            controller->applicationWillSleep(notification);
}

void AppController::applicationWillWake(const Notification& notification)
{
    for (Outlet outlet : kWakeOrder)
        if (WindowController* controller = outlets_.controller(outlet))
            controller->applicationWillWake(notification);
}

void AppController::openGRIB(const QString& path)
{
    if (path.isEmpty() || !outlets_.gribController)
        return;
    if (!outlets_.gribController->openGRIB(path))
        return;
    const auto& grids = GribModel::grib()->gribPoints();
    if (grids.empty() || !grids.front())
        return;
    if (outlets_.chartController)
        outlets_.chartController->setLastPositionOnGPS(grids.front()->centerOnGPS());
    outlets_.gribController->onScrollTo(nullptr);
}

bool AppController::openKMLGPX(const QString& path, QString* why)
{
    if (path.isEmpty())
        return false;
    TracksModel* tracks = TracksModel::tracks();
    bool imported = false;
    QString reason;
    if (KMLImport::isKML(path)) {
        imported = tracks->kmlImport(path, outlets_.waypointController);
        reason = tracks->importError();
    } else if (GPXImport::isGPX(path)) {
        const QColor color = outlets_.trackController ? outlets_.trackController->trackColor() : QColor(Qt::black);
        imported = tracks->gpxImport(path, color, outlets_.waypointController);
        reason = tracks->importError();
    } else {
        // Nothing was tried: the list's last error belongs to another file (the files handed
        // over together are read side by side and arrive in any order).
        QFile file(path);
        reason = file.open(QIODevice::ReadOnly) ? QStringLiteral("neither a KML, KMZ nor a GPX document")
                                                : file.errorString();
    }
    if (!imported && why)
        *why = reason;
    tracks->reloadData();
    WaypointsModel::waypoints()->reloadData();
    WaypointsModel::waypoints()->groups()->reloadData();
    // The routes window lists the routes its search matched: the file's new routes join that
    // list, or the window showed none of them until its search was edited.
    if (outlets_.routeController)
        outlets_.routeController->matchAgain();
    else
        RoutesModel::routes()->reloadData();
    return imported;
}

void AppController::saveSettings()
{
    for (Outlet outlet : kSaveOrder)
        if (WindowController* controller = outlets_.controller(outlet))
            controller->saveSettings();
    if (!OldSettings::save())
        qCWarning(lcApp) << "the settings of this run could not be written";
}

bool AppController::validateMenuItem(const QAction*) const
{
    return true;
}

namespace {

// A web address from the settings; only http and https are opened, anything else is the
// default (a setting must not make the Help menu open a local file or run a handler).
QUrl webAddress(const QString& key, const char* fallback)
{
    const QUrl url(OldSettings::stringItem(key), QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
        !url.host().isEmpty())
        return url;
    return QUrl(QString::fromLatin1(fallback));
}

// A page that no browser took is said in a window, with its address to open by hand.
void openWeb(const QUrl& url)
{
    if (QDesktopServices::openUrl(url))
        return;
    // Shown as every address the program shows: without a user, query or fragment.
    const QString shown = shownAddress(url);
    qCWarning(lcApp).noquote() << "no browser took" << shown;
    Alert::showMessage(Alert::localizedStringWithKey(QStringLiteral("NSNoBrowser")).replace(QLatin1String("%@"), shown));
}

} // namespace

QUrl AppController::helpWebSite()
{
    return webAddress(kHelpWebSiteKey, "https://www.marlix.app/");
}

QUrl AppController::helpSupportPage()
{
    return webAddress(kHelpSupportKey, "https://www.marlix.app/support/");
}

void AppController::onHelpMarlix()
{
    openWeb(helpWebSite());
}

void AppController::onHelpContactSupport()
{
    openWeb(helpSupportPage());
}

void AppController::onFileKelvaraAccount()
{
    QWidget* window = Derovoz::kelvaraWindow();
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

void AppController::connectToLifecycle(Lifecycle& lifecycle)
{
    if (lifecycle_)
        return;
    lifecycle_ = &lifecycle;
    lifecycle.setShouldQuit([this] { return shouldQuit(); });
    // A quit the user cancelled because its saves failed asks its questions again next time.
    lifecycle.setSaveFailedQuestion(SaveMessages::askAtQuit, [this] { quitAnswered_ = false; });
    saveStepId_ = lifecycle.addSaveStep(QStringLiteral("settings"), [this] { applicationWillTerminate(); });
    // Edits queued for the store (the windows' switches, the settings' own) are written while
    // the store's queues still run: stopped all at once, its SQLite queue refuses them. An edit
    // a full disk refused earlier is still only dirty: it is written here, and when it cannot be
    // the store is listed among the files not saved (Try Again runs this step again).
    storeStepId_ = lifecycle.addSaveStep(QStringLiteral("store"),
                                         [this] { Derovoz::commitDirty(storeDrainBound_); });
}

void AppController::terminate()
{
    if (lifecycle_) {
        lifecycle_->requestQuit();
        return;
    }
    // Not part of a quit path (a test): ask, save and leave the loop.
    if (!shouldQuit())
        return;
    applicationWillTerminate();
    QCoreApplication::quit();
}

} // namespace marlix
