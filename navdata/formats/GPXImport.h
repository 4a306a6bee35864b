#pragma once
// Reads a GPX file into the lists: waypoints and route points through the delegate (the
// waypoint window's controller; without one they are skipped), routes into the route list
// (added even without points), track points into the track list with a lighter colour for each
// segment. Points without a usable position are not delivered. One object per import.

#include "navinput/devices/GPSTransfer.h"

#include <QColor>
#include <QString>

#include <functional>

namespace marlix {

class GPXDocument;

class GPXImport : public GPSTransfer {
public:
    // True when the whole file was read. False for an empty path, a file that cannot be opened
    // or an XML error (what was delivered before it stays; errorString() says what was wrong).
    // An invalid colour starts at opaque black.
    bool import(const QString& path, const QColor& color, GPSTransferDelegate* delegate);
    // The same for a document already read: the lists change exactly as import(path) would
    // have changed them. Main thread.
    bool import(const GPXDocument& document, const QColor& color, GPSTransferDelegate* delegate);

    // Runs `importHere` on the main thread once `path` is read: the file is read and parsed
    // first on a thread of its own ("GPX read" for a GPX file (isGPX), "KML read" for KML or
    // KMZ, "CSV read" for anything else, as the windows take them), so a file of 200,000
    // waypoints does not hold the window for the seconds its parsing takes, and while
    // `importHere` runs every import of that path (GPX, KML or CSV) takes the document read
    // instead of reading the file again. A quit stops the read, and `importHere` is not run
    // then. An empty path runs `importHere` at once. Main thread.
    static void readFirst(const QString& path, std::function<void()> importHere);
    const QString& errorString() const { return error_; }

    // True when the file's first 128 bytes (up to a zero byte) hold "<gpx"; false when it
    // cannot be read.
    static bool isGPX(const QString& path);

private:
    QString error_;
};

} // namespace marlix
