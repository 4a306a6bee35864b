/*
 * Writes a distance in nautical miles as text: the unit code picks the unit, and codes 0 and 1
 * change to a smaller unit below 1 NM.
 */
#include "core/NSDtwFormatter.h"

#include "core/UnitsModel.h"

namespace marlix {

std::optional<QString> NSDtwFormatter::stringForObjectValue(const QVariant& value) const
{
    const QString none = QStringLiteral("---");
    const std::optional<float> f = floatValue(value);
    const uint32_t code = UnitsModel::units()->surfaceDistanceUnits();
    // Codes above 4 stop here, so the default case below is code 4 alone.
    if (!f || *f < 0 || code > 4)
        return none;
    const double v = *f;
    const char* pattern = showSign_ ? (showFractional_ ? "+#,###,##0.00" : "+#,###,##0")
                                    : (showFractional_ ? "#,###,##0.00" : "#,###,##0");
    // For yards, feet and metres, which stay whole whatever showFractional_ says.
    const char* whole = showSign_ ? "+#,###,##0" : "#,###,##0";
    using namespace UnitFactors;
    const QString nm = decimalText(v, pattern) + QLatin1String(" NM");
    switch (code) {
    case 0:
        // The unrounded value decides: 0.996 is shown in yards or feet, though two decimals would
        // make it 1.00.
        if (v >= 1)
            return nm;
        if (showFeet_)
            return decimalText(v * feetPerNauticalMile, whole) + QLatin1Char('\'');
        return decimalText(v * yardsPerNauticalMile, whole) + QLatin1String(" YDS");
    case 1:
        if (v >= 1)
            return nm;
        return decimalText(v * metresPerNauticalMile, whole) + QLatin1String(" m");
    case 2:
        return nm;
    case 3:
        return decimalText(v * kilometresPerNauticalMile, pattern) + QLatin1String(" KM");
    default:
        return decimalText(v * statuteMilesPerNauticalMile, pattern) + QLatin1String(" mi");
    }
}

} // namespace marlix
