// The IGRF-10 variation model: day numbers, the field against GMT's IGRF (a later generation, so
// about 0.2 deg apart; MagneticReference.inc made by make_variation_reference.sh), its secular
// change, the poles, the local date, and calls from several threads at once.
//
// Tolerances: declination 0.2 deg within 60 deg of the equator, 0.4 deg at 80 deg where the
// horizontal field is weak; its change over one year 0.1 deg (0.4 deg at 80 deg), the gap between
// IGRF-10's predicted secular variation and the definitive field.

#include "core/MagneticModel.h"
#include "core/NavMath.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace marlix {
namespace {

struct VariationReference {
    double lon, lat, d2005, d2006;
};

const std::vector<VariationReference> kVariationReference = {
#include "MagneticReference.inc"
};

constexpr long long kDay2006 = 2453737; // 1 January 2006
constexpr double kDeg = M_PI / 180.0;

double declination(long long day, double lon, double lat)
{
    return MagneticModel::magneticVariation(day, lat * kDeg, lon * kDeg, 0.0) / kDeg;
}

double angleDifference(double a, double b) { return std::remainder(a - b, 360.0); }

TEST(MagneticModel, DayNumbers)
{
    struct Case {
        int y, m, d;
        long long jdn;
    };
    const Case cases[] = {
        {105, 1, 1, 2453372}, {100, 1, 1, 2451545}, {104, 12, 31, 2453371}, {5, 1, 1, 2453372},
        {99, 12, 31, 2451544}, {50, 1, 1, 2433283},  {49, 1, 1, 2469443},    {124, 2, 29, 2460370},
        {106, 1, 1, kDay2006},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MagneticModel::yymmddToDayNumber(c.y, c.m, c.d), c.jdn) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(MagneticModel::kEpochDayNumber, 2453372);
    // Broken-down time of a far date must not overflow.
    EXPECT_GT(MagneticModel::yymmddToDayNumber(std::numeric_limits<int>::max(), 12, 31), 0);
}

void checkAgainstReference(const std::vector<VariationReference>& table)
{
    for (const VariationReference& r : table) {
        SCOPED_TRACE(testing::Message() << "lon " << r.lon << " lat " << r.lat);
        const bool polar = std::fabs(r.lat) > 70.0;
        const double d2005 = declination(MagneticModel::kEpochDayNumber, r.lon, r.lat);
        const double d2006 = declination(kDay2006, r.lon, r.lat);
        EXPECT_NEAR(angleDifference(d2005, r.d2005), 0.0, polar ? 0.4 : 0.2);
        EXPECT_NEAR(angleDifference(d2006 - d2005, r.d2006 - r.d2005), 0.0, polar ? 0.4 : 0.1);
    }
}

TEST(MagneticModel, AgreesWithGmtIgrf)
{
    ASSERT_EQ(kVariationReference.size(), 108u);
    checkAgainstReference(kVariationReference);
}

TEST(MagneticModel, GmtRerun)
{
    const bool ci = std::getenv("CI") && std::string(std::getenv("CI")) == "true";
    if (QStandardPaths::findExecutable("gmt").isEmpty()) {
        if (ci)
            FAIL() << "gmt missing";
        GTEST_SKIP() << "gmt not installed";
    }
    QStringList lines;
    for (const VariationReference& r : kVariationReference)
        lines << QStringLiteral("%1 %2 0").arg(r.lon).arg(r.lat);
    std::vector<double> out[2];
    const char* dates[2] = {"2005-01-01T00:00:00", "2006-01-01T00:00:00"};
    for (int i = 0; i < 2; ++i) {
        QProcess gmt;
        gmt.start("gmt", {"mgd77magref", "-Fd/0", QStringLiteral("-A+t%1").arg(dates[i]), "--FORMAT_FLOAT_OUT=%.6f"});
        ASSERT_TRUE(gmt.waitForStarted(10000));
        gmt.write((lines.join('\n') + '\n').toUtf8());
        gmt.closeWriteChannel();
        ASSERT_TRUE(gmt.waitForFinished(60000));
        ASSERT_EQ(gmt.exitCode(), 0) << gmt.readAllStandardError().toStdString();
        for (const QByteArray& v : gmt.readAllStandardOutput().split('\n'))
            if (!v.trimmed().isEmpty())
                out[i].push_back(v.trimmed().toDouble());
        ASSERT_EQ(out[i].size(), kVariationReference.size());
    }
    std::vector<VariationReference> fresh = kVariationReference;
    for (size_t k = 0; k < fresh.size(); ++k) {
        fresh[k].d2005 = out[0][k];
        fresh[k].d2006 = out[1][k];
    }
    checkAgainstReference(fresh);
}

TEST(MagneticModel, PolesAndExtrapolationAreFinite)
{
    for (double lat : {M_PI / 2, -M_PI / 2}) {
        for (double lon : {0.0, 1.0, -2.5}) {
            const double d = MagneticModel::magneticVariation(MagneticModel::kEpochDayNumber, lat, lon, 0.0);
            EXPECT_TRUE(std::isfinite(d)) << lat << " " << lon;
        }
    }
    EXPECT_TRUE(std::isfinite(NavMath::variationForPoint({0, 90})));
    EXPECT_TRUE(std::isfinite(NavMath::variationForPoint({-45, -90})));
    // No limit on the date: 2025 extrapolates the 2005-2010 change linearly.
    EXPECT_TRUE(std::isfinite(declination(2460677, -74, 40.7)));
}

TEST(MagneticModel, VariationForPointUsesTheLocalDate)
{
    // Noon on 1 January 2005, local time: whatever the zone, the local date is the epoch.
    std::tm noon{};
    noon.tm_year = 105;
    noon.tm_mon = 0;
    noon.tm_mday = 1;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const std::time_t when = std::mktime(&noon);
    ASSERT_NE(when, std::time_t(-1));

    const NavPoint newYork{-74.0, 40.7};
    const float got = NavMath::variationForPoint(newYork, when);
    // The position goes through single precision on its way in, and the result comes back as float.
    const double lat = double(float(40.7f * 0.017453292f)), lon = double(float(-74.0f * 0.017453292f));
    const double want = MagneticModel::magneticVariation(MagneticModel::kEpochDayNumber, lat, lon, 0.0) / kDeg;
    EXPECT_NEAR(got, want, 1e-5);
    EXPECT_NEAR(got, -13.24, 0.2); // GMT's IGRF

    // A time that cannot be broken down gives 0.
    EXPECT_EQ(NavMath::variationForPoint(newYork, std::numeric_limits<std::time_t>::max()), 0.0f);
    // Today's date works.
    EXPECT_TRUE(std::isfinite(NavMath::variationForPoint(newYork)));
}

TEST(MagneticModel, ReentrantAcrossThreads)
{
    std::vector<double> serial;
    for (const VariationReference& r : kVariationReference)
        serial.push_back(declination(kDay2006, r.lon, r.lat));

    std::vector<std::vector<double>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&result] {
            for (int pass = 0; pass < 5; ++pass) {
                result.clear();
                for (const VariationReference& r : kVariationReference)
                    result.push_back(declination(kDay2006, r.lon, r.lat));
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (const auto& result : results)
        EXPECT_EQ(result, serial);
}

} // namespace
} // namespace marlix
