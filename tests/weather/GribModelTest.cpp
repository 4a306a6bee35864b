/*
 * Loads built and real GRIB files into the GribModel and checks the grids, the messages about what
 * could not be used, and the model's other duties: unit settings, forecast requests by mail,
 * redraws and export. A load sorts decoded messages into GribPoints by forecast time and grid
 * geometry, and problems go to loadMessages() without stopping the rest. The tests work on the one
 * model that GribModel::grib() returns, so the fixture empties it and resets its hooks and request
 * settings around each test. GribPoints' static conversions are tested without the fixture.
 */
#include "weather/GribModel.h"
#include "weather/Grib1Builder.h"

#include "platform/Process.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace marlix {
namespace {

using test::append;
using test::buildGrib1;
using test::Grib1Build;

// QByteArray's pointer and size constructor copies, so the result may outlive the vector.
QByteArray bytesOf(const std::vector<std::uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// Fixed to UTC, so the comparisons do not depend on the time zone of the machine.
QDateTime utc(int y, int mo, int d, int h, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

// Gives each test an empty model without mail sender or unit sources. The model outlives the
// tests, so whatever a test sets and this class does not reset must be undone by the test itself.
class GribModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        model = GribModel::grib();
        model->close();
        model->setMailSender(nullptr);
        GribModel::setUnitsSources(nullptr, nullptr);
    }
    // The mail test installs a sender that holds references to its local variables, so the sender
    // must not stay behind. Interval, days and resolution go back to 12, 3 and 0.5 because the
    // first request in that test is written for these values.
    void TearDown() override
    {
        model->close();
        model->setMailSender(nullptr);
        GribModel::setUnitsSources(nullptr, nullptr);
        model->setInterval(12);
        model->setDays(3);
        model->setResolution(0.5f);
    }
    GribModel* model = nullptr;
};

// A GFS-like file: wind (33, 34) and pressure (2) at 24 h, 0 h and 12 h, in that order.
QByteArray gfsFile()
{
    std::vector<std::uint8_t> file;
    // Nine messages, three parameters for each of three times.
    for (std::uint16_t hours : {24, 0, 12}) {
        for (std::uint8_t parameter : {33, 34, 2}) {
            Grib1Build b;
            b.parameter = parameter;
            b.p1 = hours;
            b.year = 2024;
            b.month = 3;
            b.day = 1;
            b.hour = 6;
            b.la1 = 50000;  // north to south
            b.la2 = 49000;
            b.lo1 = -10000;
            b.lo2 = -9000;
            // Pressure gets a large reference, so point 3 holds 100000 + 3 and cannot be confused
            // with a wind value.
            b.reference = parameter == 2 ? 100000.0 : 0.0;
            // The first value repeats the forecast hour, which lets a test see that the values
            // moved along with their date when the grids were sorted.
            b.packed = {std::uint32_t(hours), 1, 2, 3};
            append(file, buildGrib1(b));
        }
    }
    return bytesOf(file);
}

TEST_F(GribModelTest, GridsPerForecastTimeSortedByDate)
{
    ASSERT_TRUE(model->loadGribData(gfsFile(), "gfs.grb"));
    const auto& grids = model->gribPoints();
    ASSERT_EQ(grids.size(), 3u);
    // Reference time 06:00 plus 0, 12 and 24 hours; the file has them in the order 24, 0, 12.
    const QList<QDateTime> want = {utc(2024, 3, 1, 6), utc(2024, 3, 1, 18), utc(2024, 3, 2, 6)};
    EXPECT_EQ(model->forecastDates(), want);
    for (std::size_t k = 0; k < grids.size(); ++k) {
        const GribPoints& g = *grids[k];
        EXPECT_EQ(g.forecastDate(), want[qsizetype(k)]);
        EXPECT_TRUE(g.hasWind());
        EXPECT_TRUE(g.hasPressure());
        EXPECT_FALSE(g.hasCurrent());
        EXPECT_EQ(g.positionOnGPS(), QPointF(-10.0, 50.0));
        EXPECT_EQ(g.latitudeCount(), 2u);
        EXPECT_EQ(g.longitudeCount(), 2u);
        EXPECT_FLOAT_EQ(g.latitudeIncrement(), -1.0f);  // runs north to south
        EXPECT_FLOAT_EQ(g.longitudeIncrement(), 1.0f);
        // Point 0 holds the forecast hour written by gfsFile: 0, 12 and 24 for the grids 0, 1 and
        // 2.
        EXPECT_FLOAT_EQ(g.uWindComponent(0), float(k * 12));
        EXPECT_FLOAT_EQ(g.pressure(3), 100003.0f);
        // The field has the points 0 to 3. An index past the end gives the missing value, so
        // drawing code can treat it like a gap in the data.
        EXPECT_EQ(g.pressure(4), FLT_MAX);  // beyond the field
    }
    EXPECT_EQ(model->filename(), "gfs.grb");
    EXPECT_TRUE(model->loadMessages().isEmpty()) << model->loadMessages().join("\n").toStdString();
    // The lookup goes by date and by the grid's first point, given as latitude and then longitude.
    // One degree further west there is no grid, and the answer is null.
    EXPECT_EQ(GribModel::gribPointsWithPosition(grids, want[1], 50.0, -10.0), grids[1]);
    EXPECT_EQ(GribModel::gribPointsWithPosition(grids, want[1], 50.0, -11.0), nullptr);

    model->setViewForecastDate(want[2]);
    EXPECT_TRUE(model->canBarb());
    EXPECT_TRUE(model->canContour());
    // 07:00 lies between two forecasts. The view date must match a grid's date; the nearest one is
    // not used instead.
    model->setViewForecastDate(utc(2024, 3, 1, 7));
    EXPECT_FALSE(model->canBarb());
    EXPECT_FALSE(model->canContour());

    model->close();
    EXPECT_FALSE(model->hasGrib());
    EXPECT_TRUE(model->filename().isEmpty());
    // Closing also forgets the chosen date, so a file loaded later does not start with the date of
    // the old one.
    EXPECT_FALSE(model->viewForecastDate().isValid());
}

TEST_F(GribModelTest, RealFileWindAndScanningDirections)
{
    // u (131) and v (132) of ECMWF's table 128, at steps 6 and 12 on several levels.
    ASSERT_TRUE(model->loadGrib(test::dataPath("grib/uv_on_different_levels.grib")));
    const auto& grids = model->gribPoints();
    // Several levels but two grids: messages with the same time and geometry share a grid, and
    // their values follow one another in file order. That is why low indices belong to the first
    // level.
    ASSERT_EQ(grids.size(), 2u);
    EXPECT_EQ(grids[0]->forecastDate(), utc(2017, 10, 18, 18));
    EXPECT_EQ(grids[1]->forecastDate(), utc(2017, 10, 19, 0));
    const GribPoints& g = *grids[0];
    EXPECT_TRUE(g.hasWind());
    EXPECT_EQ(g.positionOnGPS(), QPointF(0.0, 90.0));
    EXPECT_FLOAT_EQ(g.latitudeIncrement(), -5.0f);
    // Point 999 (25 N, 45 W) at 1000 hPa, the first level of the file
    // (grib_get_data: u -9.885360718, v -1.817016602).
    EXPECT_NEAR(g.uWindComponent(999), -9.885360718, 1e-5);
    EXPECT_NEAR(g.vWindComponent(999), -1.817016602, 1e-5);
    // Speed is in knots: the components make about 10.051 m/s, times 1.94384. Direction is where
    // the wind comes from, so a strongly negative u gives nearly 80 degrees, an easterly.
    EXPECT_NEAR(g.windSpeed(999), 19.5371, 1e-3);
    EXPECT_NEAR(g.windDirection(999), 79.58, 0.01);

    // The file itself decodes, but nothing in it can be shown. The load counts as failed, and the
    // grids of the previous file are gone as well.
    EXPECT_FALSE(model->loadGrib(test::dataPath("grib/scanning_mode_64.grib")));
    // Skin temperature (235) is not a field the chart shows.
    EXPECT_FALSE(model->hasGrib());
    ASSERT_EQ(model->loadMessages().size(), 1);
    EXPECT_TRUE(model->loadMessages()[0].contains("parameters not shown: 235"));

    ASSERT_TRUE(model->loadGrib(test::dataPath("grib/regular_latlon_surface.grib1")));
    EXPECT_TRUE(model->gribPoints()[0]->hasAirTemperature());
    EXPECT_FLOAT_EQ(model->gribPoints()[0]->latitudeIncrement(), -2.0f);
}

// One 2 m temperature field stored north to south and (made with eccodes' swapScanningLat, see
// tests/data/grib/README.md) south to north, scanning mode 0x40. Each grid's first point and
// signed row step put every value where eccodes puts it: the value at the index the grid's
// geometry gives for a position is grib_get -l's nearest value there (and the one it gave when
// the table was made, for a machine without eccodes).
TEST_F(GribModelTest, GridsStoredEitherWayUpHoldEachValueWhereEccodesPutsIt)
{
    // The two files differ in where they start and in the sign of the row step; the positions and
    // values checked are the same.
    const struct {
        const char* file;
        QPointF origin;
        float latitudeStep;
    } files[] = {
        {"grib/regular_latlon_surface.grib1", QPointF(0.0, 60.0), -2.0f},
        {"grib/regular_latlon_surface_south_first.grib1", QPointF(0.0, 0.0), 2.0f},
    };
    const struct {
        double latitude, longitude, kelvin;
    } points[] = {
        {60, 0, 279.0}, {0, 0, 300.119}, {58, 30, 273.806}, {2, 4, 301.67}, {30, 16, 289.165}, {10, 20, 309.756},
    };
    // With grib_get installed each value is also compared with its answer at run time; without it
    // the table alone decides.
    const bool eccodes = !QStandardPaths::findExecutable(QStringLiteral("grib_get")).isEmpty();
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        const QString path = test::dataPath(f.file);
        ASSERT_TRUE(model->loadGrib(path));
        ASSERT_EQ(model->gribPoints().size(), 1u);
        const GribPoints& g = *model->gribPoints()[0];
        ASSERT_TRUE(g.hasAirTemperature());
        EXPECT_EQ(g.positionOnGPS(), f.origin);
        EXPECT_FLOAT_EQ(g.latitudeIncrement(), f.latitudeStep);
        EXPECT_FLOAT_EQ(g.longitudeIncrement(), 2.0f);
        ASSERT_EQ(g.latitudeCount(), 31u);
        ASSERT_EQ(g.longitudeCount(), 16u);
        for (const auto& p : points) {
            SCOPED_TRACE(testing::Message() << p.latitude << " N " << p.longitude << " E");
            // The signed step makes one formula fit both files. For 58 N, 30 E the first gives row
            // (58 - 60) / -2 = 1 and index 1 x 16 + 15 = 31; the second gives row 58 / 2 = 29 and
            // index 479.
            const double row = (p.latitude - g.positionOnGPS().y()) / double(g.latitudeIncrement());
            const double column = (p.longitude - g.positionOnGPS().x()) / double(g.longitudeIncrement());
            // Checked before the casts to unsigned below, where a negative row would turn into a
            // huge index.
            ASSERT_TRUE(row >= 0 && row < g.latitudeCount() && column >= 0 && column < g.longitudeCount())
                << "row " << row << " column " << column;
            const float ours = g.airTemperature(unsigned(std::lround(row)) * g.longitudeCount() + unsigned(std::lround(column)));
            EXPECT_NEAR(ours, p.kelvin, 1e-3);
            if (!eccodes)
                continue;
            // The last 1 in the -l argument asks for the single nearest point, which prints one
            // number that can be parsed directly.
            const ProcessResult r = Process::run(QStringLiteral("grib_get"),
                {QStringLiteral("-l"), QStringLiteral("%1,%2,1").arg(p.latitude).arg(p.longitude), path});
            ASSERT_TRUE(r.ok()) << r.errorOutput.toStdString();
            EXPECT_NEAR(ours, r.output.trimmed().toDouble(), 1e-3) << r.output.toStdString();
        }
    }
}

TEST_F(GribModelTest, BadMessagesAreNamedAndGoodOnesStillLoad)
{
    struct Case {
        const char* file;
        // The expected result of loadGrib: true as soon as something in the file could be used,
        // even if other messages were refused.
        bool grids;
        const char* message;
    };
    const Case cases[] = {
        {"era5-levels-corrupted.grib", true, "message 1 (offset 0): damaged message"},
        {"lambert_grid.grib", false, "not a latitude/longitude grid (grid type 3, Lambert conformal)"},
        {"regular_latlon_surface.grib2", false, "GRIB edition 2 is not supported"},
        {"CMC_reg_WIND_ISBL_300_ps60km_2010052400_P012.grib", false, "polar stereographic"},
        {"no-such-file.grb", false, "cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(model->loadGrib(test::dataPath(QString("grib/") + c.file)), c.grids);
        // Joined into one text, so the check does not depend on which entry holds the phrase.
        const QString all = model->loadMessages().join("\n");
        EXPECT_TRUE(all.contains(c.message)) << all.toStdString();
    }
    // The damaged file's second message: temperature at 850 hPa.
    ASSERT_TRUE(model->loadGrib(test::dataPath("grib/era5-levels-corrupted.grib")));
    ASSERT_EQ(model->gribPoints().size(), 1u);
    // The same number the decoder test expects for this message, here as a float, hence the wider
    // tolerance.
    EXPECT_NEAR(model->gribPoints()[0]->airTemperature(0), 252.66314697, 1e-4);

    // A file that ends inside a message keeps what came before.
    std::vector<std::uint8_t> file;
    Grib1Build b;
    b.packed = {1, 2, 3, 4};
    const auto one = buildGrib1(b);
    append(file, one);
    // Thirty octets of a second copy. The load still succeeds with the one whole message, and the
    // report counts messages from 1.
    append(file, std::vector<std::uint8_t>(one.begin(), one.begin() + 30));
    ASSERT_TRUE(model->loadGribData(bytesOf(file), "cut.grb"));
    EXPECT_EQ(model->gribPoints().size(), 1u);
    EXPECT_TRUE(model->loadMessages().join("\n").contains("ends inside message 2"));
}

TEST_F(GribModelTest, Bzip2FilesAreUnpackedInMemory)
{
    QTemporaryDir dir;
    // The upper-case ending shows that the suffix is recognised whatever its case. Working in a
    // temporary directory also makes it possible to check that no unpacked file appears.
    const QString path = dir.filePath("wind.GRB.BZ2");
    ASSERT_TRUE(QFile::copy(test::dataPath("grib/uv_on_different_levels.grib.bz2"), path));
    ASSERT_TRUE(model->loadGrib(path));
    EXPECT_EQ(model->gribPoints().size(), 2u);
    // The model reports the name without the compression suffix, although no file of that name
    // exists.
    EXPECT_EQ(model->filename(), dir.filePath("wind.GRB"));
    EXPECT_FALSE(QFile::exists(dir.filePath("wind.GRB")));  // nothing written beside it

    const QString damaged = dir.filePath("damaged.grb.bz2");
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Starts the way a bzip2 file does, so looking at the first octets is not enough; the refusal
    // has to come from the unpacking.
    f.write("BZh91AY&SY this is not bzip2 data");
    // Closed before the load, so that the buffered octets are on disk when the model reads them.
    f.close();
    EXPECT_FALSE(model->loadGrib(damaged));
    EXPECT_FALSE(model->hasGrib());
    EXPECT_TRUE(model->loadMessages().join("\n").contains("cannot unpack")) << model->loadMessages().join("\n").toStdString();
}

TEST_F(GribModelTest, ForecastDatesAndGridKeys)
{
    std::vector<std::uint8_t> file;
    // Adds an air temperature message after applying the change, so a case may override the
    // defaults, including the number of packed values.
    auto add = [&](auto change) {
        Grib1Build b;
        b.parameter = 11;
        b.hour = 0;
        b.packed = {1, 2, 3, 4};
        change(b);
        append(file, buildGrib1(b));
    };
    add([](Grib1Build& b) { b.timeRange = 4; b.p1 = 0; b.p2 = 6; });   // accumulation: reference time
    add([](Grib1Build& b) { b.timeUnit = 11; b.p1 = 2; });               // 2 x 6 hours
    add([](Grib1Build& b) { b.timeUnit = 12; b.p1 = 1; });               // 12 hours, same grid as above
    add([](Grib1Build& b) { b.timeUnit = 10; b.p1 = 4; b.ni = 3; b.lo2 = 2000; b.packed = {1, 2, 3, 4, 5, 6}; });
    add([](Grib1Build& b) { b.timeUnit = 5; b.p1 = 1; });                // normal (30 years): refused
    ASSERT_TRUE(model->loadGribData(bytesOf(file), "times.grb"));
    const auto& grids = model->gribPoints();
    // Five messages make three grids. 2 x 6, 1 x 12 and 4 x 3 hours all give 12:00; the first two
    // of these share a grid, the third has another shape. The accumulation stays at the reference
    // time, and the last message is refused.
    ASSERT_EQ(grids.size(), 3u);
    EXPECT_EQ(grids[0]->forecastDate(), utc(2024, 1, 15, 0));
    EXPECT_EQ(grids[1]->forecastDate(), utc(2024, 1, 15, 12));
    // Values of messages that share a grid are appended, so 4 + 4 = 8. Mixing shapes here would
    // make the index of a point meaningless, which is why the column count is part of what keeps
    // grids apart.
    EXPECT_EQ(grids[1]->values(GribField::airTemperature).size(), 8u);  // two messages, one grid
    // Same origin and time but three columns: a grid of its own, not appended to the 2 x 2 one.
    EXPECT_EQ(grids[2]->forecastDate(), utc(2024, 1, 15, 12));
    EXPECT_EQ(grids[2]->longitudeCount(), 3u);
    EXPECT_EQ(grids[2]->values(GribField::airTemperature).size(), 6u);
    EXPECT_TRUE(model->loadMessages().join("\n").contains("forecast time unit 5 is not supported"));
}

TEST_F(GribModelTest, ParameterTables)
{
    struct Case {
        std::uint32_t centre, table, parameter;
        // Empty for a parameter that the chart does not show.
        std::optional<GribField> field;
    };
    // The same number means different things depending on centre and table: 34 is v wind for 98/1
    // but sea temperature for 98/128. Table 128 is read with ECMWF's numbers for centre 78 as
    // well.
    const Case cases[] = {
        {7, 2, 2, GribField::pressure},          {7, 2, 7, GribField::geopotentialHeight},
        {7, 2, 11, GribField::airTemperature},   {7, 2, 33, GribField::uWind},
        {7, 2, 34, GribField::vWind},            {7, 2, 49, GribField::uCurrent},
        {7, 2, 50, GribField::vCurrent},         {7, 2, 59, GribField::precipitationRate},
        {7, 2, 80, GribField::seaTemperature},   {7, 2, 100, GribField::waveHeight},
        {7, 2, 101, GribField::waveDirection},   {7, 2, 102, GribField::waveHeight},
        {7, 2, 103, GribField::wavePeriod},      {7, 2, 107, GribField::waveDirection},
        {7, 2, 108, GribField::wavePeriod},      {7, 2, 110, GribField::wavePeriod},
        {7, 2, 1, std::nullopt},                 {7, 130, 33, GribField::uWind},
        // ECMWF's own numbers: 34 is sea temperature there, never a wind component.
        {98, 128, 34, GribField::seaTemperature}, {98, 128, 165, GribField::uWind},
        {98, 128, 166, GribField::vWind},        {98, 128, 151, GribField::pressure},
        {98, 128, 33, std::nullopt},             {98, 140, 229, GribField::waveHeight},
        {98, 1, 34, GribField::vWind},           {78, 128, 167, GribField::airTemperature},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.centre << "/" << c.table << "/" << c.parameter);
        EXPECT_EQ(GribModel::fieldForParameter(c.centre, c.table, c.parameter), c.field);
    }
    // The optional last argument receives a factor for the values. Geopotential divided by
    // standard gravity is a height: 49033.25 x 1 / 9.80665 = 5000 m.
    double factor = 0.0;
    EXPECT_EQ(GribModel::fieldForParameter(98, 128, 129, &factor), GribField::geopotentialHeight);
    EXPECT_NEAR(factor, 1.0 / 9.80665, 1e-12);
}

TEST(GribPoints, SpeedAndDirection)
{
    struct Case {
        // Components in m/s, speed in knots, direction in degrees the wind comes from: u = 10
        // blows towards the east and so comes from 270. If either component is missing (FLT_MAX),
        // both results are 0, the same as for calm.
        float u, v, speed, direction;
    };
    const Case cases[] = {
        {10, 0, 19.438f, 270}, {-10, 0, 19.438f, 90}, {0, 10, 19.438f, 180}, {0, -10, 19.438f, 0},
        {0, 0, 0, 0},          {-5, -5, 13.745f, 45}, {5, 5, 13.745f, 225},  {FLT_MAX, 1, 0, 0},
        {1, FLT_MAX, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "u " << c.u << " v " << c.v);
        // Both functions take v before u. With the arguments swapped, the first case would give
        // 180 degrees instead of 270.
        EXPECT_NEAR(GribPoints::uvSpeed(c.v, c.u), c.speed, 1e-3);
        EXPECT_NEAR(GribPoints::uvDirection(c.v, c.u), c.direction, 1e-3);
    }
}

TEST(GribPoints, UnitConversions)
{
    // The second argument is the wanted unit: 0 Fahrenheit, 1 Celsius, 2 Kelvin. The unit of the
    // input is told from its size, since files may carry either Kelvin or Celsius.
    EXPECT_NEAR(GribPoints::temperature(273.16f, 1), 0.0f, 1e-4);
    EXPECT_NEAR(GribPoints::temperature(20.0f, 1), 20.0f, 1e-4);     // already Celsius
    EXPECT_NEAR(GribPoints::temperature(20.0f, 0), 68.0f, 1e-4);
    EXPECT_NEAR(GribPoints::temperature(20.0f, 2), 293.15f, 1e-3);
    // Kelvin goes through Celsius: 293.16 becomes 20, and 20 x 1.8 + 32 = 68.
    EXPECT_NEAR(GribPoints::temperature(293.16f, 0), 68.0f, 1e-3);
    EXPECT_NEAR(GribPoints::temperature(300.0f, 2), 300.0f, 1e-4);
    // -53 C aloft stays -53 C.
    EXPECT_NEAR(GribPoints::temperature(220.16f, 1), -53.0f, 1e-3);
    // An unknown unit gives 0 here and in height(), while rate() below returns its input
    // unchanged.
    EXPECT_EQ(GribPoints::temperature(300.0f, 7), 0.0f);

    // Units 0 and 4 both mean feet; 1 and 3 leave the metres as they are.
    EXPECT_NEAR(GribPoints::height(2.0f, 0), 6.56168f, 1e-4);
    EXPECT_NEAR(GribPoints::height(2.0f, 4), 6.56168f, 1e-4);
    EXPECT_EQ(GribPoints::height(2.0f, 1), 2.0f);
    EXPECT_EQ(GribPoints::height(2.0f, 3), 2.0f);
    EXPECT_EQ(GribPoints::height(2.0f, 5), 0.0f);

    // The input is in millimetres a second: 0.001 x 3600 = 3.6 mm, or 0.36 cm an hour. Unit 0
    // divides this by 2.54 to get inches.
    EXPECT_NEAR(GribPoints::rate(0.001f, 1), 0.36f, 1e-5);
    EXPECT_NEAR(GribPoints::rate(0.001f, 0), 0.141732f, 1e-5);
    EXPECT_EQ(GribPoints::rate(0.001f, 9), 0.001f);

    // The instance forms read the user's units through the model's seam.
    GribModel::setUnitsSources([] { return 1; }, [] { return 2; });
    // The sources installed above answer 1 for height, which is metres, and 2 for temperature,
    // which is Kelvin, so both values come back unchanged.
    GribPoints g;
    EXPECT_EQ(g.height(3.0f), 3.0f);
    EXPECT_EQ(g.temperature(280.0f), 280.0f);
    // This test has no fixture, so it must remove the sources itself. Without them height falls
    // back to feet.
    GribModel::setUnitsSources(nullptr, nullptr);
    EXPECT_NEAR(g.height(1.0f), 3.28084f, 1e-5);

    g.setPositionOnGPS(QPointF(-10, 50));
    g.setIncrement(-0.5f, 1.0f);
    g.setCount(4, 6);
    // The extent covers count times step, not count minus one: 50 - 4 x 0.5 = 48 and -10 + 6 x 1 =
    // -4. The size below stays positive although the latitude step is negative.
    EXPECT_EQ(g.extentOnGPS(), QPointF(-4, 48));
    EXPECT_EQ(g.size(), QSizeF(6, 2));
    EXPECT_EQ(g.centerOnGPS(), QPointF(-7, 49));
}

// Thirteen bands for the forces 0 to 12. A band includes its lower limit: 64 belongs to 12 and
// 63.99 to 11. Speeds below 0.1 or beyond the last band have no index and get an invalid colour,
// so callers must be ready for -1.
TEST_F(GribModelTest, BeaufortBands)
{
    EXPECT_EQ(model->beaufortScales().size(), 13u);
    EXPECT_EQ(model->beaufortIndex(0.05f), -1);
    EXPECT_FALSE(model->beaufortColor(0.05f).isValid());
    EXPECT_EQ(model->beaufortIndex(999.0f), -1);
    EXPECT_EQ(model->beaufortIndex(64.0f), 12);
    EXPECT_EQ(model->beaufortIndex(63.99f), 11);
    EXPECT_EQ(model->beaufortIndex(0.1f), 0);
    EXPECT_EQ(model->beaufortColor(20.0f), QColor::fromRgbF(1.0f, 1.0f, 0.8f));
}

TEST_F(GribModelTest, RequestsAreMailedWithTheirRealResult)
{
    struct Sent {
        QString to, subject, body, sender;
        bool manual = false;
    };
    std::vector<Sent> sent;
    // What the fake mail program reports back; it is set to false further down to play a failing
    // one.
    bool answer = true;
    model->setMailSender([&](const QString& to, const QString& subject, const QString& body, const QString& sender,
                             bool manual) {
        sent.push_back({to, subject, body, sender, manual});
        return answer;
    });
    // Corners are points with the longitude as x and the latitude as y.
    const QPointF sw(-95, 15), ne(-45, 65);
    EXPECT_TRUE(model->requestGribWindSurface("me@example.org", false, sw, ne));
    ASSERT_EQ(sent.size(), 1u);
    // Latitudes come before longitudes, then the resolution, then the forecast hours: every 12 up
    // to 3 days x 24 = 72.
    EXPECT_EQ(sent[0].body, "GFS:15N,65N,95W,45W|0.5,0.5|0,12..72|WIND,PRMSL");
    EXPECT_EQ(sent[0].subject, "GRIB Request");
    EXPECT_EQ(sent[0].to, GribModel::requestAddress());
    EXPECT_EQ(sent[0].sender, "me@example.org");

    using Request = bool (*)(GribModel*, QPointF, QPointF);
    struct Case {
        Request request;
        const char* body;
    };
    // New settings, so that the bodies below show which requests follow them and which keep values
    // of their own.
    model->setInterval(6);
    model->setDays(5);
    model->setResolution(1.0f);
    // Static because the requests in the table are plain function pointers: a lambda converts to
    // one only without captures, and a static local can be used without capturing it.
    static const QString sender = QStringLiteral("me@example.org");
    // Five days at 6 hours give 0,6..120 for most rows. COAMPS still ends at 48 hours with a
    // resolution of 0.2, and RTOFS keeps 12-hour steps with a resolution of 0.25, whatever the
    // model is set to.
    const Case cases[] = {
        {[](GribModel* m, QPointF a, QPointF b) { return m->requestGribWindSurfaceCoamps(sender, true, a, b); },
         "COAMPS:15N,65N,95W,45W|0.2,0.2|0,6..48|WIND,PRMSL"},
        {[](GribModel* m, QPointF a, QPointF b) { return m->requestGribCurrents(sender, true, a, b); },
         "RTOFS:15N,65N,95W,45W|0.25,0.25|0,12..120|CUR,WTMP"},
        {[](GribModel* m, QPointF a, QPointF b) { return m->requestGribHeight500mb(sender, true, a, b); },
         "GFS:15N,65N,95W,45W|1.0,1.0|0,6..120|WIND500,H500"},
        {[](GribModel* m, QPointF a, QPointF b) { return m->requestGribWave(sender, true, a, b); },
         "WW3:15N,65N,95W,45W|1.0,1.0|0,6..120|HTSGW,WVDIR"},
        {[](GribModel* m, QPointF a, QPointF b) { return m->requestGribAirTemperature(sender, true, a, b); },
         "GFS:15N,65N,95W,45W|1.0,1.0|0,6..120|AIRTEMP"},
        {[](GribModel* m, QPointF a, QPointF b) { return m->requestGribSeaTemperature(sender, true, a, b); },
         "GFS:15N,65N,95W,45W|1.0,1.0|0,6..120|SEATMP"},
        {[](GribModel* m, QPointF a, QPointF b) { return m->requestGribPrecipitationRate(sender, true, a, b); },
         "GFS:15N,65N,95W,45W|1.0,1.0|0,6..120|RAIN"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the size check below proves exactly one mail per request.
        sent.clear();
        EXPECT_TRUE(c.request(model, sw, ne));
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].body, c.body);
        EXPECT_TRUE(sent[0].manual);
    }

    // Corners at 0 are written "0S" and "0W"; fractions are cut towards zero.
    EXPECT_EQ(model->requestBody("GFS", "RAIN", QPointF(0, 0), QPointF(10.9, -5.7)),
              "GFS:0S,5S,0W,10E|1.0,1.0|0,6..120|RAIN");

    // No position: nothing is sent. A mail program that fails: the request fails.
    sent.clear();
    // -10000 in both coordinates stands for no position. The sender must not be called at all,
    // which the empty list shows.
    EXPECT_FALSE(model->requestGribWave("me@example.org", false, QPointF(-10000, -10000), ne));
    EXPECT_TRUE(sent.empty());
    answer = false;
    EXPECT_FALSE(model->requestGribWave("me@example.org", false, sw, ne));
    // Here the mail was handed over and the sender said no, so the false result comes from the
    // sender and not from an early refusal.
    EXPECT_EQ(sent.size(), 1u);
}

// Stands in for a chart view and counts redraw requests. The model reaches the slot by its name,
// so renaming it would break the test without a compile error. Q_OBJECT in a .cpp file needs the
// .moc include at the end of the file, after the class has been declared.
class GribView : public QObject {
    Q_OBJECT
public:
    int redraws = 0;
public Q_SLOTS:
    void setNeedsDisplayForGrib() { ++redraws; }
};

TEST_F(GribModelTest, ContourCacheAndRedraws)
{
    ASSERT_TRUE(model->loadGribData(gfsFile(), "gfs.grb"));
    // Fills both caches of each grid first, so that the reset has something to clear.
    for (const auto& g : model->gribPoints()) {
        QPainterPath path;
        path.lineTo(1, 1);
        g->setContourPath(path);
        g->setLabels(std::vector<GribPoints::Label>{{"1016", 1.0f, 2.0f}});
    }
    model->resetContourPathsAndLabels();
    for (const auto& g : model->gribPoints()) {
        // After the reset there is no value at all, which is different from an empty path: empty
        // could also mean that tracing found no lines.
        EXPECT_FALSE(g->contourPath().has_value());
        EXPECT_FALSE(g->labels().has_value());
    }
    GribView view;
    model->setNeedsDisplay(&view);
    EXPECT_EQ(view.redraws, 1);
    QObject plain;
    model->setNeedsDisplay(&plain);  // answers nothing: no call, no warning
    // Null is accepted too, for the time when there is no view.
    model->setNeedsDisplay(nullptr);

    // The path is never written to: there is no exporter at first, and the one set below only
    // records the name it gets.
    EXPECT_FALSE(model->kmlExportGrib("/tmp/x.kml"));  // no exporter yet
    QString exported;
    model->setKmlExporter([&](const QString& path) { exported = path; return true; });
    EXPECT_TRUE(model->kmlExportGrib("/tmp/x.kml"));
    EXPECT_EQ(exported, "/tmp/x.kml");
    // The exporter refers to the local string above, and TearDown does not clear it, so it has to
    // be removed here.
    model->setKmlExporter(nullptr);
}

} // namespace
} // namespace marlix

#include "GribModelTest.moc"
