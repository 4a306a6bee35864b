#include "platform/Fonts.h"
#include "platform/YUpPainter.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

using namespace marlix;

namespace {

QImage blank(int w = 100, int h = 100)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

} // namespace

TEST(YUpPainter, ChartPointsGrowUpwards)
{
    const QTransform t = YUpPainter::flip(100);
    EXPECT_EQ(t.map(QPointF(10, 0)), QPointF(10, 100));
    EXPECT_EQ(t.map(QPointF(10, 100)), QPointF(10, 0));

    QImage image = blank();
    {
        QPainter p(&image);
        YUpPainter y(p, 100);
        y.painter().fillRect(QRectF(0, 0, 10, 10), Qt::red);  // bottom-left corner of the view
    }
    EXPECT_EQ(image.pixelColor(5, 95), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
}

TEST(YUpPainter, TextAndImagesAreNotMirrored)
{
    QFont font = Fonts::chartFont(20);
    // Text with its baseline at chart point (10, 30) looks exactly like text drawn the usual way
    // with its baseline at view point (10, 70).
    QImage flipped = blank(), plain = blank();
    {
        QPainter p(&flipped);
        p.setFont(font);
        YUpPainter y(p, 100);
        YUpPainter::drawText(y.painter(), QPointF(10, 30), "Lg");
    }
    {
        QPainter p(&plain);
        p.setFont(font);
        p.drawText(QPointF(10, 70), "Lg");
    }
    EXPECT_EQ(flipped, plain);
    EXPECT_NE(plain, blank());

    // An image's top row stays on top; the point given is its bottom-left corner.
    QImage icon(4, 2, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::blue);
    icon.setPixelColor(0, 0, Qt::red);
    QImage canvas = blank();
    {
        QPainter p(&canvas);
        YUpPainter y(p, 100);
        YUpPainter::drawImage(y.painter(), QPointF(10, 10), icon);
        YUpPainter::drawImage(y.painter(), QRectF(50, 10, 8, 4), icon);  // scaled twice
    }
    EXPECT_EQ(canvas.pixelColor(10, 88), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(10, 89), QColor(Qt::blue));
    EXPECT_EQ(canvas.pixelColor(13, 89), QColor(Qt::blue));
    EXPECT_EQ(canvas.pixelColor(10, 90), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(51, 87), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(51, 89), QColor(Qt::blue));
}

TEST(YUpPainter, PenDefaultsAndDashesInPoints)
{
    const QPen pen = YUpPainter::pen(Qt::black, 2);
    EXPECT_EQ(pen.capStyle(), Qt::FlatCap);
    EXPECT_EQ(pen.joinStyle(), Qt::MiterJoin);
    EXPECT_EQ(pen.miterLimit(), 10);
    EXPECT_EQ(pen.widthF(), 2);

    EXPECT_EQ(YUpPainter::dashPattern({6, 3}, 2), (QVector<qreal>{3, 1.5}));
    EXPECT_EQ(YUpPainter::dashPattern({4}, 2), (QVector<qreal>{2, 2}));  // odd lists repeat
    EXPECT_EQ(YUpPainter::dashPattern({6, 3}, 0), (QVector<qreal>{6, 3}));  // cosmetic: 1 point

    // Drawn, a 6-on 3-off dash of a 2-point pen is 6 and 3 pixels long, shifted by the phase.
    QImage image = blank(40, 10);
    {
        QPainter p(&image);
        QPen dashed = YUpPainter::pen(Qt::black, 2);
        YUpPainter::setDash(dashed, {6, 3}, 2);
        p.setPen(dashed);
        p.drawLine(QPointF(0, 5), QPointF(40, 5));
    }
    QString row;
    for (int x = 0; x < 22; ++x)
        row += image.pixelColor(x, 5) == QColor(Qt::black) ? '#' : '.';
    EXPECT_EQ(row, "####...######...######");
}

TEST(Fonts, ChartFaceHasHelveticaMetrics)
{
    EXPECT_EQ(Fonts::chartFamily(), "Nimbus Sans");
    EXPECT_EQ(Fonts::chartFont(10.4).pixelSize(), 10);
    if (!Fonts::checkChartFamily()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "Nimbus Sans is missing (fonts-urw-base35); got " << Fonts::resolvedChartFamily().toStdString();
        GTEST_SKIP() << "Nimbus Sans is missing (fonts-urw-base35)";
    }
    EXPECT_EQ(Fonts::resolvedChartFamily(), "Nimbus Sans");
    // Helvetica advances (per 1000 em): H 722, e 556, l 222, o 556.
    QFont font = Fonts::chartFont(100);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    EXPECT_NEAR(QFontMetricsF(font).horizontalAdvance("Hello"), 227.8, 1.0);
}
