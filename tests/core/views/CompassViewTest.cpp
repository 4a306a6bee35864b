// The compass strip, probed pixel by pixel offscreen: a 180 x 30 strip, so that a range of 90
// degrees puts 2 points on a degree and the heading at x = 90.

#include "core/NSCompassView.h"

#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace marlix;

namespace {

constexpr int W = 180;
constexpr int H = 30;

struct Strip {
    NSCompassView view;
    Strip() { view.resize(W, H); }

    QImage image()
    {
        QImage out(W, H, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        view.render(&out);
        return out;
    }
};

bool isBlack(QRgb p) { return qAlpha(p) > 200 && qRed(p) < 80 && qGreen(p) < 80 && qBlue(p) < 80; }
bool isRed(QRgb p) { return qAlpha(p) > 200 && qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80; }
bool isGreen(QRgb p) { return qAlpha(p) > 200 && qGreen(p) > 200 && qRed(p) < 80 && qBlue(p) < 80; }

// Image rows grow downwards; the strip's y grows upwards from its bottom edge.
QRgb at(const QImage& image, int x, int yUp) { return image.pixel(x, H - 1 - yUp); }

// Whether any pixel of columns [x0, x1] and strip heights [y0, y1] passes.
bool anyIn(const QImage& image, int x0, int x1, int y0, int y1, const std::function<bool(QRgb)>& test)
{
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            if (test(at(image, x, y)))
                return true;
    return false;
}

// Label glyphs stand above the ticks (at most H / 3 = 10 high) and the heading mark.
bool labelAt(const QImage& image, int x) { return anyIn(image, x - 7, x + 7, 12, H - 3, isBlack); }

} // namespace

TEST(CompassView, StartsBlankShowingOnlyItsGroundUntilAHeading)
{
    Strip s;
    EXPECT_FALSE(s.view.isEnabledStrip());
    EXPECT_EQ(s.view.heading(), NSCompassView::kNone);
    EXPECT_EQ(s.view.course(), NSCompassView::kNone);
    EXPECT_EQ(s.view.xte(), NSCompassView::kNoXte);
    EXPECT_EQ(s.view.variation(), 0.0f);
    EXPECT_EQ(s.view.range(), 120);
    EXPECT_EQ(s.view.backgroundColor(), QColor(Qt::white));
    // Blank, it still paints every pixel, in the palette's window colour (the panel's ground): a
    // strip that painted nothing left what the screen showed before in its place.
    const QRgb ground = s.view.palette().color(QPalette::Window).rgba();
    const QImage blank = s.image();
    EXPECT_FALSE(anyIn(blank, 0, W - 1, 0, H - 1, [ground](QRgb p) { return p != ground; }));
}

TEST(CompassView, ScaleOfNinetyDegreesOnOneHundredEightyPoints)
{
    Strip s;
    s.view.setRange(90);
    s.view.setHeading(0);
    const QImage image = s.image();

    // The heading mark and "N" at the centre; "330" and "030" a quarter in from each side.
    EXPECT_TRUE(isBlack(at(image, 94, 1)));
    EXPECT_TRUE(isBlack(at(image, 86, 1)));
    EXPECT_TRUE(labelAt(image, 90));
    EXPECT_TRUE(labelAt(image, 30));
    EXPECT_TRUE(labelAt(image, 150));
    EXPECT_FALSE(labelAt(image, 60));
    EXPECT_FALSE(labelAt(image, 120));
    EXPECT_TRUE(anyIn(image, 45, 135, 0, H - 1, [](QRgb p) { return qAlpha(p) == 255 && qRed(p) > 240 && qGreen(p) > 240; }))
        << "white background";

    // A tick every 5 degrees, 10 points apart: 10 high on multiples of 10, 5 high otherwise
    // (and on multiples of 30).
    for (int x = 10; x < W; x += 10) {
        EXPECT_TRUE(isBlack(at(image, x, 2))) << x;
        if (x < 80 || x > 100) {
            EXPECT_FALSE(isBlack(at(image, x + 5, 2))) << x + 5;
        }
    }
    EXPECT_TRUE(isBlack(at(image, 10, 8)));  // 320
    EXPECT_FALSE(isBlack(at(image, 20, 8))); // 325
    EXPECT_FALSE(isBlack(at(image, 30, 8))); // 330: a label's tick
}

TEST(CompassView, VariationMovesTheScaleUnderTheHeading)
{
    Strip s;
    s.view.setRange(90);
    s.view.setHeading(10);
    s.view.setVariation(-5.0f);
    const QImage image = s.image();
    // The mark stays in the middle and stands for 015: "N" is 15 degrees (30 points) left of it.
    EXPECT_TRUE(isBlack(at(image, 94, 1)));
    EXPECT_FALSE(isBlack(at(image, 76, 1)));
    EXPECT_TRUE(labelAt(image, 60));
    EXPECT_FALSE(labelAt(image, 90));
}

TEST(CompassView, CourseDotAndCrossTrackTriangles)
{
    struct Case {
        float xte;
        bool right;
        bool left;
    };
    for (const Case c : { Case { 0.005f, false, false }, Case { -0.005f, false, false }, Case { 0.01f, true, false },
             Case { -0.01f, false, true }, Case { NSCompassView::kNoXte, false, false } }) {
        Strip s;
        s.view.setRange(90);
        s.view.setHeading(0);
        s.view.setCourse(20);
        s.view.setXte(c.xte);
        const QImage image = s.image();
        EXPECT_TRUE(isRed(at(image, 134, int(0.625 * H)))) << "course dot at 020";
        EXPECT_EQ(isRed(at(image, W - 4, H / 2)), c.right) << c.xte;
        EXPECT_EQ(isGreen(at(image, 4, H / 2)), c.left) << c.xte;
    }
}

TEST(CompassView, ADarkPaletteDarkensTheGroundTheScaleAndTheMarks)
{
    // A night palette as Low Light gives: a dark base, dim text. Whatever the strip shows (scale,
    // heading mark, course dot, cross-track triangle) stays at or under the text's grey level.
    const QColor base(12, 14, 16), text(90, 96, 80);
    for (const float xte : { 0.5f, -0.5f }) {
        Strip s;
        QPalette night = s.view.palette();
        night.setColor(QPalette::Base, base);
        night.setColor(QPalette::Window, base);
        night.setColor(QPalette::Text, text);
        night.setColor(QPalette::WindowText, text);
        night.setColor(QPalette::Dark, base);
        s.view.setPalette(night);
        s.view.setRange(90);
        s.view.setHeading(0);
        s.view.setCourse(20);
        s.view.setXte(xte);
        const QImage image = s.image();
        EXPECT_EQ(s.view.backgroundColor(), base);
        EXPECT_EQ(QColor(at(image, 60, H / 2)), base) << "the ground between the ticks";
        int brightest = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                brightest = std::max(brightest, qGray(image.pixel(x, y)));
        EXPECT_LE(brightest, qGray(text.rgb())) << xte;
        // Still seen: the scale in the text colour, the course dot red, the triangle its colour.
        EXPECT_TRUE(anyIn(image, 8, 12, 0, 3, [&](QRgb p) { return QColor(p) == text; })) << "tick at 320";
        const QRgb dot = at(image, 134, int(0.625 * H));
        EXPECT_TRUE(qRed(dot) > 2 * qGreen(dot) + 20 && qRed(dot) > 2 * qBlue(dot) + 20) << "course dot red";
        const QRgb triangle = xte > 0 ? at(image, W - 4, H / 2) : at(image, 4, H / 2);
        EXPECT_TRUE(xte > 0 ? qRed(triangle) > qGreen(triangle) + 20 : qGreen(triangle) > qRed(triangle) + 20) << xte;
    }
}

TEST(CompassView, NoScaleBelowARangeOfTwo)
{
    for (int range : { 0, 1 }) {
        Strip s;
        s.view.setRange(range);
        s.view.setHeading(0);
        const QImage image = s.image();
        EXPECT_FALSE(anyIn(image, 2, W - 3, 2, H - 3, isBlack)) << range;
        EXPECT_EQ(qAlpha(at(image, W / 2, H / 2)), 255) << "the background is drawn";
    }
}

TEST(CompassView, SettersRedrawOnlyOnAChange)
{
    Strip s;
    NSCompassView& v = s.view;
    // A variation while no heading is known is stored without enabling.
    v.setVariation(3.0f);
    EXPECT_FALSE(v.isEnabledStrip());
    EXPECT_EQ(v.variation(), 3.0f);
    EXPECT_EQ(v.redrawRequests(), 0u);

    v.setHeading(10);
    EXPECT_TRUE(v.isEnabledStrip());
    const auto afterHeading = v.redrawRequests();
    v.setHeading(10);
    v.setCourse(NSCompassView::kNone);
    v.setXte(NSCompassView::kNoXte);
    v.setRange(120);
    v.setVariation(3.0f);
    EXPECT_EQ(v.redrawRequests(), afterHeading);

    v.setXte(0.2f);
    v.setRange(90);
    v.disable();
    EXPECT_FALSE(v.isEnabledStrip());
    EXPECT_EQ(v.heading(), NSCompassView::kNone);
    EXPECT_EQ(v.course(), NSCompassView::kNone);
    EXPECT_EQ(v.xte(), 0.2f);
    EXPECT_EQ(v.range(), 90);
    EXPECT_EQ(v.variation(), 3.0f);
    // The same heading again after disable enables the view once more.
    v.setHeading(NSCompassView::kNone);
    EXPECT_TRUE(v.isEnabledStrip());
}
