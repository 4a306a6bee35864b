// The chart text layer: duplicates of large texts, framed texts on top, fonts for the
// large-text setting and the palette, placement and drawing into a y-up chart view.

#include "charts/s57/S57TextModel.h"
#include "platform/YUpPainter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace s57_text_model_test {

using namespace marlix;

namespace {

std::shared_ptr<const S57Text> text(const char* s, bool framed, bool large, double x, double y, bool italic = false)
{
    return S57Text::s57TextWithString(QString::fromLatin1(s), framed, large, italic, QPointF(x, y));
}

std::vector<QString> texts(const S57TextModel& model)
{
    std::vector<QString> out;
    for (const auto& item : model.s57Texts())
        out.push_back(item->text());
    return out;
}

TEST(S57TextModelTest, CollectingDropsRepeatedLargeTextsAndPutsFramedFirst)
{
    S57TextModel model;
    model.add(text("a", true, true, 100.2, 50.7)); // framed into an empty list: registered
    model.add(text("b", false, true, 100.9, 50.1)); // the same whole point: dropped
    model.add(text("c", false, false, 100.2, 50.7)); // small texts are never dropped
    model.add(text("d", false, false, 100.2, 50.7));
    model.add(text("e", true, true, 100.5, 50.5)); // framed into a list: to the front, not tested
    model.add(text("f", true, false, 7, 7));
    model.add(text("g", false, true, -3.7, 2.2)); // truncated towards zero: -3 2
    model.add(text("h", false, true, -3.2, 2.9));
    model.add(text("i", false, true, -4.0, 2.0));
    EXPECT_EQ(texts(model), (std::vector<QString>{"f", "e", "a", "c", "d", "g", "i"}));
    model.reset();
    EXPECT_TRUE(model.s57Texts().empty());
    model.add(text("b", false, true, 100.9, 50.1)); // the register went with the list
    EXPECT_EQ(texts(model), (std::vector<QString>{"b"}));
}

TEST(S57TextModelTest, FontsFollowTheLargeTextSettingAndThePalette)
{
    S57TextModel model;
    const auto small = text("x", false, false, 0, 0);
    const auto large = text("x", false, true, 0, 0);
    const auto italic = text("x", false, false, 0, 0, true);
    const auto largeItalic = text("x", false, true, 0, 0, true);
    struct Expect {
        const std::shared_ptr<const S57Text>& item;
        int size;
        bool bold, isItalic;
    };
    for (bool setting : {false, true}) {
        model.setLargeText(setting);
        const int step = setting ? 2 : 0;
        for (const Expect& e : {Expect{small, 10, false, false}, Expect{large, 14, true, false},
                                Expect{italic, 10, false, true}, Expect{largeItalic, 14, true, true}}) {
            const QFont font = model.place(*e.item).attributes->font;
            EXPECT_EQ(font.pixelSize(), e.size + step) << setting;
            EXPECT_EQ(font.bold(), e.bold);
            EXPECT_EQ(font.italic(), e.isItalic);
        }
    }
    const QColor day = model.place(*small).attributes->color;
    EXPECT_EQ(day, QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    const QColor dayBox = model.boxColor();
    model.setLowLight(true);
    // The fonts wait for the next setLargeText; the box colour does not.
    EXPECT_EQ(model.place(*small).attributes->color, day);
    EXPECT_NE(model.boxColor(), dayBox);
    model.setLargeText(false);
    EXPECT_EQ(model.place(*small).attributes->color, QColor::fromRgbF(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(model.place(*small).attributes->font.pixelSize(), 10);
}

TEST(S57TextModelTest, Placement)
{
    S57TextModel model;
    const auto plain = model.place(*text("Wreck", false, false, 100, 50));
    const QFontMetricsF metrics(plain.attributes->font);
    EXPECT_EQ(plain.origin, QPointF(103, 50));
    EXPECT_EQ(plain.box, QRectF(101, 49, metrics.horizontalAdvance("Wreck") + 4, metrics.height() + 2));
    const auto framed = model.place(*text("Wreck", true, false, 100, 50));
    EXPECT_EQ(framed.origin, QPointF(120, 50 - metrics.height() / 2));
}

// Draws into a 200 x 100 view filled with `background`, y up, and answers the colour at a chart
// point.
class Canvas {
public:
    explicit Canvas(QColor background = Qt::white) : image_(200, 100, QImage::Format_ARGB32) { image_.fill(background); }
    void draw(const S57TextModel& model)
    {
        QPainter painter(&image_);
        YUpPainter up(painter, 100);
        model.draw(up.painter());
    }
    QColor at(double x, double y) const { return image_.pixelColor(static_cast<int>(x), static_cast<int>(100 - y)); }
    const QImage& image() const { return image_; }
    int darkPixelsIn(const QRectF& box) const
    {
        int dark = 0;
        for (int x = std::max(0, static_cast<int>(box.left())); x < std::min(200.0, box.right()); ++x) {
            for (int y = std::max(1, static_cast<int>(box.top())); y <= std::min(100.0, box.bottom()); ++y)
                dark += at(x, y).lightness() < 128;
        }
        return dark;
    }

private:
    QImage image_;
};

TEST(S57TextModelTest, Drawing)
{
    S57TextModel model;
    Canvas empty;
    const QImage blank = empty.image();
    empty.draw(model);
    EXPECT_EQ(empty.image(), blank); // nothing to draw

    // A text is drawn upright within its box, above its anchor.
    model.add(text("MMMM", false, true, 10, 40));
    Canvas canvas;
    canvas.draw(model);
    const S57TextModel::Placement placed = model.place(*model.s57Texts().front());
    EXPECT_GT(canvas.darkPixelsIn(placed.box), 20);
    EXPECT_EQ(canvas.darkPixelsIn(QRectF(0, 0, 200, placed.box.top())), 0);
    EXPECT_EQ(canvas.darkPixelsIn(QRectF(0, placed.box.bottom(), 200, 100 - placed.box.bottom())), 0);

    // A framed text's box is filled with white at 60 % by day, dark grey in low light.
    model.reset();
    model.add(text(" ", true, false, 0, 48));
    const S57TextModel::Placement box = model.place(*model.s57Texts().front());
    const QPointF inside = box.box.center();
    Canvas day(Qt::black);
    day.draw(model);
    EXPECT_NEAR(day.at(inside.x(), inside.y()).lightness(), 153, 3);
    model.setLowLight(true);
    Canvas night(Qt::black);
    night.draw(model);
    EXPECT_NEAR(night.at(inside.x(), inside.y()).lightness(), 51, 3);

    // The view needs nothing drawn: nothing is.
    model.setView([](const QRectF&) { return false; });
    Canvas skipped;
    skipped.draw(model);
    EXPECT_EQ(skipped.image(), blank);
}

} // namespace

} // namespace s57_text_model_test
