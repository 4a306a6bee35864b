/*
 * Produces one simulated NMEA sentence per call, walking a fixed cycle of slots. nextSentence
 * holds the mutex while the builder for the current slot runs, so the builders, magneticHeading
 * and resetStartPositionLocked expect that lock to be held and must not take it again. Position is
 * worked out from the start point and start time of the current leg, which the RMC builder reads
 * and the setters for speed, heading and position renew. The wind builders rely on slot order: VWT
 * steps the wind, then VWR and MWV derive their figures from what it left.
 */
#include "navinput/NMEASimulator.h"

#include "core/NSPositionFormatter.h"
#include "core/NavMath.h"
#include "core/NoPosition.h"
#include "navinput/nmea/NMEA.h"
#include "platform/Format.h"


#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>
#include <random>

namespace marlix {

namespace {

// The bounds themselves are refused, so longitude 180.0 is out and 179.9 is in. A NaN fails each
// comparison and is refused too.
bool insideRange(QPointF p)
{
    return p.x() > -180.0 && p.x() < 180.0 && p.y() > -90.0 && p.y() < 90.0;
}

} // namespace

NMEASimulator* NMEASimulator::nmeaSimulator()
{
    // Initialisation of a function static is thread-safe. The object is never deleted, so no
    // destructor at exit can pull it from under a reader thread.
    static NMEASimulator* const shared = new NMEASimulator();
    return shared;
}

NMEASimulator::NMEASimulator(Clock clock, Random random)
    : clock_(std::move(clock))
    , random_(std::move(random))
{
    // An empty std::function throws when called, so both defaults must be in place before the
    // first use, which is the clock_() call at the end of this constructor.
    if (!clock_)
        clock_ = [] { return std::chrono::system_clock::now(); };
    if (!random_) {
        // Our own generator rather than srand/rand: the C one is process-wide and not safe
        // to draw from on the reader thread while anything else uses it.
        const auto seed = static_cast<std::uint_fast32_t>(std::time(nullptr));
        // The lambda is mutable because each draw advances the engine it holds. The engine gives 1
        // to 2147483646, which fits the 32-bit result.
        random_ = [engine = std::minstd_rand(seed)]() mutable { return static_cast<std::uint32_t>(engine()); };
    }
    startPositionDate_ = clock_();
}

std::optional<std::string> NMEASimulator::nextSentence()
{
    std::lock_guard lock(mutex_);
    // With kSlots at 15 this is index 14, the empty slot: fourteen calls each run a builder, the
    // fifteenth gives none and rewinds.
    if (sentenceIndex_ >= kSlots - 1) {
        sentenceIndex_ = 0;
        return std::nullopt;
    }
    std::string text;
    switch (sentenceIndex_) {
    case 0: text = createHDGSentence(); break;
    case 1: text = createHDMSentence(); break;
    case 2: text = createHDTSentence(); break;
    case 3: text = createVHWSentence(); break;
    case 4: text = createRMCSentence(); break;
    case 5: text = createDBTSentence(); break;
    case 6: text = createMTWSentence(); break;
    case 7: text = createVWTSentence(); break;
    case 8: text = createVWRSentence(); break;
    case 9: text = createMWVSentence(); break;
    case 10: text = createRMCSentence(); break;
    case 11: text = createTTMSentence(); break;
    case 12: text = createRSDSentence(); break;
    case 13: text = createTXTSentence(); break;
    default: break;
    }
    // Advanced before the check for empty text, so an RMC that cannot be built does not hold the
    // cycle at its slot.
    ++sentenceIndex_;
    // An RMC that could not be built gives no sentence: a bare "*00" would otherwise go on to
    // the repeat port, the AIS and instruments inputs and the TCP clients.
    if (text.empty())
        return std::nullopt;
    return NMEA::withChecksum(text);
}

// ---- setters and getters ----

void NMEASimulator::setSpeed(float knots)
{
    std::lock_guard lock(mutex_);
    // An unchanged speed keeps the leg running; a receiver that repeats the same value would
    // otherwise restart it each time. NaN is unequal even to itself, so it never takes this exit.
    if (knots == speed_)
        return;
    speed_ = knots;
    resetStartPositionLocked();
}

void NMEASimulator::setHeading(float degrees)
{
    std::lock_guard lock(mutex_);
    if (degrees == heading_)
        return;
    heading_ = degrees;
    // The Locked form is needed here: std::mutex is not recursive, and resetStartPosition() would
    // lock it a second time.
    resetStartPositionLocked();
}

void NMEASimulator::setVariation(float degrees)
{
    std::lock_guard lock(mutex_);
    // Variation enters only the magnetic figures and not the track, so the leg need not restart.
    variation_ = degrees;
}

void NMEASimulator::setPosition(QPointF position)
{
    std::lock_guard lock(mutex_);
    // Exact: QPointF's own comparison is fuzzy.
    if (position.x() == positionOnGPSPoint_.x() && position.y() == positionOnGPSPoint_.y())
        return;
    if (insideRange(position))
        positionOnGPSPoint_ = position;
    resetStartPositionLocked();
}

float NMEASimulator::speed() const
{
    std::lock_guard lock(mutex_);
    return speed_;
}

float NMEASimulator::heading() const
{
    std::lock_guard lock(mutex_);
    return heading_;
}

float NMEASimulator::variation() const
{
    std::lock_guard lock(mutex_);
    return variation_;
}

QPointF NMEASimulator::position() const
{
    std::lock_guard lock(mutex_);
    return positionOnGPSPoint_;
}

QPointF NMEASimulator::startPosition() const
{
    std::lock_guard lock(mutex_);
    return startPositionOnGPSPoint_;
}

int NMEASimulator::sentenceIndex() const
{
    std::lock_guard lock(mutex_);
    return sentenceIndex_;
}

float NMEASimulator::depth() const
{
    std::lock_guard lock(mutex_);
    return depth_;
}

float NMEASimulator::temp() const
{
    std::lock_guard lock(mutex_);
    return temp_;
}

float NMEASimulator::realWindSpeed() const
{
    std::lock_guard lock(mutex_);
    return realWindSpeed_;
}

float NMEASimulator::realWindAngle() const
{
    std::lock_guard lock(mutex_);
    return realWindAngle_;
}

float NMEASimulator::trueWindAngle() const
{
    std::lock_guard lock(mutex_);
    return trueWindAngle_;
}

float NMEASimulator::apparentWindSpeed() const
{
    std::lock_guard lock(mutex_);
    return apparentWindSpeed_;
}

void NMEASimulator::resetStartPosition()
{
    std::lock_guard lock(mutex_);
    resetStartPositionLocked();
}

// Point and time must change together: the next RMC measures elapsed time from the one and
// distance from the other. Renewing only the point would count the time already sailed again.
void NMEASimulator::resetStartPositionLocked()
{
    startPositionDate_ = clock_();
    startPositionOnGPSPoint_ = positionOnGPSPoint_;
}

float NMEASimulator::magneticHeading() const
{
    return NavMath::magneticBearing(heading_, variation_);
}

// ---- the sentences ----

std::string NMEASimulator::createHDGSentence()
{
    // The side letter carries the sign, so -3.5 is sent as "3.5,W". The heading is padded to three
    // whole digits: 7.5 becomes 007.5.
    return format("$IIHDG,%05.1f,0.0,E,%.1f,%c", double(magneticHeading()), std::fabs(double(variation_)),
        variation_ < 0.0f ? 'W' : 'E');
}

std::string NMEASimulator::createHDMSentence()
{
    return format("$IIHDM,%05.1f,M", double(magneticHeading()));
}

std::string NMEASimulator::createHDTSentence()
{
    return format("$IIHDT,%05.1f,T", double(heading_));
}

std::string NMEASimulator::createVHWSentence()
{
    return format("$IIVHW,%05.1f,T,%05.1f,M,%.1f,N,0,K", double(heading_), double(magneticHeading()),
        double(speed_));
}

std::string NMEASimulator::createRMCSentence()
{
    // Read once, so the position and the time and date in the sentence belong to the same instant.
    const std::chrono::system_clock::time_point now = clock_();
    const float t = std::chrono::duration<float>(now - startPositionDate_).count();
    // At 6 knots, 600 seconds give 600 x 6 / 3600 = 1 nautical mile. The distance runs from the
    // leg's start, not from the last RMC, so the two RMC slots of a cycle never count the same
    // time twice and rounding does not build up.
    const double d = (t * speed_) / 3600.0;
    const NavPoint start { startPositionOnGPSPoint_.x(), startPositionOnGPSPoint_.y() };
    const NavPoint p = NavMath::fixPosition(NavMath::positionAtDistance(start, heading_, d));
    const QPointF position(p.x, p.y);
    // A position that is unknown or not a number is not stored: the vessel would be lost
    // until the next position is set.
    if (!isKnown(position) || !std::isfinite(p.x) || !std::isfinite(p.y))
        return {};

    static const NSPositionFormatter latitudeFormatter(NSPositionFormatter::latitude);
    static const NSPositionFormatter longitudeFormatter(NSPositionFormatter::longitude);
    const std::optional<QString> latitude = latitudeFormatter.nmeaFormat(QVariant(p.y));
    const std::optional<QString> longitude = longitudeFormatter.nmeaFormat(QVariant(p.x));
    if (!latitude || !longitude)
        return {};
    // Stored only once both coordinates have been formatted, so a failed RMC leaves the last good
    // position for the next leg to start from.
    positionOnGPSPoint_ = position;

    using namespace std::chrono;
    // Rounding down to the day gives UTC midnight, and what remains of now is the time of day.
    // Unlike a truncating cast, floor keeps that remainder non-negative even for a clock before
    // 1970.
    const sys_days day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss<seconds> time(floor<seconds>(now - day));
    const std::string timeText = format("%02d%02d%02d", int(time.hours().count()), int(time.minutes().count()),
        int(time.seconds().count()));
    const std::string dateText = format("%02u%02u%02d", unsigned(date.day()), unsigned(date.month()),
        int(date.year()) - 2000);
    return format("$GPRMC,%s,A,%s,%c,%s,%c,%.1f,%05.1f,%s,,", timeText.c_str(), latitude->toLatin1().constData(),
        p.y < 0.0 ? 'S' : 'N', longitude->toLatin1().constData(), p.x < 0.0 ? 'W' : 'E', double(speed_),
        double(heading_), dateText.c_str());
}

std::string NMEASimulator::createDBTSentence()
{
    // The remainder is taken while the number is still unsigned, so r is 0 to 59 and the depth
    // moves by -0.145 to +0.15 feet.
    const int r = int(random_() % 60u);
    depth_ = static_cast<float>(depth_ + (r - 29) / 200.0);
    return format("$IIDBT,%.1f,f", double(depth_));
}

std::string NMEASimulator::createMTWSentence()
{
    // r is 0 to 9, which moves the temperature by -0.2 to +0.25 degrees.
    const int r = int(random_() % 10u);
    temp_ = static_cast<float>(temp_ + (r - 4) / 20.0);
    return format("$IIMTW,%.1f,F", double(temp_));
}

// VWT and VWR carry an unsigned angle off the bow and the side it is on: L for port (negative
// here), R for starboard. A signed angle with a fixed side is read by no NMEA listener.
char NMEASimulator::windSide(float angle)
{
    // Zero, dead ahead, counts as starboard.
    return angle < 0.0f ? 'L' : 'R';
}

// The angle folded into -180..180, so its side is the side of the bow the wind comes from.
double NMEASimulator::relativeBearing(float angle)
{
    // fmod keeps the sign and leaves a size below 360, so one correction is enough: 350 becomes
    // -10 (port), -200 becomes 160 (starboard).
    double a = std::fmod(double(angle), 360.0);
    if (a > 180.0)
        a -= 360.0;
    else if (a < -180.0)
        a += 360.0;
    return a;
}

std::string NMEASimulator::createVWTSentence()
{
    // k is -2 to 2, so a step is at most about 0.6. The same step goes to angle and speed, which
    // therefore rise and fall together.
    const int k = int(random_() % 5u) - 2;
    const double step = k / 3.33;
    realWindAngle_ = static_cast<float>(realWindAngle_ + step);
    realWindSpeed_ = static_cast<float>(realWindSpeed_ + step);
    // The walk has no other bound below: a speed that falls under 5 knots starts again at 10.
    if (realWindSpeed_ < 5.0f)
        realWindSpeed_ = 10.0f;
    trueWindAngle_ = std::clamp(realWindAngle_ - heading_, -179.0f, 179.0f);
    trueWindSpeed_ = realWindSpeed_;
    // The second speed is in metres per second, at 1.9438 knots to one: 10 knots print as 5.1.
    return format("$IIVWT,%05.1f,%c,%.1f,N,%.1f,M,,", std::fabs(double(trueWindAngle_)), windSide(trueWindAngle_),
        double(trueWindSpeed_), trueWindSpeed_ / 1.9438);
}

// Nothing random enters here, so running it for VWR and again for MWV gives the same figures
// unless the speed is changed in between. With speed 6 and a true wind angle of 60 the result is 6
// x 0.5 = 3 knots.
void NMEASimulator::apparentWindStep()
{
    apparentWindSpeed_ = static_cast<float>(std::fabs(speed_ * std::cos(trueWindAngle_ * std::numbers::pi / 180.0)));
    apparentWindAngle_ = realWindAngle_;
}

std::string NMEASimulator::createVWRSentence()
{
    apparentWindStep();
    const double angle = relativeBearing(apparentWindAngle_);
    return format("$IIVWR,%.1f,%c,%.1f,N,,,,", std::fabs(angle), windSide(float(angle)), double(apparentWindSpeed_));
}

std::string NMEASimulator::createMWVSentence()
{
    apparentWindStep();
    // MWV measures the relative angle clockwise from the bow, 0 to 359.9.
    double angle = std::fmod(double(apparentWindAngle_), 360.0);
    // fmod can leave a negative angle: -30 becomes 330 here, where VWR sends 30 with side L.
    if (angle < 0.0)
        angle += 360.0;
    return format("$IIMWV,%.1f,R,%.1f,N,A", angle, double(apparentWindSpeed_));
}

std::string NMEASimulator::createTTMSentence()
{
    // The target stays half a mile off, 90 degrees to starboard, and takes its speed from the
    // vessel. At heading 0 the subtraction gives -1, which is why the course goes through
    // fixBearing.
    return format("$RATTM,01,0.50,90.0,R,%.1f,%.1f,T,,,N,,T,,,M", double(speed_),
        double(NavMath::fixBearing(heading_ - 1.0)));
}

std::string NMEASimulator::createRSDSentence()
{
    return "$RARSD,,,,,,,,,0.25,270.0";
}

std::string NMEASimulator::createTXTSentence()
{
    return "$GPTXT,1,1,1,SIMULATOR";
}

} // namespace marlix
