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

// A list's row inks at night: black and grey become the text and a fainter text, a signal colour
// keeps its hue as light as the text; each stands out from the ground, none is lighter than the
// text.
TEST(InkInPalette, RowInksReadOnTheNightGroundAndStayUnderItsText)
{
    const QColor text(60, 73, 79);
    const QPalette night = paletteOf(Qt::black, text);
    const int ceiling = qGray(text.rgb());
    const struct {
        const char* what;
        QColor ink;
        bool hueKept;
    } cases[] = {
        {"black", Qt::black, false}, {"grey (passed)", Qt::gray, false},
        {"red (active)", Qt::red, true}, {"dark green (own vessel)", Qt::darkGreen, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(inkInPalette(c.ink, paletteOf(Qt::white, Qt::black)), c.ink) << "unchanged by day";
        const QColor shown = inkInPalette(c.ink, night);
        EXPECT_LE(qGray(shown.rgb()), ceiling);
        EXPECT_GE(qGray(shown.rgb()), 30) << "stands out from the black ground";
        if (c.hueKept)
            EXPECT_EQ(shown.hue(), c.ink.hue());
    }
    EXPECT_LT(qGray(inkInPalette(Qt::gray, night).rgb()), qGray(inkInPalette(Qt::black, night).rgb()))
        << "a passed row stays fainter than the rows to come";
}

} // namespace
} // namespace marlix
