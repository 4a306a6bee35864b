// A hand-painted view's fixed colours in a palette: unchanged by day, turned over into a dark
// palette's range at night (grounds to its base, inks to its text).

#include "platform/DimImages.h"

#include <QPalette>

#include <gtest/gtest.h>

namespace marlix {
namespace {

QPalette paletteOf(const QColor& base, const QColor& text)
{
    QPalette p;
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Text, text);
    return p;
}

TEST(InPalette, GroundsGoToTheBaseAndInksToTheTextOfADarkPaletteOnly)
{
    const QPalette day = paletteOf(Qt::white, Qt::black);
    const QColor nightBase(0, 0, 0), nightText(60, 73, 79);
    const QPalette night = paletteOf(nightBase, nightText);
    const struct {
        const char* what;
        QColor given;
        QPalette palette;
        QColor shown;
    } cases[] = {
        {"by day a ground stays", QColor(228, 228, 205), day, QColor(228, 228, 205)},
        {"by day an ink stays", QColor(97, 97, 53), day, QColor(97, 97, 53)},
        {"white ground: the base", Qt::white, night, nightBase},
        {"black ink: the text", Qt::black, night, nightText},
        {"middle grey ink: the text whole", QColor(128, 128, 128), night, nightText},
        {"a dark coloured ground (navy): the text", QColor(7, 22, 39), night, nightText},
        {"between: between, in order", QColor(191, 191, 191), night, QColor(30, 37, 40)},
        {"alpha kept", QColor(255, 255, 255, 80), night, QColor(0, 0, 0, 80)},
        {"no colour stays none", QColor(), night, QColor()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QColor shown = inPalette(c.given, c.palette);
        EXPECT_EQ(shown.isValid(), c.shown.isValid());
        if (!c.shown.isValid())
            continue;
        EXPECT_EQ(shown.toRgb().rgba(), c.shown.toRgb().rgba()) << qPrintable(shown.name(QColor::HexArgb));
        // At night nothing is brighter than the palette's text.
        if (c.palette == night)
            EXPECT_LE(qGray(shown.rgb()), qGray(nightText.rgb()));
    }
}

} // namespace
} // namespace marlix
