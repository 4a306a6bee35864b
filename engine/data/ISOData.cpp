/*
 * Writes one subfield value as text. A value holds at most one kind, so at most one test in
 * valueText succeeds and their order does not affect the result.
 */
#include "engine/data/ISOData.h"

#include <charconv>
#include <ostream>

namespace marlix {

std::string ISOData::valueText() const
{
    if (const auto& value = intValue())
        return std::to_string(*value);
    if (const auto& value = uintValue())
        return std::to_string(*value);
    if (const auto& value = floatValue()) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *value);
        std::string text(buffer, result.ptr);
        // 12 is written as "12" and becomes "12.0"; a point, an exponent or the n in "inf" and
        // "nan" leaves the text alone.
        if (text.find_first_of(".eEn") == std::string::npos)
            text += ".0";
        return text;
    }
    if (const auto& value = stringValue())
        return *value;
    if (const auto& value = recordValue())
        return value->description();
    if (const auto& value = agencyValue())
        return value->description();
    return {};
}

void ISOData::report(std::ostream& out) const
{
    out << '[' << name_ << ": " << valueText() << ']';
}

} // namespace marlix
