#include "charts/s57/S57FeatureAttribute.h"

#include "charts/iso8211/ISO8211Common.h"

#include <climits>

namespace marlix {

int S57FeatureAttribute::intOf(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

double S57FeatureAttribute::floatValue() const
{
    return iso8211Real(reinterpret_cast<const unsigned char*>(value_.data()), value_.size());
}

std::vector<int> S57FeatureAttribute::intValues() const
{
    std::vector<int> values;
    std::string_view rest = value_;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        if (!item.empty())
            values.push_back(intOf(item));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return values;
}

} // namespace marlix
