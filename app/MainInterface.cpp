#include "app/MainInterface.h"

#include "app/AppChartManagerPeers.h"
#include "app/AppChartWindowPeers.h"
#include "app/ChartWindowLibraryView.h"
#include "app/PreferencesController.h"
#include "app/UnitsController.h"
#include "chartwindow/AnnotateController.h"
#include "chartwindow/ChartController.h"
#include "chartwindow/ChartDocumentView.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/ChartViewDelegate.h"
#include "chartwindow/NSChartScrollView.h"
#include "chartwindow/NSChartView.h"
#include "chartwindow/GribController.h"
#include "chartwindow/OverViewController.h"
#include "library/ChartManagerController.h"
#include "library/DownloadManagerController.h"
#include "navdata/RouteController.h"
#include "navdata/TrackController.h"
#include "navdata/WaypointController.h"
#include "navinput/AISController.h"
#include "navinput/AISSettingsController.h"
#include "navinput/GPSController.h"
#include "navinput/GPSSettingsController.h"
#include "navinput/GPSSimulateController.h"
#include "navinput/InstrumentsController.h"
#include "navinput/InstrumentsSettingsController.h"
#include "navinput/TCPIPController.h"
#include "navinput/TransponderController.h"

#include <QAction>
#include <QDateTime>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace marlix {

MainInterface::MainInterface() = default;

MainInterface::~MainInterface()
{
    // The delegate points at the controllers: it goes first, once nothing reports to the
    // chart-view delegate it owns; the peers the chart window points at go last.
    disconnectDelegateOutlets();
    appController_.reset();
    controllerOwner_.reset();
    chartWindowPeers_.reset();
    chartManagerPeers_.reset();
}

void MainInterface::load()
{
    appController_ = std::make_unique<AppController>();
    makeControllers();
    buildMenus();

    appController_->awakeFromNib();
    connectDelegateOutlets();
    const AppController::Outlets& o = appController_->outlets();
    for (Outlet outlet : kAwakeOrder)
        o.controller(outlet)->awakeFromNib();
    // The preferences window's redraw requests go to the chart view, which exists now.
    if (ChartDocumentView* view = o.chartController->chartView(); view && view->widget())
        o.preferencesController->setView(view->widget());
}

void MainInterface::connectDelegateOutlets()
{
    const AppController::Outlets& o = appController_->outlets();
    ChartViewDelegate* delegate = appController_->chartViewDelegate();
    chartWindowPeers_->setChartViewDelegate(delegate);
    o.chartManagerController->setChartViewDelegate(delegate);
}

void MainInterface::disconnectDelegateOutlets()
{
    if (!appController_ || !chartWindowPeers_)
        return;
    const AppController::Outlets& o = appController_->outlets();
    o.chartManagerController->stopLoadingThread();
    o.chartManagerController->setChartViewDelegate(nullptr);
    chartWindowPeers_->setChartViewDelegate(nullptr);
    if (NSChartView* view = o.chartController->nsChartView(); view && view->scrollView())
        view->scrollView()->setChartViewDelegate(nullptr);
}

void MainInterface::makeControllers()
{
    controllerOwner_ = std::make_unique<QObject>();
    QObject* owner = controllerOwner_.get();
    AppController::Outlets o;
#define MARLIX_MAKE_CONTROLLER(Type, outlet) o.outlet = new Type(owner);
    MARLIX_WINDOW_CONTROLLERS(MARLIX_MAKE_CONTROLLER)
#undef MARLIX_MAKE_CONTROLLER
    o.chartController->setChartSettingsController(o.chartSettingsController);
    o.chartController->setPreferences(o.preferencesController);
    chartWindowPeers_ = std::make_unique<AppChartWindowPeers>(o.chartManagerController, o.waypointController);
    o.chartController->setPeers(chartWindowPeers_.get());
    o.chartSettingsController->setPeers(chartWindowPeers_.get());
    chartWindowPeers_->setAnnotateController(o.annotateController);
    o.annotateController->setChartView(o.chartController->markerView());
    o.gpsController->setGPSSettingsController(o.gpsSettingsController);
    o.gpsController->setPreferences(o.preferencesController);
    // The chart library sees the chart window through its own interface, made here.
    o.chartManagerController->setS57Controller(&o.chartController->s57Controller());
    o.chartManagerController->adoptScrollView(std::make_unique<ChartWindowLibraryView>(o.chartController));
    chartManagerPeers_ = std::make_unique<AppChartManagerPeers>(appController_.get());
    o.chartManagerController->setPeers(chartManagerPeers_.get());
    // The own ship reaches the chart window from the GPS handlers; the other receivers of a fix
    // are linked as their controllers come to take it.
    {
        GPSLinks links = o.gpsController->links();
        QPointer<ChartController> chart(o.chartController);
        links.chartPlotPosition = [chart](QPointF position) {
            if (chart)
                chart->plotPosition(position);
        };
        links.setSog = [chart](float knots) {
            if (chart)
                chart->setSog(knots);
        };
        links.setCog = [chart](float degrees) {
            if (chart)
                chart->setCog(degrees);
        };
        // Track capture: the track window decides whether a fix becomes a point.
        QPointer<TrackController> track(o.trackController);
        links.trackPlotPosition = [track](QPointF position) {
            if (track)
                track->plotPosition(position);
        };
        links.trackCapture = [track] { return track && track->trackCapture(); };
        links.trackCaptureInterval = [track] { return track ? double(track->trackCaptureInterval()) : 0.0; };
        links.createTrackFromGPS = [track](const GPSLinks::TrackPoint& p) {
            if (track)
                track->createTrackFromGPS(QDateTime::currentDateTimeUtc(), p.position, p.cog, p.sog, p.heading, p.speed,
                                          p.depth, p.temperature, p.windAngle, p.windSpeed, unsigned(p.interval));
        };
        o.gpsController->setLinks(std::move(links));
    }
    {
        QPointer<ChartController> chart(o.chartController);
        o.trackController->setChartVisible([chart] { return chart && chart->isVisible(); });
        QPointer<GPSSettingsController> gpsSettings(o.gpsSettingsController);
        o.trackController->setTransferAllowed(
            [gpsSettings] { return gpsSettings && gpsSettings->canConnect() && gpsSettings->type() <= 1; });
    }
    appController_->connectOutlets(o);
}

QMenuBar* MainInterface::menuBar() const
{
    return appController_->outlets().chartController->window()->menuBar();
}

void MainInterface::buildMenus()
{
    AppController* app = appController_.get();
    PreferencesController* preferences = appController_->outlets().preferencesController;
    const auto byApp = [app](const QAction* a) { return app->validateMenuItem(a); };
    const auto byPreferences = [preferences](const QAction* a) { return preferences->validateMenuItem(a); };
    QMenuBar* bar = menuBar();

    fileMenu_ = bar->addMenu(QStringLiteral("&File"));
    fileMenu_->setObjectName(QStringLiteral("fileMenu"));
    QAction* account = fileMenu_->addAction(QStringLiteral("Chart &Account…"));
    account->setObjectName(QStringLiteral("fileKelvaraAccountMenuItem"));
    QObject::connect(account, &QAction::triggered, app, [app] { app->onFileKelvaraAccount(); });
    validateWith(account, byApp);
    ChartManagerController* chartManager = appController_->outlets().chartManagerController;
    QAction* manager = fileMenu_->addAction(QStringLiteral("Chart &Manager…"));
    manager->setObjectName(QStringLiteral("fileChartManagerMenuItem"));
    QObject::connect(manager, &QAction::triggered, chartManager, [chartManager] { chartManager->onFileChartManager(); });
    fileMenu_->addSeparator();
    fileMenu_->addAction(preferences->preferencesMenuItem());
    validateWith(preferences->preferencesMenuItem(), byPreferences);
    fileMenu_->addSeparator();
    quitAction_ = fileMenu_->addAction(QStringLiteral("&Quit Marlix"));
    quitAction_->setObjectName(QStringLiteral("quitMenuItem"));
    quitAction_->setShortcut(QKeySequence::Quit);
    quitAction_->setMenuRole(QAction::QuitRole);
    QObject::connect(quitAction_, &QAction::triggered, app, [app] { app->terminate(); });
    validateWith(quitAction_, byApp);

    viewMenu_ = bar->addMenu(QStringLiteral("&View"));
    viewMenu_->setObjectName(QStringLiteral("viewMenu"));
    viewMenu_->addAction(preferences->viewTrueBearingsMenuItem());
    validateWith(preferences->viewTrueBearingsMenuItem(), byPreferences);
    AnnotateController* annotate = appController_->outlets().annotateController;
    viewMenu_->addAction(annotate->viewAnnotationMenuItem());
    validateWith(annotate->viewAnnotationMenuItem(), [annotate](const QAction* a) { return annotate->validateMenuItem(a); });

    // The GPS menu: the position transponder's panel.
    TransponderController* transponder = appController_->outlets().transponderController;
    gpsMenu_ = bar->addMenu(QStringLiteral("&GPS"));
    gpsMenu_->setObjectName(QStringLiteral("gpsMenu"));
    gpsMenu_->addAction(transponder->gpsTransponderMenuItem());
    validateWith(transponder->gpsTransponderMenuItem(),
                 [transponder](const QAction* a) { return transponder->validateMenuItem(a); });

    // The Tracks menu: the tracks window, capture and the track file; its entries are
    // validated by the track window as the menu opens.
    bar->addMenu(appController_->outlets().trackController->tracksMenu());

    helpMenu_ = bar->addMenu(QStringLiteral("&Help"));
    helpMenu_->setObjectName(QStringLiteral("helpMenu"));
    QAction* help = helpMenu_->addAction(QStringLiteral("Marlix &Help"));
    help->setObjectName(QStringLiteral("helpMarlixMenuItem"));
    help->setShortcut(QKeySequence::HelpContents);
    QObject::connect(help, &QAction::triggered, app, [app] { app->onHelpMarlix(); });
    validateWith(help, byApp);
    QAction* support = helpMenu_->addAction(QStringLiteral("&Contact Support"));
    support->setObjectName(QStringLiteral("helpContactSupportMenuItem"));
    QObject::connect(support, &QAction::triggered, app, [app] { app->onHelpContactSupport(); });
    validateWith(support, byApp);

    for (QMenu* menu : {fileMenu_, viewMenu_, gpsMenu_, helpMenu_})
        validateOnOpen(menu);
}

void MainInterface::validateWith(QAction* entry, std::function<bool(const QAction*)> validate)
{
    validators_.insert(entry, std::move(validate));
}

void MainInterface::validateOnOpen(QMenu* menu)
{
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
        for (QAction* a : menu->actions()) {
            const auto validator = validators_.constFind(a);
            if (validator != validators_.cend())
                a->setEnabled((*validator)(a));
        }
    });
}

} // namespace marlix
