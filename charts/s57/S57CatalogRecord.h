#pragma once
// One entry of an exchange set's catalogue (CATALOG.031): a base cell (".000"), an update
// (".001" ...) or another file of the set, with its extent, edition and issue date, and, while
// its cell is loaded, the named readable objects of that cell.
//
// Texts are UTF-8. Latitudes are kept within -89.9 ... 89.9 and longitudes within
// -179.9 ... 179.9 degrees (single precision). The extent on the chart is a Qt path in chart
// points; it and the position test live with the Qt code (S57CatalogRecordChart.cpp).
//
// Threads: made and filled on the main thread; the chart-loading thread sets ableToLoad,
// loaded, edition, update, issue date and scale and fills the object list while it loads the
// cell, and the main thread reads them. Each field is written by one side at a time.

#include "core/NavMath.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainterPath;

namespace marlix {

class S57Controller;
class S57Object;

class S57CatalogRecord {
public:
    using Date = std::chrono::system_clock::time_point;
    // A rectangle of the chart view (points): origin and size.
    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
    };
    static constexpr std::uint32_t kCellTypeUnknown = 255;

    S57CatalogRecord();
    S57CatalogRecord(const S57CatalogRecord&) = delete;
    S57CatalogRecord& operator=(const S57CatalogRecord&) = delete;
    ~S57CatalogRecord();

    void setPath(std::string path) { path_ = std::move(path); }
    void setDescription(std::string text) { description_ = std::move(text); }
    void setEdition(std::string text) { edition_ = std::move(text); }
    void setUpdate(std::string text) { update_ = std::move(text); }
    void setFormat(std::string text) { format_ = std::move(text); }
    // Clamped to -89.9 ... 89.9.
    void setNorthLatitude(float degrees);
    void setSouthLatitude(float degrees);
    // Clamped to -179.9 ... 179.9.
    void setWestLongitude(float degrees);
    void setEastLongitude(float degrees);
    void setCompiledScale(std::uint32_t scale) { compiledScale_ = scale; }
    void setBinaryPrimary(bool on) { binaryPrimary_ = on; }
    void setLoaded(bool on) { loaded_ = on; }
    // Why the loaded cell is not the whole cell (a file cut short, a damaged record, an update
    // that could not be applied); empty when it was read whole. Set on the main thread with
    // `loaded`.
    void setDamage(std::string why) { damage_ = std::move(why); }
    void setAbleToLoad(bool on) { ableToLoad_ = on; }
    // The catalogue lists this file but it was not there when the catalogue was read: such a
    // record is kept (its row and outline marked) and never read.
    void setFileMissing(bool on) { fileMissing_ = on; }
    // Why this base cell is marked before it is read: its own file is missing, or one of its
    // updates is, so it can only be drawn at an older edition (missingFileReason). Set with the
    // catalogue, on the thread that reads it; cleared on the main thread once the cell is read
    // whole.
    void setMissing(std::string why) { missing_ = std::move(why); }
    void setHitRect(const Rect& rect) { hitRect_ = rect; }

    // "YYYYMMDD" (at least 8 characters; more are ignored): midnight UTC of that day. Shorter
    // texts, texts that do not make a calendar date and days the clock cannot hold (before
    // 1677-09-22 or after 2262-04-11, the span of nanoseconds in 64 bits) leave the date as it was.
    void setIssueDate(std::string_view text);
    // The catalogue's CRC of the file (CRCS: the CRC-32 of zlib and ISO 3309 in up to eight
    // hexadecimal digits); any other text leaves the record without a CRC, and such a file is
    // not checked.
    void setCrc(std::string_view text);
    std::optional<std::uint32_t> crc() const { return crc_; }
    // The CRC-32 the catalogue gives, of `size` bytes (continuing from `crc` of the bytes before).
    static std::uint32_t crc32(const unsigned char* bytes, std::size_t size, std::uint32_t crc = 0);
    // A comment of 9 characters or more that holds "ISDT=" sets the issue date from the 8
    // characters after it; nothing else of the comment is kept.
    void setComment(std::string_view text);

    const std::string& path() const { return path_; }
    const std::string& descriptionText() const { return description_; }
    const std::string& edition() const { return edition_; }
    const std::string& update() const { return update_; }
    const std::string& format() const { return format_; }
    // The creation time until a date is set.
    Date issueDate() const { return issueDate_; }
    float northLatitude() const { return north_; }
    float southLatitude() const { return south_; }
    float westLongitude() const { return west_; }
    float eastLongitude() const { return east_; }
    std::uint32_t compiledScale() const { return compiledScale_; }
    bool binaryPrimary() const { return binaryPrimary_; }
    bool loaded() const { return loaded_; }
    const std::string& damage() const { return damage_; }
    bool damaged() const { return !damage_.empty(); }
    bool ableToLoad() const { return ableToLoad_; }
    bool fileMissing() const { return fileMissing_; }
    const std::string& missing() const { return missing_; }
    // The one mark of a cell that is not drawn whole, which the chart manager's row and the
    // chart window's outline read: loaded but damaged, or files missing.
    bool marked() const { return (loaded_ && damaged()) || !missing_.empty(); }
    // Why it is marked; empty when it is not.
    const std::string& markReason() const { return loaded_ && damaged() ? damage_ : missing_; }
    // The reason a missing file gives: "<key>: the file is not there" for the base cell's own
    // file, "updates stop before <key>: the file is not there" for an update's (the words a
    // load that stops there gives, so the damage it finds is known as the one said).
    static std::string missingFileReason(const std::string& key, bool update);
    const Rect& hitRect() const { return hitRect_; }

    // The file name (last path component, extension included); the catalogue's key.
    std::string key() const;
    // The file name without its extension.
    std::string baseName() const;
    // The file name's extension without the point ("000"); empty when none.
    std::string extension() const;
    // "description - base name", or the base name alone when there is no description.
    std::string description() const;
    std::string title() const { return description(); }

    // Corners: x = longitude, y = latitude (degrees).
    NavPoint northWest() const { return {west_, north_}; }
    NavPoint southWest() const { return {west_, south_}; }
    NavPoint northEast() const { return {east_, north_}; }
    NavPoint southEast() const { return {east_, south_}; }
    // Length of the north edge times that of the south edge (great circle, nautical miles);
    // only used to order cells.
    float area() const;
    // Navigational purpose 1 to 6 from the third character of the base name (cached):
    // '0' gives 1, '1' to '5' give 1 to 5, anything else 6; a name under 3 characters gives 1.
    std::uint32_t cellType();
    bool validCell() const { return !path_.empty(); }

    // ---- on the chart (Qt; S57CatalogRecordChart.cpp) ----
    // Builds the extent path of a binary base cell from its corners through the projection's
    // Mercator conversion; a corner at the no-position point changes nothing; a corner the
    // projection cannot show leaves an empty path.
    void buildExtent(const S57Controller& projection);
    // Null until built.
    const QPainterPath* extentOnChart() const { return extentPath_.get(); }
    // Whether the extent contains the position's chart point.
    bool hasPosition(const S57Controller& projection, const NavPoint& position) const;

    // ---- named readable objects of the loaded cell ----
    void addS57Object(std::shared_ptr<S57Object> object);
    void removeS57Object(const S57Object* object);
    void removeAllS57Objects();
    const std::vector<std::shared_ptr<S57Object>>& s57Objects() const { return objects_; }
    const std::vector<std::shared_ptr<S57Object>>& s57ObjectsWithName() const { return objectsWithName_; }
    // Natural, case-insensitive order by name (S57Strings::naturalCompare).
    void sortS57Objects();
    // Refills s57ObjectsWithName from s57Objects in order: unnamed objects
    // always; named ones whose name begins with the filter (compared over the shorter length)
    // or, for a filter of 2 or more characters, contains it; every object for an empty filter.
    void setObjectNameFilter(std::string_view filter);

private:
    std::string path_;
    std::string description_;
    std::string edition_;
    std::string update_;
    std::string format_;
    Date issueDate_;
    std::optional<std::uint32_t> crc_;
    float north_ = 0, south_ = 0, west_ = 0, east_ = 0;
    std::uint32_t compiledScale_ = 0;
    std::uint32_t cellType_ = kCellTypeUnknown;
    std::shared_ptr<QPainterPath> extentPath_;
    bool loaded_ = false;
    std::string damage_;
    bool ableToLoad_ = true;
    bool fileMissing_ = false;
    std::string missing_;
    bool binaryPrimary_ = false;
    Rect hitRect_;
    std::vector<std::shared_ptr<S57Object>> objects_;
    std::vector<std::shared_ptr<S57Object>> objectsWithName_;
};

} // namespace marlix
