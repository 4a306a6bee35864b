#pragma once
// The S-57 attributes the instruction interpreter reads, straight from a feature's own
// attribute records: the same values the readable object holds, and available for any
// feature, linked or not. A list reads as its codes, a number as its value (0 when missing),
// a text as itself (empty when missing).

#include "charts/s57/S57Feature.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marlix::s52attr {

// Attribute codes of the IHO S-57 attribute catalogue.
enum : std::uint32_t {
    CATLIT = 37,
    CATOBS = 42,
    CATSLC = 60,
    CATWRK = 71,
    COLOUR = 75,
    CONDTN = 81,
    ELEVAT = 90,
    INFORM = 102,
    LITCHR = 107,
    LITVIS = 108,
    OBJNAM = 116,
    ORIENT = 117,
    RESTRN = 131,
    SECTR1 = 136,
    SECTR2 = 137,
    SIGPER = 142,
    TOPSHP = 171,
    VALSOU = 179,
    WATLEV = 187,
};

inline std::vector<int> intValues(const S57Feature& feature, std::uint32_t code)
{
    const S57FeatureAttribute* attribute = feature.attributeForCode(code);
    return attribute ? attribute->intValues() : std::vector<int>{};
}

// The first code of a list attribute, 0 when missing or empty.
inline int intValue(const S57Feature& feature, std::uint32_t code)
{
    const std::vector<int> values = intValues(feature, code);
    return values.empty() ? 0 : values.front();
}

inline bool hasValue(const S57Feature& feature, std::uint32_t code)
{
    const S57FeatureAttribute* attribute = feature.attributeForCode(code);
    return attribute && attribute->stringValue().find_first_not_of(" ") != std::string::npos;
}

inline double floatValue(const S57Feature& feature, std::uint32_t code)
{
    const S57FeatureAttribute* attribute = feature.attributeForCode(code);
    return attribute ? attribute->floatValue() : 0.0;
}

// A number attribute that is present (a sector limit of 0°, due north, is a value too).
inline std::optional<double> optionalFloat(const S57Feature& feature, std::uint32_t code)
{
    if (!hasValue(feature, code))
        return std::nullopt;
    return floatValue(feature, code);
}

inline std::string textValue(const S57Feature& feature, std::uint32_t code)
{
    const S57FeatureAttribute* attribute = feature.attributeForCode(code);
    return attribute ? attribute->stringValue() : std::string{};
}

} // namespace marlix::s52attr
