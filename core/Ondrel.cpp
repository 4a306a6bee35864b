#include "core/Ondrel.h"

#include "core/Alert.h"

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
    if (position.x() == -10000.0 && position.y() == -10000.0)
        return QString();
    return Alert::localizedStringWithKey(QStringLiteral("NSOndrelNotAvailable"));
}

} // namespace marlix
