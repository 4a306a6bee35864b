// Start-up, timed from the moment the program is started to the first chart picture drawn.
// The program writes its start-up marks (platform/StartupTrace) into a FIFO this bench reads;
// each mark is reported as a counter in milliseconds after the start, so the steps a start waits
// on stand side by side:
//   main         the process is loaded and main() runs (dynamic linking, static initialisers)
//   application  QApplication made (platform plugin, fonts)
//   interface    every window controller made and woken (MainInterface::load)
//   event loop   the first turn of the event loop (the windows are shown)
//   catalogs read the listed exchange sets' catalogues read
//   loading pass the chart-loading thread's first pass over the visible area
//   cell read    the first cell read by that thread
//   pass ended   that pass ended (its cells shown: their frame is the next one)
//   chart frame  the chart view painted (each frame; the last one is kept)
//   chart drawn  the first chart picture with a cell drawn (the measured time)
//   raster read  the first raster chart read by the loading thread
//   raster drawn the first chart picture with a raster chart drawn (the measured time when
//                the view is on one)
//   tracks read  the saved track is in the track list (a start with a saved track)
//   track drawn  the chart's overlay drew the track
//   waypoints reading  the saved waypoints and routes are being read off the main thread
//   waypoints read     they are in the lists (awaited only when "waypoints reading" came: a
//                      build that reads them before "interface" writes neither)
//   import taken in    a GPX file handed over at the start is in the lists
// From the first turn of the event loop on, the program also traces every turn of its loop
// that kept the main thread longer than 10 ms; `longest_gap_ms` is the longest of them up to
// the last mark awaited, `longest_gap_at` when it began (ms after the start).
//
// Two starts, each in a fresh home, side by side:
//   BM_FirstStartToChartDrawn      the baseline: a first start as scripts/run makes it, the
//                                  bundled sample exchange set handed over in an empty home (no
//                                  chart library), the chart set at 15.07 N 5.07 W, 1:50,000.
//   BM_LargeLibraryAndLongTrack    the same view in a home with a chart library of 2,000 cells,
//                                  installed as the download manager installs single-cell
//                                  packages (one exchange set each, "<cell>/ENC_ROOT/CATALOG.031")
//                                  beside the bundled sample, and a saved 50,000-point track
//                                  (written by the track list's own save) over the view, shown
//                                  on the chart and in the open tracks window. It waits for both
//                                  the chart and the track drawn.
//   BM_LargeLibraryAndRasterFolder/charts:N  the large home with one more library entry, a
//                                  raster folder of N charts (1,000: a NOAA region; the copies of
//                                  four small NOAA charts under chart numbers of their own), the
//                                  raster view on, the view as before (no raster chart under
//                                  it). It waits for the chart and the track drawn and a second
//                                  after the library read's end ("catalogs read": the folder
//                                  taken in).
//   BM_ViewOnRasterChart/charts:N  the same home, the view left on one of those raster charts
//                                  (Manele Bay) at its own scale: timed to the raster chart
//                                  drawn, and watched to a second after the library read.
//                                  The raster cases also report the longest gap up to the chart
//                                  drawn (gap_to_drawn_ms) and up to a second after the read
//                                  (gap_after_read_ms). N is 20 as well, for the smoke pass.
//   BM_SavedWaypointsAndRoutes     the same view in a home whose waypoint file holds 10,000
//                                  waypoints (the import group, as a GPX import leaves them)
//                                  in 100 routes of 100 in the routes file, one route across
//                                  the view and the others north of it, both
//                                  written by the lists' own saves, the waypoint window open. It
//                                  waits for the chart drawn and the waypoints read, and counts
//                                  the loop's turns up to a second after the last of them (the
//                                  chart's and the table's frames with the waypoints in).
//   BM_FirstStartMemory/view:V/screen:S  a first start as scripts/run makes it, its resident
//                                  memory 8 s after the start (rss_8s_MB, with its anonymous,
//                                  file and shared parts, and private_MB: Private_Clean +
//                                  Private_Dirty, what no other process maps): V 0 the Maui
//                                  sample sets handed over, the chart on Lahaina at 1:50,000;
//                                  V 1 nothing handed over and
//                                  no settings, the world in view at 1:20,000,000. S the screen:
//                                  0 the offscreen platform's own (800 x 600); 1 1400 x 900 and 2
//                                  1920 x 1080, each an X server (Xvfb) of the start's own with
//                                  the program on it as a user meets it.
//   BM_FirstStartLargeImport       the Maui first start with a GPX file of 100,000 waypoints
//                                  handed over beside the sample sets (spread over the islands,
//                                  some hundred in view): the longest turn of the main thread's
//                                  loop up to 3 s after the import is taken in.
//   BM_ManyCellsInView/cells:N     the Maui first start with one exchange set of N harbour cells
//                                  handed over (copies of US5HA24M under names of their own, each
//                                  listed with a box reaching into the view from the west, so the
//                                  loading thread reads them all in its first pass): the time
//                                  from the pass's start to its end (load_ms) and to the last
//                                  chart frame (last_frame_ms), the longest turn of the main
//                                  thread's loop up to a second after the pass, and the resident
//                                  memory 5 s after the pass (rss_MB, once the trim its frames
//                                  asked for has run; mb_per_cell: what each cell past the first
//                                  adds). N 1 is the baseline, N 10, 50 and 200; goals for 50: no
//                                  turn over 100 ms, load_ms within 60 x one cell's; for 200:
//                                  load_ms within 250 x one cell's, 3 MB a cell.
// Goals on 2 cores: the first chart drawn within 1.5 s, the track drawn once read, and no turn
// of the main thread's loop longer than 50 ms; 110 MB resident 8 s after a first start; no turn
// over 250 ms while a first start takes a large import in; printed at the end. Every case reports the
// program's resident memory when the run ends (rss_MB) and its peak (peak_MB).
// The program then gets SIGTERM and quits through its quit path. MARLIX_STARTUP_PROGRAM names
// another build to start instead (an earlier one, for a before/after in the same run).

#include "BenchRatio.h"
#include "BenchSmoke.h"
#include "BenchTemp.h"

#include "library/ChartManagerModel.h"
#include "library/OldCatalog.h"
#include "navdata/Group.h"
#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/Track.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "platform/Bundle.h"
#include "tests/support/SyntheticCatalogue.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColor>
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace marlix;
using marlix::bench::temporaryPattern;

constexpr const char* kSteps[] = {"main",        "application", "interface",   "event loop",
                                  "catalogs read", "loading pass", "cell read",  "chart drawn",
                                  "raster read", "raster drawn", "tracks read", "track drawn",
                                  "waypoints reading", "waypoints read", "import taken in", "pass ended",
                                  "chart frame"};
// Only a program that hangs should meet it: the sanitizer tree's smoke pass, sharing the machine
// with the whole suite, has taken more than a minute to read the long track.
constexpr int kTimeoutMs = marlix::bench::kHangBoundMs;
constexpr int kLibraryCells = 2000;
// The smoke pass: one start of each kind and a track a tenth as long (a start of the large home
// beside a loaded machine took over five minutes, its reads running below the main thread).
const int kTrackPoints = marlix::bench::measuredOrSmoke(50000, 5000);
const int kStarts = marlix::bench::measuredOrSmoke(3, 1);
constexpr int kRoutes = 100;
constexpr int kRoutePoints = 100;
// The raster folder's sizes: a NOAA region on one disc, and a few charts for the sanitizer
// tree's smoke pass.
constexpr int kRasterCharts = 1000;
constexpr int kSmokeRasterCharts = 20;
// How long after the library read's end its last main-thread turns are watched.
constexpr double kAfterReadMs = 1000;

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

fs::path sampleFolder() { return fs::path(MARLIX_SOURCE_DIR) / "resources/samples/ENC_ROOT"; }

// The two Maui exchange sets a first start hands over (scripts/first-start).
std::vector<std::string> mauiSets()
{
    const fs::path maui = fs::path(MARLIX_SOURCE_DIR) / "resources/samples/maui";
    return {(maui / "US4HA23M_ENC_ROOT/CATALOG.031").string(), (maui / "US5HA24M_ENC_ROOT/CATALOG.031").string()};
}

// Where a start leaves the chart: its centre and the scale step.
struct View {
    const char* latitude;
    const char* longitude;
    int scaleIndex;
};
// The sample set at 1:50,000.
constexpr View kSampleView{"15.07", "-5.07", 5};
// Lahaina harbour at 1:50,000, where scripts/run leaves a first start over the Maui sets.
constexpr View kMauiView{"20.875", "-156.675", 5};
// Manele Bay's raster chart at 1:10,000, its own scale.
constexpr View kManeleBayView{"20.7417", "-156.8833", 2};

// The preferences of a start at `view`; `more` is added inside the dictionary.
void writePreferences(const fs::path& preferences, const std::string& more = {}, const View& view = kSampleView)
{
    fs::create_directories(preferences);
    std::ofstream out(preferences / "com.marlix.Marlix.plist");
    out << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>lastChartPositionLatitude</key>
	<real>)" << view.latitude << R"(</real>
	<key>lastChartPositionLongitude</key>
	<real>)" << view.longitude << R"(</real>
	<key>scaleIndex</key>
	<integer>)" << view.scaleIndex << R"(</integer>
)" << more << R"(</dict>
</plist>
)";
}

// A start's home folder made once per run: in a folder the environment variable `keepVariable`
// names (emptied first, kept afterwards, to start the program over it by hand: its Preferences
// folder goes into $XDG_DATA_HOME/Marlix), else in a temporary folder removed at exit.
class BenchHome {
public:
    const std::string& error() const { return error_; }
    fs::path preferences() const { return root_ / "Preferences"; }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

protected:
    // `keptSuffix` follows the kept folder's name, for the several homes one variable keeps.
    BenchHome(const char* keepVariable, const char* temporaryPrefix, const std::string& keptSuffix = {})
    {
        if (const char* keep = std::getenv(keepVariable); keep && *keep) {
            std::error_code failed;
            root_ = fs::absolute(std::string(keep) + keptSuffix);
            fs::remove_all(root_, failed);
            fs::create_directories(root_, failed);
            kept_ = true;
            return;
        }
        std::string pattern = temporaryPattern(temporaryPrefix);
        const char* made = mkdtemp(pattern.data());
        if (!made) {
            error_ = "no temporary folder";
            return;
        }
        root_ = made;
    }
    ~BenchHome()
    {
        std::error_code ignored;
        if (!root_.empty() && !kept_)
            fs::remove_all(root_, ignored);
    }

    fs::path root_;
    bool kept_ = false;
    std::string error_;
};

// The home of a start with the large library and the long track, and `rasterCharts` raster charts
// in one more folder of the library: made once per run and size, its Preferences folder copied
// into each start's home (a start saves its settings at quit). The charts stay here; the program
// only reads them. With raster charts, the raster view is on, and a second preferences folder
// (rasterViewPreferences) leaves the view on a raster chart at its own scale.
class LargeHome : public BenchHome {
public:
    static const LargeHome& shared(int rasterCharts = 0)
    {
        static std::map<int, std::unique_ptr<LargeHome>> homes;
        std::unique_ptr<LargeHome>& home = homes[rasterCharts];
        if (!home)
            home.reset(new LargeHome(rasterCharts));
        return *home;
    }
    fs::path rasterViewPreferences() const { return root_ / "RasterViewPreferences"; }

private:
    // MARLIX_STARTUP_LARGE_HOME keeps the home for starts by hand (a home with raster charts in
    // the same folder name followed by "-raster<count>").
    explicit LargeHome(int rasterCharts)
        : BenchHome("MARLIX_STARTUP_LARGE_HOME", "marlix-startup-library",
                    rasterCharts ? "-raster" + std::to_string(rasterCharts) : std::string())
    {
        // The track shown on the chart (capture on shows it) and the tracks window open.
        const std::string track = "\t<key>trackCapture</key>\n\t<true/>\n\t<key>trackVisible</key>\n\t<true/>\n";
        if (!error_.empty())
            return;
        if (!rasterCharts) {
            if (writeLibrary() && writeTrack())
                writePreferences(preferences(), track);
            return;
        }
        if (!addRasterFolder(rasterCharts))
            return;
        const std::string raster = "\t<key>viewRasterChart</key>\n\t<true/>\n";
        writePreferences(preferences(), track + raster);
        std::error_code failed;
        fs::copy(preferences(), rasterViewPreferences(), fs::copy_options::recursive, failed);
        if (failed) {
            error_ = "cannot copy the preferences: " + failed.message();
            return;
        }
        // The track far out of view.
        writePreferences(rasterViewPreferences(), track + raster, kManeleBayView);
    }

    // The sample set first (the chart in view), then 2,000 single-cell exchange sets on a grid of
    // 0.1-degree cells, every tenth an approach cell over 0.4 degrees, well away from the view.
    // Each cell file is a hard link to one copy of a sample cell: only the cells in view are read.
    bool writeLibrary()
    {
        std::error_code failed;
        const fs::path charts = root_ / "Charts";
        fs::create_directories(charts / "ENC_ROOT", failed);
        for (const auto& entry : fs::directory_iterator(sampleFolder(), failed))
            fs::copy_file(entry.path(), charts / "ENC_ROOT" / entry.path().filename(), failed);
        const fs::path cellCopy = charts / "cell.000";
        fs::copy_file(sampleFolder() / "AA5C1MNS.000", cellCopy, failed);
        if (failed) {
            error_ = "cannot copy the sample set: " + failed.message();
            return false;
        }
        ChartManagerModel library(QString::fromStdString((preferences() / "MarlixCharts.plist").string()));
        auto addSet = [&library](const fs::path& catalogue, const QString& name) {
            auto catalog = OldCatalog::catalog();
            catalog->setPath(QString::fromStdString(catalogue.string()));
            catalog->setName(name);
            library.addCatalog(catalog);
        };
        addSet(charts / "ENC_ROOT" / "CATALOG.031", QStringLiteral("Sample"));
        for (int i = 0; i < kLibraryCells; ++i) {
            const bool approach = i % 10 == 0;
            char name[16];
            std::snprintf(name, sizeof name, "US%d%04dM", approach ? 4 : 5, i);
            const fs::path set = charts / name / "ENC_ROOT";
            fs::create_directories(set / name, failed);
            fs::create_hard_link(cellCopy, set / name / (std::string(name) + ".000"), failed);
            const double west = -80.0 + (i % 50) * 0.1, south = 30.0 + (i / 50) * 0.1;
            const double size = approach ? 0.4 : 0.1;
            const std::string catalogue = test::writeCatalogue(
                set.string(), {{std::string(name) + "\\" + name + ".000", south, west, south + size, west + size}}, false);
            if (failed || catalogue.empty()) {
                error_ = "cannot write the library: " + (failed ? failed.message() : std::string(name));
                return false;
            }
            addSet(catalogue, QString::fromLatin1(name));
        }
        if (!library.save()) {
            error_ = "cannot write the chart library file";
            return false;
        }
        return true;
    }

    // The home without raster charts (its charts, track and library file) with a raster folder of
    // `count` charts listed last in the library.
    bool addRasterFolder(int count)
    {
        const LargeHome& plain = shared();
        if (!plain.error().empty()) {
            error_ = plain.error();
            return false;
        }
        std::error_code failed;
        fs::copy(plain.preferences(), preferences(), fs::copy_options::recursive, failed);
        const fs::path folder = root_ / "RNC";
        if (failed || !writeRasterFolder(folder, root_ / "kap", count)) {
            error_ = "cannot write the raster folder";
            return false;
        }
        ChartManagerModel library(QString::fromStdString((preferences() / "MarlixCharts.plist").string()));
        library.load();
        auto catalog = OldCatalog::catalog();
        catalog->setPath(QString::fromStdString(folder.string()));
        catalog->setName(QStringLiteral("RNC"));
        library.addCatalog(catalog);
        if (library.count() != kLibraryCells + 2 || !library.save()) {
            error_ = "cannot write the chart library file";
            return false;
        }
        return true;
    }

    // One folder of `count` charts, as a NOAA region unpacked holds them: the small shared NOAA
    // charts in turn (Manele Bay's among them), each a hard link to one copy, under a chart
    // number of its own; the copies in `copies`, outside the folder.
    static bool writeRasterFolder(const fs::path& folder, const fs::path& copiesFolder, int count)
    {
        static const char* const kCharts[] = {"noaa-19347/19347_2.KAP", "noaa-maproom/12205_12.KAP",
                                              "noaa-maproom/14988_2.KAP", "noaa-maproom/11361_2.KAP"};
        std::error_code failed;
        fs::create_directories(folder, failed);
        fs::create_directories(copiesFolder, failed);
        std::vector<fs::path> copies;
        for (const char* chart : kCharts) {
            copies.push_back(copiesFolder / fs::path(chart).filename());
            fs::copy_file(fs::path(MARLIX_SHARED_TESTDATA) / "kap" / chart, copies.back(), failed);
        }
        for (int i = 0; i < count && !failed; ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "%05d_%d.KAP", 10000 + i, 1 + i % 3);
            fs::create_hard_link(copies[size_t(i) % copies.size()], folder / name, failed);
        }
        return !failed;
    }

    // kTrackPoints points 12 s apart, a two-hour gap every 5,000 (ten legs at 50,000), a figure of eight over
    // the view, saved by the track list itself.
    bool writeTrack()
    {
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        TracksModel list;
        for (int i = 0; i < kTrackPoints; ++i) {
            const QDateTime date = t0.addSecs(qint64(i) * 12 + qint64(i / 5000) * 7200);
            const double a = 2.0 * M_PI * i / 4000.0;
            auto point = Track::track();
            point->set(date, QString::number(date.toSecsSinceEpoch()),
                       QPointF(-5.07 + 0.05 * std::sin(a), 15.07 + 0.03 * std::sin(2.0 * a)), float(i % 360), 5.5f,
                       float(i % 360), 5.2f, 12.0f, 27.0f, -40.0f, 14.0f, QColor(0, 0, 0));
            list.add(point, 0);
        }
        if (list.count() != kTrackPoints
            || !list.save(QString::fromStdString((preferences() / "MarlixTracks.plist").string()))) {
            error_ = "cannot write the track file";
            return false;
        }
        return true;
    }
};

// The home of a start with 10,000 saved waypoints in 100 routes: the sample set handed over as
// at a first start, and the waypoint and routes files written by the lists' own saves, as an
// import of a passage plan through the waypoint window leaves them (the waypoints in the import
// group), one passage across the view; the waypoint window open. Made once per run.
class WaypointsHome : public BenchHome {
public:
    static const WaypointsHome& shared()
    {
        static const WaypointsHome home;
        return home;
    }

private:
    // MARLIX_STARTUP_WAYPOINTS_HOME keeps the home for starts by hand.
    WaypointsHome() : BenchHome("MARLIX_STARTUP_WAYPOINTS_HOME", "marlix-startup-waypoints")
    {
        if (!error_.empty())
            return;
        WaypointsModel waypoints;
        RoutesModel routes(&waypoints);
        Group imported;
        imported.setName(Bundle::localizedString(QStringLiteral("NSImported")));
        for (int r = 0; r < kRoutes; ++r) {
            auto route = Route::route();
            route->setName(QString::asprintf("Passage %03d", r));
            for (int p = 0; p < kRoutePoints; ++p) {
                auto w = Waypoint::waypoint();
                w->setName(QString::asprintf("R%03dP%03d", r, p));
                // The first passage crosses the view; the others lie north of it, off the chart
                // in view, as a plan's passages mostly do.
                const double south = r == 0 ? 15.05 : 15.5 + 0.01 * r;
                w->setPositionOnGPS(QPointF(-5.12 + 0.001 * p, south + 0.0002 * p));
                w->addGroup(imported);
                waypoints.ChartMarkersModel::add(w);
                route->addWaypointReference(WaypointReference::withWaypoint(w));
            }
            routes.add(route);
        }
        fs::create_directories(preferences());
        if (!waypoints.save(QString::fromStdString((preferences() / "MarlixWaypoints.plist").string()))
            || !routes.save(QString::fromStdString((preferences() / "MarlixRoutes.plist").string()))) {
            error_ = "cannot write the waypoint and routes files";
            return;
        }
        writePreferences(preferences(), "\t<key>waypointVisible</key>\n\t<true/>\n");
    }
};

struct Gap {
    double beginMs = 0, endMs = 0;
};

struct Run {
    std::map<std::string, double> msAfterStart;
    std::vector<Gap> gaps;
    // The program's resident memory when the run ended, its anonymous, file-backed and shared
    // parts, what of it no other process maps (the kernel's Private_Clean + Private_Dirty), and its
    // peak (MB).
    double residentMB = 0, anonymousMB = 0, fileMB = 0, sharedMB = 0, privateMB = 0, peakMB = 0;
    std::string error;

    // The longest loop gap that began before the last of `marks` (those that came), or up to
    // `settleMs` after it.
    std::optional<Gap> longestGapUntil(const std::vector<std::string>& marks, double settleMs = 0) const
    {
        double until = 0;
        for (const std::string& m : marks)
            if (auto it = msAfterStart.find(m); it != msAfterStart.end())
                until = std::max(until, it->second);
        until += settleMs;
        std::optional<Gap> longest;
        for (const Gap& g : gaps)
            if (g.beginMs <= until && (!longest || g.endMs - g.beginMs > longest->endMs - longest->beginMs))
                longest = g;
        return longest;
    }
};

// A mark awaited only when another came first (one the build writes when it will write this).
struct AwaitedIf {
    std::string mark, when;
};

// A field of a process's /proc status counted in kB, in megabytes; 0 when it cannot be read.
double megabytesOf(pid_t pid, const char* field, const char* file = "status")
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
    return 0;
}

// The screen the next start has; none (0): the offscreen platform's own (800 x 600).
struct Screen {
    int width = 0;
    int height = 0;
};
Screen screen;

// Xvfb on a display it picks itself (-displayfd: no number another run may hold), ended with the
// object.
class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

    // ":N", or empty when it did not start within ten seconds.
    std::string start(const Screen& size)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return {};
        const std::string fd = std::to_string(fds[1]);
        const std::string geometry = std::to_string(size.width) + "x" + std::to_string(size.height) + "x24";
        std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", geometry, "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            pid_ = -1;
            close(fds[0]);
            return {};
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        return number.empty() ? std::string() : ":" + number;
    }

private:
    pid_t pid_ = -1;
};

// One start in a fresh home: `setUp` fills its data folder, `arguments` are handed over, and the
// run ends when every mark of `awaited` (and of `awaitedIf` whose condition came) has come and
// `settleMs` have passed after the last of them, and at least `untilMs` after the start (or after
// five minutes).
Run startProgram(const std::function<bool(const fs::path& dataHome)>& setUp, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& awaited, const std::vector<AwaitedIf>& awaitedIf = {},
                 double settleMs = 0, double untilMs = 0)
{
    Run run;
    std::string pattern = temporaryPattern("marlix-startup");
    const char* made = mkdtemp(pattern.data());
    if (!made) {
        run.error = "no temporary folder";
        return run;
    }
    const fs::path home(made);
    const fs::path runtime = home / "run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path fifo = home / "trace";
    if (!setUp(home / "data") || mkfifo(fifo.c_str(), 0600) != 0) {
        run.error = "cannot prepare the home";
        fs::remove_all(home);
        return run;
    }

    // The bench's own environment without what would point the program at a real home or display.
    auto kept = [](const std::string& entry) {
        for (const char* drop : {"HOME=", "XDG_", "QT_QPA_PLATFORM=", "MARLIX_", "DISPLAY=", "WAYLAND_DISPLAY="})
            if (entry.rfind(drop, 0) == 0)
                return false;
        return true;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (kept(*e))
            env.emplace_back(*e);
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    // A screen asked for: an X server of that size of the start's own, the program on it as a user
    // meets it (X11's backing stores and shared images count in its memory).
    XServer x;
    if (screen.width > 0) {
        const std::string display = x.start(screen);
        if (display.empty()) {
            run.error = "no X server (Xvfb) of that size";
            fs::remove_all(home);
            return run;
        }
        env.push_back("DISPLAY=" + display);
        env.push_back("QT_QPA_PLATFORM=xcb");
    } else {
        env.push_back("QT_QPA_PLATFORM=offscreen");
    }
    env.push_back("MARLIX_STARTUP_TRACE=" + fifo.string());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // MARLIX_STARTUP_PROGRAM runs another build of the program (an earlier one, for a before/after).
    const char* other = std::getenv("MARLIX_STARTUP_PROGRAM");
    std::string program = other && *other ? other : MARLIX_PROGRAM;
    std::vector<std::string> args = arguments;
    std::vector<char*> argv{program.data()};
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Opened before the spawn, without waiting for a writer, so the program's open never blocks.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const long long start = monotonicNs();
    pid_t pid = -1;
    const int spawned = reader < 0 ? -1 : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.error = "the program did not start: " + program;
        if (reader >= 0)
            close(reader);
        fs::remove_all(home);
        return run;
    }

    const auto msOf = [start](const char* ns) { return static_cast<double>(std::atoll(ns) - start) / 1e6; };
    // Every awaited mark came, and a turn of the loop after the last of them was reported (the
    // gap that held a mark is written when the loop comes round).
    const auto allCame = [&] {
        std::vector<std::string> marks = awaited;
        for (const AwaitedIf& a : awaitedIf)
            if (run.msAfterStart.count(a.when))
                marks.push_back(a.mark);
        double last = 0;
        for (const std::string& m : marks) {
            const auto it = run.msAfterStart.find(m);
            if (it == run.msAfterStart.end())
                return false;
            last = std::max(last, it->second);
        }
        const double now = double(monotonicNs() - start) / 1e6;
        if (now < last + settleMs || now < untilMs)
            return false;
        return std::any_of(run.gaps.begin(), run.gaps.end(),
                           [last, settleMs](const Gap& g) { return g.endMs >= last + settleMs; });
    };
    std::string pending;
    bool exited = false;
    while (!allCame()) {
        const long long waited = (monotonicNs() - start) / 1000000;
        if (waited > kTimeoutMs) {
            run.error = "not every awaited mark came within five minutes";
            break;
        }
        pollfd p{reader, POLLIN, 0};
        poll(&p, 1, 100);
        char buffer[512];
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0) {
            pending.append(buffer, static_cast<size_t>(n));
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                // "gap <begin ns> <end ns>": a turn of the loop that kept the main thread.
                if (line.rfind("gap ", 0) == 0) {
                    const char* begin = line.c_str() + 4;
                    const char* last = std::strchr(begin, ' ');
                    if (last)
                        run.gaps.push_back({msOf(begin), msOf(last + 1)});
                    continue;
                }
                const size_t space = line.rfind(' ');
                if (space != std::string::npos)
                    run.msAfterStart[line.substr(0, space)] = msOf(line.c_str() + space + 1);
            }
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            if (!allCame())
                run.error = "the program ended before every awaited mark came";
            break;
        }
    }
    close(reader);
    if (!exited) {
        run.residentMB = megabytesOf(pid, "VmRSS:");
        run.anonymousMB = megabytesOf(pid, "RssAnon:");
        run.fileMB = megabytesOf(pid, "RssFile:");
        run.sharedMB = megabytesOf(pid, "RssShmem:");
        run.privateMB = megabytesOf(pid, "Private_Clean:", "smaps_rollup") + megabytesOf(pid, "Private_Dirty:", "smaps_rollup");
        run.peakMB = megabytesOf(pid, "VmHWM:");
        kill(pid, SIGTERM);
        // The quit path saves and joins its threads; a program that hangs there is killed. The
        // bound is for a hang, not a speed: a sanitizer build saving a large library and a long
        // track beside a second full test run took over 20 s.
        int status = 0;
        const long long asked = monotonicNs();
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (monotonicNs() - asked > 120LL * 1000000000LL) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                run.error = "the program did not quit on SIGTERM";
                break;
            }
            usleep(10000);
        }
        std::fprintf(stderr, "quit after SIGTERM: %lld ms\n", (monotonicNs() - asked) / 1000000);
    }
    fs::remove_all(home);
    return run;
}

struct Figures {
    double chartDrawnMs = 0, longestGapMs = 0, gapToDrawnMs = 0, gapAfterReadMs = 0, residentMB = 0, peakMB = 0;
    bool measured = false;
};
std::map<std::string, Figures> figures;

// What a case awaits and reports: `drawn` is the mark timed (the first chart drawn), the longest
// loop gap is taken up to the last of `awaited` and `settleMs` after it; with `afterRead`, also
// up to kAfterReadMs after the library read's end ("catalogs read").
struct Report {
    std::string key;
    std::vector<std::string> awaited;
    double settleMs = 0;
    std::string drawn = "chart drawn";
    bool afterRead = false;
};

double length(const std::optional<Gap>& gap) { return gap ? gap->endMs - gap->beginMs : 0.0; }

// Runs starts and reports the marks' means, the longest loop gaps over all iterations and the
// program's resident memory at the end of a start (mean) and its peak (the highest).
void reportStarts(benchmark::State& state, const Report& report, const std::function<Run()>& start)
{
    std::map<std::string, double> sums;
    Gap longest;
    Figures& f = figures[report.key];
    f = Figures();
    double resident = 0;
    for (auto _ : state) {
        const Run run = start();
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            return;
        }
        if (!run.msAfterStart.count(report.drawn)) {
            state.SkipWithError(("no \"" + report.drawn + "\" mark").c_str());
            return;
        }
        state.SetIterationTime(run.msAfterStart.at(report.drawn) / 1000.0);
        for (const auto& [name, ms] : run.msAfterStart)
            sums[name] += ms;
        if (const auto gap = run.longestGapUntil(report.awaited, report.settleMs); length(gap) > length(longest))
            longest = *gap;
        f.gapToDrawnMs = std::max(f.gapToDrawnMs, length(run.longestGapUntil({report.drawn})));
        if (report.afterRead)
            f.gapAfterReadMs = std::max(f.gapAfterReadMs, length(run.longestGapUntil({"catalogs read"}, kAfterReadMs)));
        resident += run.residentMB;
        f.peakMB = std::max(f.peakMB, run.peakMB);
    }
    for (const char* step : kSteps)
        if (auto it = sums.find(step); it != sums.end())
            state.counters[step] = benchmark::Counter(it->second, benchmark::Counter::kAvgIterations);
    state.counters["longest_gap_ms"] = longest.endMs - longest.beginMs;
    state.counters["longest_gap_at"] = longest.beginMs;
    state.counters["gap_to_drawn_ms"] = f.gapToDrawnMs;
    if (report.afterRead)
        state.counters["gap_after_read_ms"] = f.gapAfterReadMs;
    f.residentMB = resident / double(state.iterations());
    state.counters["rss_MB"] = f.residentMB;
    state.counters["peak_MB"] = f.peakMB;
    f.chartDrawnMs = sums[report.drawn] / double(state.iterations());
    f.longestGapMs = longest.endMs - longest.beginMs;
    f.measured = true;
}

// A start's data folder with the preferences folder `preferences` copied in.
std::function<bool(const fs::path&)> copiedPreferences(const fs::path& preferences)
{
    return [preferences](const fs::path& data) {
        std::error_code failed;
        fs::create_directories(data / "Marlix", failed);
        fs::copy(preferences, data / "Marlix" / "Preferences", fs::copy_options::recursive, failed);
        return !failed;
    };
}

void BM_FirstStartToChartDrawn(benchmark::State& state)
{
    const std::vector<std::string> awaited{"chart drawn"};
    const std::string sample = (sampleFolder() / "CATALOG.031").string();
    reportStarts(state, {"first", awaited}, [&] {
        const auto setUp = [](const fs::path& data) {
            writePreferences(data / "Marlix" / "Preferences");
            return true;
        };
        return startProgram(setUp, {sample}, awaited);
    });
}
BENCHMARK(BM_FirstStartToChartDrawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kStarts);

void BM_LargeLibraryAndLongTrack(benchmark::State& state)
{
    const LargeHome& home = LargeHome::shared();
    if (!home.error().empty()) {
        state.SkipWithError(home.error().c_str());
        return;
    }
    const std::vector<std::string> awaited{"chart drawn", "track drawn"};
    reportStarts(state, {"large", awaited},
                 [&] { return startProgram(copiedPreferences(home.preferences()), {}, awaited); });
}
BENCHMARK(BM_LargeLibraryAndLongTrack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kStarts);

// The large home with a raster folder of state.range(0) charts, its preferences (the view) from
// `preferences`: up to the marks `awaited`, timed to the first of them, and a second after the
// library read's end (the folder taken in).
void rasterStarts(benchmark::State& state, const std::string& name, std::vector<std::string> awaited,
                  fs::path (LargeHome::*preferences)() const)
{
    const LargeHome& home = LargeHome::shared(int(state.range(0)));
    if (!home.error().empty()) {
        state.SkipWithError(home.error().c_str());
        return;
    }
    awaited.emplace_back("catalogs read");
    const std::string drawn = awaited.front();
    reportStarts(state, {name + " " + std::to_string(state.range(0)), awaited, kAfterReadMs, drawn, true}, [&] {
        return startProgram(copiedPreferences((home.*preferences)()), {}, awaited, {}, kAfterReadMs);
    });
}

// The view as in BM_LargeLibraryAndLongTrack (over the sample cell, no raster chart under it):
// up to the chart and the track drawn.
void BM_LargeLibraryAndRasterFolder(benchmark::State& state)
{
    rasterStarts(state, "raster", {"chart drawn", "track drawn"}, &LargeHome::preferences);
}
BENCHMARK(BM_LargeLibraryAndRasterFolder)
    ->ArgName("charts")
    ->Arg(kSmokeRasterCharts)
    ->Arg(kRasterCharts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kStarts);

// The same home, the view left on Manele Bay's raster chart at its own scale: timed to the
// raster chart drawn (the loading thread's pass picks it once the folder is read).
void BM_ViewOnRasterChart(benchmark::State& state)
{
    rasterStarts(state, "raster view", {"raster drawn"}, &LargeHome::rasterViewPreferences);
}
BENCHMARK(BM_ViewOnRasterChart)
    ->ArgName("charts")
    ->Arg(kSmokeRasterCharts)
    ->Arg(kRasterCharts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kStarts);

void BM_SavedWaypointsAndRoutes(benchmark::State& state)
{
    const WaypointsHome& home = WaypointsHome::shared();
    if (!home.error().empty()) {
        state.SkipWithError(home.error().c_str());
        return;
    }
    const std::vector<std::string> awaited{"chart drawn"};
    const std::vector<AwaitedIf> awaitedIf{{"waypoints read", "waypoints reading"}};
    constexpr double kSettleMs = 1000;
    const std::string sample = (sampleFolder() / "CATALOG.031").string();
    reportStarts(state, {"waypoints", {"chart drawn", "waypoints read"}, kSettleMs}, [&] {
        return startProgram(copiedPreferences(home.preferences()), {sample}, awaited, awaitedIf, kSettleMs);
    });
}
BENCHMARK(BM_SavedWaypointsAndRoutes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kStarts);

// When a first start's resident memory is read, and its goal.
constexpr double kMemoryAtMs = 8000;
// With glibc's own allocator settings and every library linked as usual, at the user's screen.
constexpr double kMemoryGoalMB = 110;
// By view and screen, the mean over the starts: resident, and private (Private_Clean + Private_Dirty).
std::map<std::pair<int, int>, std::pair<double, double>> residentAt8s;

// A first start's data folder as scripts/run leaves it: the chart on Lahaina at 1:50,000.
bool mauiFirstStart(const fs::path& data)
{
    writePreferences(data / "Marlix" / "Preferences", {}, kMauiView);
    return true;
}

// Resident memory 8 s after a first start: view 0 over the Maui sets as scripts/run starts it,
// view 1 with nothing handed over and no settings (the world in view). Timed to the chart drawn
// (the first turn of the loop for the world view, which draws no cell).
void BM_FirstStartMemory(benchmark::State& state)
{
    const bool world = state.range(0) == 1;
    static constexpr Screen kScreens[] = {{0, 0}, {1400, 900}, {1920, 1080}};
    screen = kScreens[state.range(1)];
    struct Reset {
        ~Reset() { screen = Screen(); }
    } reset;
    const std::string drawn = world ? "event loop" : "chart drawn";
    double resident = 0, anonymous = 0, file = 0, shared = 0, owned = 0, peak = 0;
    for (auto _ : state) {
        const Run run = world ? startProgram([](const fs::path&) { return true; }, {}, {drawn}, {}, 0, kMemoryAtMs)
                              : startProgram(mauiFirstStart, mauiSets(), {drawn}, {}, 0, kMemoryAtMs);
        if (!run.error.empty() || !run.msAfterStart.count(drawn)) {
            state.SkipWithError(run.error.empty() ? ("no \"" + drawn + "\" mark").c_str() : run.error.c_str());
            return;
        }
        state.SetIterationTime(run.msAfterStart.at(drawn) / 1000.0);
        resident += run.residentMB;
        anonymous += run.anonymousMB;
        file += run.fileMB;
        shared += run.sharedMB;
        owned += run.privateMB;
        peak = std::max(peak, run.peakMB);
    }
    const double n = double(state.iterations());
    state.counters["rss_8s_MB"] = resident / n;
    state.counters["private_MB"] = owned / n;
    state.counters["anon_MB"] = anonymous / n;
    state.counters["file_MB"] = file / n;
    state.counters["shmem_MB"] = shared / n;
    state.counters["peak_MB"] = peak;
    residentAt8s[{int(state.range(0)), int(state.range(1))}] = {resident / n, owned / n};
}
BENCHMARK(BM_FirstStartMemory)
    ->ArgNames({"view", "screen"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kStarts);

// A GPX file of `count` named waypoints spread over the Hawaiian islands (18.5 to 22.5 N, 154.5 to
// 160.5 W; some hundred in the first start's view), written once per run.
class ImportHome : public BenchHome {
public:
    static const ImportHome& shared(int count)
    {
        static std::map<int, std::unique_ptr<ImportHome>> homes;
        std::unique_ptr<ImportHome>& home = homes[count];
        if (!home)
            home.reset(new ImportHome(count));
        return *home;
    }
    fs::path file() const { return root_ / "waypoints.gpx"; }

private:
    explicit ImportHome(int count) : BenchHome("MARLIX_STARTUP_IMPORT_HOME", "marlix-startup-import")
    {
        if (!error_.empty())
            return;
        std::ofstream out(file());
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
               "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
        // A grid of 400 columns, each waypoint a little off its place so that no two share a row.
        constexpr int kColumns = 400;
        const int rows = (count + kColumns - 1) / kColumns;
        char line[200];
        for (int i = 0; i < count; ++i) {
            const double lat = 18.5 + 4.0 * (i / kColumns + 0.5 * (i % 7) / 7.0) / rows;
            const double lon = -160.5 + 6.0 * ((i % kColumns) + 0.5 * (i % 11) / 11.0) / kColumns;
            std::snprintf(line, sizeof line, "<wpt lat=\"%.6f\" lon=\"%.6f\"><name>Mark %06d</name><desc>buoy %d</desc></wpt>\n",
                          lat, lon, i, i);
            out << line;
        }
        out << "</gpx>\n";
        if (!out)
            error_ = "cannot write the GPX file";
    }
};

const int kImportWaypoints = marlix::bench::measuredOrSmoke(100000, 5000);
constexpr double kImportGoalMs = 250;
constexpr double kAfterImportMs = 3000;
// The Maui first start with a file of kImportWaypoints waypoints handed over beside the sets: the
// longest main-thread turn up to 3 s after the import is in (the waypoint window's turns after it).
void BM_FirstStartLargeImport(benchmark::State& state)
{
    const ImportHome& home = ImportHome::shared(kImportWaypoints);
    if (!home.error().empty()) {
        state.SkipWithError(home.error().c_str());
        return;
    }
    std::vector<std::string> arguments = mauiSets();
    arguments.push_back(home.file().string());
    const std::vector<std::string> awaited{"chart drawn", "import taken in"};
    reportStarts(state, {"import", awaited, kAfterImportMs, "import taken in"},
                 [&] { return startProgram(mauiFirstStart, arguments, awaited, {}, kAfterImportMs); });
}
BENCHMARK(BM_FirstStartLargeImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kStarts);

} // namespace

// An exchange set of `count` copies of the Lahaina harbour cell (hard links to one copy) under
// names of their own, made once per run and size. Each is listed with the cell's own box cut
// back on the east to end inside the view by a step of its own: every one is partly in view, as
// the cells of a crowded harbour are, and so read by the first pass.
class ManyCellsSet : public BenchHome {
public:
    static const ManyCellsSet& shared(int count)
    {
        static std::map<int, std::unique_ptr<ManyCellsSet>> sets;
        std::unique_ptr<ManyCellsSet>& set = sets[count];
        if (!set)
            set.reset(new ManyCellsSet(count));
        return *set;
    }
    std::string catalogue() const { return catalogue_; }

private:
    explicit ManyCellsSet(int count)
        : BenchHome("MARLIX_BENCH_CELLS_HOME", "marlix-cells", "-" + std::to_string(count))
    {
        if (!error_.empty())
            return;
        std::error_code failed;
        const fs::path set = root_ / "ENC_ROOT";
        const fs::path cell = fs::path(MARLIX_SOURCE_DIR) / "resources/samples/maui/US5HA24M_ENC_ROOT/US5HA24M/US5HA24M.000";
        fs::create_directories(set, failed);
        const fs::path cellCopy = root_ / "cell.000";
        fs::copy_file(cell, cellCopy, failed);
        std::vector<test::CatalogueEntry> entries;
        // The cell's box; the view (1:50,000 at 20.875 N 156.675 W) spans about 0.02 degrees
        // either side of its centre.
        constexpr double kSouth = 20.785665, kWest = -156.744417, kNorth = 20.963827;
        for (int i = 0; i < count && !failed; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "US5MX%03d", i);
            fs::create_directories(set / name, failed);
            fs::create_hard_link(cellCopy, set / name / (std::string(name) + ".000"), failed);
            entries.push_back({std::string(name) + "\\" + name + ".000", kSouth, kWest, kNorth, -156.675 + 0.0002 * i});
        }
        catalogue_ = failed ? std::string() : test::writeCatalogue(set.string(), entries, false);
        if (catalogue_.empty())
            error_ = "cannot write the set of many cells: " + failed.message();
    }

    std::string catalogue_;
};

struct ManyCellsFigures {
    double loadMs = 0, lastFrameMs = 0, longestGapMs = 0, residentMB = 0;
};
std::map<int, ManyCellsFigures> manyCells;

void BM_ManyCellsInView(benchmark::State& state)
{
    const int count = int(state.range(0));
    const ManyCellsSet& set = ManyCellsSet::shared(count);
    if (!set.error().empty()) {
        state.SkipWithError(set.error().c_str());
        return;
    }
    constexpr double kSettleMs = 1000;
    // Resident memory is read once the memory trim the pass's last frames asked for has run.
    constexpr double kMemorySettleMs = 5000;
    const std::vector<std::string> awaited{"chart drawn", "pass ended"};
    ManyCellsFigures sum;
    double longest = 0;
    for (auto _ : state) {
        const Run run = startProgram(mauiFirstStart, {set.catalogue()}, awaited, {}, kMemorySettleMs);
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            return;
        }
        const double start = run.msAfterStart.at("loading pass");
        const double load = run.msAfterStart.at("pass ended") - start;
        const auto frame = run.msAfterStart.find("chart frame");
        state.SetIterationTime(load / 1000.0);
        sum.loadMs += load;
        sum.lastFrameMs += frame == run.msAfterStart.end() ? 0.0 : frame->second - start;
        longest = std::max(longest, length(run.longestGapUntil({"pass ended"}, kSettleMs)));
        sum.residentMB += run.residentMB;
    }
    const double n = double(state.iterations());
    ManyCellsFigures& f = manyCells[count];
    f = {sum.loadMs / n, sum.lastFrameMs / n, longest, sum.residentMB / n};
    state.counters["load_ms"] = f.loadMs;
    state.counters["last_frame_ms"] = f.lastFrameMs;
    state.counters["longest_gap_ms"] = f.longestGapMs;
    state.counters["rss_MB"] = f.residentMB;
    if (count > 1 && manyCells.count(1))
        state.counters["mb_per_cell"] = (f.residentMB - manyCells[1].residentMB) / (count - 1);
}
BENCHMARK(BM_ManyCellsInView)
    ->ArgName("cells")
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kStarts);

int main(int argc, char** argv)
{
    // The bench's own application only writes the large home's files (the track list is a Qt model).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    marlix::bench::RatioReporter reporter;
    marlix::bench::runBenchmarks(argc, argv, reporter);
    const Figures first = figures["first"], large = figures["large"], waypoints = figures["waypoints"];
    if (first.measured && large.measured) {
        std::printf("large library and long track: first chart drawn %.0f ms (goal 1500 ms: %s), %.2f x a first start "
                    "(%.0f ms)\n",
                    large.chartDrawnMs, large.chartDrawnMs <= 1500.0 ? "met" : "missed",
                    first.chartDrawnMs > 0 ? large.chartDrawnMs / first.chartDrawnMs : 0.0, first.chartDrawnMs);
        std::printf("large library and long track: longest main-thread gap up to the track drawn %.1f ms (goal 50 ms: "
                    "%s); a first start's up to its chart %.1f ms\n",
                    large.longestGapMs, large.longestGapMs <= 50.0 ? "met" : "missed", first.longestGapMs);
    } else {
        std::printf("large library and long track ratio: not measured\n");
    }
    // The raster cases at the largest size measured (the smoke pass runs the smallest only).
    for (const char* kind : {"raster ", "raster view "}) {
        for (const int charts : {kRasterCharts, kSmokeRasterCharts}) {
            const Figures& r = figures[kind + std::to_string(charts)];
            if (!r.measured)
                continue;
            const bool view = std::strcmp(kind, "raster view ") == 0;
            const double worst = std::max(r.gapToDrawnMs, r.gapAfterReadMs);
            std::printf("%s, a raster folder of %d charts: %s drawn %.0f ms (goal 1500 ms: %s); longest main-thread "
                        "gap up to it %.1f ms, up to %.0f ms after the library read %.1f ms (goal 50 ms: %s); "
                        "resident %.0f MB, peak %.0f MB\n",
                        view ? "view on a raster chart" : "large library and long track", charts,
                        view ? "raster chart" : "first chart", r.chartDrawnMs,
                        r.chartDrawnMs <= 1500.0 ? "met" : "missed", r.gapToDrawnMs, kAfterReadMs, r.gapAfterReadMs,
                        worst <= 50.0 ? "met" : "missed", r.residentMB, r.peakMB);
            break;
        }
    }
    for (const auto& [key, mb] : residentAt8s) {
        static const char* const kScreenNames[] = {"the offscreen platform", "X at 1400x900", "X at 1920x1080"};
        std::printf("resident memory 8 s after a first start %s on %s: %.1f MB (goal %.0f MB: %s), private %.1f MB\n",
                    key.first == 1 ? "with the world in view" : "over the Maui sample", kScreenNames[key.second],
                    mb.first, kMemoryGoalMB, mb.first <= kMemoryGoalMB ? "met" : "missed", mb.second);
    }
    if (const Figures& import = figures["import"]; import.measured)
        std::printf("a first start taking in %d waypoints: longest main-thread turn %.1f ms (goal %.0f ms: %s); "
                    "in at %.0f ms\n",
                    kImportWaypoints, import.longestGapMs, kImportGoalMs,
                    import.longestGapMs <= kImportGoalMs ? "met" : "missed", import.chartDrawnMs);
    if (first.measured && waypoints.measured)
        std::printf("10,000 saved waypoints in 100 routes: first chart drawn %.0f ms (%.2f x a first start), longest "
                    "main-thread gap up to a second after the waypoints are in %.1f ms (goal 50 ms: %s)\n",
                    waypoints.chartDrawnMs, first.chartDrawnMs > 0 ? waypoints.chartDrawnMs / first.chartDrawnMs : 0.0,
                    waypoints.longestGapMs, waypoints.longestGapMs <= 50.0 ? "met" : "missed");
    if (manyCells.count(1) && manyCells.count(50)) {
        const ManyCellsFigures one = manyCells[1], many = manyCells[50];
        std::printf("50 cells in view: read and shown in %.0f ms, %.1f x one cell's %.0f ms (goal 60 x: %s); last "
                    "frame %.0f ms (one cell's %.0f ms); longest main-thread turn %.1f ms (goal 100 ms: %s; one "
                    "cell's %.1f ms)\n",
                    many.loadMs, one.loadMs > 0 ? many.loadMs / one.loadMs : 0.0, one.loadMs,
                    many.loadMs <= 60 * one.loadMs ? "met" : "missed", many.lastFrameMs, one.lastFrameMs,
                    many.longestGapMs, many.longestGapMs <= 100.0 ? "met" : "missed", one.longestGapMs);
    }
    if (manyCells.count(1) && manyCells.count(200)) {
        const ManyCellsFigures one = manyCells[1], many = manyCells[200];
        const double perCell = (many.residentMB - one.residentMB) / 199.0;
        std::printf("200 cells in view: read and shown in %.0f ms, %.1f x one cell's %.0f ms (goal 250 x: %s); longest "
                    "main-thread turn %.1f ms (goal 50 ms: %s); resident %.0f MB against one cell's %.0f MB, %.2f MB "
                    "a cell (goal 3 MB: %s)\n",
                    many.loadMs, one.loadMs > 0 ? many.loadMs / one.loadMs : 0.0, one.loadMs,
                    many.loadMs <= 250 * one.loadMs ? "met" : "missed", many.longestGapMs,
                    many.longestGapMs <= 50.0 ? "met" : "missed", many.residentMB, one.residentMB, perCell,
                    perCell <= 3.0 ? "met" : "missed");
    }
    return 0;
}
