/*
 * Builds a GPX document in memory from the shared lists and hands the bytes to one file write at
 * the end. Each export method makes a Writer, whose constructor puts out the XML head, adds its
 * elements in document order, and calls finish(), which closes the root element and writes.
 * Nothing reaches the disk before that, so a refused path, route or group leaves an existing file
 * alone.
 */
#include "navdata/formats/GPXExport.h"

#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/Track.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointsModel.h"
#include "navdata/formats/FormatFiles.h"
#include "platform/QFormat.h"

#include <QFileInfo>
#include <QTimeZone>

namespace marlix {

namespace {

class Writer {
public:
    Writer()
    {
        line(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
        line(QStringLiteral("<gpx version=\"1.1\" creator=\"Marlix\""));
        line(QStringLiteral("xmlns=\"http://www.topografix.com/GPX/1/1\" "
                            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                            "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
                            "http://www.topografix.com/GPX/1/1/gpx.xsd\">"));
    }

    void line(const QString& text)
    {
        out_ += text.toUtf8();
        out_ += '\n';
    }

    void element(const char* tag, const QString& text)
    {
        // Both values go in with one arg call: chained calls would also replace a "%1" that stands
        // in the text itself. Only the text is escaped, so the tag must be a plain element name.
        line(QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), formats::escapeXML(text)));
    }

    void waypoints(const char* tag, const std::vector<std::shared_ptr<Waypoint>>& list)
    {
        for (const auto& w : list) {
            if (!w)
                continue;
            const QString icon = formats::iconImageName(*w);
            // Left out before its start tag is written, so no element stays half open; a route
            // then has fewer points in the file than in the list.
            if (icon.isEmpty())
                continue;
            line(qformat("<%s lat=\"%f\" lon=\"%f\">", tag, double(w->latitude()), double(w->longitude())));
            // GPX 1.1 fixes the order of these children: name, desc, sym.
            element("name", w->name());
            if (!w->description().isEmpty())
                element("desc", w->description());
            element("sym", icon);
            line(QStringLiteral("</%1>").arg(QLatin1String(tag)));
        }
    }

    // To be called once, as the last step: it adds the closing tag to the buffer itself.
    bool finish(const QString& path)
    {
        line(QStringLiteral("</gpx>"));
        return formats::writeWhole(path, out_);
    }

private:
    QByteArray out_;
};

} // namespace

bool GPXExport::exportWaypoints(const QString& path)
{
    if (path.isEmpty())
        return false;
    Writer w;
    w.waypoints("wpt", WaypointsModel::waypoints()->matchArray());
    return w.finish(path);
}

bool GPXExport::exportWaypointsFromGroup(const Group* group, const QString& path)
{
    if (path.isEmpty())
        return false;
    const WaypointsModel::Waypoints list = WaypointsModel::waypoints()->waypointsForGroup(group);
    if (list.empty())
        return false;
    Writer w;
    w.waypoints("wpt", list);
    return w.finish(path);
}

namespace {

void writeTracks(Writer& w, const QString& path)
{
    TracksModel* tracks = TracksModel::tracks();
    w.line(QStringLiteral("<trk>"));
    w.element("name", formats::baseName(path));
    const qsizetype n = tracks->count();
    for (qsizetype i = 0; i < n; ++i) {
        const std::shared_ptr<Track> p = tracks->track(i);
        // A start point closes the segment before it, except at index 0, where none is open. Five
        // points with starts at 0 and 3 give segments of three and two points, the last one closed
        // after the loop.
        if (tracks->isStartAt(i)) {
            if (i > 0)
                w.line(QStringLiteral("</trkseg>"));
            w.line(QStringLiteral("<trkseg>"));
        }
        w.line(qformat("<trkpt lat=\"%f\" lon=\"%f\">", double(p->latitude()), double(p->longitude())));
        // The "Z" is literal text in the format, so the time must be turned to UTC first.
        if (p->hasDate())
            w.line(QStringLiteral("<time>%1</time>")
                       .arg(p->date().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))));
        if (p->cog() != Track::kNoValue)
            w.line(qformat("<course>%.1f</course>", double(p->cog())));
        // A sog of 10 is written as 5.1 (10 * 0.5144 = 5.144); a point without the value gets no
        // element.
        if (p->sog() != Track::kNoValue)
            w.line(qformat("<speed>%.1f</speed>", double(p->sog() * 0.5144f)));
        w.line(QStringLiteral("</trkpt>"));
    }
    if (n > 0)
        w.line(QStringLiteral("</trkseg>"));
    w.line(QStringLiteral("</trk>"));
}

void writeRoute(Writer& w, const Route& route)
{
    w.line(QStringLiteral("<rte>"));
    w.element("name", route.name());
    // A route whose references give no writable waypoint still appears, with its name alone.
    w.waypoints("rtept", formats::routeWaypoints(route));
    w.line(QStringLiteral("</rte>"));
}

} // namespace

bool GPXExport::exportRoute(const QString& path, const Route* route)
{
    if (path.isEmpty() || !route)
        return false;
    Writer w;
    writeRoute(w, *route);
    return w.finish(path);
}

bool GPXExport::exportTracks(const QString& path)
{
    if (path.isEmpty())
        return false;
    Writer w;
    writeTracks(w, path);
    return w.finish(path);
}

bool GPXExport::exportAll(const QString& path)
{
    if (path.isEmpty())
        return false;
    Writer w;
    // Waypoints, then routes, then tracks: the order GPX 1.1 demands inside the root element.
    w.waypoints("wpt", WaypointsModel::waypoints()->matchArray());
    for (const auto& route : RoutesModel::routes()->routeArray())
        if (route)
            writeRoute(w, *route);
    if (TracksModel::tracks()->count() > 0)
        writeTracks(w, path);
    return w.finish(path);
}

bool GPXExport::isGPX(const QString& path)
{
    // suffix() is what follows the last dot, so "a.gpx" passes and "a.gpx.bak" does not; the
    // content is not looked at.
    return !path.isEmpty() && QFileInfo(path).suffix().compare(QLatin1String("GPX"), Qt::CaseInsensitive) == 0;
}

} // namespace marlix
