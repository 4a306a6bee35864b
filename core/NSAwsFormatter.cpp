/*
 * Converts a wind speed from knots and labels it, reading the unit code from the shared UnitsModel
 * at each call.
 */
#include "core/NSAwsFormatter.h"

#include "core/UnitsModel.h"
#include "platform/QFormat.h"

namespace marlix {

std::optional<QString> NSAwsFormatter::stringForObjectValue(const QVariant& value) const
{
    const std::optional<float> f = floatValue(value);
    if (!f)
        return QString(QLatin1String(""));
    const double knots = *f;
    switch (UnitsModel::units()->windSpeedUnits()) {
    case 0:
        return qformat("%.1f KTS", knots);
    case 1:
        return qformat("%.1f MPH", knots * UnitFactors::mphPerKnot);
    case 2:
        return qformat("%.1f KP/H", knots * UnitFactors::kphPerKnot);
    case 3:
        return qformat("%.1f m/s", knots * UnitFactors::mpsPerKnot);
    default:
        // No string at all, unlike the empty one for a missing value: callers must test the
        // optional.
        return std::nullopt;
    }
}

} // namespace marlix
