/*
 * Turns the variant form of a property back into a typed field, which the setters built by
 * `DomainClass::property` need before they call the class's own setter. An overload probes the
 * variant for the kinds it takes and writes the field on a match; on false the setter leaves the
 * object alone.
 */
#include "store/persist/DomainValue.h"

#include <cmath>
#include <limits>

namespace marlix {

bool fromDomainValue(const DomainValue& v, std::optional<QString>& out)
{
    if (isNone(v)) {
        out.reset();
        return true;
    }
    if (const auto* text = std::get_if<QString>(&v)) {
        out = *text;
        return true;
    }
    return false;
}

bool fromDomainValue(const DomainValue& v, qint64& out)
{
    if (const auto* integer = std::get_if<qint64>(&v)) {
        out = *integer;
        return true;
    }
    // The bounds differ because -2^63 fits a qint64 and 2^63 does not, so the lower one is let in
    // and the upper one refused; -2.9 becomes -2.
    if (const auto* real = std::get_if<double>(&v)) {
        // Truncated like a number read into an integer property; out of range is no value.
        if (!std::isfinite(*real) || *real < -9.2233720368547758e18 || *real >= 9.2233720368547758e18)
            return false;
        out = qint64(*real);
        return true;
    }
    if (const auto* flag = std::get_if<bool>(&v)) {
        out = *flag ? 1 : 0;
        return true;
    }
    return false;
}

bool fromDomainValue(const DomainValue& v, double& out)
{
    if (const auto* real = std::get_if<double>(&v)) {
        out = *real;
        return true;
    }
    if (const auto* integer = std::get_if<qint64>(&v)) {
        // Above 2^53 the nearest double is taken: 9007199254740993 reads as 9007199254740992.
        out = double(*integer);
        return true;
    }
    if (const auto* flag = std::get_if<bool>(&v)) {
        out = *flag ? 1.0 : 0.0;
        return true;
    }
    return false;
}

bool fromDomainValue(const DomainValue& v, bool& out)
{
    if (const auto* flag = std::get_if<bool>(&v)) {
        out = *flag;
        return true;
    }
    if (const auto* integer = std::get_if<qint64>(&v)) {
        out = *integer != 0;
        return true;
    }
    if (const auto* real = std::get_if<double>(&v)) {
        // 0.5 and NaN both count as true here, whereas 0.5 read into an integer gives 0.
        out = *real != 0.0;
        return true;
    }
    return false;
}

bool fromDomainValue(const DomainValue& v, std::optional<QDateTime>& out)
{
    if (isNone(v)) {
        out.reset();
        return true;
    }
    if (const auto* date = std::get_if<QDateTime>(&v)) {
        out = *date;
        return true;
    }
    return false;
}

bool fromDomainValue(const DomainValue& v, QStringList& out)
{
    // None is refused here, not taken as an empty list.
    if (const auto* texts = std::get_if<QStringList>(&v)) {
        out = *texts;
        return true;
    }
    return false;
}

} // namespace marlix
