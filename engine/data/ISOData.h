#pragma once
// One subfield value of the ISO 8211 object tree: the subfield's label and at most one value,
// chosen by the subfield's kind when the tree is read (see ISO8211Wrap::pathToISOFile).

#include "engine/data/ISODataAgency.h"
#include "engine/data/ISODataRecord.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace marlix {

class ISOData {
public:
    explicit ISOData(std::string name) : name_(std::move(name)) {}

    // Each stores its one value and leaves the others as they are.
    void setInt(std::int64_t value) { int_ = value; }
    void setUInt(std::uint64_t value) { uint_ = value; }
    void setFloat(float value) { float_ = value; }
    // UTF-8.
    void setString(std::string value) { string_ = std::move(value); }
    void setRecord(const ISODataRecord& value) { record_ = value; }
    void setAgency(const ISODataAgency& value) { agency_ = value; }

    const std::string& name() const { return name_; }
    const std::optional<std::int64_t>& intValue() const { return int_; }
    const std::optional<std::uint64_t>& uintValue() const { return uint_; }
    const std::optional<float>& floatValue() const { return float_; }
    const std::optional<std::string>& stringValue() const { return string_; }
    const std::optional<ISODataRecord>& recordValue() const { return record_; }
    const std::optional<ISODataAgency>& agencyValue() const { return agency_; }

    // The first present value as text (int, uint, float as the shortest text that reads back
    // as the same float with ".0" on whole numbers, string, record, agency); empty without one.
    std::string valueText() const;
    // "[" + name + ": " + value text + "]", without a line feed.
    void report(std::ostream& out) const;

private:
    std::string name_;
    std::optional<std::int64_t> int_;
    std::optional<std::uint64_t> uint_;
    std::optional<float> float_;
    std::optional<std::string> string_;
    std::optional<ISODataRecord> record_;
    std::optional<ISODataAgency> agency_;
};

} // namespace marlix
