// The overlay's strokes (route legs, tracks, annotations, the GRIB layer's contours and markers:
// every one goes through OverlayPath::stroke) of lines from the view to ten million points off
// it, as a route leg or a track across the chart is at a large scale: each paints in the view
// what the same line a few thousand points long paints there, in milliseconds.
#include "chartwindow/OverlayPath.h"
#include "platform/ProcessTime.h"
#include "tests/support/PixelCompare.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>


namespace marlix {
namespace {

QImage stroked(const OverlayPath& line)
{
    QImage image(200, 150, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(QTransform(1, 0, 0, -1, 0, 150)); // y up, as the overlay draws
    line.stroke(painter, QColor(200, 0, 0));
    return image;
}

TEST(OverlayPathTest, LinesMillionsOfPointsLongAreStrokedAsTheViewShowsThem)
{
    struct Style {
        const char* name;
        qreal width;
        QVector<qreal> dash;
    };
    const Style styles[] = {
        {"route leg", 2, {6, 3}}, {"track", 1, {}}, {"annotation", 1, {10, 4}}, {"cross-track line", 1, {3, 2}}};
    for (const Style& style : styles) {
        SCOPED_TRACE(style.name);
        const auto line = [&](double length) {
            QPainterPath path(QPointF(80.4, 70.2));
            path.lineTo(80.4 + length, 70.2 + 0.41 * length);
            OverlayPath made(path, style.width);
            made.setDash(style.dash, 2.5);
            return made;
        };
        const QImage whole = stroked(line(3000));
        const double before = processSeconds();
        const QImage bounded = stroked(line(1e7));
        EXPECT_LT(processSeconds() - before, 0.5);
        EXPECT_LE(test::differingPixels(whole, bounded, 48), 3);
        QImage blank(whole.size(), whole.format());
        blank.fill(Qt::white);
        EXPECT_GT(test::differingPixels(whole, blank, 48), 20);
    }
}

} // namespace
} // namespace marlix
