/*
 * Turns an apparent wind angle into three-digit whole degrees followed by a translated side name.
 */
#include "core/NSAwaFormatter.h"

#include "platform/Bundle.h"
#include "platform/QFormat.h"

#include <cmath>

namespace marlix {

std::optional<QString> NSAwaFormatter::stringForObjectValue(const QVariant& value) const
{
    const std::optional<float> f = floatValue(value);
    if (!f)
        return QString(QLatin1String(""));
    QString side(QLatin1String(""));
    if (*f >= 1)
        side = Bundle::localizedString(QStringLiteral("NSStarboard"));
    else if (*f <= -1)
        side = Bundle::localizedString(QStringLiteral("NSPort"));
    // Only the size is printed, since the side carries the sign: -45 gives "045° " and the NSPort
    // text.
    return qformat("%03.0f° ", std::fabs(double(*f))) + side;
}

} // namespace marlix
