#include "navinput/ais/AISPosition.h"

#include <cmath>

namespace marlix {

AISPosition::AISPosition() : date_(QDateTime::currentDateTimeUtc()) {}

void AISPosition::setPositionOnGPS(const NavPoint& position)
{
    longitude_ = static_cast<float>(position.x);
    latitude_ = static_cast<float>(position.y);
    resetPositionOnChart();
}

bool AISPosition::hasPosition() const
{
    return std::isfinite(longitude_) && std::isfinite(latitude_) && std::fabs(longitude_) <= 180.0f
        && std::fabs(latitude_) <= 90.0f;
}

void AISPosition::setReferencePoint(const QPointF& feet)
{
    referencePoint_ = feet;
    resetPositionOnChart();
}

void AISPosition::markDate()
{
    date_ = QDateTime::currentDateTimeUtc();
}

void AISPosition::markDateAsTimedOut()
{
    date_ = QDateTime::currentDateTimeUtc().addSecs(-kTimeOut);
}

void AISPosition::markDateAsExpired()
{
    date_ = QDateTime::currentDateTimeUtc().addSecs(-kExpiry);
}

qint64 AISPosition::ageMsecs() const
{
    return date_.msecsTo(QDateTime::currentDateTimeUtc());
}

bool AISPosition::timedOut() const
{
    // At the limit counts: a date set back by exactly the limit is timed out at once.
    return ageMsecs() >= (gps() ? kGpsTimeOut : kTimeOut) * 1000;
}

bool AISPosition::expired() const
{
    return ageMsecs() >= kExpiry * 1000;
}

bool AISPosition::underway() const
{
    return sog_ != kMissing && sog_ > 0.3f && hasPosition();
}

QString AISPosition::description() const
{
    if (name_.size() <= 10)
        return name_;
    return name_.left(10).trimmed() + QStringLiteral("...");
}

} // namespace marlix
