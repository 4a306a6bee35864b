/*
 * Stands recording controllers in for the ones an application delegate works with, so a test can
 * check what the delegate asked for and in what order. The macros and the handwritten subclasses
 * replace chosen virtual methods with ones that append a line to a shared call log, and some give
 * back an answer the test has set beforehand. RecordingInterface builds the whole set, hands it to
 * an AppController as outlets and owns the log they write to. A test then drives the delegate and
 * reads the log, whole or filtered by prefix. Separately, cancelScrollTo drives a modal panel
 * through a menu action and reports what the chart's centre was during and after it.
 */
#pragma once
// Fixtures of the application-foundation tests: controllers that write down what the
// delegate asks of them (and, through CoreFixtures.h, a private settings folder per test).

#include "app/AppController.h"
#include "app/PreferencesController.h"
#include "app/UnitsController.h"
#include "chartwindow/AnnotateController.h"
#include "chartwindow/ChartController.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/GribController.h"
#include "chartwindow/OverViewController.h"
#include "core/foundation/CoreFixtures.h"
#include "library/ChartManagerController.h"
#include "library/OldCatalog.h"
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
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QPointF>
#include <QLineEdit>
#include <QPushButton>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace marlix::test {

using CallLog = std::vector<std::string>;

// A controller class whose settings pair and sleep/wake write their name into a log.
// Saving also stores a key "<name>Saved" and notes when the store file was already written.
#define MARLIX_RECORDING_SAVE(Base, name)                                                           \
    void saveSettings() override                                                                    \
    {                                                                                               \
        if (QFileInfo::exists(Paths::settingsFile()))                                               \
            log->push_back(std::string("store written before ") + name);                            \
        log->push_back(std::string("save ") + name);                                                \
        OldSettings::setItem(QStringLiteral(name "Saved"), true);                                   \
    }

// Has to be expanded in a class with a member called log. The notification is ignored, and the
// base class's own sleep and wake handling does not run, since neither override calls it.
#define MARLIX_RECORDING_SLEEP(name)                                                                \
    void applicationWillSleep(const Notification&) override { log->push_back(std::string("sleep ") + name); } \
    void applicationWillWake(const Notification&) override { log->push_back(std::string("wake ") + name); }

// The name must be a string literal, because the save macro joins it to "Saved" at compile time.
// Whatever is passed as extra is pasted into the class body, so it can add further overrides; it
// may be left empty.
#define MARLIX_RECORDER(Base, name, extra)                                                          \
    class Recording##Base : public Base {                                                           \
    public:                                                                                         \
        explicit Recording##Base(CallLog* l) : log(l) {}                                            \
        CallLog* log;                                                                               \
        MARLIX_RECORDING_SAVE(Base, name)                                                           \
        extra                                                                                       \
    };

// An empty last argument leaves sleep and wake to the base class, so such a recorder logs its
// saves but no "sleep" or "wake" entry.
MARLIX_RECORDER(GPSController, "gps", MARLIX_RECORDING_SLEEP("gps"))
MARLIX_RECORDER(GPSSettingsController, "gpsSettings", )
MARLIX_RECORDER(GPSSimulateController, "gpsSimulate", )
MARLIX_RECORDER(InstrumentsController, "instruments", MARLIX_RECORDING_SLEEP("instruments"))
MARLIX_RECORDER(InstrumentsSettingsController, "instrumentsSettings", )
MARLIX_RECORDER(AISController, "ais", MARLIX_RECORDING_SLEEP("ais"))
MARLIX_RECORDER(AISSettingsController, "aisSettings", )
MARLIX_RECORDER(PreferencesController, "preferences", )
MARLIX_RECORDER(AnnotateController, "annotate", )
MARLIX_RECORDER(OverViewController, "overview", )
MARLIX_RECORDER(TCPIPController, "tcpip", )
MARLIX_RECORDER(UnitsController, "units", )
MARLIX_RECORDER(DownloadManagerController, "downloadManager", )
MARLIX_RECORDER(RouteController, "route", MARLIX_RECORDING_SLEEP("route"))

class RecordingChartController : public ChartController {
public:
    // The log is borrowed: it must not be null and must outlive the controller, as the overrides
    // write through it unchecked.
    explicit RecordingChartController(CallLog* l) : log(l) {}
    CallLog* log;
    // With no settings file on disk this logs "save chart" and stores the key chartSaved. If the
    // file already exists, "store written before chart" is logged first, so a store written too
    // early shows up in the log next to the controller it missed.
    MARLIX_RECORDING_SAVE(ChartController, "chart")
    MARLIX_RECORDING_SLEEP("chart")
    ListsToSave shouldSave() override
    {
        // The question is logged even when the answer selects nothing, so a test can tell "asked
        // and declined" from "not asked".
        log->push_back("shouldSave");
        return chosen;
    }
    bool saveLists(ListsToSave lists) override
    {
        // A call with neither list chosen leaves no entry. Waypoints alone give "saveLists
        // waypoints", both give "saveLists waypoints routes"; the order in the text is fixed.
        if (lists.waypoints || lists.routes)
            log->push_back(std::string("saveLists") + (lists.waypoints ? " waypoints" : "") + (lists.routes ? " routes" : ""));
        // Success is reported whatever was asked, and nothing is written, so a failed save cannot
        // be played through this recorder.
        return true;
    }
    // What the user answers to the save offers.
    ListsToSave chosen;
    void keepChangedLists() override { log->push_back("keepChangedLists"); }
    // The base method is not called, so the delegate can ask for the chart without this call
    // opening a window.
    void open() override { log->push_back("open chart"); }
    void setLastPositionOnGPS(const QPointF& p) override
    {
        // The x value comes before the y value, and std::to_string prints six decimals: the point
        // (1.5, -2) is logged as "lastPosition 1.500000 -2.000000". Expected strings in tests need
        // the same form.
        log->push_back("lastPosition " + std::to_string(p.x()) + " " + std::to_string(p.y()));
    }
};

class RecordingChartSettingsController : public ChartSettingsController {
public:
    explicit RecordingChartSettingsController(CallLog* l) : log(l) {}
    CallLog* log;
    MARLIX_RECORDING_SAVE(ChartSettingsController, "chartSettings")
    void onCancelGoto(QObject*) override { log->push_back("cancelGoto"); }
};

class RecordingWaypointController : public WaypointController {
public:
    explicit RecordingWaypointController(CallLog* l) : log(l) {}
    CallLog* log;
    // Any non-null handle stands for an active goto; the delegate only asks whether there is one.
    std::shared_ptr<Waypoint> gotoTarget;
    MARLIX_RECORDING_SAVE(WaypointController, "waypoints")
    MARLIX_RECORDING_SLEEP("waypoints")
    std::shared_ptr<Waypoint> gotoWaypoint() const override { return gotoTarget; }
};

class RecordingTrackController : public TrackController {
public:
    explicit RecordingTrackController(CallLog* l) : log(l) {}
    CallLog* log;
    MARLIX_RECORDING_SAVE(TrackController, "tracks")
};

class RecordingGribController : public GribController {
public:
    explicit RecordingGribController(CallLog* l) : log(l) {}
    CallLog* log;
    // The answer openGRIB gives. It starts as a refusal; a test that wants the file accepted sets
    // it to true before driving the delegate.
    bool opens = false;
    MARLIX_RECORDING_SAVE(GribController, "grib")
    bool openGRIB(const QString& path) override
    {
        // Logged before the answer is given, so refused files appear in the log as well.
        log->push_back("openGRIB " + path.toStdString());
        return opens;
    }
    void onScrollTo(QObject*) override { log->push_back("scrollTo"); }
};

class RecordingChartManagerController : public ChartManagerController {
public:
    explicit RecordingChartManagerController(CallLog* l) : log(l) {}
    CallLog* log;
    MARLIX_RECORDING_SAVE(ChartManagerController, "chartManager")
    // The paths listed already: newCatalog answers none for them.
    QStringList listed;
    std::shared_ptr<OldCatalog> newCatalog(const QString& path, const QString& name, const QString&) override
    {
        // The entry comes before the check for a listed path, so an attempt that yields no catalog
        // is still recorded. The third argument is neither logged nor used.
        log->push_back("newCatalog " + path.toStdString() + " | " + name.toStdString());
        if (listed.contains(path))
            return nullptr;
        auto catalog = OldCatalog::catalog();
        catalog->setPath(path);
        catalog->setName(name);
        return catalog;
    }
    // No catalog is added. The log entry is the sole trace of the call, with " open" at its end
    // when opening was asked for.
    bool addCatalogWithPath(const QString& path, const QString& name, bool andOpen) override
    {
        log->push_back("addCatalogWithPath " + path.toStdString() + " | " + name.toStdString() + (andOpen ? " open" : ""));
        return true;
    }
    // The callback is dropped without being called, so a test must not wait for it; the immediate
    // true is the whole answer.
    bool addFolderWithPaths(const QStringList& paths, const QString& name, bool andOpen,
                            std::function<void(bool)>) override
    {
        // Paths are joined by a bare bar and the name follows a spaced one: /a and /b under the
        // name N, to be opened, give "addFolderWithPaths /a|/b | N open".
        log->push_back("addFolderWithPaths " + paths.join(QLatin1Char('|')).toStdString() + " | " + name.toStdString() +
                       (andOpen ? " open" : ""));
        return true;
    }
};

#undef MARLIX_RECORDER
#undef MARLIX_RECORDING_SLEEP
#undef MARLIX_RECORDING_SAVE

// An application delegate whose outlets are recording controllers (the transponder saves,
// sleeps and wakes nothing, so it is the plain one).
struct RecordingInterface {
    // The controllers keep this member's address. It is declared first so that it is destroyed
    // last, and the unique_ptr members together with the declared destructor keep the struct from
    // being copied or moved, so the address stays valid.
    CallLog log;
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    // These three pointers own nothing. They point at children of owner and keep the recorder
    // type, so a test can set answers such as chosen, opens or gotoTarget.
    RecordingWaypointController* waypoint = nullptr;
    RecordingGribController* grib = nullptr;
    RecordingChartController* chart = nullptr;
    std::unique_ptr<AppController> app;

    RecordingInterface()
    {
        AppController::Outlets o;
        // Gives the controller its parent, which will delete it, and returns the pointer with its
        // exact type, so one expression can fill both an outlet and a typed member.
        auto own = [this](auto* c) {
            c->setParent(owner.get());
            return c;
        };
        o.gpsController = own(new RecordingGPSController(&log));
        o.gpsSettingsController = own(new RecordingGPSSettingsController(&log));
        o.gpsSimulateController = own(new RecordingGPSSimulateController(&log));
        o.instrumentsController = own(new RecordingInstrumentsController(&log));
        o.instrumentsSettingsController = own(new RecordingInstrumentsSettingsController(&log));
        o.aisController = own(new RecordingAISController(&log));
        o.aisSettingsController = own(new RecordingAISSettingsController(&log));
        o.chartController = chart = own(new RecordingChartController(&log));
        o.chartSettingsController = own(new RecordingChartSettingsController(&log));
        o.preferencesController = own(new RecordingPreferencesController(&log));
        o.trackController = own(new RecordingTrackController(&log));
        o.annotateController = own(new RecordingAnnotateController(&log));
        o.waypointController = waypoint = own(new RecordingWaypointController(&log));
        o.routeController = own(new RecordingRouteController(&log));
        o.gribController = grib = own(new RecordingGribController(&log));
        o.chartManagerController = own(new RecordingChartManagerController(&log));
        o.downloadManagerController = own(new RecordingDownloadManagerController(&log));
        o.overViewController = own(new RecordingOverViewController(&log));
        o.tcpipController = own(new RecordingTCPIPController(&log));
        o.unitsController = own(new RecordingUnitsController(&log));
        o.transponderController = own(new TransponderController());
        // The outlets are complete before the delegate receives them.
        app = std::make_unique<AppController>();
        app->connectOutlets(o);
    }
    ~RecordingInterface()
    {
        // The delegate goes first, while the controllers it was connected to still exist; deleting
        // owner then deletes the controllers, and the log outlives both.
        app.reset();
        owner.reset();
    }

    // Makes the waypoint window report an active goto.
    void setActiveGoto()
    {
        // Only the address of this static matters. Built from an empty shared_ptr, the handle is
        // non-null but owns nothing, so nothing is deleted when it goes. It must never be
        // dereferenced, because no Waypoint lives there.
        static int marker = 0;
        waypoint->gotoTarget = std::shared_ptr<Waypoint>(std::shared_ptr<void>(), reinterpret_cast<Waypoint*>(&marker));
    }

    // The log entries that begin with `prefix`.
    std::vector<std::string> entries(const std::string& prefix) const
    {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start. The prefix "save "
        // finds "save gps" but not "saveLists routes", while "save" finds both; an empty prefix
        // returns the whole log.
        for (const std::string& e : log)
            if (e.rfind(prefix, 0) == 0)
                out.push_back(e);
        return out;
    }
};

// What a Cancel in the scroll-to panel did: how often the panel opened, and the chart's centre
// while it was open and after.
struct ScrollToCancelled {
    // Stays 0 if the panel never came up, in which case whileOpen is still (0, 0) and the texts
    // are empty. Check it before trusting the other values.
    int opened = 0;
    QPointF whileOpen, after;
    // What the panel's fields showed.
    QString latitude, longitude;
};

// Triggers `entry`, which opens the scroll-to panel, and answers the panel with its Cancel.
inline ScrollToCancelled cancelScrollTo(QAction* entry, const ChartController& chart)
{
    ScrollToCancelled r;
    {
        // The centre is taken while the panel is open: the start-up (the library's first read
        // places the chart on the first turn of the event loop, the window's first layout) runs
        // in the panel's loop.
        ModalAnswerer answer([&](QWidget* dialog) {
            // Other dialogs get no answer from this callback and are not counted.
            if (dialog->objectName() != QLatin1String("scrollToPanel"))
                return;
            ++r.opened;
            auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"));
            // A failed assertion here returns from the lambda alone: the panel has been counted,
            // but its Cancel is not clicked.
            ASSERT_NE(cancel, nullptr);
            r.whileOpen = chart.centerPointOnGPS();
            if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("latitudeField")))
                r.latitude = field->text();
            if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("longitudeField")))
                r.longitude = field->text();
            // Comes last because the centre and the field texts have to be read while the panel is
            // still open.
            cancel->click();
        });
        entry->trigger();
    }
    // Read after the answerer's scope has ended, so it shows where the chart stands once the panel
    // has been dealt with.
    r.after = chart.centerPointOnGPS();
    return r;
}

} // namespace marlix::test
