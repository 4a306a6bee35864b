// Raster charts, folders and the model: header values, outline, images and palettes, TIFF
// export, folder scans and filters, loading and low light.

#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"
#include "charts/bsb/KapTestFiles.h"

#include "core/S57Controller.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace marlix {
namespace {

using kapwriter::Chart;

// The chart numbers in the order given. Tests of sorting compare the result as it is; tests of a
// folder scan sort it first.
QStringList names(const std::vector<std::shared_ptr<BSBChart>>& charts)
{
    QStringList out;
    for (const auto& c : charts)
        out << c->number();
    return out;
}

// Follows one chart object through loading, closing and loading again, to tell the values it keeps
// from those that need an open reader.
TEST(BSBChart, HeaderValuesAndTitle)
{
    QTemporaryDir dir;
    Chart c = test::cornerChart();
    c.name = "HARBOUR ENTRANCE";
    c.projection = "TRANSVERSE MERCATOR";
    c.scale = 20000;
    c.depthUnits = "FATHOMS";
    c.version = "2.9";
    const QString path = test::writeChart(dir.path(), "12345.KAP", c);
    auto chart = BSBChart::bsbChart();
    // Without a reader both coordinates come back as -10000, a value outside any longitude or
    // latitude. The same answer is expected again after closeChart().
    EXPECT_EQ(chart->pointToPosition({0, 0}).x, -10000.0);  // no reader yet
    ASSERT_TRUE(chart->loadHeader(path));
    // Names written in capitals are turned into capitalised words; the same happens to the
    // projection and the depth units.
    EXPECT_EQ(chart->description(), "Harbour Entrance");
    EXPECT_EQ(chart->projection(), "Transverse Mercator");
    EXPECT_EQ(chart->depthUnits(), "Fathoms");
    EXPECT_EQ(chart->number(), "12345");
    // The version keeps its whole part: "2.9" gives 2, not 3.
    EXPECT_EQ(chart->version(), 2u);
    EXPECT_EQ(chart->scaled(), 20000u);
    EXPECT_EQ(chart->edition(), "01/02/2020");
    EXPECT_EQ(chart->revision(), "03/04/2021");
    EXPECT_EQ(chart->size().width, 64.0);
    // The title joins description, projection, number and scale, the scale with a thousands
    // separator: 20000 becomes "1:20,000".
    EXPECT_EQ(chart->title(), "Harbour Entrance Transverse Mercator 12345 1:20,000");
    EXPECT_TRUE(chart->hasCalibration());
    // The corners of the picture are the reference points: chart point (0, 0) is the
    // bottom-left pixel at 10 N 20 E.
    const NavPoint origin = chart->pointToPosition({0, 0});
    EXPECT_NEAR(origin.x, 20.0, 1e-5);
    EXPECT_NEAR(origin.y, 10.0, 1e-5);

    // Closing drops the reader and with it the calibration, the depth units and the phase shift.
    // The description was copied out when the header was read, so it stays.
    chart->closeChart();
    EXPECT_FALSE(chart->hasCalibration());
    EXPECT_EQ(chart->depthUnits(), QString());
    EXPECT_EQ(chart->pointToPosition({0, 0}).y, -10000.0);
    EXPECT_EQ(chart->phaseShift(), 0.0f);
    EXPECT_EQ(chart->description(), "Harbour Entrance");  // header values survive

    // A back-slashed number keeps its last part; a file that is no chart changes nothing.
    const QString odd = test::writeChart(dir.path(), "RNC\\9876.KAP", c);
    // The backslash is part of the file name here. The number follows the file name: the same
    // header gave "12345" above and gives "9876" now.
    ASSERT_TRUE(chart->loadHeader(odd));
    EXPECT_EQ(chart->number(), "9876");
    QFile junk(dir.filePath("junk.KAP"));
    junk.open(QIODevice::WriteOnly);
    junk.write(QByteArray(4000, 'x'));
    junk.close();
    // The failed read must not wipe what the last good header left, so the number is still that of
    // the chart before.
    EXPECT_FALSE(chart->loadHeader(dir.filePath("junk.KAP")));
    EXPECT_EQ(chart->number(), "9876");
}

TEST(BSBChart, OutlineFromVerticesOrCorners)
{
    QTemporaryDir dir;
    Chart c = test::cornerChart();
    // Vertices are latitude first, then longitude, while the NavPoints compared below hold
    // longitude in x and latitude in y.
    c.outline = {{86, 20}, {10, -181}, {11, 21}, {10, 21}};
    // The shift is in arc seconds, latitude first: 36 / 3600 = 0.01 and -72 / 3600 = -0.02. The
    // third vertex (11, 21) therefore ends at latitude 11.01, longitude 20.98.
    c.datumShift = "36,-72";  // 0.01 N, 0.02 W
    auto chart = BSBChart::bsbChart();
    ASSERT_TRUE(chart->loadHeader(test::writeChart(dir.path(), "a.KAP", c)));
    std::vector<NavPoint> e = chart->extents();
    ASSERT_EQ(e.size(), 4u);
    // The limit is applied after the shift: 86 + 0.01 is cut to exactly 85, where cutting first
    // would have left 85.01.
    EXPECT_FLOAT_EQ(float(e[0].y), 85.0f);     // clamped to 85
    EXPECT_FLOAT_EQ(float(e[1].x), -179.0f);   // clamped to -179
    EXPECT_FLOAT_EQ(float(e[2].x), 20.98f);
    EXPECT_FLOAT_EQ(float(e[2].y), 11.01f);

    // Two vertices: those, then corners 2 and 3 (top right, bottom right).
    c.outline.resize(2);
    // Without the shift the added corners can be compared with whole degrees.
    c.datumShift.clear();
    ASSERT_TRUE(chart->loadHeader(test::writeChart(dir.path(), "b.KAP", c)));
    e = chart->extents();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_NEAR(e[2].x, 21.0, 1e-5);
    EXPECT_NEAR(e[2].y, 11.0, 1e-5);
    EXPECT_NEAR(e[3].y, 10.0, 1e-5);
    // Reading the header again replaces the list.
    ASSERT_TRUE(chart->readHeader());
    EXPECT_EQ(chart->extents().size(), 4u);

    // The outline on the chart view: the default outline is the 1 x 1 degree square.
    ASSERT_TRUE(chart->loadHeader(test::writeChart(dir.path(), "c.KAP", test::cornerChart())));
    S57Controller projection;
    // The path is built in the projection's chart points, so the positions tested against it must
    // go through the same projection first.
    chart->buildExtentOnChartPath(projection);
    ASSERT_TRUE(chart->extentOnChart());
    const NavPoint inside = projection.mercatorPositionToPoint({20.9, 10.5});
    const NavPoint outside = projection.mercatorPositionToPoint({22.0, 10.5});
    EXPECT_TRUE(chart->hasPositionOnChart(inside));
    EXPECT_FALSE(chart->hasPositionOnChart(outside));
    // The point given for "no position" must not count as a hit.
    EXPECT_FALSE(chart->hasPositionOnChart({-10000, -10000}));
    // The scaled outline is the chart outline divided by 16, so a point known to be inside is
    // divided by 16 before it is looked up.
    chart->buildScaledExtentOnChart();
    ASSERT_TRUE(chart->scaledExtentOnChart());
    EXPECT_TRUE(chart->scaledExtentOnChart()->contains(QPointF(inside.x / 16, inside.y / 16)));
}

// Checks the full and the reduced image against the pixels written, then changes palettes without
// touching those pixels.
TEST(BSBChart, ImagesSampledInOnePassAndPalettesSwapped)
{
    QTemporaryDir dir;
    Chart c = test::cornerChart(1000, 100);
    // The day and night colours differ in every entry but the first, so a pixel with an index
    // above 1 shows which palette is in use.
    c.day = {{0, 0, 0}, {250, 250, 250}, {200, 100, 50}, {10, 20, 30}};
    c.ngt = {{0, 0, 0}, {20, 20, 20}, {40, 10, 5}, {1, 2, 3}};
    c.pixels = kapwriter::pattern(1000, 100, 4);
    // The palette has four entries, numbered from 1 in the picture, so index 9 has no colour of
    // its own.
    c.pixels[5] = 9;  // beyond the palette
    auto chart = BSBChart::bsbChart();
    ASSERT_TRUE(chart->loadHeader(test::writeChart(dir.path(), "img.KAP", c)));
    // The chart remembers its path: loadChart() opens the file again after a close, with no second
    // loadHeader().
    chart->closeChart();
    ASSERT_TRUE(chart->loadChart());
    EXPECT_NEAR(chart->originOnGPSPosition().x, 20.0, 1e-5);
    EXPECT_NEAR(chart->extentOnGPSPosition().y, 11.0, 1e-5);
    ASSERT_TRUE(chart->buildImageRefs());
    QImage full = chart->fullImageRef();
    const QImage small = chart->smallImageRef();
    ASSERT_EQ(full.size(), QSize(1000, 100));
    // The small image takes one pixel in 16 each way and drops the remainder: 1000 / 16 gives 62
    // and 100 / 16 gives 6.
    ASSERT_EQ(small.size(), QSize(62, 6));
    EXPECT_EQ(full.format(), QImage::Format_Indexed8);
    // Each small pixel equals the full pixel at 16 times its column and row. Nothing is averaged,
    // since these are palette indexes and a mean of two indexes would be an unrelated colour.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 62; ++x)
            ASSERT_EQ(small.pixelIndex(x, y), c.pixels[std::size_t(y * 16) * 1000 + std::size_t(x * 16)]);
    EXPECT_EQ(full.pixelIndex(7, 3), c.pixels[3 * 1000 + 7]);
    // Pixel (7, 3) is entry 3 x 1000 + 7 = 3007 of the picture. Its index counts from 1 and the
    // colour list from 0, hence the - 1.
    EXPECT_EQ(full.pixel(7, 3), qRgb(c.day[c.pixels[3007] - 1][0], c.day[c.pixels[3007] - 1][1],
                                     c.day[c.pixels[3007] - 1][2]));
    EXPECT_EQ(full.pixelIndex(5, 0), 9);
    EXPECT_EQ(full.pixel(5, 0), qRgb(0, 0, 0));  // the table covers every index of depth 4
    EXPECT_EQ(full.colorCount(), 16);

    // Choosing a palette takes effect on the images when buildImageRefs() runs again.
    chart->setColorTable(BSBChart::kNight);
    ASSERT_TRUE(chart->buildImageRefs());
    EXPECT_EQ(chart->fullImageRef().pixel(7, 3), qRgb(c.ngt[c.pixels[3007] - 1][0], c.ngt[c.pixels[3007] - 1][1],
                                                      c.ngt[c.pixels[3007] - 1][2]));
    // Equal addresses prove that a change of palette replaces the colour table alone and neither
    // decodes nor copies the rows. constBits() is used because bits() would detach the shared
    // image.
    EXPECT_EQ(chart->fullImageRef().constBits(), full.constBits());  // the same index buffer
    chart->setColorTable(BSBChart::kDusk);  // derived: half of RGB
    ASSERT_TRUE(chart->buildImageRefs());
    EXPECT_EQ(chart->fullImageRef().color(1), qRgb(0, 0, 0));
    // Half of the day palette's 250 would be 125; 127 shows that dusk is derived from the chart's
    // RGB colours and not from its DAY ones.
    EXPECT_EQ(chart->fullImageRef().color(2), qRgb(127, 127, 127));
    // The setter takes a number that names no palette, and the refusal comes from
    // buildImageRefs().
    chart->setColorTable(7);
    EXPECT_FALSE(chart->buildImageRefs());

    // A copy a view still holds stays valid after the chart is closed.
    chart->closeChart();
    // The chart lets go of its own image, while the copy in full keeps the index buffer alive
    // through QImage's shared data.
    EXPECT_TRUE(chart->fullImageRef().isNull());
    EXPECT_EQ(full.pixelIndex(7, 3), c.pixels[3007]);
}

// A chart can have a sound header and broken rows, so a successful loadHeader() does not promise
// that loadChart() will work.
TEST(BSBChart, DamagedImagesFailTheLoad)
{
    QTemporaryDir dir;
    Chart c = test::cornerChart(40, 30);
    std::string bytes = kapwriter::fileBytes(c);
    // Cut the file inside the rows: the chart does not load, and has no image.
    const std::size_t headerEnd = bytes.find('\x1a');
    // The byte 0x1A ends the text header. Everything up to it is kept, so the header still reads,
    // but the 30 rows after it are cut short.
    bytes.resize(headerEnd + 3 + 200);
    auto chart = BSBChart::bsbChart();
    ASSERT_TRUE(chart->loadHeader(test::writeChart(dir.path(), "cut.KAP", bytes)));
    EXPECT_FALSE(chart->loadChart());
    EXPECT_FALSE(chart->buildImageRefs());
    BSBChartsModel model;
    // The model must end with no loaded chart, and the chart must not be marked as loaded, when
    // decoding fails.
    EXPECT_FALSE(model.loadChart(chart));
    EXPECT_FALSE(model.loadedChart());
    EXPECT_FALSE(chart->loaded());
}

TEST(BSBChart, TiffExportUsesTheDayPalette)
{
    // The step is the smallest one that brings both sides to 10000 or less: 25000 / 2 = 12500 is
    // still too long, 25000 / 3 = 8333 fits. A side of exactly 10000 needs no reduction; 10001
    // does.
    EXPECT_EQ(BSBChart::tiffStep(25000, 8000), 3u);  // 8333 x 2666
    EXPECT_EQ(BSBChart::tiffStep(10000, 10000), 1u);
    EXPECT_EQ(BSBChart::tiffStep(10001, 5), 2u);

    QTemporaryDir dir;
    Chart c = test::cornerChart(37, 21);
    c.day = {{0, 0, 0}, {250, 250, 250}, {200, 100, 50}, {10, 20, 30}};
    auto chart = BSBChart::bsbChart();
    ASSERT_TRUE(chart->loadHeader(test::writeChart(dir.path(), "t.KAP", c)));
    const QString tiff = dir.filePath("out.tif");
    EXPECT_FALSE(chart->writeTiffImage(tiff));  // nothing decoded yet
    ASSERT_TRUE(chart->loadChart());
    // Night is chosen on purpose: the colours compared below are the day ones, so the export must
    // not follow the palette on view.
    chart->setColorTable(BSBChart::kNight);
    ASSERT_TRUE(chart->writeTiffImage(tiff));
    // A missing folder is reported as a failure; it is not created.
    EXPECT_FALSE(chart->writeTiffImage(dir.filePath("no/such/folder/out.tif")));

    if (QStandardPaths::findExecutable("gdal_translate").isEmpty()) {
        // The checks above have already run without GDAL. On CI the recorded failure outweighs the
        // skip, which then just leaves the test.
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            ADD_FAILURE() << "gdal_translate missing";
        GTEST_SKIP() << "gdal_translate missing";
    }
    // GDAL reads it back pixel for pixel (band-interleaved by pixel).
    QProcess p;
    // ENVI output is bare samples without a header, and BIP puts red, green and blue of a pixel
    // side by side: 37 x 21 x 3 = 2331 bytes.
    p.start("gdal_translate", {"-q", "-of", "ENVI", "-co", "INTERLEAVE=BIP", tiff, dir.filePath("rgb.raw")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile raw(dir.filePath("rgb.raw"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray rgb = raw.readAll();
    ASSERT_EQ(rgb.size(), 37 * 21 * 3);
    // The chart was written with its default pixels, which are this same pattern, so it can be
    // generated again for the comparison.
    const std::vector<std::uint8_t> pixels = kapwriter::pattern(37, 21, 4);
    for (int i = 0; i < 37 * 21; ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(std::uint8_t(rgb[i * 3 + k]), c.day[pixels[std::size_t(i)] - 1][std::size_t(k)]) << i;
}

// Checks which of two opposite turns is used for a rotated view, judged by the picture's width to
// height ratio, here 200 / 100 = 2.
TEST(BSBChart, RotationKeepsPointsWithoutSkewOrRotate)
{
    QTemporaryDir dir;
    Chart c = test::cornerChart(200, 100);
    auto chart = BSBChart::bsbChart();
    ASSERT_TRUE(chart->loadHeader(test::writeChart(dir.path(), "r.KAP", c)));
    const NavPoint p = chart->rotatedPoint({200, 100});
    EXPECT_EQ(p.x, 200);
    EXPECT_EQ(p.y, 100);
    // View rotation 90: the turn by 360 - 90 = 270 degrees gives (100, -200), whose aspect
    // (-0.5) is not the picture's (2), so the turn by 90 is taken instead: (-100, 200).
    chart->setRotate(90.0f);
    const NavPoint q = chart->rotatedPoint({200, 100});
    EXPECT_NEAR(q.x, -100.0, 1e-9);
    EXPECT_NEAR(q.y, 200.0, 1e-9);
    chart->setRotate(90.0f);  // unchanged: the cached turn stays
    // A turn by 90 takes (x, y) to (-y, x), so (1, 0) gives (0, 1). The rejected turn by 270 would
    // have given (0, -1).
    const NavPoint cached = chart->rotatedPoint({1, 0});
    EXPECT_NEAR(cached.x, 0.0, 1e-9);
    EXPECT_NEAR(cached.y, 1.0, 1e-9);
    // Rotation 180 keeps the aspect: the first turn stays.
    chart->setRotate(180.0f);
    // Both signs change, and -200 / -100 is again 2, the picture's own ratio.
    const NavPoint half = chart->rotatedPoint({200, 100});
    EXPECT_NEAR(half.x, -200.0, 1e-9);
    EXPECT_NEAR(half.y, -100.0, 1e-9);
}

// A folder with four charts that a scan should list and several entries that it should pass over,
// each for one reason of its own.
class BSBFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Chart a = test::cornerChart();
        a.name = "ALPHA HARBOUR";
        // The extensions here are written in mixed case and include ".Cap"; all three charts are
        // expected in the list.
        test::writeChart(dir.path(), "100.kap", a);
        a.name = "BAY OF ABBOTS";
        test::writeChart(dir.path(), "200.KAP", a);
        a.name = "CHANNEL";
        test::writeChart(dir.path(), "ab300.Cap", a);
        // A valid chart under an extension that is not a chart's.
        test::writeChart(dir.path(), "400.txt", a);
        // Differs from the listed charts in its name alone, so it is the name that keeps it out.
        a.name = "NEW WORLD OVERVIEW";
        test::writeChart(dir.path(), "500.KAP", a);
        Chart phase = a;
        phase.name = "DATELINE";
        // The CPH line gives the chart a phase shift, which keeps it out of the list.
        phase.extraLines = {"CPH/180"};
        test::writeChart(dir.path(), "600.KAP", phase);
        Chart oneRef = a;
        oneRef.name = "ONE REFERENCE";
        // One reference point is too few for the scan, even with a complete set of polynomials in
        // both directions.
        oneRef.references.resize(1);
        oneRef.polynomials = {"WPX/1,0,1,0", "WPY/1,0,0,1", "PWX/1,0,1,0", "PWY/1,0,0,1"};
        test::writeChart(dir.path(), "700.KAP", oneRef);
        // A NOS chart whose ".geo" has no Name line: listed with an empty description.
        std::string nos = "VER/1\r\nNOS/RA=0,0,16,16\r\nRGB/1,9,9,9";
        while (nos.size() < 2100)
            nos += "\r\n! padding";
        nos += "\r\n";
        std::vector<std::string> rows;
        const std::vector<std::uint8_t> line(16, 1);
        // Row numbers in the encoded data start at 1.
        for (std::uint32_t r = 0; r < 16; ++r)
            rows.push_back(kapwriter::encodeRow(line.data(), 16, r + 1, 4));
        test::writeChart(dir.path(), "900.nos", kapwriter::fileBytes(nos, 4, rows));
        // The points are longitude, latitude, then pixel column and row, tying the picture's top
        // left and bottom right corners to the ground. The vertices are the other way round,
        // latitude first.
        test::writeChart(dir.path(), "900.geo",
                         std::string("Point1=20 11 0 0\r\nPoint2=21 10 15 15\r\nVertex1=11 20\r\nVertex2=11 21\r\n"
                                     "Vertex3=10 21\r\nVertex4=10 20\r\n"));
        QFile::copy(test::dataPath("kap/12205.BSB"), dir.filePath("12205.BSB"));
        // A directory whose name looks like a chart file must not be taken for one.
        QDir(dir.path()).mkdir("sub.KAP");
    }

    QTemporaryDir dir;
};

TEST_F(BSBFolderTest, ScanTakesChartsThatQualify)
{
    // The test is on the name alone, without regard to case. A bare "kap" has no extension and
    // fails.
    EXPECT_TRUE(BSBChartsFolder::isChart("x.kap"));
    EXPECT_TRUE(BSBChartsFolder::isChart("x.NoS"));
    EXPECT_FALSE(BSBChartsFolder::isChart("x.BSB"));
    EXPECT_FALSE(BSBChartsFolder::isChart("kap"));

    auto folder = BSBChartsFolder::bsbChartsFolder();
    ASSERT_TRUE(folder->loadFolder(dir.path()));
    EXPECT_EQ(folder->chartsPath(), dir.path());
    QStringList found = names(folder->charts());
    // The scan's own order is not part of what is checked, so both this list and the one read
    // later are sorted before comparing.
    found.sort();
    EXPECT_EQ(found, QStringList({"100", "200", "900", "ab300"}));
    for (const auto& chart : folder->charts())
        EXPECT_FALSE(chart->hasCalibration()) << "the reader is closed after the scan";

    QTemporaryDir empty;
    auto none = BSBChartsFolder::bsbChartsFolder();
    // A folder without charts counts as a failed load: it keeps no path, and the model does not
    // add it.
    EXPECT_FALSE(none->loadFolder(empty.path()));
    EXPECT_TRUE(none->chartsPath().isEmpty());
    BSBChartsModel model;
    EXPECT_FALSE(model.loadFolder(empty.path()));
    EXPECT_TRUE(model.chartFolders().empty());

    // Read apart from the model (as off the main thread), the folder joins it only when added; a
    // scan asked to stop gives no folder.
    const std::size_t shared = BSBChartsModel::bsbCharts()->chartFolders().size();
    const auto read = BSBChartsModel::readFolder(dir.path());
    ASSERT_TRUE(read);
    QStringList readNames = names(read->charts());
    readNames.sort();
    EXPECT_EQ(readNames, found);
    EXPECT_EQ(BSBChartsModel::bsbCharts()->chartFolders().size(), shared);
    model.addFolder(read);
    EXPECT_EQ(model.chartFolders(), std::vector<std::shared_ptr<BSBChartsFolder>>{read});
    std::stop_source stop;
    // The stop is requested before the read begins, so the outcome does not depend on timing.
    stop.request_stop();
    EXPECT_EQ(BSBChartsModel::readFolder(dir.path(), stop.get_token()), nullptr);
}

TEST_F(BSBFolderTest, FilterByNameOrLoadedChart)
{
    auto folder = BSBChartsFolder::bsbChartsFolder();
    ASSERT_TRUE(folder->loadFolder(dir.path()));
    // Matching covers description and number and ignores case. "A" finds Alpha Harbour by
    // description and ab300 by number, but not Bay Of Abbots, where it is not at the start. " ab "
    // finds that one inside "Abbots".
    const struct {
        const char* filter;
        bool useNames;
        QStringList expected;
    } cases[] = {
        {"A", true, {"100", "ab300"}},                 // starts with only
        {" ab ", true, {"200", "ab300"}},              // trimmed; contains from two characters
        {"", true, {"900", "100", "200", "ab300"}},
        {nullptr, true, {"900", "100", "200", "ab300"}},
        {"zz", true, {}},
        {"A", false, {}},                              // nothing loaded
    };
    for (const auto& k : cases) {
        // A null filter reaches the folder as a null QString and must act like an empty one, which
        // lets every chart through.
        folder->setDescriptionFilter(nullptr, k.filter ? QString::fromLatin1(k.filter) : QString(), k.useNames);
        EXPECT_EQ(names(folder->chartsWithDescription()), k.expected) << (k.filter ? k.filter : "(null)");
    }
    // Sorted by description: (none), Alpha Harbour, Bay Of Abbots, Channel.
    folder->setDescriptionFilter(nullptr, "", true);
    EXPECT_EQ(names(folder->chartsWithDescription()), QStringList({"900", "100", "200", "ab300"}));

    BSBChartsModel model;
    std::shared_ptr<BSBChart> second = folder->chartsWithDescription()[2];
    ASSERT_TRUE(model.loadChart(second));
    // With useNames off the text is not matched: chart 200 is listed because it is loaded,
    // although its description does not begin with "A".
    folder->setDescriptionFilter(nullptr, "A", false);
    EXPECT_EQ(names(folder->chartsWithDescription()), QStringList({"200"}));
    // The folder stores the filter as given, which lets a later reload apply it again.
    EXPECT_EQ(folder->lastFilterString(), "A");
    EXPECT_FALSE(folder->lastFilterUseCellName());
    model.unloadChart(second);
}

TEST_F(BSBFolderTest, ModelLoadsOneChartAndFollowsLowLight)
{
    BSBChartsModel model;
    auto folder = model.loadFolder(dir.path());
    ASSERT_TRUE(folder);
    ASSERT_EQ(model.chartFolders().size(), 1u);
    std::shared_ptr<BSBChart> a, b;
    // The charts are found by number because the scan promises no order.
    for (const auto& chart : folder->charts()) {
        if (chart->number() == "100")
            a = chart;
        else if (chart->number() == "200")
            b = chart;
    }
    ASSERT_TRUE(a && b);

    ASSERT_TRUE(model.loadChart(a));
    EXPECT_EQ(model.loadedChart(), a);
    EXPECT_TRUE(a->loaded());
    EXPECT_EQ(a->colorTable(), BSBChart::kDay);
    EXPECT_FALSE(a->fullImageRef().isNull());
    // The second palette colour is kept to show below that the image itself changed, not just the
    // palette number.
    const QRgb day = a->fullImageRef().color(2);

    // The model rebuilds the loaded chart's images itself; no call to buildImageRefs() is needed
    // here.
    model.setLowLight(true);
    EXPECT_EQ(a->colorTable(), BSBChart::kNight);
    EXPECT_NE(a->fullImageRef().color(2), day);

    model.unloadChart(b);  // not the loaded one: nothing
    EXPECT_EQ(model.loadedChart(), a);
    model.unloadChart(a);
    EXPECT_FALSE(model.loadedChart());
    EXPECT_FALSE(a->loaded());
    EXPECT_TRUE(a->fullImageRef().isNull());
    EXPECT_FALSE(a->hasCalibration());

    ASSERT_TRUE(model.loadChart(b));
    // Low light is remembered by the model while nothing is loaded and applied to the next chart.
    EXPECT_EQ(b->colorTable(), BSBChart::kNight);  // loaded later, starts in NGT
    // Loading another chart without unloading the first still leaves one loaded chart.
    ASSERT_TRUE(model.loadChart(a));
    EXPECT_FALSE(b->loaded());
    EXPECT_TRUE(b->fullImageRef().isNull());
    ASSERT_TRUE(model.loadChart(b));
    EXPECT_FALSE(a->loaded());
    model.setLowLight(false);
    EXPECT_EQ(b->colorTable(), BSBChart::kDay);

    S57Controller projection;
    // Outlines are built for charts that are not loaded too, but of these two the loaded chart b
    // alone gets the scaled one.
    model.buildExtents(projection);
    EXPECT_TRUE(a->extentOnChart());
    EXPECT_FALSE(a->scaledExtentOnChart());
    EXPECT_TRUE(b->scaledExtentOnChart());

    // Removing the folder must also unload its chart, or the model would go on holding a chart
    // from a folder it no longer lists.
    model.removeFolder(folder);
    EXPECT_FALSE(model.loadedChart());
    EXPECT_FALSE(b->loaded());
    EXPECT_TRUE(model.chartFolders().empty());
}

TEST_F(BSBFolderTest, ReloadRescansAndKeepsTheFilter)
{
    // The shared model is used because reloadCharts() is given no model, and the chart it has to
    // unload is the one loaded here.
    BSBChartsModel* model = BSBChartsModel::bsbCharts();
    auto folder = model->loadFolder(dir.path());
    ASSERT_TRUE(folder);
    // "ch" matches Channel, so ab300 is first in the filtered list and is the chart loaded next.
    folder->setDescriptionFilter(nullptr, "ch", true);
    ASSERT_TRUE(model->loadChart(folder->chartsWithDescription()[0]));
    Chart d = test::cornerChart();
    d.name = "CHART DELTA";
    test::writeChart(dir.path(), "800.KAP", d);
    folder->reloadCharts();
    // The rescan replaces the chart list, so the chart loaded from the old one is unloaded.
    EXPECT_FALSE(model->loadedChart());
    // The four charts of the fixture and the new 800. The kept filter then gives Channel before
    // Chart Delta, in order of description.
    EXPECT_EQ(folder->charts().size(), 5u);
    EXPECT_EQ(names(folder->chartsWithDescription()), QStringList({"ab300", "800"}));
    // The shared model outlives this test, so the folder is taken out again before its temporary
    // directory is deleted.
    model->removeFolder(folder);
}

// Runs a position through a projection that has a raster chart attached, using a chart from the
// test data.
TEST(BSBChart, AttachedToTheProjection)
{
    auto chart = BSBChart::bsbChart();
    ASSERT_TRUE(chart->loadHeader(test::dataPath("kap/14988_2.KAP")));
    chart->closeChart();
    ASSERT_TRUE(chart->loadChart());
    S57Controller projection;
    // The chart is loaded before it is attached, so its calibration is there for the projection to
    // work out a usable scale.
    projection.setBSBChart(chart);
    EXPECT_TRUE(projection.bsbScale().usable);
    // Through the chart and back: within a fraction of a pixel's ground size.
    const NavPoint position{-91.59, 48.125};
    // There and back must agree within 0.00002 degrees, about two metres of latitude.
    const NavPoint back = projection.pointToPosition(projection.positionToPoint(position));
    EXPECT_NEAR(back.x, position.x, 2e-5);
    EXPECT_NEAR(back.y, position.y, 2e-5);
    projection.setBSBChart(nullptr);
}

} // namespace
} // namespace marlix
