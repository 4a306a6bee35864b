// Outlines cut to a painter's clip paint exactly what the whole outline paints inside the clip:
// fills with either rule (rings, holes, a self-crossing star), solid strokes with miter joins,
// lines running along or through the rectangle's border. Each case is painted whole and cut,
// with anti-aliasing, under a transform like the chart views' (y up, scaled, off the origin).
// Dashed strokes cut keep every dash where the whole line's stroke puts it, through both of Qt's
// dashers.
#include "platform/PathCut.h"
#include "platform/ProcessTime.h"
#include "tests/support/PixelCompare.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

using namespace marlix;
using marlix::test::worstDifference;

namespace {

const QSize kImage(160, 120);
const QRect kClip(40, 30, 64, 40); // device pixels

QTransform chartTransform()
{
    // Chart points to pixels: y up, two pixels a point, origin far off.
    return QTransform(2, 0, 0, -2, -2000, 2400);
}

QPainterPath polygon(std::initializer_list<QPointF> points, bool close = false)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF& p : points) {
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    if (close)
        path.closeSubpath();
    return path;
}

// The chart's pens: flat caps, miter joins up to ten widths.
QPen chartPen(const QColor& colour, qreal width)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

// What `how` paints, anti-aliased, on white, clipped to `clip` (device pixels) under `transform`.
QImage drawn(const QSize& size, const QRect& clip, const QTransform& transform,
             const std::function<void(QPainter&)>& how)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(clip);
    painter.setTransform(transform);
    how(painter);
    return image;
}

using Paint = std::function<void(QPainter&, const QPainterPath&)>;

QImage paint(const QPainterPath& path, const Paint& how)
{
    return drawn(kImage, kClip, chartTransform(), [&](QPainter& painter) { how(painter, path); });
}

// The larger picture of the long-outline tests: chart points y up, 1.5 pixels a point, the
// outlines centred near (360, 480).
const QSize kLargeImage(480, 360);

QTransform largeTransform()
{
    return QTransform(1.5, 0, 0, -1.5, -300, 900);
}

// A line through `at(a)` for `points` angles a from 0 up to (not including) `turns` turns.
QPainterPath traced(int points, double turns, const std::function<QPointF(double)>& at)
{
    QPainterPath path;
    for (int i = 0; i < points; ++i) {
        const QPointF p = at(2 * M_PI * turns * i / points);
        i == 0 ? path.moveTo(p) : path.lineTo(p);
    }
    return path;
}

// Pixels whose channels differ by more than `levels`.
int differing(const QImage& a, const QImage& b, int levels)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))})
                > levels)
                ++count;
        }
    return count;
}

// The pixels a stroke of `path` `reach` device pixels wide on either side covers from two of its
// segments that do not follow one another: where the line crosses, meets or runs along itself.
std::vector<QPoint> selfMeetings(const QPainterPath& path, const QTransform& transform, double reach, const QSize& size)
{
    std::vector<QLineF> segments;
    std::vector<bool> follows; // the segment continues the one before it
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (!e.isMoveTo()) {
            follows.push_back(!path.elementAt(i - 1).isMoveTo());
            segments.push_back(transform.map(QLineF(path.elementAt(i - 1), e)));
        }
    }
    const auto distance = [](const QLineF& s, const QPointF& p) {
        const QPointF d = s.p2() - s.p1();
        const double lengthSquared = QPointF::dotProduct(d, d);
        const double t = lengthSquared > 0 ? std::clamp(QPointF::dotProduct(p - s.p1(), d) / lengthSquared, 0.0, 1.0) : 0.0;
        return QLineF(p, s.p1() + t * d).length();
    };
    std::vector<QPoint> pixels;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            int first = -1;
            for (int i = 0; i < static_cast<int>(segments.size()); ++i) {
                if (distance(segments[i], centre) > reach)
                    continue;
                if (first >= 0 && !(i == first + 1 && follows[i])) {
                    pixels.emplace_back(x, y);
                    break;
                }
                if (first < 0 || i == first + 1)
                    first = i;
            }
        }
    return pixels;
}

// The worst difference of the pixels other than `skipped`.
int worstDifferenceBut(const QImage& a, const QImage& b, const std::vector<QPoint>& skipped)
{
    QImage masked = b.copy();
    for (const QPoint& p : skipped)
        masked.setPixel(p, a.pixel(p));
    return worstDifference(a, masked);
}

struct Case {
    const char* name;
    QPainterPath path;
    bool crossesItself = false;
};

std::vector<Case> cases()
{
    // The clip in chart points: x 1020..1052, y 1165..1185.
    QPainterPath withHole = polygon({{1000, 1150}, {1070, 1150}, {1070, 1200}, {1000, 1200}});
    withHole.addPath(polygon({{1030, 1170}, {1030, 1180}, {1040, 1180}, {1040, 1170}})); // reversed: a hole
    QPainterPath twoRings = polygon({{990, 1160}, {1030, 1160}, {1030, 1190}, {990, 1190}});
    twoRings.addPath(polygon({{1025, 1100}, {1060, 1100}, {1060, 1300}, {1025, 1300}})); // overlapping, same turn
    twoRings.setFillRule(Qt::WindingFill);
    QPainterPath star = polygon({{1036, 1230}, {1060, 1120}, {990, 1200}, {1080, 1200}, {1010, 1120}});
    QPainterPath oddStar = star;
    oddStar.setFillRule(Qt::OddEvenFill);
    QPainterPath line = polygon({{900, 1175}, {1100, 1176}, {1030, 1300}, {1045, 1100}, {2000, 1101}});
    line.addPath(polygon({{1000, 1165}, {1100, 1165}})); // along the clip's border
    line.addPath(polygon({{1052, 1000}, {1052, 1400}}));
    QPainterPath zigzag = polygon({{1010, 1150}, {1030, 1200}, {1033, 1150}, {1045, 1190}, {1060, 1140}});
    QPainterPath outside = polygon({{0, 0}, {100, 0}, {100, 100}});
    return {{"polygon with a hole", withHole}, {"overlapping rings", twoRings}, {"winding star", star, true},
            {"odd-even star", oddStar, true},  {"crossing line", line, true},   {"zigzag", zigzag},
            {"far outside", outside}};
}

TEST(PathCutTest, CutOutlinesPaintWhatTheWholeOnesPaintInsideTheClip)
{
    for (const Case& c : cases()) {
        const Paint fill = [](QPainter& painter, const QPainterPath& path) { painter.fillPath(path, QColor(20, 90, 200)); };
        const QImage wholeFill = paint(c.path, fill);
        const QImage cutFill = paint(c.path, [&](QPainter& painter, const QPainterPath& path) {
            const QRectF shown = PathCut::shownRect(painter, 2.0);
            ASSERT_FALSE(shown.isEmpty());
            fill(painter, PathCut::forFill(path, shown));
        });
        EXPECT_LE(worstDifference(wholeFill, cutFill), 4) << c.name << " filled";

        for (qreal width : {0.5, 1.0, 2.0}) {
            const QPen pen = chartPen(QColor(200, 30, 120), width);
            const Paint stroke = [&](QPainter& painter, const QPainterPath& path) { painter.strokePath(path, pen); };
            const QImage wholeStroke = paint(c.path, stroke);
            const QImage cutStroke = paint(c.path, [&](QPainter& painter, const QPainterPath& path) {
                const double reach = 2.0 + 5.0 * std::max<qreal>(width, 1.0) * PathCut::pixelsPerUnit(painter);
                stroke(painter, PathCut::forStroke(path, PathCut::shownRect(painter, reach)));
            });
            // Where a line crosses itself, Qt blends the overlap of one subpath differently from that
            // of two runs: a few pixels at each crossing, no more.
            if (c.crossesItself)
                EXPECT_LE(differing(wholeStroke, cutStroke, 4), 12) << c.name << " stroked " << width;
            else
                EXPECT_LE(worstDifference(wholeStroke, cutStroke), 4) << c.name << " stroked " << width;
        }
    }
}

// A line weaving in and out of the clip, long enough that its dash phase where it comes back has
// run over many segments outside, some far beyond the image (where Qt's own dasher skips them and
// may restart its pattern), with a closed ring and a line along one axis after it.
QPainterPath weavingLine(double scale)
{
    QPainterPath path;
    unsigned seed = 7;
    auto next = [&seed](double low, double high) {
        seed = seed * 1103515245u + 12345u;
        return low + (high - low) * ((seed >> 8) % 10000) / 10000.0;
    };
    // The clip spans x 20..52, y 5..25 in units of the transform below at scale 2 (twice that at 1).
    const double k = 2 / scale;
    path.moveTo(-40 * k, 10 * k);
    for (int i = 0; i < 60; ++i) {
        if (i % 6 >= 3)
            path.lineTo(next(-900, 1000) * k, next(-900, 1000) * k);
        else
            path.lineTo(next(-30, 110) * k, next(-30, 90) * k);
    }
    path.addPath(polygon({{10 * k, 0}, {60 * k, 12 * k}, {30 * k, 40 * k}}, true));
    path.addPath(polygon({{-50 * k, 17 * k}, {70 * k, 17 * k}}));
    return path;
}

// Dashes are measured along the whole line from the start of its subpath, so they stay on the
// chart where the view is moved by whole pixels (a pan). Qt's own dashed strokes measure only
// what lies on the device (its pixel stroker), or skip segments outside it and may restart the
// pattern after them (its dasher): their dashes move as the view does. The reference is Qt's
// drawing of the whole line where nothing of it is off the device: for a wide pen its dashed
// outline made apart from any device and filled, for a thin pen its stroke on an image large
// enough to hold the line, of which the view is cut.
TEST(PathCutTest, DashedStrokesCutKeepEveryDashWhereTheWholeLinePutsIt)
{
    // Widths and scales that reach both of Qt's dashers: the pixel stroker (at most one device
    // pixel) and the outlining dasher (wider), with the chart's patterns.
    struct Dashed {
        double scale;
        qreal width;
        QVector<qreal> dashes; // in pen widths
    };
    const Dashed dashedCases[] = {
        {1, 1, {12, 6}}, {2, 0.5, {24, 12}}, {1, 1, {2, 4}}, {0.7, 1, {12, 6}},
        {2, 1, {12, 6}}, {1, 2, {6, 3}},     {1, 3, {4, 2}}, {2, 2, {1, 2}},
    };
    for (const Dashed& c : dashedCases) {
        QPen pen = chartPen(QColor(30, 30, 30), c.width);
        pen.setDashPattern(c.dashes);
        const QPainterPath path = weavingLine(c.scale);
        const bool wide = c.width * c.scale > 1;
        // The view where the clip lies over the line's weave, and two pans of it.
        const QPoint pans[] = {QPoint(0, 0), QPoint(-37, 0), QPoint(0, 45)};
        const QTransform unmoved(c.scale, 0, 0, -c.scale, 0, kImage.height());
        // For a thin pen, the line drawn once on an image that holds it and every view, of which
        // each view is cut (the stroker's clip only decides which pixels it writes).
        QRect line = unmoved.mapRect(path.controlPointRect()).toAlignedRect();
        for (const QPoint pan : pans)
            line |= QRect(-pan, kImage);
        const QPoint offset = QPoint(2, 2) - line.topLeft();
        const QImage large = wide ? QImage()
                                  : drawn(line.size() + QSize(4, 4), QRect(QPoint(0, 0), line.size() + QSize(4, 4)),
                                          unmoved * QTransform::fromTranslate(offset.x(), offset.y()),
                                          [&](QPainter& painter) { painter.strokePath(path, pen); });
        for (const QPoint pan : pans) {
            const QTransform transform = unmoved * QTransform::fromTranslate(pan.x(), pan.y());
            const auto draw = [&](bool cut) {
                if (!cut && !wide) {
                    QImage view = large.copy(QRect(offset - pan, kImage));
                    for (int y = 0; y < view.height(); ++y)
                        for (int x = 0; x < view.width(); ++x)
                            if (!kClip.contains(x, y))
                                view.setPixel(x, y, qRgb(255, 255, 255));
                    return view;
                }
                return drawn(kImage, kClip, transform, [&](QPainter& painter) {
                    if (cut) {
                        const double reach =
                            2.0 + 5.0 * std::max<qreal>(c.width, 1.0) * PathCut::pixelsPerUnit(painter);
                        EXPECT_TRUE(PathCut::strokeDashed(painter, path, pen, PathCut::shownRect(painter, reach)));
                    } else {
                        QPainterPathStroker stroker(pen);
                        painter.fillPath(stroker.createStroke(path), pen.brush());
                    }
                });
            };
            const QImage whole = draw(false);
            const QImage cut = draw(true);
            const std::string what = "width " + std::to_string(c.width) + " at scale " + std::to_string(c.scale)
                                     + ", view moved " + std::to_string(pan.x()) + "," + std::to_string(pan.y());
            // Something dashed is drawn, and it is the same. Wide dashes are stroked a few at a
            // time, each run measuring its dashes from its own start (a dash end may round to the
            // next 1/64 pixel: a few levels), and where dashes of two runs meet, their fringe is
            // blended twice.
            EXPECT_GT(differing(whole, QImage(kImage, QImage::Format_ARGB32_Premultiplied), 0), 0) << what;
            const std::vector<QPoint> meetings = selfMeetings(path, transform, c.width * c.scale / 2 + 1.5, kImage);
            EXPECT_LE(worstDifferenceBut(whole, cut, meetings), 8) << what;
        }
    }
}

// A thin dashed line that pokes just off the device, within a stroke's reach of it, is not handed
// to Qt whole: Qt's pixel stroker would start its pattern where the line comes onto the device, so
// its dashes would stand elsewhere than when the view shows the line whole (a pan then meets other
// dashes at its strip's edge). Each case is one side of the device.
TEST(PathCutTest, AThinDashedLineJustOffTheDeviceKeepsTheWholeLinesDashes)
{
    QPen pen = chartPen(QColor(30, 30, 30), 1);
    pen.setDashPattern({12, 6});
    const QRect device(QPoint(0, 0), kImage);
    const QTransform moves[] = {QTransform(), QTransform(-1, 0, 0, 1, kImage.width(), 0),
                                QTransform(0, 1, 1, 0, 0, 0), QTransform(0, -1, 1, 0, 0, kImage.height())};
    for (int side = 0; side < 4; ++side) {
        // From 3.3 pixels beyond one edge into the device and back out near it.
        QPainterPath line;
        line.moveTo(-3.3, 40.2);
        line.lineTo(70.7, 52.9);
        line.lineTo(-2.6, 91.3);
        const QPainterPath path = moves[side].map(line);
        const QPoint margin(8, 8);
        const QImage large = drawn(kImage + QSize(16, 16), QRect(QPoint(0, 0), kImage + QSize(16, 16)),
                                   QTransform::fromTranslate(margin.x(), margin.y()),
                                   [&](QPainter& painter) { painter.strokePath(path, pen); });
        const QImage whole = large.copy(QRect(margin, kImage));
        const QImage cut = drawn(kImage, device, QTransform(), [&](QPainter& painter) {
            EXPECT_TRUE(PathCut::strokeDashed(painter, path, pen, PathCut::shownRect(painter, 10.0)));
        });
        EXPECT_GT(differing(whole, QImage(kImage, QImage::Format_ARGB32_Premultiplied), 0), 0) << "side " << side;
        EXPECT_LE(worstDifference(whole, cut), 8) << "side " << side;
    }
}

// Outlines of many points drawn in pieces (PathCut::fill, stroke, strokeDashed) paint what the
// whole outline paints: pieces meet on pixel borders, so a translucent fill is not painted twice
// along a seam, a stroke keeps its joins across one and dashes keep their places. With and
// without a strip clip, under a y-up transform off the origin.
TEST(PathCutTest, LargeOutlinesDrawnInPiecesPaintWhatTheWholeOnesPaint)
{
    const QSize size = kLargeImage;
    const QTransform transform = largeTransform();
    // A wavy ring and a spiral line of 6,000 points each, a little ragged, inside the image (at
    // its border Qt's own stroker drops joins of segments outside, whole or not).
    QPainterPath ring;
    QPainterPath spiral;
    unsigned seed = 11;
    auto noise = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) % 1000) / 1000.0 - 0.5;
    };
    constexpr int kPoints = 6000;
    for (int i = 0; i < kPoints; ++i) {
        const double a = 2 * M_PI * i / kPoints;
        const QPointF r(360 + (120 + 8 * std::sin(40 * a) + 0.3 * noise()) * std::cos(a),
                        480 + (100 + 0.3 * noise()) * std::sin(a));
        const double b = 6 * M_PI * i / kPoints;
        const QPointF s(360 + (10 + 15 * b / M_PI) * std::cos(b) + 0.3 * noise(), 480 + (10 + 15 * b / M_PI) * std::sin(b));
        i == 0 ? ring.moveTo(r) : ring.lineTo(r);
        i == 0 ? spiral.moveTo(s) : spiral.lineTo(s);
    }
    ring.setFillRule(Qt::WindingFill);
    const QPen solid = chartPen(QColor(200, 30, 120), 2);
    QPen dashed = solid;
    dashed.setColor(QColor(30, 30, 30));
    dashed.setDashPattern({6, 3});
    const QColor translucent(20, 90, 200, 40);

    using Draw = std::function<void(QPainter&, bool pieces, double reach)>;
    const std::pair<const char*, Draw> operations[] = {
        {"fill", [&](QPainter& painter, bool pieces, double) {
             pieces ? PathCut::fill(painter, ring, QColor(240, 220, 150), 2.0) : painter.fillPath(ring, QColor(240, 220, 150));
         }},
        {"translucent fill", [&](QPainter& painter, bool pieces, double) {
             pieces ? PathCut::fill(painter, spiral, translucent, 2.0) : painter.fillPath(spiral, translucent);
         }},
        {"stroke", [&](QPainter& painter, bool pieces, double reach) {
             pieces ? PathCut::stroke(painter, ring, solid, reach) : painter.strokePath(ring, solid);
         }},
        {"dashed stroke", [&](QPainter& painter, bool pieces, double reach) {
             if (pieces)
                 EXPECT_TRUE(PathCut::strokeDashed(painter, spiral, dashed, reach));
             else
                 painter.strokePath(spiral, dashed);
         }},
    };
    for (const auto& [name, operation] : operations) {
        for (const QRect& clip : {QRect(QPoint(0, 0), size), QRect(0, 100, 480, 64)}) {
            const auto draw = [&](bool pieces) {
                return drawn(size, clip, transform, [&](QPainter& painter) {
                    operation(painter, pieces, 2.0 + 10.0 * 2 * PathCut::pixelsPerUnit(painter));
                });
            };
            const QImage whole = draw(false);
            const QImage pieces = draw(true);
            EXPECT_GT(differing(whole, QImage(size, QImage::Format_ARGB32_Premultiplied), 0), 0) << name;
            if (std::string(name) == "dashed stroke") {
                // The dashes are found by the cut, measured as Qt's dasher measures them, and
                // stroked by Qt's stroker; at a few of this ragged line's sub-pixel zigzags the
                // miter spike of a join still comes out differently from the dasher's own.
                QImage white(size, QImage::Format_ARGB32_Premultiplied);
                white.fill(Qt::white);
                EXPECT_LE(differing(whole, pieces, 4), differing(whole, white, 0) / 200)
                    << name << ", clip from row " << clip.y();
                continue;
            }
            EXPECT_LE(worstDifference(whole, pieces), 4) << name << ", clip from row " << clip.y();
        }
    }
}

// Strokes thinned to a quarter of a pixel: a dense coastline-like line loses most of its
// vertices, none of them strays further than that from the thinned line, and a line cut anywhere
// (a strip, a band) is thinned as the whole line is, so the strip's pixels match the whole
// picture's. Dashes thinned keep their places: the dashes are measured along the whole outline.
TEST(PathCutTest, ThinnedStrokesStayWithinTheirToleranceWhereverTheyAreCut)
{
    const QSize size = kLargeImage;
    const QTransform transform = largeTransform();
    // A wavy line of 8,000 points about a fifth of a pixel apart. (A ragged line would be drawn
    // narrower thinned: Qt's joins at its sub-pixel zigzags widen its stroke.)
    const QPainterPath coast = traced(8000, 1, [](double a) {
        return QPointF(360 + (130 + 6 * std::sin(23 * a)) * std::cos(a), 480 + 100 * std::sin(a));
    });
    const double tolerance = PathCut::kThinPixels / 1.5;
    const QRectF everywhere(0, 0, 1000, 1000);
    const QPainterPath thinned = PathCut::forStroke(coast, everywhere, tolerance);
    EXPECT_LT(thinned.elementCount(), coast.elementCount() / 2);
    EXPECT_EQ(PathCut::forStroke(coast, everywhere).elementCount(), coast.elementCount());
    // Every vertex of the line within the tolerance of the thinned one (the thinned one runs
    // through kept vertices in order, so the nearest of its segments is near in the path too).
    std::vector<QLineF> kept;
    for (int i = 1; i < thinned.elementCount(); ++i)
        kept.emplace_back(QPointF(thinned.elementAt(i - 1)), QPointF(thinned.elementAt(i)));
    const auto distance = [](const QLineF& s, const QPointF& p) {
        const QPointF d = s.p2() - s.p1();
        const double lengthSquared = QPointF::dotProduct(d, d);
        const double t = lengthSquared > 0 ? std::clamp(QPointF::dotProduct(p - s.p1(), d) / lengthSquared, 0.0, 1.0) : 0.0;
        return QLineF(p, s.p1() + t * d).length();
    };
    double furthest = 0;
    std::size_t segment = 0;
    for (int i = 0; i < coast.elementCount(); ++i) {
        const QPointF p(coast.elementAt(i));
        while (segment + 1 < kept.size() && distance(kept[segment + 1], p) <= distance(kept[segment], p))
            ++segment;
        furthest = std::max(furthest, distance(kept[segment], p));
    }
    EXPECT_LE(furthest, tolerance * 1.0001);
    // A spike out and back to the very point it left is no straight line: it stays.
    const QPainterPath spike = polygon({{0, 0}, {0, 5}, {0, 0}, {3, 0}});
    EXPECT_EQ(PathCut::forStroke(spike, everywhere, tolerance).elementCount(), 4);

    const QPen solid = chartPen(QColor(200, 30, 120), 2);
    QPen dashed = solid;
    dashed.setDashPattern({6, 3});
    const auto draw = [&](const QRect& clip, const std::function<void(QPainter&)>& how) {
        return drawn(size, clip, transform, how);
    };
    const double reach = 2.0 + 10.0 * 2 * 1.5;
    const QRect whole(QPoint(0, 0), size);
    for (const QRect& clip : {whole, QRect(0, 100, 480, 64), QRect(150, 0, 64, 360)}) {
        const std::string where = "clip at " + std::to_string(clip.x()) + "," + std::to_string(clip.y());
        // The solid stroke in pieces is the thinned line stroked whole.
        const QImage expected = draw(clip, [&](QPainter& painter) { painter.strokePath(thinned, solid); });
        const QImage pieces = draw(clip, [&](QPainter& painter) {
            PathCut::stroke(painter, coast, solid, reach, PathCut::kThinPixels);
        });
        EXPECT_LE(worstDifference(expected, pieces), 4) << where;
        // The dashes of a strip are those of the whole picture.
        const QImage dashesWhole = draw(whole, [&](QPainter& painter) {
            EXPECT_TRUE(PathCut::strokeDashed(painter, coast, dashed, reach, PathCut::kThinPixels));
        });
        const QImage dashesClipped = draw(clip, [&](QPainter& painter) {
            EXPECT_TRUE(PathCut::strokeDashed(painter, coast, dashed, reach, PathCut::kThinPixels));
        });
        QImage wholeInClip(size, QImage::Format_ARGB32_Premultiplied);
        wholeInClip.fill(Qt::white);
        QPainter copy(&wholeInClip);
        copy.drawImage(clip, dashesWhole, clip);
        copy.end();
        EXPECT_LE(worstDifference(wholeInClip, dashesClipped), 8) << where;
    }
    // Against Qt's own dashes of the whole line: the same dashes, their sides off by no more
    // than anti-aliasing noise.
    const QImage qtDashes = draw(whole, [&](QPainter& painter) { painter.strokePath(coast, dashed); });
    const QImage thinDashes = draw(whole, [&](QPainter& painter) {
        EXPECT_TRUE(PathCut::strokeDashed(painter, coast, dashed, reach, PathCut::kThinPixels));
    });
    EXPECT_GT(differing(qtDashes, draw(whole, [](QPainter&) {}), 0), 1000);
    EXPECT_LE(worstDifference(qtDashes, thinDashes), 48);
}

TEST(PathCutTest, DashedStrokesThePainterCannotFollowAreLeftToTheCaller)
{
    QImage image(kImage, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath line = polygon({{0, 0}, {100, 50}});
    const QRectF rect(10, 10, 20, 20);
    QPen dashed(Qt::black, 1);
    dashed.setCapStyle(Qt::FlatCap);
    dashed.setDashPattern({12, 6});
    QPen square = dashed;
    square.setCapStyle(Qt::SquareCap);
    EXPECT_FALSE(PathCut::strokeDashed(painter, line, square, rect));
    EXPECT_FALSE(PathCut::strokeDashed(painter, line, QPen(Qt::black, 1), rect)); // not dashed
    painter.setTransform(QTransform().rotate(30));
    EXPECT_FALSE(PathCut::strokeDashed(painter, line, dashed, rect));
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing, false);
    EXPECT_FALSE(PathCut::strokeDashed(painter, line, dashed, rect));
    QPainterPath curve;
    curve.moveTo(0, 0);
    curve.cubicTo(10, 50, 20, -50, 60, 0);
    painter.setRenderHint(QPainter::Antialiasing, true);
    EXPECT_FALSE(PathCut::strokeDashed(painter, curve, dashed, rect));
    EXPECT_TRUE(PathCut::strokeDashed(painter, line, dashed, rect));

    // A wide pen (the dasher whose outline is filled) finds a curve as its cut walks the path,
    // after the lines before it, and draws nothing: small paths, and large ones with a reach.
    image.fill(Qt::white);
    const QImage blank = image;
    QPen wide = dashed;
    wide.setWidthF(4);
    QPainterPath late = polygon({{0, 20}, {15, 20}, {15, 25}});
    late.cubicTo(20, 60, 40, -20, 90, 20);
    EXPECT_FALSE(PathCut::strokeDashed(painter, late, wide, rect));
    QPainterPath large;
    large.moveTo(-500, 20);
    for (int i = 1; i <= 1200; ++i)
        large.lineTo(-500 + i, 20 + (i % 2));
    large.cubicTo(800, 60, 900, -20, 1000, 20);
    EXPECT_FALSE(PathCut::strokeDashed(painter, large, wide, 2.0));
    painter.end();
    EXPECT_EQ(image, blank);

    // Points near the limits of a double (a damaged outline): the endless segment between them
    // has no dashes to walk, and the stroke still ends, with the parts in the picture drawn.
    painter.begin(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath far = polygon({{0, 20}, {50, 20}, {1e308, 20}, {-1e308, 20}, {60, 40}, {100, 40}});
    EXPECT_TRUE(PathCut::strokeDashed(painter, far, wide, QRectF(0, 0, 160, 120)));
    painter.end();
    EXPECT_NE(image, blank);
}

TEST(PathCutTest, CutsDropWhatLiesOutsideAndKeepWhatLiesInside)
{
    const QRectF rect(0, 0, 10, 10);
    // Wholly inside: the same path back.
    const QPainterPath inside = polygon({{1, 1}, {9, 1}, {9, 9}});
    EXPECT_EQ(PathCut::forFill(inside, rect), inside);
    EXPECT_EQ(PathCut::forStroke(inside, rect), inside);
    // Wholly outside: nothing.
    const QPainterPath outside = polygon({{20, 20}, {30, 20}, {30, 30}});
    EXPECT_TRUE(PathCut::forFill(outside, rect).isEmpty());
    EXPECT_TRUE(PathCut::forStroke(outside, rect).isEmpty());
    // A long line through the rectangle keeps one run within it.
    const QPainterPath through = polygon({{-1000, 5}, {1000, 5}});
    const QPainterPath run = PathCut::forStroke(through, rect);
    EXPECT_EQ(run.elementCount(), 2);
    EXPECT_EQ(run.boundingRect(), QRectF(0, 5, 10, 0));
    // Curves are answered whole.
    QPainterPath curve;
    curve.moveTo(-50, 0);
    curve.cubicTo(0, 50, 10, -50, 60, 0);
    EXPECT_EQ(PathCut::forFill(curve, rect), curve);
    EXPECT_EQ(PathCut::forStroke(curve, rect), curve);
    // Also where the curve comes after lines the cut has walked.
    QPainterPath late = polygon({{-50, 5}, {5, 5}, {5, 50}});
    late.cubicTo(0, 50, 10, -50, 60, 0);
    EXPECT_EQ(PathCut::forFill(late, rect), late);
    EXPECT_EQ(PathCut::forStroke(late, rect), late);
    // A painter without a device cannot tell what it shows.
    QPainter idle;
    EXPECT_TRUE(PathCut::shownRect(idle, 2).isEmpty());
}

} // namespace

// The builder gives the elements QPainterPath's own moveTo, lineTo and closeSubpath give point by
// point: duplicates and points that are not finite dropped, a lone move replaced, a line with no
// subpath started from the path's last point, a ring closed.
TEST(PathCutTest, PolylineBuilderBuildsWhatQPainterPathBuildsPointByPoint)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    enum Op { move, line, close };
    struct Step {
        Op op;
        QPointF p;
    };
    struct Case {
        const char* name;
        Qt::FillRule rule;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"nothing", Qt::OddEvenFill, {}},
        {"a rule and nothing else", Qt::WindingFill, {}},
        {"a lone move", Qt::OddEvenFill, {{move, {1, 2}}}},
        {"a line first", Qt::OddEvenFill, {{line, {3, 4}}, {line, {5, 4}}}},
        {"a line first with a rule", Qt::WindingFill, {{line, {3, 4}}, {line, {5, 4}}}},
        {"a line to the origin first", Qt::OddEvenFill, {{line, {0, 0}}, {line, {1, 0}}}},
        {"two lines", Qt::OddEvenFill,
         {{move, {0, 0}}, {line, {1, 0}}, {line, {1, 1}}, {move, {5, 5}}, {line, {6, 5}}}},
        {"duplicates", Qt::WindingFill,
         {{move, {0, 0}}, {line, {0, 0}}, {line, {1, 0}}, {line, {1, 0}}, {line, {1, 1e-13}}, {line, {2, 2}},
          {line, {2, 2}}}},
        {"moves replaced", Qt::OddEvenFill,
         {{move, {0, 0}}, {move, {1, 1}}, {line, {2, 1}}, {move, {3, 3}}, {move, {4, 4}}}},
        {"not finite", Qt::OddEvenFill,
         {{move, {0, 0}}, {line, {nan, 1}}, {line, {1, 0}}, {move, {inf, 0}}, {line, {1, inf}}, {line, {2, 0}}}},
        {"closed rings", Qt::WindingFill,
         {{move, {0, 0}}, {line, {4, 0}}, {line, {4, 4}}, {close, {}}, {move, {1, 1}}, {line, {2, 1}},
          {line, {2, 2}}, {line, {1, 1}}, {close, {}}, {line, {7, 7}}, {line, {8, 7}}}},
        {"a triangle", Qt::OddEvenFill, {{move, {0, 0}}, {line, {4, 0}}, {line, {4, 4}}, {close, {}}}},
    };
    for (const Case& c : cases) {
        QPainterPath expected;
        PathCut::PolylineBuilder builder;
        // Room reserved before every step (mid-subpath too) changes no element.
        PathCut::PolylineBuilder reserved;
        if (c.rule != Qt::OddEvenFill) {
            expected.setFillRule(c.rule);
            builder.setFillRule(c.rule);
            reserved.setFillRule(c.rule);
        }
        for (const Step& s : c.steps) {
            reserved.reserve(2);
            switch (s.op) {
            case move:
                expected.moveTo(s.p);
                builder.moveTo(s.p);
                reserved.moveTo(s.p);
                break;
            case line:
                expected.lineTo(s.p);
                builder.lineTo(s.p);
                reserved.lineTo(s.p);
                break;
            case close:
                expected.closeSubpath();
                builder.closeSubpath();
                reserved.closeSubpath();
                break;
            }
        }
        const QPainterPath withRoom = reserved.take();
        ASSERT_EQ(withRoom.elementCount(), expected.elementCount()) << c.name;
        for (int i = 0; i < withRoom.elementCount(); ++i) {
            const QPainterPath::Element a = withRoom.elementAt(i);
            const QPainterPath::Element b = expected.elementAt(i);
            EXPECT_TRUE(a.type == b.type && a.x == b.x && a.y == b.y) << c.name << " reserved, element " << i;
        }
        EXPECT_EQ(builder.isEmpty(), expected.isEmpty()) << c.name;
        EXPECT_EQ(builder.elementCount(), expected.elementCount()) << c.name;
        const QPainterPath built = builder.take();
        EXPECT_EQ(built.fillRule(), expected.fillRule()) << c.name;
        ASSERT_EQ(built.elementCount(), expected.elementCount()) << c.name;
        for (int i = 0; i < built.elementCount(); ++i) {
            const QPainterPath::Element a = built.elementAt(i);
            const QPainterPath::Element b = expected.elementAt(i);
            EXPECT_TRUE(a.type == b.type && a.x == b.x && a.y == b.y) << c.name << " element " << i;
        }
        // The builder starts afresh, with its rule.
        const QPainterPath next = builder.take();
        EXPECT_TRUE(next.isEmpty()) << c.name;
        EXPECT_EQ(next.fillRule(), c.rule) << c.name;
    }
}

// A fill is cut only at the borders the outline crosses: whichever border (or two) a ring
// reaches past, the cut lies within the rectangle and holds the same points inside it.
TEST(PathCutTest, FillsAreCutAtEachBorderTheyCross)
{
    const QRectF rect(0, 0, 10, 10);
    const struct {
        const char* name;
        QPainterPath ring;
    } cases[] = {
        {"left", polygon({{-5, 2}, {6, 2}, {6, 8}, {-5, 8}}, true)},
        {"right", polygon({{4, 2}, {15, 2}, {15, 8}, {4, 8}}, true)},
        {"bottom", polygon({{2, -5}, {8, -5}, {8, 6}, {2, 6}}, true)},
        {"top", polygon({{2, 4}, {8, 4}, {8, 15}, {2, 15}}, true)},
        {"top and left", polygon({{-5, 3}, {7, 3}, {7, 15}, {3, 6}}, true)},
        {"bottom and right", polygon({{2, -4}, {14, 1}, {12, 9}, {3, 7}}, true)},
    };
    for (const auto& c : cases) {
        const QPainterPath cut = PathCut::forFill(c.ring, rect);
        const QRectF box = cut.controlPointRect();
        EXPECT_TRUE(rect.contains(box)) << c.name << ": " << box.x() << "," << box.y() << " " << box.width() << "x"
                                        << box.height();
        for (double x = 0.25; x < 10; x += 0.5)
            for (double y = 0.25; y < 10; y += 0.5)
                EXPECT_EQ(cut.contains(QPointF(x, y)), c.ring.contains(QPointF(x, y))) << c.name << " at " << x << "," << y;
    }
}

// A run goes on over whole blocks of spans and span by span, as long as every span lies beyond
// the side the run began beyond, and stops before a span that starts a subpath.
TEST(PathCutTest, RunsOfSpansStopWhereTheyReachTheRectangleOrANewSubpath)
{
    const auto line = [](std::initializer_list<int> moves) {
        QPainterPath path;
        for (int i = 0; i < 5000; ++i) {
            const bool move = i == 0 || std::find(moves.begin(), moves.end(), i) != moves.end();
            move ? path.moveTo(i, 0) : path.lineTo(i, 0);
        }
        return path;
    };
    const QRectF nearEnd(QPointF(4000.5, -1), QPointF(4100, 1));
    const struct {
        const char* name;
        QPainterPath path;
        QRectF rect;
        int from;
        int end;
    } cases[] = {
        {"blocks then spans", line({}), nearEnd, 0, 3999},
        {"from inside a block", line({}), nearEnd, 32, 3999},
        {"a move at a block", line({2048}), nearEnd, 0, 2047},
        {"from that move", line({2048}), nearEnd, 2048, 3999},
        {"a move inside a span", line({3001}), nearEnd, 0, 2975},
        {"the span that reaches it", line({}), nearEnd, 4000, -1},
        {"not a span's first element", line({}), nearEnd, 5, -1},
        {"beyond the far side to the end", line({}), nearEnd, 4128, 4999},
        {"beyond two sides, then one", line({}), QRectF(QPointF(4000.5, 10), QPointF(4100, 20)), 0, 4999},
    };
    for (const auto& c : cases) {
        const PathCut::Spans spans(c.path);
        EXPECT_EQ(spans.runEnd(c.from, c.rect), c.end) << c.name;
    }
}

// Spans let each cut pass over the runs of a long outline that lie wholly outside its rectangle
// (a fill keeps only their first and last points, which wind the same around every point
// inside): a line that circles a strip six times outside it, dipping through it now and then,
// is filled (either rule), stroked and dashed as it is without them, in the strip and in the
// whole picture. So is the same line broken into rings (a run never goes on into the next
// ring, whose closing edge crosses the strip), with a move at the start of a span, at the
// start of a block of spans and inside a span. Spans of another path are not taken.
TEST(PathCutTest, SpansLetCutsPassOverWhatLiesOutsideAndPaintTheSame)
{
    const QSize size = kLargeImage;
    const QTransform transform = largeTransform();
    // Six turns around the strip (device rows 150..214), outside it but for a few dips through it.
    const QPainterPath loops = traced(6000, 6, [](double a) {
        const double r = std::fmod(a, 2.3) < 0.2 ? 10 : 60 + 40 * std::sin(3 * a);
        return QPointF(360 + 1.6 * r * std::cos(a), 480 + r * std::sin(a));
    });
    const QPainterPath rings = [&loops] {
        QPainterPath path;
        for (int i = 0; i < loops.elementCount(); ++i) {
            const QPainterPath::Element e = loops.elementAt(i);
            const bool move = i == 0 || i == 2 * PathCut::Spans::kElements * PathCut::Spans::kSpansPerBlock
                              || i == 70 * PathCut::Spans::kElements || i == 3001;
            move ? path.moveTo(e.x, e.y) : path.lineTo(e.x, e.y);
        }
        return path;
    }();
    QPainterPath other = loops;
    other.lineTo(0, 0);
    const PathCut::Spans spans(loops);
    const PathCut::Spans otherSpans(other);
    ASSERT_EQ(spans.elementCount(), loops.elementCount());
    EXPECT_NEAR(spans.length(), loops.length(), 1e-6 * loops.length());

    const QPen solid = chartPen(QColor(200, 30, 120), 2);
    QPen dashed = chartPen(QColor(30, 30, 30), 2);
    dashed.setDashPattern({6, 3});
    using Draw = std::function<void(QPainter&, const QPainterPath&, const PathCut::Spans*)>;
    const auto reach = [](QPainter& painter) { return 2.0 + 10.0 * 2 * PathCut::pixelsPerUnit(painter); };
    const std::pair<const char*, Draw> operations[] = {
        {"winding fill",
         [&](QPainter& painter, const QPainterPath& path, const PathCut::Spans* s) {
             QPainterPath winding = path;
             winding.setFillRule(Qt::WindingFill);
             PathCut::fill(painter, winding, QColor(240, 220, 150), 2.0, s);
         }},
        {"odd-even fill", [&](QPainter& painter, const QPainterPath& path, const PathCut::Spans* s) {
             PathCut::fill(painter, path, QColor(20, 90, 200, 120), 2.0, s);
         }},
        {"stroke", [&](QPainter& painter, const QPainterPath& path, const PathCut::Spans* s) {
             PathCut::stroke(painter, path, solid, reach(painter), PathCut::kThinPixels, s);
         }},
        {"dashed stroke", [&](QPainter& painter, const QPainterPath& path, const PathCut::Spans* s) {
             EXPECT_TRUE(PathCut::strokeDashed(painter, path, dashed, reach(painter), PathCut::kThinPixels, s));
         }},
    };
    const PathCut::Spans ringSpans(rings);
    for (const auto& [pathName, path, pathSpans] :
         {std::tuple{"loops", &loops, &spans}, std::tuple{"rings", &rings, &ringSpans}}) {
        for (const auto& [name, operation] : operations) {
            for (const QRect& clip : {QRect(QPoint(0, 0), size), QRect(0, 150, 480, 64), QRect(200, 0, 64, 360)}) {
                const auto draw = [&](const PathCut::Spans* s) {
                    return drawn(size, clip, transform, [&](QPainter& painter) { operation(painter, *path, s); });
                };
                const QImage without = draw(nullptr);
                EXPECT_GT(differing(without, drawn(size, clip, transform, [](QPainter&) {}), 0), 0) << name;
                // Dashes after a run passed over at once carry its length summed apart: an end
                // may round to the next 1/64 pixel (at most 255/64 levels), never further.
                EXPECT_LE(worstDifference(without, draw(pathSpans)), 4)
                    << pathName << ", " << name << ", clip " << clip.x() << "," << clip.y();
                if (path == &loops) {
                    EXPECT_EQ(worstDifference(without, draw(&otherSpans)), 0) << name << " with another path's spans";
                }
            }
        }
    }

    // Dashes of a line that leaves the image for turns far beyond it, in steps shorter than the
    // pattern and longer, come back where they come back without spans: the phase after a run
    // passed over is the run's end's length along the line.
    const QPainterPath wanderer = traced(6000, 3, [](double a) {
        const double phase = std::fmod(a, 2 * M_PI);
        const double r = phase < 2 ? 80 + 20 * std::sin(5 * a) : phase < 4 ? 1000 : 3000;
        return QPointF(360 + r * std::cos(a), 480 + r * std::sin(a));
    });
    const PathCut::Spans wandererSpans(wanderer);
    for (const QRect& clip : {QRect(QPoint(0, 0), size), QRect(0, 150, 480, 64), QRect(200, 0, 64, 360)}) {
        const auto draw = [&](const PathCut::Spans* s) {
            return drawn(size, clip, transform, [&](QPainter& painter) {
                EXPECT_TRUE(PathCut::strokeDashed(painter, wanderer, dashed, reach(painter), 0, s));
            });
        };
        const QImage without = draw(nullptr);
        EXPECT_GT(differing(without, drawn(size, clip, transform, [](QPainter&) {}), 0), 0);
        EXPECT_LE(worstDifference(without, draw(&wandererSpans)), 4) << "clip " << clip.x() << "," << clip.y();
    }
}

// Spans kept with an outline in one frame serve the outline moved by whole units (a map's path
// drawn into a tile at its origin): every box, length and lead is the moved path's own, bit for
// bit, so the cuts pass over the same runs. Far from the origin, as a chart's points lie.
TEST(PathCutTest, SpansMovedByWholeUnitsAreTheMovedPathsOwn)
{
    const QPainterPath far = traced(3000, 4, [](double a) {
        return QPointF(2.5e6 + 300 * std::cos(a) + 0.37 * std::sin(7 * a), -1.3e6 + 200 * std::sin(a));
    });
    const QPointF by(-2500123, 1300456);
    const QPainterPath moved = far.translated(by);
    const PathCut::Spans own(moved);
    const PathCut::Spans translated = PathCut::Spans(far).translated(by);
    ASSERT_EQ(translated.elementCount(), own.elementCount());
    ASSERT_GT(own.elementCount(), 0);
    EXPECT_EQ(translated.length(), own.length());
    for (int e = 0; e < own.elementCount(); e += PathCut::Spans::kElements) {
        const PathCut::Spans::Span& a = translated.spanAt(e);
        const PathCut::Spans::Span& b = own.spanAt(e);
        EXPECT_TRUE(a.box.x() == b.box.x() && a.box.y() == b.box.y() && a.box.width() == b.box.width()
                    && a.box.height() == b.box.height() && a.length == b.length && a.lead == b.lead)
            << e;
        const QRectF rect(b.box.center() - QPointF(20, 20), QSizeF(40, 40));
        EXPECT_EQ(translated.runEnd(0, rect), own.runEnd(0, rect)) << e;
    }
}

namespace {

// A V whose point lies `beyond` chart points above the top of kClip (chart y 1185) at x, its
// arms `half` degrees either side of straight up: its miter points down into the clip.
QPainterPath vee(double x, double beyond, double half, double arm = 40)
{
    const double a = half * M_PI / 180;
    const QPointF tip(x, 1185 + beyond);
    return polygon({tip + QPointF(-arm * std::sin(a), arm * std::cos(a)), tip,
                    tip + QPointF(arm * std::sin(a), arm * std::cos(a))});
}

} // namespace

// A stroke cut to the painter's clip drops the lines that cannot paint there: those further from
// it than half the pen's width (and a fringe), unless the join at one of their ends reaches in.
// Miters reach up to the limit (ten widths) where the lines turn sharply, half a width where they
// go on straight. Cut and trimmed, every case paints in the clip what the whole stroke paints.
TEST(PathCutTest, StrokesTrimmedToTheClipKeepTheJoinsThatReachIntoIt)
{
    for (qreal width : {1.0, 2.0, 3.0}) {
        const QPen pen = chartPen(QColor(200, 30, 120), width);
        std::vector<std::pair<std::string, QPainterPath>> paths;
        // Vees above the clip at many distances and angles: some miters reach in, some stop short.
        for (double half : {2.0, 4.0, 8.0, 20.0, 60.0})
            for (double beyond : {0.3, 1.0, 2.5, 5.0, 9.0, 12.0})
                paths.emplace_back("vee " + std::to_string(half) + "° " + std::to_string(beyond) + " widths",
                                   vee(1036, beyond * width, half));
        // A thin ring above the clip whose sharp corner, outside, points at it; the ring closes
        // there (its lines all lie off the clip, and only that join reaches in).
        const QPointF corner(1036, 1185 + 2 * width);
        paths.emplace_back("ring", polygon({corner, {1042, 1300}, {1030, 1300}, corner}));
        // A smaller one, not cut at all before its lines are trimmed.
        paths.emplace_back("small ring",
                           polygon({corner, corner + QPointF(1, 8), corner + QPointF(-1, 8), corner}));
        // The same ring closed away from the corner, and one that crosses the clip.
        paths.emplace_back("ring closed elsewhere", polygon({{1042, 1300}, {1030, 1300}, corner, {1042, 1300}}));
        paths.emplace_back("crossing ring", polygon({{1000, 1175}, {1040, 1250}, {1080, 1175}, {1040, 1100}, {1000, 1175}}));
        // A zigzag running along the top of the clip, just outside it.
        QPainterPath zigzag;
        for (int i = 0; i <= 30; ++i) {
            const QPointF p(990 + 3 * i, 1185 + width * (i % 2 ? 0.9 : 6.0));
            i == 0 ? zigzag.moveTo(p) : zigzag.lineTo(p);
        }
        paths.emplace_back("zigzag", zigzag);
        for (const auto& [name, path] : paths) {
            const QImage whole = paint(path, [&](QPainter& painter, const QPainterPath& p) { painter.strokePath(p, pen); });
            const QImage cut = paint(path, [&](QPainter& painter, const QPainterPath& p) {
                const double reach = 2.0 + 10.0 * std::max<qreal>(width, 1.0) * PathCut::pixelsPerUnit(painter);
                PathCut::stroke(painter, p, pen, reach);
            });
            EXPECT_LE(worstDifference(whole, cut), 4) << name << ", width " << width;
        }
    }

    // What is dropped: a straight line a few widths off the clip (inside the room left for the
    // sharpest join) goes; the join of a sharp V as far off stays with both its arms, a gentle
    // one goes.
    const QRectF shown(1020, 1165, 32, 20);
    const QPen pen = chartPen(Qt::black, 2);
    const QPainterPath off = polygon({{990, 1185 + 6}, {1080, 1185 + 6}});
    EXPECT_TRUE(PathCut::trimStroke(off, shown, pen, 2.0).isEmpty());
    const QPainterPath sharp = vee(1036, 6, 3);
    EXPECT_EQ(PathCut::trimStroke(sharp, shown, pen, 2.0).elementCount(), 3);
    EXPECT_TRUE(PathCut::trimStroke(vee(1036, 6, 60), shown, pen, 2.0).isEmpty());
    // Another cap is answered whole.
    QPen square = pen;
    square.setCapStyle(Qt::SquareCap);
    EXPECT_EQ(PathCut::trimStroke(off, shown, square, 2.0).elementCount(), 2);
}

namespace {

// A paint engine that keeps the device box of everything it is handed, so a test sees what
// coordinates reach a painter's engine.
class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform)
            transform_ = state.transform();
    }
    void drawPath(const QPainterPath& path) override { add(transform_.map(path).controlPointRect()); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override
    {
        add(transform_.map(QPolygonF(QList<QPointF>(points, points + count))).boundingRect());
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    Type type() const override { return QPaintEngine::User; }

    QRectF handed;
    int calls = 0;

private:
    void add(const QRectF& box)
    {
        handed = calls++ == 0 ? box : handed.united(box);
    }
    QTransform transform_;
};

class RecordingDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return kImage.width();
        case PdmHeight: return kImage.height();
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 72;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return 1 * int(devicePixelRatioFScale());
        default: return 0;
        }
    }
    mutable RecordingEngine engine;
};

struct StrokeKind {
    const char* name;
    QPen pen;
    bool antialiased;
    QTransform turn; // of the device, after the y-up view
    bool arc;        // the line is an arc of a circle millions of pixels wide
};

std::vector<StrokeKind> strokeKinds()
{
    const auto dashed = [](qreal width, qreal on, qreal off) {
        QPen pen = chartPen(QColor(20, 20, 20), width);
        pen.setDashPattern({on / std::max<qreal>(width, 1), off / std::max<qreal>(width, 1)});
        return pen;
    };
    QPen cosmetic = dashed(0, 12, 6);
    cosmetic.setCosmetic(true);
    return {
        {"thin dashed, anti-aliased (Qt's pixel stroker)", dashed(1, 12, 6), true, {}, false},
        {"wide dashed, anti-aliased (Qt's dasher)", dashed(2, 12, 6), true, {}, false},
        {"thin dashed, aliased (the chart window's painter)", dashed(1, 12, 6), false, {}, false},
        {"wide dotted, aliased", dashed(2, 2, 4), false, {}, false},
        {"thin dashed on a turned view", dashed(1, 12, 6), true,
         QTransform().translate(kImage.width() / 2.0, kImage.height() / 2.0).rotate(30).translate(-kImage.width() / 2.0, -kImage.height() / 2.0),
         false},
        {"cosmetic dashed", cosmetic, true, {}, false},
        {"solid", chartPen(QColor(20, 20, 20), 2), true, {}, false},
        {"dashed arc", dashed(1, 6, 3), false, {}, true},
    };
}

// From a point on the device, `length` pixels away (an arc: a sixth of a circle of that radius,
// from its top, which lies on the device).
QPainterPath offDevice(double length, bool arc)
{
    const QPointF start(71.3, 64.6);
    QPainterPath path;
    if (arc) {
        const QRectF circle(start.x() - length, start.y(), 2 * length, 2 * length);
        path.arcMoveTo(circle, 90);
        path.arcTo(circle, 90, -60);
        return path;
    }
    path.moveTo(start);
    path.lineTo(start + QPointF(length, -0.37 * length));
    return path;
}

} // namespace

// A dashed (or solid) line from the device to ten million pixels off it, of every kind of stroke
// the chart and the overlay draw: the bounded stroke paints what the same line stroked whole by
// Qt paints on the device, at the cost of what the device shows; and no coordinate beyond the
// bound reaches the painter, whichever way the line runs.
TEST(PathCutTest, LinesMillionsOfPixelsLongAreStrokedAsTheDeviceShowsThem)
{
    const QTransform yUp(1, 0, 0, -1, 0, kImage.height());
    for (const StrokeKind& kind : strokeKinds()) {
        SCOPED_TRACE(kind.name);
        const auto paintWith = [&](const std::function<void(QPainter&)>& how) {
            QImage image(kImage, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, kind.antialiased);
            painter.setTransform(yUp * kind.turn);
            how(painter);
            return image;
        };
        const QPainterPath longLine = offDevice(1e7, kind.arc);
        const double before = processSeconds();
        const QImage bounded = paintWith([&](QPainter& painter) { PathCut::strokeBounded(painter, longLine, kind.pen); });
        const double seconds = processSeconds() - before;
        QImage blank(kImage, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::white);
        EXPECT_GT(differing(bounded, blank, 0), 0);
        if (!kind.arc) {
            // Qt strokes a line a few thousand pixels long at once; its part on the device is that
            // of the long line, which starts at the same point. Where the dashes fall: a pixel's
            // anti-aliasing at most.
            const QPainterPath shortLine = offDevice(3000, false);
            const QImage whole = paintWith([&](QPainter& painter) { painter.strokePath(shortLine, kind.pen); });
            EXPECT_LE(differing(whole, bounded, 48), 3);
        }
        // Milliseconds; the bound only keeps a loaded machine's sanitizer build from failing it.
        EXPECT_LT(seconds, 0.5);
        // From a point a hundred million billion pixels off, where a dash no longer moves a
        // double: the stroke still ends.
        const QPainterPath fromAfar = offDevice(1e17, kind.arc).toReversed();
        const double beforeAfar = processSeconds();
        paintWith([&](QPainter& painter) { PathCut::strokeBounded(painter, fromAfar, kind.pen); });
        EXPECT_LT(processSeconds() - beforeAfar, 0.5);

        for (const QPainterPath& line : {longLine, longLine.toReversed(), fromAfar}) {
            RecordingDevice device;
            QPainter painter(&device);
            painter.setRenderHint(QPainter::Antialiasing, kind.antialiased);
            painter.setTransform(yUp * kind.turn);
            PathCut::strokeBounded(painter, line, kind.pen);
            painter.end();
            EXPECT_GT(device.engine.calls, 0);
            const double bound = PathCut::kBoundPixels;
            EXPECT_TRUE(QRectF(QPointF(0, 0), kImage).adjusted(-bound, -bound, bound, bound).contains(device.engine.handed))
                << device.engine.handed.x() << "," << device.engine.handed.y() << " "
                << device.engine.handed.width() << "x" << device.engine.handed.height();
        }
    }
}
