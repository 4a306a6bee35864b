#pragma once
// Reads a KML file, or the "doc.kml" of a KMZ archive (read in memory, its CRC checked, at most
// kMaxDocumentBytes), into the lists: point placemarks become waypoints through the delegate,
// line strings routes (once a waypoint of this file was delivered) or track points (always
// without a delegate). One object per import.

#include "navinput/devices/GPSTransfer.h"

#include <QString>

#include <memory>
#include <vector>

namespace marlix {

class KMLImport : public GPSTransfer {
public:
    static constexpr quint64 kMaxDocumentBytes = quint64(256) << 20;

    // True when the whole document was read; false for an empty path, an unreadable file, a KMZ
    // without a good "doc.kml", or an XML error (what was delivered before it stays).
    bool import(const QString& path, GPSTransferDelegate* delegate);
    const QString& errorString() const { return error_; }

    // The first waypoint delivered from this file at exactly that position, else a new one
    // under the waypoint list's next unique name (not remembered for later matches); null when
    // the delegate gives none.
    std::shared_ptr<Waypoint> waypointForPosition(const QPointF& position);
    void remember(std::shared_ptr<Waypoint> waypoint) { waypoints_.push_back(std::move(waypoint)); }

    // The extension is "KML" or "KMZ" in any case.
    static bool isKML(const QString& path);
    static bool isKMZ(const QString& path);

private:
    QString error_;
    std::vector<std::shared_ptr<Waypoint>> waypoints_;
};

} // namespace marlix
