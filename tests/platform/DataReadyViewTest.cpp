// The data lamp, probed offscreen between its white dot and its white ring.

#include "platform/NSDataReadyView.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace marlix;

namespace {

QRgb lampColour(NSDataReadyView& view)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image);
    return image.pixel(11, 9);
}

} // namespace

TEST(DataReadyView, StatesSelectRedYellowGreenAndOthersKeepTheColour)
{
    NSDataReadyView view;
    view.resize(16, 16);
    EXPECT_EQ(view.dataReadyState(), 0u);
    EXPECT_EQ(lampColour(view), qRgb(255, 0, 0));
    view.drawDataReady(1);
    EXPECT_EQ(lampColour(view), qRgb(255, 255, 0));
    view.drawDataReady(2);
    EXPECT_EQ(lampColour(view), qRgb(0, 255, 0));
    view.drawDataReady(7);
    EXPECT_EQ(view.dataReadyState(), 7u);
    EXPECT_EQ(lampColour(view), qRgb(0, 255, 0));

    // The ring and the dot are white.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image);
    EXPECT_EQ(image.pixel(8, 8), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(8, 1), qRgb(255, 255, 255));
}
