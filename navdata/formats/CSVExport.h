#pragma once
// Writes CSV files (UTF-8, LF): the waypoints the waypoint list shows or one route's waypoints
// as "name,latitude,longitude,description" in the user's current position format (in its shape
// with the file decimals of NSPositionFormatter::fullPrecision, so they read back within a few
// centimetres; the reader takes the display's decimals as well), and the
// track list as eleven columns with UTC dates ("2010-05-01 10:00:00 +0000") and empty fields
// for missing readings. A field holding a comma, a quote or a line break is quoted (CSVReader::
// quote), so names and descriptions keep them. Written whole or not at all.

#include <QString>

namespace marlix {

class Route;

class CSVExport {
public:
    bool exportWaypoints(const QString& path);
    bool exportRoute(const QString& path, const Route* route);
    bool exportTracks(const QString& path);
    static bool isCSV(const QString& path);
};

} // namespace marlix
