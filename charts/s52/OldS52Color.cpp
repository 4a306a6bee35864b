/*
 * Reads a text description of a display and uses it to turn CIE x, y and luminance into an RGB
 * colour. The constructor parses the file into primaries and readings, then derives the matrix and
 * its inverse, in that order because the matrices need the primaries. colorFromCIE multiplies by
 * the inverse to get one luminance per primary and looks each up in the readings. A failure while
 * loading raises no error: it leaves members empty, and isCalibrated() then keeps colorFromCIE
 * from giving a colour.
 */
#include "charts/s52/OldS52Color.h"

#include "charts/s52/S52Text.h"
#include "platform/Bundle.h"

#include <QFile>

#include <algorithm>

#include <cmath>
#include <map>
#include <string>

namespace marlix {

namespace {

// A description is a few kilobytes.
constexpr qint64 kMaxDescriptionSize = 1 << 20;

using Section = std::map<std::string, std::string, std::less<>>;
using Sections = std::map<std::string, Section, std::less<>>;

// Sections by name, each key to its value. Line ends (CR LF, or a bare LF) are not part of
// values. A later section of a name that was seen already, and a later line of a key, are
// ignored, as the format has always been read.
Sections parseDescription(const QByteArray& bytes)
{
    Sections sections;
    Section* current = nullptr;
    const std::string_view text(bytes.constData(), size_t(bytes.size()));
    for (std::string_view line : S52Text::split(text, '\n')) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        if (!line.empty() && line.front() == '[') {
            // Cleared before the name is examined, so the keys under a malformed or repeated
            // header are dropped instead of being added to the section before it.
            current = nullptr;
            const size_t close = line.find(']');
            if (close == std::string_view::npos)
                continue;
            const std::string_view name = line.substr(1, close - 1);
            if (sections.find(name) == sections.end())
                current = &sections[std::string(name)];
            continue;
        }
        if (!current)
            continue;
        // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". Blanks are not
        // trimmed: "coord =xy" is stored under "coord " and a search for "coord" misses it.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        current->try_emplace(std::string(line.substr(0, equals)), line.substr(equals + 1));
    }
    return sections;
}

// Null stands for a missing section as well as a missing key. The pointer refers into sections and
// is valid only while that map lives.
const std::string* findValue(const Sections& sections, std::string_view section, std::string_view key)
{
    const auto s = sections.find(section);
    if (s == sections.end())
        return nullptr;
    const auto k = s->second.find(key);
    return k == s->second.end() ? nullptr : &k->second;
}

// A missing value counts as 0. For a y coordinate that makes normalMatrix divide by zero, and
// invert then refuses the matrix.
double number(const std::string* value)
{
    return value ? S52Text::doubleValue(*value) : 0.0;
}

bool isFinite(const OldS52Color::tagAMATRIX& a)
{
    for (const auto& row : a.m) {
        for (double v : row) {
            if (!std::isfinite(v))
                return false;
        }
    }
    return true;
}

} // namespace

std::unique_ptr<OldS52Color> OldS52Color::s52ColoQr()
{
    return std::make_unique<OldS52Color>(Bundle::pathForResource(QStringLiteral("CIE2RGB"),
                                                                 QStringLiteral("ini")));
}

OldS52Color::OldS52Color(const QString& path)
{
    readCIE2RGB(path);
    calculateMatrix();
}

void OldS52Color::readCIE2RGB(const QString& path)
{
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxDescriptionSize)
        return;
    const Sections sections = parseDescription(file.readAll());

    // The primaries.
    const std::string* coord = findValue(sections, "general", "coord");
    const std::string* xr = findValue(sections, "gamma", "xr");
    if (!coord || !xr)
        return;
    tagPH ph;
    ph.xr = number(xr);
    ph.yr = number(findValue(sections, "gamma", "yr"));
    ph.xg = number(findValue(sections, "gamma", "xg"));
    ph.yg = number(findValue(sections, "gamma", "yg"));
    ph.xb = number(findValue(sections, "gamma", "xb"));
    ph.yb = number(findValue(sections, "gamma", "yb"));
    if (*coord == "uv") {
        // CIE 1976 u', v' to CIE 1931 x, y.
        auto toXy = [](double& u, double& v) {
            // The sRGB red, u' = 0.4507 and v' = 0.5229, gives d = 6.338, so x = 4.056 / 6.338 =
            // 0.640 and y = 2.092 / 6.338 = 0.330.
            const double d = 6 * u - 16 * v + 12;
            const double x = 9 * u / d;
            const double y = 4 * v / d;
            u = x;
            v = y;
        };
        toXy(ph.xr, ph.yr);
        toXy(ph.xg, ph.yg);
        toXy(ph.xb, ph.yb);
    }
    // Stored before the readings are looked at, so a description with a bad table can still yield
    // matrices, though isCalibrated() stays false.
    ph_ = ph;

    // The readings.
    const std::string* count = findValue(sections, "general", "count");
    if (!count)
        return;
    count_readings_ = S52Text::intValue(*count);
    if (count_readings_ <= 0)
        return;
    const std::string* unit = findValue(sections, "general", "luminance");
    const double factor = unit && *unit == "fl" ? 3.42 : 1.0;
    // The stated count is capped at 256, so a huge number in the file cannot drive the allocation.
    const size_t room = size_t(std::min(count_readings_, int32_t(maxReadings)));
    std::vector<tagLUMTABLE> readings;
    readings.reserve(room);
    // Walking the levels upwards sorts the readings whatever their order in the file, which
    // driveLevel relies on. Levels may be sparse; one without a red value is passed over.
    for (int level = 0; level < maxReadings && readings.size() < room; ++level) {
        const std::string key = std::to_string(level);
        const std::string* red = findValue(sections, "red luminance", key);
        if (!red)
            continue;
        const std::string* green = findValue(sections, "green luminance", key);
        const std::string* blue = findValue(sections, "blue luminance", key);
        if (!green || !blue)
            return; // a level without all three readings spoils the table
        readings.push_back({level, number(red) * factor, number(green) * factor,
                            number(blue) * factor});
    }
    // Assigned only here, so an early return above leaves lt_ empty, not half filled.
    lt_ = std::move(readings);
}

// Each column is the XYZ of one primary scaled to Y = 1: red at (0.64, 0.33) gives 1.939, 1 and
// 0.091.
OldS52Color::tagAMATRIX OldS52Color::normalMatrix(const tagPH& p)
{
    tagAMATRIX a;
    a.m[0][0] = p.xr / p.yr;
    a.m[0][1] = p.xg / p.yg;
    a.m[0][2] = p.xb / p.yb;
    a.m[1][0] = 1;
    a.m[1][1] = 1;
    a.m[1][2] = 1;
    a.m[2][0] = (1 - p.xr - p.yr) / p.yr;
    a.m[2][1] = (1 - p.xg - p.yg) / p.yg;
    a.m[2][2] = (1 - p.xb - p.yb) / p.yb;
    return a;
}

std::optional<OldS52Color::tagAMATRIX> OldS52Color::invert(const tagAMATRIX& a)
{
    if (!isFinite(a))
        return std::nullopt;
    const auto& m = a.m;
    tagAMATRIX c; // cofactors, transposed (the adjugate)
    c.m[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    c.m[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    c.m[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    c.m[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    c.m[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    c.m[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    c.m[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    c.m[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    c.m[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const double det = m[0][0] * c.m[0][0] + m[0][1] * c.m[1][0] + m[0][2] * c.m[2][0];
    if (det == 0 || !std::isfinite(det))
        return std::nullopt;
    for (auto& row : c.m) {
        for (double& v : row)
            v /= det;
    }
    // Dividing by a tiny determinant can still overflow, so the result is tested too.
    if (!isFinite(c))
        return std::nullopt;
    return c;
}

void OldS52Color::calculateMatrix()
{
    if (!ph_)
        return;
    a_normal_ = normalMatrix(*ph_);
    // Primaries with y = 0, or on one line, give no inverse: every colour then has none.
    a_inv_ = invert(*a_normal_);
}

std::optional<std::array<double, 3>> OldS52Color::primaryLuminances(double x, double y, double L) const
{
    if (!a_inv_ || y == 0)
        return std::nullopt;
    // For x = 0.3127, y = 0.3290 and L = 80 this is about (76.04, 80, 87.12).
    const double xyz[3] = {x / y * L, L, (1 - x - y) / y * L};
    std::array<double, 3> rgb{};
    for (int row = 0; row < 3; ++row) {
        rgb[row] = a_inv_->m[row][0] * xyz[0] + a_inv_->m[row][1] * xyz[1] + a_inv_->m[row][2] * xyz[2];
        if (!std::isfinite(rgb[row]))
            return std::nullopt;
    }
    return rgb;
}

int OldS52Color::driveLevel(int primary, double value) const
{
    if (lt_.empty() || !std::isfinite(value))
        return 0;
    auto lum = [primary](const tagLUMTABLE& r) {
        return primary == 0 ? r.red : primary == 1 ? r.green : r.blue;
    };
    // Levels are worked out in double and cut to an integer within -1..256 first, so a wild
    // value cannot overflow the conversion.
    auto cut = [](double level) { return int(std::clamp(level, -1.0, 256.0)); };
    const double lum0 = lum(lt_[0]);
    // Kept when value lies above the last reading or no neighbouring pair encloses it.
    int level = 255;
    if (value <= lum0) {
        // Below the first reading the curve is a straight line from zero: with level 10 measured
        // at 2 cd/m², a value of 1 gives 5.5, cut to 5. A zero lum0 is caught first because it is
        // the divisor.
        level = (lum0 == 0 || value == 0) ? 0 : cut(value / lum0 * lt_[0].level + 0.5);
    } else {
        // Only the readings actually stored are searched.
        for (size_t i = 0; i + 1 < lt_.size(); ++i) {
            const double low = lum(lt_[i]);
            const double high = lum(lt_[i + 1]);
            if (low <= value && value <= high) {
                // The search meets a flat stretch (low == high) only at its first reading; the test
                // keeps the division safe all the same.
                level = high == low ? lt_[i].level
                                    : cut(lt_[i].level
                                          + (value - low) / (high - low) * (lt_[i + 1].level - lt_[i].level)
                                          + 0.5);
                break;
            }
        }
    }
    return std::clamp(level, 0, 255);
}

QColor OldS52Color::colorFromCIE(float x, float y, float luminance) const
{
    // Without this test a converter that has matrices but no readings would return black, since
    // driveLevel gives 0 on an empty table.
    if (!isCalibrated())
        return QColor();
    const auto rgb = primaryLuminances(double(x), double(y), double(luminance));
    if (!rgb)
        return QColor();
    return QColor::fromRgb(driveLevel(0, (*rgb)[0]), driveLevel(1, (*rgb)[1]), driveLevel(2, (*rgb)[2]));
}

} // namespace marlix
