#pragma once
// Reads a GPX file into the lists: waypoints and route points through the delegate (the
// waypoint window's controller; without one they are skipped), routes into the route list
// (added even without points), track points into the track list with a lighter colour for each
// segment. Points without a usable position are not delivered. One object per import.

#include "navdata/formats/CSVImport.h"
#include "navdata/formats/ImportReport.h"
#include "navinput/devices/GPSTransfer.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace marlix {

class GPXDocument;
class WaypointController;

namespace formats {
struct ImportPlan;
struct ListsSnapshot;
} // namespace formats

class GPXImport : public GPSTransfer {
public:
    // True when the whole file was read. False for an empty path, a file that cannot be opened
    // or an XML error (what was delivered before it stays; errorString() says what was wrong).
    // An invalid colour starts at opaque black. Within readFirst's `importHere`, a plan made for
    // this import on the read thread is taken in instead, when it still can be.
    bool import(const QString& path, const QColor& color, GPSTransferDelegate* delegate);
    // The same for a document already read: the lists change exactly as import(path) would
    // have changed them. Main thread.
    bool import(const GPXDocument& document, const QColor& color, GPSTransferDelegate* delegate);

    // What import(document, color, ...) would do to the lists as they were in `snapshot`,
    // worked out on any thread (formats::PlanLanding). Null when a stop request ended it.
    static std::shared_ptr<formats::ImportPlan> plan(const GPXDocument& document, const QColor& color,
                                                     std::shared_ptr<const formats::ListsSnapshot> snapshot,
                                                     std::stop_token stop = {});

    // Runs `importHere` on the main thread once `path` is read: the file is read and parsed
    // first on a thread of its own ("GPX read" for a GPX file (isGPX), "KML read" for KML or
    // KMZ, "CSV read" for anything else, as the windows take them), so a file of 200,000
    // waypoints does not hold the window for the seconds its parsing takes, and while
    // `importHere` runs every import of that path (GPX, KML or CSV) takes the document read
    // instead of reading the file again. A quit stops the read, and `importHere` is not run
    // then. An empty path runs `importHere` at once. While the saved waypoints are read at
    // start, all of it waits until they are in (WaypointsModel::whenRead). Main thread.
    //
    // With `into`, the import `importHere` makes (GPX, KML or KMZ, or CSV as `into.csv` says;
    // through `into.waypoints`, or without a delegate when that is null; track points of GPX
    // and CSV in `into.color`) is worked out on the read thread too, against a snapshot of the
    // lists taken now, and taken in at once (plan(), KMLImport::plan, CSVImport::plan): the main
    // thread appends what the file made. Should the waypoint list (or, for CSV, the position
    // format) change before the plan arrives, it is made again from a new snapshot; a plan that
    // cannot be taken in leaves the import to read the file on the main thread.
    struct Into {
        QPointer<WaypointController> waypoints;
        QColor color;
        std::optional<CSVImport::Kind> csv = CSVImport::Kind::waypoints; // none: a CSV file is only read
    };
    static void readFirst(const QString& path, std::function<void()> importHere,
                          std::optional<Into> into = std::nullopt);
    const QString& errorString() const { return error_; }
    // What the last import took in and refused.
    const formats::ImportReport& report() const { return report_; }

    // True when the file's first 128 bytes (up to a zero byte) hold "<gpx"; false when it
    // cannot be read.
    static bool isGPX(const QString& path);

private:
    QString error_;
    formats::ImportReport report_;
};

} // namespace marlix
