// The routes outline as an item model: QAbstractItemModelTester through reloads, searches,
// renames and drops; the cells in leg and cumulative mode and with true and magnetic bearings;
// renames; drags and drops through mimeData / dropMimeData (a reference moved within its
// route, waypoints from the waypoints table, a GPX file, the drops that are refused); a dragged
// route read back by gpsbabel; the selection and expanded routes kept across reloads.

#include "core/NSCogFormatter.h"
#include "core/NavMath.h"
#include "navdata/Route.h"
#include "navdata/RouteTestSupport.h"
#include "navdata/RoutesModel.h"
#include "navdata/RoutesOutlineModel.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "navdata/WaypointsTableModel.h"
#include "platform/Process.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

using namespace marlix;
using namespace marlix::test;

namespace {

struct RoutesOutlineTest : ::testing::Test {
    WaypointsModel list;
    RoutesModel routes{&list};
    RoutesOutlineModel* model = routes.outlineModel();
    QStringList refusals;
    // A, B, C on the meridian: legs of 2 and 3 NM due north (one arc-minute is one NM here).
    std::shared_ptr<Waypoint> a = addWaypoint(list, QStringLiteral("A"), 0, 0);
    std::shared_ptr<Waypoint> b = addWaypoint(list, QStringLiteral("B"), 0, 2.0 / 60);
    std::shared_ptr<Waypoint> c = addWaypoint(list, QStringLiteral("C"), 0, 5.0 / 60);
    std::shared_ptr<Waypoint> x = addWaypoint(list, QStringLiteral("X"), 1, 1);
    std::shared_ptr<Waypoint> y = addWaypoint(list, QStringLiteral("Y"), 2, 2);
    std::shared_ptr<Route> r = makeRoute("R", {a, b, c});
    std::shared_ptr<Route> s = makeRoute("S", {x});

    void SetUp() override
    {
        routes.setRefusal([this](const QString& key) { refusals.append(key); });
        routes.setMatch(QString());
        routes.reloadData();
    }
    std::shared_ptr<Route> makeRoute(const char* name, std::initializer_list<std::shared_ptr<Waypoint>> points)
    {
        auto route = Route::route();
        route->setName(QString::fromLatin1(name));
        for (const auto& w : points)
            route->addWaypointReference(WaypointReference::withWaypoint(w));
        routes.add(route);
        return route;
    }
    QModelIndex routeRow(const std::shared_ptr<Route>& route, int column = 0) const
    {
        return model->index(model->indexOf(route.get()).row(), column);
    }
    QModelIndex referenceRow(const std::shared_ptr<Route>& route, int at, int column) const
    {
        return model->index(at, column, routeRow(route));
    }
    QString text(const QModelIndex& index) const { return index.data(Qt::DisplayRole).toString(); }
    QStringList names(const Route& route) const
    {
        QStringList out;
        for (const auto& ref : route.waypointReferenceArray())
            out.append(ref->waypoint() ? ref->waypoint()->name() : QStringLiteral("-"));
        return out;
    }
    std::unique_ptr<QMimeData> waypointDrag(const QStringList& dragged) const
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(WaypointsTableModel::mimeType(),
                      QJsonDocument(QJsonArray::fromStringList(dragged)).toJson(QJsonDocument::Compact));
        return data;
    }
    std::unique_ptr<QMimeData> referenceDrag(const Route& route, double index) const
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(RoutesOutlineModel::mimeType(),
                      QJsonDocument(QJsonArray{RoutesOutlineModel::dragIdentity(route), index}).toJson());
        return data;
    }
};

} // namespace

TEST_F(RoutesOutlineTest, PassesTheItemModelTesterThroughSearchesRenamesAndDrops)
{
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->rowCount(routeRow(r)), 3);
    EXPECT_EQ(model->rowCount(referenceRow(r, 0, 0)), 0);
    EXPECT_EQ(model->parent(referenceRow(r, 2, 1)), routeRow(r));
    routes.setMatch(QStringLiteral("S"));
    routes.reloadData();
    EXPECT_EQ(model->rowCount(), 1);
    routes.setMatch(QString());
    routes.reloadData();
    ASSERT_TRUE(model->setData(routeRow(s), QStringLiteral("T")));
    auto drag = waypointDrag({QStringLiteral("Y")});
    ASSERT_TRUE(model->dropMimeData(drag.get(), Qt::CopyAction, -1, 0, routeRow(s)));
    EXPECT_EQ(model->rowCount(routeRow(s)), 2);
    // A row the view kept across a removal reads nothing instead of a route that is gone.
    const QModelIndex kept = referenceRow(s, 1, 0);
    routes.remove(routes.indexOf(s.get()));
    EXPECT_FALSE(model->data(kept).isValid());
}

TEST_F(RoutesOutlineTest, CellsInLegAndCumulativeModeWithTrueAndMagneticBearings)
{
    // The first reference has no leg; the route row shows its length from two references on.
    EXPECT_EQ(text(routeRow(r, RoutesOutlineModel::NameColumn)), QStringLiteral("R"));
    EXPECT_FALSE(routeRow(r).data(Qt::DecorationRole).isNull());
    EXPECT_EQ(text(routeRow(r, RoutesOutlineModel::DistanceColumn)), QStringLiteral("5.00 NM"));
    EXPECT_EQ(text(routeRow(s, RoutesOutlineModel::DistanceColumn)), QString());
    EXPECT_TRUE(text(referenceRow(r, 0, RoutesOutlineModel::NameColumn)).startsWith(QStringLiteral("A ")));
    EXPECT_EQ(text(referenceRow(r, 0, RoutesOutlineModel::DistanceColumn)), QString());
    EXPECT_EQ(text(referenceRow(r, 0, RoutesOutlineModel::BearingColumn)), QString());

    struct Case {
        bool cumulative;
        int row;
        const char* distance;
    };
    for (const Case& k : {Case{false, 1, "+2.00 NM"}, Case{false, 2, "+3.00 NM"}, Case{true, 1, "2.00 NM"},
             Case{true, 2, "5.00 NM"}}) {
        if (routes.cumulativeDistance() != k.cumulative)
            routes.toggleDistance();
        EXPECT_EQ(text(referenceRow(r, k.row, RoutesOutlineModel::DistanceColumn)), QLatin1String(k.distance))
            << k.cumulative << " " << k.row;
    }

    QSignalSpy reloads(&routes, &RoutesModel::dataReloaded);
    routes.setCompassVariation(0.005f);
    EXPECT_TRUE(routes.trueBearings());
    EXPECT_EQ(text(referenceRow(r, 2, RoutesOutlineModel::BearingColumn)), NSCogFormatter().stringForObjectValue(0.0f));
    routes.setCompassVariation(0.5f);
    EXPECT_FALSE(routes.trueBearings());
    routes.setCompassVariation(-7.0f); // magnetic to magnetic: no reload
    EXPECT_EQ(reloads.count(), 2);

    // Magnetic with the variation at the reference's own waypoint.
    float variation = 0;
    EXPECT_NEAR(routes.waypointBearing(*r, 2, &variation), 0.0f, 0.01f);
    EXPECT_EQ(variation, NavMath::variationForPoint(NavPoint{0, 5.0 / 60}));
    NSCogFormatter magnetic;
    magnetic.setVariation(variation);
    const QString shown = text(referenceRow(r, 2, RoutesOutlineModel::BearingColumn));
    EXPECT_EQ(shown, magnetic.stringForObjectValue(routes.waypointBearing(*r, 2, nullptr)));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" M"))) << shown.toStdString();

    // A leg from a waypoint to itself, or to one without position, has no bearing.
    auto nowhere = addWaypoint(list, QStringLiteral("N"), kNoPosition, kNoPosition);
    auto odd = makeRoute("O", {a, a, nowhere});
    EXPECT_EQ(routes.waypointBearing(*odd, 1, nullptr), -1.0f);
    EXPECT_EQ(routes.waypointBearing(*odd, 2, nullptr), -1.0f);
}

TEST_F(RoutesOutlineTest, RenamesRefuseTakenNamesAndKeepTheirOwn)
{
    struct Case {
        const char* typed;
        bool renamed;
        const char* name;
        int refusals;
    };
    const Case cases[] = {
        {"S", false, "R", 1},      // another route's name
        {"R", false, "R", 1},      // its own name: no change, no refusal
        {" R\t", false, "R", 2},   // only blanks differ: it finds itself
        {"  Harbour ", true, "Harbour", 2},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(model->setData(routeRow(r), QString::fromLatin1(k.typed)), k.renamed) << k.typed;
        EXPECT_EQ(r->name(), QLatin1String(k.name)) << k.typed;
        EXPECT_EQ(refusals.size(), k.refusals) << k.typed;
    }
    EXPECT_TRUE(refusals.constFirst() == QStringLiteral("NSRouteAlreadyExists"));
    EXPECT_TRUE(routes.changed());
    // Reference rows and the other columns are not edited.
    EXPECT_FALSE(model->flags(referenceRow(r, 0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(routeRow(r, RoutesOutlineModel::DistanceColumn)) & Qt::ItemIsEditable);
}

TEST_F(RoutesOutlineTest, AReferenceDraggedWithinItsRouteLandsAtTheChildIndexOfTheShortenedRoute)
{
    struct Case {
        int dropAt;
        QStringList order;
    };
    const Case cases[] = {
        {2, {"B", "C", "A"}},
        {1, {"B", "A", "C"}},
        {-1, {"B", "C", "A"}}, // on the route row: appended
        {9, {"B", "C", "A"}},  // beyond the end: appended
    };
    for (const Case& k : cases) {
        auto route = makeRoute("M", {a, b, c});
        routes.setMatch(QString());
        routes.reloadData();
        const auto moved = route->waypointReference(0);
        std::unique_ptr<QMimeData> data(model->mimeData({referenceRow(route, 0, 0)}));
        ASSERT_TRUE(data);
        ASSERT_TRUE(model->canDropMimeData(data.get(), Qt::MoveAction, k.dropAt, 0, routeRow(route)));
        ASSERT_TRUE(model->dropMimeData(data.get(), Qt::MoveAction, k.dropAt, 0, routeRow(route)));
        EXPECT_EQ(names(*route), k.order) << k.dropAt;
        // The same reference object (an active route's current leg follows it).
        EXPECT_EQ(route->indexOf(moved.get()), std::size_t(k.order.indexOf("A")));
        routes.remove(routes.indexOf(route.get()));
    }
}

TEST_F(RoutesOutlineTest, DropsThatDoNotFitAreRefusedAndChangeNothing)
{
    std::unique_ptr<QMimeData> fromR(model->mimeData({referenceRow(r, 2, 0)}));
    // Onto another route, or onto a reference row instead of a route.
    EXPECT_FALSE(model->dropMimeData(fromR.get(), Qt::MoveAction, 0, 0, routeRow(s)));
    EXPECT_FALSE(model->canDropMimeData(fromR.get(), Qt::MoveAction, -1, 0, referenceRow(r, 1, 0)));
    EXPECT_FALSE(model->canDropMimeData(fromR.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    // The route changed while the drag was under way: the archived index names another
    // reference, or none.
    r->insertWaypointReference(0, WaypointReference::withWaypoint(x));
    EXPECT_FALSE(model->dropMimeData(fromR.get(), Qt::MoveAction, 0, 0, routeRow(r)));
    r->removeWaypointReference(0);
    r->removeWaypointReference(2);
    EXPECT_FALSE(model->dropMimeData(fromR.get(), Qt::MoveAction, 0, 0, routeRow(r)));
    for (double stale : {-1.0, 0.5, 2.0, 1e300}) {
        auto data = referenceDrag(*r, stale);
        EXPECT_FALSE(model->dropMimeData(data.get(), Qt::MoveAction, 0, 0, routeRow(r))) << stale;
    }
    auto garbage = std::make_unique<QMimeData>();
    garbage->setData(RoutesOutlineModel::mimeType(), "not json");
    EXPECT_FALSE(model->dropMimeData(garbage.get(), Qt::MoveAction, 0, 0, routeRow(r)));
    EXPECT_EQ(names(*r), (QStringList{"A", "B"}));
    EXPECT_EQ(names(*s), (QStringList{"X"}));

    // Two routes of one name (a file imported twice): a reference dragged from one, dropped on
    // the other by an outline that did not start the drag, moves nothing.
    auto twin = makeRoute("R", {x, a});
    routes.reloadData();
    auto fromTwin = referenceDrag(*twin, 0);
    EXPECT_FALSE(model->dropMimeData(fromTwin.get(), Qt::MoveAction, 1, 0, routeRow(r)));
    EXPECT_EQ(names(*r), (QStringList{"A", "B"}));
    EXPECT_EQ(names(*twin), (QStringList{"X", "A"}));
}

TEST_F(RoutesOutlineTest, WaypointsDroppedKeepTheDraggedOrderAndSkipUnknownNames)
{
    auto onRow = waypointDrag({QStringLiteral("X"), QStringLiteral("Nowhere"), QStringLiteral("Y")});
    ASSERT_TRUE(model->dropMimeData(onRow.get(), Qt::CopyAction, -1, 0, routeRow(r)));
    EXPECT_EQ(names(*r), (QStringList{"A", "B", "C", "X", "Y"}));
    auto between = waypointDrag({QStringLiteral("Y"), QStringLiteral("X")});
    ASSERT_TRUE(model->dropMimeData(between.get(), Qt::CopyAction, 1, 0, routeRow(r)));
    EXPECT_EQ(names(*r), (QStringList{"A", "Y", "X", "B", "C", "X", "Y"}));
    // Accepted even when no name is known.
    auto unknown = waypointDrag({QStringLiteral("Nowhere")});
    EXPECT_TRUE(model->dropMimeData(unknown.get(), Qt::CopyAction, -1, 0, routeRow(s)));
    EXPECT_EQ(names(*s), (QStringList{"X"}));
    EXPECT_TRUE(routes.changed());
}

TEST_F(RoutesOutlineTest, AGPXFileDroppedAppendsTheRoutePointsThatNameExistingWaypoints)
{
    QTemporaryDir dir;
    const auto write = [&dir](const char* name, const QByteArray& text) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    };
    const QString good = write("good.gpx", R"(<?xml version="1.0"?>
<gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1">
<wpt lat="0" lon="0"><name>B</name></wpt>
<rte><name>Y</name>
<rtept lat="9" lon="9"><name>
  C
</name><desc>far away</desc></rtept>
<rtept lat="1" lon="1"><name>Unknown</name></rtept>
<rtept lat="1" lon="1"></rtept>
<rtept lat="0" lon="0"><name>A</name></rtept>
</rte></gpx>)");
    const QString none = write("none.gpx", "<gpx><rte><rtept><name>Unknown</name></rtept></rte></gpx>");
    const QString broken = write("broken.gpx", "<gpx><rte><rtept><name>A</name></rtept><rte></gpx>");
    const auto drop = [this](const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        return model->dropMimeData(&data, Qt::CopyAction, -1, 0, routeRow(s));
    };
    ASSERT_TRUE(drop(good));
    // In file order; the waypoint-list entries, not new waypoints, and nothing else of the file.
    EXPECT_EQ(names(*s), (QStringList{"X", "C", "A"}));
    EXPECT_EQ(s->waypointReference(1)->waypoint(), c);
    EXPECT_EQ(list.count(), 5);
    EXPECT_FALSE(drop(none));
    EXPECT_FALSE(drop(broken));
    EXPECT_FALSE(drop(dir.filePath("missing.gpx")));
    EXPECT_EQ(names(*s), (QStringList{"X", "C", "A"}));
}

TEST_F(RoutesOutlineTest, ADraggedRouteIsAGPXFileGpsbabelReadsInOrder)
{
    std::unique_ptr<QMimeData> data(model->mimeData({routeRow(r, 1)}));
    ASSERT_TRUE(data);
    ASSERT_EQ(data->urls().size(), 1);
    const QString file = data->urls().constFirst().toLocalFile();
    EXPECT_EQ(file, RoutesOutlineModel::dragFilePath());
    const ProcessResult run = Process::run(QStringLiteral("gpsbabel"),
        {QStringLiteral("-r"), QStringLiteral("-i"), QStringLiteral("gpx"), QStringLiteral("-f"), file,
            QStringLiteral("-o"), QStringLiteral("unicsv"), QStringLiteral("-F"), QStringLiteral("-")});
    if (peerMissing(run, "gpsbabel"))
        GTEST_SKIP() << "gpsbabel missing";
    ASSERT_TRUE(run.ok()) << run.errorOutput.toStdString();
    const QStringList lines = QString::fromUtf8(run.output).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << run.output.toStdString();
    const int nameColumn = lines[0].split(',').indexOf(QStringLiteral("Name"));
    ASSERT_GE(nameColumn, 0) << lines[0].toStdString();
    QStringList order;
    for (int i = 1; i < lines.size(); ++i)
        order.append(QString(lines[i].split(',').at(nameColumn)).remove(QLatin1Char('"')));
    EXPECT_EQ(order, (QStringList{"A", "B", "C"}));
}

TEST_F(RoutesOutlineTest, AnOutlineKeepsItsSelectionAndExpandedRoutesByIdentityAcrossReloads)
{
    QTreeView outline;
    routes.setupOutlineView(&outline);
    auto extra = WaypointReference::withWaypoint(y);
    s->addWaypointReference(extra);
    routes.reloadData();
    ASSERT_TRUE(routes.selectItem(s.get(), extra.get()));
    EXPECT_TRUE(outline.isExpanded(routeRow(s)));
    // R goes: S moves up a row, and its reference stays the selected one.
    routes.remove(routes.indexOf(r.get()));
    EXPECT_EQ(routeRow(s).row(), 0);
    EXPECT_EQ(routes.selectedRoute(), s);
    EXPECT_EQ(routes.selectedReference(), extra);
    EXPECT_TRUE(outline.isExpanded(routeRow(s)));
    ASSERT_TRUE(outline.selectionModel()->isSelected(referenceRow(s, 1, 0)));
    // Remembered around a search that hides it.
    routes.saveSelected();
    routes.setMatch(QStringLiteral("Q"));
    routes.reloadData();
    EXPECT_EQ(routes.selectedRoute(), nullptr);
    routes.setMatch(QString());
    routes.reloadData();
    routes.restoreSelected();
    EXPECT_EQ(routes.selectedRoute(), s);
}
