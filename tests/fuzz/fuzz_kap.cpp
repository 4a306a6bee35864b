// libFuzzer target: the BSB/KAP reader over arbitrary bytes - probe, header records, the
// polynomial fit, the bytes before the depth, and the run-length rows - plus the transforms
// and palettes of every chart that opens.

#include "charts/bsb/RasterChartInfo.h"
#include "charts/bsb/RasterTransform.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::unique_ptr<marlix::RasterChartInfo> info = marlix::rasterChartOpenMemory(data, size);
    if (!info)
        return 0;
    if (info->width == 0 || info->width > marlix::RasterChartInfo::kMaxWidth || info->depth < 1 || info->depth > 7)
        __builtin_trap();  // the limits the reader promises
    for (const marlix::RasterPalette* p : {&info->rgb, &info->day, &info->dsk, &info->ngt})
        if (p->present() && (p->entries.size() != p->highestIndex + 1u || p->highestIndex > 255))
            __builtin_trap();

    const marlix::RasterTransform transform(*info);
    const marlix::NavPoint pos = transform.pointToPosition({0.0, 0.0});
    transform.positionToPoint(pos);

    // A guard byte after the row catches a decoder writing past the width.
    std::vector<std::uint8_t> row(std::size_t(info->width) + 1, 0xA5);
    for (std::uint32_t r = 0; r < info->height && r < 256; ++r) {
        if (!marlix::rasterChartReadRow(info.get(), r, row.data()))
            break;
        if (row[info->width] != 0xA5)
            __builtin_trap();
    }
    return 0;
}
