#pragma once
// The hand-off of a position to the tide application Ondrel. There is no such application on
// this system: the hand-off answers a text that tells the user so, which the caller shows.

#include <QPointF>
#include <QString>

namespace marlix {

class Ondrel {
public:
    Ondrel() = delete;

    // Always true, so the menu entry stays enabled and choosing it explains why nothing opens.
    static bool hasOndrel();
    static void bringOndrelToFront();
    // For a position (x longitude, y latitude): the message the caller shows, or a null text
    // when there is nothing to show (the no-position marker -10000, -10000).
    static QString openOndrelNearestStation(const QPointF& position);
};

} // namespace marlix
