// The process entry and the main interface: the banner, the outlets, the menus, the built
// program starting and quitting.

#include "account/Derovoz.h"
#include "account/SecretStore.h"
#include "FoundationFixtures.h"
#include "app/Banner.h"
#include "app/MainInterface.h"
#include "app/WindowKeys.h"
#include "library/ChartManagerController.h"
#include "chartwindow/BaseChartModel.h"
#include "chartwindow/ChartViewDelegate.h"
#include "chartwindow/WorldPyramid.h"
#include "chartwindow/ChartWindowPeers.h"
#include "chartwindow/NSChartAnnotateView.h"
#include "chartwindow/NSChartView.h"
#include "core/NSPositionFormatter.h"
#include "core/NoPosition.h"
#include "core/Preferences.h"
#include "chartwindow/ChartController.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/OverViewController.h"
#include "navinput/GPSController.h"
#include "platform/ScreenPlacement.h"
#include "library/DownloadManagerController.h"
#include "navdata/WaypointController.h"
#include "navinput/InstrumentsSettingsController.h"
#include "navinput/InstrumentsController.h"
#include "navinput/GPSSimulateController.h"
#include "navinput/AISSettingsController.h"
#include "navinput/AISController.h"
#include "navinput/nmea/NMEA.h"
#include "library/ChartLibraryView.h"
#include "platform/Process.h"
#include "platform/ThreadRegistry.h"
#include "navdata/TrackController.h"
#include "support/TestBarriers.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <map>
#include <gtest/gtest.h>

using namespace marlix;
using namespace marlix::test;

namespace {

const std::string kBannerLine = "=== [ Marlix ] " + std::string(76, '=');

} // namespace

TEST(MainInterfaceTest, BannerIsFollowedByAnEmptyLine)
{
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    Banner::write(f);
    std::rewind(f);
    char buffer[256] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buffer, n), kBannerLine + "\n\n");
}

TEST(MainInterfaceTest, LoadConnectsEveryOutletBuildsTheMenusAndWakes)
{
    ScopedDataHome home;
    {
        MainInterface ui;
        ui.load();
        AppController* app = ui.appController();
        EXPECT_EQ(AppController::sharedInstance(), app);
        EXPECT_NE(app->chartViewDelegate(), nullptr);

        const AppController::Outlets& o = ui.outlets();
        for (Outlet outlet : kOutlets)
            EXPECT_NE(o.controller(outlet), nullptr) << static_cast<int>(outlet);
        EXPECT_EQ(app->chartManager(), o.chartManagerController);
        EXPECT_EQ(app->downloadManager(), o.downloadManagerController);
        EXPECT_EQ(app->preferencesController(), o.preferencesController);

        QStringList titles;
        for (QAction* a : ui.menuBar()->actions())
            titles << a->text();
        EXPECT_EQ(titles.first(), QStringLiteral("&File"));
        EXPECT_EQ(titles.last(), QStringLiteral("&Help"));
        EXPECT_EQ(ui.helpMenu()->actions().size(), 2);
        EXPECT_TRUE(ui.fileMenu()->actions().contains(ui.quitAction()));
        EXPECT_TRUE(o.chartController->window()->isVisible());

        // The chart-account entry brings its window forward.
        // (The first entry is the chart window's Open Chart, which opens a file panel.)
        QAction* accountEntry = ui.fileMenu()->findChild<QAction*>(QStringLiteral("fileKelvaraAccountMenuItem"));
        ASSERT_NE(accountEntry, nullptr);
        accountEntry->trigger();
        EXPECT_TRUE(accountEntry->isEnabled());
        runPending();

        // The chart manager's entry opens its window.
        QAction* manager = ui.fileMenu()->findChild<QAction*>(QStringLiteral("fileChartManagerMenuItem"));
        ASSERT_NE(manager, nullptr);
        o.chartManagerController->chartManagerWindow()->hide();
        manager->trigger();
        EXPECT_TRUE(o.chartManagerController->chartManagerWindow()->isVisible());

        // Its account button opens the account manager window, modally.
        auto* account = o.chartManagerController->chartManagerWindow()->findChild<QPushButton*>("chartAccountButton");
        ASSERT_NE(account, nullptr);
        QString opened;
        {
            ModalAnswerer answer([&](QWidget* modal) {
                opened = modal->objectName();
                modal->close();
            });
            QTest::mouseClick(account, Qt::LeftButton);
        }
        EXPECT_EQ(opened, "AccountManagerWindow");
    }
    EXPECT_EQ(AppController::sharedInstance(), nullptr);
    // The keyring is read once per process on a thread of its own (a quit cuts it short): the
    // test's process goes on, so it hands the store back, which joins that thread.
    SecretStore::setShared(nullptr);
    // The world picture's decodes outlive every window too (its model lives as long as the process).
    BaseChartModel::baseChart()->pyramid()->finishDecodes();
    // Four queues serve the whole process and are joined by the quit path alone: the chart
    // view's buffers made ahead, the account's steps, the network's set-up and the memory trim
    // (asked by every chart picture pass). Whether this test starts them depends on timing and on
    // the tests run before it in the process.
    std::vector<std::string> live = ThreadRegistry::shared().liveThreads();
    std::erase_if(live, [](const std::string& name) {
        return name == "Chart buffers" || name == "Account steps" || name == "Network set-up" ||
            name == "Memory trim";
    });
    EXPECT_TRUE(live.empty()) << (live.empty() ? std::string() : live.front());
}

// The composition root hands every controller what it uses: nothing below app/ looks the
// delegate up, so an outlet the root forgets stays empty and shows here.
TEST(MainInterfaceTest, TheRootHandsTheControllersTheirOutlets)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    const AppController::Outlets& o = ui.outlets();
    ChartViewDelegate* delegate = ui.appController()->chartViewDelegate();
    ASSERT_NE(delegate, nullptr);

    EXPECT_EQ(o.gpsController->gpsSettingsController(), o.gpsSettingsController);
    EXPECT_EQ(o.chartController->preferences(), static_cast<Preferences*>(o.preferencesController));
    EXPECT_EQ(o.chartController->nsChartView()->chartAnnotateView()->preferences(),
              static_cast<Preferences*>(o.preferencesController));
    EXPECT_EQ(o.chartController->peers().chartViewDelegate(), delegate);
    EXPECT_EQ(&o.chartSettingsController->peers(), &o.chartController->peers());

    EXPECT_EQ(o.chartManagerController->s57Controller(), &o.chartController->s57Controller());
    EXPECT_EQ(o.chartManagerController->chartViewDelegate(), static_cast<ChartLibraryDelegate*>(delegate));
    ASSERT_NE(o.chartManagerController->chartView(), nullptr);
    // The library's view of the window is the chart window's own container.
    EXPECT_EQ(o.chartManagerController->chartView()->visibleRect(),
              o.chartController->nsChartView()->contentBounds());

    // The chart window's peers reach the waypoint window and the chart manager (whose thread
    // is stopped first, so nothing else takes the request).
    EXPECT_FALSE(o.chartController->peers().hasGotoWaypoint());
    o.chartManagerController->stopLoadingThread();
    ASSERT_FALSE(o.chartManagerController->checkForCharts());
    o.chartController->peers().setCheckForCharts();
    EXPECT_TRUE(o.chartManagerController->checkForCharts());
}

// A sentence fed to the GPS input moves the chart window's own ship (position, course and
// speed) through the links the composition root makes, not links a test made itself.
TEST(MainInterfaceTest, AFixFromTheGPSInputMovesTheChartWindowsShip)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    const AppController::Outlets& o = ui.outlets();
    ChartController* chart = o.chartController;
    NSChartAnnotateView* overlay = chart->nsChartView()->chartAnnotateView();
    ASSERT_NE(overlay, nullptr);
    ASSERT_FALSE(isKnown(chart->positionOnGPSPoint()));

    // 40 deg 30' N, 70 deg 15' W, 6.5 knots, course 123.4 (true).
    o.gpsController->setRawSentenceFromTCPIP(
        NMEA::withChecksum("$GPRMC,120000,A,4030.000,N,07015.000,W,6.5,123.4,131226,,"));
    ASSERT_TRUE(spinUntil([&] { return isKnown(chart->positionOnGPSPoint()); }));
    EXPECT_NEAR(chart->positionOnGPSPoint().x(), -70.25, 1e-5);
    EXPECT_NEAR(chart->positionOnGPSPoint().y(), 40.5, 1e-5);
    EXPECT_NEAR(chart->sog(), 6.5f, 1e-4);
    EXPECT_NEAR(chart->cog(), 123.4f, 1e-3);
    // The ship the overlay draws is there too.
    EXPECT_NEAR(overlay->positionOnGPSPoint().x(), -70.25, 1e-5);
    EXPECT_NEAR(overlay->positionOnGPSPoint().y(), 40.5, 1e-5);
    EXPECT_NEAR(overlay->sog(), 6.5f, 1e-4);
    EXPECT_NEAR(overlay->cog(), 123.4f, 1e-3);
}

// An entry is validated, when its menu opens, by the controller whose action it runs; an entry
// no controller here owns keeps its state.
TEST(MainInterfaceTest, EntriesAreValidatedByTheirOwnControllerWhenTheirMenuOpens)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    QAction* bearings = ui.outlets().preferencesController->viewTrueBearingsMenuItem();
    QAction* quit = ui.quitAction();
    QAction* foreign = ui.viewMenu()->addAction(QStringLiteral("not validated here"));
    for (QAction* a : {bearings, quit, foreign})
        a->setEnabled(false);

    Q_EMIT ui.viewMenu()->aboutToShow();
    Q_EMIT ui.fileMenu()->aboutToShow();
    EXPECT_TRUE(bearings->isEnabled());
    EXPECT_TRUE(quit->isEnabled());
    EXPECT_FALSE(foreign->isEnabled());
}

// The transponder's panel is found where a user looks for it: GPS ▸ Position Transponder….
TEST(MainInterfaceTest, TheGPSMenuOpensThePositionTransponder)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    TransponderController* transponder = ui.outlets().transponderController;
    QStringList titles;
    for (QAction* a : ui.menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&View"), QStringLiteral("&GPS"),
                                   QStringLiteral("&Waypoints"), QStringLiteral("&Routes"), QStringLiteral("&Tracks"),
                                   QStringLiteral("W&eather"), QStringLiteral("Wi&ndow"), QStringLiteral("&Help")}));
    QAction* entry = transponder->gpsTransponderMenuItem();
    ASSERT_TRUE(ui.gpsMenu()->actions().contains(entry));
    entry->setEnabled(false);
    Q_EMIT ui.gpsMenu()->aboutToShow();
    EXPECT_TRUE(entry->isEnabled());

    bool opened = false;
    ModalAnswerer answerer([&](QWidget* modal) {
        if (modal != transponder->transponderPanel())
            return;
        opened = true;
        transponder->cancelButton()->click();
    });
    entry->trigger();
    EXPECT_TRUE(opened);
}

// The overview and the palette are found under Window; the overview's entry follows the chart
// window's visibility and shows or hides the panel.
// A folder handed over is answered with the chart manager's window and buttons by their own
// names: the text once sent the user to an "Add Folder…" button the window does not have.
TEST(MainInterfaceTest, AFolderHandedOverNamesButtonsTheChartManagerHas)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    QWidget* manager = ui.outlets().chartManagerController->chartManagerWindow();
    ASSERT_NE(manager, nullptr);
    const QString reason = AppController::folderReason();
    EXPECT_TRUE(reason.contains(manager->windowTitle())) << reason.toStdString();
    QStringList named;
    for (const QPushButton* button : manager->findChildren<QPushButton*>())
        if (reason.contains(button->text()))
            named << button->text();
    EXPECT_EQ(named.size(), 2) << reason.toStdString() << " names " << named.join(" | ").toStdString();
}

TEST(MainInterfaceTest, TheWindowMenuHoldsThePaletteAndTheOverview)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    QMenu* window = ui.menuBar()->findChild<QMenu*>(QStringLiteral("windowMenu"));
    ASSERT_NE(window, nullptr);
    OverViewController* overview = ui.outlets().overViewController;
    QAction* entry = overview->windowOverViewMenuItem();
    ASSERT_TRUE(window->actions().contains(entry));
    EXPECT_TRUE(window->actions().contains(ui.outlets().chartSettingsController->windowChartSettingsMenuItem()));
    Q_EMIT window->aboutToShow();
    EXPECT_EQ(entry->isEnabled(), ui.outlets().chartController->isVisible());
    const bool shown = overview->show();
    entry->trigger();
    EXPECT_NE(overview->show(), shown);
    EXPECT_EQ(overview->overViewPanel()->isVisible(), overview->show());
}

// The scroll-to panel is found under View; Cancel leaves the chart where it was.
TEST(MainInterfaceTest, TheViewMenuOpensTheScrollToPanel)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    QMenu* view = ui.menuBar()->findChild<QMenu*>(QStringLiteral("viewMenu"));
    ASSERT_NE(view, nullptr);
    QAction* entry = nullptr;
    for (QAction* a : view->actions())
        if (a->objectName() == QLatin1String("viewScrollToMenuItem"))
            entry = a;
    ASSERT_NE(entry, nullptr);
    Q_EMIT view->aboutToShow();
    EXPECT_EQ(entry->isEnabled(), ui.outlets().chartController->isVisible());
    // The start placed the chart.
    test::runPending();
    const ScrollToCancelled cancelled = cancelScrollTo(entry, *ui.outlets().chartController);
    EXPECT_EQ(cancelled.opened, 1);
    EXPECT_EQ(cancelled.after, cancelled.whileOpen);
    // It opened at the chart's centre.
    ASSERT_TRUE(isKnown(cancelled.after));
    EXPECT_EQ(cancelled.latitude, NSPositionFormatter(0).stringForObjectValue(cancelled.after.y()).value_or(QString()));
    EXPECT_EQ(cancelled.longitude, NSPositionFormatter(1).stringForObjectValue(cancelled.after.x()).value_or(QString()));
}

// The tracks window is found where a user looks for it: Tracks ▸ Tracks Window.
TEST(MainInterfaceTest, TheTracksMenuOpensTheTracksWindow)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    TrackController* track = ui.outlets().trackController;
    QMenu* tracks = nullptr;
    for (QAction* a : ui.menuBar()->actions())
        if (a->text() == QLatin1String("&Tracks"))
            tracks = a->menu();
    ASSERT_NE(tracks, nullptr);
    ASSERT_TRUE(tracks->actions().contains(track->trackOpenMenuItem()));
    Q_EMIT tracks->aboutToShow();
    EXPECT_TRUE(track->trackOpenMenuItem()->isEnabled());
    EXPECT_FALSE(track->trackCaptureMenuItem()->isEnabled()) << "no position yet";
    track->trackOpenMenuItem()->trigger();
    EXPECT_TRUE(track->trackWindow()->isVisible());
    track->trackWindow()->close();
}

// The built program: banner on standard output, then it runs, quits through the quit path
// with status 0 and saves its settings. Skipped when the program was not built in this tree.
TEST(MainInterfaceTest, BuiltProgramStartsAndQuitsCleanly)
{
    const QString program = marlix::test::binaryPath("marlix");
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "marlix not built: " << program.toStdString();
    QTemporaryDir root;
    for (const char* d : {"home", "data", "runtime", "tmp"})
        QDir(root.path()).mkpath(QString::fromLatin1(d));
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("MARLIX_QUIT_AFTER_MS", "300");
    const QByteArray saved[] = {qgetenv("HOME"), qgetenv("XDG_DATA_HOME"), qgetenv("XDG_RUNTIME_DIR")};
    qputenv("HOME", root.filePath(QStringLiteral("home")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", root.filePath(QStringLiteral("runtime")).toLocal8Bit());
    ProcessOptions options;
    options.timeoutMs = 60000;
    const ProcessResult r = Process::run(program, {}, options);
    qunsetenv("MARLIX_QUIT_AFTER_MS");
    qputenv("HOME", saved[0]);
    qputenv("XDG_DATA_HOME", saved[1]);
    qputenv("XDG_RUNTIME_DIR", saved[2]);

    EXPECT_TRUE(r.ok()) << r.errorString.toStdString() << "\n" << r.errorOutput.toStdString();
    EXPECT_TRUE(r.output.startsWith(QByteArray::fromStdString(kBannerLine + "\n\n"))) << r.output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("data/Marlix/Preferences/com.marlix.Marlix.plist"))));
}

namespace {

// `keys` pressed in `window`, made the active window first (window shortcuts act on the
// window in front).
void pressIn(QWidget* window, QKeySequence keys)
{
    window->activateWindow();
    // The offscreen platform may leave the focus where it was: made active as a click would.
    if (!spinUntil([window] { return QApplication::activeWindow() == window; }, 2000))
        QApplication::setActiveWindow(window);
    ASSERT_TRUE(spinUntil([window] { return QApplication::activeWindow() == window; }));
    const QKeyCombination key = keys[0];
    QTest::keyClick(window, key.key(), key.keyboardModifiers());
}

} // namespace

// The menus are on the chart window only: a panel in front still quits with Ctrl+Q and brings
// the chart window back with Window ▸ Chart Window's key; Escape and Ctrl+W close it; the chart
// window put away behind it comes back when it closes.
TEST(MainInterfaceTest, EveryWindowTakesTheQuitChartWindowAndCloseKeys)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    ChartController* chart = ui.outlets().chartController;
    chart->open();
    QAction* chartEntry = ui.chartWindowAction();
    ASSERT_NE(chartEntry, nullptr);
    EXPECT_TRUE(ui.windowMenu()->actions().contains(chartEntry));

    TrackController* track = ui.outlets().trackController;
    track->trackOpenMenuItem()->trigger();
    QWidget* tracks = track->trackWindow();
    ASSERT_TRUE(tracks->isVisible());

    // File ▸ Close Chart Window with the tracks window open: put away, not closed.
    chart->fileCloseChartsMenuItem()->trigger();
    EXPECT_TRUE(chart->window()->isMinimized());
    pressIn(tracks, chartEntry->shortcut());
    EXPECT_TRUE(spinUntil([chart] { return !chart->window()->isMinimized(); }));
    EXPECT_TRUE(chart->isVisible());

    // Ctrl+Q in the tracks window asks the quit path (its receivers are the test's here).
    QObject::disconnect(ui.quitAction(), &QAction::triggered, nullptr, nullptr);
    int quits = 0;
    QObject::connect(ui.quitAction(), &QAction::triggered, [&quits] { ++quits; });
    pressIn(tracks, QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(quits, 1);

    for (const QKeySequence& close : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        track->trackOpenMenuItem()->trigger();
        ASSERT_TRUE(tracks->isVisible());
        pressIn(tracks, close);
        EXPECT_FALSE(tracks->isVisible()) << close.toString().toStdString();
    }

    // Put away while the tracks window shows, then the tracks window closes: the chart window
    // comes back rather than leave nothing to reach. The start's other windows (the chart
    // manager) are closed first: the chart window stays put away while any of them shows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != chart->window() && w != ui.outlets().chartSettingsController->settingsPanel() &&
            w != ui.outlets().overViewController->overViewPanel() && w->isWindow() &&
            !w->windowFlags().testFlag(Qt::FramelessWindowHint))
            w->close();
    track->trackOpenMenuItem()->trigger();
    chart->fileCloseChartsMenuItem()->trigger();
    ASSERT_TRUE(chart->window()->isMinimized());
    tracks->close();
    EXPECT_TRUE(spinUntil([chart] { return !chart->window()->isMinimized(); }));

    // Alone, Close Chart Window closes the window (in the program, the quit path).
    chart->fileCloseChartsMenuItem()->trigger();
    EXPECT_FALSE(chart->window()->isMinimized());
    EXPECT_FALSE(chart->isVisible());
}

// The menus live on the chart window, but their shortcuts work from every window: Ctrl+O in the
// tracks window offers the Open Chart panel, Zoom In's key zooms the chart. Each entry is asked
// whether it may act as its key is pressed, as its menu asks it when it opens.
TEST(MainInterfaceTest, TheMenusShortcutsWorkFromEveryWindow)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    ChartController* chart = ui.outlets().chartController;
    chart->open();
    TrackController* track = ui.outlets().trackController;
    track->trackOpenMenuItem()->trigger();
    QWidget* tracks = track->trackWindow();
    ASSERT_TRUE(tracks->isVisible());

    test::FilePanelAnswerer panel([](QFileDialog&) { return QStringList(); });
    pressIn(tracks, QKeySequence(QKeySequence::Open));
    EXPECT_EQ(panel.count(), 1) << "Ctrl+O in the tracks window";

    ChartSettingsController* palette = ui.outlets().chartSettingsController;
    QAction* zoomIn = palette->viewZoomInMenuItem();
    // Disabled since the menu last opened (the chart was hidden then): asked again at the key.
    zoomIn->setEnabled(false);
    const int scale = palette->scale();
    pressIn(tracks, zoomIn->shortcut());
    EXPECT_LT(palette->scale(), scale) << "Zoom In's key in the tracks window";
    // A key the window gives a meaning of its own stays its own: Ctrl+W closes the tracks window,
    // it does not put the chart window away.
    pressIn(tracks, QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_FALSE(tracks->isVisible());
    EXPECT_FALSE(chart->window()->isMinimized());
}

// The chart window's tool panels (palette, overview) float over it: a window manager keeps them
// above their transient parent and lets them take the focus a menu gives them. The account
// window, which a small screen's first start offers behind the chart window, is one Window entry
// away.
TEST(MainInterfaceTest, ToolPanelsFloatOverTheChartWindowAndTheWindowMenuReachesTheAccount)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    ChartController* chart = ui.outlets().chartController;
    chart->open();
    QWidget* overview = ui.outlets().overViewController->overViewPanel();
    overview->hide();
    ui.outlets().overViewController->windowOverViewMenuItem()->setChecked(true);
    ui.outlets().overViewController->open();
    ASSERT_TRUE(overview->isVisible());
    ASSERT_NE(overview->windowHandle(), nullptr);
    EXPECT_EQ(overview->windowHandle()->transientParent(), chart->window()->windowHandle());
    QAction* account = ui.windowMenu()->findChild<QAction*>(QStringLiteral("windowKelvaraAccountMenuItem"));
    ASSERT_NE(account, nullptr);
    EXPECT_TRUE(ui.windowMenu()->actions().contains(account));
}

// Every panel belongs to the chart window, a drawer to the panel it hangs beside, so that any
// window manager keeps it above (openbox left the GPS, instruments, waypoints and download
// windows behind the chart window at the next click on its menus); the account window stands
// alone. The Window menu lists the windows open but those with an entry of their own, follows
// them as they close, and brings the chosen one forward, un-minimised, with the chart window it
// belongs to.
TEST(MainInterfaceTest, EveryPanelBelongsToTheChartWindowAndTheWindowMenuListsTheOpenOnes)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    const AppController::Outlets& o = ui.outlets();
    ChartController* chart = o.chartController;
    chart->open();
    ASSERT_TRUE(spinUntil([&] { return o.chartSettingsController->settingsPanel()->isVisible(); }));
    o.gpsController->onGPSSimulate();
    o.instrumentsController->onInstrumentsConnect();
    o.aisController->aisConnectMenuItem()->trigger();
    o.waypointController->waypointsOpenMenuItem()->trigger();
    o.downloadManagerController->open();
    o.trackController->trackOpenMenuItem()->trigger();
    Derovoz::kelvaraWindow()->show();
    test::runPending();

    const QWindow* chartHandle = chart->window()->windowHandle();
    const struct {
        const char* what;
        QWidget* window;
        QWidget* parent;
    } family[] = {
        {"GPS", o.gpsController->window(), chart->window()},
        {"simulator drawer", o.gpsSimulateController->simulateView(), o.gpsController->window()},
        {"instruments", o.instrumentsController->window(), chart->window()},
        {"instruments settings drawer", o.instrumentsSettingsController->settingsView(), o.instrumentsController->window()},
        {"AIS", o.aisController->window(), chart->window()},
        {"AIS settings drawer", o.aisSettingsController->settingsView(), o.aisController->window()},
        {"waypoints", o.waypointController->waypointWindow(), chart->window()},
        {"chart downloads", o.downloadManagerController->downloadManagerWindow(), chart->window()},
        {"tracks", o.trackController->trackWindow(), chart->window()},
        {"chart manager", o.chartManagerController->chartManagerWindow(), chart->window()},
        {"palette", o.chartSettingsController->settingsPanel(), chart->window()},
        {"overview", o.overViewController->overViewPanel(), chart->window()},
    };
    const WindowKeys* keys = ui.windowKeys();
    ASSERT_NE(keys, nullptr);
    for (const auto& f : family) {
        SCOPED_TRACE(f.what);
        ASSERT_NE(f.window, nullptr);
        ASSERT_TRUE(f.window->isVisible());
        ASSERT_NE(f.window->windowHandle(), nullptr);
        EXPECT_EQ(keys->familyParentOf(f.window), f.parent);
        // Qt's transient parent (what a message on the chart window blocks) is as it was: the chart
        // window for a tool window, none for a plain one.
        EXPECT_EQ(f.window->windowHandle()->transientParent(),
                  f.window->windowType() == Qt::Tool ? chartHandle : nullptr);
        // Its title shows whole in a window manager's title bar.
        EXPECT_GE(f.window->width(), std::min(titleBarWidth(f.window), f.window->maximumWidth()));
    }
    ASSERT_NE(chartHandle, nullptr);
    EXPECT_EQ(keys->familyParentOf(chart->window()), nullptr);
    EXPECT_EQ(keys->familyParentOf(Derovoz::kelvaraWindow()), nullptr) << "the account window stands alone";

    QMenu* menu = ui.windowMenu();
    const auto listed = [menu] {
        Q_EMIT menu->aboutToShow();
        std::map<QString, QAction*> entries;
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String("windowListEntry"))
                entries[a->text()] = a;
        return entries;
    };
    std::map<QString, QAction*> entries = listed();
    for (const auto& f : family) {
        const QString title = f.window->windowHandle()->title();
        const bool ownEntry = f.window == o.chartSettingsController->settingsPanel()
                              || f.window == o.overViewController->overViewPanel();
        EXPECT_EQ(entries.count(title), ownEntry ? 0u : 1u) << f.what << " \"" << title.toStdString() << "\"";
    }
    EXPECT_EQ(entries.count(Derovoz::kelvaraWindow()->windowTitle()), 0u) << "it has an entry of its own";
    EXPECT_EQ(entries.count(chart->window()->windowTitle()), 0u);

    // Closed: gone from the list; opened again: back.
    o.instrumentsController->window()->close();
    test::runPending();
    EXPECT_EQ(listed().count(QStringLiteral("Instruments")), 0u);

    // Chosen: forward, un-minimised, the one in use; the chart window it belongs to comes back.
    QWidget* waypoints = o.waypointController->waypointWindow();
    waypoints->showMinimized();
    chart->window()->showMinimized();
    entries = listed();
    ASSERT_EQ(entries.count(waypoints->windowHandle()->title()), 1u);
    entries[waypoints->windowHandle()->title()]->trigger();
    EXPECT_FALSE(waypoints->isMinimized());
    EXPECT_FALSE(chart->window()->isMinimized());
    EXPECT_TRUE(waypoints->isVisible());
    if (!spinUntil([waypoints] { return QApplication::activeWindow() == waypoints; }, 2000))
        ADD_FAILURE() << "not the window in use: "
                      << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
    Derovoz::kelvaraWindow()->hide();
}

// A window chosen from a menu comes in front as the one in use, also when it was already open
// behind the chart window (a window manager brings forward the window made active, not one only
// shown or raised): the palette from Window ▸ Chart Settings (its entry only shows it), the
// account window that a small screen's first start put behind the chart window from Window ▸
// Chart Account.
TEST(MainInterfaceTest, AWindowChosenFromAMenuComesInFrontAsTheOneInUse)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    ChartController* chart = ui.outlets().chartController;
    chart->open();
    // The palette shows once the chart window is framed, and takes the focus as it shows.
    ChartSettingsController* palette = ui.outlets().chartSettingsController;
    ASSERT_TRUE(spinUntil([&] { return palette->settingsPanel()->isVisible(); }));
    test::runPending();
    QAction* account = ui.windowMenu()->findChild<QAction*>(QStringLiteral("windowKelvaraAccountMenuItem"));
    ASSERT_NE(account, nullptr);
    const struct {
        const char* what;
        QAction* entry;
        std::function<QWidget*()> window;
    } cases[] = {
        {"Window > Chart Settings", palette->windowChartSettingsMenuItem(), [palette] { return palette->settingsPanel(); }},
        {"Window > Chart Account", account, [] { return Derovoz::kelvaraWindow(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* window = c.window();
        ASSERT_NE(window, nullptr);
        // The palette's entry switches it: put away first, so that the entry shows it. The
        // account window open, then left behind the chart window, which has the focus.
        if (c.entry->isCheckable()) {
            c.entry->trigger();
            ASSERT_FALSE(window->isVisible());
        } else {
            window->show();
        }
        chart->window()->raise();
        chart->window()->activateWindow();
        if (!spinUntil([&] { return QApplication::activeWindow() == chart->window(); }, 2000))
            QApplication::setActiveWindow(chart->window());
        ASSERT_EQ(QApplication::activeWindow(), chart->window());
        // Chosen as a user chooses it: the menu opens, the entry acts.
        QMenu* menu = nullptr;
        for (QAction* top : ui.menuBar()->actions())
            if (top->menu() && top->menu()->actions().contains(c.entry))
                menu = top->menu();
        ASSERT_NE(menu, nullptr);
        Q_EMIT menu->aboutToShow();
        ASSERT_TRUE(c.entry->isEnabled());
        c.entry->trigger();
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(spinUntil([&] { return QApplication::activeWindow() == window; }))
            << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
        window->hide();
    }
}

namespace {

// The mnemonic of a menu text ("Wi&ndow" -> 'n'), none for a text without one.
QChar mnemonic(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

} // namespace

// Alt and a letter opens one menu, and within a menu one entry: no two share a mnemonic. The
// View menu holds the palette's Zoom In and Zoom Out.
TEST(MainInterfaceTest, MenuMnemonicsAreUniqueAndTheViewMenuZooms)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    const auto checkUnique = [](const QList<QAction*>& actions, const std::string& where) {
        std::map<QChar, QString> seen;
        for (const QAction* a : actions) {
            const QChar m = mnemonic(a->text());
            if (m.isNull())
                continue;
            const auto [it, fresh] = seen.emplace(m, a->text());
            EXPECT_TRUE(fresh) << where << ": \"" << a->text().toStdString() << "\" and \""
                               << it->second.toStdString() << "\"";
        }
    };
    checkUnique(ui.menuBar()->actions(), "menu bar");
    for (const QAction* top : ui.menuBar()->actions())
        if (top->menu())
            checkUnique(top->menu()->actions(), top->text().toStdString());

    ChartSettingsController* palette = ui.outlets().chartSettingsController;
    for (QAction* zoom : {palette->viewZoomInMenuItem(), palette->viewZoomOutMenuItem()})
        EXPECT_TRUE(ui.viewMenu()->actions().contains(zoom)) << zoom->text().toStdString();
    ui.outlets().chartController->open();
    const int scale = palette->scale();
    Q_EMIT ui.viewMenu()->aboutToShow();
    ASSERT_TRUE(palette->viewZoomInMenuItem()->isEnabled());
    palette->viewZoomInMenuItem()->trigger();
    EXPECT_LT(palette->scale(), scale);
    if (const QString dir = qEnvironmentVariable("MARLIX_SCREENSHOT_DIR"); !dir.isEmpty()) {
        ui.viewMenu()->adjustSize();
        ui.viewMenu()->grab().save(QDir(dir).filePath("view-menu.png"));
    }
}

// Without a browser (none takes a page here) the Help entries say so in a window, with the
// address to open by hand, instead of doing nothing.
TEST(MainInterfaceTest, HelpWithoutABrowserIsSaidInAWindow)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    QStringList said;
    ModalAnswerer answerer([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            said << box->text();
            box->accept();
        }
    });
    for (const char* name : {"helpMarlixMenuItem", "helpContactSupportMenuItem"})
        for (QAction* a : ui.helpMenu()->actions())
            if (a->objectName() == QLatin1String(name))
                a->trigger();
    ASSERT_EQ(said.size(), 2) << said.join('\n').toStdString();
    EXPECT_TRUE(said[0].contains(QLatin1String("https://www.marlix.app/"))) << said[0].toStdString();
    EXPECT_TRUE(said[1].contains(QLatin1String("/support/"))) << said[1].toStdString();
}
