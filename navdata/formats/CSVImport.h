#pragma once
// Reads CSV files (UTF-8): waypoint files through the delegate, route files into a given route,
// track files into the track list. Positions of waypoint and route files are read in the user's
// current position format; a line whose position does not parse shows "%@\n%@" (name and the
// reason) and ends the import. One object per import.

#include "navinput/devices/GPSTransfer.h"

#include <QColor>
#include <QString>

namespace marlix {

class Route;

class CSVImport : public GPSTransfer {
public:
    // The longest piece of a track line read at once; a longer line is read in pieces.
    static constexpr qint64 kTrackPieceBytes = 1023;

    bool importWaypoints(const QString& path, GPSTransferDelegate* delegate);
    bool importRoute(const QString& path, GPSTransferDelegate* delegate, Route* route);
    // True when at least one point was added.
    bool importTracks(const QString& path, const QColor& color);
    const QString& errorString() const { return error_; }

    static bool isCSV(const QString& path);

private:
    enum class Kind { waypoints, route };
    bool importLines(const QString& path, Kind kind, Route* route);

    QString error_;
};

} // namespace marlix
