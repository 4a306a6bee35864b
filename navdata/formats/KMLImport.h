#pragma once
// Reads a KML file, or the "doc.kml" of a KMZ archive (read in memory, its CRC checked, at most
// kMaxDocumentBytes), into the lists: point placemarks become waypoints through the delegate,
// line strings routes (once a waypoint of this file was delivered) or track points (always
// without a delegate). One object per import.

#include "navdata/formats/ImportReport.h"
#include "navinput/devices/GPSTransfer.h"

#include <QString>

#include <memory>
#include <stop_token>
#include <vector>

namespace marlix {

class KMLDocument;

namespace formats {
struct ImportPlan;
struct ListsSnapshot;
} // namespace formats

class KMLImport : public GPSTransfer {
public:
    static constexpr quint64 kMaxDocumentBytes = quint64(256) << 20;

    // True when the whole document was read; false for an empty path, an unreadable file, a KMZ
    // without a good "doc.kml", or an XML error (what was delivered before it stays). Within
    // GPXImport::readFirst's `importHere`, a plan made for this import on the read thread is
    // taken in instead, when it still can be.
    bool import(const QString& path, GPSTransferDelegate* delegate);
    // The same for a document already read: the lists change exactly as import(path) would
    // have changed them. Main thread.
    bool import(const KMLDocument& document, GPSTransferDelegate* delegate);
    const QString& errorString() const { return error_; }
    // What the last import took in and refused.
    const formats::ImportReport& report() const { return report_; }

    // What import(document, ...) would do to the lists as they were in `snapshot`, worked out on
    // any thread (formats::PlanLanding). Null when a stop request ended it.
    static std::shared_ptr<formats::ImportPlan> plan(const KMLDocument& document,
                                                     std::shared_ptr<const formats::ListsSnapshot> snapshot,
                                                     std::stop_token stop = {});

    // The document of a KML file or of a KMZ archive's "doc.kml"; any thread. A stop request
    // ends the read early (the document is then not whole).
    static KMLDocument read(const QString& path, std::stop_token stop = {});

    // The extension is "KML" or "KMZ" in any case.
    static bool isKML(const QString& path);
    static bool isKMZ(const QString& path);

private:
    QString error_;
    formats::ImportReport report_;
};

} // namespace marlix
