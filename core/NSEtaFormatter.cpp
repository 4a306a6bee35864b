#include "core/NSEtaFormatter.h"

#include "platform/QFormat.h"

namespace marlix {

std::optional<QString> NSEtaFormatter::stringForObjectValue(const QVariant& value) const
{
    const QString empty(QLatin1String(""));
    const std::optional<float> f = floatValue(value);
    if (!f)
        return empty;
    // Single precision throughout: 0.01 h is 36 s here, where double arithmetic on the same
    // float would give 35.
    const float t = *f;
    if (t <= 0)
        return QStringLiteral("---");
    if (t < 0.016666668f)
        return qformat(":%02d", int(t * 3600.0f));
    // An hour count beyond an unsigned 32-bit number has no text (and no defined conversion).
    if (t >= 4294967296.0f)
        return empty;
    const unsigned hours = unsigned(t);
    const unsigned minutes = unsigned((t - float(hours)) * 60.0f);
    return qformat("%u:%02u", hours, minutes);
}

} // namespace marlix
