// The BSB/KAP reader: file probing, header records, palettes, the NOS companion, limits on
// hostile values and the run-length row decoder. Files come from tools/kap-writer.

#include "charts/bsb/RasterChartInfo.h"
#include "charts/bsb/KapTestFiles.h"

#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace marlix {
namespace {

using kapwriter::Chart;

std::unique_ptr<RasterChartInfo> openBytes(const std::string& bytes)
{
    return rasterChartOpenMemory(bytes.data(), bytes.size());
}

// A file whose header is `records` (lines joined by CR LF), then a one-row image.
std::string withHeader(const std::string& records, int depth = 4)
{
    std::string header = records;
    while (header.size() < 2100)
        header += "\r\n! padding";
    header += "\r\n";
    const std::uint8_t row[2] = {1, 1};
    return kapwriter::fileBytes(header, depth, {kapwriter::encodeRow(row, 2, 1, depth)});
}

const std::string kMinimal = "VER/2.0\r\nBSB/NA=Chart,NU=7,RA=2,1\r\nRGB/1,1,2,3";

TEST(RasterChartInfo, ProbeNeeds2000BytesAndTheSignatureInExactCase)
{
    const std::string good = withHeader(kMinimal);
    EXPECT_TRUE(openBytes(good));

    // 1,999 bytes holding a complete header: refused.
    std::string shortFile = "VER/2.0\r\nBSB/NA=C,NU=7,RA=1,1\r\nRGB/1,1,2,3\r\n";
    shortFile.resize(1996, '!');
    shortFile += std::string("\x1a\x00\x04", 3);
    ASSERT_EQ(shortFile.size(), 1999u);
    EXPECT_FALSE(openBytes(shortFile));

    // "BSB/" found from offset 1995 on (the first check), the record itself read anywhere.
    auto signatureAt = [](std::size_t offset) {
        std::string text(offset, ' ');
        text[0] = '!';
        for (std::size_t i = 64; i < offset; i += 64)
            text[i] = '\n';
        text[offset - 1] = '\n';
        text += "BSB/NA=C,NU=7,RA=2,1\r\nVER/1\r\nRGB/1,1,1,1\r\n";
        while (text.size() < 2100)
            text += "! padding\r\n";
        const std::uint8_t row[2] = {1, 1};
        return kapwriter::fileBytes(text, 4, {kapwriter::encodeRow(row, 2, 1, 4)});
    };
    EXPECT_TRUE(openBytes(signatureAt(1995)));
    EXPECT_FALSE(openBytes(signatureAt(1996)));

    // The record parser ignores case, the probe does not.
    EXPECT_FALSE(openBytes(withHeader("VER/2.0\r\nbsb/NA=Chart,NU=7,RA=2,1\r\nRGB/1,1,2,3")));
    std::string mixed = withHeader("VER/2.0\r\nBSB/NA=X,NU=1,RA=9,9\r\nbsb/NA=Chart,NU=7,RA=2,1\r\nRGB/1,1,2,3");
    auto info = openBytes(mixed);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "Chart");
}

TEST(RasterChartInfo, RequiredRecordsAndValues)
{
    struct Case {
        const char* records;
        bool opens;
    } cases[] = {
        {"BSB/NA=Chart,NU=7,RA=2,1\r\nRGB/1,1,2,3", false},                 // no VER/
        {"VER/2\r\nBSB/NA=Chart,NU=7,RA=100\r\nRGB/1,1,2,3", false},         // RA with one value
        {"VER/2\r\nBSB/NU=7,RA=2,1\r\nRGB/1,1,2,3", false},                  // no NA
        {"VER/2\r\nBSB/NA=Chart,RA=2,1\r\nRGB/1,1,2,3", false},              // no NU
        {"VER/2\r\nBSB/NA=Chart,NU=7,RA=2,1", false},                         // no palette
        {"VER/2\r\nBSB/NA=Chart,NU=7,RA=2,1\r\nRGB/0,1,2,3", false},         // highest index 0
        {"VER/0\r\nBSB/NA=Chart,NU=7,RA=2,1\r\nRGB/1,1,2,3", false},         // version 0
        {"VER/2\r\nBSB/NA=Chart,NU=7,RA=0,1\r\nRGB/1,1,2,3", false},         // width 0
        {"VER/2\r\nBSB/NA=Chart,NU=7,RA=65536,1\r\nRGB/1,1,2,3", false},     // wider than 16 bits
        {"VER/2\r\nBSB/NA=Chart,NU=7,RA=65535,65538\r\nRGB/1,1,2,3", false}, // 2^32 bytes or more
        {"VER/2\r\nBSB/NA=Chart,NU=7,RA=-2,1\r\nRGB/1,1,2,3", false},        // negative width
        {"VER/2\r\nNOS/XX=1,RA=9,9,2,1\r\nRGB/1,1,2,3", true},               // NOS/: third and fourth
        {"VER/2\r\nNOS/RA=9,9,2\r\nRGB/1,1,2,3", false},
        {"VER/2\r\nBSB/NA=Chart,NU=7,RA=2,1\r\nRGB/1,1,2,3", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bool(openBytes(withHeader(c.records))), c.opens) << c.records;
}

TEST(RasterChartInfo, RecordFieldsAndKeys)
{
    RasterChartInfo info(nullptr);
    const std::string text = "BSB/NA=NU,NU=5,RA=2,2\r\n"
                             "KNP/SC=25000,PR=MERCATOR,UN=\r\n"
                             "KNP/SC= 12abc,SK=-3.5e1x,GD=WGS84,SD=MLLW,PR\r\n"
                             "CED/SE=1,ED=01/02/2003\r\nNTM/ND\r\n"
                             "DTM/3.6,-7.2\r\nCPH/0.5\r\n"
                             "WPX/2,1,2,3,4,5,6\r\nWPY/1,1,2,3\r\nPWY/1,1,2\r\nPWX/1,1,2,3,4,5,6,7,8,9,10,11,12,13\r\n"
                             "\x1a";
    ASSERT_TRUE(rasterChartParseHeader(info, text.data(), text.size()));
    // The first field equal to a key, wherever it stands: NA's value is "NU", and the number
    // lookup finds that same field.
    EXPECT_EQ(info.name, "NU");
    EXPECT_EQ(info.number, "NU");
    // The second KNP/ replaces the first; an empty UN= is dropped, so UN was the last field.
    EXPECT_EQ(info.scale, 12);
    EXPECT_FLOAT_EQ(info.skewAngle, -35.0f);
    EXPECT_EQ(info.datum, "WGS84");
    EXPECT_EQ(info.soundingDatum, "MLLW");
    EXPECT_EQ(info.projection, "");
    EXPECT_EQ(info.depthUnits, "");
    EXPECT_EQ(info.editionDate, "01/02/2003");
    EXPECT_EQ(info.noticeDate, "");
    EXPECT_FLOAT_EQ(info.latitudeShift, 0.001f);
    EXPECT_FLOAT_EQ(info.longitudeShift, -0.002f);
    EXPECT_FLOAT_EQ(info.phaseShift, 0.5f);
    EXPECT_EQ(info.polynomials[0].order, 2u);
    EXPECT_EQ(info.polynomials[0].coefficients[5], 6.0);
    EXPECT_EQ(info.polynomials[1].order, 1u);
    EXPECT_EQ(info.polynomials[2].order, 0u);  // 14 fields: ignored
    EXPECT_EQ(info.polynomials[3].order, 0u);  // 3 fields: ignored

    RasterChartInfo first(nullptr);
    const std::string one = "KNP/SC=25000,PR=MERCATOR,UN=\r\n\x1a";
    rasterChartParseHeader(first, one.data(), one.size());
    EXPECT_EQ(first.scale, 25000);
    EXPECT_EQ(first.projection, "MERCATOR");
    EXPECT_EQ(first.depthUnits, "");
}

TEST(RasterChartInfo, LineBreaksAndContinuations)
{
    for (const char* brk : {"\r\n", "\n\r", "\n\n", "\r\r", "\n", "\r"}) {
        RasterChartInfo info(nullptr);
        const std::string b = brk;
        const std::string text = "KNP/SC=1000" + b + "   PR=POLYCONIC" + b + "PLY/1,5,6" + b + "PLY/2,7" + b
            + "    ,8" + b + "REF/1,1,2,3,4" + b + "\x1a";
        ASSERT_TRUE(rasterChartParseHeader(info, text.data(), text.size()));
        EXPECT_EQ(info.scale, 1000) << "break " << int(brk[0]);
        EXPECT_EQ(info.projection, "POLYCONIC");
        ASSERT_EQ(info.outline.size(), 2u);
        EXPECT_FLOAT_EQ(info.outline[1].longitude, 8.0f);
        EXPECT_EQ(info.referencePoints.size(), 1u);
    }
    // A line still being collected when 0x1A comes is dropped.
    RasterChartInfo info(nullptr);
    const std::string text = "VER/2\r\nCPH/3\x1a";
    rasterChartParseHeader(info, text.data(), text.size());
    EXPECT_FLOAT_EQ(info.version, 2.0f);
    EXPECT_FLOAT_EQ(info.phaseShift, 0.0f);
}

TEST(RasterChartInfo, PalettesGrowAndDerive)
{
    auto info = openBytes(withHeader("VER/2\r\nBSB/NA=C,NU=1,RA=2,1\r\nRGB/1,200,200,200\r\nRGB/3,256,-1,7"
                                     "\r\nNGT/2,1,2,3\r\nRGB/256,1,1,1\r\nRGB/-1,1,1,1\r\nDAY/9"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->rgb.highestIndex, 3u);
    ASSERT_EQ(info->rgb.entries.size(), 4u);
    EXPECT_EQ(info->rgb.entries[2], (std::array<std::uint8_t, 3>{0, 0, 0}));       // never set
    EXPECT_EQ(info->rgb.entries[3], (std::array<std::uint8_t, 3>{0, 255, 7}));     // low 8 bits
    // DAY/ with too few fields changes nothing, so DAY and DSK are derived: /1 and /2.
    EXPECT_TRUE(info->day.derived);
    EXPECT_EQ(info->day.entries[1], (std::array<std::uint8_t, 3>{200, 200, 200}));
    EXPECT_EQ(info->dsk.entries[1], (std::array<std::uint8_t, 3>{100, 100, 100}));
    EXPECT_EQ(info->dsk.highestIndex, 3u);
    // NGT/ has its own record and stays as given.
    EXPECT_FALSE(info->ngt.derived);
    EXPECT_EQ(info->ngt.highestIndex, 2u);
    EXPECT_EQ(info->ngt.entries[2], (std::array<std::uint8_t, 3>{1, 2, 3}));

    auto quarter = openBytes(withHeader(kMinimal + "\r\nRGB/2,200,201,3"));
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->ngt.entries[2], (std::array<std::uint8_t, 3>{50, 50, 0}));
}

TEST(RasterChartInfo, HostileNumbersAreBounded)
{
    const std::string text = "REF/0,1,2,3,4\r\nREF/-5,1,2,3,4\r\nREF/10001,1,2,3,4\r\nREF/99999999999999999999,1,2,3,4"
                             "\r\nREF/3,1,x,3,4\r\nREF/3,,9,,\r\nPLY/100000,1,2\r\nPLY/2,1e999,-1e999\r\n"
                             "VER/1e400\r\nKNP/SC=99999999999\r\n\x1a";
    RasterChartInfo info(nullptr);
    ASSERT_TRUE(rasterChartParseHeader(info, text.data(), text.size()));
    ASSERT_EQ(info.referencePoints.size(), 3u);
    // A field that is no number leaves the value as it was.
    EXPECT_EQ(info.referencePoints[2].x, 1.0);
    EXPECT_EQ(info.referencePoints[2].y, 0.0);
    EXPECT_EQ(info.referencePoints[2].latitude, 3.0);
    ASSERT_EQ(info.outline.size(), 2u);
    EXPECT_TRUE(std::isfinite(info.outline[1].latitude));
    EXPECT_TRUE(std::isfinite(info.version));
    EXPECT_EQ(info.scale, INT32_MAX);

    // Texts are cut at 127 bytes; logical lines at the line buffer.
    RasterChartInfo longText(nullptr);
    const std::string lng = "BSB/NA=" + std::string(300, 'N') + ",NU=1,RA=1,1\r\nCRR/" + std::string(5000, 'x')
        + "\r\nVER/4\r\n\x1a";
    ASSERT_TRUE(rasterChartParseHeader(longText, lng.data(), lng.size()));
    EXPECT_EQ(longText.name.size(), 127u);
    EXPECT_FLOAT_EQ(longText.version, 4.0f);
}

TEST(RasterChartInfo, DepthByteAndTheBytesBeforeIt)
{
    auto withTail = [](const std::string& tail) {
        std::string header = kMinimal;
        while (header.size() < 2100)
            header += "\r\n! padding";
        header += "\r\n\x1a" + tail;
        header += std::string("\x01\x91\x00", 3);  // row 1: one run of 2 pixels of colour 1 (depth 4)
        return header;
    };
    EXPECT_TRUE(openBytes(withTail(std::string("\x00\x04", 2))));
    EXPECT_TRUE(openBytes(withTail(std::string("\r\n\x1a\x00\x04", 5))));
    EXPECT_FALSE(openBytes(withTail(std::string("\r\n\x1b\x00\x04", 5))));
    for (int depth : {0, 8, 255})
        EXPECT_FALSE(openBytes(withTail(std::string("\x00", 1) + char(depth)))) << depth;

    auto info = openBytes(withTail(std::string("\x00\x04", 2)));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->colourMask, 0x78);
    EXPECT_EQ(info->runMask, 0x07);
    EXPECT_EQ(info->shift, 3);
}

// Decodes every row of a file written with raw row bytes.
std::vector<std::uint8_t> decode(const std::string& number, std::uint32_t width, int depth,
                                 const std::vector<std::string>& rows, std::vector<bool>* results = nullptr)
{
    std::string header = "VER/2\r\nBSB/NA=C,NU=" + number + ",RA=" + std::to_string(width) + ","
        + std::to_string(rows.size()) + "\r\nRGB/1,1,1,1\r\nRGB/2,2,2,2";
    while (header.size() < 2100)
        header += "\r\n! padding";
    header += "\r\n";
    const std::string bytes = kapwriter::fileBytes(header, depth, rows);
    auto info = openBytes(bytes);
    EXPECT_TRUE(info);
    if (!info)
        return {};
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> row(width + 1, 0xEE);
    for (std::uint32_t r = 0; r < rows.size(); ++r) {
        std::fill(row.begin(), row.end(), 0xEE);
        const bool ok = rasterChartReadRow(info.get(), r, row.data());
        if (results)
            results->push_back(ok);
        EXPECT_EQ(row[width], 0xEE) << "wrote past the row";
        out.insert(out.end(), row.begin(), row.begin() + width);
    }
    return out;
}

TEST(RasterChartInfo, RowRunsAreCutAndCompleted)
{
    using B = std::vector<std::uint8_t>;
    // Depth 4: colour in bits 3-6, length in bits 0-2. 0x12 = colour 2, 3 pixels.
    EXPECT_EQ(decode("1", 5, 4, {std::string("\x01\x12\x12\x00", 4)}), (B{2, 2, 2, 2, 2}));  // cut at 5
    // One pixel short: the last gets 0 and the next byte is consumed (here the 0x7F would
    // otherwise be read as the next row's number start... it is skipped, so row 2 decodes).
    EXPECT_EQ(decode("1", 4, 4, {std::string("\x01\x12\x00\x7F", 4), std::string("\x02\x0B\x00", 3)}),
              (B{2, 2, 2, 0, 1, 1, 1, 1}));
    // Two or more short: the rest is 0.
    EXPECT_EQ(decode("1", 5, 4, {std::string("\x01\x09\x00", 3)}), (B{1, 1, 0, 0, 0}));
    // A continuation byte: 0x88 0x01 = colour 1, length 0 * 128 + 1 -> 2 pixels.
    EXPECT_EQ(decode("1", 3, 4, {std::string("\x01\x88\x01\x10\x00", 5)}), (B{1, 1, 2}));
    // Depth 7: no length bits; every run byte without bit 7 is one pixel.
    EXPECT_EQ(decode("1", 3, 7, {std::string("\x01\x05\x7F\x81\x00\x00", 6)}), (B{5, 127, 1}));
    // Colours beyond the palette are kept as they are (the images draw them black).
    EXPECT_EQ(decode("1", 2, 4, {std::string("\x01\x79\x00", 3)}), (B{15, 15}));
    // A long row number (two 7-bit groups) is skipped.
    EXPECT_EQ(decode("1", 2, 4, {std::string("\x81\x05\x09\x00", 4)}), (B{1, 1}));
}

TEST(RasterChartInfo, ChartM014AReadsOneMoreByteAfterEachRow)
{
    using B = std::vector<std::uint8_t>;
    const std::vector<std::string> rows = {std::string("\x01\x09\x00\x55", 4), std::string("\x02\x11\x00\x55", 4)};
    EXPECT_EQ(decode("M014A", 2, 4, rows), (B{1, 1, 2, 2}));
    EXPECT_EQ(decode("M0015", 2, 4, rows), (B{1, 1, 2, 2}));
    // Any other chart reads the extra byte as the next row's number and that row's runs after it.
    EXPECT_NE(decode("M014", 2, 4, rows), (B{1, 1, 2, 2}));
}

TEST(RasterChartInfo, TruncatedFilesEndTheImage)
{
    // One complete row, then the file ends: the second row is missing, not invented.
    std::string header = kMinimal;
    while (header.size() < 2100)
        header += "\r\n! padding";
    header += "\r\n\x1a";
    header += std::string("\x00\x04\x01\x09\x00", 5);
    auto info = openBytes(header);
    ASSERT_TRUE(info);
    std::uint8_t row[2];
    EXPECT_TRUE(rasterChartReadRow(info.get(), 0, row));
    EXPECT_FALSE(rasterChartReadRow(info.get(), 1, row));
}

TEST(RasterChartInfo, NosChartWithGeoCompanion)
{
    QTemporaryDir dir;
    const std::string base = dir.filePath("chart").toStdString();
    std::string header = "VER/1\r\nNOS/RA=0,0,40,30\r\nRGB/1,1,1,1";
    while (header.size() < 2100)
        header += "\r\n! padding";
    header += "\r\n";
    std::vector<std::string> rows;
    std::vector<std::uint8_t> line(40, 1);
    for (int r = 0; r < 30; ++r)
        rows.push_back(kapwriter::encodeRow(line.data(), 40, std::uint32_t(r + 1), 4));
    kapwriter::writeFile(base + ".NOS", kapwriter::fileBytes(header, 4, rows));

    const std::string geo = "Name=Harbour Approach\r\nSkew Angle=2.5\r\nScale=12000\r\n"
                            "Point1=-70.5 41.5 0 0\r\nPoint2=-70.4 41.4 29 39\r\n"
                            "Vertex1=41.5 -70.5\r\nVertex2=41.5 -70.4\r\nVertex3=41.4 -70.4\r\nVertex4=41.4 -70.5\r\n"
                            "Source Edition=0\r\nLatitude Offset=0.25\r\nLongitude Offset=-0.5\r\n"
                            "Projection=MERCATOR\nDepth Units=FATHOMS\r\nno equals sign\r\n";
    kapwriter::writeFile(base + ".geo", geo);
    auto info = rasterChartOpen((base + ".NOS").c_str());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "Harbour Approach");
    EXPECT_FLOAT_EQ(info->skewAngle, 2.5f);
    EXPECT_EQ(info->scale, 12000);
    EXPECT_FLOAT_EQ(info->version, 1.0f);  // "Source Edition" 0 reads as 1
    EXPECT_FLOAT_EQ(info->latitudeShift, -0.25f);
    EXPECT_FLOAT_EQ(info->longitudeShift, 0.5f);
    EXPECT_EQ(info->projection, "MERCATOR");
    EXPECT_EQ(info->depthUnits, "FATHOMS");
    ASSERT_EQ(info->referencePoints.size(), 2u);
    // Point n = longitude, latitude, y, x.
    EXPECT_EQ(info->referencePoints[1].longitude, -70.4);
    EXPECT_EQ(info->referencePoints[1].latitude, 41.4);
    EXPECT_EQ(info->referencePoints[1].y, 29.0);
    EXPECT_EQ(info->referencePoints[1].x, 39.0);
    EXPECT_EQ(info->outline.size(), 4u);
    EXPECT_EQ(info->polynomials[0].order, 1u);  // the two-point line

    // Fewer than four vertices: refused; without the companion too.
    kapwriter::writeFile(base + ".geo", "Point1=-70.5 41.5 0 0\r\nPoint2=-70.4 41.4 29 39\r\nVertex3=1 2\r\n");
    EXPECT_FALSE(rasterChartOpen((base + ".NOS").c_str()));
    QFile::remove(QString::fromStdString(base + ".geo"));
    EXPECT_FALSE(rasterChartOpen((base + ".NOS").c_str()));
}

TEST(RasterChartInfo, RealChartHeader)
{
    auto info = rasterChartOpen(test::dataPath("kap/12205_12.KAP").toUtf8().constData());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 2296u);
    EXPECT_EQ(info->height, 1230u);
    EXPECT_EQ(info->name, "LITTLE RIVER EXTENSION");
    EXPECT_EQ(info->number, "536");
    EXPECT_EQ(info->scale, 80000);
    // The continuation line joined with one comma: SK is read from "SK=343.47,TA=...".
    EXPECT_FLOAT_EQ(info->skewAngle, 343.4711111f);
    EXPECT_EQ(info->depthUnits, "FEET");
    EXPECT_EQ(info->referencePoints.size(), 11u);
    EXPECT_EQ(info->depth, 3);
    EXPECT_FALSE(info->day.derived);
    EXPECT_EQ(info->polynomials[2].order, 1u);
}

} // namespace
} // namespace marlix
