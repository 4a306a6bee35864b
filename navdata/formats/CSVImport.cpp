#include "navdata/formats/CSVImport.h"

#include "core/Alert.h"
#include "core/NSPositionFormatter.h"
#include "navdata/Route.h"
#include "navdata/Track.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointReference.h"
#include "navdata/formats/CSVReader.h"
#include "platform/Bundle.h"

#include <QFile>
#include <QFileInfo>

namespace marlix {

bool CSVImport::isCSV(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).suffix().compare(QLatin1String("CSV"), Qt::CaseInsensitive) == 0;
}

bool CSVImport::importWaypoints(const QString& path, GPSTransferDelegate* delegate)
{
    setDelegate(delegate);
    return importLines(path, Kind::waypoints, nullptr);
}

bool CSVImport::importRoute(const QString& path, GPSTransferDelegate* delegate, Route* route)
{
    if (!route) {
        error_ = QStringLiteral("no route given");
        return false;
    }
    setDelegate(delegate);
    return importLines(path, Kind::route, route);
}

bool CSVImport::importLines(const QString& path, Kind kind, Route* route)
{
    error_.clear();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        error_ = path.isEmpty() ? QStringLiteral("no file given") : file.errorString();
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    const QStringList lines = CSVReader::lines(text);
    if (lines.isEmpty())
        return false;
    const NSPositionFormatter latitude(NSPositionFormatter::latitude);
    const NSPositionFormatter longitude(NSPositionFormatter::longitude);
    bool outcome = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.isEmpty()) {
            if (i == 0)
                error_ = QStringLiteral("line 1 is empty");
            return i == 0 ? false : (kind == Kind::waypoints ? true : outcome);
        }
        const CSVWaypointLine fields = CSVReader::waypointLine(line);
        if (fields.fields.size() < 3) {
            error_ = QStringLiteral("line %1: a name, a latitude and a longitude are needed").arg(i + 1);
            return false;
        }
        QVariant lat, lon;
        QString why;
        if (!latitude.getObjectValue(lat, fields.fields[1], &why) ||
            !longitude.getObjectValue(lon, fields.fields[2], &why)) {
            const QString reason = why.isEmpty() ? QString() : Bundle::localizedString(why);
            error_ = QStringLiteral("line %1: %2").arg(i + 1).arg(reason.isEmpty() ? QStringLiteral("no position") : reason);
            if (kind == Kind::waypoints)
                Alert::showMessage(QStringLiteral("%1\n%2").arg(fields.fields[0], reason));
            else
                Alert::showMessageWithKey(why);
            return false;
        }
        const QString description = fields.description.isEmpty() ? QString() : fields.description;
        std::shared_ptr<Waypoint> w =
            createWaypointFromGPS(fields.fields[0], QPointF(lon.toDouble(), lat.toDouble()), description, false);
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
    error_.clear();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        error_ = path.isEmpty() ? QStringLiteral("no file given") : file.errorString();
        return false;
    }
    TracksModel* tracks = TracksModel::tracks();
    qsizetype added = 0;
    while (!file.atEnd()) {
        const QByteArray piece = file.readLine(kTrackPieceBytes + 1);
        if (piece.isEmpty())
            break;
        const std::optional<CSVTrackLine> line = CSVReader::trackLine(QString::fromUtf8(piece));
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
        if (tracks->add(point, 0))
            ++added;
    }
    if (added == 0 && error_.isEmpty())
        error_ = QStringLiteral("no track point could be read");
    return added > 0;
}

} // namespace marlix
