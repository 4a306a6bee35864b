// Features, their classes and labels, the conversion of a cell into features, and charts, over
// small hand-made cells and the shipped presentation library.

#include "HandMadeCell.h"
#include "core/S57Controller.h"
#include "core/UnitsModel.h"
#include "engine/data/IHOChart.h"
#include "engine/data/S52.h"
#include "engine/render/Chart.h"
#include "engine/render/Depth.h"
#include "engine/render/EdgeGeoshape.h"
#include "engine/render/FeatureClasses.h"
#include "engine/render/IHOS57toDrellow.h"
#include "engine/render/IsolatedGeoshape.h"
#include "engine/render/Map.h"
#include "engine/render/Style.h"
#include "engine/render/TextPens.h"
#include "charts/s52/S52Render.h"
#include "platform/YUpPainter.h"
#include "store/runtime/ListSet.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <thread>
#include <set>
#include <sstream>

namespace feature_test {

using namespace marlix;

namespace {

// ---- a small cell, built record by record ----

using test::Cell;

// A pointer from a feature to the vector record with that key, such as "130:7". An ornt of 1
// follows the edge as stored, 2 against its direction, which the conversion turns into the
// reversed flag.
IHOFSPT fspt(const std::string& key, std::uint64_t ornt = 1)
{
    return {key, ornt, 1, 255};
}

// One feature of the cell's only record of that class.
template <class F>
std::shared_ptr<F> only(const Chart& chart)
{
    // Gives the first feature whose class is F or derived from it, or null when there is none. The
    // shared pointer keeps the feature alive even when the chart was a temporary of the calling
    // statement.
    for (const auto& feature : chart.features())
        if (auto typed = std::dynamic_pointer_cast<F>(feature))
            return typed;
    return nullptr;
}

// A feature over one isolated node or one edge between two nodes, without a cell.
std::shared_ptr<const Geoshape> point(double lat, double lon)
{
    LatLons p{std::make_shared<const LatLon>(lat, lon)};
    const GeoRect extent = LatLon::boundingRect(p);
    return std::make_shared<IsolatedGeoshape>(GeoType::point, std::move(p), extent);
}

// An edge without nodes through the positions: one run of its own.
std::shared_ptr<const Geoshape> run(std::vector<std::pair<double, double>> latLons)
{
    // Positions are given latitude first, whereas a GeoRect and a QPointF take longitude first.
    // The extent must be computed before the positions are moved into the geoshape.
    LatLons p;
    for (const auto& [lat, lon] : latLons)
        p.push_back(std::make_shared<const LatLon>(lat, lon));
    const GeoRect extent = LatLon::boundingRect(p);
    return std::make_shared<EdgeGeoshape>(GeoType::line, std::move(p), extent);
}

// Skips the conversion: the record comes from a throwaway Cell and the geoshapes are set by hand,
// so a test can pair any feature class F with any object class and PRIM. The false leaves off the
// diagnostic label; NamesUseTheirPenAndPlace passes true to get it.
template <class F = Feature>
std::shared_ptr<F> featureOf(ObjectType type, std::uint64_t prim, std::vector<ToGeoshape> references,
                             std::vector<std::pair<AttributeType, std::string>> attributes = {})
{
    Cell cell;
    auto record = cell.feature(type, prim, {}, std::move(attributes));
    auto feature = std::make_shared<F>(record, false);
    feature->setToGeoshapes(std::move(references));
    return feature;
}

// ---- the shared library, maps and tiles ----

class FeatureTest : public testing::Test {
protected:
    // The presentation library, the units and the text size are shared by the whole process. They
    // are saved here and put back in TearDown, so a test may change them freely. Each test starts
    // at a scale of 50000.
    void SetUp() override
    {
        before_ = S52::shared();
        if (!before_ || before_->symbols().size() != 532u)
            S52::loadShared();
        ASSERT_TRUE(S52::shared());
        depthUnits_ = UnitsModel::units()->waterDepthUnits();
        distanceUnits_ = UnitsModel::units()->surfaceDistanceUnits();
        largeText_ = TextPens::largeText();
        controller_ = std::make_shared<S57Controller>();
        setScale(50000);
    }
    void TearDown() override
    {
        S52::setShared(before_);
        UnitsModel::units()->setWaterDepthUnits(depthUnits_);
        UnitsModel::units()->setSurfaceDistanceUnits(distanceUnits_);
        TextPens::setLargeText(largeText_);
    }

    // Takes effect for maps made afterwards. A Map made earlier keeps the projection it was made
    // with, which several tests use to compare two projections.
    void setScale(int scale)
    {
        controller_->setScale(scale);
        controller_->chartSize();
    }
    Map map() const { return Map(nullptr, controller_); }

    // A 256-point tile whose centre is the whole-view point of (lat, lon).
    static QRectF tileAround(const Map& map, double lat, double lon)
    {
        // pointOf takes longitude as x and latitude as y, hence the swap. Half of 256 to each side
        // puts the position at (128, 128) of the tile.
        const QPointF c = map.pointOf(QPointF(lon, lat));
        return {c.x() - 128, c.y() - 128, 256, 256};
    }
    // The feature drawn into a transparent tile.
    // `margin` more points on the left and right show what lands just outside the tile.
    static QImage drawn(const Feature& feature, const Map& map, const QRectF& tile, std::ostream& out, int margin = 0)
    {
        // The image is wider by the margin on both sides and the painter is shifted by it, so the
        // tile's left edge lies at pixel column margin, and ink at a negative tile x is still
        // seen.
        QImage image(256 + 2 * margin, 256, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.translate(margin, 0);
        {
            // The inner scope destroys yUp before painter.end() is called.
            YUpPainter yUp(painter, 256);
            feature.draw(painter, map, tile, out);
        }
        painter.end();
        return image;
    }
    // The feature drawn into a transparent image of `rect` (y-up whole-view points), any size:
    // one drawing over several tiles, to hold the tiles against.
    static QImage drawnOver(const Feature& feature, const Map& map, const QRectF& rect)
    {
        QImage image(rect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        {
            YUpPainter yUp(painter, rect.height());
            std::ostringstream out;
            feature.draw(painter, map, rect, out);
        }
        return image;
    }
    // The box of the non-transparent pixels, in y-up tile points; empty when none.
    static QRectF inked(const QImage& image)
    {
        // The limits start inside out, so right is still -1 when no pixel had ink. Rows count
        // downwards and the result upwards: ink in rows 100 to 109 gives a y of 256 - 110 = 146
        // and a height of 10. The image must be 256 high, and x includes any margin.
        int left = image.width(), right = -1, top = 256, bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (right < 0)
            return {};
        return QRectF(left, 256 - (bottom + 1), right - left + 1, bottom - top + 1);
    }
    // Converts a height above the tile's lower edge into a pixel row: a yUp of 256 is row 0 and
    // 0.5 is row 255. A yUp of 0 would fall below the image.
    static QColor at(const QImage& image, double x, double yUp)
    {
        return image.pixelColor(static_cast<int>(x), static_cast<int>(256 - yUp));
    }
    // Whether a pixel of row `yUp` within 1.5 points of `x` has the colour.
    static bool hasNear(const QImage& image, double x, double yUp, const QColor& color)
    {
        // Seven samples half a point apart, since a thin line may land on the pixel next to the
        // computed one.
        for (double dx = -1.5; dx <= 1.5; dx += 0.5)
            if (at(image, x + dx, yUp).rgba() == color.rgba())
                return true;
        return false;
    }
    // An unknown token fails the test and gives an invalid colour, so the caller's comparison can
    // still run.
    static QColor renderer(const char* token)
    {
        const auto ccie = Style::sharedS52Render().s52CcieForToken(token);
        EXPECT_TRUE(ccie) << token;
        return ccie ? ccie->color() : QColor();
    }

    std::shared_ptr<S57Controller> controller_;

private:
    std::shared_ptr<const S52> before_;
    std::uint32_t depthUnits_ = 0, distanceUnits_ = 0;
    bool largeText_ = false;
};

// ---- the conversion ----

TEST(IHOS57toDrellowTest, TheClassTableNamesEveryObjectClassOnce)
{
    // The count per class tells three errors apart: a class left out makes the map too small, one
    // listed twice has a count of 2, and a class moved out of the default row changes the 100.
    std::map<int, int> named;
    std::size_t plain = 0;
    for (const IHOS57toDrellow::Row& row : IHOS57toDrellow::classTable()) {
        for (const ObjectType::Case c : row.cases)
            ++named[c];
        if (row.kind == IHOS57toDrellow::Kind::plain)
            plain = row.cases.size();
    }
    EXPECT_EQ(plain, 100u);
    // With as many names as there are classes and each named once, the table has neither gaps nor
    // doubles.
    ASSERT_EQ(named.size(), ObjectType::kCount);
    for (const auto& [c, count] : named)
        EXPECT_EQ(count, 1) << ObjectType(static_cast<ObjectType::Case>(c)).caseName();
    EXPECT_EQ(IHOS57toDrellow::kindOf(ObjectType::TSSLPT), IHOS57toDrellow::Kind::symbolDiagnostic);
    // A class code the program does not know is handled like the plain ones and still makes a
    // feature.
    EXPECT_EQ(IHOS57toDrellow::kindOf(ObjectType::unknown), IHOS57toDrellow::Kind::plain);
}

TEST_F(FeatureTest, ConversionTiesEdgesToNodesAndFeaturesToGeoshapes)
{
    // The keys are record name and number, so "120:1" is the first connected node. The nodes are
    // placed outside the edges' own vertices, so that the extents checked below show whether the
    // nodes were counted in.
    Cell cell;
    cell.vector(120, 1, {{10, 20}});
    cell.vector(120, 2, {{11, 21}});
    cell.vector(130, 7, {{10.5, 20.2}}, {"120:1", "120:2"});
    cell.vector(130, 8, {{12, 22}}, {"120:1"}); // one node pointer: the start node only
    cell.vector(100, 9, {{1, 1}});              // no vector kind: no geoshape
    // One pointer resolves, one names a record that does not exist and one names a record that
    // made no geoshape. DRVAL2 is no number, which must give 0 and not stop the conversion.
    cell.feature(ObjectType::DEPARE, 3, {fspt("130:7", 2), fspt("130:99"), fspt("100:9")},
                 {{AttributeType::DRVAL1, "5.5"}, {AttributeType::DRVAL2, "abc"}});
    cell.feature(ObjectType::OBSTRN, 1, {fspt("120:1")});
    cell.feature(ObjectType::RESARE, 3);
    cell.feature(ObjectType::DRGARE, 3);
    cell.feature(ObjectType::BERTHS, 1, {fspt("120:1")});
    cell.feature(ObjectType::LNDELV, 1, {fspt("120:1")});
    std::ostringstream out;
    const std::shared_ptr<Chart> chart = cell.convert(out);
    // The log is compared whole: each pointer that finds nothing gives one line, in the order of
    // the pointers, and the feature is made without it.
    EXPECT_EQ(out.str(), "Key [130:99] Not Found\nKey [100:9] Not Found\n");

    // Two nodes and two edges; the record 100:9 is not among them.
    ASSERT_EQ(chart->geoshapes().size(), 4u);
    EXPECT_EQ(chart->geoshapes()[0]->geoType(), GeoType::line) << "a connected node is of kind line";
    const auto edge = std::dynamic_pointer_cast<const EdgeGeoshape>(chart->geoshapes()[2]);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->startingWith(), chart->geoshapes()[0]);
    EXPECT_EQ(edge->endingWith(), chart->geoshapes()[1]);
    // The edge's own vertex is at latitude 10.5, longitude 20.2; with its nodes at (10, 20) and
    // (11, 21) it spans one degree each way from longitude 20, latitude 10.
    EXPECT_EQ(edge->extent(), (GeoRect{20, 10, 1, 1}));
    const auto halfEdge = std::dynamic_pointer_cast<const EdgeGeoshape>(chart->geoshapes()[3]);
    ASSERT_TRUE(halfEdge);
    EXPECT_EQ(halfEdge->startingWith(), chart->geoshapes()[0]);
    EXPECT_FALSE(halfEdge->endingWith());
    EXPECT_EQ(halfEdge->extent(), (GeoRect{20, 10, 2, 2}));
    EXPECT_EQ(chart->extent(), (GeoRect{20, 10, 2, 2}));

    ASSERT_EQ(chart->features().size(), 3u) << "OBSTRN, RESARE and DRGARE make no feature";
    const auto depth = std::dynamic_pointer_cast<DepthFeature>(chart->features()[0]);
    ASSERT_TRUE(depth);
    ASSERT_EQ(depth->toGeoshapes().size(), 1u);
    // The feature refers to the same geoshape object that the chart lists, not to an equal one, so
    // edges are shared between features.
    EXPECT_EQ(depth->toGeoshapes()[0].geoshape, edge);
    EXPECT_TRUE(depth->toGeoshapes()[0].reversed);
    EXPECT_EQ(depth->minimum, 5.5f);
    EXPECT_EQ(depth->maximum, 0.0f);
    // The exact type is asked because a cast would also accept a derived class; a plain class must
    // give the base class itself.
    EXPECT_EQ(typeid(*chart->features()[1]), typeid(Feature));
    // The set is shared by the process and may hold classes from other tests, so the test looks
    // for a member and does not compare the whole.
    const auto members = ListSet::shared().members("ObjectTypes handled by default");
    EXPECT_TRUE(std::find(members.begin(), members.end(), "BERTHS") != members.end());
    const auto elevation = std::dynamic_pointer_cast<ElevationFeature>(chart->features()[2]);
    ASSERT_TRUE(elevation);
    EXPECT_TRUE(std::isnan(elevation->elevation)) << "a missing ELEVAT is not a number";

    // The chart keeps none of the vector records it was made from (nor so their ISO 8211 fields).
    const std::vector<std::weak_ptr<const IHOVector>> records(cell.vectors.begin(), cell.vectors.end());
    // The weak pointers do not keep the records alive. Once the cell lets go of its own
    // references, a record still alive would have to be held by the chart, which still exists
    // here.
    cell.vectors.clear();
    EXPECT_TRUE(std::all_of(records.begin(), records.end(), [](const auto& record) { return record.expired(); }));
}

TEST_F(FeatureTest, ConversionReadsCoverageAndSeabedAttributes)
{
    using N = SeaBedFeature::Nature;
    using Q = SeaBedFeature::Qualify;
    using Entries = std::vector<SeaBedFeature::Entry>;
    // Natures and qualifiers pair by position. In "x,4" the x is no number and is gone before the
    // pairing, so the qualifier 3 falls to sand. In "10,9" the 10 keeps its place and takes the 1
    // with it, so rock gets the 10, hard. An empty NATSUR still makes a feature; a missing one
    // does not.
    const struct {
        std::vector<std::pair<AttributeType, std::string>> attributes;
        std::optional<Entries> natures; // none: no feature
    } seabeds[] = {
        {{{AttributeType::NATSUR, "4,1"}, {AttributeType::NATQUA, "1"}}, Entries{{N::sand, Q::fine}, {N::mud, {}}}},
        {{{AttributeType::NATSUR, "x,4"}, {AttributeType::NATQUA, "3"}}, Entries{{N::sand, Q::coarse}}},
        {{{AttributeType::NATSUR, "4"}}, Entries{{N::sand, {}}}},
        {{{AttributeType::NATSUR, "10,9"}, {AttributeType::NATQUA, "1,10"}}, Entries{{N::rock, Q::hard}}},
        {{{AttributeType::NATSUR, "9"}, {AttributeType::NATQUA, "11"}}, Entries{{N::rock, {}}}},
        {{{AttributeType::NATSUR, ""}}, Entries{}},
        {{{AttributeType::NATQUA, "1"}}, std::nullopt},
    };
    for (const auto& c : seabeds) {
        Cell cell;
        cell.feature(ObjectType::SBDARE, 1, {}, c.attributes);
        std::ostringstream out;
        const auto chart = cell.convert(out);
        const auto seabed = only<SeaBedFeature>(*chart);
        EXPECT_EQ(bool(seabed), bool(c.natures)) << c.attributes[0].second;
        if (seabed && c.natures) {
            EXPECT_EQ(seabed->natures, *c.natures) << c.attributes[0].second;
        }
    }

    // Only the exact text "2" makes a coverage negative. Other values and a missing CATCOV leave
    // it positive.
    const std::pair<std::optional<std::string>, bool> coverages[] = {
        {"2", true}, {"1", false}, {"2.0", false}, {std::nullopt, false}};
    for (const auto& [catcov, negative] : coverages) {
        Cell cell;
        std::vector<std::pair<AttributeType, std::string>> attributes;
        if (catcov)
            attributes.emplace_back(AttributeType::CATCOV, *catcov);
        cell.feature(ObjectType::M_COVR, 3, {}, attributes);
        std::ostringstream out;
        const auto coverage = only<CoverageFeature>(*cell.convert(out));
        ASSERT_TRUE(coverage);
        EXPECT_EQ(coverage->negative, negative) << catcov.value_or("none");
    }
}

TEST_F(FeatureTest, RelationsFollowTheFirstFeaturePointerField)
{
    // The last two arguments are the feature's own number within its identifier and the numbers of
    // the features it points to. The numbers are given by hand so that repeats and gaps can be
    // made.
    Cell cell;
    cell.feature(ObjectType::BOYLAT, 1, {}, {}, 1, {2, 2, 0, 77}); // twice, a row without LNAM, another cell's
    cell.feature(ObjectType::TOPMAR, 1, {}, {}, 2);
    cell.feature(ObjectType::LIGHTS, 1, {}, {}, 3, {4});
    cell.feature(ObjectType::DAYMAR, 1, {}, {}, 4, {3}); // each names the other
    cell.feature(ObjectType::DAYMAR, 1, {}, {}, 4);      // same identifier: the later wins
    std::ostringstream out;
    const auto chart = cell.convert(out);
    const auto& f = chart->features();
    ASSERT_EQ(f.size(), 5u);
    // A child named twice is listed twice. The row without a name and the one that leads to no
    // feature of this cell add nothing.
    EXPECT_EQ(f[0]->children(), (std::vector<std::shared_ptr<Feature>>{f[1], f[1]}));
    // Number 4 belongs to both DAYMAR features, and the lookup leads to the second, f[4]. The
    // first, f[3], still keeps its own link to the light.
    EXPECT_EQ(f[2]->children(), (std::vector<std::shared_ptr<Feature>>{f[4]}));
    EXPECT_EQ(f[3]->children(), (std::vector<std::shared_ptr<Feature>>{f[2]}));
    EXPECT_TRUE(f[1]->children().empty());

    // Linked, the chart's features keep their records without the ISO 8211 fields, and answer
    // the same identifier and attributes.
    const std::weak_ptr<const ISORecord> fields = cell.features[2]->isoRecord();
    // The chart is still alive when the cell drops its records, so an expired pointer shows that
    // the features do not hold the ISO 8211 fields either.
    cell.features.clear();
    EXPECT_TRUE(fields.expired());
    EXPECT_EQ(f[2]->ihoFeature()->objectIdentifier(), "550:3:1");
    EXPECT_EQ(f[2]->ihoFeature()->objectType(), ObjectType::LIGHTS);
    EXPECT_EQ(f[2]->children(), (std::vector<std::shared_ptr<Feature>>{f[4]}));
}

// ---- the feature base ----

TEST_F(FeatureTest, PathsAreKeptPerProjectionAndClosedOnlyForAreas)
{
    // Three positions and no closing one, so that a closed path can be told from an open one by
    // its number of elements: 4 against 3.
    const auto abc = run({{10, 20}, {10.01, 20}, {10.01, 20.01}});
    const auto area = featureOf(ObjectType::BERTHS, 3, {{abc, false}});
    const auto line = featureOf(ObjectType::BERTHS, 2, {{abc, false}});
    const Map m = map();
    // An origin other than zero shows that path() subtracts it. The kept path, checked further
    // down, is in whole-view points without it, so one kept path can serve many tiles.
    const QPointF origin(5, 7);
    const QPainterPath areaPath = area->path(m, origin);
    const QPainterPath linePath = line->path(m, origin);
    ASSERT_EQ(linePath.elementCount(), 3);
    EXPECT_EQ(QPointF(linePath.elementAt(0)), m.pointOf(QPointF(20, 10)) - origin);
    EXPECT_EQ(areaPath.elementCount(), 4) << "closed";
    EXPECT_EQ(areaPath.fillRule(), Qt::WindingFill);

    // The chart turns at the same scale: the path follows, the old one stays under its key.
    controller_->setRotate(90);
    const Map turned = map();
    EXPECT_EQ(turned.scale(), m.scale());
    EXPECT_EQ(QPointF(line->path(turned, {0, 0}).elementAt(2)), turned.pointOf(QPointF(20.01, 10.01)));
    EXPECT_NE(turned.pointOf(QPointF(20.01, 10.01)), m.pointOf(QPointF(20.01, 10.01)));
    // The path made for the unturned map is still there and unchanged after the one for the turned
    // map was made.
    EXPECT_EQ(QPointF(line->cachedPath(m)->elementAt(2)), m.pointOf(QPointF(20.01, 10.01)));

    // Only the keys last used stay: four more scales push the first out, and its path is made
    // again, the same.
    ASSERT_EQ(Feature::projectionKeysKept(), 4u);
    // The chart is still turned by 90 degrees, so none of these four keys is that of m, not even
    // the one at 50000, and m's path is the one to go.
    for (int scale : {30000, 40000, 50000, 60000}) {
        setScale(scale);
        line->path(map(), {0, 0});
    }
    EXPECT_FALSE(line->cachedPath(m));
    EXPECT_TRUE(line->cachedPath(map()));
    // Asking again after the path was dropped makes it anew, so losing a kept path costs time but
    // does not change the result.
    EXPECT_EQ(line->path(m, origin), linePath);

    // A feature without geoshapes has a zero extent and an empty path, and asking for them is
    // allowed.
    Feature empty;
    EXPECT_EQ(empty.extent(), (GeoRect{0, 0, 0, 0}));
    EXPECT_TRUE(empty.path(m, {0, 0}).isEmpty());
}

TEST_F(FeatureTest, SymbolsShowUpToTheirScaleAtTheExtentCentreAndOnlyWithPositions)
{
    // A plain point feature whose look-up row draws a symbol: up to 150000.
    const auto shown = [&](const Feature& feature, int scale) {
        // The drawing must come before hitRect: the rectangle exists only for a projection under
        // which the symbol was drawn. Beyond the scale limit both the ink and the rectangle must
        // be missing.
        setScale(scale);
        const Map m = map();
        std::ostringstream out;
        const QImage image = drawn(feature, m, tileAround(m, 10, 20), out);
        return feature.hitRect(m).has_value() && !inked(image).isEmpty();
    };
    // A plain feature with a symbol from the look-up table and a SymbolFeature have the same
    // limit: 150000 is still shown, 150001 is not.
    const auto beacon = featureOf(ObjectType::LITVES, 1, {{point(10, 20), false}});
    EXPECT_TRUE(shown(*beacon, 150000));
    EXPECT_FALSE(shown(*beacon, 150001));
    const auto symbol = featureOf<SymbolFeature>(ObjectType::BOYLAT, 1, {{point(10, 20), false}});
    EXPECT_TRUE(shown(*symbol, 150000));
    EXPECT_FALSE(shown(*symbol, 150001));

    // Drawn at two scales: two hit rectangles; the symbol covers the extent centre.
    setScale(20000);
    const Map m = map();
    std::ostringstream out;
    const QRectF tile = tileAround(m, 10, 20);
    const QImage image = drawn(*symbol, m, tile, out);
    const std::optional<QRectF> hit = symbol->hitRect(m);
    ASSERT_TRUE(hit);
    const QPointF c = m.pointOf(QPointF(20, 10));
    EXPECT_TRUE(rectContains(*hit, c));
    EXPECT_TRUE(inked(image).contains(QPointF(128, 128))) << "the symbol is drawn about the tile's centre";
    EXPECT_TRUE(symbol->contains(m, c));
    // A point 100 to the side is outside the symbol's rectangle.
    EXPECT_FALSE(symbol->contains(m, c + QPointF(100, 0)));
    // Hit rectangles belong to one projection, so the one from 20000 does not answer at 30000
    // until the symbol is drawn there too.
    setScale(30000);
    EXPECT_FALSE(symbol->contains(map(), map().pointOf(QPointF(20, 10)))) << "not drawn at that scale";

    // No positions: no mark at latitude 0, longitude 0, and nothing to pick there.
    Cell cell;
    // The pointer names no vector record, so the feature ends up without geoshapes. Its extent is
    // then all zeros, and the tile below is laid around latitude 0, longitude 0, where a wrongly
    // drawn mark would show.
    cell.feature(ObjectType::BOYLAT, 1, {fspt("110:5")});
    const auto lost = only<SymbolFeature>(*cell.convert(out));
    ASSERT_TRUE(lost);
    EXPECT_TRUE(lost->toGeoshapes().empty());
    EXPECT_TRUE(inked(drawn(*lost, m, tileAround(m, 0, 0), out)).isEmpty());
    EXPECT_FALSE(lost->hitRect(m));
    EXPECT_FALSE(lost->contains(m, m.pointOf(QPointF(0, 0))));
}

// ---- the classes ----

TEST_F(FeatureTest, DepthAreasTakeTheirColourAndOrderFromTheirDepths)
{
    // A limit belongs to the deeper band: 1.79 is still DEPVS and 1.8 already DEPMS. Below zero is
    // DEPIT, and a depth that is not a number takes DEPDW like the deep ones.
    const std::pair<float, const char*> colours[] = {
        {-0.5f, "DEPIT"}, {0, "DEPVS"},   {1.79f, "DEPVS"}, {1.8f, "DEPMS"}, {5.39f, "DEPMS"},
        {5.4f, "DEPMD"},  {9.1f, "DEPDW"}, {NAN, "DEPDW"},  {100, "DEPDW"}};
    for (const auto& [minimum, token] : colours) {
        EXPECT_STREQ(DepthFeature::depthToken(minimum), token) << minimum;
        EXPECT_EQ(DepthFeature::depthColor(minimum), renderer(token)) << minimum;
    }

    // Deeper areas are drawn first, so that shallower ones end up on top. With equal minimums the
    // larger maximum goes first, and a depth area goes before a feature of the base class.
    DepthFeature five, ten, shallowEnd, deepEnd;
    five.minimum = 5;
    ten.minimum = 10;
    shallowEnd.minimum = deepEnd.minimum = 5;
    shallowEnd.maximum = 10;
    deepEnd.maximum = 20;
    EXPECT_TRUE(ten.drawsBefore(five));
    EXPECT_FALSE(five.drawsBefore(ten));
    EXPECT_TRUE(deepEnd.drawsBefore(shallowEnd));
    EXPECT_FALSE(shallowEnd.drawsBefore(deepEnd));
    EXPECT_TRUE(five.drawsBefore(Feature()));
}

TEST_F(FeatureTest, ChartsSelectByRectangleAndScaleInChartOrder)
{
    Cell cell;
    // The lake's point lies 0.3 degrees north of the other one, so that a rectangle around the
    // first point does not select it.
    cell.vector(110, 1, {{10, 20}});
    cell.vector(110, 2, {{10.3, 20}});
    for (const ObjectType type : {ObjectType::BRIDGE, ObjectType::CTNARE, ObjectType::UNSARE, ObjectType::RIVERS,
                                  ObjectType::BOYLAT, ObjectType::M_COVR})
        cell.feature(type, 1, {fspt("110:1")});
    cell.feature(ObjectType::LAKARE, 3, {fspt("110:2")});
    std::ostringstream out;
    const auto chart = cell.convert(out);
    ASSERT_EQ(chart->features().size(), 7u);
    const auto names = [&](unsigned scale, const GeoRect& rect) {
        std::string result;
        for (const auto& f : chart->features(scale, rect))
            result += std::string(f->objectType().caseName()) + " ";
        return result;
    };
    // Longitude, latitude, width and height: the rectangle spans 19.9 to 20.1 and 9.9 to 10.1 and
    // contains the first point.
    const GeoRect around{19.9, 9.9, 0.2, 0.2};
    // At 150001 the container area, the unsurveyed area and the buoy drop out; at 500001 the
    // bridge and the river too, and the coverage is left. The names come in the order of the
    // cell's records.
    EXPECT_EQ(names(150000, around), "BRIDGE CTNARE UNSARE RIVERS BOYLAT M_COVR ");
    EXPECT_EQ(names(150001, around), "BRIDGE RIVERS M_COVR ");
    EXPECT_EQ(names(500001, around), "M_COVR ");
    // Each name ends in one space, so counting spaces counts features: all six at the first point,
    // without the lake.
    const std::string all = names(1, around);
    EXPECT_EQ(std::count(all.begin(), all.end(), ' '), 6);
    // Just outside: the symbol's centre within one tile width, the lake within half.
    EXPECT_EQ(names(1, GeoRect{20.05, 9.9, 0.1, 0.2}), "CTNARE BOYLAT ");
    // The point is 0.15 degrees left of a rectangle 0.1 wide, more than one width, so nothing is
    // selected. In the case before it was 0.05 and still within reach. For the lake the reach is
    // half of 0.1, so 0.04 is in and 0.06 is out.
    EXPECT_EQ(names(1, GeoRect{20.15, 9.9, 0.1, 0.2}), "");
    EXPECT_EQ(names(1, GeoRect{20.04, 10.25, 0.1, 0.1}), "LAKARE ");
    EXPECT_EQ(names(1, GeoRect{20.06, 10.25, 0.1, 0.1}), "");
}

TEST_F(FeatureTest, CoverageIsDrawnAndOutlinedOnlyWhenPositive)
{
    // Adds one edge of three positions to the cell and returns the pointer to it. The cell is
    // passed in because the same helper serves two cells.
    const auto square = [](Cell& cell, std::uint64_t rcid) {
        cell.vector(130, rcid, {{0, 0}, {1, 0}, {1, 1}});
        return std::vector<IHOFSPT>{fspt("130:" + std::to_string(rcid))};
    };
    Cell cell;
    const auto refs = square(cell, 1);
    cell.feature(ObjectType::M_COVR, 3, refs, {{AttributeType::CATCOV, "1"}});
    cell.feature(ObjectType::M_COVR, 3, square(cell, 4), {{AttributeType::CATCOV, "2"}});
    std::ostringstream out;
    const auto chart = cell.convert(out);
    const auto positive = std::dynamic_pointer_cast<CoverageFeature>(chart->features()[0]);
    const auto negative = std::dynamic_pointer_cast<CoverageFeature>(chart->features()[1]);
    ASSERT_TRUE(positive && negative);
    EXPECT_TRUE(positive->isDrawn());
    EXPECT_FALSE(negative->isDrawn());
    EXPECT_EQ(positive->drawOrder(), 1);
    EXPECT_EQ(negative->drawOrder(), 0);
    // Coverage lies below the depth areas, so it shows only where they leave it uncovered.
    EXPECT_LT(positive->drawOrder(), DepthFeature().drawOrder());
    EXPECT_EQ(positive->fillColor(), renderer("DEPDW"));
    EXPECT_EQ(negative->fillColor(), QColor(Qt::black));
    // Both coverages have the same shape, so 4 elements, the three corners and the closing one,
    // mean that the negative one added nothing.
    EXPECT_EQ(chart->coveragePath().elementCount(), 4);
    // The path has longitude as x. The point at longitude 0.2, latitude 0.6 is inside the
    // triangle, and with the two swapped it would lie outside.
    EXPECT_TRUE(chart->coveragePath().contains(QPointF(0.2, 0.6)));

    // A cell with nothing but negative coverage has no outline, and neither has a chart without
    // features.
    Cell none;
    none.feature(ObjectType::M_COVR, 3, square(none, 1), {{AttributeType::CATCOV, "2"}});
    EXPECT_TRUE(none.convert(out)->coveragePath().isEmpty());
    const Chart empty("", 1, {}, {});
    EXPECT_EQ(empty.extent(), (GeoRect{0, 0, 0, 0}));
    EXPECT_TRUE(empty.coveragePath().isEmpty());
}

TEST_F(FeatureTest, PointQueriesAskOnlyHitTestableFeatures)
{
    const auto abc = run({{10, 20}, {10.01, 20}, {10.01, 20.01}});
    const std::vector<ToGeoshape> triangle{{abc, false}};
    // An attribute such as a name makes a coastline answer to a pick. The second one has nothing
    // but its source date and source indication, which do not count.
    const auto coast = featureOf<CoastlineFeature>(ObjectType::COALNE, 2, triangle, {{AttributeType::OBJNAM, "Cape"}});
    const auto bare = featureOf<CoastlineFeature>(
        ObjectType::COALNE, 2, triangle, {{AttributeType::SORDAT, "20200101"}, {AttributeType::SORIND, "US,US"}});
    const auto depth = featureOf<DepthFeature>(ObjectType::DEPARE, 3, triangle);
    const auto info = featureOf<InfoFeature>(ObjectType::M_QUAL, 3, triangle);
    EXPECT_TRUE(coast->isHitTestable());
    EXPECT_FALSE(bare->isHitTestable()) << "only SORDAT and SORIND";
    const Chart chart("", 1, {coast, bare, depth, info}, {abc});
    const Map m = map();
    // The mean of the three corners with weights 1, 2 and 2 is inside the triangle under any
    // projection, off its edges.
    const QPointF inside = (m.pointOf(QPointF(20, 10)) + m.pointOf(QPointF(20, 10.01)) * 2 +
                            m.pointOf(QPointF(20.01, 10.01)) * 2) / 5;
    // The coastline and the information area answer without having been drawn. The depth area
    // answers only after a drawing under the same projection, which the next step supplies; the
    // result keeps the order of the chart.
    EXPECT_EQ(chart.features(m, inside), (std::vector<std::shared_ptr<Feature>>{coast, info}))
        << "the depth area was not drawn under this projection";
    std::ostringstream out;
    // The picture is dropped; the drawing is done for what it leaves behind for the query.
    drawn(*depth, m, tileAround(m, 10, 20), out);
    EXPECT_EQ(chart.features(m, inside), (std::vector<std::shared_ptr<Feature>>{coast, depth, info}));
    EXPECT_TRUE(chart.features(m, inside + QPointF(500, 0)).empty());
}

// ---- drawing, probed ----

TEST_F(FeatureTest, DrawingPaintsDepthAreasCoastlinesAndSoundings)
{
    // A square of 0.01 degrees to each side of the tile's centre, so that the pixel probed at
    // (128, 128) is well inside the fill.
    const std::vector<ToGeoshape> square{{run({{9.99, 19.99}, {10.01, 19.99}, {10.01, 20.01}, {9.99, 20.01}}), false}};
    const auto depth = featureOf<DepthFeature>(ObjectType::DEPARE, 3, square);
    // Set by hand, since featureOf does not read DRVAL1. A minimum of 3 lies between 1.8 and 5.4
    // and gives DEPMS.
    depth->minimum = 3;
    const Map m = map();
    const QRectF tile = tileAround(m, 10, 20);
    std::ostringstream out;
    const QImage area = drawn(*depth, m, tile, out);
    EXPECT_EQ(at(area, 128, 128), renderer("DEPMS"));

    const auto coast = featureOf<CoastlineFeature>(ObjectType::COALNE, 2, {{run({{9.99, 19.99}, {10.01, 19.99}}), false}});
    const QImage line = drawn(*coast, m, tile, out);
    // The coast runs along the meridian 19.99, so it crosses the middle row at this x. Five points
    // beside it the colour must be gone, which shows a line and not a fill.
    const double x = m.pointOf(QPointF(19.99, 10)).x() - tile.x();
    EXPECT_TRUE(hasNear(line, x, 128, *Style::dayColor("CSTLN")));
    EXPECT_FALSE(hasNear(line, x + 5, 128, *Style::dayColor("CSTLN")));

    // Unit 1 is metres. It is set here because the text drawn depends on it; TearDown puts the
    // user's unit back.
    UnitsModel::units()->setWaterDepthUnits(1);
    // A sounding is a position that also carries its depth, in tenths of a metre: 123 is 12.3 m
    // and is drawn as 12.
    LatLons soundings{std::make_shared<const Depth>(10, 20, 123.0f)};
    auto cloud = std::make_shared<IsolatedGeoshape>(GeoType::point, soundings, LatLon::boundingRect(soundings));
    const auto sounding = featureOf<SoundingFeature>(ObjectType::SOUNDG, 1, {{cloud, false}});
    const QRectF digits = inked(drawn(*sounding, m, tile, out));
    ASSERT_FALSE(digits.isEmpty());
    EXPECT_NEAR(digits.center().x(), 128, 2);
    EXPECT_NEAR(digits.center().y(), 128, 5);
    EXPECT_LT(digits.width(), 20) << "two digits";

    // The box reaches 30 points left of the position, the chart turned or not (a turn points the
    // tile's left edge along another geographic direction).
    for (const double rotation : {0.0, 30.0, 90.0}) {
        controller_->setRotate(rotation);
        const Map turned = map();
        const QPointF p = turned.pointOf(QPointF(20, 10));
        for (const auto& [distance, drawnThere] : std::vector<std::pair<double, bool>>{{25, true}, {31, false}}) {
            // The tile's left edge lies 25 or 31 points right of the sounding, so its digits fall
            // outside the tile and show only in the margin of 64. Ink there means that the tile
            // drew the sounding at all.
            const QRectF right(p.x() + distance, p.y() - 128, 256, 256);
            EXPECT_EQ(!inked(drawn(*sounding, turned, right, out, 64)).isEmpty(), drawnThere)
                << distance << " turned " << rotation;
        }
    }
}

// A dashed line drawn tile by tile has its dashes where one drawing of the whole line puts them,
// so they meet at the seams: a tile's own stroke of the whole line started the pattern over where
// the line came onto the tile. One pen of a pixel (the pixel stroker), one wider (the dasher).
TEST_F(FeatureTest, DashedLinesMeetAtTileSeams)
{
    const Map m = map();
    const auto render = [&](const Feature& feature, const QRectF& rect) { return drawnOver(feature, m, rect); };
    // From far left of the two tiles to far right of them, turning a little at every vertex.
    std::vector<std::pair<double, double>> latLons;
    // 25 positions from longitude 19.94 to 20.06. The term with i % 3 bends the line at its
    // vertices, and the slow drift keeps it from being level.
    for (int i = 0; i <= 24; ++i)
        latLons.push_back({10 + (i % 3) * 0.0004 + i * 0.00013, 19.94 + i * 0.005});
    const QRectF left = tileAround(m, 10.0025, 20);
    const QRectF right = left.translated(256, 0);
    // Reaches far beyond both tiles, so the large picture holds the line with its pattern begun
    // where the line begins.
    const QRectF whole = left.adjusted(-1200, -128, 1500, 128);
    for (const auto& [type, prim] : std::vector<std::pair<ObjectType, std::uint64_t>>{{ObjectType::CBLSUB, 2},
                                                                                     {ObjectType::ASLXIS, 2}}) {
        SCOPED_TRACE(type.caseName());
        const auto line = featureOf(type, prim, {{run(latLons), false}});
        const QImage single = render(*line, whole);
        // Makes sure that the line crosses the tile; two empty pictures would otherwise compare as
        // equal.
        ASSERT_FALSE(inked(render(*line, left)).isEmpty());
        for (const QRectF& tile : {left, right}) {
            const QImage drawnTile = render(*line, tile);
            // Image rows run downwards while the rectangles are y-up, so the row offset is the
            // distance between the upper edges. For the left tile the piece starts at column 1200
            // and row 128, for the right one at column 1456.
            const QImage expected =
                single.copy(QRect(int(tile.x() - whole.x()), int(whole.bottom() - tile.bottom()), 256, 256));
            int differ = 0;
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    differ += drawnTile.pixel(x, y) != expected.pixel(x, y);
            // No pixel may differ; a tolerance would hide dashes shifted by a fraction of a pixel.
            EXPECT_EQ(differ, 0) << tile.x();
        }
    }
}

// A label across a seam is drawn by both tiles as one drawing of the two puts it, glyph for glyph:
// Qt rounds a text's device position toward zero, so where the label starts before the right
// tile's origin it came up to 1/64 pixel further on there and some glyphs were rendered at another
// sub-pixel position. Several positions between whole points, as a chart's labels fall.
TEST_F(FeatureTest, LabelsAcrossASeamMatchOneDrawing)
{
    const Map m = map();
    const auto render = [&](const Feature& feature, const QRectF& rect) { return drawnOver(feature, m, rect); };
    for (int i = 0; i < 8; ++i) {
        // Each step moves the label by a fraction of a point, so the eight rounds try different
        // sub-pixel positions.
        const double lon = 20 + i * 0.0000137;
        const auto sea = featureOf<TextFeature>(ObjectType::SEAARE, 3, {{point(10, lon), false}},
                                                {{AttributeType::OBJNAM, "Goldsborough Creek and Approaches"}});
        const QPointF c = m.pointOf(QPointF(lon, 10));
        // The seam a few points left of the label's centre; tiles on whole points as the view's.
        const QRectF left(std::round(c.x()) - 260, std::round(c.y()) - 128, 256, 256);
        const QRectF right = left.translated(256, 0);
        // One picture of 512 by 256 over both tiles serves as the reference for the two drawn
        // singly.
        const QImage both = render(*sea, left.adjusted(0, 0, 256, 0));
        const QImage drawnLeft = render(*sea, left);
        const QImage drawnRight = render(*sea, right);
        // Both halves must have ink, or the label would not cross the seam and the comparison
        // would prove nothing.
        ASSERT_FALSE(inked(drawnLeft).isEmpty());
        ASSERT_FALSE(inked(drawnRight).isEmpty());
        int differ = 0;
        // Columns 0 to 255 are held against the left tile and the rest against the right one:
        // column 300 is column 44 of the right tile.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 512; ++x)
                differ += both.pixel(x, y) != (x < 256 ? drawnLeft : drawnRight).pixel(x % 256, y);
        EXPECT_EQ(differ, 0) << i;
    }
}

// Tile threads draw, path and hit-test one feature at once: each sees the same picture and the
// same hit rectangle as a lone drawing.
TEST_F(FeatureTest, OneFeatureDrawsOnSeveralThreadsAtOnce)
{
    const auto symbol = featureOf<SymbolFeature>(ObjectType::BOYLAT, 1, {{point(10, 20), false}});
    const Map m = map();
    const QRectF tile = tileAround(m, 10, 20);
    std::ostringstream out;
    // The reference is drawn before any thread starts, and its hit rectangle must still be the
    // same after they end.
    const QImage alone = drawn(*symbol, m, tile, out);
    const std::optional<QRectF> hit = symbol->hitRect(m);
    ASSERT_TRUE(hit);

    controller_->setRotate(45);
    const Map turned = map();
    std::vector<QImage> images(6);
    // Kept as int and not bool: a std::vector<bool> packs its elements into shared bytes, and the
    // threads would race when writing neighbouring ones.
    std::vector<int> hits(6);
    // Each thread waits until all six have arrived, so that the drawings overlap and do not run
    // one after another.
    std::latch start(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < images.size(); ++i)
        threads.emplace_back([&, i] {
            // Each thread writes to a stream of its own, since a string stream must not be written
            // from several threads at once.
            std::ostringstream mine;
            // Threads with an even index use the unturned map and the others the turned one, so
            // two projections of the same feature are used and kept at the same time.
            const Map& which = i % 2 ? turned : m;
            start.arrive_and_wait();
            images[i] = drawn(*symbol, which, i % 2 ? tileAround(turned, 10, 20) : tile, mine);
            // Asked right after this thread's own drawing, so the hit rectangle for its projection
            // must exist whatever the other threads do meanwhile.
            hits[i] = symbol->contains(which, which.pointOf(QPointF(20, 10)));
        });
    for (std::thread& thread : threads)
        thread.join();
    // The lone drawing was made with the unturned map, so just the even pictures can be held
    // against it.
    for (std::size_t i = 0; i < images.size(); i += 2)
        EXPECT_EQ(images[i], alone) << i;
    EXPECT_EQ(symbol->hitRect(m), hit);
    EXPECT_EQ(hits, std::vector<int>(6, 1));
}

TEST(SoundingTextTest, DepthsAndElevationsReadInTheUsersUnits)
{
    // The depth comes in tenths of a metre and is rounded: 12.3 m reads 12 in metres, 40 in feet
    // (40.35) and 7 in fathoms (6.73). An unknown unit gives no text.
    EXPECT_EQ(SoundingFeature::depthText(123, 1), "12");
    EXPECT_EQ(SoundingFeature::depthText(123, 0), "40");
    EXPECT_EQ(SoundingFeature::depthText(123, 2), "7");
    EXPECT_EQ(SoundingFeature::depthText(123, 3), std::nullopt);
    EXPECT_EQ(kFeetPerMetre, static_cast<float>(100.0 / 30.48));

    // 12.4 m is 40.68 feet and rounds to 41. Values that are not finite give no text, and neither
    // does 3e18, which in feet is about 9.8e18 and so above the largest signed 64-bit integer,
    // about 9.2e18.
    const struct {
        float elevation;
        std::uint32_t unit;
        std::optional<QString> text;
    } elevations[] = {
        {12.4f, 3, "12m"}, {12.4f, 1, "12m"}, {12.4f, 0, "41'"},         {12.4f, 2, "41'"}, {12.4f, 4, "41'"},
        {12.4f, 5, {}},    {-12.4f, 2, "-41'"}, {NAN, 2, {}}, {NAN, 1, {}},          {INFINITY, 0, {}}, {3e18f, 2, {}},
    };
    for (const auto& c : elevations)
        EXPECT_EQ(ElevationFeature::elevationText(c.elevation, c.unit), c.text) << c.elevation << " " << c.unit;
}

TEST(SeaBedTextTest, NaturesJoinWithCommasAndAnd)
{
    using N = SeaBedFeature::Nature;
    using Q = SeaBedFeature::Qualify;
    // The qualifier goes before its nature, commas separate the natures and "and" joins the last
    // one. No natures at all give an empty text.
    const std::pair<std::vector<SeaBedFeature::Entry>, QString> cases[] = {
        {{{N::sand, Q::fine}, {N::mud, {}}, {N::rock, Q::hard}}, "fine sand, mud and hard rock"},
        {{{N::sand, {}}}, "sand"},
        {{{N::sand, {}}, {N::mud, Q::soft}}, "sand and soft mud"},
        {{}, ""},
    };
    for (const auto& [natures, text] : cases) {
        SeaBedFeature seabed;
        seabed.natures = natures;
        EXPECT_EQ(seabed.seabedText(), text);
    }
}

TEST_F(FeatureTest, NamesUseTheirPenAndPlace)
{
    // The pen is held by reference because the check compares addresses: the very pen of TextPens
    // must be returned, not one that looks alike. The scale matters for the large font alone, with
    // 75000 the last scale that gets the bigger pen.
    const struct {
        bool largeText, largeFont;
        unsigned scale;
        const Pen& pen;
    } pens[] = {
        {false, true, 75000, TextPens::textLarge14()}, {false, true, 75001, TextPens::textLarge11()},
        {false, false, 1000, TextPens::text11()},      {true, true, 75000, TextPens::textLarge23()},
        {true, true, 75001, TextPens::textLarge18()},  {true, false, 75000, TextPens::text18()},
    };
    for (const auto& c : pens)
        EXPECT_EQ(&TextFeature::namePen(c.largeText, c.largeFont, c.scale), &c.pen) << c.scale;

    // A land name (PRIM 255: no base drawing) is centred at the extent's centre, up to 250000.
    const auto land = featureOf<LandFeature>(ObjectType::LNDARE, 255, {{point(10, 20), false}},
                                             {{AttributeType::OBJNAM, "Isle"}});
    std::ostringstream out;
    for (const auto& [scale, shown] : std::vector<std::pair<int, bool>>{{250000, true}, {250001, false}}) {
        setScale(scale);
        const Map m = map();
        const QRectF ink = inked(drawn(*land, m, tileAround(m, 10, 20), out));
        // The tile is laid around the name's position, so a centred name has its middle near 128
        // both ways. The vertical tolerance is wider, because the ink of a line of text is not
        // centred in its line box.
        EXPECT_EQ(!ink.isEmpty(), shown) << scale;
        if (shown) {
            EXPECT_NEAR(ink.center().x(), 128, 2);
            EXPECT_NEAR(ink.center().y(), 128, 6);
        }
    }

    // A text feature without a symbol on a point centres its name; one whose point look-up
    // places a symbol puts the name right of it.
    setScale(50000);
    const Map m = map();
    // The geoshape is a single point although the PRIM is 3, so the extent's centre, where the
    // name goes, is that point.
    const auto sea = featureOf<TextFeature>(ObjectType::SEAARE, 3, {{point(10, 20), false}},
                                            {{AttributeType::OBJNAM, "Bay"}});
    const QRectF centred = inked(drawn(*sea, m, tileAround(m, 10, 20), out));
    ASSERT_FALSE(centred.isEmpty());
    EXPECT_NEAR(centred.center().x(), 128, 2);

    const auto tss = featureOf<TextFeature>(ObjectType::LNDRGN, 255, {{point(10, 20), false}},
                                            {{AttributeType::OBJNAM, "Lane"}});
    const QRectF beside = inked(drawn(*tss, m, tileAround(m, 10, 20), out));
    ASSERT_FALSE(beside.isEmpty());
    // The name starts at 128 + 17, so its ink must reach beyond 155 on the right; a centred name
    // as short as this would end sooner.
    EXPECT_GT(beside.right(), 128 + 17 + 10) << "the name starts 17 points right of the symbol's point";

    // A point geoshape of two positions places no symbol, says so, and the name is centred.
    LatLons two{std::make_shared<const LatLon>(10, 20), std::make_shared<const LatLon>(10, 20)};
    // Both positions are the same, so the extent's centre stays at (10, 20) and the centred name
    // can be checked as before.
    auto pair = std::make_shared<IsolatedGeoshape>(GeoType::point, two, LatLon::boundingRect(two));
    const auto odd = featureOf<TextFeature>(ObjectType::LNDRGN, 255, {{pair, false}}, {{AttributeType::OBJNAM, "Lane"}});
    std::ostringstream said;
    const QRectF oddInk = inked(drawn(*odd, m, tileAround(m, 10, 20), said));
    // This drawing has a stream of its own, so the whole text can be compared: the message appears
    // exactly once.
    EXPECT_EQ(said.str(), "[WTF] Point Geoshape has [2] LatLons!\n");
    EXPECT_NEAR(oddInk.center().x(), 128, 2);

    // The diagnostic label: class and conditions at the extent centre + (10, 10); a PRIM outside
    // 1 to 3 draws nothing else.
    Cell cell;
    // Built from the record directly, because the second argument, true, is what asks for the
    // diagnostic label. TSSLPT is the class for which the conversion's table gives the
    // symbolDiagnostic kind.
    cell.feature(ObjectType::TSSLPT, 255, {});
    const auto lane = std::make_shared<SymbolFeature>(cell.features.back(), true);
    lane->setToGeoshapes({{point(10, 20), false}});
    const QRectF label = inked(drawn(*lane, m, tileAround(m, 10, 20), out));
    ASSERT_FALSE(label.isEmpty());
    EXPECT_NEAR(label.left(), 128 + 10, 2);
    // (inked's y is the lowest y-up row: the line box's lower edge, the ink just above the descent)
    EXPECT_NEAR(label.y(), 128 + 10 + 2, 3);
    EXPECT_GT(label.width(), 40) << "[TSSLPT]";
    // The label alone does not make the feature pickable: without a symbol drawn there is no hit
    // rectangle.
    EXPECT_FALSE(lane->hitRect(m));

    // No positions: no name at latitude 0, longitude 0.
    const auto lost = featureOf<TextFeature>(ObjectType::SEAARE, 255, {}, {{AttributeType::OBJNAM, "Nowhere"}});
    EXPECT_TRUE(inked(drawn(*lost, m, tileAround(m, 0, 0), out)).isEmpty());
}

} // namespace

} // namespace feature_test
