#pragma once
// Reads a GPX file into the lists: waypoints and route points through the delegate (the
// waypoint window's controller; without one they are skipped), routes into the route list
// (added even without points), track points into the track list with a lighter colour for each
// segment. Points without a usable position are not delivered. One object per import.

#include "navinput/devices/GPSTransfer.h"

#include <QColor>
#include <QString>

namespace marlix {

class GPXImport : public GPSTransfer {
public:
    // True when the whole file was read. False for an empty path, a file that cannot be opened
    // or an XML error (what was delivered before it stays; errorString() says what was wrong).
    // An invalid colour starts at opaque black.
    bool import(const QString& path, const QColor& color, GPSTransferDelegate* delegate);
    const QString& errorString() const { return error_; }

    // True when the file's first 128 bytes (up to a zero byte) hold "<gpx"; false when it
    // cannot be read.
    static bool isGPX(const QString& path);

private:
    QString error_;
};

} // namespace marlix
