#pragma once
// The application delegate: the hub of the chart plotter's windows. The main interface makes
// it together with the window controllers and connects them as its outlets; it makes the
// chart-view delegate, which the main interface hands to the controllers that report to it.
// Only app/ reaches the delegate (the scripting bridge, the preferences' peers); everything
// below is handed what it uses. It answers the application's life-cycle events (launch, files
// handed over, reopen, quit, sleep and wake) and saves every controller's settings at quit in
// a fixed order.
//
// Linux mapping of the life-cycle events (main.cpp and MainInterface deliver them):
// - files handed over: the command-line arguments, and those of a second launch handed to the
//   running program; a second launch without files is a reopen;
// - the Quit action, closing the chart window and the desktop's session end ask the quit
//   question (shouldQuit()) and then run the program's quit path (Lifecycle), whose save step
//   is applicationWillTerminate(); SIGTERM runs the quit path without asking, so the settings
//   are saved and nothing waits behind a dialog, and the changed waypoints and routes are saved
//   unasked rather than lost;
// - sleep and wake: "NSWorkspaceWillSleepNotification" and "NSWorkspaceDidWakeNotification"
//   on the default notification centre (SystemSleepMonitor posts them from logind).
//
// Main thread only.

#include "app/WindowControllers.h"
#include "platform/Notification.h"
#include "platform/ObserverToken.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QWidget;

namespace marlix {
class Lifecycle;
}

namespace marlix {

class CachedImageChartViewDelegate;
class ChartViewDelegate;
class WindowController;

class AppController : public QObject {
    Q_OBJECT
public:
    // The window controllers (app/WindowControllers.h). All are set by the main interface
    // before awakeFromNib and live as long as the process.
    struct Outlets {
#define MARLIX_OUTLET_FIELD(Type, outlet) Type* outlet = nullptr;
        MARLIX_WINDOW_CONTROLLERS(MARLIX_OUTLET_FIELD)
#undef MARLIX_OUTLET_FIELD

        // The controller of an outlet; null while the outlet is empty.
        WindowController* controller(Outlet outlet) const;
    };

    enum class TerminateReply { TerminateCancel, TerminateNow };

    // Delays the files handed over are opened after, other than catalogues.
    static constexpr std::chrono::milliseconds kOpenFileDelay{3000};

    // Touches the settings store, so its one-time migration has run before any controller
    // reads a setting. Runs once, on first construction; callable earlier.
    static void initialize();

    // The delegate made by the main interface; null before it woke (and after it is gone).
    static AppController* sharedInstance();

    explicit AppController(QObject* parent = nullptr);
    ~AppController() override;

    void connectOutlets(const Outlets& outlets);
    const Outlets& outlets() const { return outlets_; }

    // Accessors other parts use.
    ChartManagerController* chartManager() const { return outlets_.chartManagerController; }
    PreferencesController* preferencesController() const { return outlets_.preferencesController; }
    DownloadManagerController* downloadManager() const { return outlets_.downloadManagerController; }
    ChartViewDelegate* chartViewDelegate() const { return chartViewDelegate_; }
    // A plain store: the delegate keeps owning the one it made.
    void setChartViewDelegate(ChartViewDelegate* delegate) { chartViewDelegate_ = delegate; }

    // The scripting accessors.
    GPSController* gps() const { return outlets_.gpsController; }
    InstrumentsController* instruments() const { return outlets_.instrumentsController; }
    WaypointController* waypoints() const { return outlets_.waypointController; }
    ChartController* chart() const { return outlets_.chartController; }
    // True exactly for "gps", "instruments", "chart" and "waypoints" (case-sensitive).
    static bool delegateHandlesKey(const QString& key);
    // The controller behind a scripting key; null for any other key.
    QObject* valueForKey(const QString& key) const;

    // Start-up: becomes the shared delegate, makes the installer offer, registers for sleep
    // and wake, creates the chart-view delegate.
    void awakeFromNib();

    // A file handed over by the system (the command line, a second launch). True when it is
    // taken: an exchange set catalogue, an S-57 cell or a raster chart (added through its
    // folder, as the chart manager adds a folder), a GRIB, KML, KMZ or GPX file (opened after
    // the delay, and said there when it cannot be). False for anything else, which is named,
    // with the reason, in one message with the other files refused on the same turn.
    bool openFile(const QString& path);
    // File > Open Chart: the chart window, then a panel of the files openFile takes; each one
    // chosen is opened at once, the refused named on `window`.
    void onFileOpenChart(QWidget* window);
    void applicationDidFinishLaunching();
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // The quit question: asked only while a goto is active.
    TerminateReply applicationShouldTerminate();
    // The question of a quit the user asked for: the quit question, then (when the answer
    // lets the program end) the offer to save changed waypoints and routes, the first step of
    // the shut-down, which is the one that may ask; the lists chosen are saved by the save step.
    // False keeps the program running. Once it said true it answers true without asking again,
    // until a quit whose saves failed is cancelled.
    bool shouldQuit();
    // The rest of the shut-down, without dialogs (the quit's save step, run again when the user
    // tries again): the waypoints and routes chosen (all changed ones when nobody was asked),
    // the program's version under "appVersion", then every controller's settings and one write
    // of the store. What fails goes to SaveReports, which the quit gathers.
    void applicationWillTerminate();
    void applicationWillSleep(const Notification& notification);
    void applicationWillWake(const Notification& notification);

    void openGRIB(const QString& path);
    // Imports a KML, KMZ or GPX file and reloads the four lists (also when nothing was
    // imported). Answers the import's result: false for an empty path, a file neither importer
    // recognises, or a failed import.
    // `why`, when nothing was imported: this file's reason (never another import's).
    bool openKMLGPX(const QString& path, QString* why = nullptr);
    // Every controller writes its settings, in a fixed order; then the store is written once.
    void saveSettings();

    bool validateMenuItem(const QAction* item) const;
    void onHelpMarlix();
    void onHelpContactSupport();
    void onFileKelvaraAccount();

    // Takes part in the program's quit path: its question is shouldQuit(), its save steps
    // applicationWillTerminate() and then the store's queued transactions written (at most
    // storeDrainBound, so a signal's quit keeps its bound). Undone when the delegate goes.
    void connectToLifecycle(Lifecycle& lifecycle);
    static constexpr std::chrono::milliseconds kStoreDrainBound{1500};
    // Tests of a loaded machine wait longer.
    void setStoreDrainBound(std::chrono::milliseconds bound) { storeDrainBound_ = bound; }
    // The Quit action: the quit path, after the question.
    void terminate();
    // The desktop's session is ending: shouldQuit(), once; false when the user kept the
    // program running (the caller then cancels the session's end).
    bool sessionEnding() { return shouldQuit(); }

    // Settings keys of the two web addresses the Help menu opens, and their defaults.
    static const QString kHelpWebSiteKey;
    static const QString kHelpSupportKey;
    static QUrl helpWebSite();
    static QUrl helpSupportPage();

    // The delay before GRIB, KML, KMZ and GPX files handed over are opened (tests shorten it).
    void setOpenFileDelay(std::chrono::milliseconds delay) { openFileDelay_ = delay; }
    // Whether the start has finished (applicationDidFinishLaunching sets it; tests set it without
    // starting the account's start-up steps): a catalogue handed over is then read at once.
    void setLaunched(bool launched) { launched_ = launched; }

    // Why a folder handed over is not opened, naming the chart manager's buttons that add one.
    static QString folderReason();

private:
    bool handOver(const QString& path, std::chrono::milliseconds delay, QWidget* window);
    void refuse(const QString& path, const QString& why, QWidget* window);

    Outlets outlets_;
    QStringList refused_;
    QPointer<QWidget> refusedWindow_;
    std::unique_ptr<CachedImageChartViewDelegate> ownedChartViewDelegate_;
    ChartViewDelegate* chartViewDelegate_ = nullptr;
    std::vector<ObserverToken> workspaceObservers_;
    Lifecycle* lifecycle_ = nullptr;
    int saveStepId_ = 0;
    int storeStepId_ = 0;
    std::chrono::milliseconds storeDrainBound_ = kStoreDrainBound;
    std::chrono::milliseconds openFileDelay_ = kOpenFileDelay;
    bool launched_ = false;  // applicationDidFinishLaunching has run
    bool quitAnswered_ = false;
    bool asking_ = false;
    // The lists the user chose to save at this quit (ChartController::shouldSave).
    bool saveWaypointsAtQuit_ = false;
    bool saveRoutesAtQuit_ = false;
};

} // namespace marlix
