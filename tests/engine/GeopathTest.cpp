// A feature's geopaths: the runs of positions chained from its directed geoshape references.

#include "engine/render/ConnectedGeoshape.h"
#include "engine/render/EdgeGeoshape.h"
#include "engine/render/FaceGeoshape.h"
#include "engine/render/Feature.h"
#include "engine/render/IsolatedGeoshape.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace geopath_test {

using namespace marlix;

namespace {

// Each call allocates a new object, so two positions with equal numbers are still different
// pointers. Tests that care about identity compare the pointers; the others compare numbers
// through coordinates().
LatLonRef at(double latitude, double longitude)
{
    return std::make_shared<const LatLon>(latitude, longitude);
}

std::shared_ptr<const ConnectedGeoshape> node(double latitude, double longitude)
{
    LatLons positions{at(latitude, longitude)};
    // Taken while positions still holds its point, because the next statement moves the vector
    // into the geoshape.
    const GeoRect extent = LatLon::boundingRect(positions);
    return std::make_shared<const ConnectedGeoshape>(GeoType::line, std::move(positions), extent);
}

std::shared_ptr<EdgeGeoshape> edge(std::shared_ptr<const ConnectedGeoshape> from,
                                   std::shared_ptr<const ConnectedGeoshape> to, LatLons inner = {})
{
    auto made = std::make_shared<EdgeGeoshape>(GeoType::line, std::move(inner), GeoRect{});
    // Both nodes are set before the extent is computed, since allLatlons() puts their positions
    // around the inner ones. With the order changed, an edge without inner positions would get the
    // rectangle of an empty run.
    made->setStartingWith(std::move(from));
    made->setEndingWith(std::move(to));
    made->setExtent(LatLon::boundingRect(made->allLatlons()));
    return made;
}

// Positions as (latitude, longitude) pairs, to compare whole runs.
std::vector<std::pair<double, double>> coordinates(const LatLons& positions)
{
    std::vector<std::pair<double, double>> out;
    for (const LatLonRef& p : positions)
        out.emplace_back(p->latitude(), p->longitude());
    return out;
}

using Positions = std::vector<std::pair<double, double>>;

std::vector<Positions> runs(const std::vector<Feature::Geopath>& geopaths)
{
    std::vector<Positions> out;
    for (const Feature::Geopath& geopath : geopaths)
        out.push_back(coordinates(geopath.latlons));
    return out;
}

// Corners of a triangle, given as latitude and longitude. Edges built from one Ring hold the same
// node objects, so they meet in shared nodes as well as in equal coordinates.
struct Ring {
    std::shared_ptr<const ConnectedGeoshape> a = node(0, 0), b = node(0, 1), c = node(1, 1);
};

} // namespace

TEST(GeopathTest, RunsOfTheReferences)
{
    const Ring r;
    // The inner position at longitude 0.5 lies between the nodes, so a run shows whether inner
    // positions are kept and on which side of the join they fall.
    const auto ab = edge(r.a, r.b, {at(0, 0.5)});
    const auto bc = edge(r.b, r.c);
    const auto ca = edge(r.c, r.a);
    // Joins the same nodes as bc but is stored from c to b. Referenced with true it is walked from
    // b to c and must give the positions bc gives.
    const auto cb = edge(r.c, r.b);
    const auto d = node(5, 5);
    const auto e = node(6, 6);
    const auto de = edge(d, e);
    const auto unlinked = edge(nullptr, nullptr, {at(7, 7), at(7, 8)});
    LatLons facePositions{at(2, 2), at(2, 3), at(3, 3)};
    const auto face = std::make_shared<const FaceGeoshape>(GeoType::area, facePositions,
                                                           LatLon::boundingRect(facePositions));
    const auto isolated = std::make_shared<const IsolatedGeoshape>(GeoType::point, LatLons{at(9, 9)},
                                                                   GeoRect{9, 9, 0, 0});

    // ab gives three positions, bc and ca two each, seven in all. The joins b and c are listed by
    // both edges that meet there, and a opens and closes the run.
    const Positions ring{{0, 0}, {0, 0.5}, {0, 1}, {0, 1}, {1, 1}, {1, 1}, {0, 0}};
    struct Case {
        const char* what;
        // The bool beside a geoshape is its direction: true walks it from its last position to its
        // first.
        std::vector<ToGeoshape> references;
        std::vector<Positions> expected;
    };
    const Case cases[] = {
        {"no references, no geopaths", {}, {}},
        {"an isolated node of one position makes no run", {{isolated, false}}, {}},
        {"a closed ring: the joins appear twice", {{ab, false}, {bc, false}, {ca, false}}, {ring}},
        {"the same ring with its middle edge stored backwards", {{ab, false}, {cb, true}, {ca, false}}, {ring}},
        {"the whole ring walked backwards",
         {{ca, true}, {bc, true}, {ab, true}},
         {{{0, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 0.5}, {0, 0}}}},
        {"edges that do not touch stay one open run", {{ab, false}, {de, false}},
         {{{0, 0}, {0, 0.5}, {0, 1}, {5, 5}, {6, 6}}}},
        {"an edge without nodes, first, finishes a run by itself", {{unlinked, false}, {ab, false}, {bc, false}, {ca, false}},
         {{{7, 7}, {7, 8}}, ring}},
        {"a face starting a run finishes it; one following open edges joins them",
         {{face, false}, {ab, false}, {face, false}},
         {{{2, 2}, {2, 3}, {3, 3}}, {{0, 0}, {0, 0.5}, {0, 1}, {2, 2}, {2, 3}, {3, 3}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runs(Feature::Geopath::assemble(c.references)), c.expected) << c.what;

    // Shared by two features running opposite ways: each has its own order, the edge keeps its own.
    Feature forward;
    forward.setToGeoshapes({{ab, false}});
    Feature backward;
    backward.setToGeoshapes({{ab, true}});
    EXPECT_EQ(runs(forward.geopaths()), (std::vector<Positions>{{{0, 0}, {0, 0.5}, {0, 1}}}));
    EXPECT_EQ(runs(backward.geopaths()), (std::vector<Positions>{{{0, 1}, {0, 0.5}, {0, 0}}}));
    // Read after both features have built their runs: reversing ab for backward must not have
    // reordered the positions stored in the edge.
    EXPECT_EQ(coordinates(ab->latlons()), (Positions{{0, 0.5}}));
    EXPECT_EQ(coordinates(ab->allLatlons()), (Positions{{0, 0}, {0, 0.5}, {0, 1}}));
    // Compares pointers, not numbers. Index 0 of the run is node a's position, so the edge's only
    // inner position stands at index 1.
    EXPECT_EQ(forward.geopaths()[0].latlons[1], ab->latlons()[0]) << "positions are shared, not copied";
}

TEST(GeopathTest, FeatureKeepsItsFirstResultAndItsExtentFollowsTheReferences)
{
    const Ring r;
    const auto ab = edge(r.a, r.b);
    const auto bc = edge(r.b, r.c);
    Feature feature;
    EXPECT_EQ(feature.extent(), (GeoRect{0, 0, 0, 0}));
    feature.setToGeoshapes({{ab, false}});
    // The edge runs from longitude 0 to 1 on latitude 0, so the third number, the longitude span,
    // is 1 and the fourth, the latitude span, is 0.
    EXPECT_EQ(feature.extent(), (GeoRect{0, 0, 1, 0}));

    std::vector<const std::vector<Feature::Geopath>*> seen(8);
    // The count must equal the number of threads started below; with fewer threads arriving, they
    // would wait for ever.
    std::latch start(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            // Holds each thread until the eighth arrives, so that the first calls of geopaths()
            // overlap as far as possible.
            start.arrive_and_wait();
            // Each thread writes its own element of a vector that is already full size, so the
            // writes need no lock; the joins below make them visible to the main thread.
            seen[i] = &feature.geopaths();
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto* list : seen)
        EXPECT_EQ(list, seen[0]);
    ASSERT_EQ(seen[0]->size(), 1u);

    // Comes after the geopaths were asked for. Node c widens the extent to latitude 1, while the
    // kept run still ends at b.
    feature.addToGeoshape({bc, false});
    EXPECT_EQ(feature.extent(), (GeoRect{0, 0, 1, 1})) << "the extent follows every change";
    EXPECT_EQ(runs(feature.geopaths()), (std::vector<Positions>{{{0, 0}, {0, 1}}})) << "the geopaths do not";
}

TEST(GeopathTest, OrientationTwoReverses)
{
    const auto n = node(1, 1);
    // Only 2 means reversed. The values 255 and 0 count as forward, just like 1, so an orientation
    // that is absent or not understood leaves the geoshape in its stored order.
    for (const auto& [orientation, reversed] : std::vector<std::pair<std::int64_t, bool>>{{1, false}, {2, true}, {255, false}, {0, false}})
        EXPECT_EQ(ToGeoshape::init(n, orientation).reversed, reversed) << orientation;
}

} // namespace geopath_test
