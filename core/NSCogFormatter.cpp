/*
 * Formats a course as a true or magnetic bearing, labelled from the variation and the magnetic
 * flag together.
 */
#include "core/NSCogFormatter.h"

#include "core/NavMath.h"
#include "platform/Bundle.h"
#include "platform/QFormat.h"

#include <algorithm>
#include <cmath>

namespace marlix {

void NSCogFormatter::setMagnetic(bool on)
{
    magnetic_ = on;
    // A variation left here would keep shifting the course and could keep the NSMag label.
    if (!on)
        variation_ = 0;
}

std::optional<QString> NSCogFormatter::stringForObjectValue(const QVariant& value) const
{
    const std::optional<float> f = floatValue(value);
    if (!f || *f < 0)
        return QString(QLatin1String(""));
    const float bearing = NavMath::magneticBearing(*f, variation_);
    // A variation that is not finite gives no bearing.
    if (!std::isfinite(bearing))
        return QString(QLatin1String(""));
    // 359.6 would round to "360" in the format; the cap makes it "359".
    const double b = std::min(double(bearing), 359.0);
    const bool isTrue = std::fabs(variation_) < 0.01f && !magnetic_;
    return qformat("%03.0f° ", b) + Bundle::localizedString(isTrue ? QStringLiteral("NSTrue") : QStringLiteral("NSMag"));
}

} // namespace marlix
