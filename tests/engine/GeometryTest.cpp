// Positions and rectangles of the second engine: the rectangle rules that decide which
// features a tile gets, bounding and union rectangles, the vector helpers, and the drawing
// request's projection snapshot.

#include "core/S57Controller.h"
#include "engine/render/Depth.h"
#include "engine/render/Extent.h"
#include "engine/render/GeoRect.h"
#include "engine/render/LatLon.h"
#include "engine/render/Map.h"
#include "engine/render/PlaneVector.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace geometry_test {

using namespace marlix;

namespace {

// Takes latitude first, while the points and rectangles in these tests put longitude first as x.
// So at(42.5, -71.25) ends up as a rectangle whose origin is {-71.25, 42.5}.
LatLonRef at(double latitude, double longitude)
{
    return std::make_shared<const LatLon>(latitude, longitude);
}

} // namespace

// Two different edge rules are pinned here. Containment includes the minimum edges and excludes
// the maximum ones, so a point on a shared border belongs to one neighbour only. Intersection
// includes both, so a feature without size lying on a border meets the rectangles on both sides.
TEST(GeoRectTest, RulesOfThePlatformRectangles)
{
    const GeoRect unit{0, 0, 10, 10};
    struct Case {
        const char* what;
        bool got;
        bool expected;
    };
    // The calls run while this array is being filled. The loop below only compares stored results
    // and uses the text to say which rule broke.
    const Case cases[] = {
        {"a point inside", unit.contains({5, 5}), true},
        {"a point on a minimum edge is inside", unit.contains({0, 5}), true},
        {"the minimum corner is inside", unit.contains({0, 0}), true},
        {"a point on a maximum edge is outside", unit.contains({10, 5}), false},
        {"a point on the top edge is outside", unit.contains({5, 10}), false},
        {"a rectangle of no size contains nothing, not even its origin", GeoRect{3, 3, 0, 0}.contains({3, 3}), false},
        {"overlapping rectangles meet", unit.intersects({5, 5, 10, 10}), true},
        {"rectangles touching at an edge meet", unit.intersects({10, 0, 5, 5}), true},
        {"rectangles touching at a corner meet", unit.intersects({10, 10, 5, 5}), true},
        {"a point feature's extent inside meets", unit.intersects({4, 4, 0, 0}), true},
        {"a point feature's extent on the maximum edge meets", unit.intersects({10, 10, 0, 0}), true},
        {"a point feature's extent outside does not meet", unit.intersects({11, 4, 0, 0}), false},
        {"two equal points meet", GeoRect{1, 1, 0, 0}.intersects({1, 1, 0, 0}), true},
        {"apart on one axis only does not meet", unit.intersects({0, 10.5, 5, 5}), false},
        {"a negative size is flipped before meeting", GeoRect{10, 10, -10, -10}.intersects({-1, -1, 1.5, 1.5}), true},
        {"a negative size is flipped before containing", GeoRect{10, 10, -10, -10}.contains({0, 0}), true},
        {"a flipped rectangle's old origin is its maximum edge", GeoRect{10, 10, -10, -10}.contains({10, 5}), false},
        {"the null rectangle meets nothing", GeoRect::null().intersects(unit), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;

    // A negative size moves the origin back by that amount: x is 10 - 10 = 0 and y is 10 - 4 = 6,
    // with size 10 by 4.
    EXPECT_EQ(GeoRect({10, 10, -10, -4}).standardized(), (GeoRect{0, 6, 10, 4}));
    EXPECT_EQ(unit.inset(2, 3), (GeoRect{2, 3, 6, 4}));
    EXPECT_EQ(unit.inset(-1, -2), (GeoRect{-1, -2, 12, 14})) << "a negative inset grows";
    // The flip has to come before the inset. Growing the raw width of -10 by 2 would give -8, not
    // 12.
    EXPECT_EQ(GeoRect({10, 10, -10, -10}).inset(-1, -1), (GeoRect{-1, -1, 12, 12}));
    // The width would be 10 - 12 = -2. Left negative, it would be flipped into a real rectangle
    // that meets the unit one, hence the null result.
    EXPECT_TRUE(unit.inset(6, 0).isNull()) << "past the centre nothing is left";
    EXPECT_FALSE(unit.inset(6, 0).intersects(unit));
}

TEST(GeoRectTest, BoundingAndUnionRectangles)
{
    // An empty list gives a rectangle of no size at the origin, which equals the result for a
    // single position at 0, 0.
    EXPECT_EQ(LatLon::boundingRect({}), (GeoRect{0, 0, 0, 0}));
    EXPECT_EQ(GeoRect::unionRect({}), (GeoRect{0, 0, 0, 0}));

    const LatLons one{at(42.5, -71.25)};
    EXPECT_EQ(LatLon::boundingRect(one), (GeoRect{-71.25, 42.5, 0, 0}));
    const LatLons same{at(42.5, -71.25), at(42.5, -71.25), at(42.5, -71.25)};
    EXPECT_EQ(LatLon::boundingRect(same), (GeoRect{-71.25, 42.5, 0, 0}));

    // Soundings take part as positions; the order of the list does not matter.
    const LatLons mixed{at(10, 20), std::make_shared<const Depth>(-5, 30, 123.0f), at(2, -4)};
    // The sounding supplies two of the extremes, latitude -5 and longitude 30, giving a width of
    // 30 - (-4) = 34 and a height of 10 - (-5) = 15.
    EXPECT_EQ(LatLon::boundingRect(mixed), (GeoRect{-4, -5, 34, 15}));
    EXPECT_EQ(mixed[1]->asDepth()->depth(), 123.0f);
    EXPECT_EQ(mixed[0]->asDepth(), nullptr);

    // No wrap at 180°: a cell across the meridian spans nearly the whole world.
    const LatLons across{at(-17, 179.5), at(-16, -179.5)};
    EXPECT_EQ(LatLon::boundingRect(across), (GeoRect{-179.5, -17, 359, 1}));

    // A rectangle of no size is not skipped.
    const GeoRect rects[] = {{0, 0, 0, 0}, {10, 10, 1, 1}};
    // Skipping the first rectangle would give {10, 10, 1, 1} instead.
    EXPECT_EQ(GeoRect::unionRect(rects), (GeoRect{0, 0, 11, 11}));
    const GeoRect apart[] = {{5, -3, 1, 1}, {-2, 4, 2, 1}, {0, 0, 0, 0}};
    // The far edges are x = 5 + 1 = 6 and y = 4 + 1 = 5, measured from the minimum corner -2, -3.
    EXPECT_EQ(GeoRect::unionRect(apart), (GeoRect{-2, -3, 8, 8}));
}

TEST(GeoRectTest, VectorsAndExtent)
{
    using namespace PlaneVector;
    EXPECT_EQ(perpendicular({3, 4}), QPointF(4, -3)) << "a quarter turn clockwise";
    EXPECT_EQ(length({3, 4}), 5);
    EXPECT_EQ(scaledTo({3, 4}, 10), QPointF(6, 8));
    EXPECT_EQ(times(2, QPointF(1, -2)), QPointF(2, -4));
    EXPECT_EQ(times(QRectF(1, 2, 3, 4), 2), QRectF(2, 4, 6, 8));
    // A zero vector has no direction and the result is NaN, so callers must rule out zero length
    // first. NaN is unequal even to itself, hence isnan rather than EXPECT_EQ.
    EXPECT_TRUE(std::isnan(unitVector({0, 0}).x()));
    EXPECT_TRUE(std::isnan(scaledTo({0, 0}, 3).y()));

    // The first corner has the higher latitude, so the rectangle takes its y from the second
    // corner and its x from the first.
    const Extent extent(at(10, 20), at(4, 26));
    EXPECT_EQ(extent.cgRect(), (GeoRect{20, 4, 6, 6}));
    EXPECT_EQ(extent.center()->latitude(), 7);
    EXPECT_EQ(extent.center()->longitude(), 23);
    EXPECT_EQ(extent.center(), extent.center()) << "made once";
    EXPECT_EQ(extent.description(), "((10, 20) to (4, 26))");
}

TEST(MapTest, ConvertsThroughTheProjectionItWasMadeWith)
{
    auto controller = std::make_shared<S57Controller>();
    controller->setScale(50000);
    controller->chartSize();
    // Has to be taken before the second setScale, as it is the reference for what the snapshot
    // must still return afterwards.
    const NavPoint before = controller->mercatorPositionToPoint({-71.0, 42.0});
    const Map map(nullptr, controller);
    EXPECT_EQ(map.scale(), 50000u);
    // Without a view the ratio falls back to 1.
    EXPECT_EQ(map.devicePixelRatio(), 1);

    // The view zooms while the tiles of the pass are still drawing.
    controller->setScale(100000);
    controller->chartSize();
    const QPointF point = map.pointOf(LatLon(42.0, -71.0));
    EXPECT_EQ(point, QPointF(before.x, before.y));
    EXPECT_EQ(map.scale(), 50000u);

    const Map later(nullptr, controller);
    EXPECT_NE(later.key(), map.key());
    EXPECT_EQ(later.key(), Map(nullptr, controller).key());
    // Equal keys must hash alike, or a hashed container would miss an entry it already holds.
    EXPECT_EQ(std::hash<ProjectionKey>()(later.key()), std::hash<ProjectionKey>()(Map(nullptr, controller).key()));

    // Turning the chart changes where positions land, so it changes the key too.
    controller->setRotate(30);
    // The scale is still 100000, so the rotation alone makes the difference.
    EXPECT_NE(Map(nullptr, controller).key(), later.key());
}

TEST(MapTest, DoesNotKeepItsViewAlive)
{
    // Qt allows a QWidget only while a QApplication exists, so this test depends on the runner
    // having created one.
    auto view = std::make_unique<QWidget>();
    const Map map(view.get(), std::make_shared<S57Controller>());
    EXPECT_EQ(map.view(), view.get());
    EXPECT_EQ(map.devicePixelRatio(), view->devicePixelRatioF());
    view.reset();
    // The map must report null once the widget is destroyed, rather than hand out a dangling
    // pointer.
    EXPECT_EQ(map.view(), nullptr);
}

} // namespace geometry_test
