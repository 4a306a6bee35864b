// The saved waypoints and routes read off the main thread at start: the lists taken in equal the
// ones the reads on the main thread give (the same saved bytes, groups, match list, routes and
// their waypoints, the same answers for damaged and missing files), and what comes while the
// files are read (a waypoint from a receiver or the window, a GPX file handed over, a new route,
// a save, a quit) loses, doubles and shortens nothing.

#include "ListFileNotices.h"
#include "navdata/WaypointsModel.h"

#include "core/OldSettings.h"
#include "navdata/Group.h"
#include "navdata/GroupsModel.h"
#include "navdata/Route.h"
#include "navdata/RouteController.h"
#include "navdata/RoutesModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/formats/GPXImport.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace marlix::waypoints_background_read_test {

namespace {

QByteArray bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

std::shared_ptr<Waypoint> waypoint(const QString& name, double lon, double lat, const QStringList& groups = {})
{
    auto w = Waypoint::waypoint();
    w->setName(name);
    w->setPositionOnGPS(QPointF(lon, lat));
    QVariantMap memberships;
    for (const QString& g : groups)
        memberships.insert(g, true);
    w->setGroups(memberships);
    return w;
}

// A waypoint file of 2,000 waypoints and a routes file naming them, written by the lists' own
// saves. Names that one name order holds equal ("Alpha", "alpha"), a stored name with a blank
// at its end ("Pier," is stored "Pier "), "WP0001" (a new waypoint's unique name must pass it),
// groups met in no sorted order; routes "RT0001" (the same for a new route's name), two routes
// of one name, and a reference to a waypoint the waypoint file does not hold.
void writeSaved(const QString& waypointFile, const QString& routeFile)
{
    WaypointsModel list;
    RoutesModel routes(&list);
    const QStringList groupNames{"Zulu", "alpha", "Bravo"};
    for (int i = 0; i < 2000; ++i)
        list.ChartMarkersModel::add(waypoint(QStringLiteral("Mark %1").arg(i * 7919 % 2000), -122.0 + i * 1e-4,
                                             47.0 + i * 1e-4, {groupNames[i % 3]}));
    for (const auto& w : {waypoint("Alpha", -122.5, 47.5, {"Harbour"}), waypoint("alpha", -122.6, 47.6),
             waypoint("Pier,", -122.7, 47.7), waypoint("WP0001", -122.8, 47.8)})
        list.ChartMarkersModel::add(w);
    const auto gone = waypoint("Gone", -122.9, 47.9);
    list.ChartMarkersModel::add(gone);
    const struct {
        const char* name;
        QStringList references;
    } plans[] = {{"RT0001", {"Alpha", "Mark 3", "Pier "}}, {"Twin", {"Mark 1", "Gone", "alpha"}},
                 {"Twin", {"Mark 2"}}, {"Passage", {"Mark 10", "Mark 11", "Mark 12", "Mark 10"}}};
    for (const auto& p : plans) {
        auto route = Route::route();
        route->setName(QString::fromLatin1(p.name));
        for (const QString& name : p.references)
            route->addWaypointReference(WaypointReference::withWaypoint(list.waypointFromName(name)));
        routes.add(route);
    }
    ASSERT_TRUE(routes.save(routeFile));
    list.ChartMarkersModel::remove(list.indexOf(gone.get()));
    ASSERT_TRUE(list.save(waypointFile));
}

// What a test compares of the two lists.
struct Lists {
    QByteArray waypoints, routes;
    QStringList groups, matches, references;
};

Lists listsOf(WaypointsModel& list, RoutesModel& routes, const QString& dir)
{
    Lists out;
    EXPECT_TRUE(list.save(dir + "/compare-waypoints.plist"));
    out.waypoints = bytes(dir + "/compare-waypoints.plist");
    routes.save(dir + "/compare-routes.plist");
    out.routes = bytes(dir + "/compare-routes.plist");
    for (qsizetype i = 0; i < list.groups()->count(); ++i)
        out.groups.append(list.groups()->group(i)->name());
    for (const auto& w : list.matchArray())
        out.matches.append(w->name());
    for (const auto& r : routes.routeArray()) {
        QString line = r->name() + ":";
        for (const auto& ref : r->waypointReferenceArray()) {
            // Each reference holds the list's own waypoint of that name.
            EXPECT_EQ(ref->waypoint(), list.waypointFromName(ref->waypoint()->name())) << r->name().toStdString();
            line += " " + ref->waypoint()->name();
        }
        out.references.append(line);
    }
    return out;
}

// The read a start makes, waited for through the main queue; false when nothing was read.
std::optional<bool> readInBackground(WaypointsModel& list, RoutesModel& routes, const QString& waypointFile,
                                     const QString& routeFile)
{
    std::optional<bool> answer;
    if (!list.loadInBackground(waypointFile, routes.readAlong(routeFile), [&](bool ok) { answer = ok; }))
        return std::nullopt;
    test::spinUntil([&] { return answer.has_value(); });
    return answer;
}

TEST(WaypointsBackgroundReadTest, GivesWhatTheReadsOnTheMainThreadGive)
{
    const test::ListFileNotices notices; // the files read here are damaged or out of range on purpose
    QTemporaryDir dir;
    const QString goodWaypoints = dir.filePath("good-waypoints.plist"), goodRoutes = dir.filePath("good-routes.plist");
    writeSaved(goodWaypoints, goodRoutes);
    const QByteArray damaged = "<?xml version=\"1.0\"?><plist><dict><key>1</key><dict>";
    const QByteArray noEntry = "<?xml version=\"1.0\"?><plist><dict><key>a</key><string>b</string></dict></plist>";
    const std::optional<QByteArray> good;  // the files written above
    const struct {
        const char* name;
        std::optional<QByteArray> waypoints, routes;  // good: the good file; empty bytes: no file
        bool keptAside;                              // the damaged file of the two is kept aside
    } cases[] = {
        {"both files", good, good, false},
        {"a damaged waypoint file", damaged, good, true},
        {"a damaged routes file", good, damaged, true},
        {"a routes file without a route", good, noEntry, true},
        {"no waypoint file", QByteArray(), good, false},
        {"no routes file", good, QByteArray(), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same bytes twice: keeping a damaged file aside writes beside it.
        QString files[2][2];
        for (int side = 0; side < 2; ++side) {
            const QString stem = dir.filePath(QStringLiteral("%1-%2").arg(n).arg(side));
            files[side][0] = stem + "-waypoints.plist";
            files[side][1] = stem + "-routes.plist";
            const std::optional<QByteArray>* given[2] = {&c.waypoints, &c.routes};
            const QString sources[2] = {goodWaypoints, goodRoutes};
            for (int f = 0; f < 2; ++f) {
                if (!*given[f]) {
                    ASSERT_TRUE(QFile::copy(sources[f], files[side][f]));
                } else if (!(*given[f])->isEmpty()) {
                    ASSERT_TRUE(writeBytes(files[side][f], **given[f]));
                }
            }
        }
        ++n;

        WaypointsModel mainList;
        RoutesModel mainRoutes(&mainList);
        const bool loaded = mainList.load(files[0][0]);
        mainList.createGroupsFromWaypoints();
        mainList.setMatch(QString());
        mainRoutes.load(files[0][1]);
        mainRoutes.setMatch(QString());

        WaypointsModel list;
        RoutesModel routes(&list);
        list.setMatch(QString());
        routes.setMatch(QString());
        EXPECT_EQ(readInBackground(list, routes, files[1][0], files[1][1]), std::optional<bool>(loaded));
        EXPECT_FALSE(list.reading());
        EXPECT_FALSE(list.changed()) << "a read is not a change to be saved";
        EXPECT_FALSE(routes.changed());
        for (int f = 0; f < 2; ++f)
            EXPECT_EQ(QFile::exists(files[1][f] + ".unreadable"), QFile::exists(files[0][f] + ".unreadable"));
        EXPECT_EQ(QFile::exists(files[1][0] + ".unreadable") || QFile::exists(files[1][1] + ".unreadable"),
                  c.keptAside);

        const Lists expected = listsOf(mainList, mainRoutes, dir.path());
        const Lists got = listsOf(list, routes, dir.path());
        EXPECT_EQ(got.waypoints, expected.waypoints);
        EXPECT_EQ(got.routes, expected.routes);
        EXPECT_EQ(got.groups, expected.groups);
        EXPECT_EQ(got.matches, expected.matches);
        EXPECT_EQ(got.references, expected.references);
        if (!c.waypoints && !c.routes) {
            EXPECT_EQ(list.count(), 2004);
            EXPECT_EQ(got.references.size(), 4);
            EXPECT_EQ(got.groups, QStringList({Bundle::localizedString("NSAll"), "alpha", "Bravo", "Harbour",
                                               "Zulu"}));
        }
    }

    WaypointsModel nothing;
    RoutesModel noRoutes(&nothing);
    EXPECT_FALSE(nothing.loadInBackground(dir.filePath("none.plist"), noRoutes.readAlong(dir.filePath("none.plist"))))
        << "nothing to read";
    EXPECT_FALSE(nothing.reading());
}

// Whatever comes while the files are read sees the saved lists or waits for them: a receiver's
// waypoint of a saved name moves it, a new waypoint or route is named past the saved ones, a GPX
// file merges into them, a save writes them whole, and a quit leaves the files as they are (a
// save after it reads them in first).
TEST(WaypointsBackgroundReadTest, WhatComesDuringTheReadLosesAndDoublesNothing)
{
    QTemporaryDir dir;
    const QString savedWaypoints = dir.filePath("saved-waypoints.plist"), savedRoutes = dir.filePath("saved-routes.plist");
    writeSaved(savedWaypoints, savedRoutes);
    const QString gpx = dir.filePath("handed.gpx");
    ASSERT_TRUE(writeBytes(gpx, "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">"
                                "<wpt lat=\"48.5\" lon=\"-121.5\"><name>Alpha</name></wpt>"
                                "<wpt lat=\"48.6\" lon=\"-121.6\"><name>Fresh</name></wpt></gpx>"));
    const QPointF moved(-121.5, 48.5);
    QByteArray mainSaved;
    {
        WaypointsModel mainList;
        ASSERT_TRUE(mainList.load(savedWaypoints));
        ASSERT_TRUE(mainList.save(dir.filePath("main-saved.plist")));
        mainSaved = bytes(dir.filePath("main-saved.plist"));
    }

    struct Rig {
        WaypointsModel& list;
        RoutesModel& routes;
        WaypointController& waypoints;
        RouteController& routeWindow;
        QString waypointFile, routeFile;
    };
    const struct {
        const char* what;
        std::function<void(Rig&)> during;
        qsizetype waypoints, routes;  // in the files saved afterwards
        std::function<void(Rig&)> check;
    } cases[] = {
        {"a receiver's waypoint of a saved name", [&](Rig& r) {
             r.waypoints.createWaypointFromGPS("Alpha", moved, QString(), false);
             EXPECT_TRUE(r.list.changed());
         }, 2004, 4, [&](Rig& r) { EXPECT_EQ(r.list.waypointFromName("Alpha")->positionOnGPS(), moved); }},
        {"a new waypoint from the window", [&](Rig& r) {
             const auto w = r.waypoints.createWaypoint(std::nullopt, moved, QString(), true,
                                                       WaypointsModel::AssignRule::none);
             EXPECT_EQ(w->name(), "WP0002") << "named past the saved WP0001";
         }, 2005, 4, {}},
        {"a new route", [&](Rig& r) {
             const auto route = r.routeWindow.createRoute(std::nullopt);
             EXPECT_EQ(route->name(), "RT0002") << "named past the saved RT0001";
             route->addWaypointReference(WaypointReference::withWaypoint(r.list.waypointFromName("Alpha")));
         }, 2004, 5, [&](Rig& r) { EXPECT_EQ(r.routes.route(4)->name(), "RT0002") << "the saved routes come first"; }},
        {"a GPX file handed over", [&](Rig& r) {
             std::optional<bool> imported;
             GPXImport::readFirst(gpx, [&] { imported = r.waypoints.importWaypoints(gpx); },
                                  GPXImport::Into{&r.waypoints, QColor()});
             EXPECT_TRUE(r.list.reading()) << "nothing served the main queue: the import waits for the read";
             ASSERT_TRUE(test::spinUntil([&] { return imported.has_value(); }));
             EXPECT_EQ(imported, std::optional<bool>(true));
         }, 2005, 4, [&](Rig& r) {
             EXPECT_EQ(r.list.waypointFromName("Alpha")->positionOnGPS(), moved);
             EXPECT_TRUE(r.list.waypointFromName("Fresh"));
         }},
        {"a save", [](Rig& r) {
             EXPECT_TRUE(r.list.save(r.waypointFile));
             EXPECT_TRUE(r.routes.save(r.routeFile));
         }, 2004, 4, {}},
        {"a quit, then a save", [&](Rig& r) {
             const QByteArray before = bytes(r.waypointFile);
             r.list.stopReading();
             EXPECT_EQ(bytes(r.waypointFile), before);
             EXPECT_TRUE(r.list.save(r.waypointFile));
             EXPECT_EQ(bytes(r.waypointFile), mainSaved) << "read in first, the list read on the main thread is written";
         }, 2004, 4, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString waypointFile = dir.filePath(QStringLiteral("w%1.plist").arg(n));
        const QString routeFile = dir.filePath(QStringLiteral("r%1.plist").arg(n++));
        ASSERT_TRUE(QFile::copy(savedWaypoints, waypointFile));
        ASSERT_TRUE(QFile::copy(savedRoutes, routeFile));
        WaypointsModel list;
        RoutesModel routes(&list);
        WaypointController waypoints(nullptr, &list);
        RouteController routeWindow(nullptr, &routes, &list);
        routeWindow.setWaypointController(&waypoints);
        ASSERT_TRUE(list.loadInBackground(waypointFile, routes.readAlong(routeFile)));
        Rig rig{list, routes, waypoints, routeWindow, waypointFile, routeFile};
        c.during(rig);
        if (HasFatalFailure())
            return;
        list.finishReading();
        EXPECT_FALSE(list.reading());
        ASSERT_TRUE(list.save(waypointFile));
        ASSERT_TRUE(routes.save(routeFile));
        if (c.check)
            c.check(rig);

        WaypointsModel check;
        RoutesModel checkRoutes(&check);
        ASSERT_TRUE(check.load(waypointFile));
        ASSERT_TRUE(checkRoutes.load(routeFile));
        EXPECT_EQ(check.count(), c.waypoints);
        EXPECT_EQ(checkRoutes.count(), c.routes);
        QSet<QString> names;
        for (const auto& m : check.chartMarkerArray())
            names.insert(m->name());
        EXPECT_EQ(names.size(), check.count()) << "no waypoint twice";
        EXPECT_EQ(checkRoutes.routeFromName("Passage")->count(), 4u);
    }
}

// The windows wake before the files are in: the group and the route the settings name are
// selected once they are, and a quit meanwhile keeps the settings naming them.
TEST(WaypointsBackgroundReadTest, TheWindowsSelectTheSavedGroupAndRouteOnceTheyAreIn)
{
    QTemporaryDir dir;
    const QString waypointFile = dir.filePath("waypoints.plist"), routeFile = dir.filePath("routes.plist");
    writeSaved(waypointFile, routeFile);
    const QString group = QStringLiteral("selectedGroup"), route = QStringLiteral("selectedRoute");
    OldSettings::setItem(group, QStringLiteral("Zulu"));
    OldSettings::setItem(route, QStringLiteral("Passage"));
    {
        WaypointsModel list;
        RoutesModel routes(&list);
        WaypointController waypoints(nullptr, &list);
        RouteController routeWindow(nullptr, &routes, &list);
        routeWindow.setWaypointController(&waypoints);
        ASSERT_TRUE(list.loadInBackground(waypointFile, routes.readAlong(routeFile)));
        waypoints.awakeFromNib();
        routeWindow.awakeFromNib();
        ASSERT_TRUE(list.reading()) << "nothing served the main queue: the read cannot be in";
        EXPECT_TRUE(list.groups()->isAllGroup(list.groups()->selectedGroup().get()));
        EXPECT_FALSE(routes.selectedRoute());
        waypoints.saveSettings();
        routeWindow.saveSettings();
        EXPECT_EQ(OldSettings::item(group, SettingClass::String).toString(), "Zulu");
        EXPECT_EQ(OldSettings::item(route, SettingClass::String).toString(), "Passage");

        ASSERT_TRUE(test::spinUntil([&] { return !list.reading(); }));
        EXPECT_EQ(list.groups()->selectedGroup()->name(), "Zulu");
        EXPECT_EQ(list.countMatch(), 667) << "the table lists the group's members";
        ASSERT_TRUE(routes.selectedRoute());
        EXPECT_EQ(routes.selectedRoute()->name(), "Passage");
        EXPECT_EQ(routes.countMatch(), 4);
    }
    OldSettings::removeItem(group);
    OldSettings::removeItem(route);
}

}  // namespace

}  // namespace marlix::waypoints_background_read_test
