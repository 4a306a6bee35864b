#pragma once
// The chart index's entry for one catalogue record of an exchange set: where the cell lies and
// how tall it is, and the key under which the chart cache keeps it.
//
// key       the record's file name (last path component, extension included)
// version   its last three characters as a decimal number: 0 for a base cell ("….000"),
//           n for its n-th update file
// extent    from the record's south-west corner to its north-east corner, in degrees
// height    the extent's height in statute miles (Earth::milesPerDegree per degree)
//
// Two headers with the same key are the same entry whatever their paths: equality and hashing
// use the key alone, and the text form is the key.
//
// A name that does not end in three decimal digits has no version; such a record (a catalogue
// reader of another kind could pass one) gets no header and stays out of the index.
//
// Threads: immutable once made and shared by reference between the index, the tile threads and
// the chart cache. The record itself belongs to the first engine's catalogue (see
// S57CatalogRecord for who writes which of its fields).

#include "engine/render/GeoRect.h"

#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace marlix {

class S57CatalogRecord;

class ChartHeader {
public:
    // The header of `record`; none for no record or a key without a version.
    static std::shared_ptr<const ChartHeader> make(std::shared_ptr<S57CatalogRecord> record);
    // The version of a file name: its last three characters when all are decimal digits.
    static std::optional<std::uint32_t> versionOf(const QString& key);

    const std::shared_ptr<S57CatalogRecord>& record() const { return record_; }
    const QString& key() const { return key_; }
    std::uint32_t version() const { return version_; }
    const GeoRect& extent() const { return extent_; }
    double height() const { return height_; }
    // Width times height, in square degrees: the index's order, smallest first.
    double area() const { return extent_.width * extent_.height; }
    QString description() const { return key_; }

    friend bool operator==(const ChartHeader& a, const ChartHeader& b) { return a.key_ == b.key_; }

    ChartHeader(std::shared_ptr<S57CatalogRecord> record, QString key, std::uint32_t version);

private:
    std::shared_ptr<S57CatalogRecord> record_;
    QString key_;
    std::uint32_t version_ = 0;
    GeoRect extent_;
    double height_ = 0;
};

using ChartHeaderRef = std::shared_ptr<const ChartHeader>;

inline size_t qHash(const ChartHeader& header, size_t seed = 0) { return qHash(header.key(), seed); }

} // namespace marlix

template <>
struct std::hash<marlix::ChartHeader> {
    size_t operator()(const marlix::ChartHeader& header) const noexcept { return qHash(header.key()); }
};
