/*
 * Formats the size of a cross-track error, without its side, in the unit chosen in UnitsModel,
 * using finer units for short distances under two of the codes.
 */
#include "core/NSXteFormatter.h"

#include "core/UnitsModel.h"
#include "platform/QFormat.h"

#include <cmath>

namespace marlix {

std::optional<QString> NSXteFormatter::stringForObjectValue(const QVariant& value) const
{
    const std::optional<float> f = floatValue(value);
    const uint32_t code = UnitsModel::units()->surfaceDistanceUnits();
    // Unknown codes must stop here, since the last return prints nautical miles for whatever
    // reaches it.
    if (!f || code > 4)
        return QString(QLatin1String(""));
    const double a = std::fabs(*f);
    using namespace UnitFactors;
    if (code == 0 && a < 1)
        return decimalText(a * feetPerNauticalMile, "#,###,##0") + QLatin1Char('\'');
    if (code == 1 && a < 1)
        return decimalText(a * metresPerNauticalMile, "#,###,##0") + QLatin1String(" m");
    if (code == 3)
        return qformat("%.2f KM ", a * kilometresPerNauticalMile);
    if (code == 4)
        return qformat("%.2f mi ", a * statuteMilesPerNauticalMile);
    // Codes 0 and 1 also land here from exactly 1 up: -1 gives "1.00 NM ".
    return qformat("%.2f NM ", a);
}

} // namespace marlix
