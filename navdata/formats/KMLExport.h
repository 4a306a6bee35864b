#pragma once
// Writes KML 2.0 for a globe viewer: the track list (a marker at each segment's ends and a line
// in the segment's colour), the waypoints the waypoint list shows (as icons), one route (icons
// and a line) and one viewing position. LF only, no indentation; written whole or not at all.
// A track's line and end markers carry marks of our own namespace (KMLReader), with the points'
// times, so our import reads it back as a track; other readers pass over them.
//
// Icons are named "<icon base URL><icon name>.png". The base URL is the setting "KMLIconBaseURL"
// when set (the user's own place holds the images); otherwise "kml-icons/", relative to the
// file, and every export writes PNG copies of the icons it names (from the shipped images:
// viewers do not show BMP) and, for the GRIB forecast, the GRIB symbols into a folder
// "kml-icons" beside the file. So a viewer finds them offline and on another machine, and the
// file names no local path.
// openGoogleEarth starts the first globe viewer of its table that starts, detached, with the
// file as its one argument, or else the desktop's launcher, whose exit status it waits for on
// the event loop.

#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace marlix {

class Route;

class KMLExport {
public:
    bool exportTracks(const QString& path);
    bool exportWaypoints(const QString& path);
    bool exportRoute(const QString& path, const Route* route);
    // x longitude, y latitude.
    bool exportPosition(const QString& path, const QPointF& position);
    // The GRIB forecast on show (GribModel): per grid at the viewed date a folder of symbol
    // overlays (wind as Beaufort images, current, wave direction), a legend with wind or current,
    // and the contour lines and labels of its scalar field. True when a folder was written; the
    // file is written (header and footer only) whenever the path is not empty.
    bool exportGrib(const QString& path);

    static bool isKML(const QString& path);
    static constexpr const char* kIconBaseSetting = "KMLIconBaseURL";
    // The folder beside an exported file that the default base URL names.
    static constexpr const char* kIconFolder = "kml-icons";
    static QString iconBaseURL();
    // The icon folder of the file at `kmlPath`.
    static QString iconFolder(const QString& kmlPath);
    // Under the default base: the file's icon folder made, with the GRIB symbols in it; the PNG
    // of the icon `name` written there from `image` when it is not there yet. True when the file
    // is there (or a base of the user's is set); false when it cannot be written.
    static bool prepareIconFolder(const QString& kmlPath);
    static bool prepareIcon(const QString& kmlPath, const QString& name, const QImage& image);

    // Opens the file in the first globe viewer of viewers() that starts, and tells `done` on
    // the main thread whether it opened (false with why: no file at the path, no viewer, or the
    // desktop's launcher reported by its exit status that it could not open the file). The main
    // thread never waits for a viewer or the launcher: `done` may run before this returns (a
    // viewer started detached, a missing file) or later from the event loop. Main thread.
    using Opened = std::function<void(bool opened, const QString& why)>;
    static void openGoogleEarth(const QString& path, Opened done);
    struct Viewer {
        QString application;
        QString program;      // run with the file as its one argument
        bool reportsOutcome;  // a launcher whose exit status says whether the file opened
    };
    // The viewers in the order they are tried.
    static const std::vector<Viewer>& viewers();
    // Launchers started whose exit status has not been taken yet (tests wait for 0).
    static int launchesUnanswered();
};

} // namespace marlix
