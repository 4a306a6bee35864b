/*
 * Opens a raster chart from a file or a memory block and unpacks its image row by row. Opening
 * checks the signature, collects the text header up to the 0x1A byte, turns its records into
 * fields, and fills what is absent from a .geo file, derived palettes and fitted polynomials. It
 * ends with the stream just before the first row, so rows can then be read one after another with
 * no seeking. A refusal gives null and a reason, and destroying the half-built info closes the
 * file.
 */
#include "charts/bsb/RasterChartInfo.h"

#include "charts/iso8211/StringList.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

namespace marlix {

namespace {

constexpr std::size_t kProbeLength = 2000;
// The four byte comparison at this offset ends at byte 1998, inside the 2000 byte probe.
constexpr std::size_t kLastSignatureOffset = 1995;
constexpr std::size_t kGeoLineLength = 1023;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Doubles from a file may exceed a float's range; such a value becomes the largest float.
float toFloat(double v)
{
    if (v > double(FLT_MAX))
        return FLT_MAX;
    if (v < -double(FLT_MAX))
        return -FLT_MAX;
    return float(v);
}

// Clamps instead of wrapping: 3,000,000,000 becomes 2,147,483,647, not a negative number.
std::int32_t toInt32(long long v)
{
    return std::int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

std::string cutText(const char* text)
{
    std::string s(text ? text : "");
    if (s.size() > RasterChartInfo::kMaxTextLength)
        s.resize(RasterChartInfo::kMaxTextLength);
    return s;
}

// The number prefix of `text` (see rasterChartLeadingDouble); `end` gets where it stopped.
bool leadingDouble(const char* text, double& out, const char** end)
{
    const char* p = text;
    while (*p && isSpace(*p))
        ++p;
    const char* start = p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const char* digits = p;
    bool any = false;
    while (isDigit(*p)) {
        ++p;
        any = true;
    }
    if (*p == '.') {
        ++p;
        while (isDigit(*p)) {
            ++p;
            any = true;
        }
    }
    if (!any) {
        if (end)
            *end = start;
        return false;
    }
    if (*p == 'e' || *p == 'E') {
        // The exponent counts only when a digit follows: "12e5" is taken whole, while "12east"
        // stops after 12 and leaves `end` at the "e".
        const char* q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        if (isDigit(*q)) {
            while (isDigit(*q))
                ++q;
            p = q;
        }
    }
    double v = 0.0;
    const auto r = std::from_chars(digits, p, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large: the largest double; too small: zero.
        double mantissa = 0.0;
        const char* e = digits;
        while (e < p && *e != 'e' && *e != 'E')
            ++e;
        std::from_chars(digits, e, mantissa);
        const bool big = e < p && e[1] != '-';
        v = big && mantissa != 0.0 ? DBL_MAX : 0.0;
    } else if (r.ec != std::errc()) {
        if (end)
            *end = start;
        return false;
    }
    out = negative ? -v : v;
    if (end)
        *end = p;
    return true;
}

// Reads a stored double field, leaving `value` unchanged when the field is no number.
void assignDouble(const char* field, double& value)
{
    double v;
    if (rasterChartLeadingDouble(field, v))
        value = v;
}

double numberOr0(const char* field)
{
    double v = 0.0;
    rasterChartLeadingDouble(field, v);
    return v;
}

long long integerOr0(const char* field)
{
    long long v = 0;
    rasterChartLeadingInteger(field, v);
    return v;
}

// Index of the value after `key` (the first field equal to it, ignoring case), -1 when the
// key is absent or has fewer than `values` fields after it.
int valueIndex(char** fields, int count, const char* key, int values = 1)
{
    const int i = stringListFind(fields, key);
    if (i < 0 || i + values >= count)
        return -1;
    return i + 1;
}

std::string keyText(char** fields, int count, const char* key)
{
    const int i = valueIndex(fields, count, key);
    return i < 0 ? std::string() : cutText(fields[i]);
}

// Sets one colour from the four fields index, red, green, blue; the caller has checked that they
// exist. An index outside 0 .. kMaxPaletteIndex is ignored, which also bounds the memory a damaged
// record can ask for.
void setPaletteEntry(RasterPalette& palette, char** f)
{
    const long long index = integerOr0(f[0]);
    if (index < 0 || index > RasterChartInfo::kMaxPaletteIndex)
        return;
    const std::uint32_t i = std::uint32_t(index);
    // Both tests are needed: index 0 is never above highestIndex, so a palette whose first record
    // is number 0 grows only through the first. Entries skipped over stay black: a first record
    // with index 3 makes four entries, 0 to 2 black.
    if (!palette.present() || i > palette.highestIndex) {
        palette.entries.resize(std::size_t(i) + 1, {0, 0, 0});
        palette.highestIndex = i;
    }
    // Only the low eight bits are kept, so 300 is stored as 44 and -1 as 255.
    for (int c = 0; c < 3; ++c)
        palette.entries[i][c] = std::uint8_t(std::uint64_t(integerOr0(f[c + 1])) & 0xFF);
}

// Record number n (1-based) as a table slot; -1 when out of range.
long long recordSlot(const char* field)
{
    const long long n = integerOr0(field);
    if (n < 1 || n > RasterChartInfo::kMaxRecordNumber)
        return -1;
    return n - 1;
}

// Applies one joined header line to `info`. False, which makes the whole file be refused, comes
// only from a BSB/ or NOS/ record without its required fields. Unknown kinds, records with too few
// fields and lines without a slash as fourth character are passed over.
bool applyRecord(RasterChartInfo& info, const std::string& line)
{
    if (line.size() < 4 || line[3] != '/')
        return true;
    char kind[5] = {};
    for (int i = 0; i < 4; ++i)
        kind[i] = char(std::toupper(static_cast<unsigned char>(line[i])));
    // Splitting at commas and equal signs alike puts each key and its values in neighbouring
    // fields, which is what valueIndex counts on.
    StringListPtr list(stringListSplit(line.c_str() + 4, ",=", false, false));
    if (!list)
        throw std::bad_alloc();
    char** f = list.get();
    const int n = stringListCount(f);

    if (std::strcmp(kind, "BSB/") == 0) {
        const int na = valueIndex(f, n, "NA");
        const int ra = valueIndex(f, n, "RA", 2);
        const int nu = valueIndex(f, n, "NU");
        if (na < 0 || ra < 0 || nu < 0)
            return false;
        info.name = cutText(f[na]);
        info.width = std::uint32_t(std::clamp<long long>(integerOr0(f[ra]), 0, UINT32_MAX));
        info.height = std::uint32_t(std::clamp<long long>(integerOr0(f[ra + 1]), 0, UINT32_MAX));
        info.number = cutText(f[nu]);
    } else if (std::strcmp(kind, "NOS/") == 0) {
        const int ra = valueIndex(f, n, "RA", 4);
        if (ra < 0)
            return false;
        // The size is in the third and fourth value after RA here, where a BSB/ record has it in
        // the first and second.
        info.width = std::uint32_t(std::clamp<long long>(integerOr0(f[ra + 2]), 0, UINT32_MAX));
        info.height = std::uint32_t(std::clamp<long long>(integerOr0(f[ra + 3]), 0, UINT32_MAX));
    } else if (std::strcmp(kind, "RGB/") == 0 && n >= 4) {
        setPaletteEntry(info.rgb, f);
    } else if (std::strcmp(kind, "DAY/") == 0 && n >= 4) {
        setPaletteEntry(info.day, f);
    } else if (std::strcmp(kind, "DSK/") == 0 && n >= 4) {
        setPaletteEntry(info.dsk, f);
    } else if (std::strcmp(kind, "NGT/") == 0 && n >= 4) {
        setPaletteEntry(info.ngt, f);
    } else if (std::strcmp(kind, "REF/") == 0 && n >= 5) {
        const long long slot = recordSlot(f[0]);
        if (slot < 0)
            return true;
        // Records may come in any order: the table only grows here, and a later record with the
        // same number overwrites the numeric fields of the earlier one.
        if (std::size_t(slot) >= info.referencePoints.size())
            info.referencePoints.resize(std::size_t(slot) + 1);
        RasterReferencePoint& p = info.referencePoints[std::size_t(slot)];
        // The record gives pixel x, pixel y, latitude, longitude; the "Point" lines of a .geo file
        // give the same four in reverse order.
        assignDouble(f[1], p.x);
        assignDouble(f[2], p.y);
        assignDouble(f[3], p.latitude);
        assignDouble(f[4], p.longitude);
    } else if (std::strcmp(kind, "PLY/") == 0 && n >= 3) {
        const long long slot = recordSlot(f[0]);
        if (slot < 0)
            return true;
        if (std::size_t(slot) >= info.outline.size())
            info.outline.resize(std::size_t(slot) + 1);
        info.outline[std::size_t(slot)] = {toFloat(numberOr0(f[1])), toFloat(numberOr0(f[2]))};
    } else if (std::strcmp(kind, "VER/") == 0 && n >= 1) {
        info.version = toFloat(numberOr0(f[0]));
    } else if (std::strcmp(kind, "KNP/") == 0) {
        int i = valueIndex(f, n, "SC");
        // A key missing from this record sets its field to 0 or empty text, so a second KNP/
        // record replaces the first as a whole and is not merged with it.
        info.scale = i < 0 ? 0 : toInt32(integerOr0(f[i]));
        i = valueIndex(f, n, "SK");
        info.skewAngle = i < 0 ? 0.0f : toFloat(numberOr0(f[i]));
        info.datum = keyText(f, n, "GD");
        info.projection = keyText(f, n, "PR");
        info.depthUnits = keyText(f, n, "UN");
        info.soundingDatum = keyText(f, n, "SD");
    } else if (std::strcmp(kind, "CED/") == 0) {
        info.editionDate = keyText(f, n, "ED");
    } else if (std::strcmp(kind, "NTM/") == 0) {
        info.noticeDate = keyText(f, n, "ND");
    } else if (std::strcmp(kind, "DTM/") == 0 && n >= 2) {
        // The record holds seconds of arc and the fields degrees: 18 becomes 0.005.
        info.latitudeShift = toFloat(numberOr0(f[0]) / 3600.0);
        info.longitudeShift = toFloat(numberOr0(f[1]) / 3600.0);
    } else if ((std::strcmp(kind, "WPX/") == 0 || std::strcmp(kind, "WPY/") == 0 || std::strcmp(kind, "PWX/") == 0
                || std::strcmp(kind, "PWY/") == 0)
               && n >= 4 && n <= 13) {
        // Gives 0 to 3 for WPX, WPY, PWX and PWY, the same numbering that
        // rasterChartFitPolynomials uses when it turns an index into a RasterPolynomialKind.
        const int which = kind[0] == 'W' ? (kind[2] == 'X' ? 0 : 1) : (kind[2] == 'X' ? 2 : 3);
        RasterPolynomial& poly = info.polynomials[which];
        poly.order = std::uint32_t(std::clamp<long long>(integerOr0(f[0]), 0, UINT32_MAX));
        for (int k = 1; k < n; ++k)
            poly.coefficients[k - 1] = numberOr0(f[k]);
    } else if (std::strcmp(kind, "CPH/") == 0 && n >= 1) {
        info.phaseShift = toFloat(numberOr0(f[0]));
    }
    return true;
}

// The value of a ".geo" line: after the first '=', cut at the line end.
std::string geoValue(const std::string& line)
{
    const std::size_t eq = line.find('=');
    std::string v = line.substr(eq + 1);
    const std::size_t cut = v.find_first_of("\r\n");
    if (cut != std::string::npos)
        v.resize(cut);
    return v;
}

bool startsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Reads up to `count` numbers separated by white space from `text`; answers how many.
int readNumbers(const std::string& text, double* out, int count)
{
    const char* p = text.c_str();
    int done = 0;
    while (done < count) {
        const char* end = p;
        if (!leadingDouble(p, out[done], &end))
            break;
        p = end;
        ++done;
    }
    return done;
}

std::unique_ptr<RasterChartInfo> openStream(std::FILE* file, const char* path, std::string* why)
{
    const auto refuse = [why](const char* reason) -> std::unique_ptr<RasterChartInfo> {
        if (why)
            *why = reason;
        return nullptr;
    };
    // The reason is taken from errno, so nothing may run between the opening call in the argument
    // list and this test that could change it.
    if (!file)
        return refuse(std::strerror(errno));
    std::unique_ptr<RasterChartInfo> info;
    try {
        info = std::make_unique<RasterChartInfo>(file);
    } catch (const std::bad_alloc&) {
        // Here no stream owns the file yet, so it is closed by hand. From the next step on the
        // stream inside `info` owns it, and each refusal closes it as `info` goes out of scope.
        std::fclose(file);
        return refuse("out of memory");
    }
    try {
        BufferedByteStream& s = info->stream;

        std::uint8_t probe[kProbeLength];
        if (s.read(probe, kProbeLength) < kProbeLength)
            return refuse("too short for a raster chart");
        bool signature = false;
        for (std::size_t i = 0; i <= kLastSignatureOffset && !signature; ++i)
            signature = std::memcmp(probe + i, "BSB/", 4) == 0 || std::memcmp(probe + i, "NOS/", 4) == 0;
        if (!signature)
            return refuse("no BSB/ or NOS/ header: not a raster chart");
        // The probe has consumed 2000 bytes, which may already reach into the image, so the header
        // is collected from the first byte again.
        if (!s.rewind())
            return refuse("the file cannot be read from its start");

        std::string header;
        header.reserve(16384);
        for (;;) {
            const int c = s.next();
            if (c < 0)
                break;
            if (header.size() >= RasterChartInfo::kMaxHeaderLength)
                return refuse("its header text does not end");
            header.push_back(char(c));
            // The end mark is stored too: rasterChartParseHeader stops at it. A file that ends
            // without one leaves the loop as well, but is refused at the latest when the bytes
            // before the image are checked.
            if (c == 0x1A)
                break;
        }
        info->headerLength = std::uint32_t(header.size());
        if (!rasterChartParseHeader(*info, header.data(), header.size()))
            return refuse("its BSB/ or NOS/ record lacks the size or name");

        // A chart opened from memory has a null path and so gets no .geo file; it must carry
        // everything in its own header.
        if (path && (std::strstr(path, ".NOS") || std::strstr(path, ".nos"))) {
            if (!rasterChartReadGeoFile(*info, path))
                return refuse("its .geo file is missing or incomplete");
        }

        if (info->width == 0 || info->height == 0 || !info->rgb.present() || info->rgb.highestIndex == 0
            || info->version == 0.0f)
            return refuse("its header lacks the image size, the palette or the version");
        // Rows are counted in 16 bits, and the decoded image must fit one 32-bit buffer.
        if (info->width > RasterChartInfo::kMaxWidth
            || std::uint64_t(info->width) * info->height > std::uint64_t(UINT32_MAX))
            return refuse("its declared image size is out of range");
        // The product is formed in 64 bits because 32 would wrap: 40,000 x 110,000 = 4,400,000,000
        // would become 105,032,704 and pass as a small image.
        if (std::uint64_t(info->width) * info->height > RasterChartInfo::kMaxImageBytes)
            return refuse("its declared image is larger than the 512 MiB a raster chart may take");

        // For these chart numbers rasterChartReadRow consumes one more byte after each row;
        // without that each following row would start one byte early.
        info->extraByte = info->number == "M014A" || info->number == "M0015";
        rasterChartDerivePalette(*info);

        bool anyMissing = false;
        // An order of 0 marks a polynomial the header did not supply. If one of the four is
        // missing, all four are fitted again, so forward and backward conversions come from the
        // same reference points.
        for (const RasterPolynomial& p : info->polynomials)
            anyMissing = anyMissing || p.order == 0;
        if (anyMissing && !info->referencePoints.empty() && !rasterChartFitPolynomials(*info))
            return refuse("its reference points give no georeference");

        // Two endings are accepted after the header's 0x1A: a 0x00 at once, or two bytes of which
        // the first is not 0x00, then a second 0x1A and 0x00. The end of the file reads as -1 and
        // fails the comparison.
        int depth = s.next();
        if (depth != 0x00) {
            s.next();
            if (s.next() != 0x1A || s.next() != 0x00)
                return refuse("its header does not end where the image begins");
        }
        depth = s.next();
        if (depth < 1 || depth > 7)
            return refuse("its colour depth is missing or out of range");
        // Each row takes at least its row number and the byte that ends it (the last row's end
        // may be the end of the file): fewer bytes than that cannot hold the rows it declares,
        // however well they were compressed. Refused before its image is made.
        const long long left = s.remaining();
        if (left >= 0 && left < 2 * static_cast<long long>(info->height) - 1)
            return refuse("it declares more rows than its file can hold");
        info->depth = std::uint8_t(depth);
        // Bit 7 of a run's first byte is the continuation flag and the other seven are split
        // between colour and run length. With depth 4 the shift is 3, colourMask 0x78 and runMask
        // 0x07. With depth 7 no length bits are left in the first byte, so longer runs need
        // further bytes.
        info->shift = std::uint16_t(7 - depth);
        info->colourMask = std::uint8_t(((1u << depth) - 1u) << (7 - depth));
        info->runMask = std::uint8_t((1u << (7 - depth)) - 1u);
        return info;
    } catch (const std::bad_alloc&) {
        return refuse("out of memory");
    }
}

} // namespace

bool rasterChartLeadingInteger(const char* text, long long& out)
{
    if (!text)
        return false;
    const char* p = text;
    while (*p && isSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!isDigit(*p))
        return false;
    long long v = 0;
    for (; isDigit(*p); ++p) {
        const int d = *p - '0';
        // Tests before multiplying, as signed overflow is undefined. Once at LLONG_MAX the value
        // stays there however many digits follow, and a negative number ends at -LLONG_MAX.
        v = v > (LLONG_MAX - d) / 10 ? LLONG_MAX : v * 10 + d;
    }
    out = negative ? -v : v;
    return true;
}

bool rasterChartLeadingDouble(const char* text, double& out)
{
    return text && leadingDouble(text, out, nullptr);
}

// Joins continuation lines and passes each finished record to applyRecord. A record is applied
// only when the next line break shows that it is not continued, so text after the last break is
// dropped.
bool rasterChartParseHeader(RasterChartInfo& info, const char* text, std::size_t length)
{
    std::string line;
    line.reserve(RasterChartInfo::kLineBufferSize);
    std::size_t i = 0;
    while (i < length) {
        const char c = text[i];
        if (c == 0x1A)
            return true;  // the line being collected is dropped
        if (c == '\r' || c == '\n') {
            ++i;
            // Two line-end characters in a row count as one break, which covers CR LF and LF CR.
            if (i < length && (text[i] == '\r' || text[i] == '\n'))
                ++i;
            if (i < length && text[i] == ' ') {
                while (i < length && text[i] == ' ')
                    ++i;
                // The comma stands in for the break, so "KNP/SC=20000" followed by an indented
                // "GD=NAD83" becomes "KNP/SC=20000,GD=NAD83" and splits like a single line.
                if (line.size() + 1 < RasterChartInfo::kLineBufferSize)
                    line.push_back(',');
                continue;
            }
            if (!applyRecord(info, line))
                return false;
            line.clear();
            continue;
        }
        // Text beyond the line buffer's size less one is dropped while reading goes on, so an
        // overlong record is cut and the next one still starts at its own line.
        if (line.size() + 1 < RasterChartInfo::kLineBufferSize)
            line.push_back(c);
        ++i;
    }
    return true;
}

// Adds to what the header already gave. A .geo file that cannot be opened is no failure in itself;
// the count of points and vertices at the end decides, whichever source they came from.
bool rasterChartReadGeoFile(RasterChartInfo& info, const std::string& chartPath)
{
    const std::size_t dot = chartPath.rfind('.');
    const std::string geoPath = (dot == std::string::npos ? chartPath : chartPath.substr(0, dot)) + ".geo";
    if (std::FILE* geo = std::fopen(geoPath.c_str(), "rb")) {
        std::string line;
        bool more = true;
        while (more) {
            line.clear();
            int c;
            while ((c = std::getc(geo)) != EOF && c != '\n') {
                // The rest of an overlong line is still consumed, so that it is not taken for a
                // line of its own.
                if (line.size() < kGeoLineLength)
                    line.push_back(char(c));
            }
            // Noted before the line is examined, so a last line without a line break is still used
            // and the loop ends after it.
            more = c != EOF;
            if (line.find('=') == std::string::npos)
                continue;
            const std::string value = geoValue(line);
            double v[4] = {};
            if (startsWith(line, "Name")) {
                info.name = cutText(value.c_str());
            } else if (startsWith(line, "Skew Angle")) {
                info.skewAngle = toFloat(numberOr0(value.c_str()));
            } else if (startsWith(line, "Scale")) {
                info.scale = toInt32(integerOr0(value.c_str()));
            } else if (startsWith(line, "Vertex")) {
                // The number follows the word directly or after spaces, and reading it stops at
                // the '='.
                const long long slot = recordSlot(line.c_str() + 6);
                if (slot < 0)
                    continue;
                info.outline.resize(std::size_t(slot) + 1);
                readNumbers(value, v, 2);
                info.outline[std::size_t(slot)] = {toFloat(v[0]), toFloat(v[1])};
            } else if (startsWith(line, "Point")) {
                const long long slot = recordSlot(line.c_str() + 5);
                if (slot < 0)
                    continue;
                info.referencePoints.resize(std::size_t(slot) + 1);
                readNumbers(value, v, 4);
                RasterReferencePoint& p = info.referencePoints[std::size_t(slot)];
                p.longitude = v[0];
                p.latitude = v[1];
                p.y = v[2];
                p.x = v[3];
            } else if (startsWith(line, "Last Update")) {
                info.editionDate = cutText(value.c_str());
            } else if (startsWith(line, "Source Edition")) {
                info.version = toFloat(numberOr0(value.c_str()));
                // openStream refuses a chart of version 0, so an edition that is 0 or no number is
                // stored as 1.
                if (info.version == 0.0f)
                    info.version = 1.0f;
            } else if (startsWith(line, "Datum")) {
                info.datum = cutText(value.c_str());
            } else if (startsWith(line, "Projection")) {
                info.projection = cutText(value.c_str());
            } else if (startsWith(line, "Depth Units")) {
                info.depthUnits = cutText(value.c_str());
            } else if (startsWith(line, "Sounding Datum")) {
                info.soundingDatum = cutText(value.c_str());
            } else if (startsWith(line, "Latitude Offset")) {
                info.latitudeShift = -toFloat(numberOr0(value.c_str()));
            } else if (startsWith(line, "Longitude Offset")) {
                info.longitudeShift = -toFloat(numberOr0(value.c_str()));
            } else if (startsWith(line, "UL Longitude")) {
                info.ulLongitude = toFloat(numberOr0(value.c_str()));
            } else if (startsWith(line, "LR Longitude")) {
                info.lrLongitude = toFloat(numberOr0(value.c_str()));
            }
        }
        std::fclose(geo);
    }
    return info.referencePoints.size() >= 2 && info.outline.size() >= 4;
}

// Fills each palette the file lacks from the RGB one: DAY unchanged, DSK halved, NGT quartered,
// rounded down. A component of 255 becomes 255, 127 and 63. RGB must be complete by then, so
// openStream calls this after its header checks.
void rasterChartDerivePalette(RasterChartInfo& info)
{
    RasterPalette* targets[3] = {&info.day, &info.dsk, &info.ngt};
    const unsigned divisors[3] = {1, 2, 4};
    for (int t = 0; t < 3; ++t) {
        if (targets[t]->present())
            continue;
        RasterPalette derived;
        derived.highestIndex = info.rgb.highestIndex;
        derived.derived = true;
        derived.entries = info.rgb.entries;
        for (auto& e : derived.entries)
            for (auto& c : e)
                c = std::uint8_t(c / divisors[t]);
        *targets[t] = std::move(derived);
    }
}

bool rasterChartFitPolynomials(RasterChartInfo& info)
{
    // A left edge with a greater longitude than the right one means the chart crosses the 180
    // degree meridian: from 170 to -170 the shift becomes 170. Otherwise a shift from a CPH/
    // record stays. It must be set before the fits, which take it as an argument.
    if (info.ulLongitude > info.lrLongitude)
        info.phaseShift = std::fabs(info.ulLongitude);
    // Fewer than nine points get a first order fit, nine or more a second order one.
    const std::uint32_t order = info.referencePoints.size() < 9 ? 1 : 2;
    const RasterReferencePoint* points = info.referencePoints.data();
    const std::size_t count = info.referencePoints.size();
    for (int k = 0; k < 4; ++k) {
        RasterPolynomial& p = info.polynomials[k];
        p.order = rasterChartFitPolynomial(points, count, p, RasterPolynomialKind(k), order, info.phaseShift);
        if (p.order == 0)
            return false;
    }
    return true;
}

std::unique_ptr<RasterChartInfo> rasterChartOpen(const char* path, std::string* why)
{
    if (!path)
        return nullptr;
    return openStream(std::fopen(path, "rb"), path, why);
}

std::unique_ptr<RasterChartInfo> rasterChartOpenMemory(const void* data, std::size_t size, std::string* why)
{
    // The minimum length also keeps a size of 0 away from fmemopen.
    if (!data || size < kProbeLength) {
        if (why)
            *why = "too short for a raster chart";
        return nullptr;
    }
    // The stream reads straight from the caller's memory, which must therefore outlive the
    // returned info. The const_cast is only for fmemopen's signature: a stream opened with "rb"
    // does not write.
    return openStream(fmemopen(const_cast<void*>(data), size, "rb"), nullptr, why);
}

// Unpacks the next row of the stream into `buffer`, which must hold `width` bytes. The row
// argument is not used: rows come in file order, one per call. False means a null argument or no
// byte left for a row number; a row cut short later still answers true, with its missing pixels 0.
bool rasterChartReadRow(RasterChartInfo* info, std::uint32_t /*row*/, std::uint8_t* buffer)
{
    if (!info || !buffer)
        return false;
    BufferedByteStream& s = info->stream;
    // The row number: 7-bit groups while bit 7 is set. A file that ends before it has no row.
    int c = s.next();
    if (c < 0)
        return false;
    while (c & 0x80) {
        c = s.next();
        // The break is needed because -1 has bit 7 set and would keep this loop running for ever
        // at the end of the file.
        if (c < 0)
            break;
    }

    const unsigned width = info->width & 0xFFFFu;
    const unsigned colourMask = info->colourMask;
    const unsigned runMask = info->runMask;
    const unsigned shift = info->shift;
    unsigned pos = 0;
    for (;;) {
        const int b = s.next();
        if (b <= 0)
            break;  // 0x00 ends the row; the end of the file reads as 0x00
        // With depth 4 the byte 0x2B gives colour (0x2B & 0x78) >> 3 = 5 and length 0x2B & 0x07 =
        // 3, a run of 4 pixels, since the stored length is one less than the run.
        const std::uint8_t colour = std::uint8_t((unsigned(b) & colourMask) >> shift);
        unsigned length = unsigned(b) & runMask;
        int last = b;
        while (last & 0x80) {
            last = s.next();
            // Turning the end of the file into 0 clears the continuation bit, which ends the loop.
            if (last < 0)
                last = 0;
            // Each further byte adds seven low bits: a length of 1 followed by 0x05 gives 1 * 128
            // + 5 = 133, a run of 134 pixels.
            length = (length * 128u + (unsigned(last) & 0x7Fu)) & 0xFFFFu;
        }
        unsigned run = (length + 1u) & 0xFFFFu;
        // A run longer than the rest of the row is cut, so a damaged file cannot write past the
        // buffer. As pos never exceeds width, the subtraction does not wrap.
        if (run > width - pos)
            run = width - pos;
        std::memset(buffer + pos, colour, run);
        pos += run;
    }
    if (pos + 1 == width) {
        buffer[pos] = 0;
        s.next();
    } else if (pos < width) {
        std::memset(buffer + pos, 0, width - pos);
    }
    if (info->extraByte)
        s.next();
    return true;
}

void rasterChartClose(std::unique_ptr<RasterChartInfo>& info)
{
    info.reset();
}

} // namespace marlix
