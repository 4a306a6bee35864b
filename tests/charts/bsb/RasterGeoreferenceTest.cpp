// Georeferencing: polynomial terms, the fit (two-point line, least squares of order 1 and 2),
// failure on singular reference points, the transforms' phase and datum shifts - and the fit
// against GDAL's own GCP polynomial (gdaltransform -order 1|2) on synthetic charts.

#include "charts/bsb/KapTestFiles.h"
#include "charts/bsb/RasterChartInfo.h"
#include "charts/bsb/RasterPolynomial.h"
#include "charts/bsb/RasterTransform.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace marlix::raster_georeference_test {
namespace {

// With each coefficient at 1, evaluate returns the bare sum of its power terms, so a missing or
// doubled term shows as a wrong whole number. These values are exact in double, which makes plain
// equality enough. Twelve coefficients suffice: ten up to order 3, then one each for orders 4 and
// 5.
TEST(RasterPolynomial, OrdersSumTheirTerms)
{
    const double c[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // a = 2, b = 3: 1 + a + b = 6; + a^2 + ab + b^2 = 25; + a^3 + a^2 b + a b^2 + b^3 = 90;
    // order 4 adds only b^4 (171), order 5 only b^5 (414); other orders give 0.
    const struct {
        std::uint32_t order;
        double value;
    } cases[] = {{0, 0}, {1, 6}, {2, 25}, {3, 90}, {4, 171}, {5, 414}, {6, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& k : cases)
        EXPECT_EQ(RasterPolynomial::evaluate(c, k.order, 2.0, 3.0), k.value) << k.order;
}

TEST(RasterPolynomial, TwoPointLine)
{
    // A reference point is column, file row, latitude, longitude. WPX gives the column from the
    // longitude: slope 100 / (22 - 20) = 50, constant 0 - 50 * 20 = -1000. WPY gives the row from
    // the latitude: 200 / 2 = 100, constant -1000. The inverse slopes are 2 / 100 = 0.02 and 2 /
    // 200 = 0.01.
    const RasterReferencePoint p[2] = {{0, 0, 10, 20}, {100, 200, 12, 22}};
    RasterPolynomial wpx, wpy, pwx, pwy;
    EXPECT_EQ(rasterChartFitPolynomial(p, 2, wpx, RasterPolynomialKind::wpx, 2, 0.0f), 1u);
    EXPECT_EQ(rasterChartFitPolynomial(p, 2, wpy, RasterPolynomialKind::wpy, 2, 0.0f), 1u);
    EXPECT_EQ(rasterChartFitPolynomial(p, 2, pwx, RasterPolynomialKind::pwx, 2, 0.0f), 1u);
    EXPECT_EQ(rasterChartFitPolynomial(p, 2, pwy, RasterPolynomialKind::pwy, 2, 0.0f), 1u);
    EXPECT_DOUBLE_EQ(wpx.coefficients[1], 50.0);
    EXPECT_DOUBLE_EQ(wpx.coefficients[0], -1000.0);
    EXPECT_EQ(wpx.coefficients[2], 0.0);
    EXPECT_DOUBLE_EQ(wpy.coefficients[2], 100.0);
    EXPECT_DOUBLE_EQ(wpy.coefficients[0], -1000.0);
    EXPECT_DOUBLE_EQ(pwx.coefficients[1], 0.02);
    EXPECT_DOUBLE_EQ(pwy.coefficients[2], 0.01);

    // Through a chart 201 rows high: (21, 11) is column 50 and file row 100, chart point y 100.
    RasterChartInfo info(nullptr);
    info.height = 201;
    info.polynomials[0] = wpx;
    info.polynomials[0].order = 1;
    info.polynomials[1] = wpy;
    info.polynomials[1].order = 1;
    // Positions go in as longitude, latitude, the reverse of the reference points. 50 * 21 - 1000
    // = 50 is the column and 100 * 11 - 1000 = 100 the file row, flipped to 200 - 100 = 100.
    const NavPoint pixel = RasterTransform(info).positionToPoint({21.0, 11.0});
    EXPECT_FLOAT_EQ(float(pixel.x), 50.0f);
    EXPECT_FLOAT_EQ(float(pixel.y), 100.0f);
}

TEST(RasterPolynomial, SingularReferencePointsFailTheFit)
{
    RasterPolynomial poly;
    // The WPX slope divides by the longitude difference, here 20 - 20 = 0, and a single point has
    // no difference at all. Both must return 0, the failure result.
    const RasterReferencePoint equalLongitudes[2] = {{0, 0, 10, 20}, {100, 200, 12, 20}};
    EXPECT_EQ(rasterChartFitPolynomial(equalLongitudes, 2, poly, RasterPolynomialKind::wpx, 1, 0.0f), 0u);
    EXPECT_EQ(rasterChartFitPolynomial(equalLongitudes, 1, poly, RasterPolynomialKind::pwy, 1, 0.0f), 0u);

    const RasterReferencePoint same[4] = {{5, 5, 10, 20}, {5, 5, 10, 20}, {5, 5, 10, 20}, {5, 5, 10, 20}};
    const RasterReferencePoint onALine[5] = {{0, 0, 10, 20}, {10, 10, 10.1, 20.1}, {20, 20, 10.2, 20.2},
                                              {30, 30, 10.3, 20.3}, {40, 40, 10.4, 20.4}};
    // WPX and WPY take latitude and longitude as input, PWX and PWY column and row, so both sides
    // of the points have to be degenerate. On the line the longitude is the latitude plus 10 and
    // the row equals the column. Decimals such as 10.1 are rounded in binary, so the fit must also
    // refuse a system that is singular only up to rounding.
    for (auto kind : {RasterPolynomialKind::wpx, RasterPolynomialKind::wpy, RasterPolynomialKind::pwx,
                      RasterPolynomialKind::pwy}) {
        EXPECT_EQ(rasterChartFitPolynomial(same, 4, poly, kind, 1, 0.0f), 0u);
        EXPECT_EQ(rasterChartFitPolynomial(onALine, 5, poly, kind, 1, 0.0f), 0u);
    }
    // Nine points in two pixel columns cannot fix the column's square term.
    std::vector<RasterReferencePoint> twoLines;
    // The column is 0 or 100, and for both values x * x equals 100 * x. The square term is a
    // multiple of the linear one, so the order 2 system has no single solution although nine
    // points are enough in number.
    for (int i = 0; i < 9; ++i)
        twoLines.push_back({double(i % 2) * 100, double(i) * 10, 10 + (i % 2) * 0.1, 20 + i * 0.01});
    EXPECT_EQ(rasterChartFitPolynomial(twoLines.data(), 9, poly, RasterPolynomialKind::pwx, 2, 0.0f), 0u);

    // A chart whose reference points are all equal is refused, not opened with NaN transforms.
    kapwriter::Chart c = test::cornerChart();
    c.references = {{1, 1, 10, 20}, {1, 1, 10, 20}, {1, 1, 10, 20}};
    const std::string bytes = kapwriter::fileBytes(c);
    EXPECT_FALSE(rasterChartOpenMemory(bytes.data(), bytes.size()));
}

TEST(RasterPolynomial, FitOrderFollowsTheNumberOfPoints)
{
    for (int count : {8, 9}) {
        kapwriter::Chart c = test::cornerChart(200, 100);
        c.references.clear();
        for (int i = 0; i < count; ++i) {
            // The terms in i skew a three-column grid so that no two points share a column or a
            // row. Point 4 lies at (94, 48) and the last one at (188, 96), still inside the 200 by
            // 100 image.
            const double x = (i % 3) * 90 + i, y = (i / 3) * 40 + 2 * i;
            c.references.push_back({x, y, 11 - y / 100 - x * x * 1e-6, 20 + x / 200 + y * y * 1e-6});
        }
        const std::string bytes = kapwriter::fileBytes(c);
        auto info = rasterChartOpenMemory(bytes.data(), bytes.size());
        ASSERT_TRUE(info) << count;
        for (const RasterPolynomial& p : info->polynomials)
            EXPECT_EQ(p.order, count < 9 ? 1u : 2u);
        // Order 2 reproduces these quadratic positions exactly at the reference points.
        if (count == 9) {
            const RasterTransform t(*info);
            for (const auto& r : c.references) {
                // File row 99 is chart y 0, hence the flip. Near longitude 20 neighbouring single
                // precision values are about 1.9e-6 apart, so the tolerance is roughly one float
                // step.
                const NavPoint pos = t.pointToPosition({r.x, 99.0 - r.y});
                EXPECT_NEAR(pos.x, r.longitude, 2e-6);
                EXPECT_NEAR(pos.y, r.latitude, 2e-6);
            }
        }
    }
}

TEST(RasterPolynomial, HeaderPolynomialsAreUsedUnchanged)
{
    kapwriter::Chart c = test::cornerChart();
    // The number after the slash is the order, the rest are the coefficients in the sequence
    // evaluate reads them. Order 4 takes eleven: PWY gives the constant 1, nine zeros, and 2 for
    // b^4.
    c.polynomials = {"WPX/1,1,2,3", "WPY/1,4,5,6", "PWX/1,7,8,9", "PWY/4,1,0,0,0,0,0,0,0,0,0,2"};
    const std::string bytes = kapwriter::fileBytes(c);
    auto info = rasterChartOpenMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->polynomials[0].coefficients[2], 3.0);
    EXPECT_EQ(info->polynomials[3].order, 4u);
    // Chart point (0, 0) is file row height - 1 = 47: PWY = 1 + 2 * 47^4.
    const NavPoint pos = RasterTransform(*info).pointToPosition({0.0, 0.0});
    EXPECT_FLOAT_EQ(float(pos.y), float(1.0 + 2.0 * std::pow(47.0, 4)));
    EXPECT_FLOAT_EQ(float(pos.x), 7.0f + 9.0f * 47.0f);

    // One missing polynomial: all four are fitted from the references.
    c.polynomials.pop_back();
    const std::string fitted = kapwriter::fileBytes(c);
    info = rasterChartOpenMemory(fitted.data(), fitted.size());
    ASSERT_TRUE(info);
    EXPECT_NE(info->polynomials[0].coefficients[2], 3.0);
    EXPECT_EQ(info->polynomials[3].order, 1u);
}

TEST(RasterPolynomial, PhaseAndDatumShifts)
{
    RasterChartInfo info(nullptr);
    info.height = 10;
    info.phaseShift = 20.0f;
    info.polynomials[2] = {1, {190.0}};   // PWX: lon + phase
    info.polynomials[3] = {1, {0, 0, 1}}; // PWY: the file row
    info.polynomials[0] = {1, {0, 1}};    // WPX: a
    info.polynomials[1] = {1, {0, 0, 1}}; // WPY: b
    RasterTransform t(info);
    EXPECT_FLOAT_EQ(float(t.pointToPosition({0, 0}).x), 170.0f);
    info.polynomials[2].coefficients[0] = -170.0;  // -190 after the phase: moved up by 360
    // A new transform is built after the change, so the check holds whether a transform copies the
    // polynomials or refers to them. The later calls on t need just WPX and WPY, which have not
    // changed.
    EXPECT_FLOAT_EQ(float(RasterTransform(info).pointToPosition({0, 0}).x), 170.0f);
    // 170 + 20 = 190 > 180: -170 before WPX.
    EXPECT_FLOAT_EQ(float(t.positionToPoint({170.0, 3.0}).x), -170.0f);
    EXPECT_FLOAT_EQ(float(t.positionToPoint({170.0, 3.0}).y), 9.0f - 3.0f);

    info.phaseShift = 0.0f;
    info.latitudeShift = 0.5f;
    info.longitudeShift = -0.25f;
    info.polynomials[2].coefficients[0] = 10.0;
    RasterTransform shifted(info);
    // Datum shifts are added on the way to a position: 10 - 0.25 = 9.75 and 0 + 0.5 = 0.5. The way
    // back takes them off before WPX and WPY, so it ends at column 10 and file row 0, which is
    // chart y 9.
    const NavPoint pos = shifted.pointToPosition({0, 9});  // file row 0
    EXPECT_FLOAT_EQ(float(pos.x), 9.75f);
    EXPECT_FLOAT_EQ(float(pos.y), 0.5f);
    const NavPoint back = shifted.positionToPoint({9.75, 0.5});
    EXPECT_FLOAT_EQ(float(back.x), 10.0f);
    EXPECT_FLOAT_EQ(float(back.y), 9.0f);
}

// ---- against GDAL ----

bool haveGdalTransform()
{
    if (!QStandardPaths::findExecutable("gdaltransform").isEmpty())
        return true;
    // On CI a missing tool is a failure, so the comparison cannot drop out unnoticed; elsewhere
    // the tests are skipped. ADD_FAILURE does not leave the function, so false is returned in both
    // cases.
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        ADD_FAILURE() << "gdaltransform (gdal-bin) is missing";
    return false;
}

// gdaltransform over a VRT whose GCPs are the reference points in EPSG:4326.
std::vector<NavPoint> gdalTransform(const QString& dir, const std::vector<kapwriter::Reference>& refs, int order,
                                    bool inverse, const std::vector<NavPoint>& in)
{
    QString vrt = "<VRTDataset rasterXSize=\"1000\" rasterYSize=\"1000\">\n <GCPList Projection=\"EPSG:4326\">\n";
    for (std::size_t i = 0; i < refs.size(); ++i)
        vrt += QString::asprintf("  <GCP Id=\"%zu\" Pixel=\"%.10f\" Line=\"%.10f\" X=\"%.10f\" Y=\"%.10f\"/>\n", i + 1,
                                 refs[i].x, refs[i].y, refs[i].longitude, refs[i].latitude);
    vrt += " </GCPList>\n <VRTRasterBand dataType=\"Byte\" band=\"1\"/>\n</VRTDataset>\n";
    const QString path = dir + "/gcps.vrt";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(vrt.toUtf8());
    f.close();
    QByteArray input;
    for (const NavPoint& p : in)
        input += QByteArray::number(p.x, 'f', 12) + ' ' + QByteArray::number(p.y, 'f', 12) + '\n';
    QStringList args = {"-order", QString::number(order)};
    if (inverse)
        args << "-i";
    args << path;
    QProcess proc;
    proc.start("gdaltransform", args);
    proc.write(input);
    // This ends the tool's input. Without it gdaltransform would keep waiting for more lines and
    // waitForFinished would run into its 30 second limit.
    proc.closeWriteChannel();
    EXPECT_TRUE(proc.waitForFinished(30000));
    std::vector<NavPoint> out;
    // Only the first two numbers of a line are kept, and the empty piece after the last newline is
    // dropped. If the tool fails, the result is shorter than the input, which the caller's size
    // check catches.
    for (const QByteArray& line : proc.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> v = line.simplified().split(' ');
        if (v.size() >= 2)
            out.push_back({v[0].toDouble(), v[1].toDouble()});
    }
    return out;
}

void compareWithGdal(const kapwriter::Chart& chart, int order)
{
    QTemporaryDir dir;
    const QString path = test::writeChart(dir.path(), "fit.KAP", chart);
    auto info = rasterChartOpen(path.toUtf8().constData());
    ASSERT_TRUE(info);
    for (const RasterPolynomial& p : info->polynomials)
        ASSERT_EQ(p.order, std::uint32_t(order));
    const RasterTransform t(*info);
    const double bottom = chart.height - 1.0;

    std::vector<NavPoint> pixels;  // file coordinates
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 4; ++i)
            pixels.push_back({(chart.width - 1.0) * i / 4, bottom * j / 4});
    const std::vector<NavPoint> positions = gdalTransform(dir.path(), chart.references, order, false, pixels);
    ASSERT_EQ(positions.size(), pixels.size());
    for (std::size_t k = 0; k < pixels.size(); ++k) {
        // GDAL counts rows from the top, chart points count from the bottom. At longitude 20.5 the
        // allowance is 1e-6 + 6e-8 * 20.5, about 2.2e-6; near 151 it grows to about 1e-5.
        const NavPoint ours = t.pointToPosition({pixels[k].x, bottom - pixels[k].y});
        // Our positions are rounded to single precision: half a float step plus 1e-6.
        EXPECT_NEAR(ours.x, positions[k].x, 1e-6 + 6e-8 * std::fabs(ours.x)) << "pixel " << pixels[k].x << " " << pixels[k].y;
        EXPECT_NEAR(ours.y, positions[k].y, 1e-6 + 6e-8 * std::fabs(ours.y)) << "pixel " << pixels[k].x << " " << pixels[k].y;
    }
    // The way back is a separate fit, not the exact inverse of the first, so a position need not
    // return to its pixel. Our result is therefore compared with GDAL's, and both start from
    // GDAL's positions to keep our rounding out.
    const std::vector<NavPoint> back = gdalTransform(dir.path(), chart.references, order, true, positions);
    ASSERT_EQ(back.size(), positions.size());
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const NavPoint ours = t.positionToPoint(positions[k]);
        EXPECT_NEAR(ours.x, back[k].x, 1e-3) << "position " << positions[k].x << " " << positions[k].y;
        EXPECT_NEAR(bottom - ours.y, back[k].y, 1e-3) << "position " << positions[k].x << " " << positions[k].y;
    }
}

// Reference points of a Mercator-like chart (pixel rows follow the Mercator ordinate) whose
// corners span `span` degrees around (lon0, lat0), slightly rotated and jittered.
std::vector<kapwriter::Reference> mercatorReferences(int count, double lon0, double lat0, double span,
                                                     double width, double height)
{
    auto mercator = [](double lat) { return std::log(std::tan(M_PI / 4 + lat * M_PI / 360)); };
    std::vector<kapwriter::Reference> refs;
    for (int i = 0; i < count; ++i) {
        const double fx = std::fmod(i * 0.618034, 1.0), fy = std::fmod(i * 0.414214 + 0.1, 1.0);
        const double lon = lon0 + span * (fx - 0.5);
        const double lat = lat0 + span * (fy - 0.5);
        const double u = (lon - lon0) / span;
        const double v = (mercator(lat) - mercator(lat0)) / (mercator(lat0 + span / 2) - mercator(lat0 - span / 2));
        // u and v stay within about -0.5 to 0.5, so the factors 0.9 and 0.05 keep points between
        // 0.025 and 0.975 of the image. The 0.05 cross terms are the rotation; v is subtracted in
        // y because rows grow southwards.
        const double x = width * (0.5 + 0.9 * u - 0.05 * v);
        const double y = height * (0.5 - 0.9 * v - 0.05 * u);
        // Rounding to whole pixels and moving the column by 0, 0.25 or 0.5 leaves residuals, so
        // the fit has errors to balance and agreement with GDAL means more than passing through
        // the points.
        refs.push_back({std::round(x) + 0.25 * (i % 3), std::round(y), lat, lon});
    }
    return refs;
}

TEST(RasterFitVsGdal, OrderOneFromFivePoints)
{
    if (!haveGdalTransform())
        GTEST_SKIP() << "gdaltransform missing";
    kapwriter::Chart c = test::cornerChart(1200, 900);
    c.references = mercatorReferences(5, 20.5, 10.5, 1.0, 1200, 900);
    compareWithGdal(c, 1);
}

TEST(RasterFitVsGdal, OrderTwoFromTwelvePointsOnAHarbourChart)
{
    if (!haveGdalTransform())
        GTEST_SKIP() << "gdaltransform missing";
    // 0.03 degrees wide: raw normal equations lose the a^2 terms here.
    kapwriter::Chart c = test::cornerChart(3000, 2400);
    c.references = mercatorReferences(12, -76.25, 36.18, 0.03, 3000, 2400);
    compareWithGdal(c, 2);
    // And a coastal chart of two degrees.
    c.references = mercatorReferences(15, 151.0, -33.5, 2.0, 3000, 2400);
    compareWithGdal(c, 2);
}

} // namespace
} // namespace marlix::raster_georeference_test
