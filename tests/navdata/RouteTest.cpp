// A route and its waypoint references: the index operations and their out-of-range rules,
// lookups by identity and by name, leg distances and bearings against GeographicLib on the
// program's sphere, inverting and copying, and one route's entry of the routes file.

#include "navdata/Route.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "navdata/RouteTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace marlix;
using namespace marlix::test;

namespace {

using Ref = std::shared_ptr<WaypointReference>;

// Each call makes a new reference object, so leg(a) called twice gives two references to one
// waypoint. The identity tests rely on this: they can tell a reference of the route from another
// one that merely points to the same place.
Ref leg(const std::shared_ptr<Waypoint>& w)
{
    return WaypointReference::withWaypoint(w);
}

// The pointers are taken as they stand in the route, so comparing two results checks that the very
// same reference objects are there in the same order. Equal waypoints behind different references
// would not match.
std::vector<WaypointReference*> order(const Route& r)
{
    std::vector<WaypointReference*> out;
    for (const Ref& x : r.waypointReferenceArray())
        out.push_back(x.get());
    return out;
}

// The list must stay declared before the waypoints, because their initializers already add to it
// and members are built in declaration order. A, B and C are given as longitude, latitude in
// degrees, and each test gets a fresh set.
struct RouteTest : ::testing::Test {
    WaypointsModel list;
    std::shared_ptr<Waypoint> a = addWaypoint(list, QStringLiteral("A"), -4.0, 50.0);
    std::shared_ptr<Waypoint> b = addWaypoint(list, QStringLiteral("B"), -3.5, 50.2);
    std::shared_ptr<Waypoint> c = addWaypoint(list, QStringLiteral("C"), -3.0, 49.9);
};

} // namespace

TEST_F(RouteTest, AnEmptyRouteAnswersNothingAndIsNotWritten)
{
    const auto r = Route::route();
    EXPECT_EQ(r->name(), QString(""));
    // A null and an empty QString compare equal, so the check above would accept either. A new
    // route has to answer an empty name that is not null.
    EXPECT_FALSE(r->name().isNull());
    EXPECT_EQ(r->count(), 0u);
    EXPECT_EQ(r->distance(0, 0), 0.0f);
    EXPECT_EQ(r->bearing(0), 0.0f);
    EXPECT_EQ(r->lastWaypointReference(), nullptr);
    EXPECT_EQ(r->nextWaypointReference(nullptr), nullptr);
    EXPECT_EQ(WaypointReference::count(), 0u);
    // With a name set, the missing entry below can only come from the missing references, not from
    // a blank name.
    r->setName(QStringLiteral("Named"));
    QStringList keys;
    QVariantList entries;
    r->buildKey(keys);
    r->buildDictionary(entries);
    EXPECT_TRUE(keys.isEmpty());
    EXPECT_TRUE(entries.isEmpty());
}

TEST_F(RouteTest, NamesLoseSpacesAndTabsAtTheEndsAndControlCharactersBecomeSpaces)
{
    const struct {
        QString given;
        QString stored;
    } cases[] = {
        {QStringLiteral("  Home\t"), QStringLiteral("Home")},
        {QStringLiteral(" \t "), QString("")},
        // A line break in a name would break every later save: it becomes a space, then the ends are trimmed.
        {QStringLiteral("\nHome\n"), QStringLiteral("Home")},
        {QStringLiteral("In  side"), QStringLiteral("In  side")},
    };
    // Only the ends lose their blanks: the two spaces inside "In  side" survive, while a name of
    // nothing but blanks ends up empty.
    for (const auto& c : cases) {
        Route r;
        r.setName(c.given);
        EXPECT_EQ(r.name(), c.stored) << c.given.toStdString();
    }
    Route r;
    r.setName(QStringLiteral("Kept"));
    // A null name is ignored and the old one stays, unlike a blank text, which does clear the
    // name, as the second case above shows.
    r.setName(QString());
    EXPECT_EQ(r.name(), QStringLiteral("Kept"));
}

TEST_F(RouteTest, IndexOperationsIgnoreWhatIsOutOfRange)
{
    Route r;
    // rx and ry stand for the same waypoints as ra and rb but are objects of their own, so a
    // mix-up between them shows in order().
    const Ref ra = leg(a), rb = leg(b), rc = leg(c), rx = leg(a), ry = leg(b);
    r.addWaypointReference(ra);
    r.addWaypointReference(rb);
    r.addWaypointReference(nullptr); // ignored
    r.insertWaypointReference(2, rc);
    ASSERT_EQ(order(r), (std::vector<WaypointReference*>{ra.get(), rb.get(), rc.get()}));

    // The largest index is tried because adding 1 to it wraps round to 0. A range check written as
    // index + 1 <= count would let it through, where index 3 alone would not show the mistake.
    const std::size_t huge = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(r.waypointReference(3), nullptr);
    EXPECT_EQ(r.waypointReference(huge), nullptr);
    r.replaceWaypointReference(3, rx);
    r.removeWaypointReference(3);
    r.removeWaypointReference(huge);
    // An exchange needs both indexes in range. The bad one is tried first as the second argument
    // and then as the first, and in both cases the valid partner has to stay where it is.
    r.exchangeWaypointReference(0, 3);
    r.exchangeWaypointReference(huge, 1);
    EXPECT_EQ(order(r), (std::vector<WaypointReference*>{ra.get(), rb.get(), rc.get()}));

    // Inserts at or past the end append.
    r.insertWaypointReference(3, rx);
    r.insertWaypointReference(huge, ry);
    EXPECT_EQ(order(r), (std::vector<WaypointReference*>{ra.get(), rb.get(), rc.get(), rx.get(), ry.get()}));
    r.insertWaypointReference(0, ry); // the same object twice is allowed
    // ry now stands at 0 and at 5, and indexOf answers the first of the two.
    EXPECT_EQ(r.indexOf(ry.get()), 0u);
    // Removing index 0 takes away only that one occurrence of ry and leaves ra, rb, rc, rx, ry.
    // The exchange of 0 and 4 gives ry, rb, rc, rx, ra, and replacing index 1 then puts rc there a
    // second time.
    r.removeWaypointReference(0);
    r.exchangeWaypointReference(0, 4);
    r.replaceWaypointReference(1, rc);
    EXPECT_EQ(order(r), (std::vector<WaypointReference*>{ry.get(), rc.get(), rc.get(), rx.get(), ra.get()}));
    r.removeAllWaypointReferences();
    EXPECT_EQ(r.count(), 0u);
}

TEST_F(RouteTest, NeighboursAndLookupsGoByIdentity)
{
    Route r;
    // ra, ra2 and stranger share waypoint A. ra2 is the route's second visit to it, and stranger
    // is never added.
    const Ref ra = leg(a), rb = leg(b), ra2 = leg(a), stranger = leg(a);
    for (const Ref& x : {ra, rb, ra2})
        r.addWaypointReference(x);
    EXPECT_EQ(r.nextWaypointReference(ra.get()), rb);
    EXPECT_EQ(r.nextWaypointReference(rb.get()), ra2);
    EXPECT_EQ(r.nextWaypointReference(ra2.get()), nullptr); // the last
    EXPECT_EQ(r.previousWaypointReference(ra2.get()), rb);
    EXPECT_EQ(r.previousWaypointReference(ra.get()), nullptr); // the first
    // A reference to a waypoint of the route, but not of the route itself.
    EXPECT_EQ(r.nextWaypointReference(stranger.get()), nullptr);
    EXPECT_EQ(r.previousWaypointReference(stranger.get()), nullptr);
    EXPECT_EQ(r.indexOf(stranger.get()), Route::kNotFound);
    EXPECT_EQ(r.lastWaypointReference(), ra2);

    // The route passes A twice, at 0 and 2; a lookup by waypoint answers the first reference.
    EXPECT_EQ(r.waypointReferenceFromWaypoint(a.get()), ra);
    EXPECT_TRUE(r.hasWaypoint(b.get()));
    EXPECT_FALSE(r.hasWaypoint(c.get()));
    EXPECT_EQ(r.waypointReferenceFromName(QStringLiteral(" \tB  ")), rb);
    EXPECT_EQ(r.waypointReferenceFromName(QStringLiteral("b")), nullptr); // case counts
    EXPECT_EQ(r.waypointReferenceFromName(QStringLiteral("A")), ra);      // the first
}

// Legs against GeodSolve -i -e 6366707.02 0, in single precision's tolerance (NavMath.h).
TEST_F(RouteTest, DistancesAndBearingsSkipLegsTheyCannotUse)
{
    // The macro returns from the function it stands in, so it has to be in the test body itself.
    // Without the tool the test is skipped, but it fails where the CI variable is "true".
    REQUIRE_GEODSOLVE();
    auto nowhere = Waypoint::waypoint(); // (-10000, -10000)
    nowhere->setName(QStringLiteral("N"));
    auto d = addWaypoint(list, QStringLiteral("D"), 10.0, 60.0);
    // Almost due north but a little west: GeodSolve says 359.7; shown rounded it is 000.
    auto north = addWaypoint(list, QStringLiteral("North"), 9.99, 61.0);
    Route r;
    // Legs: 1 A-B, 2 B-B (same object), 3 B-N, 4 N-C, 5 C-D, 6 D-(none), 7 (none)-D, 8 D-North.
    for (const Ref& x : {leg(a), leg(b), leg(b), leg(nowhere), leg(c), leg(d), leg(nullptr), leg(d), leg(north)})
        r.addWaypointReference(x);
    // Only the three usable legs are asked for, as longitude, latitude pairs: g[0] is A-B, g[1] is
    // C-D and g[2] is D-North.
    const auto g = geodInverse({{-4.0, 50.0, -3.5, 50.2}, {-3.0, 49.9, 10.0, 60.0}, {10.0, 60.0, 9.99, 61.0}});
    // geodInverse answers an empty vector when the tool could not run, so the size is asserted
    // before g is indexed.
    ASSERT_EQ(g.size(), 3u);
    // From 359.5 up a bearing rounds to 360. This makes sure that the last leg really lies in that
    // band, which the last route index in the bearings table depends on.
    ASSERT_GE(g[2].azimuth, 359.5);
    // A small fixed part covers the zero distances and a relative part the long ones: for 100 NM
    // the allowance is 0.00201 NM.
    const auto tolerance = [](double nm) { return 1e-5 + 2e-5 * nm; };

    const struct {
        std::size_t from, to;
        double nm;
    } distances[] = {
        {0, 1, g[0].nm}, {1, 2, 0}, {2, 3, 0}, {3, 4, 0}, {4, 5, g[1].nm}, {5, 6, 0}, {6, 7, 0},
        {0, 8, g[0].nm + g[1].nm + g[2].nm}, {1, 5, g[1].nm}, {0, 0, 0}, {3, 2, 0}, {0, 9, 0},
    };
    // A distance is the sum of the legs after "from" up to "to", and an unusable leg adds nothing
    // instead of spoiling the sum. So 1 to 5 is C-D alone, and 0 to 8 is all three usable legs. A
    // reversed range or an end past the last index 8 gives 0.
    for (const auto& c : distances)
        EXPECT_NEAR(r.distance(c.from, c.to), c.nm, tolerance(c.nm)) << c.from << "-" << c.to;

    // Entry k is the bearing of the leg that ends at reference k, so entry 0 has no leg. Entry 8
    // is 0 although the leg has an azimuth of about 359.7, because that counts as 000. Entry 9 is
    // past the end.
    const double bearings[] = {0, g[0].azimuth, 0, 0, 0, g[1].azimuth, 0, 0, 0, 0};
    for (std::size_t k = 0; k < std::size(bearings); ++k)
        EXPECT_NEAR(r.bearing(k), bearings[k], 1e-3) << k;
}

TEST_F(RouteTest, InvertingKeepsTheReferencesAndReversesTheLegs)
{
    REQUIRE_GEODSOLVE();
    Route r;
    const Ref ra = leg(a), rb = leg(b), rc = leg(c);
    for (const Ref& x : {ra, rb, rc})
        r.addWaypointReference(x);
    r.invertWaypointReferences();
    EXPECT_EQ(order(r), (std::vector<WaypointReference*>{rc.get(), rb.get(), ra.get()}));
    // The legs are asked for anew from their other ends. Adding 180 to the old bearings would not
    // do: the meridians converge, which comes to about 0.4 degrees over half a degree of longitude
    // here, far above the tolerance.
    const auto g = geodInverse({{-3.0, 49.9, -3.5, 50.2}, {-3.5, 50.2, -4.0, 50.0}});
    ASSERT_EQ(g.size(), 2u);
    EXPECT_NEAR(r.bearing(1), g[0].azimuth, 1e-3);
    EXPECT_NEAR(r.bearing(2), g[1].azimuth, 1e-3);
}

TEST_F(RouteTest, ACopyHasNewReferencesToTheSameWaypoints)
{
    Route r;
    r.setName(QStringLiteral("Out"));
    const Ref ra = leg(a), rb = leg(b);
    for (const Ref& x : {ra, leg(nullptr), rb})
        r.addWaypointReference(x);
    const auto copy = r.copy();
    EXPECT_EQ(copy->name(), QStringLiteral("Out"));
    ASSERT_EQ(copy->count(), 2u); // the reference without waypoint is not copied
    EXPECT_NE(copy->waypointReference(0), ra);
    EXPECT_EQ(copy->waypointReference(0)->waypoint(), a);
    EXPECT_EQ(copy->waypointReference(1)->waypoint(), b);
    // The copy has a reference list of its own, so removing from it must leave the original's
    // three references alone. A then has no reference left in the copy, and C never had one, so
    // only B is found there.
    copy->removeWaypointReference(0);
    EXPECT_EQ(r.count(), 3u);
    EXPECT_EQ(r.waypointReference(0), ra);
    for (const Waypoint* w : {a.get(), b.get(), c.get()})
        EXPECT_EQ(copy->hasWaypoint(w), w == b.get());
}

TEST_F(RouteTest, TheEntryNumbersTheReferencesThatHaveAWaypoint)
{
    Route r;
    r.setName(QStringLiteral("Loop"));
    for (const Ref& x : {leg(a), leg(nullptr), leg(b), leg(a)})
        r.addWaypointReference(x);
    QStringList keys;
    QVariantList entries;
    r.buildKey(keys);
    r.buildDictionary(entries);
    EXPECT_EQ(keys, QStringList{QStringLiteral("Loop")});
    ASSERT_EQ(entries.size(), 1);
    // The numbers count the references that are written, not their places in the route: the empty
    // one at index 1 uses up no number, and B, at index 2, becomes waypoint_1. Comparing whole
    // maps also rules out extra keys.
    const QVariantMap expected{{QStringLiteral("name"), QStringLiteral("Loop")},
                               {QStringLiteral("waypoint_0"), QStringLiteral("A")},
                               {QStringLiteral("waypoint_1"), QStringLiteral("B")},
                               {QStringLiteral("waypoint_2"), QStringLiteral("A")}};
    EXPECT_EQ(entries.front().toMap(), expected);

    // Only a reference without waypoint: nothing to write.
    Route empty;
    empty.setName(QStringLiteral("Hollow"));
    empty.addWaypointReference(leg(nullptr));
    keys.clear();
    empty.buildKey(keys);
    EXPECT_TRUE(keys.isEmpty());
}

TEST_F(RouteTest, ReadingStopsAtTheFirstMissingIndexAndSkipsUnknownNames)
{
    const auto entry = [](std::initializer_list<std::pair<const char*, QVariant>> values) {
        QVariantMap m;
        for (const auto& [k, v] : values)
            m.insert(QString::fromLatin1(k), v);
        return m;
    };
    const struct {
        const char* what;
        QVariantMap entry;
        QString name;
        // Plain pointers, so that the comparison shows the names were resolved to the list's own
        // waypoints and not to new ones with equal names.
        std::vector<Waypoint*> waypoints;
    } cases[] = {
        {"keys 0, 1 and 3", entry({{"name", QStringLiteral("R")}, {"waypoint_0", QStringLiteral("A")},
                                   {"waypoint_1", QStringLiteral("B")}, {"waypoint_3", QStringLiteral("C")}}),
         QStringLiteral("R"), {a.get(), b.get()}},
        {"unknown name under key 1", entry({{"name", QStringLiteral(" R\t")}, {"waypoint_0", QStringLiteral("A")},
                                            {"waypoint_1", QStringLiteral("Gone")}, {"waypoint_2", QStringLiteral("C")}}),
         QStringLiteral("R"), {a.get(), c.get()}},
        {"a number under key 0", entry({{"waypoint_0", 7}, {"waypoint_1", QStringLiteral(" C ")}}), QString(""),
         {c.get()}},
        {"a name that is not a text", entry({{"name", 12}, {"waypoint_0", QStringLiteral("B")}}), QString(""),
         {b.get()}},
        {"no key 0", entry({{"name", QStringLiteral("R")}, {"waypoint_1", QStringLiteral("A")}}), QStringLiteral("R"),
         {}},
    };
    for (const auto& c : cases) {
        Route r;
        // Despite its name the call fills the route from the map. An index that is missing ends
        // the reading, while one that is present but useless, such as an unknown name or a number,
        // is passed over and the next index is tried.
        r.getDictionary(c.entry, list);
        EXPECT_EQ(r.name(), c.name) << c.what;
        std::vector<Waypoint*> got;
        for (const Ref& x : r.waypointReferenceArray())
            got.push_back(x->waypoint().get());
        EXPECT_EQ(got, c.waypoints) << c.what;
    }
}

// A waypoint that left the list stays valid in the reference that holds it.
TEST_F(RouteTest, AReferenceKeepsItsWaypointAlive)
{
    Route r;
    {
        // The test's own pointer ends with this block, so afterwards the waypoint depends on the
        // reference in the route to stay alive.
        auto lone = Waypoint::waypoint();
        lone->setName(QStringLiteral("NSPosition"));
        r.addWaypointReference(leg(lone));
    }
    list.removeAll();
    ASSERT_TRUE(r.waypointReference(0)->waypoint());
    EXPECT_EQ(r.waypointReference(0)->waypoint()->name(), QStringLiteral("NSPosition"));
}
