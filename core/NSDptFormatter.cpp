/*
 * Converts a depth from feet to the chosen unit and writes it with one decimal and the unit's
 * mark, reading the unit code at each call.
 */
#include "core/NSDptFormatter.h"

#include "core/UnitsModel.h"

namespace marlix {

std::optional<QString> NSDptFormatter::stringForObjectValue(const QVariant& value) const
{
    const std::optional<float> f = floatValue(value);
    if (!f)
        return QString(QLatin1String(""));
    const double feet = *f;
    constexpr const char* pattern = "#,###,##0.0";
    switch (UnitsModel::units()->waterDepthUnits()) {
    case 0:
        return decimalText(feet, pattern) + QLatin1Char('\'');
    case 1:
        return decimalText(feet * UnitFactors::metresPerFoot, pattern) + QLatin1String(" m");
    case 2:
        return decimalText(feet * UnitFactors::fathomsPerFoot, pattern) + QLatin1String(" ftm");
    default:
        // An unknown code gives the same text as a missing value, so callers cannot tell them
        // apart.
        return QString(QLatin1String(""));
    }
}

} // namespace marlix
