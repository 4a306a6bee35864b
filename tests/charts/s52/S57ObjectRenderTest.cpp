// The feature renderer's own routines on hand-made features: fills by depth, coverage, land
// points against the display scale, soundings, seabed and annotation texts, the anchor berth's
// radius, the night table and the contour switch.
#include "charts/s52/S57ObjectRender.h"

#include "core/NoPosition.h"
#include "core/S57Controller.h"
#include "charts/s52/S52Lupt.h"
#include "charts/s52/S52Model.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Depth.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57FeatureSpatial.h"
#include "charts/s57/S57Object.h"
#include "charts/s57/S57ObjectRenderParameter.h"
#include "charts/s57/S57Vector.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include <memory>
#include <vector>

namespace s57_object_render_test {

using namespace marlix;

namespace {

constexpr int kSize = 100;

// A colour as the presentation library gives it, not as the renderer under test hands it out.
QColor library(const char* token, const char* table = "DAY")
{
    const auto cols = S52Model::s52()->cols().value(QLatin1String(table));
    const auto entry = cols ? cols->ccie().value(QLatin1String(token)) : nullptr;
    EXPECT_TRUE(entry) << token << " in " << table;
    return entry ? entry->color() : QColor();
}

// Every rect needs drawing (or those meeting `only`); the rects asked about are kept.
class RecordingView : public S52Render::View {
public:
    bool needsToDrawS57ChartRect(const QRectF& rect, const S57ObjectRenderParameter&) const override
    {
        asked.push_back(rect);
        return !only || only->intersects(rect);
    }
    mutable std::vector<QRectF> asked;
    std::optional<QRectF> only;
};

struct Feature {
    std::shared_ptr<S57ChartItems> cell = std::make_shared<S57ChartItems>();
    std::shared_ptr<S57Feature> feature = std::make_shared<S57Feature>();
    std::shared_ptr<S57Object> object = std::make_shared<S57Object>();
    S57ObjectRenderParameter parameter;

    Feature(unsigned code, unsigned geometry, bool withObject = true)
    {
        feature->setObjectCode(code);
        feature->setGeometry(geometry);
        if (withObject)
            feature->setS57Object(object);
        parameter.setS57ChartItems(cell);
        parameter.setS57Feature(feature);
        parameter.setPositionOnChartPoint(NavPoint{50, 50});
    }
};

class S57ObjectRenderTest : public ::testing::Test {
protected:
    S57ObjectRenderTest() : image(kSize, kSize, QImage::Format_ARGB32_Premultiplied)
    {
        image.fill(Qt::white);
        render.setView(&view);
        render.setS57Controller(&projection);
        render.setDisplayScaleSource([this] { return displayScale; });
        render.setTextSink([this](const S52Render::Text& text) { texts.push_back(text); });
        render.setOutlineSource([this](const S57ObjectRenderParameter&) { return outline; });
        outline.addRect(20, 20, 60, 60);
    }

    // Draws the feature into a fresh white image (y up, one point per pixel).
    void draw(Feature& f)
    {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setTransform(QTransform(1, 0, 0, -1, 0, kSize));
        render.drawObject(painter, f.parameter, false);
    }
    QColor centre() const { return image.pixelColor(50, 50); }
    bool contains(const QColor& color) const
    {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (image.pixelColor(x, y) == color)
                    return true;
        return false;
    }
    bool blank() const
    {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    return false;
        return true;
    }

    S57Controller projection;
    RecordingView view;
    S57ObjectRender render;
    int displayScale = 40000;
    std::vector<S52Render::Text> texts;
    QPainterPath outline;
    QImage image;
};

TEST_F(S57ObjectRenderTest, DepthAreasAreFilledByTheirRangeAndAllCanBePicked)
{
    struct Case {
        double drval1;
        double drval2;
        const char* fill; // colour token, or null for no fill
    };
    const Case cases[] = {
        {-1.5, 2, "DEPIT"},
        {0, 5, "DEPVS"},
        {0, -1, "DEPIT"},
        {5, 10, nullptr},
    };
    for (const Case& c : cases) {
        Feature f(S57ObjectRender::depthArea, S57Feature::area);
        if (c.drval1 != 0)
            f.object->add(c.drval1, "depth minimum");
        f.object->add(c.drval2, "depth maximum");
        draw(f);
        SCOPED_TRACE(c.drval1);
        EXPECT_EQ(centre(), c.fill ? library(c.fill) : QColor(Qt::white));
        ASSERT_NE(f.object->hitPath(), nullptr);
        EXPECT_TRUE(f.object->containsPoint(QPointF(50, 50)));
    }
    EXPECT_NE(library("DEPIT"), library("DEPVS"));
}

TEST_F(S57ObjectRenderTest, CoverageWithoutDataIsNotFilled)
{
    Feature covered(S57ObjectRender::coverage, S57Feature::area);
    covered.object->add(S57Object::Codes{1}, "coverage");
    draw(covered);
    EXPECT_EQ(centre(), library("DEPDW"));

    Feature none(S57ObjectRender::coverage, S57Feature::area);
    none.object->add(S57Object::Codes{2}, "coverage");
    draw(none);
    EXPECT_TRUE(blank());
}

TEST_F(S57ObjectRenderTest, LandPointFollowsItsMinimumScaleCappedAtTwoAndAHalfMillion)
{
    struct Case {
        double minimumScale;
        int displayScale;
        bool drawn;
    };
    const Case cases[] = {
        {50000, 40000, true},
        {50000, 60000, false},
        {5000000, 2500000, true},
        {5000000, 3000000, false},
    };
    for (const Case& c : cases) {
        Feature f(S57ObjectRender::landArea, S57Feature::point);
        f.object->add(c.minimumScale, "minimum scale");
        displayScale = c.displayScale;
        draw(f);
        EXPECT_EQ(!blank(), c.drawn) << c.minimumScale << " at 1:" << c.displayScale;
    }
}

TEST_F(S57ObjectRenderTest, LandAreaIsFilledAndNamedLineIsStroked)
{
    Feature area(S57ObjectRender::landArea, S57Feature::area);
    area.feature->setHasName();
    area.object->add(std::string("Isle"), "name");
    draw(area);
    EXPECT_EQ(centre(), library("LANDA"));
    EXPECT_NE(area.object->hitPath(), nullptr);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].string, QStringLiteral("Isle"));

    Feature line(S57ObjectRender::landArea, S57Feature::line);
    draw(line);
    EXPECT_EQ(centre(), QColor(Qt::white));
    EXPECT_TRUE(contains(library("CSTLN")));
}

TEST_F(S57ObjectRenderTest, SoundingsOnlyFromOneIsolatedNodeInTheUnitAndSizeChosen)
{
    auto node = std::make_shared<S57Vector>();
    node->setRecordName(110);
    node->setRecordID(7);
    S57Depth depth;
    depth.setLatitude(0.0f);
    depth.setLongitude(0.0f);
    depth.setDepth(12.4f);
    node->addS57Depth(depth);

    Feature f(S57ObjectRender::sounding, S57Feature::point, false);
    f.cell->addS57Vector(node);
    S57FeatureSpatial spatial;
    spatial.setRecordName(110);
    spatial.setRecordID(7);
    f.feature->addS57FeatureSpatial(spatial);

    render.setDepthUnitSource([] { return unsigned(S57Depth::meters); });
    render.setLargeText(true);
    view.asked.clear();
    draw(f);
    // A coarse box around the run of depths, one around the depth, then the text's own rectangle.
    ASSERT_EQ(view.asked.size(), 3u);
    const S57TextSize large = S57Depth::size(depth.depthInMetersLarge());
    EXPECT_DOUBLE_EQ(view.asked[2].width(), large.width);
    EXPECT_DOUBLE_EQ(view.asked[2].height(), large.height);
    EXPECT_TRUE(view.asked[0].contains(view.asked[1]));
    EXPECT_TRUE(view.asked[1].contains(view.asked[2]));
    // Centred on the sounding's chart point.
    const NavPoint point = projection.positionToPoint(NavPoint{0, 0});
    EXPECT_NEAR(view.asked[2].center().x(), point.x, 1e-6);
    EXPECT_NEAR(view.asked[2].center().y(), point.y, 1e-6);

    render.setLargeText(false);
    view.asked.clear();
    draw(f);
    ASSERT_EQ(view.asked.size(), 3u);
    EXPECT_DOUBLE_EQ(view.asked[2].width(), S57Depth::size(depth.depthInMetersSmall()).width);

    // The same node as a connected node draws nothing.
    Feature connected(S57ObjectRender::sounding, S57Feature::point, false);
    auto other = std::make_shared<S57Vector>();
    other->setRecordName(120);
    other->setRecordID(7);
    other->addS57Depth(depth);
    connected.cell->addS57Vector(other);
    spatial.setRecordName(120);
    connected.feature->addS57FeatureSpatial(spatial);
    view.asked.clear();
    draw(connected);
    EXPECT_TRUE(view.asked.empty());
    EXPECT_TRUE(blank());

    // Switched off.
    render.setShowSoundings(false);
    view.asked.clear();
    draw(f);
    EXPECT_TRUE(view.asked.empty());
}

// Soundings are projected once per scale: a pan redraws with the kept chart points, a zoom
// (resetEdgePath, as the charts model's resetPaths does) and a node given another sounding
// project again.
// A sounding feature spread over the cell: runs of its depths far from the part redrawn are
// passed over at once, and the depths near it are tested and drawn as before.
TEST_F(S57ObjectRenderTest, SoundingsFarFromThePartRedrawnArePassedOverARunAtATime)
{
    auto node = std::make_shared<S57Vector>();
    node->setRecordName(110);
    node->setRecordID(9);
    for (int i = 0; i < 70; ++i) {
        S57Depth depth;
        depth.setLatitude(0.0f);
        depth.setLongitude(0.01f * static_cast<float>(i));
        depth.setDepth(5.0f + static_cast<float>(i));
        node->addS57Depth(depth);
    }
    Feature f(S57ObjectRender::sounding, S57Feature::point, false);
    f.cell->addS57Vector(node);
    S57FeatureSpatial spatial;
    spatial.setRecordName(110);
    spatial.setRecordID(9);
    f.feature->addS57FeatureSpatial(spatial);
    render.setDepthUnitSource([] { return unsigned(S57Depth::meters); });

    // Only around the 41st depth (of the second run of 32).
    const NavPoint target = projection.positionToPoint(NavPoint{0.40, 0.0});
    view.only = QRectF(target.x - 1, target.y - 1, 2, 2);
    view.asked.clear();
    draw(f);
    view.only.reset();
    // Three run boxes, a coarse box for each depth of the second run, and the text rectangles of
    // those whose coarse box meets the part (each depth lies far more than a box from the next).
    std::size_t texts = 0;
    for (const QRectF& box : view.asked)
        texts += box.width() < 60 ? 1 : 0;
    EXPECT_EQ(view.asked.size(), 3u + 32u + texts);
    EXPECT_GE(texts, 1u);
}

// A sounding feature's chart points are kept for the projection's plane: kept while it stays,
// made again at a new scale (never the old scale's), and again when the node gained a depth.
TEST_F(S57ObjectRenderTest, SoundingsKeepTheirChartPointsForTheProjectionsPlane)
{
    auto node = std::make_shared<S57Vector>();
    node->setRecordName(110);
    node->setRecordID(3);
    S57Depth depth;
    depth.setLongitude(1.5f);
    depth.setLatitude(2.5f);
    depth.setDepth(8.0f);
    node->addS57Depth(depth);
    Feature f(S57ObjectRender::sounding, S57Feature::point, false);
    f.cell->addS57Vector(node);
    S57FeatureSpatial spatial;
    spatial.setRecordName(110);
    spatial.setRecordID(3);
    f.feature->addS57FeatureSpatial(spatial);
    render.setDepthUnitSource([] { return unsigned(S57Depth::meters); });

    auto centres = [&] {
        view.asked.clear();
        draw(f);
        std::vector<QPointF> points;
        for (std::size_t i = 1; i < view.asked.size(); i += 2)
            points.push_back(view.asked[i].center());
        return points;
    };
    const NavPoint before = projection.positionToPoint(NavPoint{1.5, 2.5});
    ASSERT_EQ(centres().size(), 1u);
    EXPECT_TRUE(f.feature->keepsDrawing());

    projection.setScale(projection.scale() * 4);
    projection.chartSize();
    const NavPoint after = projection.positionToPoint(NavPoint{1.5, 2.5});
    ASSERT_GT(std::abs(after.x - before.x), 1.0);
    std::vector<QPointF> points = centres();
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0].x(), after.x, 1e-6);

    f.feature->resetEdgePath();
    EXPECT_FALSE(f.feature->keepsDrawing());
    points = centres();
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0].x(), after.x, 1e-6);
    EXPECT_NEAR(points[0].y(), after.y, 1e-6);

    S57Depth second;
    second.setLongitude(-1.5f);
    second.setLatitude(-2.5f);
    second.setDepth(3.0f);
    node->addS57Depth(second);
    points = centres();
    ASSERT_EQ(points.size(), 2u);
    const NavPoint added = projection.positionToPoint(NavPoint{-1.5, -2.5});
    EXPECT_NEAR(points[1].x(), added.x, 1e-6);
    EXPECT_NEAR(points[1].y(), added.y, 1e-6);
}

// The drawing pass's anchor is kept like the outline, for the projection's plane: a new scale
// shows at once (what was kept at the old one is not read), so does a new anchor, and a feature
// without one has no position.
TEST_F(S57ObjectRenderTest, KeptAnchorFollowsTheScaleAndANewAnchor)
{
    Feature f(S57ObjectRender::sounding, S57Feature::point, false);
    EXPECT_FALSE(isKnown(render.keptPositionOnChartForFeature(f.parameter)));
    S57Coordinate anchor;
    anchor.setLongitude(1.5f);
    anchor.setLatitude(2.5f);
    f.feature->setS57Coordinate(anchor);
    auto same = [](const NavPoint& a, const NavPoint& b) { return a.x == b.x && a.y == b.y; };
    const NavPoint before = render.positionOnChartForFeature(f.parameter);
    EXPECT_TRUE(same(render.keptPositionOnChartForFeature(f.parameter), before));

    projection.setScale(projection.scale() * 4);
    projection.chartSize();
    const NavPoint after = render.positionOnChartForFeature(f.parameter);
    ASSERT_FALSE(same(before, after));
    EXPECT_TRUE(same(render.keptPositionOnChartForFeature(f.parameter), after));
    f.feature->resetEdgePath();
    EXPECT_TRUE(same(render.keptPositionOnChartForFeature(f.parameter), after));

    anchor.setLongitude(-1.5f);
    f.feature->setS57Coordinate(anchor);
    EXPECT_TRUE(same(render.keptPositionOnChartForFeature(f.parameter), render.positionOnChartForFeature(f.parameter)));
    f.feature->setS57Coordinate(std::nullopt);
    EXPECT_FALSE(isKnown(render.keptPositionOnChartForFeature(f.parameter)));
}

TEST_F(S57ObjectRenderTest, SeabedAndTurbulenceLabelsGoToTheTextLayerInItalic)
{
    S57ObjectRender::Vocabulary words;
    words.natureOfSurface = [](const std::vector<int>& codes) {
        return codes == std::vector<int>{4} ? QStringLiteral("sand") : QString();
    };
    words.natureOfSurfaceQualifying = [](const std::vector<int>& codes) {
        return codes == std::vector<int>{1} ? QStringLiteral("fine") : QString();
    };
    words.turbulence = [](const std::vector<int>&) { return QStringLiteral("eddies"); };
    render.setVocabulary(words);

    Feature both(S57ObjectRender::seabedArea, S57Feature::area);
    both.object->add(S57Object::Codes{4}, "nature of surface");
    both.object->add(S57Object::Codes{1}, "nature of surface qualifier");
    draw(both);
    Feature natureOnly(S57ObjectRender::seabedArea, S57Feature::area);
    natureOnly.object->add(S57Object::Codes{4}, "nature of surface");
    draw(natureOnly);
    Feature turbulence(S57ObjectRender::waterTurbulence, S57Feature::point);
    turbulence.object->add(S57Object::Codes{2}, "turbulence");
    draw(turbulence);

    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].string, QStringLiteral("fine sand"));
    EXPECT_EQ(texts[1].string, QStringLiteral("sand"));
    EXPECT_EQ(texts[2].string, QStringLiteral("eddies"));
    for (const S52Render::Text& text : texts) {
        EXPECT_TRUE(text.italic);
        EXPECT_FALSE(text.filledFrame);
        EXPECT_FALSE(text.largeText);
        EXPECT_EQ(text.point, QPointF(50, 50));
    }

    render.setShowSurface(false);
    texts.clear();
    draw(both);
    EXPECT_TRUE(texts.empty());
}

TEST_F(S57ObjectRenderTest, AnnotationTextSetsSizeAndOffset)
{
    struct Case {
        const char* text;
        bool large;
        QPointF offset;
    };
    const Case cases[] = {
        {"S:1 X:10 Y:-5", true, {10, -5}},
        {"S:0", false, {0, 0}},
        {"X:3 S:2", true, {0, 0}},     // an offset needs both X and Y
        {"Y:2.5 X:-1.5", false, {-1.5, 2.5}},
        {"S:x X:1 Y:", false, {0, 0}}, // no numbers
    };
    for (const Case& c : cases) {
        const S57ObjectRender::AnnotationStyle style = S57ObjectRender::parseAnnotation(c.text);
        EXPECT_EQ(style.large, c.large) << c.text;
        EXPECT_EQ(style.offset, c.offset) << c.text;
    }

    Feature f(S57ObjectRender::annotation, S57Feature::point);
    f.object->add(std::string("Harbour"), "name");
    f.object->add(std::string("S:0"), "zoom level 1");
    f.object->add(std::string("S:1 X:10 Y:-5"), "zoom level 3");
    draw(f);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].string, QStringLiteral("Harbour"));
    EXPECT_TRUE(texts[0].largeText);
    EXPECT_FALSE(texts[0].italic);
    EXPECT_EQ(texts[0].point, QPointF(60, 45));

    // Without any zoom-level text nothing is shown.
    Feature bare(S57ObjectRender::annotation, S57Feature::point);
    bare.object->add(std::string("Harbour"), "name");
    texts.clear();
    draw(bare);
    EXPECT_TRUE(texts.empty());
}

TEST_F(S57ObjectRenderTest, AnchorBerthDrawsItsRadiusOnlyWhenPositive)
{
    auto lupt = std::make_shared<S52Lupt>();
    lupt->setInst("AC(CHRED)");

    Feature zero(S57ObjectRender::anchorBerth, S57Feature::area);
    zero.feature->setS52Lupt(lupt);
    draw(zero);
    // The look-up's area colour alone, no circle.
    EXPECT_NE(centre(), QColor(Qt::white));
    EXPECT_FALSE(contains(library("CHGRN")));

    // 1:40000 at 72 dpi or less: a 200 m radius is a few points.
    Feature circle(S57ObjectRender::anchorBerth, S57Feature::point);
    circle.object->add(200.0, "radius");
    circle.parameter.setPositionOnChartPoint(projection.positionToPoint(NavPoint{0, 0}));
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // Centre the chart point in the image.
        const NavPoint p = circle.parameter.positionOnChartPoint();
        painter.setTransform(QTransform(1, 0, 0, -1, 50 - p.x, 50 + p.y));
        render.drawObject(painter, circle.parameter, false);
    }
    const QPainterPath* hit = circle.object->hitPath();
    ASSERT_NE(hit, nullptr);
    const double r = hit->boundingRect().width() / 2;
    const NavPoint edge = projection.positionToPoint(NavMath::positionAtDistance(NavPoint{0, 0}, 0, 200 * 0.0005396));
    EXPECT_NEAR(r, std::fabs(edge.y - circle.parameter.positionOnChartPoint().y), 1e-6);
    EXPECT_GT(r, 1.0);
    // The circle is stroked in the radius colour, the centre is left alone.
    EXPECT_EQ(centre(), QColor(Qt::white));
    EXPECT_TRUE(contains(library("CHGRN")));
}

TEST_F(S57ObjectRenderTest, LowLightSelectsTheNightTable)
{
    Feature land(S57ObjectRender::landArea, S57Feature::area);
    render.setLowLight(1);
    EXPECT_EQ(render.s52Render().colorTable(), S52Render::night);
    draw(land);
    EXPECT_EQ(centre(), library("LANDA", "NIGHT"));
    EXPECT_NE(library("LANDA", "NIGHT"), library("LANDA"));
    render.setLowLight(0);
    draw(land);
    EXPECT_EQ(centre(), library("LANDA"));
}

TEST_F(S57ObjectRenderTest, ContoursSwitchOffInTheChartAndTheOverview)
{
    Feature f(S57ObjectRender::depthContour, S57Feature::line);
    draw(f);
    EXPECT_FALSE(blank());

    render.setShowDepthContours(false);
    draw(f);
    EXPECT_TRUE(blank());
    QPainter painter(&image);
    render.drawDepthContour(painter, f.parameter, 1.0f / 16, false);
    painter.end();
    EXPECT_TRUE(blank());
}

TEST_F(S57ObjectRenderTest, OtherClassesFollowTheirLookUpAndNothingWithoutOne)
{
    Feature without(75, S57Feature::point);
    draw(without);
    EXPECT_TRUE(blank());

    auto lupt = std::make_shared<S52Lupt>();
    lupt->setInst("AC(DEPDW);AC(CHRED)");
    Feature with(112, S57Feature::area);
    with.feature->setS52Lupt(lupt);
    draw(with);
    EXPECT_EQ(centre(), library("CHRED"));
}

TEST_F(S57ObjectRenderTest, OutlinesMoveToTheCellOriginOnlyWhenAsked)
{
    Feature f(S57ObjectRender::depthArea, S57Feature::area);
    // No coverage: nothing to move by.
    EXPECT_EQ(render.renderEdgePathForParameter(f.parameter, true).boundingRect(), QRectF(20, 20, 60, 60));
    EXPECT_EQ(render.renderEdgePathForParameter(f.parameter, false).boundingRect(), QRectF(20, 20, 60, 60));
    // The kept outline is not changed by changing the copy.
    QPainterPath copy = render.renderEdgePathForParameter(f.parameter, false);
    copy.translate(5, 5);
    EXPECT_EQ(outline.boundingRect(), QRectF(20, 20, 60, 60));
    EXPECT_EQ(render.positionOnChartForFeature(f.parameter).x, -10000.0);
}

} // namespace

namespace {

// A line feature of one edge between two nodes of `cell`, at the given degrees, without an anchor.
void addEdge(Feature& f, NavPoint from, NavPoint to)
{
    std::uint32_t id = 1;
    for (const NavPoint& at : {from, to}) {
        auto node = std::make_shared<S57Vector>();
        node->setRecordName(120);
        node->setRecordID(id++);
        node->addS57Coordinate(S57Coordinate(static_cast<float>(at.y), static_cast<float>(at.x)));
        f.cell->addS57Vector(node);
    }
    auto edge = std::make_shared<S57Vector>();
    edge->setRecordName(130);
    edge->setRecordID(7);
    for (std::int32_t node : {1, 2}) {
        S57VectorPointer end;
        end.setRecordName(120);
        end.setRecordID(node);
        edge->addS57VectorPointer(end);
    }
    f.cell->addS57Vector(edge);
    S57FeatureSpatial spatial;
    spatial.setRecordName(130);
    spatial.setRecordID(7);
    spatial.setOrient(1);
    f.feature->addS57FeatureSpatial(spatial);
}

} // namespace

// A line without an anchor (a shoreline construction's edge, say) puts its symbols and texts at the
// unknown point, which no view shows: its reach lies around its outline alone, so a pan's strip far
// from it passes it over, and a strip across it does not.
TEST_F(S57ObjectRenderTest, AFeatureWithoutAnAnchorReachesOnlyAroundItsOutline)
{
    render.setOutlineSource({});
    Feature f(122, S57Feature::line);
    addEdge(f, NavPoint{0.001, 0.001}, NavPoint{0.002, 0.001});
    ASSERT_FALSE(f.feature->anchorPoint(projection));

    const std::optional<QRectF> reach = render.drawnReach(f.parameter);
    ASSERT_TRUE(reach);
    const NavPoint a = projection.positionToPoint(NavPoint{0.001, 0.001});
    const NavPoint b = projection.positionToPoint(NavPoint{0.002, 0.001});
    EXPECT_TRUE(reach->contains(QPointF(a.x, a.y)));
    EXPECT_TRUE(reach->contains(QPointF(b.x, b.y)));
    EXPECT_FALSE(reach->contains(QPointF(kNoPosition, kNoPosition)));
    // No further from the outline than the widest symbol of the library (and a margin).
    const double grown = render.s52Render().symbolReach() + 100;
    EXPECT_LE(reach->width(), std::abs(b.x - a.x) + 2 * grown);
    EXPECT_LE(reach->height(), std::abs(b.y - a.y) + 2 * grown);
}

} // namespace s57_object_render_test
