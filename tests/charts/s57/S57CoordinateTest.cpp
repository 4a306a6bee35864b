// A coordinate keeps its latitude's Mercator ordinate so outlines are projected again after a zoom
// without trigonometry: the point must be exactly the one the projection computes from the
// position, or every outline would move against the symbols and soundings drawn beside it.
#include "charts/s57/S57Coordinate.h"
#include "core/ChartProjection.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace marlix;

TEST(S57CoordinateTest, KeptMercatorLatitudeGivesTheProjectionsOwnPoint)
{
    const float latitudes[] = {0.0f, 38.70078f, -38.70078f, 1e-7f, 60.123456f, 85.0f, 89.9f, 95.0f, -95.0f, NAN};
    const float longitudes[] = {-76.30619f, 0.0f, 179.9f, -179.9f};
    for (float rotate : {0.0f, 30.0f}) {
        for (int scale : {5000, 80000, 500000}) {
            ChartProjection projection;
            projection.scale = scale;
            projection.chartSize = ChartProjection::chartSizeFor(projection.dpi, scale);
            if (rotate != 0.0f) {
                projection.rotate = rotate;
                projection.rotatePoint = {projection.chartSize.width / 3, projection.chartSize.height / 2};
                const double r = (360.0 - rotate) * M_PI / 180.0;
                projection.cosphi[1] = static_cast<float>(std::cos(r));
                projection.sinphi[1] = static_cast<float>(std::sin(r));
            }
            for (float latitude : latitudes)
                for (float longitude : longitudes) {
                    const S57Coordinate coordinate(latitude, longitude); // clamped, NaN to the bound
                    const NavPoint expected = projection.positionToPoint(coordinate.positionOnGPS());
                    const NavPoint kept = projection.positionToPoint(coordinate.positionOnGPS(), coordinate.mercatorLatitude());
                    EXPECT_EQ(kept.x, expected.x) << latitude << " " << longitude << " 1:" << scale << " " << rotate;
                    EXPECT_EQ(kept.y, expected.y) << latitude << " " << longitude << " 1:" << scale << " " << rotate;
                }
        }
    }
}
