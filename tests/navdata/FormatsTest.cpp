// The GPX, KML/KMZ and CSV readers and writers over the shared lists, byte for byte where the
// layout is fixed, and against gpsbabel and xmllint where they are installed.

#include "core/OldSettings.h"
#include "core/UnitsModel.h"
#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/Track.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "navdata/formats/CSVExport.h"
#include "navdata/formats/CSVImport.h"
#include "navdata/formats/GPXDocument.h"
#include "navdata/formats/GPXExport.h"
#include "navdata/formats/GPXImport.h"
#include "navdata/formats/GPXReader.h"
#include "navdata/formats/KMLExport.h"
#include "navdata/formats/KMLImport.h"
#include "platform/Bundle.h"
#include "platform/Process.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <stop_token>

namespace formats_test {

using namespace marlix;
using test::peerMissing;

namespace {

// A whole second in summer: formats that drop fractions give it back unchanged, and a reader that
// took it for local time in Berlin would be two hours off. Expected file texts below spell it out
// as 2009-07-14 08:15:30, so changing it means changing those strings too.
const QDateTime kJuly = QDateTime(QDate(2009, 7, 14), QTime(8, 15, 30), Qt::UTC);

// A file that cannot be opened gives an empty array, the same as an empty file, so a comparison
// with expected bytes fails rather than crashes.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs that. The assertion leaves this function alone: the
// calling test is marked as failed but goes on to its next line. Truncating matters where a test
// writes the same name again in a loop.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A KMZ of the given entries, written with libzip.
void writeZip(const QString& path, const std::vector<std::pair<std::string, QByteArray>>& entries)
{
    QFile::remove(path);
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr);
    // libzip reads a buffer source when the archive is closed, not when the entry is added, so the
    // bytes must live until zip_close. The vector may move its QByteArray handles as it grows, but
    // the bytes they point to stay where they are.
    std::vector<QByteArray> keep;
    for (const auto& [name, data] : entries) {
        keep.push_back(data);
        // The last argument, 0, tells libzip not to free the buffer: it still belongs to the
        // QByteArray.
        zip_source_t* s = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        // Returns the new entry's index, or -1 on failure, hence the comparison with 0. The name
        // is stored as given, which lets a test make an entry such as ../doc.kml.
        ASSERT_GE(zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE), 0);
    }
    // The archive is written to disk here, so a failed write shows up as a nonzero result of the
    // close.
    ASSERT_EQ(zip_close(z), 0);
}

// Checks that the file is well-formed XML; no schema is given to xmllint, so element order and
// names are not judged. Where peerMissing reports the program absent the answer is true and why
// stays untouched, so the byte comparisons carry the test alone.
bool xmllintAccepts(const QString& path, QString* why)
{
    const ProcessResult r = Process::run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    if (peerMissing(r, "xmllint"))
        return true;
    *why = QString::fromUtf8(r.errorOutput);
    return r.ok();
}

// The models are reached through static accessors and outlive a test, so what one test leaves in
// them the next would see. That is why the lists are emptied both before and after each test,
// while the temporary folder goes away with the fixture itself.
struct Formats : ::testing::Test {
    QTemporaryDir dir;
    WaypointsModel* waypoints = WaypointsModel::waypoints();
    RoutesModel* routes = RoutesModel::routes();
    TracksModel* tracks = TracksModel::tracks();
    // Passed to an import as its delegate. The tests below show what hangs on it: with it,
    // waypoints and route points enter the waypoint list; with a null delegate they do not.
    WaypointController controller{nullptr, WaypointsModel::waypoints()};

    void SetUp() override { clear(); }
    // Runs while the temporary folder still exists, which the saves at the end need. The position
    // format goes back to 0 because the CSV tests change it for the whole process. Removing group
    // 1 again and again keeps group 0, as the next group moves into slot 1 each time.
    void TearDown() override
    {
        clear();
        UnitsModel::units()->setPositionFormatUnits(0);
        // The shared lists go back as the other suites expect them: no import group, unchanged.
        while (waypoints->groups()->count() > 1)
            waypoints->groups()->remove(1);
        // The saved files go into the temporary folder and are thrown away; the call is made for
        // its effect on the lists, and a failed save fails the test.
        EXPECT_TRUE(waypoints->save(path("w.plist")));
        EXPECT_TRUE(tracks->save(path("t.plist")));
        EXPECT_TRUE(routes->save(path("r.plist")));
    }
    // Routes go first, so no route in the list is left pointing at a waypoint already removed. The
    // track interval returns to its default here, so a test that needs another value must set it
    // again after calling this. The position format is not touched.
    void clear()
    {
        while (routes->count() > 0)
            routes->remove(0);
        // The qualified name calls the base class's removeAll, whatever the derived list declares
        // under the same name. The same holds for the qualified add in addTrack.
        waypoints->ChartMarkersModel::removeAll();
        waypoints->setMatch(QString());
        tracks->ChartMarkersModel::removeAll();
        tracks->setStartTrackInterval(TracksModel::kDefaultStartTrackInterval);
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Takes latitude before longitude, while QPointF holds longitude as x and latitude as y, so
    // the two are swapped on the way in. The default icon is index 1, which the exports below
    // write as BOATSLIP.
    std::shared_ptr<Waypoint> addWaypoint(const char* name, double lat, double lon, const char* description = "",
                                          unsigned icon = 1)
    {
        auto w = Waypoint::waypoint();
        w->setName(QString::fromUtf8(name));
        w->setPositionOnGPS(QPointF(lon, lat));
        w->setDescription(QString::fromUtf8(description));
        w->setIconIndex(icon);
        waypoints->add(w, false);
        waypoints->setMatch(QString());
        return w;
    }
    // The value -1000 stands for a reading that was not taken, and an invalid date for a point
    // without a time: exporters leave such fields out or empty. The name is the next number in the
    // list, so the third point is called 3. Latitude comes first here too.
    std::shared_ptr<Track> addTrack(double lat, double lon, const QDateTime& date, float cog, float sog,
                                    const QColor& color = Qt::black)
    {
        auto t = Track::track();
        t->set(date, QString::number(tracks->count() + 1), QPointF(lon, lat), cog, sog, -1000, -1000, -1000, -1000,
               -1000, -1000, color);
        tracks->ChartMarkersModel::add(t);
        return t;
    }
    // Null when nothing matches. A hit does not prove that the stored name is spelled the same: a
    // name with a comma can find a waypoint stored with a blank in its place, so tests that care
    // compare name() as well.
    std::shared_ptr<Waypoint> named(const char* name) const { return waypoints->waypointFromName(QString::fromUtf8(name)); }
};

// Adjacent literals join without a break, so the file has line ends only where \n stands: the
// schema location continues the line of the namespace declarations. Both byte-exact GPX tests
// start from this text.
const char kGpxHead[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"Marlix\"\n"
    "xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">\n";

} // namespace

// ---- GPX ----

TEST_F(Formats, GpxTrackExportIsByteExact)
{
    // The list holds speed in knots and GPX has metres per second: 10 knots is about 5.14, written
    // with one decimal as 5.1, and the 2 knots of the third point become 1.0.
    addTrack(47.5, -122.25, kJuly, 123.4f, 10.0f, Qt::black);
    // With no date, course or speed, this point must come out as a bare trkpt with no child
    // elements, and must not break the segment.
    auto undated = addTrack(47.6, -122.2, QDateTime(), -1000, -1000, Qt::black);
    addTrack(47.7, -122.1, kJuly.addSecs(60), -1000, 2.0f, Qt::red); // a new colour: a second segment
    // The track's name in the file is the file's own name without its extension, so the ampersand
    // here also checks that it is escaped.
    const QString file = path("my & tracks.gpx");
    ASSERT_TRUE(GPXExport().exportTracks(file));
    // Positions pass through single precision in the list: 47.6 is held as 47.5999985 and written
    // as 47.599998, and -122.1 as -122.099998. The values 47.5 and -122.25 are exact in binary and
    // come out unchanged.
    const QByteArray expected = QByteArray(kGpxHead) +
        "<trk>\n<name>my &amp; tracks</name>\n<trkseg>\n"
        "<trkpt lat=\"47.500000\" lon=\"-122.250000\">\n<time>2009-07-14T08:15:30Z</time>\n"
        "<course>123.4</course>\n<speed>5.1</speed>\n</trkpt>\n"
        "<trkpt lat=\"47.599998\" lon=\"-122.199997\">\n</trkpt>\n"
        "</trkseg>\n<trkseg>\n"
        "<trkpt lat=\"47.700001\" lon=\"-122.099998\">\n<time>2009-07-14T08:16:30Z</time>\n"
        "<speed>1.0</speed>\n</trkpt>\n"
        "</trkseg>\n</trk>\n</gpx>\n";
    EXPECT_EQ(readAll(file).toStdString(), (QByteArray() + expected).toStdString());
    QString why;
    EXPECT_TRUE(xmllintAccepts(file, &why)) << why.toStdString();
}

// Coordinates here are exact in binary, so the expected text shows no rounding. An empty
// description writes no desc element, as waypoint C shows.
TEST_F(Formats, GpxWaypointAndRouteExportIsByteExact)
{
    auto a = addWaypoint("A&B", 10.5, -20.25, "x < y");
    addWaypoint("NoImage", 1, 1, "", 9999); // no image for the icon: not written
    auto c = addWaypoint("C", -1, 2);
    const QString file = path("w.gpx");
    ASSERT_TRUE(GPXExport().exportWaypoints(file));
    const QByteArray wptA = "<wpt lat=\"10.500000\" lon=\"-20.250000\">\n<name>A&amp;B</name>\n<desc>x &lt; y</desc>\n"
                            "<sym>BOATSLIP</sym>\n</wpt>\n";
    const QByteArray wptC = "<wpt lat=\"-1.000000\" lon=\"2.000000\">\n<name>C</name>\n<sym>BOATSLIP</sym>\n</wpt>\n";
    EXPECT_EQ(readAll(file).toStdString(), (QByteArray() + QByteArray(kGpxHead) + wptA + wptC + "</gpx>\n").toStdString());

    auto route = Route::route();
    route->setName(QStringLiteral("R&R"));
    route->addWaypointReference(WaypointReference::withWaypoint(c));
    // A reference to no waypoint is passed over: the route is still written, with C and then A, in
    // the order of the route rather than that of the waypoint list.
    route->addWaypointReference(WaypointReference::withWaypoint(nullptr));
    route->addWaypointReference(WaypointReference::withWaypoint(a));
    ASSERT_TRUE(GPXExport().exportRoute(path("r.gpx"), route.get()));
    QByteArray rte = "<rte>\n<name>R&amp;R</name>\n" + wptC + wptA + "</rte>\n";
    // A route point has the same body as a waypoint under another tag. Replacing the opening tag
    // leaves the closing one alone, because of its slash, so that needs its own replacement.
    rte.replace("<wpt", "<rtept").replace("</wpt>", "</rtept>");
    EXPECT_EQ(readAll(path("r.gpx")).toStdString(), (QByteArray() + QByteArray(kGpxHead) + rte + "</gpx>\n").toStdString());
    // Without a route the export must answer false, even though the path is one that was written a
    // moment ago.
    EXPECT_FALSE(GPXExport().exportRoute(path("r.gpx"), nullptr));
}

// One file holds good and bad elements side by side: a bad one must cost itself alone, and the
// import as a whole still answers true.
TEST_F(Formats, GpxImportDeliversWhatTheFileHolds)
{
    // The cases in order: a blank-padded symbol, an empty name with both desc and cmt, a missing
    // latitude, a latitude that is no number, a route without a name, a route without points, then
    // a track of two segments with one bad point.
    const QByteArray gpx = R"(<?xml version="1.0"?>
<gpx version="1.1">
<wpt lat="10.5" lon="20.25"><name>Buoy</name><cmt>from cmt</cmt><sym> ANCHOR </sym></wpt>
<wpt lat="11" lon="21"><name></name><desc>d</desc><cmt>c</cmt><type>Tide Station</type></wpt>
<wpt lon="22"><name>NoLatitude</name></wpt>
<wpt lat="north" lon="22"><name>Garbage</name></wpt>
<rte><rtept lat="1" lon="2"><name>First</name></rtept><rtept lat="3" lon="4"><name>Second</name></rtept></rte>
<rte><name>Empty</name></rte>
<trk><trkseg>
<trkpt lat="50" lon="1"><time>2009-07-14T10:15:30+02:00</time><course>123.4</course><speed>5.144</speed></trkpt>
<trkpt lat="bad" lon="1"></trkpt>
</trkseg><trkseg>
<trkpt lat="51" lon="2"><time>2009-07-14T08:15:31.5Z</time></trkpt>
<trkpt lat="52" lon="3"></trkpt>
</trkseg></trk>
</gpx>
)";
    writeFile(path("in.gpx"), gpx);
    ASSERT_TRUE(GPXImport::isGPX(path("in.gpx")));
    // The invalid QColor means that no colour was chosen, so the import gives its own colours to
    // the segments, as checked further down.
    ASSERT_TRUE(waypoints->gpxImport(path("in.gpx"), QColor(), &controller));

    ASSERT_EQ(waypoints->count(), 4); // Buoy, WP0001, First, Second
    auto buoy = named("Buoy");
    ASSERT_TRUE(buoy);
    EXPECT_EQ(buoy->positionOnGPS(), QPointF(20.25, 10.5));
    EXPECT_EQ(buoy->description(), "from cmt");
    EXPECT_EQ(buoy->iconIndex(), WaypointsModel::iconIndex("ANCHOR"));
    // An empty name counts as none and gets the first free WP number. Of desc and cmt, desc wins;
    // Buoy, which has no desc, takes its cmt. With no sym, the type serves as the icon name, here
    // Tide Station for TIDESTATION.
    auto unnamed = named("WP0001");
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->description(), "d");
    EXPECT_EQ(unnamed->iconIndex(), WaypointsModel::iconIndex("TIDESTATION"));
    EXPECT_FALSE(named("NoLatitude"));
    EXPECT_FALSE(named("Garbage"));

    ASSERT_EQ(routes->count(), 2);
    EXPECT_EQ(routes->routeArray()[0]->name(), "First"); // the first name inside names the route
    EXPECT_EQ(routes->routeArray()[0]->count(), 2u);
    EXPECT_EQ(routes->routeArray()[1]->name(), "Empty");
    // A route without points is kept, so its name is not lost.
    EXPECT_EQ(routes->routeArray()[1]->count(), 0u);

    // Four trkpt elements, one of them with the latitude bad: that point is dropped and its
    // segment goes on.
    ASSERT_EQ(tracks->count(), 3);
    auto t0 = tracks->track(0), t1 = tracks->track(1), t2 = tracks->track(2);
    // 10:15:30 at +02:00 is 08:15:30 UTC.
    EXPECT_EQ(t0->date(), kJuly); // the offset is honoured
    EXPECT_FLOAT_EQ(t0->cog(), 123.4f);
    // This fixes the conversion factor: 5.144 divided by 0.5144 is 10 knots. The exact ratio of
    // 1852 metres to 3600 seconds would give about 9.9991, which is outside the tolerance of 1e-5.
    EXPECT_NEAR(t0->sog(), 10.0f, 1e-5);
    EXPECT_EQ(t1->date(), kJuly.addSecs(1)); // fractions are dropped
    // The first point is of the first segment and the other two are of the second, so two
    // different colours are expected: red 0.05 for the first, red and green 0.10 for the second.
    EXPECT_FLOAT_EQ(t0->red(), 0.05f);
    EXPECT_FLOAT_EQ(t1->red(), 0.10f);
    EXPECT_FLOAT_EQ(t2->green(), 0.10f);
    // A course that the file does not give, and that no later point could supply, stays at the
    // value for no reading.
    EXPECT_EQ(t2->cog(), -1000.0f);
    // Without a time: dated from the counter, one second after the point before it.
    EXPECT_EQ(t2->date().toSecsSinceEpoch(), t1->name().toLongLong() + 2);
}

// A free number has to be looked for in the list as it stands at that moment, with the points this
// same file has already added. Numbering from the count, or from the list before the import, would
// hand out a name twice.
TEST_F(Formats, UnnamedGpxWaypointsTakeTheFirstFreeNumbersAsTheListGrows)
{
    addWaypoint("WP0001", 1, 1);
    addWaypoint("WP0003", 1, 2);
    // Unnamed points between named ones (one named as the next free number would be), and an
    // unnamed route point.
    writeFile(path("u.gpx"), "<gpx><wpt lat=\"2\" lon=\"1\"/><wpt lat=\"2\" lon=\"2\"><name>WP0004</name></wpt>"
                             "<wpt lat=\"2\" lon=\"3\"/><wpt lat=\"2\" lon=\"4\"><name>WP0001</name></wpt>"
                             "<rte><rtept lat=\"2\" lon=\"5\"/></rte><wpt lat=\"2\" lon=\"6\"/></gpx>");
    ASSERT_TRUE(waypoints->gpxImport(path("u.gpx"), QColor(), &controller));
    QStringList names;
    for (const auto& m : waypoints->chartMarkerArray())
        names << m->name();
    // Traced: the list starts with 1 and 3, so the first unnamed point gets 2. The file then adds
    // 4 by name, and the next unnamed one gets 5. The named WP0001 finds the old waypoint and adds
    // nothing; the route point gets 6 and the last point 7.
    EXPECT_EQ(names, (QStringList{"WP0001", "WP0003", "WP0002", "WP0004", "WP0005", "WP0006", "WP0007"}));
    EXPECT_EQ(named("WP0001")->positionOnGPS(), QPointF(4, 2)); // moved by its named point
    // Each point in the file has its own longitude, so the position tells which of them received a
    // name.
    EXPECT_EQ(named("WP0007")->positionOnGPS(), QPointF(6, 2));
}

// The delegate is what turns points into waypoints. Without it the route still arrives under its
// name but empty, since its points would have to refer to waypoints that were not made.
TEST_F(Formats, GpxImportWithoutDelegateAddsOnlyRoutesAndTracks)
{
    writeFile(path("in.gpx"), "<gpx><wpt lat=\"1\" lon=\"1\"><name>A</name></wpt><rte><name>R</name>"
                              "<rtept lat=\"1\" lon=\"2\"/></rte><trk><trkseg><trkpt lat=\"1\" lon=\"1\"/>"
                              "</trkseg></trk></gpx>");
    ASSERT_TRUE(tracks->gpxImport(path("in.gpx"), Qt::black, nullptr));
    EXPECT_EQ(waypoints->count(), 0);
    ASSERT_EQ(routes->count(), 1);
    EXPECT_EQ(routes->routeArray()[0]->count(), 0u);
    EXPECT_EQ(tracks->count(), 1);
}

// An import is not undone when the file breaks off: the answer is false, yet the waypoint that was
// complete by then stays in the list. A caller must not take false to mean that nothing changed.
TEST_F(Formats, TruncatedGpxAnswersFalseAndKeepsWhatCameBefore)
{
    writeFile(path("cut.gpx"), "<gpx><wpt lat=\"1\" lon=\"1\"><name>Kept</name></wpt><wpt lat=\"2\" lon=\"2\"><na");
    EXPECT_FALSE(waypoints->gpxImport(path("cut.gpx"), QColor(), &controller));
    EXPECT_TRUE(named("Kept"));
    EXPECT_FALSE(waypoints->importError().isEmpty());
    EXPECT_FALSE(waypoints->gpxImport(path("missing.gpx"), QColor(), &controller));
}

// Every report of the GPX reader as a line of text, in order.
struct ReportLog : GPXReader::Sink {
    QStringList lines;
    // Seventeen significant digits tell any two different doubles apart, so equal lines mean equal
    // positions and not just close ones. The position flag is logged too, which shows points
    // reported without a usable position.
    static QString point(const GPXPoint& p)
    {
        return QStringLiteral("%1|%2|%3,%4|%5|%6")
            .arg(p.name)
            .arg(p.hasPosition)
            .arg(p.position.x(), 0, 'g', 17)
            .arg(p.position.y(), 0, 'g', 17)
            .arg(p.description, p.icon);
    }
    void waypoint(const GPXPoint& p) override { lines << "wpt " + point(p); }
    void routeStart() override { lines << "rte"; }
    void routePoint(const GPXPoint& p) override { lines << "rtept " + point(p); }
    void routeEnd(const QString& name) override { lines << "/rte " + name; }
    void segmentStart() override { lines << "trkseg"; }
    // A point without a time logs an empty field, since an invalid QDateTime formats as an empty
    // string.
    void trackPoint(const GPXTrackPoint& p) override
    {
        lines << QStringLiteral("trkpt %1|%2,%3|%4|%5|%6")
                     .arg(p.hasPosition)
                     .arg(p.position.x(), 0, 'g', 17)
                     .arg(p.position.y(), 0, 'g', 17)
                     .arg(p.time.toString(Qt::ISODate))
                     .arg(double(p.cog))
                     .arg(double(p.sog));
    }
};

// The document is a recording of the reader's reports, so the test compares it with a direct read
// of the same bytes and needs no list of expected reports.
TEST_F(Formats, AGpxDocumentReplaysWhatTheReaderReportedAndAStopEndsItsRead)
{
    const QByteArray gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">"
                           "<wpt lat=\"1.5\" lon=\"2.25\"><name>A</name><cmt>c</cmt><sym>Anchor</sym></wpt>"
                           "<wpt lat=\"91\" lon=\"2\"><name>Off</name></wpt>"
                           "<rte><rtept lat=\"3\" lon=\"4\"><name>R1</name></rtept><name>Out</name></rte>"
                           "<trk><trkseg><trkpt lat=\"5\" lon=\"6\"><time>2020-01-02T03:04:05+01:00</time>"
                           "<course>10</course><speed>1</speed></trkpt></trkseg><trkseg>"
                           "<trkpt lat=\"7\" lon=\"8\"/></trkseg></trk></gpx>\n";
    // Two inputs: the whole file, and the same bytes cut just before the second segment opens. The
    // inner search finds the end of the first segment, and the outer one the next opening tag
    // after it. The cut read must agree on reports, on being incomplete and on the error text.
    for (const QByteArray& bytes : {gpx, gpx.left(gpx.indexOf("<trkseg>", gpx.indexOf("</trkseg>")))}) {
        QBuffer direct;
        direct.setData(bytes);
        ASSERT_TRUE(direct.open(QIODevice::ReadOnly));
        ReportLog read;
        QString error;
        const bool whole = GPXReader::read(direct, read, &error);

        QBuffer buffer;
        buffer.setData(bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        const GPXDocument document = GPXDocument::read(buffer);
        ReportLog replayed;
        document.replay(replayed);
        EXPECT_EQ(replayed.lines, read.lines);
        EXPECT_EQ(document.whole(), whole);
        EXPECT_EQ(document.error(), error);
        // Guards against two empty logs passing as equal.
        EXPECT_GE(read.lines.size(), 6);
    }
    // An empty path must give a stated reason instead of a system error.
    EXPECT_TRUE(GPXDocument::read(QString()).error() == QStringLiteral("no file given"));

    // A stop asked for ends the read at the next element: nothing more is reported.
    std::stop_source stop;
    // Asked for before the read starts, so the outcome does not depend on timing or on a second
    // thread.
    stop.request_stop();
    QBuffer buffer;
    buffer.setData(gpx);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // A stopped read must look incomplete and say why; otherwise a caller could take its empty
    // result for an empty file.
    const GPXDocument stopped = GPXDocument::read(buffer, stop.get_token());
    EXPECT_FALSE(stopped.whole());
    EXPECT_TRUE(stopped.error().contains(QLatin1String("stopped"))) << stopped.error().toStdString();
    ReportLog none;
    stopped.replay(none);
    EXPECT_TRUE(none.lines.isEmpty());
}

// Untimed points are named from a counter, and that counter must not start over with the next
// import: a name used twice would make two points indistinguishable by name.
TEST_F(Formats, RepeatedImportsNeverReuseATrackPointName)
{
    // Two files of untimed points, taken in one after the other (the same file again would
    // bring nothing: its track is in the list).
    for (const char* file : {"1", "2"}) {
        QByteArray gpx = "<gpx><trk><trkseg>";
        // The longitude grows by 0.01 from point to point and the latitude differs between the two
        // files, so no point repeats another.
        for (int i = 0; i < 50; ++i)
            gpx += QByteArray("<trkpt lat=\"") + file + "\" lon=\"" + QByteArray::number(i * 0.01) + "\"/>";
        gpx += "</trkseg></trk></gpx>";
        writeFile(path("t.gpx"), gpx);
        ASSERT_TRUE(tracks->gpxImport(path("t.gpx"), Qt::black, nullptr));
    }
    QSet<QString> names;
    for (const auto& m : tracks->chartMarkerArray())
        names.insert(m->name());
    EXPECT_EQ(tracks->count(), 100);
    // A set drops duplicates, so 100 names for 100 points means none was used twice.
    EXPECT_EQ(names.size(), 100);
}

// Changes the time zone of the whole process, so that a time read as local would show. On a
// machine set to UTC such a mistake would pass unseen.
TEST_F(Formats, GpxTimesAreUtcInAnyTimeZone)
{
    // A null array means the variable was not set, which differs from set but empty; the guard
    // below needs the difference to put back what was there.
    const QByteArray saved = qgetenv("TZ");
    // Runs on every way out of the test, so later tests see the old zone again.
    const auto restore = qScopeGuard([&saved] {
        if (saved.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", saved);
        tzset();
    });
    // Berlin is one hour ahead of UTC in January and two in July, and the cases hold both months.
    // The C library has to be told with tzset before it takes up the new value.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    struct Case {
        const char* text;
        QDateTime utc;
    };
    // A time without an offset is UTC, a blank may stand for the T, and an offset may lack its
    // colon or its minutes. For example 03:15:30 at -0500 is five hours later in UTC, 08:15:30. A
    // date alone means midnight UTC.
    const std::vector<Case> cases = {
        {"2009-01-14T08:15:30Z", QDateTime(QDate(2009, 1, 14), QTime(8, 15, 30), Qt::UTC)},
        {"2009-07-14T08:15:30Z", kJuly},
        {"2009-07-14T08:15:30", kJuly},
        {"2009-07-14 08:15:30", kJuly},
        {"2009-07-14T03:15:30-0500", kJuly},
        {"2009-07-14T10:15:30+02", kJuly},
        {"2009-07-14", QDateTime(QDate(2009, 7, 14), QTime(0, 0), Qt::UTC)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GPXReader::parseTime(QString::fromLatin1(c.text)), c.utc) << c.text;
    // Month 13, hour 25 and an offset of one digit must be refused, not wrapped round to the next
    // valid time.
    for (const char* bad : {"", "yesterday", "2009-13-01", "2009-07-14T25:00:00Z", "2009-07-14T08:15:30+2"})
        EXPECT_FALSE(GPXReader::parseTime(QString::fromLatin1(bad)).isValid()) << bad;
}

// The reader's own number reading must give what Qt's gives, bit for bit, for every form a file
// may hold: the plain form is read by hand, the rest falls back.
TEST_F(Formats, GpxNumbersReadAsQtReadsThem)
{
    // Qt's own answer is the measure, so no expected values are written out. A refused text
    // becomes an empty optional.
    const auto qtDouble = [](const QString& text) -> std::optional<double> {
        bool ok = false;
        const double v = text.toDouble(&ok);
        return ok ? std::optional<double>(v) : std::nullopt;
    };
    // Two refusals count as equal. The bytes are compared because == would call -0 and 0 the same
    // and would never accept two NaNs.
    const auto same = [](std::optional<double> a, std::optional<double> b) {
        return a.has_value() == b.has_value() &&
               (!a || std::memcmp(&*a, &*b, sizeof(double)) == 0); // -0 differs from 0
    };
    // These press on the border between the hand-read form and the fallback: blanks around the
    // number, leading zeros, a lone sign or point, exponents, more digits than a 64-bit integer
    // holds (forty nines), long fractions, and digits that are not ASCII.
    QStringList texts = {"0", "-0", "47.6062", "-122.3321", " 12.5\t", "007.50", "0.1", "0.30000000000000004",
                         "179.99999999999999999", "123456789012345678901234567890.5", "1e3", "+5", "-", ".",
                         "5.", ".5", "1.2.3", "12a", "", " ", "nan", "inf", "-1.5e-3", "1,5", "١٢",
                         QString(40, u'9'), "0." + QString(31, u'1')};
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 random(30);
    for (int i = 0; i < 2000; ++i) {
        const double v = std::uniform_real_distribution<double>(-200.0, 200.0)(random);
        // Each number is tried twice: in plain form with 0 to 17 decimals, and with 17 significant
        // digits, which may also bring an exponent.
        texts << QString::number(v, 'f', int(random() % 18)) << QString::number(v, 'g', 17);
    }
    for (const QString& t : texts)
        EXPECT_TRUE(same(GPXReader::number(t), qtDouble(t))) << t.toStdString();

    // Course and speed are floats: as QString::toFloat, out of float's range is no reading. Read
    // through the reader itself: the track list fills a missing course from the next point.
    struct Courses : GPXReader::Sink {
        std::vector<float> cogs;
        void waypoint(const GPXPoint&) override {}
        void routeStart() override {}
        void routePoint(const GPXPoint&) override {}
        void routeEnd(const QString&) override {}
        void segmentStart() override {}
        void trackPoint(const GPXTrackPoint& p) override { cogs.push_back(p.cog); }
    } sink;
    // 1e39 is above the largest float, about 3.4e38; 1e-50 is too small for any float, while 1e-40
    // still fits as a denormal one. The blanks and the plus sign belong to texts that must be
    // accepted.
    const QStringList courses = {"123.4", " 7.25 ", "+3", "1e39", "1e-50", "1e-40", "nan", "inf", "x", "-0.0"};
    QByteArray gpx = "<gpx><trk><trkseg>\n";
    for (const QString& c : courses)
        gpx += "<trkpt lat=\"1\" lon=\"2\"><course>" + c.toUtf8() + "</course></trkpt>\n";
    gpx += "</trkseg></trk></gpx>\n";
    // The buffer works on this array directly and does not copy it, so gpx must stay alive and
    // unchanged during the read.
    QBuffer buffer(&gpx);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    ASSERT_TRUE(GPXReader::read(buffer, sink, nullptr));
    ASSERT_EQ(qsizetype(sink.cogs.size()), courses.size());
    for (qsizetype i = 0; i < courses.size(); ++i) {
        bool ok = false;
        const float qt = courses[i].trimmed().toFloat(&ok);
        // A text that Qt refuses and one that reads as NaN or infinity both count as no reading,
        // -1000.
        const float expected = ok && std::isfinite(qt) ? qt : -1000.0f;
        const float cog = sink.cogs[std::size_t(i)];
        // Compared as bytes, so the course -0.0 must keep its sign.
        EXPECT_EQ(std::memcmp(&cog, &expected, sizeof(float)), 0) << courses[i].toStdString() << " " << cog;
    }
}

// Reading goes by content because a file may carry any name; writing can go by the name alone,
// since there is no content yet.
TEST_F(Formats, GpxIsRecognisedByContentForReadingAndByExtensionForWriting)
{
    writeFile(path("a.txt"), "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">");
    // The extension is right, but a comment of more than 200 characters stands before the gpx tag,
    // and the file is not recognised.
    writeFile(path("b.gpx"), "<!-- " + QByteArray(200, 'x') + " --><gpx>");
    EXPECT_TRUE(GPXImport::isGPX(path("a.txt")));
    EXPECT_FALSE(GPXImport::isGPX(path("b.gpx")));
    EXPECT_FALSE(GPXImport::isGPX(path("none.gpx")));
    EXPECT_TRUE(GPXExport::isGPX("x.GpX"));
    // The last extension counts, whatever comes before it.
    EXPECT_FALSE(GPXExport::isGPX("x.gpx.kml"));
}

// ---- exports write whole or not at all ----

TEST_F(Formats, AFailedExportAnswersFalseAndLeavesTheOldFile)
{
    addWaypoint("A", 1, 1);
    addTrack(1, 1, kJuly, 1, 1);
    // The folders do not exist, and the exporters must not create them but answer false.
    const QString missing = path("no/such/folder/x");
    EXPECT_FALSE(GPXExport().exportWaypoints(missing + ".gpx"));
    EXPECT_FALSE(KMLExport().exportTracks(missing + ".kml"));
    EXPECT_FALSE(CSVExport().exportTracks(missing + ".csv"));
    EXPECT_FALSE(GPXExport().exportWaypoints(QString()));
    // A folder where the file should go cannot be replaced: the folder stays as it was.
    QDir(dir.path()).mkpath("taken.gpx/inside");
    // The name is taken by a folder with something inside, so success here would have meant
    // destroying it.
    EXPECT_FALSE(GPXExport().exportTracks(path("taken.gpx")));
    EXPECT_TRUE(QFileInfo(path("taken.gpx/inside")).isDir());
    // A good export replaces the old file whole.
    writeFile(path("old.csv"), QByteArray(10000, 'x'));
    // The old content is far longer than the new, and the single waypoint line holds no x: one x
    // left over would show that the old file was written over in place.
    ASSERT_TRUE(CSVExport().exportWaypoints(path("old.csv")));
    EXPECT_FALSE(readAll(path("old.csv")).contains('x'));
}

// ---- KML ----

TEST_F(Formats, KmlExportIsByteExact)
{
    // KML writes colours as alpha, blue, green, red. Full red, half green and no blue thus become
    // ff, 00, 7f, ff, where 0.5 of 255 is cut to 127, hexadecimal 7f.
    addTrack(10, 20, kJuly, -1000, -1000, QColor::fromRgbF(1.0, 0.5, 0.0));
    addTrack(11, 21, QDateTime(), -1000, -1000, QColor::fromRgbF(1.0, 0.5, 0.0));
    addTrack(12, 22, kJuly.addSecs(5), -1000, -1000, Qt::white); // a one-point segment
    ASSERT_TRUE(KMLExport().exportTracks(path("t.kml")));
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<kml xmlns=\"http://earth.google.com/kml/2.0\">\n"
                            "<Folder>\n";
    const QByteArray foot = "</Folder>\n</kml>\n";
    // One end of a segment. The name is the point's time, so a point without a time has no name
    // element at all. The trackEnd element marks the placemark as the end of a track, so that our
    // import does not take it for a waypoint.
    const auto marker = [](const char* name, const char* coordinates) {
        QByteArray m = "<Placemark>\n";
        if (name)
            m += QByteArray("<name>") + name + "</name>\n";
        return m + "<marlix:trackEnd xmlns:marlix=\"urn:marlix:kml:track\"/>\n<Point>\n<coordinates>" + coordinates +
               "</coordinates>\n</Point>\n</Placemark>\n";
    };
    // The opening part of a segment's line. The times element has one line for each point, with a
    // dash where the point has no time, so times and coordinates keep the same count and can be
    // matched by position.
    const auto line = [](const char* times, const char* colour) {
        return QByteArray("<Placemark>\n<marlix:times xmlns:marlix=\"urn:marlix:kml:track\">\n") + times +
               "</marlix:times>\n<Style>\n<LineStyle>\n<color>" + colour +
               "</color>\n<width>2</width>\n</LineStyle>\n</Style>\n<LineString>\n<coordinates>\n";
    };
    const QByteArray lineEnd = "</coordinates>\n</LineString>\n</Placemark>\n";
    // For each segment: the start marker, the line, the end marker. The last segment has one
    // point, so its two markers are equal and its line holds a single coordinate.
    const QByteArray expected = head + marker("2009-07-14 08:15:30 +0000", "20.000000,10.000000,0") +
        line("2009-07-14T08:15:30Z\n-\n", "ff007fff") + "20.000000,10.000000,0\n21.000000,11.000000,0\n" + lineEnd +
        marker(nullptr, "21.000000,11.000000,0") + marker("2009-07-14 08:15:35 +0000", "22.000000,12.000000,0") +
        line("2009-07-14T08:15:35Z\n", "ffffffff") + "22.000000,12.000000,0\n" + lineEnd +
        marker("2009-07-14 08:15:35 +0000", "22.000000,12.000000,0") + foot;
    EXPECT_EQ(readAll(path("t.kml")).toStdString(), (QByteArray() + expected).toStdString());

    // The position is given as longitude, latitude, the order in which the two elements are
    // written.
    ASSERT_TRUE(KMLExport().exportPosition(path("p.kml"), QPointF(-122.5, 47.25)));
    EXPECT_EQ(readAll(path("p.kml")).toStdString(), (QByteArray() + head + "<LookAt>\n<longitude>-122.500000</longitude>\n<latitude>47.250000</latitude>\n"
                                             "<range>5000</range>\n<tilt>0</tilt>\n<heading>0</heading>\n</LookAt>\n" + foot).toStdString());

    auto a = addWaypoint("A&B", 1, 2, "");
    auto route = Route::route();
    route->setName("A&B");
    route->addWaypointReference(WaypointReference::withWaypoint(a));
    ASSERT_TRUE(KMLExport().exportRoute(path("r.kml"), route.get()));
    const QByteArray r = readAll(path("r.kml"));
    // Once for the waypoint and once for the route, which were given the same name on purpose;
    // both have to be escaped.
    EXPECT_EQ(r.count("<name>A&amp;B</name>"), 2);
    EXPECT_TRUE(r.contains("<description></description>\n"));
    EXPECT_TRUE(r.contains("<href>" + KMLExport::iconBaseURL().toUtf8() + "BOATSLIP.png</href>\n"));
    EXPECT_TRUE(r.contains("<color>FFFF7F00</color>\n<width>3</width>"));
    for (const char* f : {"t.kml", "p.kml", "r.kml"}) {
        QString why;
        EXPECT_TRUE(xmllintAccepts(path(f), &why)) << f << why.toStdString();
    }
}

// The same file gives different things depending on who asks: with a delegate its points become
// waypoints and its lines routes, without one its lines become tracks and its points are ignored.
TEST_F(Formats, KmlLinesAreRoutesAfterAPointAndTracksWithoutADelegate)
{
    // The coordinates vary on purpose: with and without altitude, and separated by a blank, a tab
    // or a line break. One placemark has blank coordinates and one has a longitude alone; neither
    // may give a waypoint.
    const QByteArray kml = R"(<kml><Document>
<Placemark><name>Start</name><Point><coordinates>1.5,2.5,0</coordinates></Point></Placemark>
<Placemark><name>NoWhere</name><Point><coordinates> </coordinates></Point></Placemark>
<Placemark><name>Half</name><Point><coordinates>7</coordinates></Point></Placemark>
<Placemark><name>Start</name><LineString><coordinates>1.5,2.5,0 3,4,0	5,6
</coordinates></LineString></Placemark>
<Placemark><Style><LineStyle><color>7f0000ff</color></LineStyle></Style><LineString><coordinates>8,9 10,11,0</coordinates></LineString></Placemark>
</Document></kml>)";
    writeFile(path("in.kml"), kml);
    ASSERT_TRUE(routes->kmlImport(path("in.kml"), &controller));
    // The first line's first point lies exactly on Start and uses that waypoint again. Its other
    // two points and the two of the second line are new, so 1 + 2 + 2 makes 5.
    EXPECT_EQ(waypoints->count(), 5); // Start, then WP0001..WP0004 for the unmatched route points
    EXPECT_FALSE(named("NoWhere"));
    EXPECT_FALSE(named("Half"));
    ASSERT_EQ(routes->count(), 2);
    const auto& first = routes->routeArray()[0];
    EXPECT_EQ(first->name(), "Start"); // the line's placemark names the route
    ASSERT_EQ(first->count(), 3u);
    EXPECT_EQ(first->waypointReference(0)->waypoint(), named("Start")); // found by exact position
    EXPECT_EQ(first->waypointReference(2)->waypoint()->positionOnGPS(), QPointF(5, 6));
    EXPECT_FALSE(routes->routeArray()[1]->name().isEmpty()); // an unnamed route gets a unique name
    EXPECT_EQ(tracks->count(), 0);

    clear();
    ASSERT_TRUE(tracks->kmlImport(path("in.kml"), nullptr));
    EXPECT_EQ(waypoints->count(), 0);
    EXPECT_EQ(routes->count(), 0);
    // Three points of the first line and two of the second, so index 3 is where the second line
    // begins.
    ASSERT_EQ(tracks->count(), 5);
    EXPECT_EQ(tracks->track(3)->positionOnGPS(), QPointF(8, 9));
    // 7f0000ff is alpha 7f, no blue, no green and full red. Reading it as red first would swap the
    // two colours checked here.
    EXPECT_FLOAT_EQ(tracks->track(3)->red(), 1.0f);
    EXPECT_FLOAT_EQ(tracks->track(3)->blue(), 0.0f);
    EXPECT_FLOAT_EQ(tracks->track(0)->red(), 0.0f);
}

namespace {
// gpsbabel's reading of a file (below, with the other peers).
std::vector<QMap<QString, QString>> unicsv(const QStringList& args, bool* missing);
} // namespace

// The track list written as KML comes back as the same tracks, whichever window imports it:
// every point where it was, in its colour, with its time (a point without one gets the
// import's), and no marker or line taken for a waypoint or a route. gpsbabel reads the file as
// it read it without our marks.
TEST_F(Formats, KmlTracksReadBackAsTracksWithTheirTimes)
{
    // The interval decides where a track breaks. The gaps of about ten seconds must stay joined,
    // while the step from 20.5 to 3600 seconds must split.
    tracks->setStartTrackInterval(60);
    addTrack(50.0, -4.0, kJuly, -1000, -1000, Qt::red);
    addTrack(50.001, -4.001, kJuly.addSecs(10), -1000, -1000, Qt::red);
    // Half a second on purpose: the dates are compared exactly below, so the file has to keep
    // fractions.
    addTrack(50.002, -4.002, kJuly.addMSecs(20500), -1000, -1000, Qt::red);
    addTrack(50.1, -4.1, kJuly.addSecs(3600), -1000, -1000, Qt::red); // a gap: a second segment
    addTrack(50.101, -4.101, kJuly.addSecs(3610), -1000, -1000, Qt::red);
    addTrack(50.2, -4.2, kJuly.addSecs(3620), -1000, -1000, Qt::blue); // a new colour: a third, of one point
    struct Point {
        QPointF position;
        QDateTime date;
        float red, blue;
    };
    // Taken from the list and not from the literals above, since the list rounds positions; the
    // import is then measured against what was really exported.
    std::vector<Point> before;
    for (const auto& m : tracks->chartMarkerArray()) {
        const auto& t = static_cast<const Track&>(*m);
        before.push_back({t.positionOnGPS(), t.date(), t.red(), t.blue()});
    }
    ASSERT_TRUE(KMLExport().exportTracks(path("t.kml")));

    // The same behind a waypoint of the user's, put in the file by hand: its lines are tracks still.
    writeFile(path("w+t.kml"), readAll(path("t.kml")).replace(
        "<Folder>\n", "<Folder>\n<Placemark><name>Buoy</name><Point><coordinates>-4.5,50.5,0</coordinates></Point></Placemark>\n"));

    for (const char* file : {"t.kml", "w+t.kml"})
    for (const bool withDelegate : {true, false}) {
        SCOPED_TRACE(testing::Message() << file << (withDelegate ? " by the waypoint window" : " by the tracks window"));
        clear();
        // Set again because clear() has just put the default back, and the segment starts checked
        // below depend on it.
        tracks->setStartTrackInterval(60);
        ASSERT_TRUE(withDelegate ? waypoints->kmlImport(path(file), &controller)
                                 : tracks->kmlImport(path(file), nullptr));
        // The waypoint put in by hand may arrive, and only through the delegate. Any higher count
        // would mean that an end marker had been taken for a waypoint.
        EXPECT_EQ(waypoints->count(), withDelegate && std::string(file) == "w+t.kml" ? 1 : 0);
        EXPECT_EQ(routes->count(), 0);
        ASSERT_EQ(tracks->count(), qsizetype(before.size()));
        for (qsizetype i = 0; i < tracks->count(); ++i) {
            const auto t = tracks->track(i);
            EXPECT_EQ(t->positionOnGPS(), before[std::size_t(i)].position) << i;
            EXPECT_EQ(t->date(), before[std::size_t(i)].date) << i;
            EXPECT_EQ(t->red(), before[std::size_t(i)].red) << i;
            EXPECT_EQ(t->blue(), before[std::size_t(i)].blue) << i;
        }
        std::vector<qsizetype> starts;
        for (qsizetype i = 0; i < tracks->count(); ++i)
            if (tracks->isStartAt(i))
                starts.push_back(i);
        // Three points, then two, then one: the starts are 0, 3 and 5.
        EXPECT_EQ(starts, (std::vector<qsizetype>{0, 3, 5}));
    }

    // What gpsbabel reads of it: the same as of the file without our marks.
    QString plain = QString::fromUtf8(readAll(path("t.kml")));
    plain.replace(QRegularExpression(QStringLiteral("<marlix:trackEnd[^>]*/>\n")), QString());
    plain.replace(QRegularExpression(QStringLiteral("<marlix:times[^>]*>[^<]*</marlix:times>\n")), QString());
    // Makes sure that both patterns still match what the exporter writes; otherwise the comparison
    // below would set the marked file against itself.
    ASSERT_FALSE(plain.contains(QStringLiteral("marlix")));
    writeFile(path("plain.kml"), plain.toUtf8());
    // As GPX, which holds waypoints, routes and tracks alike; its own time of writing left out.
    const auto gpsbabel = [&](const char* file) {
        const ProcessResult r = Process::run(QStringLiteral("gpsbabel"),
            {"-i", "kml", "-f", path(file), "-o", "gpx", "-F", "-"});
        // An EXPECT, because the ASSERT macros need a function that returns void and this lambda
        // returns a value.
        EXPECT_TRUE(r.ok() || peerMissing(r, "gpsbabel")) << r.errorOutput.toStdString();
        // The pattern takes a time line indented by exactly two blanks, which is the file's own.
        // The times of the points are indented deeper and stay in the comparison.
        return std::make_pair(peerMissing(r, "gpsbabel"),
            QString::fromUtf8(r.output).remove(QRegularExpression(QStringLiteral("^  <time>[^<]*</time>\n"),
                QRegularExpression::MultilineOption)));
    };
    const auto [missing, ours] = gpsbabel("t.kml");
    if (missing)
        GTEST_SKIP() << "gpsbabel missing";
    EXPECT_EQ(ours.toStdString(), gpsbabel("plain.kml").second.toStdString());
    // Three segments with a marker at both ends.
    EXPECT_EQ(ours.count(QStringLiteral("<wpt ")), 6); // the markers
    EXPECT_EQ(ours.count(QStringLiteral("<trkpt ")), qsizetype(before.size()));
}

TEST_F(Formats, KmzDocumentsAreReadInMemory)
{
    struct Case {
        const char* file;
        qsizetype waypoints;
    };
    // Two of these files hold no waypoint, and their import still answers true: finding nothing to
    // add is not a failure. The checks after the loop read what the last case leaves in the list,
    // so that case must stay last.
    for (const Case& c : std::vector<Case>{{"kmz/time-stamp-point.kmz", 361},
                                           {"kmz/content.kmz", 0},
                                           {"kmz/spaceInLink1.kmz", 0},
                                           {"kmz/bad-zip-timestamp.kmz", 1}}) {
        clear();
        // An upper-case extension is a KMZ too.
        const QString copy = path("copy.KMZ");
        // QFile::copy refuses to write over an existing file, and the name is the same for every
        // case.
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(test::dataPath(c.file), copy));
        EXPECT_TRUE(waypoints->kmlImport(copy, &controller)) << c.file << " " << waypoints->importError().toStdString();
        EXPECT_EQ(waypoints->count(), c.waypoints) << c.file;
    }
    const auto w = waypoints->waypoint(0);
    EXPECT_NEAR(w->latitude(), 45.0182, 1e-4);
    EXPECT_NEAR(w->longitude(), 0.0677, 1e-4);
}

TEST_F(Formats, DamagedKmzAnswersFalseWithoutTouchingTheDisk)
{
    const QByteArray doc = "<kml><Placemark><name>P</name><Point><coordinates>1,2</coordinates></Point></Placemark></kml>";
    // An entry whose path merely ends in doc.kml is not the document, and a name that leads out of
    // the archive must not be followed.
    writeZip(path("evil.kmz"), {{"../doc.kml", doc}});
    EXPECT_FALSE(waypoints->kmlImport(path("evil.kmz"), &controller));
    writeZip(path("none.kmz"), {{"other.kml", doc}});
    EXPECT_FALSE(waypoints->kmlImport(path("none.kmz"), &controller));
    EXPECT_TRUE(waypoints->importError().contains("doc.kml"));
    // Begins with the signature of a zip file, so the damage shows only when the archive is
    // opened, not from the first bytes.
    writeFile(path("garbage.kmz"), "PK\x03\x04 not really");
    EXPECT_FALSE(waypoints->kmlImport(path("garbage.kmz"), &controller));
    EXPECT_EQ(waypoints->count(), 0);
    // An older doc.kml lying around is never read.
    writeFile(QDir::temp().filePath("doc.kml"), doc);
    EXPECT_FALSE(waypoints->kmlImport(path("none.kmz"), &controller));
    EXPECT_EQ(waypoints->count(), 0);

    // The same document in a proper archive is read, which proves that the refusals above came
    // from the archives and not from the KML.
    writeZip(path("good.kmz"), {{"doc.kml", doc}});
    EXPECT_TRUE(waypoints->kmlImport(path("good.kmz"), &controller));
    EXPECT_EQ(waypoints->count(), 1);
}

TEST_F(Formats, OversizedKmzDocumentIsRefusedBeforeReading)
{
    QByteArray big = "<kml>";
    // The blanks alone reach the limit and the two tags add 11 bytes, so the document is just over
    // it. Blanks pack very well, so the archive itself stays small and its own size would not give
    // the document away.
    big += QByteArray(qsizetype(KMLImport::kMaxDocumentBytes), ' ');
    big += "</kml>";
    writeZip(path("big.kmz"), {{"doc.kml", big}});
    // Frees the large buffer before the import; the bytes are already in the archive.
    big.clear();
    EXPECT_FALSE(waypoints->kmlImport(path("big.kmz"), &controller));
    EXPECT_TRUE(waypoints->importError().contains("limit"));
}

// The globe viewer opened through real programs on the path: the viewers are started detached
// (started is opened); the desktop's launcher answers by its exit status, which decides.
TEST_F(Formats, TheGlobeViewerOpensByTheViewerOrByTheLaunchersExitStatus)
{
    writeFile(path("v.kml"), "<kml/>");
    struct Case {
        const char* what;
        const char* googleEarth;  // the script's body, or null: no such program
        const char* xdgOpen;
        bool opened;
        const char* why; // in the reason when not opened
    };
    // A null body means the program is not put on the path. In the first case the launcher's
    // script leaves a file named after itself with .ran added, so a needless call can be seen
    // afterwards. Exit status 3 must be explained with the launcher's own words, while 4 is
    // reported by its number.
    const Case cases[] = {
        {"a viewer starts: opened, the launcher not asked", "exit 0", ": > \"$0.ran\"; exit 3", true, ""},
        {"the launcher has no program for KML", nullptr,
         "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3", false,
         "xdg-open found no program for KML files. (xdg-open: no method available for opening"},
        {"the launcher fails otherwise", nullptr, "exit 4", false, "could not open the file (exit status 4)"},
        {"the launcher opens it", nullptr, "exit 0", true, ""},
        {"nothing to start", nullptr, nullptr, false, "Neither Google Earth nor"},
    };
    const QByteArray oldPath = qgetenv("PATH");
    // PATH belongs to the whole process and gpsbabel and others are found through it, so it has to
    // come back on every way out.
    const auto restore = qScopeGuard([&] { qputenv("PATH", oldPath); });
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new folder for each case, so a script from the case before cannot be found.
        const QString bin = dir.filePath(QStringLiteral("bin%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(bin));
        for (const auto& [name, body] : {std::pair{"google-earth", k.googleEarth}, std::pair{"xdg-open", k.xdgOpen}}) {
            if (!body)
                continue;
            QFile script(QDir(bin).filePath(QLatin1String(name)));
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            // The scripts name their shell by its full path and use nothing but its built-in
            // commands, because the path holds no other programs while they run.
            script.write(QByteArray("#!/bin/sh\n") + body + "\n");
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        // The path is this folder alone, so a viewer or launcher installed on the machine cannot
        // answer in place of the scripts.
        qputenv("PATH", bin.toUtf8());
        std::optional<std::pair<bool, QString>> answer;
        KMLExport::openGoogleEarth(path("v.kml"), [&](bool opened, const QString& why) { answer = {opened, why}; });
        // The answer may arrive after the call has returned, so the test waits for it instead of
        // reading it straight away.
        ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->first, k.opened);
        EXPECT_TRUE(answer->second.contains(QLatin1String(k.why))) << answer->second.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QDir(bin).filePath("xdg-open.ran")));
    }
    // No file: not opened, at once.
    std::optional<bool> missing;
    // There is no waiting here: the callback must have run before the call returns. An answer
    // still to come would leave the optional empty and fail the check.
    KMLExport::openGoogleEarth(path("missing.kml"), [&](bool opened, const QString&) { missing = opened; });
    EXPECT_EQ(missing, std::optional<bool>(false));
}

// ---- CSV ----

// Great-circle metres between two positions (x longitude, y latitude), on the mean sphere:
// enough to tell a centimetre from a decimetre.
double metresApart(const QPointF& a, const QPointF& b)
{
    // The radius is in metres. One degree of latitude is then about 111 195 m, so one step in the
    // sixth decimal is 0.11 m, already more than the decimetre allowed in the tests below.
    constexpr double kRadius = 6371008.8;
    constexpr double kRad = 3.14159265358979323846 / 180.0;
    const double dLat = (b.y() - a.y()) * kRad;
    const double dLon = (b.x() - a.x()) * kRad;
    // The haversine form keeps its precision for points very close together, where the cosine
    // formula would lose the small difference to rounding.
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(a.y() * kRad) * std::cos(b.y() * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can push the root slightly above 1 for points on opposite sides of the globe, and
    // asin would then give NaN.
    return 2 * kRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

// A waypoint or route file lands where it was written from: within 0.1 m in every position
// format (the display's decimals moved real waypoints up to 10.6 m).
TEST_F(Formats, CsvWaypointsAndRoutesReadBackWithinADecimetreInEveryPositionFormat)
{
    // Nine decimals, in every quarter of the globe, next to the equator and the prime meridian,
    // high up and far east, and where minutes or seconds are about to carry.
    const struct {
        // The row named Carry is 10 degrees 59.99947 minutes: rounded to two decimals the minutes
        // become 60.00, which must carry into 11 degrees. The rows close to zero check that a
        // small value keeps its hemisphere and its digits.
        const char* name;
        double lat, lon;
    } places[] = {
        {"Marblehead", 42.437123456, -70.843987654}, {"Hobart", -42.882745123, 147.331298765},
        {"Equator", 0.000000123, -0.000000456},      {"Meridian", -0.999999912, 0.000004321},
        {"Svalbard", 78.229876543, 15.407123987},    {"Dateline", -16.499999876, 179.999876543},
        {"Horn", -55.983333333, -67.266666667},      {"Carry", 10.999991234, -20.999990123},
    };
    for (uint32_t format = 0; format < 4; ++format) {
        clear();
        // Export and import both go by this setting, and the file does not say which format it is
        // in, so it must stay the same between the two.
        UnitsModel::units()->setPositionFormatUnits(format);
        auto route = Route::route();
        std::vector<QPointF> before;
        for (const auto& p : places) {
            auto w = addWaypoint(p.name, p.lat, p.lon, "Fuel, water");
            route->addWaypointReference(WaypointReference::withWaypoint(w));
            before.push_back(w->positionOnGPS()); // as the list holds it
        }
        ASSERT_TRUE(waypoints->csvExportWaypoints(path("w.csv")));
        ASSERT_TRUE(routes->csvExportRoute(path("r.csv"), route.get()));
        for (const char* file : {"w.csv", "r.csv"}) {
            // Emptied before each of the two files, so the waypoints found afterwards come from
            // the file just read.
            waypoints->ChartMarkersModel::removeAll();
            auto read = Route::route();
            // The route file is read into a fresh route, but its points also land in the waypoint
            // list, so the same checks serve both files.
            ASSERT_TRUE(std::string(file) == "w.csv" ? waypoints->csvImportWaypoints(path(file), &controller)
                                                     : routes->csvImportRoute(path(file), &controller, read.get()))
                << file << " in format " << format;
            ASSERT_EQ(waypoints->count(), qsizetype(std::size(places))) << file << " in format " << format;
            for (std::size_t i = 0; i < std::size(places); ++i) {
                auto w = named(places[i].name);
                ASSERT_TRUE(w) << places[i].name;
                // Measured from the position the list held at export, not from the literal, so
                // rounding on entry is not charged to the file.
                EXPECT_LT(metresApart(before[i], w->positionOnGPS()), 0.1)
                    << places[i].name << " through " << file << " in format " << format;
            }
            EXPECT_EQ(named("Hobart")->description(), "Fuel, water") << format;
        }
    }
}

// Pins down how a file is cut into lines and fields. The names are what the list must hold
// afterwards, also when the answer is false.
TEST_F(Formats, CsvWaypointLinesFollowTheirRules)
{
    // Format 2 is decimal degrees followed by the hemisphere letter, as in the lines below.
    UnitsModel::units()->setPositionFormatUnits(2);
    struct Case {
        const char* text;
        bool ok;
        QStringList names;
    };
    // A blank line ends the file quietly if something was read before it, but as the first line it
    // leaves nothing read and the answer is false. The line without a longitude is an error that
    // stops the import, so B after it is not taken either.
    const std::vector<Case> cases = {
        {"A,10.000000N,020.000000E,d\rB,11.000000N,021.000000E,", true, {"A", "B"}},     // CR only
        {"A,10.000000N,020.000000E,last\r\nB,11.000000N,021.000000E\r\n", true, {"A", "B"}}, // CR LF
        {"A,10.000000N,020.000000E\n\nB,11.000000N,021.000000E\n", true, {"A"}},            // a blank line ends it
        {"A,,10.000000N,020.000000E,d\n", true, {"A"}},                                      // empty fields skipped
        {"\nA,10.000000N,020.000000E\n", false, {}},
        {"A,10.000000N\nB,11.000000N,021.000000E\n", false, {}},
        // A quoted field holds commas and line breaks (CR LF, or CR in a file of CR lines).
        {"\"A, 1\",10.000000N,020.000000E,\"two\r\nlines\"\r\nB,11.000000N,021.000000E\r\n", true, {"A, 1", "B"}},
        {"\"A\",10.000000N,020.000000E,\"x\ry\"\rB,11.000000N,021.000000E\r", true, {"A", "B"}},
        // A quote never closed is a bare field: the lines after it are read.
        {"A,10.000000N,020.000000E,\"open\nB,11.000000N,021.000000E,x\n", true, {"A", "B"}},
        {"\"\",A,10.000000N,020.000000E\n", true, {"A"}}, // a quoted empty field is skipped as an empty one
    };
    for (const Case& c : cases) {
        clear();
        writeFile(path("c.csv"), c.text);
        EXPECT_EQ(waypoints->csvImportWaypoints(path("c.csv"), &controller), c.ok) << c.text;
        QStringList names;
        for (const auto& m : waypoints->chartMarkerArray())
            names << m->name();
        EXPECT_EQ(names, c.names) << c.text;
    }
    clear();
    writeFile(path("c.csv"), "A,10.000000N,020.000000E,last\r\n");
    // The carriage return before the line feed must not end up in the description.
    ASSERT_TRUE(waypoints->csvImportWaypoints(path("c.csv"), &controller));
    EXPECT_EQ(named("A")->description(), "last");
}

// The line that ends a CSV import is said once, by the window, from the import's error: the
// line's number and text, the field and the formatter's reason. The import itself shows nothing
// (a dialog would fail the test).
TEST_F(Formats, CsvPositionThatDoesNotParseNamesTheLineTheFieldAndTheReason)
{
    // With format 2 the latitude 99 has the right shape but lies above 90, so the reason given
    // must be the range and not the form.
    UnitsModel::units()->setPositionFormatUnits(2);
    writeFile(path("bad.csv"), "Good,10.000000N,020.000000E\nBad,99.000000N,020.000000E\nLater,1.000000N,1.000000E\n");
    // The answer is false although one waypoint came in: lines before the bad one are kept, and
    // the ones after it are not read.
    EXPECT_FALSE(waypoints->csvImportWaypoints(path("bad.csv"), &controller));
    const QString error = waypoints->importError();
    // The message is built from the line number, the whole line, the field and the formatter's own
    // reason, in that order; the localized closing sentence is checked separately.
    EXPECT_TRUE(error.startsWith(QStringLiteral("line 2 “Bad,99.000000N,020.000000E” was not read: “99.000000N”: ")
                                 + Bundle::localizedString(QStringLiteral("NSInvalidLatitudeRange3"))))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith(Bundle::localizedString(QStringLiteral("NSImportCSVRestNotRead")))) << error.toStdString();
    EXPECT_EQ(waypoints->importReport().waypoints, 1);
    EXPECT_TRUE(named("Good"));
    EXPECT_FALSE(named("Later"));
    // Counted in the file's lines, a record that holds a line break counting its two.
    clear();
    writeFile(path("bad.csv"), "Good,10.000000N,020.000000E,\"two\nlines\"\nBad,99.000000N,020.000000E\n");
    EXPECT_FALSE(waypoints->csvImportWaypoints(path("bad.csv"), &controller));
    EXPECT_TRUE(waypoints->importError().startsWith(QStringLiteral("line 3 “Bad,"))) << waypoints->importError().toStdString();
}

TEST_F(Formats, CsvRouteImportAppendsReferences)
{
    UnitsModel::units()->setPositionFormatUnits(2);
    writeFile(path("r.csv"), "A,10.000000N,020.000000E\nB,11.000000N,021.000000E\n");
    auto route = Route::route();
    EXPECT_TRUE(routes->csvImportRoute(path("r.csv"), &controller, route.get()));
    EXPECT_EQ(route->count(), 2u);
    // Without a route to append to, the import must answer false.
    EXPECT_FALSE(routes->csvImportRoute(path("r.csv"), &controller, nullptr));
    // A point without a description still gets the comma before it, so the number of fields is the
    // same on every line.
    ASSERT_TRUE(routes->csvExportRoute(path("out.csv"), route.get()));
    // Written back in the same shape, with the file decimals (seven of a degree).
    EXPECT_EQ(readAll(path("out.csv")).toStdString(),
              (QByteArray() + "A,10.0000000N,020.0000000E,\nB,11.0000000N,021.0000000E,\n").toStdString());
}

TEST_F(Formats, CsvTrackFileRoundTripsWithEmptyFieldsForMissingReadings)
{
    // Written out, course 5 becomes 005 and heading 7 becomes 007. The speed 6.25 is exact in
    // binary and halfway between two results; it comes out as 6.2, which is also what is read back
    // below.
    auto t = addTrack(47.5, -122.25, kJuly, 5, 6.25f);
    t->setHeading(7);
    t->setDescription("note, with comma");
    addTrack(47.6, -122.2, kJuly.addSecs(10), -1000, -1000);
    ASSERT_TRUE(tracks->csvExportTracks(path("t.csv")));
    // Eleven fields: date, latitude, longitude, course, speed, heading, four more readings and the
    // description. Readings not taken stay empty, so the description keeps its place.
    EXPECT_EQ(readAll(path("t.csv")).toStdString(), (QByteArray() + "2009-07-14 08:15:30 +0000,47.500000,-122.250000,005,6.2,007,,,,,\"note, with comma\"\n"
                                      "2009-07-14 08:15:40 +0000,47.599998,-122.199997,,,,,,,,\n").toStdString());
    tracks->ChartMarkersModel::removeAll();
    // The same lines now end in CR LF. Added are a line that stops after the position, which is
    // read with its readings missing, and two lines without a usable date, which are skipped.
    writeFile(path("t2.csv"), readAll(path("t.csv")).replace("\n", "\r\n") +
                                  "2009-07-14 08:15:50 +0000,47.7,-122.1\nxx\nnot a date,1,1\n");
    ASSERT_TRUE(tracks->csvImportTracks(path("t2.csv"), Qt::blue));
    ASSERT_EQ(tracks->count(), 3);
    auto a = tracks->track(0), b = tracks->track(1), c = tracks->track(2);
    EXPECT_EQ(a->date(), kJuly);
    // Track points from CSV are named after their time in seconds since 1970.
    EXPECT_EQ(a->name(), QString::number(kJuly.toSecsSinceEpoch()));
    EXPECT_FLOAT_EQ(a->cog(), 5);
    EXPECT_FLOAT_EQ(a->sog(), 6.2f);
    EXPECT_FLOAT_EQ(a->heading(), 7);
    EXPECT_EQ(a->depth(), -1000.0f);
    EXPECT_EQ(a->description(), "note, with comma");
    EXPECT_EQ(b->description(), "");
    for (const auto& p : {b, c}) {
        EXPECT_EQ(p->cog(), -1000.0f);
        EXPECT_EQ(p->windSpeed(), -1000.0f);
    }
    // Compared through float because a track point holds its position in single precision: 47.7
    // read back is not the double 47.7.
    EXPECT_EQ(c->positionOnGPS(), QPointF(double(-122.1f), double(47.7f)));
    EXPECT_FLOAT_EQ(c->blue(), 1.0f);
    // With not one usable line the import answers false, unlike above, where bad lines stood among
    // good ones.
    writeFile(path("none.csv"), "xx\n");
    EXPECT_FALSE(tracks->csvImportTracks(path("none.csv"), Qt::blue));
}

// ---- peers ----

namespace {

// gpsbabel's unicsv of a file as rows of named columns.
std::vector<QMap<QString, QString>> unicsv(const QStringList& args, bool* missing)
{
    // An empty result can mean that the program is absent or that it wrote nothing; the missing
    // flag tells the two apart, and callers look at it first to skip.
    const ProcessResult r = Process::run(QStringLiteral("gpsbabel"), args + QStringList{"-o", "unicsv", "-F", "-"});
    *missing = peerMissing(r, "gpsbabel");
    std::vector<QMap<QString, QString>> rows;
    if (*missing)
        return rows;
    EXPECT_TRUE(r.ok()) << r.errorOutput.toStdString();
    const QStringList lines = QString::fromUtf8(r.output).split('\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return rows;
    const QStringList header = lines[0].trimmed().split(',');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Splits at every comma, also inside quotes, so this serves only for files whose names and
        // descriptions hold none. Texts with commas go through gpsbabelUnicsv.
        const QStringList f = lines[i].trimmed().split(',');
        QMap<QString, QString> row;
        // A row may have fewer fields than the header; the columns it lacks are not in the map,
        // and looking one up then gives an empty string.
        for (qsizetype c = 0; c < header.size() && c < f.size(); ++c) {
            QString v = f[c];
            if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
                v = v.mid(1, v.size() - 2);
            row[header[c]] = v;
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

// Declared here because the definition comes after the first test that uses it.
int kmlIcons(const QString& kml);

TEST_F(Formats, GpsbabelReadsOurGpxAndKml)
{
    auto a = addWaypoint("Alpha", 47.5, -122.25, "first & best");
    auto b = addWaypoint("Bravo", -33.75, 151.125, "");
    auto route = Route::route();
    route->setName("Passage");
    route->addWaypointReference(WaypointReference::withWaypoint(a));
    route->addWaypointReference(WaypointReference::withWaypoint(b));
    addTrack(10, 20, kJuly, 90, 10);
    addTrack(10.5, 20.5, kJuly.addSecs(60), -1000, -1000);
    ASSERT_TRUE(GPXExport().exportWaypoints(path("w.gpx")));
    ASSERT_TRUE(GPXExport().exportRoute(path("r.gpx"), route.get()));
    ASSERT_TRUE(GPXExport().exportTracks(path("t.gpx")));
    ASSERT_TRUE(KMLExport().exportWaypoints(path("w.kml")));

    bool missing = false;
    // This first call decides whether the test is skipped. The later calls run the same program,
    // so their flag is not looked at again.
    auto w = unicsv({"-i", "gpx", "-f", path("w.gpx")}, &missing);
    if (missing)
        GTEST_SKIP() << "gpsbabel missing";
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0]["Name"], "Alpha");
    EXPECT_EQ(w[0]["Description"], "first & best");
    // -33.75 and 151.125 are exact in binary and need no more than three decimals, so they survive
    // the text and can be compared as doubles.
    EXPECT_DOUBLE_EQ(w[1]["Latitude"].toDouble(), -33.75);
    EXPECT_DOUBLE_EQ(w[1]["Longitude"].toDouble(), 151.125);

    auto r = unicsv({"-r", "-i", "gpx", "-f", path("r.gpx")}, &missing);
    // The option -r asks gpsbabel for the route points, and -t below for the track points, in the
    // order of the file.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1]["Name"], "Bravo");

    auto t = unicsv({"-t", "-i", "gpx", "-f", path("t.gpx")}, &missing);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0]["Date"], "2009/07/14");
    EXPECT_EQ(t[0]["Time"], "08:15:30");
    EXPECT_DOUBLE_EQ(t[1]["Latitude"].toDouble(), 10.5);

    auto k = unicsv({"-i", "kml", "-f", path("w.kml")}, &missing);
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k[0]["Name"], "Alpha");
    EXPECT_DOUBLE_EQ(k[0]["Longitude"].toDouble(), -122.25);

    // The icons it names are PNG files that are there: a globe viewer shows no BMP.
    EXPECT_EQ(kmlIcons(path("w.kml")), 2);
}

// The icons a KML file names, each a PNG found from the file's own folder (relative names, as
// a viewer resolves them); -1 when one is missing or names an absolute place.
int kmlIcons(const QString& kml)
{
    const QRegularExpression href(QStringLiteral("<href>([^<]+)</href>"));
    int icons = 0;
    for (auto m = href.globalMatch(QString::fromUtf8(readAll(kml))); m.hasNext();) {
        const QUrl url(m.next().captured(1));
        // The second test is needed: a name such as /icons/a.png has no scheme and so counts as a
        // relative URL, yet it names one fixed place on the machine.
        if (!url.isRelative() || url.path().startsWith(QLatin1Char('/'))) {
            ADD_FAILURE() << url.toString().toStdString() << " is no name relative to the file";
            return -1;
        }
        // Resolving replaces the last part of the file's address: for out/w.kml, the name
        // kml-icons/a.png leads to out/kml-icons/a.png. Percent-escapes are undone on the way.
        const QString file = QUrl::fromLocalFile(kml).resolved(url).toLocalFile();
        QImageReader reader(file);
        EXPECT_EQ(reader.format(), "png") << file.toStdString();
        // Decodes the whole image, so a file with a good header and damaged contents is caught as
        // well.
        if (reader.read().isNull()) {
            ADD_FAILURE() << file.toStdString() << " is no image";
            return -1;
        }
        // Counts the names and not the different files: two waypoints with the same icon count as
        // two.
        ++icons;
    }
    return icons;
}

// A KML export names its icons relative to the file, never by the exporter's home: the file
// and its icon folder copied elsewhere still show them. A base URL the user set is named as it
// stands, and nothing is written beside the file then.
TEST_F(Formats, KmlIconsAreNamedBesideTheFileOrByTheStatedBase)
{
    addWaypoint("Alpha", 47.5, -122.25, "");
    addWaypoint("Bravo", -33.75, 151.125, "", 3);
    // The first export goes into a folder of its own, so that its icons lie there and the top
    // folder stays free of them for the last check.
    QDir(dir.path()).mkpath(QStringLiteral("out"));
    ASSERT_TRUE(KMLExport().exportWaypoints(path("out/w.kml")));
    const QByteArray text = readAll(path("out/w.kml"));
    EXPECT_FALSE(text.contains(QDir::homePath().toUtf8())) << text.toStdString();
    EXPECT_FALSE(text.contains("file:")) << text.toStdString();
    EXPECT_EQ(kmlIcons(path("out/w.kml")), 2);

    // Another machine: the file and its folder moved together.
    ASSERT_TRUE(QDir().rename(path("out"), path("moved")));
    EXPECT_EQ(kmlIcons(path("moved/w.kml")), 2);

    OldSettings::setItem(QString::fromLatin1(KMLExport::kIconBaseSetting), QStringLiteral("https://charts.example/icons/"));
    ASSERT_TRUE(KMLExport().exportWaypoints(path("w2.kml")));
    // The setting is taken back here because neither clear() nor TearDown touches it, and a later
    // KML export would still use it.
    OldSettings::removeItem(QString::fromLatin1(KMLExport::kIconBaseSetting));
    const QByteArray based = readAll(path("w2.kml"));
    EXPECT_EQ(based.count("<href>https://charts.example/icons/"), 2) << based.toStdString();
    // The last file went to the top folder, where no export had put icons before, so a folder of
    // that name could only come from this one.
    EXPECT_FALSE(QFileInfo::exists(path("kml-icons")));
}

TEST_F(Formats, GpsbabelReadsOurCsvThroughAStyle)
{
    const QString style = path("marlix.style");
    // The style describes our columns to gpsbabel: name, latitude, longitude, description. The
    // names and descriptions here hold no commas, so plain splitting is enough.
    writeFile(style, "FIELD_DELIMITER COMMA\nRECORD_DELIMITER NEWLINE\nBADCHARS COMMA\n"
                     "IFIELD SHORTNAME, \"\", \"%s\"\nIFIELD LAT_HUMAN_READABLE, \"\", \"%s\"\n"
                     "IFIELD LON_HUMAN_READABLE, \"\", \"%s\"\nIFIELD DESCRIPTION, \"\", \"%s\"\n");
    // gpsbabel reads our file decimals to the same places we do: within a decimetre.
    const QPointF alpha = addWaypoint("Alpha", 47.512345678, -122.251234567, "d")->positionOnGPS();
    const QPointF bravo = addWaypoint("Bravo", -33.751234567, 151.125678912, "")->positionOnGPS();
    for (uint32_t format : {0u, 2u, 3u}) {
        UnitsModel::units()->setPositionFormatUnits(format);
        // Written again for each format, since the exporter uses the setting in force at that
        // moment.
        ASSERT_TRUE(CSVExport().exportWaypoints(path("w.csv")));
        bool missing = false;
        auto w = unicsv({"-i", "xcsv,style=" + style, "-f", path("w.csv")}, &missing);
        if (missing)
            GTEST_SKIP() << "gpsbabel missing";
        ASSERT_EQ(w.size(), 2u) << format;
        EXPECT_EQ(w[0]["Name"], "Alpha");
        EXPECT_LT(metresApart(alpha, QPointF(w[0]["Longitude"].toDouble(), w[0]["Latitude"].toDouble())), 0.1) << format;
        EXPECT_LT(metresApart(bravo, QPointF(w[1]["Longitude"].toDouble(), w[1]["Latitude"].toDouble())), 0.1) << format;
    }

    addTrack(10, 20, kJuly, 90, 10);
    ASSERT_TRUE(CSVExport().exportTracks(path("t.csv")));
    // Replaces the style with one for track files. It describes the first three columns, time and
    // position, which is all that is checked.
    writeFile(style, "FIELD_DELIMITER COMMA\nRECORD_DELIMITER NEWLINE\nDATATYPE TRACK\n"
                     "IFIELD GMT_TIME, \"\", \"%Y-%m-%d %H:%M:%S +0000\"\nIFIELD LAT_DECIMAL, \"\", \"%f\"\n"
                     "IFIELD LON_DECIMAL, \"\", \"%f\"\n");
    bool missing = false;
    auto t = unicsv({"-t", "-i", "xcsv,style=" + style, "-f", path("t.csv")}, &missing);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]["Time"], "08:15:30");
    EXPECT_DOUBLE_EQ(t[0]["Latitude"].toDouble(), 10.0);
}

namespace {

// Holds a waypoint either as our list has it or as gpsbabel read it, so the two can be compared
// field by field.
struct ReadWaypoint {
    QString name, description;
    QPointF at; // x longitude, y latitude
};

// gpsbabel's reading of a CSV file whose first line names the columns (unicsv), as it writes
// it to GPX; `why` gets its complaint when it refuses the file.
std::optional<std::vector<ReadWaypoint>> gpsbabelUnicsv(const QString& file, bool* missing, QString* why)
{
    const ProcessResult r = Process::run(QStringLiteral("gpsbabel"), {"-i", "unicsv", "-f", file, "-o", "gpx", "-F", "-"});
    *missing = peerMissing(r, "gpsbabel");
    *why = QString::fromUtf8(r.errorOutput);
    // Nothing is returned both when the program is absent and when it refuses the file; the
    // missing flag tells which, and why holds its words for the failure message.
    if (*missing || !r.ok())
        return std::nullopt;
    std::vector<ReadWaypoint> out;
    QXmlStreamReader xml(r.output);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("wpt")) {
            out.push_back({});
            // The entry is added as soon as the element opens; the name and desc that follow then
            // belong to the last one in the vector. Such elements before the first waypoint are
            // passed over because the vector is still empty.
            out.back().at = QPointF(xml.attributes().value("lon").toDouble(), xml.attributes().value("lat").toDouble());
        } else if (!out.empty() && xml.name() == QLatin1String("name")) {
            out.back().name = xml.readElementText();
        } else if (!out.empty() && xml.name() == QLatin1String("desc")) {
            out.back().description = xml.readElementText();
        }
    }
    // The loop also ends on broken XML, so without this check half a document would look like a
    // short list.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return out;
}

// Python's csv module (an RFC 4180 reader) on the file: its records' fields.
std::optional<std::vector<QStringList>> pythonCsv(const QString& file)
{
    // The empty newline argument keeps line breaks inside quoted fields as they are in the file.
    // The fields come back as JSON, so a break or a comma in a text cannot be mistaken for the end
    // of a field.
    static const char script[] =
        "import csv, json, sys\n"
        "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))))\n";
    const ProcessResult r = Process::run(test::python3(), {QStringLiteral("-c"), QString::fromLatin1(script), file}, {});
    // Without Python the caller leaves this comparison out and the test goes on, except where CI
    // is set to true: there the missing program is a failure.
    if (!r.started) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            ADD_FAILURE() << "python3 missing";
        return std::nullopt;
    }
    EXPECT_TRUE(r.ok()) << r.errorOutput.toStdString();
    std::vector<QStringList> records;
    for (const QJsonValue& record : QJsonDocument::fromJson(r.output).array()) {
        QStringList fields;
        for (const QJsonValue& field : record.toArray())
            fields << field.toString();
        records.push_back(fields);
    }
    return records;
}

} // namespace

// Names and descriptions that other CSV readers cut or refuse unless quoted, in every position
// format. The file quotes each field that holds a comma, a double quote or a line break, or has a
// blank at an end (RFC 4180). The program reads back the texts the list held and the positions
// within a decimetre, and so do gpsbabel's unicsv (the texts in every format, the positions in
// formats 0, 2 and 3: format 1 is our own shape) and an RFC 4180 reader (Python's csv). A waypoint's name and
// description are one line without blanks at the ends (the name rule makes line breaks blanks);
// a track point's description keeps both, and reads back whole through the track file. gpsbabel
// has two limits of its own there: it trims blanks at the ends of any field, quoted or not, and
// reads a record a line, refusing a file with a line break in a field ("Unbalanced Field
// Enclosures"), so only the RFC reader is asked about those.
TEST_F(Formats, CsvNamesAndDescriptionsReadBackWholeInEveryReader)
{
    const struct {
        const char* name; // as given; the list holds it by its name rule
        const char* description;
        double lat, lon;
    } rows[] = {
        {"Comma, Point", "x, y", 58.061233501, 11.718765329},
        {"The \"Q\"", "say \"hi\"", -33.751234567, 151.125678912},
        {"A, \"B\"", "say \"hi\", twice", 47.512345678, -122.251234567},
        {"Two\nlines", "two\nlines, \"q\"\r\nthree", 0.000000123, -0.000000456},
        {"\u00cele d\u2019Yeu \u2014 Port-Joinville", "\u00d8 \u00df \u6771\u4eac \u2693", 46.733333333, -2.348876543},
        {"  Lead", "  lead, and trail  ", -55.983333333, -67.266666667},
        {"Plain", "", 10.999991234, -20.999990123},
    };
    for (uint32_t format = 0; format < 4; ++format) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        clear();
        UnitsModel::units()->setPositionFormatUnits(format);
        std::vector<ReadWaypoint> held;
        for (const auto& r : rows) {
            auto w = addWaypoint(r.name, r.lat, r.lon, r.description);
            // What the list made of the row is the measure, since the name rule changes some names
            // on entry.
            held.push_back({w->name(), w->description(), w->positionOnGPS()});
        }
        // Makes sure that the rows still test what they are meant to: a comma that survives in a
        // name, and a line break that has become a blank.
        ASSERT_EQ(held[0].name, "Comma, Point"); // commas stay in names
        ASSERT_EQ(held[3].name, "Two lines");
        ASSERT_TRUE(waypoints->csvExportWaypoints(path("w.csv")));
        const QString written = QString::fromUtf8(readAll(path("w.csv")));
        EXPECT_TRUE(written.startsWith(QStringLiteral("\"Comma, Point\","))) << written.toStdString();
        EXPECT_TRUE(written.contains(QStringLiteral(",\"x, y\"\n"))) << written.toStdString();

        // Ours.
        waypoints->ChartMarkersModel::removeAll();
        ASSERT_TRUE(waypoints->csvImportWaypoints(path("w.csv"), &controller)) << waypoints->importError().toStdString();
        ASSERT_EQ(waypoints->count(), qsizetype(std::size(rows)));
        for (const ReadWaypoint& h : held) {
            const std::shared_ptr<Waypoint> w = waypoints->waypointFromName(h.name);
            ASSERT_TRUE(w) << h.name.toStdString();
            EXPECT_EQ(w->name(), h.name);
            EXPECT_EQ(w->description(), h.description) << h.name.toStdString();
            EXPECT_LT(metresApart(h.at, w->positionOnGPS()), 0.1) << h.name.toStdString();
        }

        // An RFC 4180 reader.
        if (const auto records = pythonCsv(path("w.csv"))) {
            // One record for each waypoint, with four fields: a stray quote or line break in the
            // file would change one of these counts.
            ASSERT_EQ(records->size(), held.size());
            for (std::size_t i = 0; i < held.size(); ++i) {
                ASSERT_EQ((*records)[i].size(), 4) << (*records)[i].join('|').toStdString();
                EXPECT_EQ((*records)[i][0], held[i].name);
                EXPECT_EQ((*records)[i][3], held[i].description);
            }
        }

        // gpsbabel.
        writeFile(path("u.csv"), "Name,Latitude,Longitude,Description\n" + readAll(path("w.csv")));
        bool missing = false;
        QString why;
        const auto read = gpsbabelUnicsv(path("u.csv"), &missing, &why);
        if (missing)
            GTEST_SKIP() << "gpsbabel missing";
        ASSERT_TRUE(read) << why.toStdString();
        ASSERT_EQ(read->size(), held.size()) << why.toStdString();
        for (std::size_t i = 0; i < held.size(); ++i) {
            EXPECT_EQ((*read)[i].name, held[i].name);
            // gpsbabel gives a waypoint without a description its name as one.
            EXPECT_EQ((*read)[i].description, held[i].description.isEmpty() ? held[i].name : held[i].description);
            // In format 1 only the texts are compared, not the position.
            if (format != 1) {
                EXPECT_LT(metresApart(held[i].at, (*read)[i].at), 0.1) << held[i].name.toStdString();
            }
        }
    }

    // Track points keep their descriptions as given: line breaks and blanks at the ends too.
    clear();
    // The points are one second apart, so the date identifies the row after reading back; the
    // position is not compared here.
    for (std::size_t i = 0; i < std::size(rows); ++i)
        addTrack(rows[i].lat, rows[i].lon, kJuly.addSecs(qint64(i)), -1000, -1000)->setDescription(QString::fromUtf8(rows[i].description));
    ASSERT_TRUE(tracks->csvExportTracks(path("t.csv")));
    const QString written = QString::fromUtf8(readAll(path("t.csv")));
    // The double quotes around q are doubled inside the quoted field, and LF and CR LF are both
    // written as they were given.
    EXPECT_TRUE(written.contains(QStringLiteral(",\"two\nlines, \"\"q\"\"\r\nthree\"\n"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral(",\"  lead, and trail  \"\n"))) << written.toStdString();
    if (const auto records = pythonCsv(path("t.csv"))) {
        ASSERT_EQ(records->size(), std::size(rows));
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            // The description is the last of the eleven fields, index 10, after readings that are
            // empty here.
            ASSERT_EQ((*records)[i].size(), 11);
            EXPECT_EQ((*records)[i][10], QString::fromUtf8(rows[i].description));
        }
    }
    tracks->ChartMarkersModel::removeAll();
    ASSERT_TRUE(tracks->csvImportTracks(path("t.csv"), Qt::black));
    ASSERT_EQ(tracks->count(), qsizetype(std::size(rows)));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(tracks->track(qsizetype(i))->description(), QString::fromUtf8(rows[i].description));
        EXPECT_EQ(tracks->track(qsizetype(i))->date(), kJuly.addSecs(qint64(i)));
    }

    // The forms of files written before still read: bare fields, a quote inside a bare field,
    // names whose commas were blanks, quoted fields of any column.
    UnitsModel::units()->setPositionFormatUnits(3);
    clear();
    // Added only to learn what the list makes of the position, then cleared. The nearest float to
    // 47.512345678 is about 47.5123444, which is 47 degrees 30 minutes 44.440 seconds, the figure
    // in the file below. The literal itself would be 44.444 seconds, about 0.14 m away.
    const QPointF alpha = addWaypoint("Alpha", 47.512345678, -122.251234567)->positionOnGPS();
    clear();
    // In the first line more text follows the closing quote, so the field is taken bare, quotes
    // included. In the second the latitude is quoted and its seconds mark doubled. In the third
    // the description has an unquoted comma, and everything after the longitude belongs to it.
    writeFile(path("old.csv"), QString::fromUtf8("Alpha,47\u00b030'44.440\"N,122\u00b015'04.449\"W,\"quoted\" in part\n"
                                                 "\"B,1\",\"10\u00b000'00.000\"\"N\",020\u00b000'00.000\"E,\"\"\n"
                                                 "Comma  Point,10\u00b000'00.000\"N,020\u00b000'00.000\"E,x, y\n")
                                   .toUtf8());
    ASSERT_TRUE(waypoints->csvImportWaypoints(path("old.csv"), &controller));
    ASSERT_EQ(waypoints->count(), 3);
    EXPECT_LT(metresApart(alpha, named("Alpha")->positionOnGPS()), 0.1);
    EXPECT_EQ(named("Alpha")->description(), "\"quoted\" in part");
    ASSERT_TRUE(named("B,1"));
    EXPECT_EQ(named("B,1")->name(), "B,1");
    EXPECT_EQ(named("B,1")->positionOnGPS(), QPointF(20, 10));
    EXPECT_EQ(named("B,1")->description(), "");
    EXPECT_EQ(named("Comma  Point")->description(), "x, y");
    // A name stored before commas stayed is the one a file naming it with its comma finds: taken
    // in again, the file does not make a second waypoint.
    writeFile(path("again.csv"), QString::fromUtf8("\"Comma, Point\",11\u00b000'00.000\"N,020\u00b000'00.000\"E\n").toUtf8());
    ASSERT_TRUE(waypoints->csvImportWaypoints(path("again.csv"), &controller));
    // Still three: the import moved the stored waypoint from latitude 10 to 11.
    ASSERT_EQ(waypoints->count(), 3);
    EXPECT_EQ(named("Comma, Point")->positionOnGPS(), QPointF(20, 11));
}

// gpsbabel turns one trip into GPX and KML, and both must give back the waypoints that our own
// reading of the source gives.
TEST_F(Formats, WeReadGpsbabelsGpxAndKmlOfTheSameTrip)
{
    const QString source = test::dataPath("gpx/sand_point1.gpx");
    const ProcessResult gpx = Process::run("gpsbabel", {"-i", "gpx", "-f", source, "-o", "gpx", "-F", path("b.gpx")});
    if (peerMissing(gpx, "gpsbabel"))
        GTEST_SKIP() << "gpsbabel missing";
    ASSERT_TRUE(gpx.ok());
    const ProcessResult kml =
        Process::run("gpsbabel", {"-i", "gpx", "-f", source, "-o", "kml,points=0,line_width=2", "-F", path("b.kml")});
    ASSERT_TRUE(kml.ok());

    ASSERT_TRUE(waypoints->gpxImport(source, QColor(), &controller));
    // This copy of the array shares ownership of the markers, so they stay alive when clear()
    // empties the list.
    const auto original = waypoints->chartMarkerArray();
    std::vector<QPointF> originalTrack;
    for (const auto& m : tracks->chartMarkerArray())
        originalTrack.push_back(m->positionOnGPS());
    // Fixed counts, so that a source read as empty cannot let the loops below pass without
    // comparing anything.
    ASSERT_EQ(original.size(), 8u);
    ASSERT_EQ(originalTrack.size(), 58u);

    for (const char* file : {"b.gpx", "b.kml"}) {
        clear();
        const bool ok = QString(file).endsWith("gpx") ? waypoints->gpxImport(path(file), QColor(), &controller)
                                                      : waypoints->kmlImport(path(file), &controller);
        ASSERT_TRUE(ok) << file << waypoints->importError().toStdString();
        for (const auto& m : original) {
            auto w = waypoints->waypointFromName(m->name());
            ASSERT_TRUE(w) << file << " " << m->name().toStdString();
            // gpsbabel writes KML coordinates with fewer digits than the source has.
            EXPECT_NEAR(w->longitude(), m->longitude(), 1e-5) << file;
            EXPECT_NEAR(w->latitude(), m->latitude(), 1e-5) << file;
        }
    }
    // gpsbabel's GPX keeps the track: the same points at the same times.
    clear();
    // Read without a delegate, since only the track is compared now.
    ASSERT_TRUE(tracks->gpxImport(path("b.gpx"), Qt::black, nullptr));
    ASSERT_EQ(tracks->count(), 58);
    for (qsizetype i = 0; i < 58; ++i)
        EXPECT_EQ(tracks->track(i)->positionOnGPS(), originalTrack[std::size_t(i)]) << i;
}

TEST_F(Formats, NavdataConvertExitsZeroOnlyForAWholeInput)
{
    // The tool is a program of its own and may not have been built; the test is then skipped, not
    // failed.
    const QString tool = test::binaryPath("tools/navdata-convert");
    if (!QFileInfo::exists(tool))
        GTEST_SKIP() << "navdata-convert not built";
    const ProcessResult good = Process::run(tool, {test::dataPath("gpx/sand_point1.gpx"), path("out.gpx")});
    ASSERT_TRUE(good.ok()) << good.errorOutput.toStdString();
    const QByteArray out = readAll(path("out.gpx"));
    EXPECT_EQ(out.count("<wpt "), 8);
    EXPECT_EQ(out.count("<trkpt "), 58);

    writeFile(path("cut.gpx"), "<gpx><wpt lat=\"1\" lon=\"1\"><name>A</name></wpt><wpt");
    const ProcessResult cut = Process::run(tool, {path("cut.gpx"), path("out2.gpx")});
    // For a file that breaks off, the tool must exit with 1, name the input in its message and
    // write no output, although one waypoint could have been read.
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_TRUE(cut.errorOutput.contains(path("cut.gpx").toUtf8())) << cut.errorOutput.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("out2.gpx")));

    // Read, but not whole: a track the reader does not take (a <gx:Track>) beside one it does.
    writeFile(path("gx.kml"),
              "<?xml version=\"1.0\"?>\n<kml xmlns:gx=\"http://www.google.com/kml/ext/2.2\"><Document>\n"
              "<Placemark><name>Wake</name><LineString><coordinates>1,50 1.1,50.1</coordinates></LineString></Placemark>\n"
              "<Placemark><gx:Track><when>2020-01-01T00:00:00Z</when><gx:coord>1 50 0</gx:coord></gx:Track></Placemark>\n"
              "</Document></kml>\n");
    const ProcessResult partly = Process::run(tool, {path("gx.kml"), path("out4.gpx")});
    EXPECT_EQ(partly.exitCode, 1) << partly.errorOutput.toStdString();
    // The track that is not taken stands on the fourth line of the file, and the message must give
    // both the line and the element's name.
    EXPECT_TRUE(partly.errorOutput.contains("line 4") && partly.errorOutput.contains("gx:Track"))
        << partly.errorOutput.toStdString();
    // The first track could be read, but a part of the input is not written as if it were the
    // whole.
    EXPECT_FALSE(QFileInfo::exists(path("out4.gpx")));

    writeFile(path("w.csv"), "A,47.500000N,122.250000W,d\n");
    // The tool runs as another process and does not see the units set in this one, so the position
    // format is given as an option. The W in the file becomes the minus sign of the longitude.
    const ProcessResult csv = Process::run(tool, {"--position-format", "2", path("w.csv"), path("out3.gpx")});
    ASSERT_TRUE(csv.ok()) << csv.errorOutput.toStdString();
    EXPECT_TRUE(readAll(path("out3.gpx")).contains("<wpt lat=\"47.500000\" lon=\"-122.250000\">"));
}

} // namespace formats_test
