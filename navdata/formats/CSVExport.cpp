/*
 * Builds waypoint or track lines as CSV text in memory and hands the whole to formats::writeWhole,
 * whose result goes back to the caller. The waypoint list and a route share one writer and differ
 * only in where their points come from. Tracks have their own loop, with fixed number formats
 * instead of the user's position format. The column order has to stay the one CSVReader takes
 * apart on import.
 */
#include "navdata/formats/CSVExport.h"

#include "core/NSPositionFormatter.h"
#include "navdata/Route.h"
#include "navdata/Track.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointsModel.h"
#include "navdata/formats/CSVReader.h"
#include "navdata/formats/FormatFiles.h"
#include "platform/QFormat.h"

#include <QFileInfo>
#include <QTimeZone>

namespace marlix {

namespace {

bool writeWaypoints(const QString& path, const std::vector<std::shared_ptr<Waypoint>>& list)
{
    if (path.isEmpty())
        return false;
    // The file decimals: the display's two of a minute moved a waypoint up to 10 m through an
    // export and an import.
    NSPositionFormatter latitude(NSPositionFormatter::latitude);
    NSPositionFormatter longitude(NSPositionFormatter::longitude);
    latitude.setFullPrecision(true);
    longitude.setFullPrecision(true);
    QString text;
    for (const auto& w : list) {
        if (!w)
            continue;
        // Quoted where a field holds a comma, a quote (format 3's seconds mark) or a line break:
        // other CSV readers cut such fields, or refuse the line.
        text += CSVReader::quote(w->name()) + u',' +
                CSVReader::quote(latitude.stringForObjectValue(QVariant(w->latitude())).value_or(QString())) + u',' +
                CSVReader::quote(longitude.stringForObjectValue(QVariant(w->longitude())).value_or(QString())) + u',' +
                CSVReader::quote(w->description()) + u'\n';
    }
    return formats::writeWhole(path, text.toUtf8());
}

} // namespace

// Goes by the name alone: the suffix is what follows the last dot, so "a.b.csv" passes.
bool CSVExport::isCSV(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).suffix().compare(QLatin1String("CSV"), Qt::CaseInsensitive) == 0;
}

bool CSVExport::exportWaypoints(const QString& path)
{
    return writeWaypoints(path, WaypointsModel::waypoints()->matchArray());
}

bool CSVExport::exportRoute(const QString& path, const Route* route)
{
    // Checked before the route is dereferenced; an empty path is left to writeWaypoints.
    if (!route)
        return false;
    return writeWaypoints(path, formats::routeWaypoints(*route));
}

bool CSVExport::exportTracks(const QString& path)
{
    if (path.isEmpty())
        return false;
    // A missing reading becomes an empty field whose comma stays, so later columns keep their
    // places.
    const auto value = [](float v, const char* format) {
        return v == Track::kNoValue ? QString() : qformat(format, double(v));
    };
    QByteArray out;
    for (const auto& marker : TracksModel::tracks()->chartMarkerArray()) {
        const auto* p = static_cast<const Track*>(marker.get());
        QString line;
        // Converted to UTC because the offset is fixed text: 12:00 at +02:00 becomes 10:00:00
        // +0000. Without a valid date the field stays empty, and CSVImport then uses the current
        // time.
        if (p->date().isValid())
            line += p->date().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                    QStringLiteral(" +0000");
        line += u',' + qformat("%.6f", double(p->latitude()));
        line += u',' + qformat("%.6f", double(p->longitude()));
        // Padded to three digits without decimals: 7.4 gives 007.
        line += u',' + value(p->cog(), "%03.0f");
        line += u',' + value(p->sog(), "%.1f");
        line += u',' + value(p->heading(), "%03.0f");
        line += u',' + value(p->speed(), "%.1f");
        line += u',' + value(p->depth(), "%.1f");
        line += u',' + value(p->windAngle(), "%03.0f");
        line += u',' + value(p->windSpeed(), "%.1f");
        // Stays last: the reader takes what follows the tenth comma as the description.
        line += u',' + CSVReader::quote(p->description()) + u'\n';
        out += line.toUtf8();
    }
    return formats::writeWhole(path, out);
}

} // namespace marlix
