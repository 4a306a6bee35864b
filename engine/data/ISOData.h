#pragma once
// One subfield value of the ISO 8211 object tree: the subfield's label and at most one value,
// chosen by the subfield's kind when the tree is read (see ISO8211Wrap::pathToISOFile).

#include "engine/data/ISODataAgency.h"
#include "engine/data/ISODataRecord.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>

namespace marlix {

class ISOData {
public:
    explicit ISOData(std::string name) : name_(std::move(name)) {}

    // A value has one kind: each setter stores its value in place of any other. The tree holds
    // hundreds of thousands of values, so only the one present takes room.
    void setInt(std::int64_t value) { value_ = std::optional<std::int64_t>(value); }
    void setUInt(std::uint64_t value) { value_ = std::optional<std::uint64_t>(value); }
    void setFloat(float value) { value_ = std::optional<float>(value); }
    // UTF-8.
    void setString(std::string value) { value_ = std::optional<std::string>(std::move(value)); }
    void setRecord(const ISODataRecord& value) { value_ = std::optional<ISODataRecord>(value); }
    void setAgency(const ISODataAgency& value) { value_ = std::optional<ISODataAgency>(value); }

    const std::string& name() const { return name_; }
    // Empty unless the value is of that kind; valid as long as this value.
    const std::optional<std::int64_t>& intValue() const { return held<std::int64_t>(); }
    const std::optional<std::uint64_t>& uintValue() const { return held<std::uint64_t>(); }
    const std::optional<float>& floatValue() const { return held<float>(); }
    const std::optional<std::string>& stringValue() const { return held<std::string>(); }
    const std::optional<ISODataRecord>& recordValue() const { return held<ISODataRecord>(); }
    const std::optional<ISODataAgency>& agencyValue() const { return held<ISODataAgency>(); }

    // The value as text (int, uint, float as the shortest text that reads back as the same float
    // with ".0" on whole numbers, string, record, agency); empty without one.
    std::string valueText() const;
    // "[" + name + ": " + value text + "]", without a line feed.
    void report(std::ostream& out) const;

private:
    template <typename T>
    const std::optional<T>& held() const
    {
        if (const auto* value = std::get_if<std::optional<T>>(&value_))
            return *value;
        static const std::optional<T> none;
        return none;
    }

    std::string name_;
    std::variant<std::monostate, std::optional<std::int64_t>, std::optional<std::uint64_t>, std::optional<float>,
                 std::optional<std::string>, std::optional<ISODataRecord>, std::optional<ISODataAgency>>
        value_;
};

} // namespace marlix
