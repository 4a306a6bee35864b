/*
 * Turns a length in feet into text, picking feet or metres by the shared UnitsModel's distance
 * code and leaving rounding to decimalText.
 */
#include "core/NSLenFormatter.h"

#include "core/UnitsModel.h"

namespace marlix {

std::optional<QString> NSLenFormatter::stringForObjectValue(const QVariant& value) const
{
    const std::optional<float> f = floatValue(value);
    if (!f)
        return QString(QLatin1String(""));
    const double feet = *f;
    switch (UnitsModel::units()->surfaceDistanceUnits()) {
    case 0:
    case 2:
    case 4:
        // Halves round to even: 12.5 gives "12'", 13.5 gives "14'".
        return decimalText(feet, "##,##0") + QLatin1Char('\'');
    case 1:
    case 3:
        return decimalText(feet * UnitFactors::metresPerFoot, "##,##0.0") + QLatin1String(" m");
    default:
        return QString(QLatin1String(""));
    }
}

} // namespace marlix
