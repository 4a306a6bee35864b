/*
 * Builds KML documents in memory, writes them with the images they name, and hands a finished file
 * to a globe viewer. Each export fills a local Writer line by line and ends with finish(), which
 * writes the document first and the images after it. Tracks, waypoints and the GRIB forecast come
 * from the shared models, while a route or a position is passed in. The icon base setting decides
 * both the image addresses in the file and whether images are copied beside it. Opening walks the
 * viewers() table through openWith(), which calls itself for the next entry when one does not
 * start.
 */
#include "navdata/formats/KMLExport.h"

#include "core/OldSettings.h"
#include "navdata/Route.h"
#include "navdata/Track.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointIcons.h"
#include "navdata/WaypointsModel.h"
#include "navdata/formats/FormatFiles.h"
#include "navdata/formats/KMLReader.h"
#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "platform/QFormat.h"
#include "platform/WholeFile.h"
#include "weather/ContourTracer.h"
#include "weather/GribModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QBuffer>
#include <QTimeZone>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

namespace marlix {

namespace {

// Collects one document as UTF-8 and remembers which images it names. The constructor opens the
// kml and Folder elements and finish() closes them, so finish() must come last and only once.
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

    // The text is escaped but the tag is not, so the tag must be a plain element name. Both go in
    // with a single arg() call, so a "%1" inside a waypoint's name is not taken for a place
    // marker.
    void element(const char* tag, const QString& text)
    {
        line(QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), formats::escapeXML(text)));
    }

    // A placemark's line style and the start of its line, up to the open coordinates.
    void startLine(const QString& color, int width)
    {
        // The colour is eight hex digits in KML's order: alpha, blue, green, red. The caller
        // appends the positions and must then close coordinates, LineString and Placemark itself.
        line(QStringLiteral("<Style>"));
        line(QStringLiteral("<LineStyle>"));
        line(QStringLiteral("<color>%1</color>").arg(color));
        line(QStringLiteral("<width>%1</width>").arg(width));
        line(QStringLiteral("</LineStyle>"));
        line(QStringLiteral("</Style>"));
        line(QStringLiteral("<LineString>"));
        line(QStringLiteral("<coordinates>"));
    }

    // KML puts longitude before latitude; the third number is the altitude, written as 0.
    void coordinates(const ChartMarker& m)
    {
        line(qformat("%f,%f,0", double(m.longitude()), double(m.latitude())));
    }

    // A segment's end marker. Its "marlix:trackEnd" tells our import it is no waypoint.
    void pointPlacemark(const Track& p)
    {
        line(QStringLiteral("<Placemark>"));
        // The time is turned to UTC first, which makes the fixed " +0000" true. A point without a
        // date gets no name.
        if (p.hasDate())
            element("name", p.date().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                                QStringLiteral(" +0000"));
        line(QStringLiteral("<%1 xmlns:marlix=\"%2\"/>")
                 .arg(QLatin1String(KMLReader::kTrackEnd), QLatin1String(KMLReader::kTrackNamespace)));
        line(QStringLiteral("<Point>"));
        line(qformat("<coordinates>%f,%f,0</coordinates>", double(p.longitude()), double(p.latitude())));
        line(QStringLiteral("</Point>"));
        line(QStringLiteral("</Placemark>"));
    }

    // One segment, points [first, end) of the list: a marker at each end and the line between,
    // in the colour of its first point. The line's placemark carries the points' times in an
    // element of our own namespace, which other readers pass over (they see the file as
    // before) and our import reads the line back as a track by.
    void track(const std::vector<const Track*>& points)
    {
        // front() and back() need at least one point. A segment of a single point gives two end
        // markers at the same place and a line with one position.
        const Track& p = *points.front();
        pointPlacemark(p);
        line(QStringLiteral("<Placemark>"));
        // A component above 1 would give three digits: clamped here only.
        const auto byte = [](float v) {
            // Without the clamp 1.2 would become 306, three hex digits (132), and shift the
            // colours after it. In range the fraction is cut off: 0.5 gives 127, written 7f.
            const float c = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
            return unsigned(c * 255.0f);
        };
        line(QStringLiteral("<%1 xmlns:marlix=\"%2\">")
                 .arg(QLatin1String(KMLReader::kTrackTimes), QLatin1String(KMLReader::kTrackNamespace)));
        // One entry per point, in the same order as the coordinates below, so the nth time belongs
        // to the nth position. The "-" keeps the place of a point without a date; dropping it
        // would shift the times that follow.
        for (const Track* q : points)
            line(!q->hasDate() ? QStringLiteral("-")
                               : q->date().toUTC().toString(q->date().time().msec() ? Qt::ISODateWithMs : Qt::ISODate));
        line(QStringLiteral("</%1>").arg(QLatin1String(KMLReader::kTrackTimes)));
        startLine(qformat("%02x%02x%02x%02x", 255u, byte(p.blue()), byte(p.green()), byte(p.red())), 2);
        for (const Track* q : points)
            coordinates(*q);
        line(QStringLiteral("</coordinates>"));
        line(QStringLiteral("</LineString>"));
        line(QStringLiteral("</Placemark>"));
        pointPlacemark(*points.back());
    }

    void waypoints(const std::vector<std::shared_ptr<Waypoint>>& list)
    {
        const QString base = KMLExport::iconBaseURL();
        for (const auto& w : list) {
            if (!w)
                continue;
            const QString icon = formats::iconImageName(*w);
            // A waypoint without an icon name is left out whole, its name and position included.
            if (icon.isEmpty())
                continue;
            // The image is fetched once per icon name: twenty waypoints with the same icon lead to
            // one entry here and one PNG in finish().
            if (!icons_.contains(icon))
                icons_.insert(icon, WaypointsModel::waypoints()->iconImage(w->iconIndex()));
            line(QStringLiteral("<Placemark>"));
            element("name", w->name());
            element("description", w->description());
            line(QStringLiteral("<Style>"));
            line(QStringLiteral("<IconStyle>"));
            line(QStringLiteral("<scale>0.5</scale>"));
            line(QStringLiteral("<Icon>"));
            // The base is escaped along with the name, since a base set by the user may hold an
            // "&".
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

    // One symbol overlay covering the middle two thirds of a grid cell, turned by `direction`.
    // Latitudes stop at the poles: a box past 90 degrees is refused by KML readers.
    void groundOverlay(const QString& image, float lat, float lon, float dLat, float dLon, float direction)
    {
        // Setting the flag here makes finish() supply the symbols for every overlay, also for a
        // grid that has only wave directions.
        gribSymbols_ = true;
        line(QStringLiteral("<GroundOverlay>"));
        line(QStringLiteral("<Icon>"));
        line(QStringLiteral("<href>") + formats::escapeXML(KMLExport::iconBaseURL() + image) + QStringLiteral("</href>"));
        line(QStringLiteral("</Icon>"));
        line(QStringLiteral("<LatLonBox>"));
        // A third of a step on each side: a cell at latitude 50 with a step of 1 reaches from
        // 49.667 to 50.333, while one at the pole stops at 90.
        line(qformat("<north>%f</north>", double(std::min(90.0f, lat + dLat / 3.0f))));
        line(qformat("<south>%f</south>", double(std::max(-90.0f, lat - dLat / 3.0f))));
        line(qformat("<east>%f</east>", double(lon + dLon / 3.0f)));
        line(qformat("<west>%f</west>", double(lon - dLon / 3.0f)));
        // KML turns counter-clockwise, the direction counts clockwise: 90 is written as 270.
        line(qformat("<rotation>%f</rotation>", double(360.0f - direction)));
        line(QStringLiteral("</LatLonBox>"));
        line(QStringLiteral("</GroundOverlay>"));
    }

    // The GRIB legend or symbols are named: their images go beside the file.
    void needsGribSymbols() { gribSymbols_ = true; }

    // The file, and beside it the images it names (unless the user's base URL holds them).
    bool finish(const QString& path)
    {
        line(QStringLiteral("</Folder>"));
        line(QStringLiteral("</kml>"));
        // The images come only after the file is written, so a failed write leaves no icon folder
        // behind. The answer speaks for the KML file alone; what the image calls return is not
        // looked at.
        if (!formats::writeWhole(path, out_))
            return false;
        if (gribSymbols_)
            KMLExport::prepareIconFolder(path);
        for (auto it = icons_.cbegin(); it != icons_.cend(); ++it)
            KMLExport::prepareIcon(path, it.key(), it.value());
        return true;
    }

private:
    QByteArray out_;
    QMap<QString, QImage> icons_; // the waypoint icons named, by image name
    bool gribSymbols_ = false;
};

} // namespace

bool KMLExport::exportTracks(const QString& path)
{
    if (path.isEmpty())
        return false;
    TracksModel* tracks = TracksModel::tracks();
    Writer w;
    // Borrowed pointers: the points must stay alive until w.track() has written them.
    std::vector<const Track*> segment;
    const qsizetype n = tracks->count();
    for (qsizetype i = 0; i < n; ++i) {
        // A start mark ends the segment before it. With starts at 0 and 3 in five points, the
        // segments are 0 to 2 and 3 to 4. The test for empty keeps the very first start from
        // writing a segment without points.
        if (tracks->isStartAt(i) && !segment.empty()) {
            w.track(segment);
            segment.clear();
        }
        segment.push_back(tracks->track(i).get());
    }
    // No start mark follows the last segment, so it is written here.
    if (!segment.empty())
        w.track(segment);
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
    // Opaque, with blue FF, green 7F and red 00 in KML's order.
    w.startLine(QStringLiteral("FFFF7F00"), 3);
    // The line runs through each point of the route, also those that got no placemark above for
    // want of an icon name.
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
    // The view looks straight down (tilt 0) with north up (heading 0) from a range of 5000 metres.
    w.line(QStringLiteral("<LookAt>"));
    w.line(qformat("<longitude>%f</longitude>", double(float(position.x()))));
    w.line(qformat("<latitude>%f</latitude>", double(float(position.y()))));
    w.line(QStringLiteral("<range>5000</range>"));
    w.line(QStringLiteral("<tilt>0</tilt>"));
    w.line(QStringLiteral("<heading>0</heading>"));
    w.line(QStringLiteral("</LookAt>"));
    return w.finish(path);
}

namespace {

// Stands for "no value" in the array given to the contour tracer; the grid's own mark for that is
// FLT_MAX. gribContourValue() translates one into the other.
constexpr float kMissingValue = -1000.0f;

void writeWind(Writer& w, float lat, float lon, float dLat, float dLon, float speed, float direction)
{
    const int index = GribModel::grib()->beaufortIndex(speed);
    // The negated comparison also turns away a NaN speed, which `speed < 0.1f` would let through.
    // A negative index has no image to name; index 5 names beaufort-05.png.
    if (!(speed >= 0.1f) || index < 0)
        return;
    w.groundOverlay(qformat("beaufort-%02d.png", index), lat, lon, dLat, dLon, direction);
}

void writeCurrent(Writer& w, float lat, float lon, float dLat, float dLon, float speed, float direction)
{
    if (!(speed >= 0.1f))
        return;
    // The image number is the whole part of the speed, at most 12: 3.7 takes image 03. The limit
    // is tested before the cast, so a speed too large for an int is never converted.
    const int image = speed >= 12.0f ? 12 : int(speed);
    w.groundOverlay(qformat("beaufort-%02d.png", image), lat, lon, dLat, dLon, direction);
}

// The symbol is the same for all waves and shows only their direction. The caller has to leave out
// points whose direction is missing.
void writeWave(Writer& w, float lat, float lon, float dLat, float dLon, float direction)
{
    w.groundOverlay(QStringLiteral("beaufort-12.png"), lat, lon, dLat, dLon, direction);
}

// The contour value of point k by the first scalar field the grid has; -1000 when missing.
float gribContourValue(const GribPoints& g, unsigned k, int distanceUnits)
{
    // The first field the grid has decides for all its points: with pressure present, a point
    // lacking it is missing and does not fall back to temperature. Each branch tests for FLT_MAX
    // before it calculates, because FLT_MAX divided by 100 would no longer be recognised as
    // missing at the end.
    float v = FLT_MAX;
    if (g.hasPressure()) {
        v = g.pressure(k);
        // From pascals to hectopascals: 101325 becomes 1013.25.
        if (v != FLT_MAX)
            v /= 100.0f;
    } else if (g.hasAirTemperature()) {
        v = g.airTemperature(k);
        if (v != FLT_MAX)
            v = g.temperature(v);
    } else if (g.hasSeaTemperature()) {
        v = g.seaTemperature(k);
        if (v != FLT_MAX)
            v = g.temperature(v);
    } else if (g.hasGeopotentialHeight()) {
        v = g.geopotentialHeight(k);
    } else if (g.hasWaveHeight()) {
        v = g.waveHeight(k);
        if (v != FLT_MAX) {
            // Units 0, 2 and 4 show the height in feet, so 2 metres become 6.56; units 1 and 3
            // keep it as it is. A unit outside 0 to 4 counts as missing.
            if (distanceUnits == 0 || distanceUnits == 2 || distanceUnits == 4)
                v *= 3.28084f;
            else if (distanceUnits != 1 && distanceUnits != 3)
                v = FLT_MAX;
        }
    }
    return v == FLT_MAX || !std::isfinite(v) ? kMissingValue : v;
}

void writeContour(Writer& w, const GribPoints& g, const std::vector<float>& values)
{
    // The same five fields that gribContourValue() looks at; a field added there must be added
    // here too, or its contours are not written.
    if (!(g.hasPressure() || g.hasAirTemperature() || g.hasSeaTemperature() || g.hasGeopotentialHeight()
          || g.hasWaveHeight()))
        return;
    ContourGrid grid;
    grid.nx = int(g.longitudeCount());
    grid.ny = int(g.latitudeCount());
    // The grid only points at the values, so the vector must outlive it. It has to hold nx times
    // ny entries.
    grid.values = values.data();
    contourBuild(grid, 0.0);
    const auto inside = [](float x, float y) { return x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f; };
    for (const ContourLine& l : grid.lines) {
        w.line(QStringLiteral("<Placemark>"));
        w.startLine(QStringLiteral("FFFFFFFF"), 2);
        for (const ContourPoint& p : l.points) {
            // Contour positions are fractions of the grid's width and height, from 0 to 1. A point
            // at 1.02 lies off the grid and is left out before it is turned into a geographic
            // position.
            if (!inside(p.x, p.y))
                continue;
            const QPointF c = g.contourPositionOnGPS(p.x, p.y);
            w.line(qformat("%f,%f,0", c.x(), c.y()));
        }
        w.line(QStringLiteral("</coordinates>"));
        w.line(QStringLiteral("</LineString>"));
        w.line(QStringLiteral("</Placemark>"));
    }
    for (const ContourLabel& label : grid.labels) {
        if (!inside(label.x, label.y))
            continue;
        const QPointF c = g.contourPositionOnGPS(label.x, label.y);
        w.line(QStringLiteral("<Placemark>"));
        // The label is a fixed array, and the length search stops at its end even if no
        // terminating zero is found.
        w.element("name", QString::fromUtf8(label.text, int(qstrnlen(label.text, sizeof label.text))));
        w.line(QStringLiteral("<Point>"));
        w.line(qformat("<coordinates>%f,%f,0</coordinates>", c.x(), c.y()));
        w.line(QStringLiteral("</Point>"));
        w.line(QStringLiteral("</Placemark>"));
    }
}

} // namespace

bool KMLExport::exportGrib(const QString& path)
{
    if (path.isEmpty())
        return false;
    GribModel* model = GribModel::grib();
    const QDateTime shown = model->viewForecastDate();
    const int distanceUnits = GribModel::distanceUnits();
    Writer w;
    bool wrote = false;
    for (const auto& gp : model->gribPoints()) {
        const GribPoints& g = *gp;
        // Without a valid viewed date no grid matches, and the file gets only its header and
        // footer.
        if (!shown.isValid() || g.forecastDate() != shown)
            continue;
        wrote = true;
        w.line(QStringLiteral("<Folder>"));
        w.element("name", GribModel::forecastTitle(g.forecastDate()));
        w.line(QStringLiteral("<visibility>1</visibility>"));
        const unsigned rows = g.latitudeCount();
        const unsigned columns = g.longitudeCount();
        // Row by row with the southernmost row first, whatever order the grid uses; see the slot
        // below.
        std::vector<float> values(std::size_t(rows) * columns, kMissingValue);
        const bool wind = g.hasWind();
        const bool current = g.hasCurrent();
        const bool waves = g.hasWaveDirection();
        const float latitudeStep = g.latitudeIncrement();
        const float dLat = std::fabs(latitudeStep);
        const float dLon = std::fabs(g.longitudeIncrement());
        float latitude = float(g.positionOnGPS().y());
        for (unsigned i = 0; i < rows; ++i, latitude += latitudeStep) {
            float longitude = float(g.positionOnGPS().x());
            for (unsigned j = 0; j < columns; ++j, longitude += g.longitudeIncrement()) {
                // Brings the running longitude back into -180 to 180 when the grid crosses the
                // date line: 179.5 plus a step of 1 gives 180.5, which becomes -179.5, and the
                // next column goes on from there.
                if (longitude < -180.0f)
                    longitude += 360.0f;
                if (longitude > 180.0f)
                    longitude -= 360.0f;
                const unsigned k = i * columns + j;
                if (wind)
                    writeWind(w, latitude, longitude, dLat, dLon, g.windSpeed(k), g.windDirection(k));
                if (current)
                    writeCurrent(w, latitude, longitude, dLat, dLon, g.currentSpeed(k), g.currentDirection(k));
                // Unlike writeWind() and writeCurrent(), writeWave() has no test of its own, so a
                // missing direction is stopped here.
                if (waves && g.waveDirection(k) != FLT_MAX)
                    writeWave(w, latitude, longitude, dLat, dLon, g.waveDirection(k));
                // A grid running north to south is turned over for the tracer. With 3 rows and 4
                // columns, point 1 of the first row goes to slot (3 - 1 - 0) * 4 + 1 = 9, in the
                // last row. The symbols above still use k, the grid's own order.
                const unsigned slot = latitudeStep > 0.0f ? k : (rows - 1 - i) * columns + j;
                values[slot] = gribContourValue(g, k, distanceUnits);
            }
        }
        if (wind || current) {
            // Needed even though overlays set the flag too: in a calm every speed may be below
            // 0.1, and the legend image is still named.
            w.needsGribSymbols();
            w.line(QStringLiteral("<ScreenOverlay>"));
            w.line(QStringLiteral("<name>Marlix</name>"));
            w.line(QStringLiteral("<Icon>"));
            w.line(QStringLiteral("<href>") + formats::escapeXML(iconBaseURL() + QStringLiteral("beaufort.jpg"))
                   + QStringLiteral("</href>"));
            w.line(QStringLiteral("</Icon>"));
            w.line(QStringLiteral("</ScreenOverlay>"));
        }
        // Must wait until both loops are done, since the tracer needs the whole array.
        writeContour(w, g, values);
        w.line(QStringLiteral("</Folder>"));
    }
    // finish() stands first so that the file is written even when no grid matched; the other way
    // round, a false `wrote` would skip it.
    return w.finish(path) && wrote;
}

bool KMLExport::isKML(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Only the part after the last dot counts: "trip.KMZ" is accepted, "trip.kml.gz" is not.
    const QString ext = QFileInfo(path).suffix();
    return ext.compare(QLatin1String("KML"), Qt::CaseInsensitive) == 0 ||
           ext.compare(QLatin1String("KMZ"), Qt::CaseInsensitive) == 0;
}

QString KMLExport::iconFolder(const QString& kmlPath)
{
    // Depends only on the file's folder, so all exports into one folder share their icons.
    return QFileInfo(kmlPath).absoluteDir().filePath(QLatin1String(kIconFolder));
}

namespace {

// Has to agree with the test in iconBaseURL(): otherwise a file could name images beside it that
// were not written.
bool userBase()
{
    return !OldSettings::stringItem(QString::fromLatin1(KMLExport::kIconBaseSetting), QString()).isEmpty();
}

} // namespace

QString KMLExport::iconBaseURL()
{
    // A base of the user's is used exactly as set. Image names are appended directly, so it must
    // bring its own closing slash.
    const QString set = OldSettings::stringItem(QString::fromLatin1(kIconBaseSetting), QString());
    if (!set.isEmpty())
        return set;
    // Relative to the file: the viewer looks beside it, on any machine the file and its
    // folder are copied to. A file: URL of our own folder named the exporting user's home
    // and found nothing elsewhere.
    return QLatin1String(kIconFolder) + QLatin1Char('/');
}

bool KMLExport::prepareIconFolder(const QString& kmlPath)
{
    if (userBase())
        return true;  // the user's own place holds them
    const QString folder = iconFolder(kmlPath);
    QString why;
    if (kmlPath.isEmpty() || !Paths::ensureDir(folder, &why))
        return false;
    // The GRIB symbols ship as PNG and JPEG already.
    const QDir shipped(QDir(Bundle::resourcesDir()).filePath(WaypointIcons::subdirectory()));
    // The pattern takes in the numbered symbols and the legend, beaufort.jpg.
    for (const QString& name : shipped.entryList({QStringLiteral("beaufort*")}, QDir::Files)) {
        const QString to = QDir(folder).filePath(name);
        if (!QFileInfo::exists(to))
            QFile::copy(shipped.filePath(name), to);
    }
    return true;
}

bool KMLExport::prepareIcon(const QString& kmlPath, const QString& name, const QImage& image)
{
    if (userBase())
        return true;
    if (kmlPath.isEmpty() || image.isNull())
        return false;
    QString why;
    const QString folder = iconFolder(kmlPath);
    if (!Paths::ensureDir(folder, &why))
        return false;
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    // A PNG already there is kept and not compared with `image`. This lets later exports into the
    // same folder reuse it.
    if (QFileInfo::exists(path))
        return true;
    QByteArray png;
    QBuffer buffer(&png);
    // The image is encoded in memory first, so a failed encoding ends the chain before anything is
    // written at the path.
    return buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG") && WholeFile::write(path, png, nullptr, WholeFile::Folder::existing);
}

const std::vector<KMLExport::Viewer>& KMLExport::viewers()
{
    // Built once and kept, so references to its entries stay valid. The launcher belongs at the
    // end: once it has started, a failure it reports goes to the user and no later entry is tried.
    static const std::vector<Viewer> table = {
        {QStringLiteral("Google Earth"), QStringLiteral("google-earth"), false},
        {QStringLiteral("Google Earth Pro"), QStringLiteral("google-earth-pro"), false},
        // Neither installed: the desktop's handler for KML files (Marble, a browser, ...). It
        // starts whether or not a handler exists and says by its exit status: 0 opened, 3 no
        // program for the file's type, others a failure to open it.
        {QStringLiteral("the desktop's KML handler"), QStringLiteral("xdg-open"), true},
    };
    return table;
}

namespace {

// Goes up once for each launcher and down once, either when it fails to start or when it finishes.
// A plain int, so only one thread may touch it.
int unanswered = 0; // main thread

// Why the launcher said no, for the message under "NSUnableGoogleEarth".
QString launcherFailure(const QString& program, int code, const QByteArray& said)
{
    // Exit status 3 has a message of its own; any other is shown as a number, with -1 for a
    // launcher that crashed.
    QString why = code == 3 ? Bundle::localizedString(QStringLiteral("NSGlobeViewerNoHandler")).arg(program)
                            : Bundle::localizedString(QStringLiteral("NSGlobeViewerFailed")).arg(program).arg(code);
    // Its last line says it (what comes before is the handlers it tried).
    const QString text = QString::fromLocal8Bit(said).trimmed();
    // Without a line break lastIndexOf() gives -1, and mid(0) takes the whole text.
    const QString last = text.mid(text.lastIndexOf(QLatin1Char('\n')) + 1).trimmed();
    if (!last.isEmpty())
        why += QStringLiteral(" (") + last.left(200) + QLatin1Char(')');
    return why;
}

// Tries the viewers from `index` on; `done` hears the outcome on the main thread.
void openWith(std::size_t index, const QString& path, const KMLExport::Opened& done)
{
    const std::vector<KMLExport::Viewer>& viewers = KMLExport::viewers();
    // The end of the recursion: each entry has been tried and none started.
    if (index >= viewers.size()) {
        done(false, Bundle::localizedString(QStringLiteral("NSGlobeViewerNone")));
        return;
    }
    const KMLExport::Viewer& viewer = viewers[index];
    if (!viewer.reportsOutcome) {
        // The viewer itself: started is open, and it outlives this program.
        if (QProcess::startDetached(viewer.program, {path}))
            done(true, QString());
        else
            openWith(index + 1, path, done);
        return;
    }
    // The launcher's exit status is its answer. It is waited for on the event loop, never here:
    // in some desktops it runs the handler in the foreground and ends only when that does. No
    // parent: a quit meanwhile leaves it (and the viewer it started) running.
    auto* process = new QProcess();
    process->setProgram(viewer.program);
    process->setArguments({path});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // Shared by the two handlers that fill it, both of which run after this function has returned.
    auto said = std::make_shared<QByteArray>();
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process, said] {
        *said += process->readAllStandardError();
        // Keeps the last 4096 bytes however much the launcher writes; launcherFailure() needs only
        // the final line.
        if (said->size() > 4096)
            said->remove(0, said->size() - 4096);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, index, path, done](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return; // a crash ends in finished() too
        // finished() does not follow a failed start, so the process is released and the count
        // lowered here. deleteLater() is needed because the process is still sending this signal.
        process->deleteLater();
        --unanswered;
        openWith(index + 1, path, done);
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, said, program = viewer.program, done](int code, QProcess::ExitStatus status) {
                         *said += process->readAllStandardError();
                         process->deleteLater();
                         --unanswered;
                         if (status == QProcess::NormalExit && code == 0)
                             done(true, QString());
                         else
                             done(false, launcherFailure(program, status == QProcess::NormalExit ? code : -1, *said));
                     });
    // Counted before start(), so that a failure signalled from within start() finds the launcher
    // already counted.
    ++unanswered;
    process->start();
}

} // namespace

int KMLExport::launchesUnanswered() { return unanswered; }

void KMLExport::openGoogleEarth(const QString& path, Opened done)
{
    // Calling an empty std::function would throw, so a caller without interest in the outcome gets
    // one that does nothing.
    if (!done)
        done = [](bool, const QString&) {};
    // Tested before any viewer is tried, because a detached viewer counts as opened once it
    // starts, whether or not the file exists.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        done(false, Bundle::localizedString(QStringLiteral("NSGlobeViewerNoFile")));
        return;
    }
    openWith(0, path, done);
}

} // namespace marlix
