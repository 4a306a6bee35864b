#include "engine/data/ISOData.h"

#include <charconv>
#include <ostream>

namespace marlix {

std::string ISOData::valueText() const
{
    if (int_)
        return std::to_string(*int_);
    if (uint_)
        return std::to_string(*uint_);
    if (float_) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *float_);
        std::string text(buffer, result.ptr);
        if (text.find_first_of(".eEn") == std::string::npos)
            text += ".0";
        return text;
    }
    if (string_)
        return *string_;
    if (record_)
        return record_->description();
    if (agency_)
        return agency_->description();
    return {};
}

void ISOData::report(std::ostream& out) const
{
    out << '[' << name_ << ": " << valueText() << ']';
}

} // namespace marlix
