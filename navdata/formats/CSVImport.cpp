#include "navdata/formats/CSVImport.h"

#include "core/Alert.h"
#include "core/NSPositionFormatter.h"
#include "core/UnitsModel.h"
#include "navdata/Route.h"
#include "navdata/Track.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsBatch.h"
#include "navdata/WaypointsModel.h"
#include "navdata/formats/CSVReader.h"
#include "navdata/formats/FormatFiles.h"
#include "platform/Bundle.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <utility>

namespace marlix {

bool CSVImport::isCSV(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).suffix().compare(QLatin1String("CSV"), Qt::CaseInsensitive) == 0;
}

namespace {

// A waypoint or route line ends the import here: empty, too few fields, or no position.
bool endsWaypoints(const CSVDocument::WaypointLine& line, bool empty)
{
    return empty || line.fields.fields.size() < 3 || !line.parsed;
}

CSVDocument::WaypointLine waypointLine(const QString& line, const NSPositionFormatter& latitude,
                                       const NSPositionFormatter& longitude)
{
    CSVDocument::WaypointLine out;
    out.fields = CSVReader::waypointLine(line);
    if (out.fields.fields.size() < 3)
        return out;
    QVariant lat, lon;
    out.parsed = latitude.getObjectValue(lat, out.fields.fields[1], &out.why) &&
        longitude.getObjectValue(lon, out.fields.fields[2], &out.why);
    if (out.parsed) {
        out.latitude = lat.toDouble();
        out.longitude = lon.toDouble();
    }
    return out;
}

// TracksModel::add(point, 0) for each point in turn, with the same list at the end, and the
// number appended (not replacing a point of the same date). add looks through the list for a
// point of the point's date and drops the oldest one at a time past the cap: a 50,000-line
// file cost the square of its length. Here one index of dates and one pass; the last point
// appended still goes through add, which clears its addNext as the appends did.
qsizetype addEach(TracksModel& tracks, const std::vector<std::shared_ptr<Track>>& points)
{
    ChartMarkersModel::Markers list = tracks.chartMarkerArray();
    std::size_t front = 0; // list[0, front) are the points the cap has dropped
    const auto dateAt = [&list](std::size_t i) { return static_cast<const Track*>(list[i].get())->date(); };
    QHash<qint64, std::size_t> firstOfDate; // the first listed point of each date
    const auto note = [&](std::size_t i) {
        const QDateTime date = dateAt(i);
        if (date.isValid() && !firstOfDate.contains(date.toMSecsSinceEpoch()))
            firstOfDate.insert(date.toMSecsSinceEpoch(), i);
    };
    firstOfDate.reserve(qsizetype(list.size() + points.size()));
    for (std::size_t i = 0; i < list.size(); ++i)
        note(i);
    qsizetype added = 0;
    bool replaced = false;
    for (const std::shared_ptr<Track>& point : points) {
        if (!point)
            continue;
        const QDateTime date = point->date();
        if (date.isValid()) {
            auto it = firstOfDate.find(date.toMSecsSinceEpoch());
            if (it != firstOfDate.end() && *it < front) {
                // That point was dropped: a later one of the date, should the list hold one.
                std::size_t i = front;
                while (i < list.size() && dateAt(i) != date)
                    ++i;
                if (i < list.size()) {
                    *it = i;
                } else {
                    firstOfDate.erase(it);
                    it = firstOfDate.end();
                }
            }
            if (it != firstOfDate.end()) {
                list[*it] = point;
                replaced = true;
                continue;
            }
        }
        list.push_back(point);
        note(list.size() - 1);
        ++added;
        if (list.size() - front > std::size_t(TracksModel::kMaximumCount))
            front = list.size() - std::size_t(TracksModel::kMaximumCount);
    }
    if (added == 0 && !replaced)
        return 0;
    // Appends come last in the list, and the last one can neither meet a point of its date in
    // the rest (it would have replaced it) nor pass the cap (the rest is shorter by one).
    const std::size_t end = added > 0 ? list.size() - 1 : list.size();
    tracks.ChartMarkersModel::removeAll();
    for (std::size_t i = front; i < end; ++i)
        tracks.ChartMarkersModel::add(std::move(list[i]));
    if (added > 0)
        tracks.add(std::static_pointer_cast<Track>(std::move(list.back())), 0);
    return added;
}

} // namespace

CSVDocument CSVDocument::read(const QString& path, std::stop_token stop)
{
    CSVDocument document;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        document.error = path.isEmpty() ? QStringLiteral("no file given") : file.errorString();
        return document;
    }
    document.readable = true;
    const QByteArray bytes = file.readAll();
    document.lines = CSVReader::lines(QString::fromUtf8(bytes));

    // The position format may change meanwhile: the import then parses again.
    document.positionFormat = UnitsModel::units()->positionFormatUnits();
    const NSPositionFormatter latitude(NSPositionFormatter::latitude);
    const NSPositionFormatter longitude(NSPositionFormatter::longitude);
    for (const QString& line : std::as_const(document.lines)) {
        if (stop.stop_requested()) {
            document.whole = false;
            return document;
        }
        document.waypointLines.push_back(line.isEmpty() ? CSVDocument::WaypointLine() : waypointLine(line, latitude, longitude));
        if (endsWaypoints(document.waypointLines.back(), line.isEmpty()))
            break;
    }

    // The track reader's pieces: a line, or a part of one longer than kTrackPieceBytes.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    while (!buffer.atEnd()) {
        if (stop.stop_requested()) {
            document.whole = false;
            return document;
        }
        const QByteArray piece = buffer.readLine(CSVImport::kTrackPieceBytes + 1);
        if (piece.isEmpty())
            break;
        document.trackLines.push_back(CSVReader::trackLine(QString::fromUtf8(piece)));
    }
    return document;
}

bool CSVImport::importWaypoints(const QString& path, GPSTransferDelegate* delegate)
{
    setDelegate(delegate);
    if (const CSVDocument* document = formats::ReadAlready<CSVDocument>::of(path))
        return importLines(*document, Kind::waypoints, nullptr);
    return importLines(CSVDocument::read(path), Kind::waypoints, nullptr);
}

bool CSVImport::importRoute(const QString& path, GPSTransferDelegate* delegate, Route* route)
{
    if (!route) {
        error_ = QStringLiteral("no route given");
        return false;
    }
    setDelegate(delegate);
    if (const CSVDocument* document = formats::ReadAlready<CSVDocument>::of(path))
        return importLines(*document, Kind::route, route);
    return importLines(CSVDocument::read(path), Kind::route, route);
}

bool CSVImport::importLines(const CSVDocument& document, Kind kind, Route* route)
{
    error_.clear();
    if (!document.readable) {
        error_ = document.error;
        return false;
    }
    const QStringList& lines = document.lines;
    if (lines.isEmpty())
        return false;
    // Parsed again here when the user changed the position format since the file was read.
    const bool parsedBefore = document.whole && document.positionFormat == UnitsModel::units()->positionFormatUnits();
    const NSPositionFormatter latitude(NSPositionFormatter::latitude);
    const NSPositionFormatter longitude(NSPositionFormatter::longitude);
    // One overlay redraw and one outline reload for the whole file.
    std::optional<WaypointsBatch> batch;
    batch.emplace(formats::deliveredList(delegate()));
    bool outcome = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.isEmpty()) {
            if (i == 0)
                error_ = QStringLiteral("line 1 is empty");
            return i == 0 ? false : (kind == Kind::waypoints ? true : outcome);
        }
        const CSVDocument::WaypointLine fields = parsedBefore && std::size_t(i) < document.waypointLines.size()
            ? document.waypointLines[std::size_t(i)]
            : waypointLine(line, latitude, longitude);
        if (fields.fields.fields.size() < 3) {
            error_ = QStringLiteral("line %1: a name, a latitude and a longitude are needed").arg(i + 1);
            return false;
        }
        if (!fields.parsed) {
            const QString& why = fields.why;
            const QString reason = why.isEmpty() ? QString() : Bundle::localizedString(why);
            error_ = QStringLiteral("line %1: %2").arg(i + 1).arg(reason.isEmpty() ? QStringLiteral("no position") : reason);
            // The alert waits for the list's one redraw.
            batch.reset();
            if (kind == Kind::waypoints)
                Alert::showMessage(QStringLiteral("%1\n%2").arg(fields.fields.fields[0], reason));
            else
                Alert::showMessageWithKey(why);
            return false;
        }
        const QString& description = fields.fields.description;
        std::shared_ptr<Waypoint> w = createWaypointFromGPS(fields.fields.fields[0],
            QPointF(fields.longitude, fields.latitude), description.isEmpty() ? QString() : description, false);
        if (kind == Kind::route) {
            outcome = w != nullptr;
            if (w)
                route->addWaypointReference(WaypointReference::withWaypoint(std::move(w)));
        }
    }
    return kind == Kind::waypoints ? true : outcome;
}

bool CSVImport::importTracks(const QString& path, const QColor& color)
{
    if (const CSVDocument* document = formats::ReadAlready<CSVDocument>::of(path))
        return importTracks(*document, color);
    return importTracks(CSVDocument::read(path), color);
}

bool CSVImport::importTracks(const CSVDocument& document, const QColor& color)
{
    error_.clear();
    if (!document.readable) {
        error_ = document.error;
        return false;
    }
    std::vector<std::shared_ptr<Track>> points;
    points.reserve(document.trackLines.size());
    for (const std::optional<CSVTrackLine>& line : document.trackLines) {
        if (!line)
            continue;
        const QPointF p = line->position;
        // A point without a position would be dropped by the next load of the track file.
        if (!(p.x() > -180.0 && p.x() < 180.0 && p.y() > -90.0 && p.y() < 90.0))
            continue;
        const QDateTime date = line->dateGiven ? line->date : QDateTime::currentDateTimeUtc();
        auto point = Track::track();
        const auto& v = line->values;
        point->set(date, QString::number(date.toSecsSinceEpoch()), p, v[0], v[1], v[2], v[3], v[4], -1000.0f, v[5],
                   v[6], color);
        if (!line->description.isEmpty())
            point->setDescription(line->description);
        points.push_back(std::move(point));
    }
    const qsizetype added = addEach(*TracksModel::tracks(), points);
    if (added == 0 && error_.isEmpty())
        error_ = QStringLiteral("no track point could be read");
    return added > 0;
}

} // namespace marlix
