/*
 * Turns the texts of a catalogue entry into checked values and derives the rest from them on
 * demand. Position, date and CRC setters clamp or refuse bad input, so the stored values stay in
 * range. The file name is not stored: key, base name, extension, title and cell type all come from
 * the path through key(). Objects sit in one full list; a second list holds the last filter's
 * result and takes up added or re-sorted objects only when the filter runs again.
 */
#include "charts/s57/S57CatalogRecord.h"

#include "charts/s57/S57Object.h"
#include "charts/s57/S57Strings.h"

#include <algorithm>
#include <array>

namespace marlix {

namespace {

float clamp(float value, float limit)
{
    // Negated so that NaN, for which the comparison is false, also ends at -limit. With a limit of
    // 89.9, 95 gives 89.9 and -95 gives -89.9.
    if (!(value >= -limit))
        return -limit;
    return std::min(value, limit);
}

bool digits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks neither sign nor overflow: the text must have passed digits() and be short. setIssueDate
// passes at most four characters, so "2024" goes 2, 20, 202, 2024.
int number(std::string_view text)
{
    int value = 0;
    for (const char c : text)
        value = value * 10 + (c - '0');
    return value;
}

} // namespace

S57CatalogRecord::S57CatalogRecord() : issueDate_(std::chrono::system_clock::now()) {}

S57CatalogRecord::~S57CatalogRecord() = default;

void S57CatalogRecord::setNorthLatitude(float degrees) { north_ = clamp(degrees, 89.9f); }
void S57CatalogRecord::setSouthLatitude(float degrees) { south_ = clamp(degrees, 89.9f); }
void S57CatalogRecord::setWestLongitude(float degrees) { west_ = clamp(degrees, 179.9f); }
void S57CatalogRecord::setEastLongitude(float degrees) { east_ = clamp(degrees, 179.9f); }

void S57CatalogRecord::setIssueDate(std::string_view text)
{
    if (text.size() < 8)
        return;
    const std::string_view year = text.substr(0, 4);
    const std::string_view month = text.substr(4, 2);
    const std::string_view day = text.substr(6, 2);
    if (!digits(year) || !digits(month) || !digits(day))
        return;
    const std::chrono::year_month_day date{std::chrono::year(number(year)),
                                           std::chrono::month(static_cast<unsigned>(number(month))),
                                           std::chrono::day(static_cast<unsigned>(number(day)))};
    // Digits alone still admit days such as "20230230"; this refuses them before sys_days would
    // turn them into a neighbouring date.
    if (!date.ok())
        return;
    // Compared in days, so the check itself cannot overflow.
    const std::chrono::days count = std::chrono::sys_days(date).time_since_epoch();
    // ceil and floor round inwards, so a day whose midnight lies outside the clock's range is
    // refused even when part of that day fits. The cast below relies on this to not overflow.
    if (count < std::chrono::ceil<std::chrono::days>(Date::min().time_since_epoch())
        || count > std::chrono::floor<std::chrono::days>(Date::max().time_since_epoch()))
        return;
    issueDate_ = Date(std::chrono::duration_cast<Date::duration>(count));
}

void S57CatalogRecord::setCrc(std::string_view text)
{
    // Cleared first, so each early return below leaves no CRC rather than the one set before.
    crc_.reset();
    // Up to eight digits: producers drop leading zeros (NOAA writes "2820DEB").
    if (text.empty() || text.size() > 8)
        return;
    std::uint32_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (digit < 0)
            return;
        // Eight digits of four bits fill the 32 exactly, so no shift loses a bit. "1A" gives 1,
        // then 16 | 10 = 26.
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    crc_ = value;
}

std::uint32_t S57CatalogRecord::crc32(const unsigned char* bytes, std::size_t size, std::uint32_t crc)
{
    // The reflected polynomial 0x04C11DB7, as zlib's crc32 and the catalogues compute it.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            // Each entry is the remainder of one byte value, worked out bit by bit: 128 shifts
            // down to 1 in seven steps, and the eighth makes it 0xEDB88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Inverted here and again on return, so the result of one call can be passed as `crc` to the
    // next, and zero bytes return `crc` unchanged.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

void S57CatalogRecord::setComment(std::string_view text)
{
    if (text.size() < 9)
        return;
    const std::size_t at = text.find("ISDT=");
    if (at == std::string_view::npos)
        return;
    // Fewer than 8 characters after "ISDT=" give a short text, which setIssueDate ignores; substr
    // cannot throw, as at + 5 is never past the end.
    setIssueDate(text.substr(at + 5, 8));
}

std::string S57CatalogRecord::missingFileReason(const std::string& key, bool update)
{
    // S57Chart::loadCell passes false and puts the same "updates stop before " in front itself, so
    // the wording has to stay equal in both places.
    return (update ? "updates stop before " : "") + key + ": the file is not there";
}

std::string S57CatalogRecord::key() const
{
    const std::size_t slash = path_.find_last_of('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

std::string S57CatalogRecord::baseName() const
{
    std::string name = key();
    const std::size_t dot = name.find_last_of('.');
    // Only the last point counts, and a leading one belongs to the name: "AB5X.000" gives "AB5X",
    // ".000" stays whole. extension() follows the same rule.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

std::string S57CatalogRecord::extension() const
{
    const std::string name = key();
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

std::string S57CatalogRecord::description() const
{
    if (description_.empty())
        return baseName();
    return description_ + " - " + baseName();
}

float S57CatalogRecord::area() const
{
    return NavMath::distanceFromPoint(northWest(), northEast()) * NavMath::distanceFromPoint(southWest(), southEast());
}

std::uint32_t S57CatalogRecord::cellType()
{
    // The path must be set before the first call: the cached type is not worked out again when the
    // path changes. "AB5X.000" gives 5, "AB7X.000" gives 6.
    if (cellType_ != kCellTypeUnknown)
        return cellType_;
    const std::string name = baseName();
    if (name.size() < 3) {
        cellType_ = 1;
    } else {
        const char c = name[2];
        if (c == '0')
            cellType_ = 1;
        else if (c >= '1' && c <= '5')
            cellType_ = static_cast<std::uint32_t>(c - '0');
        else
            cellType_ = 6;
    }
    return cellType_;
}

void S57CatalogRecord::addS57Object(std::shared_ptr<S57Object> object)
{
    // Null is dropped here because sorting and filtering dereference each entry unchecked.
    if (object)
        objects_.push_back(std::move(object));
}

void S57CatalogRecord::removeS57Object(const S57Object* object)
{
    const auto same = [object](const std::shared_ptr<S57Object>& each) { return each.get() == object; };
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(), same), objects_.end());
    // The filtered list shares ownership, so an object left in it would stay alive and listed.
    objectsWithName_.erase(std::remove_if(objectsWithName_.begin(), objectsWithName_.end(), same),
                           objectsWithName_.end());
}

void S57CatalogRecord::removeAllS57Objects()
{
    objects_.clear();
    objectsWithName_.clear();
}

void S57CatalogRecord::sortS57Objects()
{
    // Stable, so objects of equal name keep the order they were added in. The filtered list keeps
    // its old order until setObjectNameFilter refills it.
    std::stable_sort(objects_.begin(), objects_.end(), [](const auto& a, const auto& b) {
        return S57Strings::naturalCompare(a->name(), b->name()) < 0;
    });
}

void S57CatalogRecord::setObjectNameFilter(std::string_view filter)
{
    objectsWithName_.clear();
    for (const std::shared_ptr<S57Object>& object : objects_) {
        const std::string& name = object->name();
        // Over the shorter length, the filter "Abc" also takes an object named "Ab". The size
        // below counts UTF-8 bytes, so a single non-ASCII letter already searches inside names.
        if (filter.empty() || name.empty() || S57Strings::beginsWithOverShorter(name, filter)
            || (filter.size() >= 2 && S57Strings::containsIgnoringCase(name, filter))) {
            objectsWithName_.push_back(object);
        }
    }
}

} // namespace marlix
