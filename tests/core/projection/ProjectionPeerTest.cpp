// The Mercator of the projection against proj's (a sphere of radius 1), on normalised
// coordinates: x / width against (lon + 180) / 360, and the ordinate (2y / height - 1) against
// proj's northing divided by the northing of 85 degrees. Normalising by the height takes out
// the height factor of the plane, which is about 0.16 % taller than a true Mercator map of the
// same width (checked separately).
//
// Peer command: proj +proj=merc +R=1 -f %.12f   (input "lon lat" per line)

#include "core/S57Controller.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <QString>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace marlix {
namespace {

TEST(ProjectionPeer, MercatorAgreesWithProj)
{
    const bool ci = std::getenv("CI") && std::string(std::getenv("CI")) == "true";
    if (Process::findExecutable(QStringLiteral("proj")).isEmpty()) {
        if (ci)
            FAIL() << "proj (proj-bin) missing";
        GTEST_SKIP() << "proj (proj-bin) not installed";
    }

    std::vector<NavPoint> positions;
    for (double lat = -85.0; lat <= 85.0; lat += 2.5)
        for (double lon : {-180.0, -97.3, -0.5, 0.0, 23.25, 179.75})
            positions.push_back({lon, lat});
    for (double lat : {-84.9999, -60.0001, 0.0001, 37.77, 84.9999})
        positions.push_back({-122.42, lat});

    QByteArray input;
    for (const NavPoint& p : positions)
        input += QByteArray::number(p.x, 'f', 10) + ' ' + QByteArray::number(p.y, 'f', 10) + '\n';
    const ProcessResult run = Process::run(QStringLiteral("proj"),
                                           {QStringLiteral("+proj=merc"), QStringLiteral("+R=1"),
                                            QStringLiteral("-f"), QStringLiteral("%.12f")},
                                           ProcessOptions{input, 30000});
    ASSERT_TRUE(run.ok()) << run.errorString.toStdString() << run.errorOutput.toStdString();
    const QStringList lines = QString::fromLatin1(run.output).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(std::size_t(lines.size()), positions.size());

    const double northing85 = std::log(std::tan(M_PI / 4 + 85.0 * M_PI / 360.0));
    for (int scale : {2500, 200000, 20000000}) {
        S57Controller projection;
        projection.setScale(scale);
        const ChartSize size = projection.chartSize();
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const QStringList xy = lines[int(i)].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            ASSERT_EQ(xy.size(), 2) << lines[int(i)].toStdString();
            const double peerX = (xy[0].toDouble() + M_PI) / (2 * M_PI);
            const double peerY = xy[1].toDouble() / northing85;
            const NavPoint point = projection.positionToPoint(positions[i]);
            SCOPED_TRACE(::testing::Message() << "scale " << scale << " position " << positions[i].x << ", "
                                              << positions[i].y);
            EXPECT_NEAR(point.x / size.width, peerX, 1e-9);
            // The float ordinate: below 1e-6, except south of 60 S where 1/cos a + tan a cancels
            // (up to 1e-5 at 85 S).
            const double tolerance = positions[i].y < -60.0 ? 1.2e-5 : 1e-6;
            EXPECT_NEAR(2 * point.y / size.height - 1, peerY, tolerance);
        }
    }
}

TEST(ProjectionPeer, ThePlaneIsSlightlyTallerThanMercator)
{
    S57Controller projection;
    const ChartSize size = projection.currentChartSize();
    const double northing85 = std::log(std::tan(M_PI / 4 + 85.0 * M_PI / 360.0));
    const double mercatorAspect = 2 * northing85 / (2 * M_PI);
    EXPECT_NEAR(size.height / size.width / mercatorAspect, 1.0016, 0.0001);
}

} // namespace
} // namespace marlix
