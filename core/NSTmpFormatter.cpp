/*
 * Converts a Fahrenheit reading to the temperature unit that UnitsModel holds at each call, so a
 * changed setting takes effect the next time a value is formatted.
 */
#include "core/NSTmpFormatter.h"

#include "core/UnitsModel.h"
#include "platform/QFormat.h"

namespace marlix {

std::optional<QString> NSTmpFormatter::stringForObjectValue(const QVariant& value) const
{
    const std::optional<float> f = floatValue(value);
    if (!f)
        return QString(QLatin1String(""));
    const double fahrenheit = *f;
    switch (UnitsModel::units()->temperatureUnits()) {
    case 0:
        return qformat("%.0f°F", fahrenheit);
    case 1:
        // A zero flag with an empty precision prints like "%.0f": 59 gives 14.9985, shown as 15.
        return qformat("%0.f°C", (fahrenheit - 32.0) * UnitFactors::celsiusPerFahrenheit);
    case 2:
        return qformat("%0.fK", (fahrenheit + 459.67) * UnitFactors::kelvinPerFahrenheit);
    default:
        return QString(QLatin1String(""));
    }
}

} // namespace marlix
