#include "navdata/formats/KMLExport.h"

#include "core/OldSettings.h"
#include "navdata/Route.h"
#include "navdata/Track.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointIcons.h"
#include "navdata/WaypointsModel.h"
#include "navdata/formats/FormatFiles.h"
#include "platform/QFormat.h"
#include "platform/Bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimeZone>
#include <QUrl>

namespace marlix {

namespace {

KMLExport::Launcher& launcher()
{
    static KMLExport::Launcher l;
    return l;
}

class Writer {
public:
    Writer()
    {
        line(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
        line(QStringLiteral("<kml xmlns=\"http://earth.google.com/kml/2.0\">"));
        line(QStringLiteral("<Folder>"));
    }

    void line(const QString& text)
    {
        out_ += text.toUtf8();
        out_ += '\n';
    }

    void element(const char* tag, const QString& text)
    {
        line(QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), formats::escapeXML(text)));
    }

    void coordinates(const ChartMarker& m)
    {
        line(qformat("%f,%f,0", double(m.longitude()), double(m.latitude())));
    }

    void pointPlacemark(const Track& p)
    {
        line(QStringLiteral("<Placemark>"));
        if (p.hasDate())
            element("name", p.date().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                                QStringLiteral(" +0000"));
        line(QStringLiteral("<Point>"));
        line(qformat("<coordinates>%f,%f,0</coordinates>", double(p.longitude()), double(p.latitude())));
        line(QStringLiteral("</Point>"));
        line(QStringLiteral("</Placemark>"));
    }

    void startTrack(const Track& p)
    {
        pointPlacemark(p);
        line(QStringLiteral("<Placemark>"));
        line(QStringLiteral("<Style>"));
        line(QStringLiteral("<LineStyle>"));
        // A component above 1 would give three digits: clamped here only.
        const auto byte = [](float v) {
            const float c = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
            return unsigned(c * 255.0f);
        };
        line(qformat("<color>%02x%02x%02x%02x</color>", 255u, byte(p.blue()), byte(p.green()),
                               byte(p.red())));
        line(QStringLiteral("<width>2</width>"));
        line(QStringLiteral("</LineStyle>"));
        line(QStringLiteral("</Style>"));
        line(QStringLiteral("<LineString>"));
        line(QStringLiteral("<coordinates>"));
    }

    void endTrack(const Track& p)
    {
        line(QStringLiteral("</coordinates>"));
        line(QStringLiteral("</LineString>"));
        line(QStringLiteral("</Placemark>"));
        pointPlacemark(p);
    }

    void waypoints(const std::vector<std::shared_ptr<Waypoint>>& list)
    {
        const QString base = KMLExport::iconBaseURL();
        for (const auto& w : list) {
            if (!w)
                continue;
            const QString icon = formats::iconImageName(*w);
            if (icon.isEmpty())
                continue;
            line(QStringLiteral("<Placemark>"));
            element("name", w->name());
            element("description", w->description());
            line(QStringLiteral("<Style>"));
            line(QStringLiteral("<IconStyle>"));
            line(QStringLiteral("<scale>0.5</scale>"));
            line(QStringLiteral("<Icon>"));
            line(QStringLiteral("<href>") + formats::escapeXML(base + icon) + QStringLiteral(".png</href>"));
            line(QStringLiteral("</Icon>"));
            line(QStringLiteral("</IconStyle>"));
            line(QStringLiteral("</Style>"));
            line(QStringLiteral("<Point>"));
            line(qformat("<coordinates>%f,%f,0</coordinates>", double(w->longitude()), double(w->latitude())));
            line(QStringLiteral("</Point>"));
            line(QStringLiteral("</Placemark>"));
        }
    }

    bool finish(const QString& path)
    {
        line(QStringLiteral("</Folder>"));
        line(QStringLiteral("</kml>"));
        return formats::writeWhole(path, out_);
    }

private:
    QByteArray out_;
};

} // namespace

bool KMLExport::exportTracks(const QString& path)
{
    if (path.isEmpty())
        return false;
    TracksModel* tracks = TracksModel::tracks();
    Writer w;
    const qsizetype n = tracks->count();
    for (qsizetype i = 0; i < n; ++i) {
        const std::shared_ptr<Track> p = tracks->track(i);
        if (tracks->isStartAt(i)) {
            if (i > 0)
                w.endTrack(*tracks->track(i - 1));
            w.startTrack(*p);
        }
        w.coordinates(*p);
    }
    if (n > 0)
        w.endTrack(*tracks->track(n - 1));
    return w.finish(path);
}

bool KMLExport::exportWaypoints(const QString& path)
{
    if (path.isEmpty())
        return false;
    Writer w;
    w.waypoints(WaypointsModel::waypoints()->matchArray());
    return w.finish(path);
}

bool KMLExport::exportRoute(const QString& path, const Route* route)
{
    if (path.isEmpty() || !route)
        return false;
    const auto points = formats::routeWaypoints(*route);
    Writer w;
    w.waypoints(points);
    w.line(QStringLiteral("<Placemark>"));
    w.element("name", route->name());
    w.line(QStringLiteral("<Style>"));
    w.line(QStringLiteral("<LineStyle>"));
    w.line(QStringLiteral("<color>FFFF7F00</color>"));
    w.line(QStringLiteral("<width>3</width>"));
    w.line(QStringLiteral("</LineStyle>"));
    w.line(QStringLiteral("</Style>"));
    w.line(QStringLiteral("<LineString>"));
    w.line(QStringLiteral("<coordinates>"));
    for (const auto& p : points)
        w.coordinates(*p);
    w.line(QStringLiteral("</coordinates>"));
    w.line(QStringLiteral("</LineString>"));
    w.line(QStringLiteral("</Placemark>"));
    return w.finish(path);
}

bool KMLExport::exportPosition(const QString& path, const QPointF& position)
{
    if (path.isEmpty())
        return false;
    Writer w;
    w.line(QStringLiteral("<LookAt>"));
    w.line(qformat("<longitude>%f</longitude>", double(float(position.x()))));
    w.line(qformat("<latitude>%f</latitude>", double(float(position.y()))));
    w.line(QStringLiteral("<range>5000</range>"));
    w.line(QStringLiteral("<tilt>0</tilt>"));
    w.line(QStringLiteral("<heading>0</heading>"));
    w.line(QStringLiteral("</LookAt>"));
    return w.finish(path);
}

bool KMLExport::isKML(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString ext = QFileInfo(path).suffix();
    return ext.compare(QLatin1String("KML"), Qt::CaseInsensitive) == 0 ||
           ext.compare(QLatin1String("KMZ"), Qt::CaseInsensitive) == 0;
}

QString KMLExport::iconBaseURL()
{
    const QString fallback =
        QUrl::fromLocalFile(QDir(Bundle::resourcesDir()).filePath(WaypointIcons::subdirectory())).toString() +
        QLatin1Char('/');
    return OldSettings::stringItem(QStringLiteral("KMLIconBaseURL"), fallback);
}

const std::vector<std::pair<QString, QString>>& KMLExport::viewers()
{
    static const std::vector<std::pair<QString, QString>> table = {
        {QStringLiteral("Google Earth"), QStringLiteral("google-earth")},
        {QStringLiteral("Google Earth Pro"), QStringLiteral("google-earth-pro")},
    };
    return table;
}

void KMLExport::setLauncher(Launcher l) { launcher() = std::move(l); }

bool KMLExport::openGoogleEarth(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    for (const auto& [application, program] : viewers()) {
        (void)application;
        const QStringList arguments{path};
        const bool started = launcher() ? launcher()(program, arguments) : QProcess::startDetached(program, arguments);
        if (started)
            return true;
    }
    return false;
}

} // namespace marlix
