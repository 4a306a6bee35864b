// Routes from the recorded track and from annotation drawings: which points of a line are
// kept (lines placed by GeodSolve on the program's sphere, and a real GPX track against an
// independent walk whose cross-track values come from GeodSolve -i), the selected track points
// against the whole list, the menu command's clean-up, and drawings appended to the selected
// route.

#include "navdata/RouteController.h"

#include "support/TestSupport.h"
#include "core/Alert.h"
#include "navdata/Annotate.h"
#include "navdata/AnnotateModel.h"
#include "navdata/GroupsModel.h"
#include "navdata/Route.h"
#include "navdata/RouteTestSupport.h"
#include "navdata/RoutesModel.h"
#include "navdata/Track.h"
#include "navdata/TrackController.h"
#include "navdata/TracksModel.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "platform/Process.h"

#include <QItemSelectionModel>
#include <QMessageBox>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace marlix;
using namespace marlix::test;

namespace {

// One arc-minute of a great circle on the program's sphere, in metres.
const double kMetresPerNm = 6366707.02 * M_PI / 10800.0;

// GeodSolve's direct problem on the program's sphere: for each (lon, lat, azimuth, NM), the
// end point and the azimuth there. Empty when GeodSolve could not run.
struct Direct {
    QPointF position;
    double azimuth;
};
std::vector<Direct> geodDirect(const std::vector<std::array<double, 4>>& starts)
{
    QByteArray input;
    for (const auto& s : starts)
        input += QByteArray::number(s[1], 'f', 12) + ' ' + QByteArray::number(s[0], 'f', 12) + ' '
            + QByteArray::number(s[2], 'f', 12) + ' ' + QByteArray::number(s[3] * kMetresPerNm, 'f', 6) + '\n';
    const ProcessResult r = Process::run(QStringLiteral("GeodSolve"),
        {QStringLiteral("-e"), QStringLiteral("6366707.02"), QStringLiteral("0"), QStringLiteral("-p"),
            QStringLiteral("12")},
        ProcessOptions{input, 30000});
    std::vector<Direct> out;
    if (!r.started || r.timedOut || r.exitCode != 0)
        return out;
    for (const QByteArray& line : r.output.trimmed().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 3)
            out.push_back({QPointF(f[1].toDouble(), f[0].toDouble()), f[2].toDouble()});
    }
    return out;
}

// As the track list keeps it: single precision.
QPointF stored(const QPointF& p)
{
    return QPointF(double(float(p.x())), double(float(p.y())));
}

std::shared_ptr<Track> trackPoint(const QPointF& position)
{
    auto t = Track::track();
    t->setPositionOnGPS(position);
    return t;
}

std::shared_ptr<Annotate> notePoint(const QPointF& position, bool start)
{
    auto a = Annotate::annotate();
    a->setPositionOnGPS(position);
    a->setStartSegment(start);
    return a;
}

struct RouteFromLines : ::testing::Test {
    WaypointsModel list;
    RoutesModel routes{&list};
    WaypointController waypoints{nullptr, &list};
    TracksModel tracks;
    TrackController trackWindow{&tracks};
    AnnotateModel notes;
    RouteController controller{nullptr, &routes, &list};

    void SetUp() override
    {
        controller.setWaypointController(&waypoints);
        controller.setTrackController(&trackWindow);
        controller.setAnnotateModel(&notes);
        tracks.setupTableView(trackWindow.trackTableView());
    }

    void setTrack(const std::vector<QPointF>& points)
    {
        tracks.removeAll();
        for (const QPointF& p : points)
            tracks.ChartMarkersModel::add(trackPoint(p));
        tracks.reloadData();
    }
    // The positions of the route's waypoints, in order.
    static std::vector<QPointF> positions(const Route& route)
    {
        std::vector<QPointF> out;
        for (const auto& r : route.waypointReferenceArray())
            out.push_back(r->waypoint() ? r->waypoint()->positionOnGPS() : noPosition<QPointF>());
        return out;
    }
    bool inImportGroup(const Waypoint& w) const
    {
        const auto group = list.groups()->groupFromName(Alert::localizedStringWithKey(QStringLiteral("NSImported")));
        return group && list.groupHasWaypoint(group.get(), w);
    }
};

// A at 50 N 5 E, lines leaving it on 60 degrees.
const QPointF kA(5.0, 50.0);

} // namespace

TEST_F(RouteFromLines, KeepsThePointsThatLeaveTheLineByMoreThanTheTolerance)
{
    REQUIRE_GEODSOLVE();
    // Ten points on one great circle, 0.3 NM apart.
    std::vector<std::array<double, 4>> along;
    for (int i = 0; i < 10; ++i)
        along.push_back({kA.x(), kA.y(), 60.0, 0.3 * i});
    const std::vector<Direct> straight = geodDirect(along);
    ASSERT_EQ(straight.size(), 10u);
    // A middle point 1 NM out on a 2-NM leg, and points 0.04 and 0.06 NM to the right of it.
    const std::vector<Direct> leg = geodDirect({{kA.x(), kA.y(), 60.0, 1.0}, {kA.x(), kA.y(), 60.0, 2.0}});
    ASSERT_EQ(leg.size(), 2u);
    const QPointF mid = leg[0].position, end = leg[1].position;
    const std::vector<Direct> off = geodDirect({{mid.x(), mid.y(), leg[0].azimuth + 90.0, 0.04},
        {mid.x(), mid.y(), leg[0].azimuth + 90.0, 0.06}, {mid.x(), mid.y(), leg[0].azimuth - 90.0, 0.06}});
    ASSERT_EQ(off.size(), 3u);

    std::vector<QPointF> ten;
    for (const Direct& d : straight)
        ten.push_back(d.position);
    const struct {
        const char* what;
        std::vector<QPointF> track;
        std::vector<int> kept; // indexes into the track
    } cases[] = {
        {"ten on one great circle", ten, {0, 9}},
        {"middle 0.04 NM right", {kA, off[0].position, end}, {0, 2}},
        {"middle 0.06 NM right", {kA, off[1].position, end}, {0, 1, 2}},
        {"middle 0.06 NM left", {kA, off[2].position, end}, {0, 1, 2}},
        {"two points", {kA, end}, {0, 1}},
        // A point without a position is no part of the line, not a waypoint at the chart's centre.
        {"a point without position", {kA, noPosition<QPointF>(), end}, {0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setTrack(c.track);
        const std::shared_ptr<Route> route = controller.createRouteFromTrack();
        ASSERT_TRUE(route);
        std::vector<QPointF> expected;
        for (int i : c.kept)
            expected.push_back(stored(c.track[std::size_t(i)]));
        EXPECT_EQ(positions(*route), expected);
        EXPECT_EQ(routes.selectedRoute(), route);
    }

    // Every waypoint made is a new one, uniquely named, at the end of the list, imported.
    std::set<QString> names;
    for (qsizetype i = 0; i < list.count(); ++i) {
        const std::shared_ptr<Waypoint> w = list.waypoint(i);
        EXPECT_TRUE(inImportGroup(*w)) << w->name().toStdString();
        EXPECT_TRUE(names.insert(w->name()).second) << w->name().toStdString();
    }
    EXPECT_EQ(names.size(), 2u + 2u + 3u + 3u + 2u + 2u);
    EXPECT_EQ(routes.count(), qsizetype(std::size(cases)));
}

TEST_F(RouteFromLines, TakesTheSelectedTrackPointsOrElseTheWholeList)
{
    // A bend at every point (steps of 1/8 degree north, then east; exact in single precision):
    // every point is kept.
    const std::vector<QPointF> track = {{0, 0}, {0, 0.125}, {0.125, 0.125}, {0.125, 0.25}, {0.25, 0.25}};
    setTrack(track);
    QItemSelectionModel* selection = trackWindow.trackTableView()->selectionModel();
    ASSERT_TRUE(selection);
    const auto row = [&](int r) { return trackWindow.trackTableView()->model()->index(r, 0); };
    selection->select(row(1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(row(3), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(row(2), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    auto route = controller.createRouteFromTrack();
    ASSERT_TRUE(route);
    EXPECT_EQ(positions(*route), (std::vector<QPointF>{track[1], track[2], track[3]})) << "table order";

    // One selected point is ignored in favour of the whole list.
    selection->select(row(2), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    route = controller.createRouteFromTrack();
    ASSERT_TRUE(route);
    EXPECT_EQ(positions(*route), track);
}

TEST_F(RouteFromLines, TheMenuCommandRemovesARouteThatGotNoReference)
{
    QStringList texts;
    ModalAnswerer answerer([&texts](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            texts.append(box->text());
            box->accept();
        }
    });
    const auto existing = Route::route();
    existing->setName(QStringLiteral("Kept"));
    routes.add(existing);

    for (const std::vector<QPointF>& track : {std::vector<QPointF>{}, std::vector<QPointF>{kA}}) {
        texts.clear();
        setTrack(track);
        controller.onRouteNewFromTrack();
        EXPECT_EQ(routes.count(), 1);
        EXPECT_EQ(routes.route(0), existing);
        EXPECT_EQ(routes.selectedRoute(), nullptr);
        EXPECT_EQ(texts, QStringList{Alert::localizedStringWithKey(QStringLiteral("NSFailCreateRoute"))});
        EXPECT_EQ(list.count(), 0);
    }

    // With a line the route stays, silently.
    texts.clear();
    setTrack({kA, {5.1, 50.1}});
    controller.onRouteNewFromTrack();
    ASSERT_EQ(routes.count(), 2);
    EXPECT_EQ(routes.route(1)->count(), 2u);
    EXPECT_TRUE(texts.isEmpty());
}

TEST_F(RouteFromLines, ADrawingIsAppendedToTheSelectedRoute)
{
    // Two drawings: one of four points with a bend at each, then one of two.
    const std::vector<QPointF> first = {{0, 0}, {0, 0.125}, {0.125, 0.125}, {0.125, 0.25}};
    for (std::size_t i = 0; i < first.size(); ++i)
        notes.add(notePoint(first[i], i == 0));
    notes.add(notePoint({1, 1}, true));
    notes.add(notePoint({1, 1.125}, false));

    // No selected route, or no point: nothing happens.
    EXPECT_EQ(controller.createRouteFromAnnotation(notes.annotate(0).get()), nullptr);
    EXPECT_EQ(list.count(), 0);

    const auto route = Route::route();
    route->setName(QStringLiteral("R"));
    const std::vector<std::shared_ptr<Waypoint>> old = {addWaypoint(list, QStringLiteral("X"), 3, 3),
        addWaypoint(list, QStringLiteral("Y"), 3, 3.125), addWaypoint(list, QStringLiteral("Z"), 3, 3.25)};
    for (const auto& w : old)
        route->addWaypointReference(WaypointReference::withWaypoint(w));
    routes.add(route);
    routes.setSelectedRoute(route);
    EXPECT_EQ(controller.createRouteFromAnnotation(nullptr), route);
    EXPECT_EQ(route->count(), 3u);

    // The whole first drawing, its last point too although another drawing follows.
    EXPECT_EQ(controller.createRouteFromAnnotation(notes.annotate(0).get()), route);
    std::vector<QPointF> expected = {old[0]->positionOnGPS(), old[1]->positionOnGPS(), old[2]->positionOnGPS()};
    expected.insert(expected.end(), first.begin(), first.end());
    EXPECT_EQ(positions(*route), expected);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(route->waypointReference(i)->waypoint(), old[i]);
    for (std::size_t i = 3; i < route->count(); ++i)
        EXPECT_TRUE(inImportGroup(*route->waypointReference(i)->waypoint()));

    // From a point inside a drawing: that point is not kept but the line is measured from it;
    // the second point lies far off the great circle from the first to the last.
    route->removeAllWaypointReferences();
    controller.createRouteFromAnnotation(notes.annotate(1).get());
    EXPECT_EQ(positions(*route), (std::vector<QPointF>{first[2], first[3]}));

    // The last drawing alone: its two points, up to the end of the list.
    route->removeAllWaypointReferences();
    controller.createRouteFromAnnotation(notes.annotate(4).get());
    EXPECT_EQ(positions(*route), (std::vector<QPointF>{{1, 1}, {1, 1.125}}));
    EXPECT_TRUE(routes.changed());
}

TEST_F(RouteFromLines, AGpxTrackKeepsThePointsOfAnIndependentWalk)
{
    REQUIRE_GEODSOLVE();
    const ProcessResult listed = Process::run(QStringLiteral("gpsbabel"),
        {"-t", "-i", "gpx", "-f", dataPath("gpx/sand_point1.gpx"), "-o", "unicsv", "-F", "-"});
    if (peerMissing(listed, "gpsbabel"))
        GTEST_SKIP() << "gpsbabel missing";
    ASSERT_EQ(listed.exitCode, 0) << listed.errorOutput.toStdString();
    const QStringList lines = QString::fromUtf8(listed.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 10);
    const QStringList header = lines.first().split(QLatin1Char(','));
    const qsizetype latC = header.indexOf("Latitude"), lonC = header.indexOf("Longitude");
    ASSERT_GE(latC, 0);
    ASSERT_GE(lonC, 0);
    std::vector<QPointF> track;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(','));
        track.push_back(stored(QPointF(f[lonC].toDouble(), f[latC].toDouble())));
    }
    const std::size_t n = track.size();

    // The walk: S sums the cross-track distances xte = R asin(sin(d13/R) sin(az13 - az12)) of
    // each point from the great circle from K, the last kept point, to the point after it.
    const double radiansPerNm = M_PI / 10800.0;
    std::vector<QPointF> kept = {track[0]};
    double closest = 1.0; // how near |S| came to the tolerance: a tie would be no test
    std::size_t k = 0, i = 1;
    double sum = 0;
    while (i + 1 < n) {
        std::vector<std::array<double, 4>> legs;
        for (std::size_t j = i; j < n; ++j)
            legs.push_back({track[k].x(), track[k].y(), track[j].x(), track[j].y()});
        const std::vector<Inverse> from = geodInverse(legs);
        ASSERT_EQ(from.size(), legs.size());
        const std::size_t base = i;
        for (; i + 1 < n; ++i) {
            const Inverse& to13 = from[i - base];
            const Inverse& to12 = from[i + 1 - base];
            const double xte = std::asin(std::sin(to13.nm * radiansPerNm)
                                   * std::sin((to13.azimuth - to12.azimuth) * M_PI / 180.0))
                / radiansPerNm;
            sum += xte;
            closest = std::min(closest, std::fabs(std::fabs(sum) - 0.05));
            if (std::fabs(sum) > 0.05) {
                kept.push_back(track[i]);
                k = i;
                sum = 0;
                ++i;
                break;
            }
        }
    }
    kept.push_back(track[n - 1]);
    ASSERT_GT(kept.size(), 3u) << "the track bends";
    ASSERT_LT(kept.size(), n / 2) << "and most of it is thinned out";

    setTrack(track);
    const std::shared_ptr<Route> route = controller.createRouteFromTrack();
    ASSERT_TRUE(route);
    EXPECT_EQ(positions(*route), kept) << "closest approach of |S| to the tolerance: " << closest << " NM";
}
