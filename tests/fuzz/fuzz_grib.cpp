// libFuzzer target: the GRIB edition 1 decoder over arbitrary bytes, the canonical dump of
// every message, and the contour tracer over the values of small decoded grids.

#include "weather/ContourTracer.h"
#include "weather/Grib1Decoder.h"
#include "weather/Grib1Dump.h"

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    marlix::Grib1Input input(data, size);
    marlix::Grib1Message message;
    unsigned index = 0;
    while (marlix::grib1ReadMessage(input, message) == marlix::grib1MessageRead && index < 10000) {
        std::string out;
        marlix::grib1DumpMessage(out, message, ++index, message.values.size() <= 4096);
        if (message.values.size() != std::size_t(message.ni) * message.rowCount)
            __builtin_trap();  // the rows must hold exactly Ni x Nj values
        // The tracer over small grids only, so the decoder keeps most of the time.
        if (!message.values.empty() && message.values.size() <= 2000 && index <= 2) {
            std::vector<float> field;
            field.reserve(message.values.size());
            for (double v : message.values)
                field.push_back(v == double(FLT_MAX) || !(v > -1.0e30 && v < 1.0e30) ? -1000.0f : float(v));
            marlix::ContourGrid grid;
            grid.nx = int(message.ni);
            grid.ny = int(message.rowCount);
            grid.values = field.data();
            marlix::contourBuild(grid, 0.0);
        }
    }
    return 0;
}
