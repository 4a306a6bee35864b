// The symbol preview: clicks step through the shared library's symbols in order and start
// again at the first; the grid starts at the view's bottom-left corner, so a partial redraw
// leaves exactly what a full one leaves (pixel probes); the symbol and its name are drawn.

#include "account/SymbolView.h"
#include "engine/data/S52.h"
#include "engine/data/S52Symbol.h"
#include "support/DaiText.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include <sstream>
#include <string>
#include <vector>

namespace marlix::test::symbol_view_test {
namespace {

// Filled squares: each box (0, 0, 100, 100), filled whole in black.
std::shared_ptr<const S52> library(const std::vector<std::string>& tokens)
{
    DaiText dai;
    dai.dayTable();
    for (const std::string& token : tokens)
        dai.symbol(token, "V000500005000100001000000000000", "ACHBLK", "SPA;PU0,0;PM0;PD100,0,100,100,0,100,0,0;PM2;FP");
    return dai.library();
}

void click(SymbolView& view) { QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(50, 50)); }

std::string shown(const SymbolView& view) { return view.symbol() ? view.symbol()->token() : "none"; }

QImage rendered(SymbolView& view, const QRect& region, QRgb fill)
{
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(fill);
    view.render(&image, region.topLeft(), QRegion(region));
    return image;
}

const QRgb kMarker = qRgb(255, 0, 255);

TEST(SymbolView, ClicksCycleThroughTheLibraryInOrder)
{
    SymbolView view;
    EXPECT_EQ(view.size(), QSize(0, 0));
    view.resize(400, 300);
    {
        // No library, then a library without symbols: a click changes nothing.
        SharedS52 none(nullptr);
        click(view);
        EXPECT_EQ(shown(view), "none");
        SharedS52 empty(library({}));
        click(view);
        EXPECT_EQ(shown(view), "none");
        EXPECT_EQ(view.i(), 0);
    }
    SharedS52 three(library({"FIRST001", "SECOND02", "THIRD003"}));
    std::vector<std::string> seen;
    for (int n = 0; n < 4; ++n) {
        click(view);
        seen.push_back(shown(view));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"FIRST001", "SECOND02", "THIRD003", "FIRST001"}));
    EXPECT_EQ(view.i(), 1);
    // A press that leaves the view before its release is no click.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(500, 50));
    EXPECT_EQ(shown(view), "FIRST001");

    click(view);
    click(view);  // the next would be the third
    EXPECT_EQ(view.i(), 0);
    click(view);
    click(view);
    EXPECT_EQ(view.i(), 2);
    // The library replaced by a shorter one: the next click stays within it.
    SharedS52 one(library({"ONLY0001"}));
    click(view);
    EXPECT_EQ(shown(view), "ONLY0001");
    EXPECT_EQ(view.i(), 0);
}

TEST(SymbolView, TheGridStartsAtTheBottomLeftCornerAndAPartialRedrawMatchesAFullOne)
{
    SharedS52 one(library({"SQUARE01"}));
    SymbolView view;
    view.resize(200, 150);  // not a multiple of 24 high: a grid from the top would differ
    click(view);
    const QImage full = rendered(view, view.rect(), kMarker);
    const QRgb background = full.pixel(199, 1);
    const QRgb grid = QColor::fromRgbF(0.91, 0.91, 0.91).rgb();
    EXPECT_EQ(qRed(background), 242);

    // Between grid lines (60 points up, below the symbol's square and above its name), the
    // columns and rows that hold the grid colour.
    std::vector<int> columns, rows;
    for (int x = 0; x < full.width(); ++x)
        if (full.pixel(x, 149 - 60) == grid)
            columns.push_back(x);
    for (int y = 0; y < full.height(); ++y)
        if (full.pixel(198, y) == grid)
            rows.push_back(y);
    ASSERT_EQ(columns.size(), 9u);
    ASSERT_FALSE(rows.empty());
    for (std::size_t k = 0; k < columns.size(); ++k)
        EXPECT_EQ(columns[k] - columns[0], int(24 * k));
    for (std::size_t k = 1; k < rows.size(); ++k)
        EXPECT_EQ(rows[k] - rows[k - 1], 24);
    // y-up: a line 24 points above the bottom row (149), within the pen's pixel.
    EXPECT_LE(std::abs(rows.back() - (149 - 24)), 1) << rows.back();
    EXPECT_LE(std::abs(columns[1] - 24), 1) << columns[1];

    // The symbol: its square fills its box, 100 points square from (70, 70) up; the padding
    // beside it shows the grid's grey. Its name is written below it, from (10, 4) up.
    const QRgb square = full.pixel(120, 149 - 120);
    EXPECT_NE(square, background);
    EXPECT_NE(square, grid);
    EXPECT_EQ(full.pixel(168, 149 - 72), square);
    EXPECT_TRUE(full.pixel(40, 149 - 121) == background || full.pixel(40, 149 - 121) == grid);
    int ink = 0;
    for (int y = 149 - 30; y <= 149 - 6; ++y)
        for (int x = 10; x < 190; ++x)
            ink += qGray(full.pixel(x, y)) < 100;
    EXPECT_GT(ink, 50);

    // Redraws of parts of the view, away from the origin and off the grid's steps.
    for (const QRect part : {QRect(101, 7, 61, 53), QRect(150, 100, 50, 50), QRect(5, 120, 30, 30)}) {
        SCOPED_TRACE(part.x());
        const QImage partial = rendered(view, part, kMarker);
        int differing = 0, outside = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x) {
                if (part.contains(x, y))
                    differing += partial.pixel(x, y) != full.pixel(x, y);
                else
                    outside += partial.pixel(x, y) != kMarker;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(outside, 0);
    }
}

TEST(SymbolView, DotsPerInchWithoutAScreen)
{
    EXPECT_EQ(dotsPerInch(nullptr), QSizeF(72, 72));
}

} // namespace
} // namespace marlix::test::symbol_view_test
