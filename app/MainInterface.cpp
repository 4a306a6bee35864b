#include "app/MainInterface.h"

#include "app/AppChartWindowPeers.h"
#include "app/ChartWindowLibraryView.h"
#include "app/PreferencesController.h"
#include "app/UnitsController.h"
#include "chartwindow/AnnotateController.h"
#include "chartwindow/ChartController.h"
#include "chartwindow/ChartViewDelegate.h"
#include "chartwindow/ChartDocumentView.h"
#include "chartwindow/ChartSettingsController.h"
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

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace marlix {

MainInterface::MainInterface() = default;

MainInterface::~MainInterface()
{
    // The delegate points at the controllers: it goes first; the peers the chart window points
    // at go last.
    appController_.reset();
    controllerOwner_.reset();
    chartWindowPeers_.reset();
}

void MainInterface::load()
{
    appController_ = std::make_unique<AppController>();
    makeControllers();
    buildMenus();

    appController_->awakeFromNib();
    connectDelegateOutlets();
    const AppController::Outlets& o = appController_->outlets();
    // Each controller wakes once; the chart window last, so it opens with the rest ready.
    o.preferencesController->awakeFromNib();
    o.unitsController->awakeFromNib();
    o.gpsSettingsController->awakeFromNib();
    o.gpsController->awakeFromNib();
    o.gpsSimulateController->awakeFromNib();
    o.instrumentsSettingsController->awakeFromNib();
    o.instrumentsController->awakeFromNib();
    o.aisSettingsController->awakeFromNib();
    o.aisController->awakeFromNib();
    o.tcpipController->awakeFromNib();
    o.waypointController->awakeFromNib();
    o.routeController->awakeFromNib();
    o.trackController->awakeFromNib();
    o.annotateController->awakeFromNib();
    o.gribController->awakeFromNib();
    o.chartManagerController->awakeFromNib();
    o.downloadManagerController->awakeFromNib();
    o.overViewController->awakeFromNib();
    o.chartSettingsController->awakeFromNib();
    o.chartController->awakeFromNib();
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

void MainInterface::makeControllers()
{
    controllerOwner_ = std::make_unique<QObject>();
    QObject* owner = controllerOwner_.get();
    AppController::Outlets o;
    o.gpsController = new GPSController(owner);
    o.gpsSettingsController = new GPSSettingsController(owner);
    o.gpsSimulateController = new GPSSimulateController(owner);
    o.instrumentsController = new InstrumentsController(owner);
    o.instrumentsSettingsController = new InstrumentsSettingsController(owner);
    o.aisController = new AISController(owner);
    o.aisSettingsController = new AISSettingsController(owner);
    o.chartController = new ChartController(owner);
    o.chartSettingsController = new ChartSettingsController(owner);
    o.preferencesController = new PreferencesController(owner);
    o.trackController = new TrackController(owner);
    o.annotateController = new AnnotateController(owner);
    o.waypointController = new WaypointController(owner);
    o.routeController = new RouteController(owner);
    o.gribController = new GribController(owner);
    o.chartManagerController = new ChartManagerController(owner);
    o.downloadManagerController = new DownloadManagerController(owner);
    o.overViewController = new OverViewController(owner);
    o.tcpipController = new TCPIPController(owner);
    o.unitsController = new UnitsController(owner);
    o.chartController->setChartSettingsController(o.chartSettingsController);
    o.chartController->setPreferences(o.preferencesController);
    chartWindowPeers_ = std::make_unique<AppChartWindowPeers>(o.chartManagerController, o.waypointController);
    o.chartController->setPeers(chartWindowPeers_.get());
    o.chartSettingsController->setPeers(chartWindowPeers_.get());
    o.gpsController->setGPSSettingsController(o.gpsSettingsController);
    o.gpsController->setPreferences(o.preferencesController);
    // The chart library sees the chart window through its own interface, made here.
    o.chartManagerController->setS57Controller(&o.chartController->s57Controller());
    o.chartManagerController->adoptScrollView(std::make_unique<ChartWindowLibraryView>(o.chartController));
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
        o.gpsController->setLinks(std::move(links));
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
    QMenuBar* bar = menuBar();

    fileMenu_ = bar->addMenu(QStringLiteral("&File"));
    fileMenu_->setObjectName(QStringLiteral("fileMenu"));
    QAction* account = fileMenu_->addAction(QStringLiteral("Chart &Account…"));
    account->setObjectName(QStringLiteral("fileKelvaraAccountMenuItem"));
    QObject::connect(account, &QAction::triggered, app, [app] { app->onFileKelvaraAccount(); });
    fileMenu_->addSeparator();
    fileMenu_->addAction(appController_->outlets().preferencesController->preferencesMenuItem());
    fileMenu_->addSeparator();
    quitAction_ = fileMenu_->addAction(QStringLiteral("&Quit Marlix"));
    quitAction_->setObjectName(QStringLiteral("quitMenuItem"));
    quitAction_->setShortcut(QKeySequence::Quit);
    quitAction_->setMenuRole(QAction::QuitRole);
    QObject::connect(quitAction_, &QAction::triggered, app, [app] { app->terminate(); });

    viewMenu_ = bar->addMenu(QStringLiteral("&View"));
    viewMenu_->setObjectName(QStringLiteral("viewMenu"));
    viewMenu_->addAction(appController_->outlets().preferencesController->viewTrueBearingsMenuItem());

    helpMenu_ = bar->addMenu(QStringLiteral("&Help"));
    helpMenu_->setObjectName(QStringLiteral("helpMenu"));
    QAction* help = helpMenu_->addAction(QStringLiteral("Marlix &Help"));
    help->setObjectName(QStringLiteral("helpMarlixMenuItem"));
    help->setShortcut(QKeySequence::HelpContents);
    QObject::connect(help, &QAction::triggered, app, [app] { app->onHelpMarlix(); });
    QAction* support = helpMenu_->addAction(QStringLiteral("&Contact Support"));
    support->setObjectName(QStringLiteral("helpContactSupportMenuItem"));
    QObject::connect(support, &QAction::triggered, app, [app] { app->onHelpContactSupport(); });

    // Every entry is enabled whenever its menu opens.
    for (QMenu* menu : {fileMenu_, helpMenu_})
        QObject::connect(menu, &QMenu::aboutToShow, app, [app, menu] {
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    a->setEnabled(app->validateMenuItem(a));
        });
}

} // namespace marlix
