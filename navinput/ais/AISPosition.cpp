/*
 * Holds one target's position, report time and derived states. A change of the GPS position or the
 * reference point drops the cached chart point, which then has to be set again. Age is worked out
 * at each question from date_ and now(), and one replaceable clock serves all targets, so a target
 * times out and expires with no call that tells it to.
 */
#include "navinput/ais/AISPosition.h"

#include <cmath>

namespace marlix {

AISPosition::AISPosition() : date_(now()) {}

void AISPosition::setPositionOnGPS(const NavPoint& position)
{
    longitude_ = static_cast<float>(position.x);
    latitude_ = static_cast<float>(position.y);
    resetPositionOnChart();
}

bool AISPosition::hasPosition() const
{
    // The missing value -10000 is a finite number, so it is the range tests that reject it.
    return std::isfinite(longitude_) && std::isfinite(latitude_) && std::fabs(longitude_) <= 180.0f
        && std::fabs(latitude_) <= 90.0f;
}

void AISPosition::setReferencePoint(const QPointF& feet)
{
    referencePoint_ = feet;
    resetPositionOnChart();
}

namespace {

std::function<QDateTime()>& clock()
{
    static std::function<QDateTime()> c;
    return c;
}

} // namespace

void AISPosition::setClock(std::function<QDateTime()> c)
{
    clock() = std::move(c);
}

QDateTime AISPosition::now()
{
    return clock() ? clock()() : QDateTime::currentDateTimeUtc();
}

void AISPosition::markDate()
{
    date_ = now();
}

void AISPosition::markDateAsTimedOut()
{
    date_ = now().addSecs(-kTimeOut);
}

void AISPosition::markDateAsExpired()
{
    date_ = now().addSecs(-kExpiry);
}

qint64 AISPosition::ageMsecs() const
{
    return date_.msecsTo(now());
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
    // "ABCDEFGHI JKL" is cut after the blank, which trimmed() removes: the label is
    // "ABCDEFGHI...".
    return name_.left(10).trimmed() + QStringLiteral("...");
}

} // namespace marlix
