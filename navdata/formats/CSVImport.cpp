#include "navdata/formats/CSVImport.h"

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

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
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
    document.lines = CSVReader::records(QString::fromUtf8(bytes), &document.lineNumbers);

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

    // The track reader's pieces (CSVReader::trackRecordEnd).
    const QByteArrayView all(bytes);
    for (qsizetype at = 0; at < all.size();) {
        if (stop.stop_requested()) {
            document.whole = false;
            return document;
        }
        const qsizetype end = CSVReader::trackRecordEnd(all, at);
        const QByteArrayView piece = all.sliced(at, end - at);
        at = end;
        CSVReader::TrackSkip skip = CSVReader::TrackSkip::none;
        document.trackLines.push_back(CSVReader::trackLine(QString::fromUtf8(piece), &skip));
        document.trackSkips.push_back(skip);
    }
    return document;
}

namespace {

// What the lines of a waypoint or route file came to.
struct LinesOutcome {
    bool ok = false;
    QString error; // why the import ended early: the line and its fault
    bool nothing = false; // the file holds no line at all
};

// The line as the message quotes it: its start, when it is long.
QString quoted(const QString& line)
{
    constexpr qsizetype kShown = 60;
    return line.size() <= kShown ? line : line.left(kShown) + QStringLiteral("…");
}

// Why the record on line `number` (1 for the first) ends the import, said once in the window's
// message.
QString lineRefused(qsizetype number, const QString& line, const QString& reason, bool more)
{
    QString text = Bundle::localizedString(QStringLiteral("NSImportCSVLineRefused")).arg(number).arg(quoted(line), reason);
    if (more)
        text += QLatin1Char(' ') + Bundle::localizedString(QStringLiteral("NSImportCSVRestNotRead"));
    return text;
}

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
    if (lines.isEmpty() || std::all_of(lines.cbegin(), lines.cend(), [](const QString& l) { return l.trimmed().isEmpty(); })) {
        out.nothing = true;
        return out;
    }
    const NSPositionFormatter latitude(NSPositionFormatter::latitude);
    const NSPositionFormatter longitude(NSPositionFormatter::longitude);
    const bool waypoints = kind == CSVImport::Kind::waypoints;
    bool outcome = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (stop.stop_requested())
            return out;
        const QString& line = lines[i];
        const qsizetype number = std::size_t(i) < document.lineNumbers.size() ? document.lineNumbers[std::size_t(i)] : i + 1;
        const bool more = i + 1 < lines.size();
        if (line.isEmpty()) {
            if (i == 0)
                out.error = Bundle::localizedString(QStringLiteral("NSImportCSVFirstLineEmpty"));
            out.ok = i == 0 ? false : (waypoints ? true : outcome);
            return out;
        }
        const CSVDocument::WaypointLine fields = parsedBefore && std::size_t(i) < document.waypointLines.size()
            ? document.waypointLines[std::size_t(i)]
            : waypointLine(line, latitude, longitude);
        if (fields.fields.fields.size() < 3) {
            out.error = lineRefused(number, line, Bundle::localizedString(QStringLiteral("NSImportCSVFields")), more);
            return out;
        }
        if (!fields.parsed) {
            // The formatter names the coordinate that failed and the form it expects.
            const QString& why = fields.why;
            const bool lon = why.startsWith(QLatin1String("NSInvalidLongitude"));
            const QString text = fields.fields.fields[lon ? 2 : 1];
            const QString reason = QStringLiteral("“%1”: %2").arg(
                text, why.isEmpty() ? Bundle::localizedString(QStringLiteral("NSImportCSVNoPosition")) : Bundle::localizedString(why));
            out.error = lineRefused(number, line, reason, more);
            return out;
        }
        const QString& description = fields.fields.description;
        // A waypoint file's lines of one name are said; a route file passes a waypoint again.
        std::shared_ptr<Waypoint> w = landing.waypoint(fields.fields.fields[0], QPointF(fields.longitude, fields.latitude),
                                                       description.isEmpty() ? QString() : description, std::nullopt,
                                                       waypoints ? formats::PointKind::waypoint : formats::PointKind::routePoint);
        if (!waypoints) {
            outcome = w != nullptr;
            if (w)
                route->addWaypointReference(WaypointReference::withWaypoint(std::move(w)));
        }
    }
    out.ok = waypoints ? true : outcome;
    return out;
}

// The points of a track file as they join the list, in file order; the lines skipped are
// told in `report` (column titles on the first line are not: they are no record).
std::vector<std::shared_ptr<Track>> trackPoints(const CSVDocument& document, const QColor& color,
                                                formats::ImportReport& report)
{
    std::vector<std::shared_ptr<Track>> points;
    points.reserve(document.trackLines.size());
    for (std::size_t i = 0; i < document.trackLines.size(); ++i) {
        const std::optional<CSVTrackLine>& line = document.trackLines[i];
        const qsizetype number = qsizetype(i) + 1;
        if (!line) {
            const CSVReader::TrackSkip skip = i < document.trackSkips.size() ? document.trackSkips[i] : CSVReader::TrackSkip::none;
            if (skip == CSVReader::TrackSkip::noDate || (skip == CSVReader::TrackSkip::header && i > 0))
                report.refuse(Bundle::localizedString(QStringLiteral("NSImportCSVNoDate")).arg(number));
            continue;
        }
        const QPointF p = line->position;
        // A point without a position would be dropped by the next load of the track file.
        if (!(p.x() > -180.0 && p.x() < 180.0 && p.y() > -90.0 && p.y() < 90.0)) {
            report.refuse(Bundle::localizedString(QStringLiteral("NSImportCSVTrackNoPosition")).arg(number));
            continue;
        }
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

// Why a track file of which `points` were made added none: said only when nothing else says it
// (a file without records is nothing found, refused lines are listed).
QString noTrackPoint(const CSVDocument& document, std::size_t points, const formats::ImportReport& report)
{
    if (!document.readable)
        return document.error;
    if (report.refusedCount > 0)
        return QString();
    for (std::size_t i = 0; i < document.trackLines.size(); ++i) {
        const CSVReader::TrackSkip skip = i < document.trackSkips.size() ? document.trackSkips[i] : CSVReader::TrackSkip::none;
        if (document.trackLines[i] || !(skip == CSVReader::TrackSkip::blank || (skip == CSVReader::TrackSkip::header && i == 0)))
            return points > 0 ? QStringLiteral("each point replaced the track list's point of the same time")
                              : QStringLiteral("no track point could be read");
    }
    return QString();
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
    report_ = plan.report;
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
        landing.finish();
        report_ = landing.report();
    }
    error_ = out.error;
    if (kind == Kind::route && !out.nothing)
        report_.routes = 1;
    return out.ok;
}

bool CSVImport::importTracks(const QString& path, const QColor& color)
{
    if (const formats::ImportPlan* plan = planFor(path, formats::PlanSource::csvTracks);
        plan && sameColor(plan->color, color) && takeInPlan(*plan)) {
        report_.trackPoints = plan->tracksAdded;
        if (!plan->whole)
            return false;
        if (plan->tracksAdded > 0)
            error_.clear();
        return plan->tracksAdded > 0;
    }
    if (const CSVDocument* document = formats::ReadAlready<CSVDocument>::of(path))
        return importTracks(*document, color);
    return importTracks(CSVDocument::read(path), color);
}

bool CSVImport::importTracks(const CSVDocument& document, const QColor& color)
{
    error_.clear();
    report_ = formats::ImportReport();
    if (!document.readable) {
        error_ = document.error;
        return false;
    }
    const std::vector<std::shared_ptr<Track>> points = trackPoints(document, color, report_);
    const qsizetype added = formats::addByDate(*TracksModel::tracks(), points);
    report_.trackPoints = added;
    if (added == 0)
        error_ = noTrackPoint(document, points.size(), report_);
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
        plan->tracksByDate = true;
        if (document.readable)
            plan->trackPoints = trackPoints(document, color, plan->report);
        // Said when the points, added on the main thread, come to none.
        plan->error = noTrackPoint(document, plan->trackPoints.size(), plan->report);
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
    landing.report(); // the waypoints counted as the plan holds them
    if (kind == Kind::route && !out.nothing)
        plan->report.routes = 1;
    plan->whole = out.ok;
    plan->error = out.error;
    return plan;
}

} // namespace marlix
