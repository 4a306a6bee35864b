// What the import windows say after an import, as the user meets it: the Import item of the
// waypoints, routes and tracks windows run on a file, and the one message box each shows read
// back (its text, the details under it, its icon). Then a list file that cannot be read, at
// start and when chosen from the Tracks menu: told once, with the file and why, kept aside.

#include "core/OldSettings.h"
#include "core/UnitsModel.h"
#include "navdata/GroupsModel.h"
#include "navdata/RouteController.h"
#include "navdata/RoutesModel.h"
#include "navdata/TrackController.h"
#include "navdata/TracksModel.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointsModel.h"
#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "support/ScopedUnits.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTableView>
#include <QTreeView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace marlix::import_messages_test {
namespace {

// Looks up the translation under the key, so that expected headlines follow the string table
// instead of repeating its wording.
QString text(const char* key) { return Bundle::localizedString(QString::fromLatin1(key)); }

// Every message box shown while it lives, in order, each read and closed: window-modal sheets
// through the test main's answerer, free windows (no window asked) found among the windows.
class MessageBoxes {
public:
    // Values copied out of a box before it is closed, so they can be checked after the box itself
    // is gone.
    struct Shown {
        QString text;
        QString informative;
        QMessageBox::Icon icon;
    };

    // Starts collecting at once, so an instance has to exist before the action that may open a
    // box.
    MessageBoxes() : answerer_([this](QWidget* w) { take(w); }) {}

    // Waits until `n` boxes were shown.
    bool reach(std::size_t n)
    {
        // Free windows are looked for again on each pass, as they may open late. The test is "at
        // least n", so a surplus box ends the wait too; callers compare the exact count
        // afterwards.
        return test::spinUntil([&] {
            look();
            return shown.size() >= n;
        });
    }
    // Takes the free boxes open now.
    void look()
    {
        // topLevelWidgets returns a list by value, so closing a box in take does not disturb the
        // loop.
        for (QWidget* w : QApplication::topLevelWidgets())
            take(w);
    }

    std::vector<Shown> shown;

private:
    void take(QWidget* w)
    {
        // Called for all kinds of widgets, from the answerer and from look; anything but a visible
        // message box is passed over. A box already closed is hidden, so meeting it again does not
        // record it twice.
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible())
            return;
        // Read first, closed after: done hides the box and ends its modal state.
        shown.push_back({box->text(), box->informativeText(), box->icon()});
        box->done(0);
    }

    // Declared after `shown`, so it is destroyed first: its callback writes to that vector and
    // must not outlive it.
    test::ModalAnswerer answerer_;
};

// Returns void because ASSERT_TRUE needs that. A failed open leaves this helper only; the caller
// goes on, with the test marked as failed.
void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The lists as the other suites expect them: empty.
void clearLists()
{
    // The first route is removed until none is left, since the ones behind it move up.
    RoutesModel* routes = RoutesModel::routes();
    while (routes->count() > 0)
        routes->remove(0);
    WaypointsModel* list = WaypointsModel::waypoints();
    // The qualified name calls the base class's removeAll directly, without virtual dispatch; the
    // same is done for the tracks below.
    list->ChartMarkersModel::removeAll();
    while (list->groups()->count() > 1)
        list->groups()->remove(1);
    // Takes away a match text left by an earlier test.
    list->setMatch(QString());
    TracksModel::tracks()->ChartMarkersModel::removeAll();
}

// One import through a window's Import item and what it said.
struct Case {
    const char* what;
    // Selects which controller's Import item importFrom triggers.
    enum Window { waypoints, routes, tracks } window;
    const char* file;   // its name: the extension chooses the reader
    QByteArray bytes;
    const char* headline; // the text starts with it (a key's translation, %1 the file's name)
    QMessageBox::Icon icon;
    std::vector<const char*> details; // each in the text or the details under it
};

const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// Expected counts are of distinct waypoints. In good.gpx the route's point A is the listed A and B
// is new, so the report says 2. In twice.gpx two waypoints named A, one with blanks around it,
// become one and B is the other. The details quote English wording, so changing a translation
// means changing them too.
std::vector<Case> cases()
{
    const QByteArray kml22 = "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n";
    return {
        {"an empty GPX file says nothing was found, no warning", Case::waypoints, "empty.gpx",
         kHeader + "<gpx version=\"1.1\" creator=\"x\">\n</gpx>\n", "NSImportNothingFound",
         QMessageBox::Information, {}},
        {"a GPX file of no bytes (read as CSV) likewise", Case::waypoints, "zero.gpx", "", "NSImportNothingFound",
         QMessageBox::Information, {}},
        {"a whole GPX file: the counts, no warning", Case::waypoints, "good.gpx",
         kHeader + "<gpx version=\"1.1\" creator=\"x\">\n"
                   "<wpt lat=\"47.1\" lon=\"-122.1\"><name>A</name></wpt>\n"
                   "<rte><name>R</name><rtept lat=\"47.2\" lon=\"-122.2\"><name>B</name></rtept>\n"
                   "<rtept lat=\"47.1\" lon=\"-122.1\"><name>A</name></rtept></rte>\n"
                   "<trk><trkseg><trkpt lat=\"47.3\" lon=\"-122.3\"/><trkpt lat=\"47.4\" lon=\"-122.4\"/></trkseg></trk>\n"
                   "</gpx>\n",
         "NSImportComplete", QMessageBox::Information, {"good.gpx — waypoints: 2, routes: 1, track points: 2."}},
        {"waypoints of one name in a GPX file merge, and the report names them (route points do not)",
         Case::waypoints, "twice.gpx",
         kHeader + "<gpx version=\"1.1\" creator=\"x\">\n"
                   "<wpt lat=\"47.1\" lon=\"-122.1\"><name>A</name></wpt>\n"
                   "<wpt lat=\"47.2\" lon=\"-122.2\"><name>B</name></wpt>\n"
                   "<wpt lat=\"47.10035\" lon=\"-122.1\"><name> A </name></wpt>\n"
                   "<rte><name>R</name><rtept lat=\"47.2\" lon=\"-122.2\"><name>B</name></rtept></rte>\n"
                   "</gpx>\n",
         "NSImportComplete", QMessageBox::Information,
         {"twice.gpx — waypoints: 2, routes: 1", "taken in as one (the last position kept): “A”."}},
        {"placemarks of one name in a KML file merge, said as a GPX file's", Case::waypoints, "twice.kml",
         kHeader + "<kml><Document>\n"
                   "<Placemark><name>P</name><Point><coordinates>-122.1,47.1</coordinates></Point></Placemark>\n"
                   "<Placemark><name>P</name><Point><coordinates>-122.2,47.2</coordinates></Point></Placemark>\n"
                   "</Document></kml>\n",
         "NSImportComplete", QMessageBox::Information,
         {"twice.kml — waypoints: 1", "taken in as one (the last position kept): “P”."}},
        {"lines of one name in a CSV waypoint file likewise, the name holding a comma", Case::waypoints, "twice.csv",
         "\"Dock, east\",47.500000N,122.300000W\nB,47.600000N,122.400000W\n\"Dock, east\",47.510000N,122.300000W\n",
         "NSImportComplete", QMessageBox::Information,
         {"twice.csv — waypoints: 2", "taken in as one (the last position kept): “Dock, east”."}},
        {"a GPX file with bad elements names each, with a warning", Case::waypoints, "bad.gpx",
         kHeader + "<gpx version=\"1.1\" creator=\"x\">\n"
                   "<wpt lon=\"-122.1\"><name>NoLatitude</name></wpt>\n"
                   "<wpt lat=\"95\" lon=\"-122.1\"><name>TooFarNorth</name></wpt>\n"
                   "<wpt lat=\"47.1\" lon=\"-122.1\"><name>Good</name></wpt>\n"
                   "<trk><trkseg>\n"
                   "<trkpt lat=\"47.3\" lon=\"east\"/>\n"
                   "<trkpt lat=\"47.4\" lon=\"-122.4\"/>\n"
                   "</trkseg></trk></gpx>\n",
         "NSImportIncomplete", QMessageBox::Warning,
         {"waypoints: 1, routes: 0, track points: 1.", "line 3: a <wpt> without", "line 4: a <wpt> without",
          "line 7: a <trkpt> without"}},
        {"KML 2.2 timed tracks (Tracks ▸ Import Tracks…) are named as not read", Case::tracks, "timed.kml",
         kHeader + kml22 + "<Document>\n"
                           "<Placemark><name>Morning</name>\n"
                           "<gx:Track><when>2020-05-01T10:00:00Z</when><gx:coord>-122.1 47.1 0</gx:coord></gx:Track>\n"
                           "</Placemark>\n"
                           "<Placemark><name>Evening</name>\n"
                           "<Track><when>2020-05-01T18:00:00Z</when><coord>-122.2 47.2 0</coord></Track>\n"
                           "</Placemark>\n"
                           "</Document></kml>\n",
         "NSImportIncomplete", QMessageBox::Warning,
         {"track points: 0.", "line 5: a track written as <gx:Track>", "line 8: a track written as <Track>",
          "<LineString>"}},
        {"a KML line string beside a gx:Track: its points come in, the other is named", Case::tracks, "mixed.kml",
         kHeader + kml22 + "<Document>\n"
                           "<Placemark><LineString><coordinates>-122.1,47.1,0 -122.2,47.2,0</coordinates></LineString></Placemark>\n"
                           "<Placemark><gx:Track><when>2020-05-01T10:00:00Z</when></gx:Track></Placemark>\n"
                           "</Document></kml>\n",
         "NSImportIncomplete", QMessageBox::Warning, {"track points: 2.", "line 5: a track written as <gx:Track>"}},
        {"a GPX file's waypoints through the tracks window are left out, said without a warning", Case::tracks,
         "points.gpx",
         kHeader + "<gpx version=\"1.1\" creator=\"x\">\n"
                   "<wpt lat=\"47.1\" lon=\"-122.1\"><name>A</name></wpt>\n"
                   "<trk><trkseg><trkpt lat=\"47.3\" lon=\"-122.3\"/></trkseg></trk>\n"
                   "</gpx>\n",
         "NSImportComplete", QMessageBox::Information, {"track points: 1.", "Left out: 1 waypoints"}},
        {"a CSV waypoint file with a header line: one message naming the line and why", Case::waypoints,
         "header.csv", "Name,Latitude,Longitude,Description\nA,47.500000N,122.300000W,first\n", "NSImportIncomplete",
         QMessageBox::Warning,
         {"line 1 “Name,Latitude,Longitude,Description” was not read: “Latitude”: ",
          "Type the latitude as decimal degrees", "The lines after it were not read.", "waypoints: 0"}},
        {"a CSV waypoint file with a bad line: the lines before it came in", Case::waypoints, "badline.csv",
         "A,47.500000N,122.300000W\nB,47.600000N\nC,47.700000N,122.500000W\n", "NSImportIncomplete",
         QMessageBox::Warning,
         {"line 2 “B,47.600000N” was not read: a name, a latitude and a longitude are needed", "waypoints: 1"}},
        {"a CSV route file with a bad longitude: one message, no alert before it", Case::routes, "route.csv",
         "A,47.500000N,122.300000W\nB,47.600000N,east\n", "NSImportIncomplete", QMessageBox::Warning,
         {"line 2 “B,47.600000N,east” was not read: “east”: Type the longitude", "routes: 1"}},
        {"a CSV track file with a header line: the header is no record", Case::tracks, "track.csv",
         "Date,Latitude,Longitude,COG,SOG,Heading,STW,Depth,AWA,AWS,Note\n"
         "2010-05-01 10:00:00 +0000,47.500000,-122.300000,,,,,,,,\n"
         "2010-05-01 10:01:00 +0000,47.510000,-122.310000,,,,,,,,\n",
         "NSImportComplete", QMessageBox::Information, {"track points: 2."}},
        {"a CSV track file's lines without a date or a position are named", Case::tracks, "gaps.csv",
         "2010-05-01 10:00:00 +0000,47.500000,-122.300000\n"
         "yesterday,47.510000,-122.310000\n"
         "2010-05-01 10:02:00 +0000,95.000000,-122.310000\n",
         "NSImportIncomplete", QMessageBox::Warning,
         {"track points: 1.", "line 2: no date", "line 3: no latitude and longitude"}},
    };
}

// Runs real controllers over the shared lists, with only the file panels and the chart window
// replaced by functions. As the lists outlive a test, both SetUp and TearDown empty them.
class ImportMessages : public ::testing::Test {
protected:
    // The waypoint controller is made first because the route controller is handed a plain pointer
    // to it. Reading is finished last, after the track controller is awake, so a test does not
    // start with a read still under way.
    void SetUp() override
    {
        clearLists();
        // Position format 2: decimal degrees with the hemisphere letter.
        UnitsModel::units()->setPositionFormatUnits(2);
        waypoints = std::make_unique<WaypointController>(nullptr, WaypointsModel::waypoints());
        // Stands in for the chart window: no window, a condition that holds, and a fixed point
        // with the longitude first, near the positions in the test files.
        waypoints->setChartWindow(WaypointController::ChartWindow{nullptr, [] { return true; }, [] {
                                                                       return QPointF(-122.5, 47.5);
                                                                   }});
        waypoints->awakeFromNib();
        routes = std::make_unique<RouteController>();
        routes->setWaypointController(waypoints.get());
        routes->awakeFromNib();
        tracks = std::make_unique<TrackController>(TracksModel::tracks());
        tracks->awakeFromNib();
        TracksModel::tracks()->finishReading();
    }
    // Undoes SetUp in reverse: the route controller goes before the waypoint controller it points
    // to. Saves are finished before the tracks file is deleted, so that one still running does not
    // write it again.
    void TearDown() override
    {
        tracks.reset();
        routes.reset();
        waypoints.reset();
        TracksModel::tracks()->finishSaves();
        clearLists();
        QFile::remove(Paths::libraryDir() + QStringLiteral("/Preferences/MarlixTracks.plist"));
    }

    // Runs the window's Import item on `path`.
    void importFrom(Case::Window window, const QString& path)
    {
        // The panel's answer is set before the item is triggered, because the import asks for its
        // file as part of the action.
        switch (window) {
        case Case::waypoints:
            answerOpen(*waypoints, path)->waypointsImportMenuItem()->trigger();
            break;
        case Case::routes:
            answerOpen(*routes, path)->routesImportMenuItem()->trigger();
            break;
        case Case::tracks:
            answerOpen(*tracks, path)->trackImportMenuItem()->trigger();
            break;
        }
    }
    // The window's open panel chooses `path`.
    template <class Controller>
    static Controller* answerOpen(Controller& window, const QString& path)
    {
        // A fresh set of panels with just `open` filled in replaces the window's whole set.
        // `typename` is needed because Panels depends on the template parameter.
        typename Controller::Panels panels;
        // The path is captured by value: the window keeps this function after answerOpen has
        // returned.
        panels.open = [path](const QString&, const QString&) { return path; };
        window.setPanels(panels);
        // Returned so that the caller can set the answer and trigger the item in one expression.
        return &window;
    }

    // Made with the fixture, before SetUp changes the position format, and destroyed after
    // TearDown, so it spans the change.
    const test::ScopedUnits keepUnits;
    QTemporaryDir dir;
    std::unique_ptr<WaypointController> waypoints;
    std::unique_ptr<RouteController> routes;
    std::unique_ptr<TrackController> tracks;
};

TEST_F(ImportMessages, EachImportSaysOnceWhatCameInAndWhatWasRefused)
{
    // Each case starts from empty lists, as the reported counts would otherwise depend on what the
    // case before it had brought in.
    for (const Case& k : cases()) {
        SCOPED_TRACE(k.what);
        clearLists();
        const QString path = dir.filePath(QLatin1String(k.file));
        write(path, k.bytes);
        // New for each case and made before the import, so the count starts at zero and a sheet is
        // answered as it opens.
        MessageBoxes boxes;
        importFrom(k.window, path);
        // Fatal on purpose: the lines below use front(), which needs at least one box.
        ASSERT_TRUE(boxes.reach(1));
        // Whatever the import had to say came in this one box: nothing before it.
        ASSERT_EQ(boxes.shown.size(), 1u) << boxes.shown.front().text.toStdString();
        const MessageBoxes::Shown& shown = boxes.shown.front();
        // Text and details are joined, so a case need not say which of the two holds a phrase.
        const QString all = shown.text + QLatin1Char('\n') + shown.informative;
        QString headline = text(k.headline);
        // Not each headline has a place for the file's name, and QString::arg prints a warning
        // when there is none to fill.
        if (headline.contains(QLatin1String("%1")))
            headline = headline.arg(QLatin1String(k.file));
        // Only the beginning is compared, as counts and other remarks may follow the headline in
        // the same text.
        EXPECT_TRUE(shown.text.startsWith(headline)) << all.toStdString();
        EXPECT_EQ(shown.icon, k.icon) << all.toStdString();
        // Read as UTF-8 because the phrases hold dashes and curly quotes outside ASCII.
        for (const char* d : k.details)
            EXPECT_TRUE(all.contains(QString::fromUtf8(d))) << d << "\nin\n" << all.toStdString();
    }
}

// A file with a route and a track taken in through Waypoints ▸ Import: the route is in the
// routes window's outline and the track in the tracks window's table at once, with no other
// import; the same file again doubles neither, and says once what it left out. Its track,
// exported, keeps its times in order.
TEST_F(ImportMessages, RoutesAndTracksOfAnImportAreListedAtOnceAndNotDoubledByASecondImport)
{
    struct File {
        const char* name;
        QByteArray bytes;
        int trackPoints;
    };
    // Both files hold one route named Passage, so one expected message serves both; just the
    // number of track points differs, 3 and 2.
    const File files[] = {
        {"trip.gpx",
         kHeader + "<gpx version=\"1.1\" creator=\"x\">\n"
                   "<wpt lat=\"47.1\" lon=\"-122.1\"><name>A</name></wpt>\n"
                   "<rte><name>Passage</name><rtept lat=\"47.2\" lon=\"-122.2\"><name>B</name></rtept>\n"
                   "<rtept lat=\"47.1\" lon=\"-122.1\"><name>A</name></rtept></rte>\n"
                   "<trk><name>Log</name><trkseg>\n"
                   "<trkpt lat=\"47.3\" lon=\"-122.3\"><time>2020-05-01T10:00:00Z</time></trkpt>\n"
                   "<trkpt lat=\"47.4\" lon=\"-122.4\"><time>2020-05-01T10:01:00Z</time></trkpt>\n"
                   "<trkpt lat=\"47.5\" lon=\"-122.5\"><time>2020-05-01T10:02:00Z</time></trkpt>\n"
                   "</trkseg></trk></gpx>\n",
         3},
        // KML: the line before any point is a track (no times), the one after the points a route
        // through them.
        {"trip.kml",
         kHeader + "<kml><Document>\n"
                   "<Placemark><LineString><coordinates>-122.3,47.3,0 -122.4,47.4,0</coordinates></LineString></Placemark>\n"
                   "<Placemark><name>A</name><Point><coordinates>-122.1,47.1,0</coordinates></Point></Placemark>\n"
                   "<Placemark><name>B</name><Point><coordinates>-122.2,47.2,0</coordinates></Point></Placemark>\n"
                   "<Placemark><name>Passage</name><LineString><coordinates>-122.1,47.1,0\n-122.2,47.2,0</coordinates>"
                   "</LineString></Placemark>\n"
                   "</Document></kml>\n",
         2},
    };
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        // Cleared once per file and not per round: the second import has to meet what the first
        // one left.
        clearLists();
        RoutesModel* routeList = RoutesModel::routes();
        const QString path = dir.filePath(QLatin1String(f.name));
        write(path, f.bytes);
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round == 1 ? "first import" : "second import");
            // A new collector per round, so front() is this round's box and not the first
            // import's.
            MessageBoxes boxes;
            importFrom(Case::waypoints, path);
            ASSERT_TRUE(boxes.reach(1));
            const QString all = boxes.shown.front().text + QLatin1Char('\n') + boxes.shown.front().informative;
            // Listed at once: the routes window's outline and the tracks window's table.
            EXPECT_EQ(routeList->count(), 1);
            EXPECT_EQ(routeList->countMatch(), 1);
            // The lists and the views' own models are both counted. A list that had grown without
            // telling its window would pass the first check and fail this one.
            EXPECT_EQ(routes->routeOutlineView()->model()->rowCount(), 1);
            EXPECT_EQ(TracksModel::tracks()->count(), f.trackPoints);
            EXPECT_EQ(tracks->trackTableView()->model()->rowCount(), f.trackPoints);
            if (round == 1) {
                // The message has a place to be filled in, so its first ten characters serve to
                // recognise it, whatever was put there.
                EXPECT_FALSE(all.contains(text("NSImportAlreadyListed").left(10))) << all.toStdString();
                continue;
            }
            // Built from the inside out: the route's text takes its name, the track's text its
            // number of points, and the two, joined by a comma in that order, fill the outer
            // message. For trip.gpx the track part carries 3, for trip.kml 2.
            const QString listed = text("NSImportAlreadyListed")
                                       .arg(text("NSImportRouteListed").arg(QStringLiteral("Passage")) + QStringLiteral(", ") +
                                            text("NSImportTrackListed").arg(f.trackPoints));
            // Route and track are named in one sentence; a message for each would give a count of
            // 2.
            EXPECT_EQ(all.count(text("NSImportAlreadyListed").left(10)), 1) << all.toStdString();
            EXPECT_TRUE(all.contains(listed)) << all.toStdString();
            // Items left out do not count as taken in. The waypoints' count is not looked at here.
            EXPECT_TRUE(all.contains(QStringLiteral("routes: 0, track points: 0."))) << all.toStdString();
            // Leaving out what is already listed is no failure, so the icon stays the plain one.
            EXPECT_EQ(boxes.shown.front().icon, QMessageBox::Information);
        }
        // The exported track's times never go backwards.
        ASSERT_TRUE(TracksModel::tracks()->gpxExportTracks(dir.filePath(QStringLiteral("out.gpx"))));
        QFile out(dir.filePath(QStringLiteral("out.gpx")));
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        const QString gpx = QString::fromUtf8(out.readAll());
        // Starts null, which sorts before any text, so the first time passes. The times are
        // compared as text, which agrees with time order as long as they share one form: 10:00:00Z
        // comes before 10:01:00Z.
        QString last;
        int times = 0;
        for (auto m = QRegularExpression(QStringLiteral("<time>([^<]+)</time>")).globalMatch(gpx); m.hasNext(); ++times) {
            const QString t = m.next().captured(1);
            // Equal neighbours are allowed; only a step back fails.
            EXPECT_GE(t, last) << gpx.toStdString();
            last = t;
        }
        // At least one time per point, also for trip.kml, whose points came without times. It also
        // shows that the loop above had something to compare.
        EXPECT_GE(times, f.trackPoints);
    }
}

// A track file the start reads, or the Tracks menu's Track File… chooses for an empty list, that
// holds no property list: the user is told once, with the file and the reason, and the file is
// kept aside; the list starts empty. A second read of it in the same run says nothing more.
TEST_F(ImportMessages, AnUnreadableListFileIsToldOnceWithTheFileAndWhy)
{
    struct Read {
        const char* what;
        bool atStart;
    };
    // The same damaged content goes through both ways of reading, and the checks after the rounds
    // are the same for both.
    for (const Read r : {Read{"read at start", true}, Read{"chosen from the Tracks menu", false}}) {
        SCOPED_TRACE(r.what);
        // SetUp's controller is let go first, since each round makes its own over the same shared
        // list.
        tracks.reset();
        TracksModel::tracks()->finishSaves();
        clearLists();
        // A separate name for each way, so the file put aside by the first cannot satisfy the
        // check made for the second.
        const QString damaged = dir.filePath(QStringLiteral("%1.plist").arg(r.atStart ? "start" : "chosen"));
        // Cut off inside the second <dict>: it begins like a property list, but its elements are
        // never closed.
        write(damaged, "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>1</key><dict>");
        // Kept across both rounds, so a box from the second read would add to the same count.
        MessageBoxes boxes;
        for (int round = 0; round < 2; ++round) {
            // Stored before the controller is made, because its start is what reads this path.
            if (r.atStart)
                OldSettings::setItem(QStringLiteral("trackPath"), damaged);
            tracks = std::make_unique<TrackController>(TracksModel::tracks());
            tracks->awakeFromNib();
            TracksModel::tracks()->finishReading();
            if (!r.atStart) {
                TrackController::Panels panels;
                // The Track File item asks through the save panel, although here the file it names
                // already exists and is read.
                panels.save = [damaged](const QString&, const QString&, const QString&, const QString&, const QString&) {
                    return damaged;
                };
                tracks->setPanels(panels);
                tracks->trackPropertyListMenuItem()->trigger();
                // The path is taken over some time after the item is triggered; waiting for it
                // makes sure that finishReading below has the chosen file's read to finish.
                ASSERT_TRUE(test::spinUntil([&] { return tracks->trackPath() == damaged; }));
                TracksModel::tracks()->finishReading();
            }
            // Removed in each round, so that the next controller does not find the damaged file by
            // itself when it starts.
            OldSettings::removeItem(QStringLiteral("trackPath"));
            // The read was taken in: a box it opened is open now.
            if (round == 0) {
                // Waited for in the first round only: in the second the count is already 1 and the
                // wait would end at once, proving nothing.
                ASSERT_TRUE(boxes.reach(1));
            }
            // Ends this round's controller, so the second read comes from a new one within the
            // same run.
            tracks.reset();
        }
        // Collects a free box the second round may have left open, so that the exact count below
        // covers both reads.
        boxes.look();
        ASSERT_EQ(boxes.shown.size(), 1u);
        const MessageBoxes::Shown& shown = boxes.shown.front();
        EXPECT_EQ(shown.text, text("NSListFileUnreadable").arg(damaged));
        EXPECT_EQ(shown.icon, QMessageBox::Warning);
        // The details have to name the file set aside, which is the damaged file's name with
        // .unreadable added: start.plist.unreadable in the first case.
        EXPECT_TRUE(shown.informative.contains(QFileInfo(damaged).fileName() + QStringLiteral(".unreadable")))
            << shown.informative.toStdString();
        EXPECT_TRUE(QFileInfo::exists(damaged + QStringLiteral(".unreadable")));
        EXPECT_EQ(TracksModel::tracks()->count(), 0);
    }
}

} // namespace
} // namespace marlix::import_messages_test
