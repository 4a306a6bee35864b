#include "core/NSFormatter.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace marlix {

NSFormatter::~NSFormatter() = default;

bool NSFormatter::getObjectValue(QVariant&, const QString&, QString*) const
{
    return false;
}

bool NSFormatter::isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

std::optional<float> NSFormatter::floatValue(const QVariant& value)
{
    if (!isNumber(value))
        return std::nullopt;
    const double d = value.toDouble();
    // Outside float's range the conversion is undefined; such a value is no value anyway.
    if (!(std::fabs(d) <= double(std::numeric_limits<float>::max())))
        return std::nullopt;
    return float(d);
}

QString NSFormatter::decimalText(double value, const char* pattern)
{
    const bool plus = pattern[0] == '+';
    const char* point = std::strchr(pattern, '.');
    const int decimals = point ? int(std::strlen(point + 1)) : 0;
    const bool grouping = std::strchr(pattern, ',') != nullptr;

    // The shortest text that reads back as the same double, in plain positional form.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    if (res.ec != std::errc())
        return QString();
    const std::string shortest(buf, res.ptr);
    const size_t dot = shortest.find('.');
    std::string whole = shortest.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? std::string() : shortest.substr(dot + 1);

    // Keep `decimals` digits of the fraction and round half-even on the rest.
    std::string digits = whole + fraction.substr(0, std::min<size_t>(decimals, fraction.size()));
    digits.append(size_t(decimals) - std::min<size_t>(decimals, fraction.size()), '0');
    bool up = false;
    if (fraction.size() > size_t(decimals)) {
        const char first = fraction[decimals];
        const bool restNonZero = fraction.find_first_not_of('0', decimals + 1) != std::string::npos;
        if (first > '5' || (first == '5' && restNonZero))
            up = true;
        else if (first == '5')
            up = (digits.back() - '0') % 2 == 1;
    }
    if (up) {
        size_t i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
            if (i == 0)
                digits.insert(digits.begin(), '1');
        }
    }
    whole = digits.substr(0, digits.size() - size_t(decimals));
    // One integer digit at least ("0.50"); leading zeros of the whole part never occur.
    if (whole.empty())
        whole = "0";

    std::string out;
    // A negative value keeps its sign even when it rounds to zero ("-0.0"); negative zero does not.
    if (value < 0)
        out += '-';
    if (plus)
        out += '+';
    for (size_t i = 0; i < whole.size(); ++i) {
        if (grouping && i > 0 && (whole.size() - i) % 3 == 0)
            out += ',';
        out += whole[i];
    }
    if (decimals > 0) {
        out += '.';
        out += digits.substr(digits.size() - size_t(decimals));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString variationText(double degrees)
{
    const QChar side = degrees < -0.01 ? QLatin1Char('W') : degrees > 0.01 ? QLatin1Char('E') : QLatin1Char(' ');
    return QString::number(std::fabs(degrees), 'f', 1) + QChar(0x00B0) + side;
}

} // namespace marlix
