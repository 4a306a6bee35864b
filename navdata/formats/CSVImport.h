#pragma once
// Reads CSV files (UTF-8): waypoint files through the delegate, route files into a given route,
// track files into the track list. Positions of waypoint and route files are read in the user's
// current position format; a line whose position does not parse shows "%@\n%@" (name and the
// reason) and ends the import. One object per import.

#include "navdata/formats/CSVReader.h"
#include "navdata/formats/ImportReport.h"
#include "navinput/devices/GPSTransfer.h"

#include <QColor>
#include <QString>

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace marlix {

class Route;

namespace formats {
enum class PlanSource;
struct ImportPlan;
struct ListsSnapshot;
} // namespace formats

// A CSV file read and its lines taken apart off the main thread: the lines as a waypoint or
// route file reads them, up to the first that ends such an import, with their positions parsed
// in the position format of the moment, and the pieces as a track file reads them. Which of
// the two a file is, the window that imports it decides. Any thread.
class CSVDocument {
public:
    static CSVDocument read(const QString& path, std::stop_token stop = {});

    struct WaypointLine {
        CSVWaypointLine fields;
        bool parsed = false; // latitude and longitude parsed
        double latitude = 0.0, longitude = 0.0;
        QString why; // the formatter's error key when they did not
    };

    bool readable = false;
    QString error;   // why the file could not be read
    bool whole = true; // false when a stop request cut the reading short
    QStringList lines; // the records (a quoted field may hold line breaks)
    std::vector<qsizetype> lineNumbers; // beside lines: the line each starts on, 1 for the first
    std::vector<WaypointLine> waypointLines; // lines[0 .. size): the ones a waypoint import reads
    quint32 positionFormat = 0;               // the format they were parsed in
    std::vector<std::optional<CSVTrackLine>> trackLines;
    std::vector<CSVReader::TrackSkip> trackSkips; // beside trackLines: why a piece is skipped
};

class CSVImport : public GPSTransfer {
public:
    // What a file is read as: the window that imports it decides.
    enum class Kind { waypoints, route, tracks };

    // Within GPXImport::readFirst's `importHere`, each of these takes in a plan made for it on
    // the read thread instead, when it still can be (the alert of a line without a position
    // is shown then).
    bool importWaypoints(const QString& path, GPSTransferDelegate* delegate);
    bool importRoute(const QString& path, GPSTransferDelegate* delegate, Route* route);
    // True when at least one point was added.
    bool importTracks(const QString& path, const QColor& color);
    const QString& errorString() const { return error_; }
    // What the last import took in and refused.
    const formats::ImportReport& report() const { return report_; }

    // What the import of that kind would do to the lists as they were in `snapshot` (a route
    // file's references in the plan's givenRoute), worked out on any thread from a whole
    // document (formats::PlanLanding). Null for a document a stop request cut short.
    static std::shared_ptr<formats::ImportPlan> plan(const CSVDocument& document, Kind kind, const QColor& color,
                                                     std::shared_ptr<const formats::ListsSnapshot> snapshot,
                                                     std::stop_token stop = {});

    static bool isCSV(const QString& path);

private:
    static const formats::ImportPlan* planFor(const QString& path, formats::PlanSource source);
    // Takes the plan in through this import's delegate and tells what it has to tell; false,
    // and nothing done, when it cannot be taken in.
    bool takeInPlan(const formats::ImportPlan& plan);
    bool importLines(const CSVDocument& document, Kind kind, Route* route);
    bool importTracks(const CSVDocument& document, const QColor& color);

    QString error_;
    formats::ImportReport report_;
};

} // namespace marlix
