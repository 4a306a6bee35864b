// The route list: names and unique names, adding and removing with their change marks and
// redraws, removing a deleted waypoint's references, the search, and the routes file (read back
// by Python's plistlib, loaded sorted whatever its top-level keys, a damaged file kept aside,
// an unwritable folder).

#include "ListFileNotices.h"
#include "navdata/Route.h"
#include "navdata/RouteTestSupport.h"
#include "navdata/RoutesModel.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "platform/Process.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace routes_model_test {

using namespace marlix;
using namespace marlix::test;

namespace {

// Collects the names in list order, repeats included, so one comparison checks content, order and
// duplicates of a route list together.
QStringList names(const RoutesModel::Routes& routes)
{
    QStringList out;
    for (const auto& r : routes)
        out << r->name();
    return out;
}

// Members are built in the order they are declared: the waypoint list must come before the route
// list, which takes its address, and before a, b and c, which are added to it.
struct RoutesModelTest : ::testing::Test {
    QTemporaryDir dir;
    WaypointsModel waypoints;
    RoutesModel routes{&waypoints};
    std::shared_ptr<Waypoint> a = addWaypoint(waypoints, QStringLiteral("Alpha Buoy"), 1, 50);
    std::shared_ptr<Waypoint> b = addWaypoint(waypoints, QStringLiteral("Bell"), 1.5, 50.5);
    std::shared_ptr<Waypoint> c = addWaypoint(waypoints, QStringLiteral("Cardinal"), 2, 51);

    QString path(const QString& name) const { return dir.filePath(name); }

    // Builds a route that is in no list yet. Each entry gets its own reference, so {a, b, a, a}
    // gives four references to two waypoints.
    std::shared_ptr<Route> make(const QString& name, std::initializer_list<std::shared_ptr<Waypoint>> ws)
    {
        auto r = Route::route();
        r->setName(name);
        for (const auto& w : ws)
            r->addWaypointReference(WaypointReference::withWaypoint(w));
        return r;
    }
    // The name and references are set before the route enters the list, so the redraw that adding
    // causes already sees them. The caller shares the route with the list and can watch what the
    // model later does to it.
    std::shared_ptr<Route> add(const QString& name, std::initializer_list<std::shared_ptr<Waypoint>> ws)
    {
        auto r = make(name, ws);
        routes.add(r);
        return r;
    }
    // ASSERT macros need a function returning void, and they leave only this helper: after a
    // failure here the calling test still runs on. The file closes when the helper returns, so its
    // bytes are on disk before a load.
    void writeFile(const QString& file, const QVariant& root)
    {
        QByteArray xml;
        QString error;
        ASSERT_TRUE(PropertyList::toXml(root, xml, &error)) << error.toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }
};

} // namespace

TEST_F(RoutesModelTest, NamesAreFoundTrimmedAndUniqueNamesFillTheFirstGap)
{
    add(QStringLiteral("RT0001"), {});
    add(QStringLiteral("RT0003"), {});
    // With two routes in the list, counting alone would give RT0003, which is taken. The search
    // for a free number finds the gap at 2.
    EXPECT_EQ(routes.uniqueName(), QStringLiteral("RT0002"));
    auto fresh = Route::route();
    routes.setUniqueName(*fresh);
    EXPECT_EQ(fresh->name(), QStringLiteral("RT0002"));
    // Blanks around the name are dropped, tabs as well, but letter case counts, as the next check
    // shows.
    EXPECT_EQ(routes.routeFromName(QStringLiteral(" \tRT0003 ")), routes.route(1));
    EXPECT_EQ(routes.routeFromName(QStringLiteral("rt0003")), nullptr);
    // The list still holds two routes, because naming a fresh route does not add it. An index past
    // either end answers null.
    EXPECT_EQ(routes.route(2), nullptr);
    EXPECT_EQ(routes.route(-1), nullptr);
}

TEST_F(RoutesModelTest, ChangesMarkTheListAndRedrawTheRouteBeforeItGoes)
{
    RecordingRouteView view;
    QWidget window;
    routes.setView(&view);
    routes.setParentWindow(&window);
    auto harbour = add(QStringLiteral("Harbour"), {a, b});
    EXPECT_TRUE(routes.changed());
    EXPECT_TRUE(window.isWindowModified());
    // Each redraw leaves two records: a reset, then the route's name followed by the changed
    // waypoint's name, or a dash when none was given.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"reset", "route Harbour -"}));
    EXPECT_EQ(routes.countMatch(), 0); // add leaves the search alone

    // No route given: the selected one is redrawn.
    view.calls.clear();
    routes.setSelectedRoute(harbour);
    routes.setChanged(nullptr, b.get());
    EXPECT_EQ(view.calls, (std::vector<std::string>{"reset", "route Harbour Bell"}));

    add(QStringLiteral("Other"), {c});
    // An empty search matches every route. It has to be run here because removeMatch counts in the
    // search result, which adding did not fill.
    routes.setMatch(QString());
    ASSERT_EQ(routes.countMatch(), 2);
    view.calls.clear();
    int reloads = 0;
    QObject::connect(&routes, &RoutesModel::dataReloaded, [&] { ++reloads; });
    // Position 0 of the search result is Harbour. It is redrawn under its own name, leaves both
    // the full list and the search result, and causes a single reload.
    routes.removeMatch(0);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"reset", "route Harbour -"}));
    EXPECT_EQ(names(routes.routeArray()), QStringList{QStringLiteral("Other")});
    EXPECT_EQ(names(routes.matchArray()), QStringList{QStringLiteral("Other")});
    EXPECT_EQ(reloads, 1);
    // One route is left, so 5 lies past the end of both lists and neither call does anything. Then
    // remove(0) takes Other out of the search result too.
    routes.removeMatch(5);
    routes.remove(5);
    routes.remove(0);
    EXPECT_EQ(routes.count(), 0);
    EXPECT_EQ(routes.countMatch(), 0); // a removed route does not stay on view
    // The view is a local and is destroyed before the fixture's model, so the model has to drop
    // its pointer first.
    routes.setView(nullptr);
}

TEST_F(RoutesModelTest, RemovingAWaypointEmptiesRoutesButKeepsThemAndMarksNothing)
{
    // The last two references both name Alpha Buoy: a loop that steps on after erasing one would
    // skip its neighbour and leave two references, not one.
    auto loop = add(QStringLiteral("Loop"), {a, b, a, a});
    auto only = add(QStringLiteral("Only"), {a});
    auto other = add(QStringLiteral("Other"), {c});
    // The first function says whether the folder can be written, the second does the writing. Both
    // say yes without touching the disk, so the save succeeds and clears the change mark set by
    // the adds.
    routes.setFileAccess({[](const QString&) { return true; },
                          [](const QString&, const QVariant&, SaveFailure*) { return true; }});
    ASSERT_TRUE(routes.save(path(QStringLiteral("r.plist"))));
    EXPECT_TRUE(routes.hasWaypoint(a.get()));
    // The answer tells whether any reference was removed, so the same call at the end of the test
    // gives false.
    EXPECT_TRUE(routes.removeWaypoint(a.get()));
    EXPECT_FALSE(routes.hasWaypoint(a.get()));
    EXPECT_EQ(loop->count(), 1u);
    EXPECT_EQ(loop->waypointReference(0)->waypoint(), b);
    EXPECT_EQ(only->count(), 0u);
    EXPECT_EQ(routes.count(), 3);
    EXPECT_EQ(other->count(), 1u);
    EXPECT_FALSE(routes.changed());
    EXPECT_FALSE(routes.removeWaypoint(a.get()));
}

TEST_F(RoutesModelTest, RemovingManyWaypointsTogetherKeepsTheOtherReferences)
{
    auto loop = add(QStringLiteral("Loop"), {a, b, a, c, b});
    auto only = add(QStringLiteral("Only"), {c});
    auto other = add(QStringLiteral("Other"), {b});
    // Held before the removal so that the survivors can be compared as objects. Two new references
    // to the same waypoint would have the right names but fail the check.
    const auto firstB = loop->waypointReference(1), secondB = loop->waypointReference(4);
    routes.setFileAccess({[](const QString&) { return true; },
                          [](const QString&, const QVariant&, SaveFailure*) { return true; }});
    ASSERT_TRUE(routes.save(path(QStringLiteral("r.plist"))));
    // The returned test keeps its own copy of the list, so it stays valid after the braces at the
    // call are gone.
    const auto oneOf = [](std::vector<const Waypoint*> leaving) {
        return [leaving](const Waypoint* w) { return std::find(leaving.begin(), leaving.end(), w) != leaving.end(); };
    };
    // An empty argument and a test that matches no waypoint both answer that nothing was removed.
    EXPECT_FALSE(routes.removeWaypoints({}));
    EXPECT_FALSE(routes.removeWaypoints(oneOf({})));
    // Loop loses positions 0, 2 and 3 in one call, which leaves the references that stood at 1 and
    // 4.
    EXPECT_TRUE(routes.removeWaypoints(oneOf({a.get(), c.get()})));
    // The same reference objects, in order: they name places in a route (the active leg).
    EXPECT_EQ(loop->waypointReferenceArray(), (Route::References{firstB, secondB}));
    EXPECT_EQ(only->count(), 0u);
    EXPECT_EQ(other->count(), 1u);
    EXPECT_EQ(routes.count(), 3);
    EXPECT_FALSE(routes.changed());
    EXPECT_FALSE(routes.removeWaypoints(oneOf({a.get()})));
}

// The waypoint list's deletion reaches the shared route list.
TEST(SharedRoutes, DeletingAWaypointRemovesItFromEveryRoute)
{
    // These two lists are shared by the whole process, not made for this test, so what is done to
    // them here has to be undone at the end.
    WaypointsModel* waypoints = WaypointsModel::waypoints();
    RoutesModel* routes = RoutesModel::routes();
    auto w = addWaypoint(*waypoints, QStringLiteral("Doomed"), 3, 3);
    auto keep = addWaypoint(*waypoints, QStringLiteral("Kept"), 4, 4);
    auto r = Route::route();
    r->setName(QStringLiteral("Shared"));
    for (const auto& x : {w, keep, w})
        r->addWaypointReference(WaypointReference::withWaypoint(x));
    routes->add(r);
    // Deletion goes by position in the search result, so the search is run again after the adds to
    // give the new waypoints a position.
    waypoints->setMatch(QString());
    waypoints->removeMatch(waypoints->indexOfMatch(w.get()));
    EXPECT_EQ(r->count(), 1u);
    EXPECT_TRUE(routes->changed());
    // Many at once (the window's Delete of a selection): the same for each, a waypoint named
    // twice or gone already is no matter.
    auto also = addWaypoint(*waypoints, QStringLiteral("Also"), 5, 5);
    r->addWaypointReference(WaypointReference::withWaypoint(also));
    waypoints->setMatch(QString());
    // The route now holds Kept and Also. Doomed was deleted above and Kept is named twice, yet the
    // call must still remove both remaining references.
    waypoints->removeMatches({keep, w, also, keep});
    EXPECT_EQ(r->count(), 0u);
    EXPECT_EQ(waypoints->indexOf(keep.get()), WaypointsModel::kNotFound);
    EXPECT_EQ(waypoints->indexOfMatch(also.get()), WaypointsModel::kNotFound);
    // Leave the shared lists as found: empty and unchanged.
    routes->remove(routes->indexOf(r.get()));
    // Removing the route marked the list as changed again, and a successful save clears that.
    // These functions let the save succeed without writing a file.
    const ChartMarkersModel::FileAccess nowhere{[](const QString&) { return true; },
                                                [](const QString&, const QVariant&, SaveFailure*) { return true; }};
    routes->setFileAccess(nowhere);
    waypoints->setFileAccess(nowhere);
    EXPECT_TRUE(routes->save(QStringLiteral("Preferences/unused-routes.plist")));
    EXPECT_TRUE(waypoints->save(QStringLiteral("Preferences/unused-waypoints.plist")));
    // The shared lists outlive this test, so the real file functions go back in. Otherwise later
    // saves in the same process would report success and write nothing.
    routes->setFileAccess(ChartMarkersModel::defaultFileAccess());
    waypoints->setFileAccess(ChartMarkersModel::defaultFileAccess());
}

TEST_F(RoutesModelTest, SearchMatchesByNameAndThroughTheWaypointSearch)
{
    // Bell matches none of the texts below, so the first two routes can only be found by their own
    // names, and Zed only through its waypoint.
    add(QStringLiteral("RT0001"), {b});
    add(QStringLiteral("Alpha"), {b});
    add(QStringLiteral("Harbour"), {c});
    add(QStringLiteral("Zed"), {a}); // through "Alpha Buoy"
    const struct {
        QString text;
        QStringList matches;
    } cases[] = {
        {QString(), {"RT0001", "Alpha", "Harbour", "Zed"}},
        {QStringLiteral(" \t"), {"RT0001", "Alpha", "Harbour", "Zed"}},
        {QStringLiteral("rt"), {"RT0001"}},
        {QStringLiteral("a"), {"Alpha", "Zed"}},        // one letter: prefixes only
        {QStringLiteral("bou"), {"Harbour"}},
        {QStringLiteral("ALPHA"), {"Alpha", "Zed"}},
        {QStringLiteral("Alphabet"), {}},               // longer than the name
        {QStringLiteral("buoy"), {"Zed"}},              // only the waypoint's name has it
        {QStringLiteral("  harb "), {"Harbour"}},
    };
    // Every case replaces the previous result, so the cases do not depend on their order. Inside
    // the loop, c is the case and hides the fixture's waypoint.
    for (const auto& c : cases) {
        routes.setMatch(c.text);
        EXPECT_EQ(names(routes.matchArray()), c.matches) << c.text.toStdString();
    }
}

TEST_F(RoutesModelTest, TheSavedFileReadsBackInPythonAndLoadsSorted)
{
    auto gone = Waypoint::waypoint(); // a reference whose waypoint is not in the list
    gone->setName(QStringLiteral("Gone"));
    // RT10 and rt2 tell the sort rules apart: a plain character comparison would put RT10 first,
    // while comparing 2 with 10 and ignoring case puts rt2 first.
    add(QStringLiteral("RT10"), {a, b});
    add(QStringLiteral("rt2"), {c, gone, a});
    add(QStringLiteral("Alpha"), {c});
    auto nameless = add(QStringLiteral("  "), {a}); // named as it is written, not left out
    add(QStringLiteral("Empty"), {});           // no references: left out
    add(QStringLiteral("Alpha"), {b, c});       // a second of one name: kept as well
    auto holey = add(QStringLiteral("Holey"), {a});
    // The reference without a waypoint comes first, so the file shows whether numbering skips it:
    // Alpha Buoy has to be waypoint_0, not waypoint_1.
    holey->insertWaypointReference(0, std::make_shared<WaypointReference>());
    QWidget window;
    routes.setParentWindow(&window);
    // Relative to the library: its Preferences folder is made on the first save.
    const QString relative = QStringLiteral("Preferences/RoutesReadBack.plist");
    const QString file = ChartMarkersModel::resolvedPath(relative);
    // Clears a copy left by an earlier run, so the contents read back can only come from this
    // save.
    QFile::remove(file);
    ASSERT_TRUE(routes.save(relative));
    // Saving gives the blank route a free name in memory too, not just in the file.
    EXPECT_EQ(nameless->name(), QStringLiteral("RT0001"));
    EXPECT_FALSE(routes.changed());
    EXPECT_FALSE(window.isWindowModified());

    const char* script = R"(
import json, plistlib, sys
with open(sys.argv[1], 'rb') as f:
    root = plistlib.load(f)
print(json.dumps(root, sort_keys=True))
)";
    // With -c, Python puts the file path in sys.argv[1]. The script turns the property list into
    // JSON, which Qt can parse without using the project's own reader.
    const ProcessResult r = Process::run(test::python3(), {QStringLiteral("-c"), QString::fromLatin1(script), file}, {});
    // Without Python only the checks on the file's contents are left out. Loading it back is still
    // tested below.
    if (!peerMissing(r, "python3")) {
        ASSERT_TRUE(r.ok()) << r.errorOutput.toStdString();
        const QJsonObject root = QJsonDocument::fromJson(r.output).object();
        // Keys must differ, so the second Alpha is stored under a numbered key while its inner
        // name stays Alpha. Empty has no references and is missing.
        EXPECT_EQ(root.keys(), (QStringList{"Alpha", "Alpha (2)", "Holey", "RT0001", "RT10", "rt2"}));
        const auto entry = [&](const char* key) { return root.value(QLatin1String(key)).toObject().toVariantMap(); };
        EXPECT_EQ(entry("RT0001"), (QVariantMap{{"name", "RT0001"}, {"waypoint_0", "Alpha Buoy"}}));
        EXPECT_EQ(entry("RT10"), (QVariantMap{{"name", "RT10"}, {"waypoint_0", "Alpha Buoy"}, {"waypoint_1", "Bell"}}));
        EXPECT_EQ(entry("rt2"), (QVariantMap{{"name", "rt2"}, {"waypoint_0", "Cardinal"}, {"waypoint_1", "Gone"},
                                             {"waypoint_2", "Alpha Buoy"}}));
        EXPECT_EQ(entry("Alpha (2)"), (QVariantMap{{"name", "Alpha"}, {"waypoint_0", "Bell"}, {"waypoint_1", "Cardinal"}}));
        EXPECT_EQ(entry("Holey"), (QVariantMap{{"name", "Holey"}, {"waypoint_0", "Alpha Buoy"}}));
    }

    // Back: sorted by name (digits by value, case ignored), names the list lacks skipped.
    RoutesModel again{&waypoints};
    // Run while the list is still empty, so the result has no entries. It still has none after the
    // load, which shows that loading does not search again.
    again.setMatch(QString());
    ASSERT_TRUE(again.load(file));
    EXPECT_EQ(names(again.routeArray()), (QStringList{"Alpha", "Alpha", "Holey", "RT0001", "rt2", "RT10"}));
    // Three waypoints were written for rt2, but Gone is not in the waypoint list, so two
    // references come back.
    EXPECT_EQ(again.routeFromName(QStringLiteral("rt2"))->count(), 2u);
    EXPECT_FALSE(again.changed());
    EXPECT_EQ(again.countMatch(), 0); // the search is not rebuilt
}

TEST_F(RoutesModelTest, LoadingTakesTheInnerNameAndReplacesTheList)
{
    const QString file = path(QStringLiteral("routes.plist"));
    // The key Outer is ignored in favour of the inner name, which is trimmed. Stray holds a string
    // instead of a dictionary and is skipped without failing the load.
    writeFile(file, QVariantMap{
        {"Outer", QVariantMap{{"name", " Inner "}, {"waypoint_0", "Bell"}}},
        {"Stray", QStringLiteral("not a route")},
        {"Unknown", QVariantMap{{"name", "Nowhere"}, {"waypoint_0", "Atlantis"}}},
    });
    // Gives the load something to replace, and sets the change mark whose survival is checked
    // below.
    add(QStringLiteral("Before"), {a});
    ASSERT_TRUE(routes.changed());
    ASSERT_TRUE(routes.load(file));
    EXPECT_EQ(names(routes.routeArray()), (QStringList{"Inner", "Nowhere"}));
    EXPECT_EQ(routes.route(1)->count(), 0u); // kept, with no references, until the next save
    EXPECT_TRUE(routes.changed());           // loading leaves the flag alone

    // A missing file changes nothing.
    EXPECT_FALSE(routes.load(path(QStringLiteral("none.plist"))));
    EXPECT_EQ(routes.count(), 2);
}

TEST_F(RoutesModelTest, ADamagedFileIsKeptAsideAndSurvivesTheNextSave)
{
    const test::ListFileNotices notices; // the files read here are damaged or out of range on purpose
    // The first case breaks off in the middle of the XML. The other two are well-formed property
    // lists of the wrong shape: an array at the top, and a dictionary whose only value is a
    // number.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"garbage", QByteArray("<?xml version=\"1.0\"?><plist><dict><key>x</key>")},
        {"an array", PropertyList::toXml(QVariantList{1, 2})},
        {"no route entries", PropertyList::toXml(QVariantMap{{"a", 1}})},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(QStringLiteral("damaged%1.plist").arg(n++));
        {
            // The inner block closes the file, so all its bytes are written before the load reads
            // them.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        // Each case has its own list with one route, which the failed load must leave in place.
        RoutesModel list{&waypoints};
        list.add(make(QStringLiteral("Mine"), {a}));
        EXPECT_FALSE(list.load(file));
        EXPECT_EQ(names(list.routeArray()), QStringList{QStringLiteral("Mine")});
        // The save goes to the path that could not be read. The old contents must then be found,
        // byte for byte, beside it under the added suffix.
        ASSERT_TRUE(list.save(file));
        QFile aside(file + QStringLiteral(".unreadable"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.bytes);
    }
}

TEST_F(RoutesModelTest, AnUnwritableFolderOrAFailedWriteAnswersNoAndKeepsTheChange)
{
    add(QStringLiteral("Keep"), {a});
    const QString file = path(QStringLiteral("ro/MarlixRoutes.plist"));
    // The folder really exists and can be written. The refusal comes from the function set below,
    // so the result does not depend on the permissions of the user running the test.
    QDir().mkpath(path(QStringLiteral("ro")));
    int writes = 0;
    // The writer would succeed if it were called, so both the false answer and the count of zero
    // show that the save stops at the folder check.
    routes.setFileAccess({[](const QString&) { return false; }, [&](const QString&, const QVariant&, SaveFailure*) {
                              ++writes;
                              return true;
                          }});
    EXPECT_FALSE(routes.save(file));
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(routes.changed());
    // Here the folder check passes and the write itself fails. The writer fills in the failure
    // without testing the pointer, so the save has to pass a real one.
    routes.setFileAccess({[](const QString&) { return true; }, [](const QString&, const QVariant&, SaveFailure* failure) {
                              failure->detail = QStringLiteral("disk full");
                              return false;
                          }});
    EXPECT_FALSE(routes.save(file));
    EXPECT_TRUE(routes.changed());
    EXPECT_FALSE(QFileInfo::exists(file));
}

} // namespace routes_model_test
