/*
 * Checks colour arithmetic and conversion, the classification of screen sizes, and widget
 * placement against fixed expected values. Colour results go through one helper that compares the
 * four components, while the screen and placement cases are mostly tables run by a loop. The
 * placement loop reuses one child widget and resets its geometry before each row, so the rows do
 * not depend on each other. The last test joins the two halves by computing the expected position
 * from the shared screen. A QApplication must exist before the tests that create widgets run.
 */
#include "store/ui/Placement.h"
#include "store/ui/RGB.h"
#include "store/ui/Screen.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace marlix {
namespace {

// EXPECT_DOUBLE_EQ tolerates a few units in the last place, which absorbs the rounding of blends
// such as 1 - 0.2.
void expectComponents(const RGB& c, double r, double g, double b, double a)
{
    EXPECT_DOUBLE_EQ(c.r, r);
    EXPECT_DOUBLE_EQ(c.g, g);
    EXPECT_DOUBLE_EQ(c.b, b);
    EXPECT_DOUBLE_EQ(c.a, a);
}

TEST(RGBTest, ConstructionAndShades)
{
    expectComponents(RGB::fromRedGreenBlue(255, 0, 128), 1, 0, 128 / 255.0, 1);
    // Lighter moves each component towards white by the fraction: 0 + 0.2 * (1 - 0) = 0.2. Darker
    // moves towards black in the same way.
    expectComponents(RGB::black().lighter(0.2), 0.2, 0.2, 0.2, 1);
    expectComponents(RGB::white().darker(0.2), 0.8, 0.8, 0.8, 1);
    // Grayer moves towards the middle grey: halfway from 0 to 0.5 is 0.25, and halfway from 1 to
    // 0.5 is 0.75.
    expectComponents(RGB(0, 0, 1).grayer(0.5), 0.25, 0.25, 0.75, 1);
    // Alpha is blended like the other components.
    expectComponents(RGB(0, 0, 0, 0.5).blend(RGB::white(), 0.5), 0.5, 0.5, 0.5, 0.75);
    // Nothing is clamped.
    expectComponents(RGB(1, 1, 1) + RGB(0.5, 0, 0), 1.5, 1, 1, 2);
    // Alpha takes part in the arithmetic too: 1 - 1 = 0 here, and doubling gives 2 below.
    expectComponents(RGB(0.5, 0.5, 0.5, 1) - RGB(1, 0, 0, 1), -0.5, 0.5, 0.5, 0);
    expectComponents(RGB(0.5, 0.25, 1, 1) * 2, 1, 0.5, 2, 2);
    // The doubles stay exact, whatever the 16-bit colour holds.
    const RGB half(0.5, 0.5, 0.5);
    EXPECT_EQ(half.r, 0.5);
    // QColor keeps a component as a fraction of 65535, which is odd, so no stored value is exactly
    // one half.
    EXPECT_NE(double(half.nsColor().redF()), 0.5);
}

TEST(RGBTest, FromColourNamedGreysAndOtherSpecs)
{
    struct Case {
        QColor colour;
        double level;
    };
    const Case cases[] = {
        {NamedColor::white(), 1.0},          {NamedColor::lightGray(), 2.0 / 3.0},
        {NamedColor::gray(), 0.5},           {NamedColor::darkGray(), 1.0 / 3.0},
        {NamedColor::black(), 0.0},
    };
    for (const Case& c : cases) {
        const RGB rgb(c.colour);
        // The tight comparison requires the exact level: 0.5 read back from a 16-bit component
        // would miss it.
        expectComponents(rgb, c.level, c.level, c.level, 1);
        EXPECT_EQ(rgb.nsColor().spec(), QColor::Rgb);
    }
    // Qt's own light grey is not the named one: its components are read as they are.
    const RGB qtGray{QColor(Qt::lightGray)};
    // 192 / 255 is about 0.753, clearly apart from the 2/3 of the named light grey.
    EXPECT_NEAR(qtGray.r, 192 / 255.0, 1e-4);
    // A colour of another spec is read through its RGB form and kept as given.
    const QColor hsv = QColor::fromHsvF(0.0f, 1.0f, 1.0f);
    const RGB red(hsv);
    EXPECT_NEAR(red.r, 1, 1e-4);
    EXPECT_NEAR(red.g, 0, 1e-4);
    EXPECT_EQ(red.nsColor().spec(), QColor::Hsv);
    // Lighter on a colour goes through the same conversion.
    EXPECT_NEAR(RGB::lighter(NamedColor::black(), 0.2).redF(), 0.2, 1e-4);
    EXPECT_NEAR(RGB::darker(NamedColor::white(), 0.2).redF(), 0.8, 1e-4);
}

TEST(RGBTest, HexAlphaAndDescription)
{
    // The low 24 bits are read as red, green and blue, one byte each, and alpha is always 1: the
    // 0xab on the next line does not become an alpha.
    EXPECT_EQ(colorFromHex(0xff0000), QColor::fromRgbF(1, 0, 0, 1));
    EXPECT_EQ(colorFromHex(0xab00ff00), QColor::fromRgbF(0, 1, 0, 1)); // higher bits ignored
    EXPECT_EQ(colorFromHex(0x000080).blue(), 128);
    EXPECT_NEAR(withAlpha(Qt::red, 0.25).alphaF(), 0.25, 1e-4);
    EXPECT_EQ(RGB::gray().description(), "(r:0.5, g:0.5, b:0.5)");
    EXPECT_EQ(RGB(1, 0, 0.1).description(), "(r:1.0, g:0.0, b:0.1)");
    EXPECT_EQ(RGB(2.0 / 3.0, 0, 0).description(), "(r:0.6666666666666666, g:0.0, b:0.0)");
}

TEST(ScreenTest, SizesRatiosAndScale)
{
    struct Case {
        std::optional<QSizeF> size;
        double width, height;
        Screen::Dimensions dimensions;
        Screen::Ratio ratio;
    };
    using D = Screen::Dimensions;
    using R = Screen::Ratio;
    // The larger side becomes the width, so 768x1024 reads as 1024x768, and so does a missing
    // size. The widest class also takes in larger ratios: 1133/744 is about 1.52, 1440/900 is 1.6
    // and 1920/1080 about 1.78. A square belongs to no class.
    const Case cases[] = {
        {QSizeF(1440, 900), 1440, 900, D::dimOther, R::rat152},
        {QSizeF(1024, 768), 1024, 768, D::dim1024x768, R::rat133},
        {QSizeF(768, 1024), 1024, 768, D::dim1024x768, R::rat133},
        {std::nullopt, 1024, 768, D::dim1024x768, R::rat133},
        {QSizeF(1133, 744), 1133, 744, D::dim1133x744, R::rat152},
        {QSizeF(1194, 834), 1194, 834, D::dim1194x834, R::rat143},
        {QSizeF(1000, 1000), 1000, 1000, D::dimOther, R::other},
        {QSizeF(1920, 1080), 1920, 1080, D::dimOther, R::rat152},
    };
    for (const Case& c : cases) {
        const Screen screen(c.size);
        EXPECT_EQ(screen.width, c.width);
        EXPECT_EQ(screen.height, c.height);
        EXPECT_EQ(screen.dimensions, c.dimensions) << c.width << "x" << c.height;
        EXPECT_EQ(screen.ratio, c.ratio) << c.width << "x" << c.height;
        // Scale is relative to a height of 768: a height of 900 gives 1.171875.
        EXPECT_DOUBLE_EQ(screen.s, c.height / 768.0);
        EXPECT_EQ(screen.model, Screen::Model::other);
        EXPECT_EQ(screen.rect(), QRectF(0, 0, c.width, c.height));
    }
}

TEST(ScreenTest, EarthConstantsAreExact)
{
    EXPECT_EQ(Earth::metersPerMile, 1609.344);
    EXPECT_EQ(Earth::feetPerMeter, 3.2808398950131235);
    EXPECT_EQ(Earth::milesPerDegree, 69.05480555555556);
    EXPECT_EQ(Earth::feetPerMile, 5280);
}

TEST(PlacementTest, OperationsInAFourHundredByThreeHundredContainer)
{
    QWidget container;
    container.resize(400, 300);
    // Owned by the container, which deletes it, so the test must not.
    QWidget* view = new QWidget(&container);
    struct Case {
        const char* name;
        void (*op)(QWidget*, double, double, double, double);
        // A width or height of -1 keeps the view's current size.
        double a, b, w, h;
        QRect geometry; // y-down
    };
    // The sign of dy depends on the operation. Centred: (300 - 50) / 2 = 125, and dy 10 gives 135.
    // Beside an edge it is subtracted: 125 - 10 = 115. For the operations measured from the
    // bottom, y is 300 - height + dy, so -20 gives 230. Right edges work alike: 400 - 100 - 7 =
    // 293.
    const Case cases[] = {
        {"centered", placeCentered, 0, 0, -1, -1, QRect(150, 125, 100, 50)},
        {"centered dy 10 moves down", placeCentered, 0, 10, -1, -1, QRect(150, 135, 100, 50)},
        {"right centerY dy 10 moves up", placeRightCenterY, 0, 10, -1, -1, QRect(300, 115, 100, 50)},
        {"left centerY", placeLeftCenterY, 20, -10, 60, 40, QRect(20, 140, 60, 40)},
        {"centerX top", placeCenterXTop, 5, 10, 100, 50, QRect(155, 10, 100, 50)},
        {"centerX", placeCenterX, 0, -20, 100, 50, QRect(150, 230, 100, 50)},
        {"left top", placeLeftTop, 7, 3, 100, 50, QRect(7, 3, 100, 50)},
        {"right top", placeRightTop, -7, 3, 100, 50, QRect(293, 3, 100, 50)},
        {"right", placeRight, -10, -30, 100, 50, QRect(290, 220, 100, 50)},
        {"at", placeAt, 12, -40, 100, 50, QRect(12, 210, 100, 50)},
        {"larger than container", placeCentered, 0, 0, 500, 400, QRect(-50, -50, 500, 400)},
    };
    for (const Case& c : cases) {
        // Rows that keep the current size rely on 100x50, whatever size the previous row left.
        view->setGeometry(0, 0, 100, 50);
        c.op(view, c.a, c.b, c.w, c.h);
        EXPECT_EQ(view->geometry(), c.geometry) << c.name;
    }
    view->setGeometry(150, 135, 100, 50);
    EXPECT_EQ(left(view), 150);
    // The edge is x plus width, 150 + 100, and not QRect::right(), which would answer 249. The
    // bottom is 135 + 50 = 185 in the same way.
    EXPECT_EQ(right(view), 250);
    EXPECT_EQ(topGap(view), 135);
    EXPECT_EQ(bottomFromTop(view), 185);
    EXPECT_EQ(boundsWidth(view), 100);
    EXPECT_EQ(boundsHeight(view), 50);
}

TEST(PlacementTest, TopLevelWidgetIsPlacedAgainstTheScreen)
{
    // Without a parent there is no container to measure, so the screen's size takes its place.
    QWidget view;
    view.resize(100, 50);
    placeCentered(&view, 0, 0, -1, -1);
    const Screen& screen = Screen::shared();
    EXPECT_EQ(view.geometry().topLeft(),
              QPoint(int(std::lround((screen.width - 100) / 2)), int(std::lround((screen.height - 50) / 2))));
    EXPECT_EQ(screenScale(), screen.s);
}

} // namespace
} // namespace marlix
