// The satellite table, its figures and its drawing (pixel probes on the offscreen drawer).

#include "GPSTestSupport.h"

#include "core/UnitsModel.h"
#include "navinput/GPSSatelliteController.h"
#include "navinput/NSSatelliteView.h"
#include "navinput/Satellite.h"

#include <QFontMetricsF>
#include <QImage>

using namespace marlix;
using namespace marlix::test;

TEST(Satellite, StrengthFromTheSignalToNoiseRatio)
{
    const std::pair<std::uint32_t, std::uint32_t> cases[] = { { 0, 1 }, { 20, 6 }, { 30, 14 }, { 40, 36 }, { 50, 89 },
        { 99, 89 }, { 4294967295u, 89 } };
    for (const auto& [snr, strength] : cases)
        EXPECT_EQ(Satellite::strengthFromSnr(snr), strength) << snr;
}

TEST(GPSSatelliteController, SlotsFiguresAndReset)
{
    GPSSatelliteController c;
    EXPECT_EQ(c.satellite(12), nullptr);
    ASSERT_NE(c.satellite(11), nullptr);
    EXPECT_EQ(c.satellite(0)->strength(), 1u); // cleared: strength 1
    c.setSatellite(12, 5, 10, 10, 40); // beyond the table: ignored
    c.setSatellite(-1, 5, 10, 10, 40);
    c.setSatellite(11, 5, 10, 20, -3); // a negative SNR counts as 0
    EXPECT_EQ(c.satellite(11)->number(), 5u);
    EXPECT_EQ(c.satellite(11)->degrees(), 20u);
    EXPECT_EQ(c.satellite(11)->strength(), 1u);
    c.setDop(2.5f, 1.2f, 2.0f);
    c.setAltitude(100.0f);
    EXPECT_FLOAT_EQ(c.epe(), 1.2f * 24.5f);

    UnitsModel::units()->setSurfaceDistanceUnits(2);
    const QStringList figures = c.satelliteView()->figures();
    EXPECT_EQ(figures[0], QStringLiteral("HDOP 1.2"));
    EXPECT_EQ(figures[1], QStringLiteral("HPE 29'"));
    EXPECT_EQ(figures[2], QStringLiteral("ALT 100'"));

    c.reset();
    EXPECT_EQ(c.satellite(11)->number(), 0u);
    EXPECT_EQ(c.hDop(), 0.0f);
    EXPECT_EQ(c.altitude(), 0.0f);
    EXPECT_EQ(c.satelliteView()->figures()[0], QStringLiteral("HDOP 0.0"));
}

namespace {

// The drawer shown offscreen and drawn into an image; coordinates y-up as the view draws.
struct SkyPlot {
    GPSSatelliteController controller;
    QImage image;
    double h = 0, w = 0, t = 0;

    SkyPlot()
    {
        controller.satelliteDrawer()->show();
        const QFontMetricsF metrics(NSSatelliteView::textFont());
        w = metrics.horizontalAdvance(QStringLiteral("00"));
        t = metrics.height();
    }
    ~SkyPlot() { controller.satelliteDrawer()->hide(); }

    void draw()
    {
        image = controller.satelliteView()->grab().toImage();
        h = image.height() - 36;
    }
    // The number of pixels of `colour` in the y-up rectangle.
    int count(QRectF r, QColor colour) const
    {
        int n = 0;
        for (int x = int(r.left()); x < int(r.right()); ++x)
            for (int y = int(r.top()); y < int(r.bottom()); ++y) {
                const int row = image.height() - 1 - y;
                if (x >= 0 && row >= 0 && x < image.width() && row < image.height()
                    && image.pixelColor(x, row).rgb() == colour.rgb())
                    ++n;
            }
        return n;
    }
    // The label box of a satellite at elevation `e` and azimuth `a` (as the view places it).
    QRectF skyBox(double e, double a) const
    {
        const double r = (h / 2 / 90) * (90 - e);
        const double rad = (360 - a) * M_PI / 180;
        const QPointF p(-r * std::sin(rad) + h / 2, r * std::cos(rad) + h / 2);
        return { p.x() + w / 2 - 1, p.y() + t / 2 - 1, w + 2, t + 2 };
    }
    // A strip across bar i, `from` to `to` points above the bars' foot.
    QRectF bar(int i, double from, double to) const
    {
        return { (h + 30) + i * (w + 3) + 2, t + 2 + from, w - 4, to - from };
    }
};

} // namespace

TEST(NSSatelliteView, ASatelliteAtElevation45Azimuth90SitsEastHalfwayOut)
{
    SkyPlot plot;
    plot.controller.setSatellite(0, 7, 45, 90, 45); // strong: green
    plot.controller.update();
    plot.draw();
    ASSERT_GT(plot.h, 100);
    EXPECT_GT(plot.count(plot.skyBox(45, 90), Qt::green), 20);
    EXPECT_EQ(plot.count(plot.skyBox(45, 270), Qt::green), 0);
    EXPECT_EQ(plot.count(plot.skyBox(45, 0), Qt::green), 0);
}

TEST(NSSatelliteView, BarsInNumberOrderWithTheirStrengths)
{
    SkyPlot plot;
    // Slot order 17, 3, 9 with SNR 50, 20, 40: strengths 89, 6, 36.
    plot.controller.setSatellite(0, 17, 0, 0, 50);
    plot.controller.setSatellite(1, 3, 0, 0, 20);
    plot.controller.setSatellite(2, 9, 0, 0, 40);
    plot.draw();
    const double h = plot.h;
    // Drawn as 3 (yellow, 6 % of h), 9 (green, 36 %), 17 (green, 89 %).
    EXPECT_GT(plot.count(plot.bar(0, 1, 0.05 * h), Qt::yellow), 0);
    EXPECT_EQ(plot.count(plot.bar(0, 0.10 * h, 0.30 * h), Qt::yellow), 0);
    EXPECT_GT(plot.count(plot.bar(1, 0.10 * h, 0.30 * h), Qt::green), 0);
    EXPECT_EQ(plot.count(plot.bar(1, 0.40 * h, 0.80 * h), Qt::green), 0);
    EXPECT_GT(plot.count(plot.bar(2, 0.40 * h, 0.80 * h), Qt::green), 0);
    // Elevation 0: on no plot.
    EXPECT_EQ(plot.count(QRectF(16, 18, h, h), Qt::green), 0);
}

TEST(NSSatelliteView, AGSSSatelliteKeepsItsBarOffThePlot)
{
    GPSRig rig({});
    GPSSatelliteController* satellites = rig.gps.gpsSatelliteController();
    rig.gps.processRawSentence(sentence("$GPGSS,A,3,05,,,"));
    ASSERT_EQ(satellites->satellite(0)->number(), 5u);
    EXPECT_EQ(satellites->satellite(0)->elevation(), 4294967295u); // -1 as the receiver's unknown
    satellites->setSatellite(1, 8, 120, 90, 45); // no elevation either, but near enough to land in the sky
    satellites->satelliteDrawer()->show();
    const QImage image = satellites->satelliteView()->grab().toImage();
    satellites->satelliteDrawer()->hide();
    const int h = image.height() - 36;
    int green = 0, greenInSky = 0;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y).rgb() == QColor(Qt::green).rgb()) {
                ++green;
                greenInSky += x < h + 28 ? 1 : 0;
            }
    EXPECT_GT(green, 0);
    EXPECT_EQ(greenInSky, 0);
}
