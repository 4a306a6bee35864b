/*
 * Turns one decoded message into text appended to `out`, going from the message's place in the
 * input through its product definition, grid and packing to its points. The block stops at the
 * first stage the decoder did not fill, so a refused message still shows the sections that were
 * read. The fields are printed as decoded, while the validity time and the point positions are
 * worked out here through the decoder's helpers. The message is only read, but the next read
 * resets the record, so it must be dumped before that.
 */
#include "weather/Grib1Dump.h"

#include "weather/Grib1Decoder.h"
#include "platform/Format.h"

#include <cfloat>
#include <cmath>

namespace marlix {

namespace {

void line(std::string& out, const char* key, long long value)
{
    out += format("%s %lld\n", key, value);
}

void degrees(std::string& out, const char* key, double value)
{
    out += format("%s %.6f\n", key, value);
}

// Gives eight date digits, a blank and four time digits, e.g. "20240131 0600"; the caller cuts it
// at fixed positions, so the layout must not change.
std::string dateText(long long seconds)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    grib1CivilTime(seconds, y, mo, d, h, mi);
    return format("%04d%02d%02d %02d%02d", y, mo, d, h, mi);
}

} // namespace

void grib1DumpMessage(std::string& out, const Grib1Message& m, unsigned index, bool withPoints)
{
    out += format("message %u offset %zu length %u\n", index, m.offset, unsigned(m.totalLength));
    if (m.error.empty())
        out += "status ok\n";
    else
        out += "status refused " + m.error + "\n";
    line(out, "edition", m.edition);
    if (m.edition != 1 || m.pdsLength == 0)
        return;  // nothing of the message was read

    line(out, "centre", m.centre);
    line(out, "subCentre", m.subCentre);
    line(out, "table2Version", m.tableVersion);
    line(out, "generatingProcessIdentifier", m.process);
    line(out, "gridDefinition", m.gridIdentification);
    line(out, "indicatorOfParameter", m.parameter);
    line(out, "indicatorOfTypeOfLevel", m.levelType);
    line(out, "level", m.levelValue);
    out += format("dataDate %04d%02u%02u\n", m.year, unsigned(m.month), unsigned(m.day));
    out += format("dataTime %02u%02u\n", unsigned(m.hour), unsigned(m.minute));
    line(out, "indicatorOfUnitOfTimeRange", m.timeUnit);
    line(out, "P1", m.p1);
    line(out, "P2", m.p2);
    line(out, "timeRangeIndicator", m.timeRange);
    long long reference = 0;
    long long offset = 0;
    // The sum carries over days and months: 2024-01-31 18:00 with P1 12 in hours adds 43200
    // seconds and prints 20240201 and 0600. If either step fails, both lines print a dash.
    if (grib1ReferenceTime(m, reference) && grib1ForecastOffset(m, offset)) {
        const std::string valid = dateText(reference + offset);
        out += "validityDate " + valid.substr(0, 8) + "\n";
        out += "validityTime " + valid.substr(9) + "\n";
    } else {
        out += "validityDate -\nvalidityTime -\n";
    }
    line(out, "decimalScaleFactor", m.decimalScale);
    line(out, "bitmapPresent", m.hasBitmap ? 1 : 0);
    if (!m.gridValid)
        return;

    line(out, "dataRepresentationType", m.dataRepresentation);
    line(out, "Ni", m.ni);
    line(out, "Nj", m.nj);
    degrees(out, "latitudeOfFirstGridPointInDegrees", m.la1);
    degrees(out, "longitudeOfFirstGridPointInDegrees", m.lo1);
    line(out, "resolutionAndComponentFlags", m.resolutionFlags);
    line(out, "scanningMode", m.scanningMode);
    // Types 3 and 5 store other quantities in the octets where the remaining types keep the last
    // corner, so only the fields that belong to the grid type are printed.
    if (m.dataRepresentation == 3 || m.dataRepresentation == 5) {
        degrees(out, "LoVInDegrees", m.lov);
        line(out, "DxInMetres", m.dx);
        line(out, "DyInMetres", m.dy);
        line(out, "projectionCentreFlag", m.projectionCentre);
    } else {
        degrees(out, "latitudeOfLastGridPointInDegrees", m.la2);
        degrees(out, "longitudeOfLastGridPointInDegrees", m.lo2);
        degrees(out, "iDirectionIncrementInUse", m.di);
        // Only type 0 has a j increment in degrees; for type 4 the same octets hold N.
        if (m.dataRepresentation == 0)
            degrees(out, "jDirectionIncrementInUse", m.dj);
        line(out, "incrementsDerived", m.incrementsDerived ? 1 : 0);
    }
    if (m.bdsLength == 0)
        return;
    line(out, "bitsPerValue", m.bitsPerValue);
    line(out, "binaryScaleFactor", m.binaryScale);
    // As packed (R), before the decimal scale.
    out += format("referenceValue %.10g\n", m.referenceValue * std::pow(10.0, m.decimalScale));
    // A message refused while unpacking ends here, with its packing parameters already printed.
    if (m.values.empty())
        return;

    out += format("values %zu missing %u\n", m.values.size(), unsigned(m.missingCount));
    if (!withPoints)
        return;
    for (std::size_t k = 0; k < m.values.size(); ++k) {
        double lat = 0.0;
        double lon = 0.0;
        const bool placed = grib1PointPosition(m, std::uint32_t(k), lat, lon);
        const std::string where = placed ? format("%.6f %.6f", lat, lon) : std::string("- -");
        // Exact comparison works because FLT_MAX converts to double without rounding, the same
        // value the bitmap step stores.
        if (m.values[k] == double(FLT_MAX))
            out += format("point %zu %s missing\n", k, where.c_str());
        else
            out += format("point %zu %s %.10g\n", k, where.c_str(), m.values[k]);
    }
}

} // namespace marlix
