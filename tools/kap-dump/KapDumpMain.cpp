// kap-dump FILE [--raw OUT] [--rows N]: prints what the raster chart reader takes from a BSB/KAP (or NOS)
// file - header values, palettes, reference points, outline, polynomials and the transform at
// a grid of pixels - in the line form tools/kap-vs-gdal reads. With --raw it also writes the
// decoded pixel indices, one byte each, rows top to bottom (whole or not at all); --rows N
// decodes only the first N rows.
//
// Pixel coordinates printed here are file coordinates: column, and row counted from the TOP
// (as in REF/ records and GDAL), not the bottom-up chart points of the program.
//
// Exit status: 0 read, 1 the reader refused the file or a row could not be read, 2 usage or
// the raw file could not be written.

#include "charts/bsb/RasterChartInfo.h"
#include "charts/bsb/RasterTransform.h"
#include "tools/ToolHelp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace marlix;

namespace {

const char* kKinds[4] = {"WPX", "WPY", "PWX", "PWY"};

void printPalette(const char* name, const RasterPalette& p)
{
    if (!p.present())
        return;
    std::printf("palette %s %u %s\n", name, p.highestIndex, p.derived ? "derived" : "records");
    for (std::size_t i = 0; i < p.entries.size(); ++i)
        std::printf("colour %s %zu %u %u %u\n", name, i, p.entries[i][0], p.entries[i][1], p.entries[i][2]);
}

const char kUsage[] = "usage: kap-dump FILE [--raw OUT] [--rows N]";

int usage()
{
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (marlix::tools::helpAsked(argc, argv, kUsage))
        return 0;
    const char* file = nullptr;
    const char* raw = nullptr;
    unsigned long maxRows = ~0ul;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--raw") == 0 && i + 1 < argc)
            raw = argv[++i];
        else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
            maxRows = std::strtoul(argv[++i], nullptr, 10);
        else if (!file && argv[i][0] != '-')
            file = argv[i];
        else
            return usage();
    }
    if (!file)
        return usage();

    std::unique_ptr<RasterChartInfo> info = rasterChartOpen(file);
    if (!info) {
        std::printf("refused %s\n", file);
        return 1;
    }
    std::printf("file %s\n", file);
    std::printf("size %u %u\n", info->width, info->height);
    std::printf("name %s\n", info->name.c_str());
    std::printf("number %s\n", info->number.c_str());
    std::printf("scale %d\n", info->scale);
    std::printf("skew %.9g\n", double(info->skewAngle));
    std::printf("projection %s\n", info->projection.c_str());
    std::printf("datum %s\n", info->datum.c_str());
    std::printf("depthUnits %s\n", info->depthUnits.c_str());
    std::printf("soundingDatum %s\n", info->soundingDatum.c_str());
    std::printf("edition %s\n", info->editionDate.c_str());
    std::printf("notice %s\n", info->noticeDate.c_str());
    std::printf("version %.9g\n", double(info->version));
    std::printf("headerLength %u\n", info->headerLength);
    std::printf("depth %u\n", unsigned(info->depth));
    std::printf("extraByte %d\n", info->extraByte ? 1 : 0);
    std::printf("datumShift %.9g %.9g\n", double(info->latitudeShift), double(info->longitudeShift));
    std::printf("phaseShift %.9g\n", double(info->phaseShift));
    printPalette("RGB", info->rgb);
    printPalette("DAY", info->day);
    printPalette("DSK", info->dsk);
    printPalette("NGT", info->ngt);
    std::printf("references %zu\n", info->referencePoints.size());
    for (std::size_t i = 0; i < info->referencePoints.size(); ++i) {
        const RasterReferencePoint& p = info->referencePoints[i];
        std::printf("ref %zu %.17g %.17g %.17g %.17g\n", i + 1, p.x, p.y, p.latitude, p.longitude);
    }
    std::printf("outline %zu\n", info->outline.size());
    for (std::size_t i = 0; i < info->outline.size(); ++i)
        std::printf("ply %zu %.9g %.9g\n", i + 1, double(info->outline[i].latitude), double(info->outline[i].longitude));
    for (int k = 0; k < 4; ++k) {
        const RasterPolynomial& p = info->polynomials[k];
        std::printf("polynomial %s %u", kKinds[k], p.order);
        for (int t = 0; t < RasterPolynomial::termCount(p.order); ++t)
            std::printf(" %.17g", p.coefficients[t]);
        std::printf("\n");
    }
    // The transforms at a 5 x 5 grid of pixels, corners included (file rows from the top).
    const RasterTransform transform(*info);
    const double right = double(info->width) - 1.0;
    const double bottom = double(info->height) - 1.0;
    for (int j = 0; j <= 4; ++j) {
        for (int i = 0; i <= 4; ++i) {
            const double col = right * i / 4.0;
            const double row = bottom * j / 4.0;
            const NavPoint pos = transform.pointToPosition({col, bottom - row});
            const NavPoint back = transform.positionToPoint(pos);
            std::printf("pixel %.17g %.17g position %.9g %.9g back %.9g %.9g\n", col, row, pos.x, pos.y, back.x,
                        bottom - back.y);
        }
    }

    int status = 0;
    std::FILE* out = nullptr;
    std::string temp;
    if (raw) {
        temp = std::string(raw) + ".part";
        out = std::fopen(temp.c_str(), "wb");
        if (!out) {
            std::fprintf(stderr, "kap-dump: cannot write %s\n", raw);
            return 2;
        }
    }
    std::vector<std::uint8_t> row(info->width);
    std::uint32_t rows = 0;
    const std::uint32_t wanted = maxRows < info->height ? std::uint32_t(maxRows) : info->height;
    for (; rows < wanted; ++rows) {
        if (!rasterChartReadRow(info.get(), rows, row.data()))
            break;
        if (out && std::fwrite(row.data(), 1, row.size(), out) != row.size()) {
            std::fclose(out);
            std::remove(temp.c_str());
            std::fprintf(stderr, "kap-dump: cannot write %s\n", raw);
            return 2;
        }
    }
    std::printf("rows %u\n", rows);
    if (rows != wanted)
        status = 1;
    if (out) {
        const bool ok = std::fclose(out) == 0 && status == 0;
        if (!ok || std::rename(temp.c_str(), raw) != 0) {
            std::remove(temp.c_str());
            if (status == 0) {
                std::fprintf(stderr, "kap-dump: cannot write %s\n", raw);
                return 2;
            }
        }
    }
    return status;
}
