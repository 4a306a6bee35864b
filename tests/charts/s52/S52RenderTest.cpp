// The S-52 instruction interpreter drawn into offscreen images (y-up chart points, one point per
// pixel, no antialiasing so probes are exact), over the shipped presentation library. Features
// are made by hand; the conditional procedures are checked against the plain instructions they
// stand for, drawn the same way.

#include "core/S57Controller.h"
#include "core/UnitsModel.h"
#include "charts/s52/S52Model.h"
#include "charts/s52/S52Render.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Object.h"
#include "charts/s57/S57ObjectRenderParameter.h"
#include "charts/s57/S57ObjectsModel.h"
#include "platform/ProcessTime.h"
#include "platform/YUpPainter.h"
#include "tests/support/PixelCompare.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace marlix::s52_render_test {
namespace {

// Side of the square test image in pixels and in chart points. The default feature position (100,
// 100) and the probe coordinates throughout the tests assume 200, so changing it means reworking
// them.
constexpr int kSize = 200;
// A mid-grey, so that both black and white paint show against it and a half-transparent fill lands
// measurably between the two. The helpers count a pixel as painted when it differs from exactly
// this value.
const QColor kBackground(90, 90, 90);

// Every rectangle that meets the image needs drawing.
class ImageView : public S52Render::View {
public:
    bool needsToDrawS57ChartRect(const QRectF& rect, const S57ObjectRenderParameter&) const override
    {
        // QRectF::intersects is false for a rectangle with no width or no height and for one that
        // merely touches the edge. The box of a horizontal line therefore never passes this check,
        // which the dashed line test relies on.
        return rect.intersects(QRectF(0, 0, kSize, kSize));
    }
};

// The pixel that covers chart point (x, y) (y up).
QColor pixelAt(const QImage& image, double x, double y)
{
    // Row 0 is the top of the image, so y is turned over: (70, 35) reads column 70, row 199 - 35 =
    // 164. Probes at .5 lie in the middle of a pixel. The point must lie inside the image.
    return image.pixelColor(int(std::floor(x)), kSize - 1 - int(std::floor(y)));
}

bool isBackground(const QColor& colour)
{
    // Compares rgb(), which leaves alpha out of the comparison.
    return colour.rgb() == kBackground.rgb();
}

// Pixels of `image` in chart column x (y up) that are not background.
int paintedInColumn(const QImage& image, double x)
{
    // Scanning the whole column measures the thickness of a horizontal line without having to know
    // which rows it landed on.
    int count = 0;
    for (int y = 0; y < kSize; ++y)
        count += isBackground(pixelAt(image, x, y + 0.5)) ? 0 : 1;
    return count;
}

// The mean position (chart points, relative to `origin`) of the painted pixels.
QPointF paintedCentroid(const QImage& image, const QPointF& origin)
{
    double sx = 0, sy = 0;
    int n = 0;
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            if (image.pixelColor(px, py).rgb() != kBackground.rgb()) {
                sx += px + 0.5;
                // Row py covers chart heights from kSize - py - 1 to kSize - py, so its middle is
                // half a point below kSize - py. Row 99, for instance, has its middle at 100.5.
                sy += (kSize - py) - 0.5;
                ++n;
            }
        }
    }
    // NaN for an empty image makes the callers' numeric comparisons fail, where (0, 0) would look
    // like a symbol centred on its origin.
    return n ? QPointF(sx / n - origin.x(), sy / n - origin.y()) : QPointF(qQNaN(), qQNaN());
}

bool isBlank(const QImage& image)
{
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            if (image.pixelColor(px, py).rgb() != kBackground.rgb())
                return false;
        }
    }
    return true;
}

// A feature and its object, already tied to each other. Tests set class and geometry on the
// feature and attributes on the object. Both are shared pointers, so a copy or a const Feature
// still reaches, and can change, the same object.
struct Feature {
    std::shared_ptr<S57Feature> feature;
    std::shared_ptr<S57Object> object;
};

Feature makeFeature(std::uint32_t objectClass, std::uint32_t geometry = S57Feature::point)
{
    Feature made;
    made.feature = std::make_shared<S57Feature>();
    made.feature->setObjectCode(objectClass);
    made.feature->setGeometry(geometry);
    made.object = S57Object::s57Object();
    // The tie is made in both directions: the object learns its feature here and the feature its
    // object below. Tests that need a feature without a readable object later undo the second half
    // with setS57Object(nullptr).
    made.object->setS57Feature(nullptr, made.feature);
    made.feature->setS57Object(made.object);
    return made;
}

// Hangs `child` from `parent` as the object vocabulary links them.
void link(const Feature& parent, const Feature& child)
{
    // Both directions have to be set. The mark name test draws the parent and expects its child's
    // light in the text, while the top mark and light tests draw the child and depend on what it
    // hangs from.
    parent.object->addChildS57Object(child.object);
    child.object->setAsChild();
    child.object->setParentS57Object(parent.object);
}

// Wires one renderer to plain members that stand in for the chart: a test sets outline_ and
// scale_, draws, and reads the image or texts_. The renderer asks through callbacks at the moment
// it draws, so changing a member between two draws is enough.
class S52RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running. Without the library many of the
        // expectations that an image is blank would hold for the wrong reason.
        ASSERT_FALSE(S52Model::s52()->symb().isEmpty()) << "the shipped presentation library did not load";
        render_.setView(&view_);
        // The parameter is ignored, so whichever feature is drawn gets the current outline_.
        render_.setOutlineSource([this](const S57ObjectRenderParameter&) { return outline_; });
        render_.setTextSink([this](const S52Render::Text& text) { texts_.push_back(text); });
        render_.setDisplayScaleSource([this] { return scale_; });
    }

    static S57ObjectRenderParameter parameter(const Feature& feature, const std::string& instruction,
                                              const QPointF& point = {100, 100})
    {
        // Carries the feature, one instruction and the chart position. The outline is not part of
        // it: lines and areas take theirs from outline_, so `point` matters for symbols and texts.
        S57ObjectRenderParameter made;
        made.setS57Feature(feature.feature);
        made.setInstString(instruction);
        made.setPositionOnChartPoint(NavPoint{point.x(), point.y()});
        return made;
    }

    QImage draw(const std::function<void(QPainter&)>& paint)
    {
        QImage image(kSize, kSize, QImage::Format_ARGB32);
        image.fill(kBackground);
        QPainter painter(&image);
        // Used purely for its effect on `painter`, so it has to exist before `paint` runs.
        // pixelAt() turns y over in the same way, and without this object the picture and the
        // probes would be mirror images.
        YUpPainter flipped(painter, kSize);
        paint(painter);
        return image;
    }

    // Draws the instructions in order for the feature at `point`.
    QImage draw(const Feature& feature, std::initializer_list<std::string> instructions,
                const QPointF& point = {100, 100})
    {
        // The instructions share one painter and one renderer, and later ones paint over earlier
        // ones. Each gets a new parameter object, so whatever carries over from one instruction to
        // the next is not held there.
        return draw([&](QPainter& painter) {
            for (const std::string& instruction : instructions)
                render_.processInstruction(painter, parameter(feature, instruction, point));
        });
    }

    QColor token(const char* name) const
    {
        // Looks the token up in the table the renderer has selected now, so call it after
        // setColorTable(). An unknown token gives an invalid QColor, whose rgb() reads as black;
        // check isValid() where that could hide a failure.
        const auto ccie = render_.s52CcieForToken(QString::fromLatin1(name));
        return ccie ? ccie->color() : QColor();
    }

    S52Render render_;
    ImageView view_;
    // Empty until a test sets it, which is enough for tests that draw symbols alone. It stays in
    // force for later draws.
    QPainterPath outline_;
    // Texts are appended in drawing order and not cleared between draws, so a test that draws in
    // several rounds either clears the list or counts the total.
    std::vector<S52Render::Text> texts_;
    // Scale denominator, here 1:15000. That is large enough for mark names to be shown without
    // pointing at the mark, which stops being so at 20000.
    int scale_ = 15000;
};

QPainterPath rectanglePath(const QRectF& rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

QPainterPath linePath(std::initializer_list<QPointF> points)
{
    // Builds a single open run: only the first point is a move, so a dash pattern continues around
    // the corners. An empty list gives an empty path.
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    return path;
}

// ---- areas ----

TEST_F(S52RenderTest, AreaColourFillsTheOutlineInTheSelectedTable)
{
    const Feature area = makeFeature(42, S57Feature::area); // depth area
    // Covers x from 20 to 120 and y from 10 to 60. Had the picture not been turned over, the fill
    // would occupy rows 10 to 59 and the probe at (70, 150), which is row 49, would find it.
    outline_ = rectanglePath(QRectF(20, 10, 100, 50));
    QColor dayColour;
    // Day has to come first, because its colour is remembered for the night pass to differ from.
    for (int table : {S52Render::day, S52Render::night}) {
        SCOPED_TRACE(table);
        render_.setColorTable(table);
        const QColor expected = token("DEPDW");
        ASSERT_TRUE(expected.isValid());
        if (table == S52Render::day)
            dayColour = expected;
        else
            EXPECT_NE(expected.rgb(), dayColour.rgb());
        const QImage image = draw(area, {"AC(DEPDW)"});
        EXPECT_EQ(pixelAt(image, 70, 35).rgb(), expected.rgb());
        // y is up: the upper half of the image stays empty.
        EXPECT_TRUE(isBackground(pixelAt(image, 70, 150)));
        EXPECT_TRUE(isBackground(pixelAt(image, 125, 35)));
    }
    // Drawing also leaves the outline on the object as its hit path. After two draws the box is
    // still that of the outline, so the second draw replaces the path and does not add to it.
    ASSERT_NE(area.object->hitPath(), nullptr);
    EXPECT_EQ(area.object->hitPath()->boundingRect(), QRectF(20, 10, 100, 50));
}

TEST_F(S52RenderTest, LinesAndSymbolsTakeTheSelectedTablesColours)
{
    const Feature line = makeFeature(30, S57Feature::line);
    const Feature buoy = makeFeature(17);
    // An L with legs along y = 100 and x = 190, so that the line has an area for its box and both
    // directions can be probed.
    outline_ = linePath({{10, 100}, {190, 100}, {190, 150}});
    // The style and the symbol are looked up once for both tables; their colours are resolved
    // inside the loop, where the renderer's current table applies.
    const auto style = render_.s52LnstForToken("ACHARE51");
    const auto symbol = render_.s52SymbForToken("BOYCAN01");
    ASSERT_TRUE(style && symbol);
    for (int table : {S52Render::day, S52Render::night}) {
        SCOPED_TRACE(table);
        render_.setColorTable(table);
        const QImage solid = draw(line, {"LS(SOLID,2,CHMGD)"});
        EXPECT_EQ(pixelAt(solid, 50.5, 100.5).rgb(), token("CHMGD").rgb());
        EXPECT_EQ(pixelAt(solid, 190.5, 125.5).rgb(), token("CHMGD").rgb());
        const QImage complex = draw(line, {"LC(ACHARE51)"});
        // The probe is 3.5 points past the corner, 183.5 along the line. Ten periods of 18 points
        // end at 180, so it lies 3.5 into a dash of 12 and must be painted.
        EXPECT_EQ(pixelAt(complex, 190.5, 103.5).rgb(), render_.s52CcieForS52Item(*style)->color().rgb());
        // The buoy's painted pixels all carry colours of its paths in this table.
        const QImage buoyImage = draw(buoy, {"SY(BOYCAN01)"});
        // Collected after the table is selected, since path colours follow it. With no
        // antialiasing there are no blended edge pixels, so each painted pixel must match one of
        // the set exactly.
        QSet<QRgb> colours;
        for (const S52Path& path : render_.s52PathsForS52Item(*symbol))
            colours.insert(path.color.rgb());
        int painted = 0;
        for (int py = 0; py < kSize; ++py) {
            for (int px = 0; px < kSize; ++px) {
                const QRgb rgb = buoyImage.pixel(px, py);
                if (rgb != kBackground.rgb()) {
                    ++painted;
                    EXPECT_TRUE(colours.contains(rgb)) << px << "," << py;
                }
            }
        }
        // Guards the loop above, which checks nothing if the symbol was not drawn.
        EXPECT_GT(painted, 20);
    }
}

TEST_F(S52RenderTest, AreaColourTransparency)
{
    const Feature area = makeFeature(42, S57Feature::area);
    outline_ = rectanglePath(QRectF(0, 0, 50, 50));
    const QColor black = token("CHBLK");
    struct Case {
        const char* instruction;
        double opacity;
    };
    // Each step from 1 to 3 takes a quarter off the opacity. The values 0 and 4 lie outside that
    // range and must leave the fill opaque, as if no transparency were given.
    for (const Case& c : {Case{"AC(CHBLK)", 1.0}, Case{"AC(CHBLK,1)", 0.75}, Case{"AC(CHBLK,2)", 0.5},
                          Case{"AC(CHBLK,3)", 0.25}, Case{"AC(CHBLK,0)", 1.0}, Case{"AC(CHBLK,4)", 1.0}}) {
        SCOPED_TRACE(c.instruction);
        const QColor got = pixelAt(draw(area, {c.instruction}), 25, 25);
        // Mixes background and fill by opacity. For a black with red 0, an opacity of 0.75 gives
        // 90 - 67.5 = 22.5. The tolerance of 2 absorbs rounding, and red alone suffices to measure
        // the mix.
        const double expected = kBackground.red() + c.opacity * (black.red() - kBackground.red());
        EXPECT_NEAR(got.red(), expected, 2.0);
    }
}

TEST_F(S52RenderTest, UnsurveyedAndBuiltUpAreasAreNotFilledButBecomeHitPaths)
{
    outline_ = rectanglePath(QRectF(20, 20, 60, 60));
    for (std::uint32_t objectClass : {154u, 13u}) {
        SCOPED_TRACE(objectClass);
        // A new feature for each class, so a hit path found below can come only from the draw that
        // left the picture blank.
        const Feature area = makeFeature(objectClass, S57Feature::area);
        EXPECT_TRUE(isBlank(draw(area, {"AC(NODTA)"})));
        ASSERT_NE(area.object->hitPath(), nullptr);
        EXPECT_EQ(area.object->hitPath()->boundingRect(), QRectF(20, 20, 60, 60));
    }
}

TEST_F(S52RenderTest, AreaPatternTintsInThePatternColour)
{
    const Feature area = makeFeature(46, S57Feature::area);
    outline_ = rectanglePath(QRectF(20, 20, 60, 60));
    const auto pattern = render_.s52PattForToken("DRGARE01");
    ASSERT_TRUE(pattern);
    const auto ccie = render_.s52CcieForS52Item(*pattern);
    ASSERT_TRUE(ccie);
    const QColor got = pixelAt(draw(area, {"AP(DRGARE01)"}), 50, 50);
    // The pattern is laid on as a flat tint of 15 percent and not as repeated symbols. A pattern
    // colour with red 190 would give 90 + 0.15 * 100 = 105.
    EXPECT_NEAR(got.red(), kBackground.red() + 0.15 * (ccie->color().red() - kBackground.red()), 2.0);
    EXPECT_TRUE(isBlank(draw(area, {"AP(NOSUCHPT)"})));
    // One miss in all: the known pattern above adds none, the unknown name exactly one.
    EXPECT_EQ(render_.misses().patterns, 1);
}

TEST_F(S52RenderTest, AnOutlineOutsideTheRedrawnAreaDrawsNothing)
{
    const Feature area = makeFeature(42, S57Feature::area);
    // Starts at 300 on both axes, well beyond the 200-point image.
    outline_ = rectanglePath(QRectF(300, 300, 50, 50));
    EXPECT_TRUE(isBlank(draw(area, {"AC(DEPDW)"})));
    // The view's refusal also keeps the outline from becoming a hit path, so an area that was not
    // drawn cannot be picked through it.
    EXPECT_EQ(area.object->hitPath(), nullptr);
    // Without a view nothing needs drawing.
    render_.setView(nullptr);
    // Brought back into the picture, so that the missing view is the one thing left that can keep
    // it blank.
    outline_ = rectanglePath(QRectF(20, 20, 50, 50));
    EXPECT_TRUE(isBlank(draw(area, {"AC(DEPDW)", "LC(ACHARE51)", "SY(BOYCAN01)"})));
}

// ---- lines ----

TEST_F(S52RenderTest, DashedLineIsCappedAtTwoWideWithTwelveOnSixOff)
{
    // A horizontal line: its box has no height and meets no rectangle, yet it is drawn.
    const Feature line = makeFeature(30, S57Feature::line);
    outline_ = linePath({{10, 100}, {190, 100}});
    // Asks for a width of 3 and must get 2, which centred on y = 100 fills the rows on either side
    // of it.
    const QImage dashed = draw(line, {"LS(DASH,3,CHBLK)"});
    const QColor black = token("CHBLK");
    EXPECT_EQ(paintedInColumn(dashed, 15.5), 2);
    // The pattern starts at x = 10: on to 22, off to 28, on to 40, off to 46. The probes sit in
    // the pixels on both sides of each switch. The lengths are points, although Qt itself counts
    // dash patterns in pen widths.
    for (double x : {10.5, 21.5, 28.5, 39.5, 46.5})
        EXPECT_EQ(pixelAt(dashed, x, 100.5).rgb(), black.rgb()) << x;
    for (double x : {22.5, 27.5, 40.5, 45.5})
        EXPECT_TRUE(isBackground(pixelAt(dashed, x, 100.5))) << x;

    // The next instruction on the same outline starts afresh: solid and 1 wide.
    const QImage solid = draw(line, {"LS(DASH,3,CHBLK)", "LS(SOLID,1,CSTLN)"});
    // In a gap of the dash only the solid 1-wide line shows.
    EXPECT_EQ(paintedInColumn(solid, 24.5), 1);
    // Inside a dash the 1-wide line lies within the two rows already painted, so the count does
    // not grow.
    EXPECT_EQ(paintedInColumn(solid, 15.5), 2);
    // A 1-wide line centred on y = 100 straddles two rows and may be painted in either, so both
    // are accepted.
    EXPECT_TRUE(pixelAt(solid, 24.5, 100.5).rgb() == token("CSTLN").rgb()
                || pixelAt(solid, 24.5, 99.5).rgb() == token("CSTLN").rgb());

    // Two on and four off: dots cover 10 to 12 and 16 to 18, with the gap from 12 to 16 between
    // them.
    const QImage dotted = draw(line, {"LS(DOTT,2,CHBLK)"});
    for (double x : {10.5, 11.5, 16.5, 17.5})
        EXPECT_EQ(pixelAt(dotted, x, 100.5).rgb(), black.rgb()) << x;
    for (double x : {12.5, 15.5})
        EXPECT_TRUE(isBackground(pixelAt(dotted, x, 100.5))) << x;
}

TEST_F(S52RenderTest, VeryLongDashedLineStaysDashedAndInPhase)
{
    // Far longer than Qt dashes (it strokes such lines solid): the part in view keeps its dash,
    // in the phase it has when the whole line is measured from its start.
    const Feature line = makeFeature(30, S57Feature::line);
    outline_ = linePath({{-400000, 100}, {400000, 100}});
    const QImage image = draw(line, {"LS(DASH,2,CHBLK)"});
    const QColor black = token("CHBLK");
    // How far into its 18-point period the dash is at x = 0, 400000 points along the line.
    const double start = std::fmod(400000.0, 18.0);
    for (int x = 1; x < 60; ++x) {
        const double along = std::fmod(start + x + 0.5, 18.0);
        const bool on = along < 12;
        // Within a point of a switch the rounding of the pixel decides, so those columns are left
        // out; 7, 8, 13 and 14 are the first of them.
        if (std::fabs(along - 12) < 1 || along < 1 || along > 17)
            continue; // pixel edges
        EXPECT_EQ(pixelAt(image, x + 0.5, 100.5).rgb() == black.rgb(), on) << x;
    }
}

TEST_F(S52RenderTest, LineStyleNeedsThreeParts)
{
    const Feature line = makeFeature(30, S57Feature::line);
    outline_ = linePath({{10, 10}, {190, 190}});
    // Too few parts, too many parts and an unknown colour are drawn into one image, so a blank
    // result rules out all three at once.
    EXPECT_TRUE(isBlank(draw(line, {"LS(SOLID,1)", "LS(SOLID,1,CHBLK,X)", "LS(SOLID,1,NOCOL)"})));
    // The same outline with a well-formed instruction does draw, so the blank above is not owed to
    // the outline.
    EXPECT_FALSE(isBlank(draw(line, {"LS(SOLID,1,CHBLK)"})));
}

TEST_F(S52RenderTest, ComplexLineUsesTheOutlinesLastPenWidth)
{
    const auto style = render_.s52LnstForToken("ACHARE51");
    ASSERT_TRUE(style);
    const auto colour = render_.s52CcieForS52Item(*style);
    ASSERT_TRUE(colour);
    // An L so the box has an area.
    outline_ = linePath({{10, 100}, {190, 100}, {190, 150}});
    const Feature fresh = makeFeature(30, S57Feature::line);
    const QImage thin = draw(fresh, {"LC(ACHARE51)"});
    EXPECT_TRUE(pixelAt(thin, 15.5, 100.5).rgb() == colour->color().rgb()
                || pixelAt(thin, 15.5, 99.5).rgb() == colour->color().rgb());
    EXPECT_EQ(paintedInColumn(thin, 15.5), 1);
    // Dashed 12 on, 6 off.
    EXPECT_TRUE(isBackground(pixelAt(thin, 24.5, 100.5)));

    const Feature stroked = makeFeature(30, S57Feature::line);
    // The complex line takes its width of 2 from the solid line stroked just before it. It paints
    // over that line in its own colour, and in its gaps the solid line remains.
    const QImage wide = draw(stroked, {"LS(SOLID,2,CHGRD)", "LC(ACHARE51)"});
    EXPECT_EQ(pixelAt(wide, 15.5, 100.5).rgb(), colour->color().rgb());
    EXPECT_EQ(paintedInColumn(wide, 15.5), 2);
    EXPECT_EQ(stroked.object->hitPath() != nullptr, true);
}

// ---- symbols ----

TEST_F(S52RenderTest, SymbolRotationTurnsClockwise)
{
    const Feature light = makeFeature(75);
    const QPointF at(100, 100);
    const QPointF upright = paintedCentroid(draw(light, {"SY(LIGHTS13)"}), at);
    // The flare points away from its pivot.
    ASSERT_GT(std::hypot(upright.x(), upright.y()), 3.0);
    // A centroid at (2, 6) when upright should move to (6, -2). The tolerance of 1 allows for the
    // pixels that change when a symbol is rotated without antialiasing.
    const QPointF turned = paintedCentroid(draw(light, {"SY(LIGHTS13,90)"}), at);
    // 90° clockwise in y-up coordinates: (x, y) -> (y, -x).
    EXPECT_NEAR(turned.x(), upright.y(), 1.0);
    EXPECT_NEAR(turned.y(), -upright.x(), 1.0);

    // ORIENT less the projection's rotation; a name longer than 8 characters is cut.
    S57Controller projection;
    projection.setRotate(30);
    render_.setS57Controller(&projection);
    light.object->add(120.0, "orientation");
    // The orientation of 120 less the projection's 30 is 90, so ORIENT must give the very image
    // that the literal 90 gives.
    const QImage reference = draw(light, {"SY(LIGHTS13,90)"});
    EXPECT_EQ(draw(light, {"SY(LIGHTS13,ORIENT)"}), reference);
    EXPECT_EQ(draw(light, {"SY(LIGHTS13XYZ,90)"}), reference);
    // Point features too are left with a hit path once their symbol has been drawn.
    ASSERT_NE(light.object->hitPath(), nullptr);
}

TEST_F(S52RenderTest, SymbolNeedsAReadableObjectAndAKnownName)
{
    Feature bare = makeFeature(17);
    // Cuts the feature from its object, although `bare` still holds the object itself. The symbol
    // name is a valid one, so this blank image is due to the cut.
    bare.feature->setS57Object(nullptr);
    EXPECT_TRUE(isBlank(draw(bare, {"SY(BOYCAN01)"})));
    const Feature buoy = makeFeature(17);
    EXPECT_TRUE(isBlank(draw(buoy, {"SY(NOSUCHSY)"})));
    // Only the unknown name counts as a miss. The symbol refused for want of an object was not
    // looked for in vain and adds nothing.
    EXPECT_EQ(render_.misses().symbols, 1);
    EXPECT_FALSE(isBlank(draw(buoy, {"SY(BOYCAN01)"})));
    // Far outside the image (even grown by its own size) it is not drawn.
    EXPECT_TRUE(isBlank(draw(buoy, {"SY(BOYCAN01)"}, {400, 400})));
}

TEST_F(S52RenderTest, SymbolColoursFollowEachRenderersOwnTable)
{
    // A day view and a night view share the library; each keeps its own colours whatever the
    // other selected last.
    const Feature light = makeFeature(75);
    const QImage dayBefore = draw(light, {"SY(LIGHTS11)"});
    S52Render night;
    night.setView(&view_);
    night.setColorTable(S52Render::night);
    // Uses the overload that takes a function, since the other one draws with render_.
    const QImage nightImage = draw([&](QPainter& painter) {
        night.processInstruction(painter, parameter(light, "SY(LIGHTS11)"));
    });
    EXPECT_NE(nightImage, dayBefore);
    // Drawing by day again after the night renderer has worked shows that selecting a table there
    // left this renderer's colours alone.
    EXPECT_EQ(draw(light, {"SY(LIGHTS11)"}), dayBefore);
    const auto symbol = render_.s52SymbForToken("LIGHTS11");
    ASSERT_TRUE(symbol);
    EXPECT_NE(render_.s52PathsForS52Item(*symbol).front().color, night.s52PathsForS52Item(*symbol).front().color);
}

TEST_F(S52RenderTest, NoColourTableDrawsNothing)
{
    // The value 4 selects none of the tables, and the renderer then reports noTable.
    render_.setColorTable(4);
    EXPECT_EQ(render_.colorTable(), S52Render::noTable);
    EXPECT_FALSE(render_.s52CcieForToken("CHBLK"));
    const Feature area = makeFeature(42, S57Feature::area);
    outline_ = rectanglePath(QRectF(20, 20, 60, 60));
    EXPECT_TRUE(isBlank(draw(area, {"AC(DEPDW)", "LS(SOLID,1,CHBLK)", "SY(BOYCAN01)", "LC(ACHARE51)"})));
    // The state is not final: choosing a real table makes the tokens resolvable again.
    render_.setColorTable(S52Render::dusk);
    EXPECT_TRUE(render_.s52CcieForToken("CHBLK"));
}

TEST_F(S52RenderTest, UnknownInstructionsAndProceduresDrawNothing)
{
    const Feature buoy = makeFeature(17);
    outline_ = rectanglePath(QRectF(20, 20, 60, 60));
    // Covers an unknown operation, an empty string, one shorter than an operation name, and
    // procedures whose names are unknown or lack their number. None may draw or fail.
    EXPECT_TRUE(isBlank(draw(buoy, {"XX(BOYCAN01)", "", "S", "CS(SOUNDG03)", "CS(SYMINS02)", "CS(LIGHTS)",
                                    "CS(LIGHTSXX)"})));
    // Misses count library items that were asked for and not found, so an instruction that is not
    // understood leaves the total at 0.
    EXPECT_EQ(render_.misses().total(), 0);
}

// ---- texts ----

TEST_F(S52RenderTest, TextInstructionsHandNamesToTheTextLayer)
{
    const Feature anchorage = makeFeature(4, S57Feature::area);
    // The flag on the feature and the name on the object are separate, and the helper sets
    // neither.
    anchorage.feature->setHasName();
    anchorage.object->setName("North Roads");
    // The third instruction has too few parts and yields no text, hence two entries below from
    // three instructions.
    draw(anchorage, {"TX(OBJNAM,1,2,3,'15110',1,-1,CHBLK,26)", "TE('%s','OBJNAM',1,2,2,'15110',0,0,CHBLK,26)",
                     "TX(OBJNAM,1,2)"});
    ASSERT_EQ(texts_.size(), 2u);
    EXPECT_EQ(texts_[0].string, "North Roads");
    // The offset of 1, -1 moves the text from (100, 100) to (120, 80): 20 points a unit here, with
    // the negative value going down because y is up.
    EXPECT_EQ(texts_[0].point, QPointF(120, 80));
    EXPECT_TRUE(texts_[0].largeText);
    EXPECT_TRUE(texts_[0].italic);
    EXPECT_FALSE(texts_[0].filledFrame);
    // No offset for TE, and the chart point of the next instruction is unchanged.
    EXPECT_EQ(texts_[1].point, QPointF(100, 100));

    texts_.clear();
    // Switches off the name of the area, while its information text must still come through. One
    // entry is therefore expected from the two instructions.
    render_.setShowPlaceNames(false);
    anchorage.object->setInformation("Anchoring prohibited in summer");
    draw(anchorage, {"TX(OBJNAM,1,2,3,'15110',0,0,CHBLK,26)", "TX(INFORM,1,2,3,'15110',0,0,CHBLK,26)"});
    ASSERT_EQ(texts_.size(), 1u);
    EXPECT_EQ(texts_[0].string, "Anchoring prohibited in summer");
    EXPECT_FALSE(texts_[0].largeText);
}

TEST_F(S52RenderTest, MarkNameCarriesTheLightOfTheMark)
{
    const Feature buoy = makeFeature(17);
    buoy.feature->setIsNavAid();
    buoy.object->setName("B1");
    const Feature light = makeFeature(75);
    // The codes become abbreviations in the label: colour 3 reads R, characteristic 2 reads Fl,
    // and the period is written with one decimal and an s.
    light.object->add(S57Object::Codes{3}, "color");
    light.object->add(S57Object::Codes{2}, "characteristic");
    light.object->add(4.0, "signal period");
    link(buoy, light);
    const std::string instruction = "TX(OBJNAM,3,1,2,'15110',0,0,CHBLK,21)";

    draw(buoy, {instruction});
    ASSERT_EQ(texts_.size(), 1u);
    EXPECT_EQ(texts_[0].string, "B1 [R Fl 4.0s]");
    EXPECT_TRUE(texts_[0].filledFrame);
    EXPECT_TRUE(texts_[0].italic);
    EXPECT_FALSE(texts_[0].largeText);

    // Takes the light apart step by step. Without its period the bracket gets shorter; without its
    // characteristic the bracket goes altogether, although the colour is still set.
    light.object->remove("signal period");
    EXPECT_EQ(render_.markName(parameter(buoy, instruction)), "B1 [R Fl]");
    light.object->remove("characteristic");
    EXPECT_EQ(render_.markName(parameter(buoy, instruction)), "B1");

    // At 1:20000 only the mark under the pointer is named.
    texts_.clear();
    scale_ = 20000;
    draw(buoy, {instruction});
    EXPECT_TRUE(texts_.empty());
    // Pointing at the mark brings its name back at a scale that has just hidden it.
    render_.setHitS57Object(buoy.object.get());
    draw(buoy, {instruction});
    EXPECT_EQ(texts_.size(), 1u);
    render_.setShowMarkNames(false);
    draw(buoy, {instruction});
    // Still one, because the list was not cleared and the last draw added nothing: names switched
    // off win over the mark being pointed at.
    EXPECT_EQ(texts_.size(), 1u);
}

TEST_F(S52RenderTest, ElevationInTheDistanceUnits)
{
    const Feature landmark = makeFeature(74);
    landmark.object->add(12.0, "elevation");
    UnitsModel* units = UnitsModel::units();
    // The units model is shared by whoever asks for it, so its setting has to be put back before
    // the test ends.
    const std::uint32_t saved = units->surfaceDistanceUnits();
    const std::string instruction = "TE('%04.0lf','ELEVAT',3,1,2,'15110',0,0,CHBLK,21)";
    draw(landmark, {instruction});
    EXPECT_TRUE(texts_.empty()); // elevations are off by default
    render_.setShowElevations(true);
    units->setSurfaceDistanceUnits(3);
    draw(landmark, {instruction});
    units->setSurfaceDistanceUnits(2);
    draw(landmark, {instruction});
    // Restored before the first assertion that can leave the test early; a failure below then
    // cannot pass feet on to other tests.
    units->setSurfaceDistanceUnits(saved);
    ASSERT_EQ(texts_.size(), 2u);
    // The instruction's format would pad to 0012, but the label is the bare number with its unit.
    // In feet, 12 * 3.2808 is 39.37, rounded to 39.
    EXPECT_EQ(texts_[0].string, "12m");
    EXPECT_EQ(texts_[1].string, "39'");
}

// ---- conditional symbology ----

struct ConditionalCase {
    const char* name;
    std::uint32_t objectClass;
    std::uint32_t geometry;
    // Run on a new feature before the procedure is drawn. The const does not hinder it, since the
    // attributes live in the shared object.
    std::function<void(const Feature&)> attributes;
    std::string procedure;
    std::vector<std::string> expected; // empty: draws nothing
};

TEST_F(S52RenderTest, ConditionalProceduresDrawWhatTheirRulesChoose)
{
    // These small factories return functions that set attributes. They capture by value because
    // the returned functions run later, when the factory's parameters are gone; the keys are
    // literals and outlive them all.
    auto codes = [](const char* key, S57Object::Codes values) {
        return [=](const Feature& f) { f.object->add(values, key); };
    };
    auto number = [](const char* key, double value) {
        return [=](const Feature& f) { f.object->add(value, key); };
    };
    auto both = [](std::function<void(const Feature&)> a, std::function<void(const Feature&)> b) {
        return [=](const Feature& f) { a(f); b(f); };
    };
    auto none = [](const Feature&) {};
    // Several rows sit on a limit or test precedence: a sounding of 20 still gives OBSTRN01 where
    // 25 gives DANGER02, and obstruction category 7 wins over a water level. Geometry is 1 for
    // points, 2 for lines and 3 for areas.
    const std::vector<ConditionalCase> cases = {
        {"white and green light", 75, 1, codes("color", {1, 4}), "CS(LIGHTS06)", {"SY(LIGHTS12,135)"}},
        {"green and white light", 75, 1, codes("color", {4, 1}), "CS(LIGHTS05)", {"SY(LITDEF11,135)"}},
        {"white light", 75, 1, codes("color", {1}), "CS(LIGHTS06)", {"SY(LIGHTS13,45)"}},
        {"red light", 75, 1, codes("color", {3}), "CS(LIGHTS06)", {"SY(LIGHTS11,135)"}},
        {"floodlight", 75, 1, codes("light", {8}), "CS(LIGHTS06)", {"SY(LIGHTS82)"}},
        {"light without colour", 75, 1, none, "CS(LIGHTS06)", {}},
        {"foul ground first", 86, 1, both(codes("obstruction", {7}), codes("water level", {2})), "CS(OBSTRN07)",
         {"SY(FOULGND1)"}},
        {"obstruction over 20 m", 86, 1, number("value of sounding", 25), "CS(OBSTRN07)", {"SY(DANGER02)"}},
        {"obstruction at 20 m", 86, 1, number("value of sounding", 20), "CS(OBSTRN05)", {"SY(OBSTRN01)"}},
        {"covering rock", 153, 1, codes("water level", {3}), "CS(OBSTRN07)", {"SY(UWTROC03)"}},
        {"obstruction area", 86, 3, codes("water level", {2}), "CS(OBSTRN07)",
         {"SY(OBSTRN11)", "LS(DOTT,1,DNGHL)"}},
        {"ruined pier", 122, 2, both(codes("condition", {2}), codes("shoreline construction", {4})), "CS(SLCONS04)",
         {"LS(DASH,1,CSTLN)"}},
        {"drying wharf", 122, 2, both(codes("shoreline construction", {6}), codes("water level", {3})),
         "CS(SLCONS03)", {"LS(DASH,2,CSTLN)"}},
        {"breakwater", 122, 2, codes("shoreline construction", {6}), "CS(SLCONS04)", {"LS(SOLID,4,CSTLN)"}},
        {"shoreline construction point", 122, 1, none, "CS(SLCONS04)", {}},
        {"quality of position line", 30, 2, none, "CS(QUAPOS01)", {"LS(SOLID,1,CSTLN)"}},
        {"restriction", 112, 3, codes("restriction", {7}), "CS(RESTRN01)", {}},
        {"anchoring prohibited", 112, 3, codes("restriction", {1}), "CS(RESARE04)",
         {"LS(DASH,1,CHMGD)", "SY(ACHRES51)"}},
        {"fishing prohibited", 112, 3, codes("restriction", {4}), "CS(RESARE03)",
         {"LS(DASH,1,CHMGD)", "SY(FSHRES51)"}},
        {"restricted area", 112, 3, none, "CS(RESARE04)", {"LS(DASH,1,CHMGD)", "SY(ENTRES51)"}},
        {"dredged area", 46, 3, none, "CS(DEPARE03)", {"AP(DRGARE01)", "LS(SOLID,1,DEPCN)"}},
        {"depth area", 42, 3, none, "CS(DEPARE02)", {}},
        {"dangerous wreck", 159, 1, codes("wreck", {2}), "CS(WRECKS05)", {"SY(WRECKS05)"}},
        {"non-dangerous wreck", 159, 1, codes("wreck", {1}), "CS(WRECKS03)", {"SY(WRECKS04)"}},
        {"hull showing", 159, 1, codes("wreck", {5}), "CS(WRECKS05)", {"SY(WRECKS01)"}},
        {"wreck category 3", 159, 1, codes("wreck", {3}), "CS(WRECKS05)", {}},
        {"wreck of unknown category", 159, 1, none, "CS(WRECKS05)", {"SY(WRECKS05)"}},
    };
    // One square serves all cases; where a rule strokes a line, it strokes this boundary.
    outline_ = rectanglePath(QRectF(40, 40, 120, 120));
    for (const ConditionalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Feature feature = makeFeature(c.objectClass, c.geometry);
        c.attributes(feature);
        // Lights that hang from a mark get no circle of their own.
        const Feature mark = makeFeature(17);
        link(mark, feature);
        const QImage got = draw(feature, {c.procedure});
        if (c.expected.empty()) {
            EXPECT_TRUE(isBlank(got));
            continue;
        }
        // Needed before the comparison: if the procedure and the plain instructions both drew
        // nothing, the two images would be equal as well.
        EXPECT_FALSE(isBlank(got));
        // Draws the plain instructions in the listed order for the same feature, so overlapping
        // strokes and symbols stack as the procedure must stack them.
        QImage expected = draw([&](QPainter& painter) {
            for (const std::string& instruction : c.expected)
                render_.processInstruction(painter, parameter(feature, instruction));
        });
        EXPECT_EQ(got, expected);
        // Without a readable object no procedure draws.
        Feature bare = makeFeature(c.objectClass, c.geometry);
        bare.feature->setS57Object(nullptr);
        EXPECT_TRUE(isBlank(draw(bare, {c.procedure})));
    }
    // Asserts that the symbols, line styles, patterns and colours these rules ask for were all
    // found in the library.
    EXPECT_EQ(render_.misses().total(), 0);
}

TEST_F(S52RenderTest, TopMarkSymbolByParent)
{
    struct Case {
        std::uint32_t parentClass;
        int shape;
        const char* expected;
    };
    // The same shape 7 gives TOPMAR65 on a parent of class 17 and TOPMAR85 on one of class 7, so
    // the parent decides which set is used. A parent of class 75 gives no symbol at all.
    for (const Case& c : {Case{17, 7, "SY(TOPMAR65)"}, Case{7, 7, "SY(TOPMAR85)"}, Case{76, 40, "SY(TMARDEF2)"},
                          Case{5, 0, "SY(TMARDEF1)"}, Case{14, 33, "SY(TMARDEF2)"}, Case{75, 7, nullptr}}) {
        // Packs class and shape into one number for the failure message: 17 and 7 show as 1707.
        SCOPED_TRACE(c.parentClass * 100 + c.shape);
        const Feature parent = makeFeature(c.parentClass);
        const Feature topMark = makeFeature(144);
        // A shape of 0 stands for a top mark without the attribute, which is then expected to get
        // a default symbol.
        if (c.shape)
            topMark.object->add(S57Object::Codes{c.shape}, "daymark shape");
        link(parent, topMark);
        const QImage got = draw(topMark, {"CS(TOPMAR01)"});
        if (!c.expected)
            EXPECT_TRUE(isBlank(got));
        else
            EXPECT_EQ(got, draw(topMark, {c.expected}));
    }
    // A top mark that hangs from nothing is not drawn.
    const Feature alone = makeFeature(144);
    alone.object->add(S57Object::Codes{7}, "daymark shape");
    EXPECT_TRUE(isBlank(draw(alone, {"CS(TOPMAR01)"})));
}

TEST_F(S52RenderTest, LightWithoutAParentGetsItsCircle)
{
    const Feature light = makeFeature(75);
    light.object->add(S57Object::Codes{1}, "color");
    const QImage image = draw(light, {"CS(LIGHTS06)"});
    const QImage symbolOnly = draw(light, {"SY(LIGHTS13,45)"});
    // The difference is the circle. Its left edge is at x = 96 and the 2-wide stroke covers 95 to
    // 97, which puts the probe at 95.5 on it.
    EXPECT_NE(image, symbolOnly);
    // The circle of diameter 8 about the light, 2 wide.
    EXPECT_EQ(pixelAt(image, 95.5, 100.5).rgb(), token("CHBLK").rgb());
}

// ---- light sectors ----

class S52SectorTest : public S52RenderTest {
protected:
    void SetUp() override
    {
        // The base set-up connects the view and the sources; without it nothing would be drawn and
        // there would be no scale to read.
        S52RenderTest::SetUp();
        light_ = makeFeature(75);
        light_.object->add(S57Object::Codes{1}, "color");
        light_.object->add(45.0, "sector1");
        light_.object->add(135.0, "sector2");
        scale_ = 25000;
    }
    // A point `distance` from the light towards `bearing` (degrees true, y up), on a chart turned
    // counter-clockwise by `rotation`.
    static QPointF toward(double bearing, double distance, double rotation = 0)
    {
        // Bearings run clockwise from north, while cos and sin count counter-clockwise from east.
        // Bearing 225 becomes -135 degrees, and at a distance of 31 the point is about (78.1,
        // 78.1).
        const double a = (90.0 - bearing + rotation) * M_PI / 180.0;
        return {100 + distance * std::cos(a), 100 + distance * std::sin(a)};
    }
    bool white(const QImage& image, const QPointF& point) const
    {
        // False means merely that the pixel is not pure white; something in another colour may
        // still be there.
        return pixelAt(image, point.x(), point.y()).rgb() == QColor(Qt::white).rgb();
    }
    Feature light_;
};

TEST_F(S52SectorTest, LimitsAndArcLieOnTheBearings)
{
    // Visible from seaward between 045 and 135: the limits run from the light towards 225 and
    // 315, and the arc of radius 60 (1:25000) spans the west.
    const QImage image = draw(light_, {"CS(LIGHTS06)"});
    // The dash starts at the light with a period of 5. A distance of 31 is 1 into a period and so
    // painted, while the 34 probed further down is 4 into one and falls in the gap.
    EXPECT_TRUE(white(image, toward(225, 31)));
    EXPECT_TRUE(white(image, toward(315, 31)));
    EXPECT_FALSE(white(image, toward(45, 31)));
    EXPECT_FALSE(white(image, toward(135, 31)));
    // Limit lines are dashed 3 on, 2 off and end at the arc.
    EXPECT_FALSE(white(image, toward(225, 34)));
    for (double bearing : {230.0, 270.0, 310.0})
        EXPECT_TRUE(white(image, toward(bearing, 60))) << bearing;
    // The nearest of these, 200 and 340, are 25 degrees beyond the limits of 225 and 315.
    for (double bearing : {0.0, 90.0, 180.0, 200.0, 340.0})
        EXPECT_FALSE(white(image, toward(bearing, 60))) << bearing;
    // 4 wide and solid.
    EXPECT_TRUE(white(image, toward(270, 61.5)));
    // The stroke is centred on radius 60 and runs from 58 to 62, so 61.5 is on it and 63 is off.
    EXPECT_FALSE(white(image, toward(270, 63)));

    // A chart turned 90° counter-clockwise turns the sector with it.
    S57Controller projection;
    projection.setRotate(90);
    render_.setS57Controller(&projection);
    const QImage turned = draw(light_, {"CS(LIGHTS06)"});
    // With the chart turned, bearing 270 points down the image to (100, 40). The unturned place at
    // (40, 100) must now be free of the arc.
    EXPECT_TRUE(white(turned, toward(270, 60, 90)));
    EXPECT_TRUE(white(turned, toward(225, 31, 90)));
    EXPECT_FALSE(white(turned, toward(270, 60)));
}

TEST_F(S52SectorTest, FaintLightHasAThinDashedArc)
{
    light_.object->add(S57Object::Codes{3}, "visibility");
    const QImage image = draw(light_, {"CS(LIGHTS06)"});
    int on = 0;
    // Probes 89 bearings, leaving out 225 and 315 because the limit lines reach the arc there. A
    // solid arc would score 89 and a missing one 0; a dashed one falls between the two bounds.
    for (int degree = 226; degree < 315; ++degree)
        on += white(image, toward(degree, 60)) ? 1 : 0;
    EXPECT_GT(on, 20);
    EXPECT_LT(on, 85);
    EXPECT_FALSE(white(image, toward(270, 61.5)));
}

TEST_F(S52SectorTest, SmallScaleObscuredOrUnknownScaleDrawsNoSector)
{
    const Feature mark = makeFeature(17);
    // Hanging the light from a mark removes its circle, so that the fallback can be compared with
    // the bare symbol.
    link(mark, light_);
    const QImage symbol = draw(light_, {"SY(LIGHTS13,45)"});
    scale_ = 60000;
    EXPECT_EQ(draw(light_, {"CS(LIGHTS06)"}), symbol);
    // Before the first display scale is known the sector has no radius: the symbol is drawn.
    scale_ = 0;
    EXPECT_EQ(draw(light_, {"CS(LIGHTS06)"}), symbol);
    // Calls the sector drawing itself, to show that it too draws nothing without a scale, whatever
    // the procedure decides beforehand.
    QImage direct = draw([&](QPainter& painter) { render_.drawSector(painter, parameter(light_, "")); });
    EXPECT_TRUE(isBlank(direct));
    scale_ = 25000;
    render_.setShowSectors(false);
    EXPECT_EQ(draw(light_, {"CS(LIGHTS06)"}), symbol);
    render_.setShowSectors(true);
    light_.object->add(S57Object::Codes{7}, "visibility");
    // Visibility 7 suppresses the light entirely: the symbol that stands in for a hidden sector in
    // the cases above is not drawn either.
    EXPECT_TRUE(isBlank(draw(light_, {"CS(LIGHTS06)"})));
    // A limit due north is a limit.
    light_.object->add(S57Object::Codes{1}, "visibility");
    light_.object->add(0.0, "sector1");
    // With the first limit at 0 the line runs towards 180, straight down to (100, 69). A bearing
    // of 0 must not be taken for a missing attribute.
    EXPECT_TRUE(white(draw(light_, {"CS(LIGHTS06)"}), toward(180, 31)));
}

TEST(S52RenderSector, LimitLineDirection)
{
    // From the light to seaward: the bearing plus 180, turned with the chart.
    const QPainterPath north = S52Render::buildSector(180, 1.0);
    // A factor of 1.0 gives a line of 100 units. Bearing 180 plus 180 is due north, so the path
    // ends at (0, 100), relative to the light.
    EXPECT_NEAR(north.currentPosition().x(), 0.0, 1e-3);
    EXPECT_NEAR(north.currentPosition().y(), 100.0, 1e-3);
    const QPainterPath west = S52Render::buildSector(90, 0.5);
    EXPECT_NEAR(west.currentPosition().x(), -50.0, 1e-3);
    EXPECT_NEAR(west.currentPosition().y(), 0.0, 1e-3);
    // Bearing 90 leads west on an unturned chart; turned 90 degrees counter-clockwise, west points
    // down, hence (0, -50) at half length.
    const QPainterPath turned = S52Render::buildSector(90, 0.5, 90);
    EXPECT_NEAR(turned.currentPosition().x(), 0.0, 1e-3);
    EXPECT_NEAR(turned.currentPosition().y(), -50.0, 1e-3);
}

// ---- the ECDIS Chart 1 cells ----

std::shared_ptr<S57ChartItems> loadCell(const QString& path)
{
    S57ObjectsModel::install();
    auto cell = std::make_shared<S57ChartItems>();
    S57CatalogRecord base;
    base.setPath(path.toStdString());
    std::string message;
    // A cell that cannot be read gives a null pointer and the message is dropped, so callers have
    // to assert on the result.
    if (!cell->load(base, base, &message))
        return nullptr;
    // Comes after loading, since there are no objects to link before it.
    cell->linkObjects();
    return cell;
}

const S52Model::LuptTable& tableFor(const S57Feature& feature)
{
    const S52Model& library = *S52Model::s52();
    // Areas share the default branch with any geometry that is neither point nor line.
    switch (feature.geometry()) {
    case S57Feature::point: return library.lupt(S52Lupt::Table::paperChart);
    case S57Feature::line: return library.lupt(S52Lupt::Table::lines);
    default: return library.lupt(S52Lupt::Table::symbolizedBoundaries);
    }
}

// Draws every look-up entry of the feature's class and geometry (a superset of the one the cell
// would choose) at the image centre.
void drawAllEntries(S52Render& render, QPainter& painter, const std::shared_ptr<S57ChartItems>& cell,
                    const std::shared_ptr<S57Feature>& feature)
{
    const auto entries = tableFor(*feature).find(std::string(S52Model::objectCodeAcronym(feature->objectCode())));
    // A class without entries for this geometry is skipped quietly and draws nothing.
    if (entries == tableFor(*feature).end())
        return;
    S57ObjectRenderParameter parameter;
    parameter.setS57ChartItems(cell);
    parameter.setS57Feature(feature);
    // Features are put at the image centre wherever they lie in the cell, and their lines and
    // areas use the fixture's outline. The test is about the instructions and not about positions.
    parameter.setPositionOnChartPoint(NavPoint{100, 100});
    // One parameter object serves all entries, with just the instruction string changing, and the
    // entries paint over each other.
    for (const auto& entry : entries->second) {
        for (const std::string& instruction : entry->inst()) {
            parameter.setInstString(instruction);
            render.processInstruction(painter, parameter);
        }
    }
}

TEST_F(S52RenderTest, EcdisChartOneCellsDrawWithoutMissingSymbolsOrColours)
{
    const QDir root(test::dataPath("ecdis-chart1/ENC_ROOT"));
    const QStringList cells = root.entryList({"*.000"}, QDir::Files, QDir::Name);
    // A missing or incomplete data folder fails here; with no cells the loop below would pass
    // without testing anything.
    ASSERT_EQ(cells.size(), 14);
    outline_ = linePath({{95, 95}, {105, 95}, {105, 105}, {95, 105}, {95, 95}});
    for (const QString& name : cells) {
        const std::shared_ptr<S57ChartItems> cell = loadCell(root.filePath(name));
        ASSERT_TRUE(cell) << name.toStdString();
        for (int table : {S52Render::day, S52Render::dusk, S52Render::night}) {
            SCOPED_TRACE(name.toStdString() + " table " + std::to_string(table));
            render_.setColorTable(table);
            // Cleared for each cell and table, so that the counts below belong to the combination
            // named in the trace.
            render_.resetMisses();
            // The image is thrown away. Drawing is done for the misses it records.
            draw([&](QPainter& painter) {
                for (const std::shared_ptr<S57Feature>& feature : cell->s57Features())
                    drawAllEntries(render_, painter, cell, feature);
            });
            // An empty cell would record no misses and look like a success.
            EXPECT_FALSE(cell->s57Features().empty());
            const S52Render::Misses& misses = render_.misses();
            EXPECT_EQ(misses.symbols, 0);
            EXPECT_EQ(misses.lineStyles, 0);
            EXPECT_EQ(misses.patterns, 0);
            EXPECT_EQ(misses.colours, 0);
        }
    }
}

TEST_F(S52RenderTest, EcdisChartOneLightsWrecksAndObstructionsAreDrawn)
{
    // Every one of them draws something; the counts are GDAL's (ogrinfo -so <cell> <class>).
    struct Case {
        const char* cell;
        std::uint32_t objectClass;
        int count;
    };
    const Case cases[] = {
        {"AA4C1XMS.000", 75, 7}, {"AA4C1XMS.000", 86, 1},  {"AA5C1AB1.000", 75, 1},  {"AA5C1HIO.000", 86, 2},
        {"AA5C1JKL.000", 86, 6}, {"AA5C1JKL.000", 153, 1}, {"AA5C1PRS.000", 75, 10}, {"AA5C1QO2.000", 75, 8},
        {"AA5C1QO2.000", 159, 1},
    };
    // A square outline with an area, so that boundaries and fills are visible too.
    outline_ = rectanglePath(QRectF(40, 40, 120, 120));
    // A scale at which sectors have a radius, so that lights with limits show them.
    scale_ = 25000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cell) + " " + std::string(S52Model::objectCodeAcronym(c.objectClass)));
        const std::shared_ptr<S57ChartItems> cell = loadCell(test::dataPath(QString("ecdis-chart1/ENC_ROOT/") + c.cell));
        ASSERT_TRUE(cell);
        int drawn = 0;
        for (const std::shared_ptr<S57Feature>& feature : cell->s57Features()) {
            if (feature->objectCode() != c.objectClass)
                continue;
            ASSERT_TRUE(feature->s57Object());
            // Each feature gets an image of its own, so one that draws nothing cannot hide behind
            // another's paint.
            const QImage image = draw([&](QPainter& painter) { drawAllEntries(render_, painter, cell, feature); });
            EXPECT_FALSE(isBlank(image)) << feature->recordID();
            drawn += isBlank(image) ? 0 : 1;
        }
        // Fails when a feature drew nothing and also when the loader produced more or fewer
        // features of the class than expected.
        EXPECT_EQ(drawn, c.count);
    }
}

} // namespace
} // namespace marlix::s52_render_test

namespace marlix::s52_render_test {
namespace {

// Simple and complex lines (and area boundaries, which the same instructions stroke) from the
// picture to ten million points off it, drawn as the chart window draws (aliased): each paints on
// the picture what the same line a few thousand points long paints there, in milliseconds where
// Qt's stroker would walk the whole line.
TEST_F(S52RenderTest, LinesMillionsOfPointsLongDrawWhatThePictureShowsOfThem)
{
    const Feature line = makeFeature(30, S57Feature::line);
    // Both lengths share start and slope, so they leave the picture at the same place, near (200,
    // 63.7), and the part in view is about 106 points long. The fractional start keeps the line
    // off exact pixel borders.
    const auto offPicture = [](double length) {
        return linePath({{100.3, 100.6}, {100.3 + length, 100.6 - 0.37 * length}});
    };
    for (const char* instruction :
         {"LS(DASH,1,CHBLK)", "LS(DOTT,1,CHBLK)", "LS(DASH,2,CHBLK)", "LS(SOLID,2,CSTLN)", "LC(ACHARE51)"}) {
        SCOPED_TRACE(instruction);
        outline_ = offPicture(3000);
        const QImage shortLine = draw(line, {instruction});
        // Two blank images would agree, so the short line has to be visible before it can serve as
        // the reference.
        ASSERT_FALSE(isBlank(shortLine));
        outline_ = offPicture(1e7);
        // The clock starts once the outline is built, so the time covers drawing the picture.
        const double before = processSeconds();
        const QImage longLine = draw(line, {instruction});
        EXPECT_LT(processSeconds() - before, 0.5);
        EXPECT_LE(test::differingPixels(shortLine, longLine, 48), 3);
    }
}

} // namespace
} // namespace marlix::s52_render_test
