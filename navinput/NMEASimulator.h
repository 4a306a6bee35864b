#pragma once
// The simulated vessel that speaks NMEA 0183 (recorded NMEA files: RecordedNMEAFile).
//
// While the GPS input simulates, its reader takes one sentence from the shared simulator every
// 0.2 s in place of a port line; everything downstream (own ship, instruments, repeat and
// server output) runs as with a real network. The vessel moves by dead reckoning from the
// start of its current leg along its heading at its speed; depth, water temperature and wind
// wander at random. While the GPS reads a real receiver, its handlers keep the simulator's
// speed, heading and position on the receiver's, so a simulation starts where the vessel is.
//
// The cycle (nextSentence), one slot per call, each sentence framed "*%02X\r\n" with the
// exclusive-or of its characters after "$":
//
//   slot  sentence   values
//   0     $IIHDG     magnetic heading, |variation|, E/W (W below 0)
//   1     $IIHDM     magnetic heading
//   2     $IIHDT     heading
//   3     $IIVHW     heading, magnetic heading, speed
//   4     $GPRMC     dead-reckoned position, speed, heading, UTC time and date
//   5     $IIDBT     depth (feet) after its random step
//   6     $IIMTW     water temperature (degrees F) after its random step
//   7     $IIVWT     true wind angle, speed in knots and m/s, after the wind's random step
//   8     $IIVWR     apparent wind angle and speed
//   9     $IIMWV     apparent wind angle and speed
//   10    $GPRMC     as slot 4
//   11    $RATTM     a radar target: speed, heading - 1
//   12    $RARSD     fixed
//   13    $GPTXT     fixed "SIMULATOR"
//   14    none       the empty slot; the cycle starts again
//
// Units: degrees (headings true unless named magnetic; variation east positive), knots, feet,
// degrees Fahrenheit. Positions are x longitude, y latitude. A leg's distance is
// t x speed / 3600 nautical miles with t the seconds since the leg began in single precision;
// the position is NavMath::positionAtDistance on its sphere, so it agrees with a great circle of
// R = 6366707.02 m within NavMath's 3e-5 deg.
//
// Threads: every operation may be called from any thread. One mutex guards the fields, so a
// change made on the main thread reaches the next sentence the GPS reader builds. The clock and
// the random generator are called under that mutex.

#include <QPointF>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace marlix {

class NMEASimulator {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // A non-negative pseudo-random number, as rand() gives (at least 0 .. 32767).
    using Random = std::function<std::uint32_t()>;

    // The slots of one cycle: 14 sentences and the empty slot.
    static constexpr int kSlots = 15;

    // The shared simulator, made at first use, living until the process ends.
    static NMEASimulator* nmeaSimulator();

    // The system clock and a generator seeded from it in whole seconds, unless given.
    explicit NMEASimulator(Clock clock = {}, Random random = {});
    NMEASimulator(const NMEASimulator&) = delete;
    NMEASimulator& operator=(const NMEASimulator&) = delete;

    // The next sentence of the cycle (ASCII, checksum, CR LF), or none for the empty slot and
    // for an RMC that cannot be built (no position); the cycle goes on either way.
    std::optional<std::string> nextSentence();

    // A different speed (or either not a number) is stored and starts a new leg.
    void setSpeed(float knots);
    // A different heading is stored and starts a new leg.
    void setHeading(float degrees);
    // Stored; the leg goes on.
    void setVariation(float degrees);
    // Nothing when equal to the current position. Otherwise the position is taken when its
    // longitude lies strictly inside -180..180 and its latitude strictly inside -90..90, and in
    // either case a new leg starts from the current position.
    void setPosition(QPointF position);

    float speed() const;
    float heading() const;
    float variation() const;
    // The position reached at the last RMC (or the last one set).
    QPointF position() const;
    // A new leg from the current position, now.
    void resetStartPosition();

    // The slot of the next sentence, 0 .. 14.
    int sentenceIndex() const;
    // The random walks' values (tests).
    float depth() const;
    float temp() const;
    float realWindSpeed() const;
    float realWindAngle() const;
    float trueWindAngle() const;
    float apparentWindSpeed() const;
    QPointF startPosition() const;

private:
    // The sentence texts without checksum, built with the lock held by nextSentence.
    std::string createHDGSentence();
    std::string createHDMSentence();
    std::string createHDTSentence();
    std::string createVHWSentence();
    // Empty when no position can be given.
    std::string createRMCSentence();
    std::string createDBTSentence();
    std::string createMTWSentence();
    std::string createVWTSentence();
    static char windSide(float angle);
    static double relativeBearing(float angle);
    std::string createVWRSentence();
    std::string createMWVSentence();
    std::string createTTMSentence();
    std::string createRSDSentence();
    std::string createTXTSentence();

    float magneticHeading() const;
    void resetStartPositionLocked();
    void apparentWindStep();

    Clock clock_;
    Random random_;
    mutable std::mutex mutex_;

    float heading_ = 0.0f;
    float speed_ = 0.0f;
    float variation_ = 0.0f;
    float depth_ = 100.0f;
    float temp_ = 50.0f;
    float trueWindAngle_ = 0.0f;
    float trueWindSpeed_ = 0.0f;
    float apparentWindAngle_ = 0.0f;
    float apparentWindSpeed_ = 0.0f;
    float realWindAngle_ = 45.0f;
    float realWindSpeed_ = 10.0f;
    std::int32_t sentenceIndex_ = 0;
    QPointF positionOnGPSPoint_ { 0.0, 0.0 };
    QPointF startPositionOnGPSPoint_ { 0.0, 0.0 };
    std::chrono::system_clock::time_point startPositionDate_;
};

} // namespace marlix
