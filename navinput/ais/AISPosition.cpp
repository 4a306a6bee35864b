#include "navinput/ais/AISPosition.h"

#include <cmath>

namespace marlix {

AISPosition::AISPosition() : m_date(QDateTime::currentDateTimeUtc()) {}

void AISPosition::setPositionOnGPS(const NavPoint& position)
{
    m_longitude = static_cast<float>(position.x);
    m_latitude = static_cast<float>(position.y);
    resetPositionOnChart();
}

bool AISPosition::hasPosition() const
{
    return std::isfinite(m_longitude) && std::isfinite(m_latitude) && std::fabs(m_longitude) <= 180.0f
        && std::fabs(m_latitude) <= 90.0f;
}

void AISPosition::setReferencePoint(const QPointF& feet)
{
    m_referencePoint = feet;
    resetPositionOnChart();
}

void AISPosition::markDate()
{
    m_date = QDateTime::currentDateTimeUtc();
}

void AISPosition::markDateAsTimedOut()
{
    m_date = QDateTime::currentDateTimeUtc().addSecs(-kTimeOut);
}

void AISPosition::markDateAsExpired()
{
    m_date = QDateTime::currentDateTimeUtc().addSecs(-kExpiry);
}

qint64 AISPosition::ageMsecs() const
{
    return m_date.msecsTo(QDateTime::currentDateTimeUtc());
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
    return m_sog != kMissing && m_sog > 0.3f && hasPosition();
}

QString AISPosition::description() const
{
    if (m_name.size() <= 10)
        return m_name;
    return m_name.left(10).trimmed() + QStringLiteral("...");
}

} // namespace marlix
