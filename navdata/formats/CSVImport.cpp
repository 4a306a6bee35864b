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
#include "navdata/formats/ImportPlan.h"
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

namespace {

// What the lines of a waypoint or route file came to.
struct LinesOutcome {
    bool ok = false;
    QString error;
    formats::ImportPlan::Notice notice = formats::ImportPlan::Notice::none;
    QString noticeText;
};

// The lines of a waypoint or route file handed to a landing, up to the first that ends the
// import; a route file's references go into `route`. `parsedBefore`: the document's positions
// were parsed in the position format the import goes by. A stop request ends it early (then
// the outcome is not to be used).
LinesOutcome deliverLines(const CSVDocument& document, bool parsedBefore, CSVImport::Kind kind,
                          formats::Landing& landing, Route* route, std::stop_token stop = {})
{
    LinesOutcome out;
    if (!document.readable) {
        out.error = document.error;
        return out;
    }
    const QStringList& lines = document.lines;
    if (lines.isEmpty())
        return out;
    const NSPositionFormatter latitude(NSPositionFormatter::latitude);
    const NSPositionFormatter longitude(NSPositionFormatter::longitude);
    const bool waypoints = kind == CSVImport::Kind::waypoints;
    bool outcome = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (stop.stop_requested())
            return out;
        const QString& line = lines[i];
        if (line.isEmpty()) {
            if (i == 0)
                out.error = QStringLiteral("line 1 is empty");
            out.ok = i == 0 ? false : (waypoints ? true : outcome);
            return out;
        }
        const CSVDocument::WaypointLine fields = parsedBefore && std::size_t(i) < document.waypointLines.size()
            ? document.waypointLines[std::size_t(i)]
            : waypointLine(line, latitude, longitude);
        if (fields.fields.fields.size() < 3) {
            out.error = QStringLiteral("line %1: a name, a latitude and a longitude are needed").arg(i + 1);
            return out;
        }
        if (!fields.parsed) {
            const QString& why = fields.why;
            const QString reason = why.isEmpty() ? QString() : Bundle::localizedString(why);
            out.error = QStringLiteral("line %1: %2").arg(i + 1).arg(reason.isEmpty() ? QStringLiteral("no position") : reason);
            if (waypoints) {
                out.notice = formats::ImportPlan::Notice::message;
                out.noticeText = QStringLiteral("%1\n%2").arg(fields.fields.fields[0], reason);
            } else {
                out.notice = formats::ImportPlan::Notice::key;
                out.noticeText = why;
            }
            return out;
        }
        const QString& description = fields.fields.description;
        std::shared_ptr<Waypoint> w = landing.waypoint(fields.fields.fields[0], QPointF(fields.longitude, fields.latitude),
                                                       description.isEmpty() ? QString() : description, std::nullopt);
        if (!waypoints) {
            outcome = w != nullptr;
            if (w)
                route->addWaypointReference(WaypointReference::withWaypoint(std::move(w)));
        }
    }
    out.ok = waypoints ? true : outcome;
    return out;
}

void tell(formats::ImportPlan::Notice notice, const QString& text)
{
    if (notice == formats::ImportPlan::Notice::message)
        Alert::showMessage(text);
    else if (notice == formats::ImportPlan::Notice::key)
        Alert::showMessageWithKey(text);
}

// The points of a track file as they join the list, in file order.
std::vector<std::shared_ptr<Track>> trackPoints(const CSVDocument& document, const QColor& color)
{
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
    return points;
}

bool sameColor(const QColor& a, const QColor& b)
{
    return a.isValid() == b.isValid() && (!a.isValid() || a.toRgb() == b.toRgb());
}

} // namespace

const formats::ImportPlan* CSVImport::planFor(const QString& path, formats::PlanSource source)
{
    const formats::ImportPlan* plan = formats::ReadAlready<formats::ImportPlan>::of(path);
    return plan && plan->source == source ? plan : nullptr;
}

bool CSVImport::takeInPlan(const formats::ImportPlan& plan)
{
    if (!formats::takeIn(plan, delegate()))
        return false;
    error_ = plan.error;
    tell(plan.notice, plan.noticeText);
    return true;
}

bool CSVImport::importWaypoints(const QString& path, GPSTransferDelegate* delegate)
{
    setDelegate(delegate);
    if (const formats::ImportPlan* plan = planFor(path, formats::PlanSource::csvWaypoints); plan && takeInPlan(*plan))
        return plan->whole;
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
    if (const formats::ImportPlan* plan = planFor(path, formats::PlanSource::csvRoute); plan && takeInPlan(*plan)) {
        for (const std::shared_ptr<WaypointReference>& reference : plan->givenRoute->waypointReferenceArray())
            route->addWaypointReference(reference);
        return plan->whole;
    }
    if (const CSVDocument* document = formats::ReadAlready<CSVDocument>::of(path))
        return importLines(*document, Kind::route, route);
    return importLines(CSVDocument::read(path), Kind::route, route);
}

bool CSVImport::importLines(const CSVDocument& document, Kind kind, Route* route)
{
    // Parsed again here when the user changed the position format since the file was read.
    const bool parsedBefore = document.whole && document.positionFormat == UnitsModel::units()->positionFormatUnits();
    LinesOutcome out;
    {
        // One overlay redraw and one outline reload for the whole file; the alert waits for it.
        WaypointsBatch batch(formats::deliveredList(delegate()));
        formats::ListLanding landing(*this);
        out = deliverLines(document, parsedBefore, kind, landing, route);
    }
    error_ = out.error;
    tell(out.notice, out.noticeText);
    return out.ok;
}

bool CSVImport::importTracks(const QString& path, const QColor& color)
{
    if (const formats::ImportPlan* plan = planFor(path, formats::PlanSource::csvTracks);
        plan && sameColor(plan->color, color) && takeInPlan(*plan)) {
        if (!plan->whole)
            return false;
        if (plan->tracksAdded == 0)
            error_ = QStringLiteral("no track point could be read");
        return plan->tracksAdded > 0;
    }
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
    const qsizetype added = formats::addByDate(*TracksModel::tracks(), trackPoints(document, color));
    if (added == 0)
        error_ = QStringLiteral("no track point could be read");
    return added > 0;
}

std::shared_ptr<formats::ImportPlan> CSVImport::plan(const CSVDocument& document, Kind kind, const QColor& color,
                                                     std::shared_ptr<const formats::ListsSnapshot> snapshot,
                                                     std::stop_token stop)
{
    if (!document.whole || stop.stop_requested())
        return nullptr;
    auto plan = std::make_shared<formats::ImportPlan>();
    plan->snapshot = std::move(snapshot);
    plan->color = color;
    if (kind == Kind::tracks) {
        plan->source = formats::PlanSource::csvTracks;
        plan->whole = document.readable;
        plan->error = document.error;
        plan->tracksByDate = true;
        if (document.readable)
            plan->trackPoints = trackPoints(document, color);
        return plan;
    }
    plan->source = kind == Kind::route ? formats::PlanSource::csvRoute : formats::PlanSource::csvWaypoints;
    plan->positionFormat = document.positionFormat;
    if (kind == Kind::route)
        plan->givenRoute = Route::route();
    formats::PlanLanding landing(*plan);
    const LinesOutcome out = deliverLines(document, true, kind, landing, plan->givenRoute.get(), stop);
    if (stop.stop_requested())
        return nullptr;
    plan->whole = out.ok;
    plan->error = out.error;
    plan->notice = out.notice;
    plan->noticeText = out.noticeText;
    return plan;
}

} // namespace marlix
