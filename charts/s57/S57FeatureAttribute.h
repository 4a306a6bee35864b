#pragma once
// One attribute of a feature (an ATTF entry): the attribute code (ATTL) and its value text
// (ATVL, UTF-8; S-57 lists are comma-separated texts such as "1,3").

#include <cstdint>
#include <string>
#include <vector>

namespace marlix {

class S57FeatureAttribute {
public:
    S57FeatureAttribute() = default;
    S57FeatureAttribute(std::uint32_t code, std::string value) : code_(code), value_(std::move(value)) {}

    void setCode(std::uint32_t code) { code_ = code; }
    void setValue(std::string value) { value_ = std::move(value); }
    std::uint32_t getCode() const { return code_; }
    const std::string& stringValue() const { return value_; }
    // The leading integer of the text (white space and one sign allowed), 0 when there is none;
    // saturates at the int range.
    int intValue() const { return intOf(value_); }
    // The leading real number of the text, 0 when there is none.
    double floatValue() const;
    // The integers of a comma-separated list in order ("1,3,4" gives 1, 3, 4); empty for an
    // empty text.
    std::vector<int> intValues() const;

    static int intOf(std::string_view text);

private:
    std::uint32_t code_ = 0;
    std::string value_;
};

} // namespace marlix
