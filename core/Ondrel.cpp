/*
 * Answers a known position with a localized notice and an unknown one with a null text; no other
 * program is started.
 */
#include "core/Ondrel.h"

#include "core/Alert.h"
#include "core/NoPosition.h"

namespace marlix {

bool Ondrel::hasOndrel()
{
    return true;
}

void Ondrel::bringOndrelToFront()
{
}

QString Ondrel::openOndrelNearestStation(const QPointF& position)
{
    if (!isKnown(position))
        return QString();
    return Alert::localizedStringWithKey(QStringLiteral("NSOndrelNotAvailable"));
}

} // namespace marlix
