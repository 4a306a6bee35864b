#pragma once
// Writes GPX 1.1: the waypoints the waypoint list shows, the waypoints of one group, one route,
// or the whole track list as one "trk" with a "trkseg" per segment. The layout is fixed (LF
// only, no indentation, the "gpx" start tag over two lines) so files compare byte for byte.
// Files are written whole or not at all: a failed write answers false and leaves an older file
// as it was. Main thread only (it reads the shared lists).

#include <QString>

namespace marlix {

class Group;
class Route;

class GPXExport {
public:
    bool exportWaypoints(const QString& path);
    // False when the group has no waypoints.
    bool exportWaypointsFromGroup(const Group* group, const QString& path);
    bool exportRoute(const QString& path, const Route* route);
    // An empty list gives a "trk" with its name and no segment.
    bool exportTracks(const QString& path);
    // Everything in one file: the shown waypoints, every route of the route list, the track
    // list (only when it holds points); the developer tool's output.
    bool exportAll(const QString& path);
    // The extension is "GPX" in any case.
    static bool isGPX(const QString& path);
};

} // namespace marlix
