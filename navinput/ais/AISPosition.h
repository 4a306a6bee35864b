#pragma once
// One target of the AIS table: an AIS vessel (class A or B), the own vessel as its
// transponder reports it ("VDO"), a radar target, the radar cursor, or the own GPS position
// received on the AIS stream. Owned by AISModel; used on the main thread only.
//
// Units: positions in degrees (x = longitude east positive, y = latitude north positive,
// single precision); speed in knots; course, heading and bearing in degrees true; distance in
// nautical miles; length, beam and the reference point in feet.
// Missing values: speed, course, heading -1000; distance, bearing -1 (not computed);
// a position -10000 in both coordinates; length, beam, type, class, channel 0.

#include "core/NavMath.h"
#include "core/NoPosition.h"

#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>

namespace marlix {

class AISPosition {
public:
    static constexpr std::int32_t kCursorMMSI = -200;  // the radar cursor
    static constexpr std::int32_t kGpsMMSI = -201;     // the own GPS position on the AIS stream
    static constexpr float kMissing = -1000.0f;
    static constexpr float kNotComputed = -1.0f;

    // Ages in seconds.
    static constexpr qint64 kTimeOut = 300;
    static constexpr qint64 kGpsTimeOut = 15;
    static constexpr qint64 kExpiry = 900;

    // A new target with the values at creation (shown, no position, last report now).
    AISPosition();
    static AISPosition aisPosition() { return AISPosition(); }

    // ---- position ----
    // Stores both coordinates in single precision and discards the cached chart point.
    void setPositionOnGPS(const NavPoint& position);
    NavPoint positionOnGPS() const { return NavPoint{longitude_, latitude_}; }
    float latitude() const { return latitude_; }
    float longitude() const { return longitude_; }
    // Whether both coordinates are known and in range. A position with one coordinate missing
    // is no position: it gives no distance, no bearing and no symbol.
    bool hasPosition() const;

    void setPositionOnChart(const QPointF& point) { positionOnChart_ = point; }
    QPointF positionOnChart() const { return positionOnChart_; }
    bool hasPositionOnChart() const { return isKnown(positionOnChart_); }
    void resetPositionOnChart() { positionOnChart_ = noPosition<QPointF>(); }

    // ---- motion ----
    void setSog(float knots) { sog_ = knots; }
    void setCog(float degrees) { cog_ = degrees; }
    void setHdg(float degrees) { hdg_ = degrees; }
    float sog() const { return sog_; }
    float cog() const { return cog_; }
    float hdg() const { return hdg_; }

    // ---- identity and static data ----
    void setMMSI(std::int32_t mmsi) { mmsi_ = mmsi; }
    std::int32_t mmsi() const { return mmsi_; }
    void setType(std::uint32_t type) { type_ = type; }
    std::uint32_t type() const { return type_; }
    // 0 missing, 1 class A, 2 class B.
    void setEquipmentClass(std::uint32_t c) { equipmentClass_ = c; }
    std::uint32_t equipmentClass() const { return equipmentClass_; }
    // 0 missing, 1 "A", 2 "B".
    void setChannel(std::uint32_t c) { channel_ = c; }
    std::uint32_t channel() const { return channel_; }

    // Texts are kept in upper case.
    void setCallSign(const QString& text) { callSign_ = text.toUpper(); }
    void setName(const QString& text) { name_ = text.toUpper(); }
    void setDestination(const QString& text) { destination_ = text.toUpper(); }
    const QString& callSign() const { return callSign_; }
    const QString& name() const { return name_; }
    const QString& destination() const { return destination_; }

    void setLength(std::uint32_t feet) { length_ = feet; }
    void setBeam(std::uint32_t feet) { beam_ = feet; }
    std::uint32_t length() const { return length_; }
    std::uint32_t beam() const { return beam_; }
    // The antenna's place in the hull (x feet to starboard, y feet to the bow); setting it
    // discards the cached chart point.
    void setReferencePoint(const QPointF& feet);
    QPointF referencePoint() const { return referencePoint_; }

    // ---- from the own ship (computed by the AIS input at every own fix) ----
    void setDistanceFromPosition(float nm) { distance_ = nm; }
    void setBearingFromPosition(float degrees) { bearing_ = degrees; }
    float distanceFromPosition() const { return distance_; }
    float bearingFromPosition() const { return bearing_; }

    // ---- flags ----
    void setShow(bool show) { show_ = show; }
    bool show() const { return show_; }
    void setOwn(bool own) { own_ = own; }
    bool own() const { return own_; }

    void setHitRect(const QRectF& rect) { hitRect_ = rect; }
    QRectF hitRect() const { return hitRect_; }

    // ---- age ----
    // Now, for every target's report time and age, and for the table's sorting throttle: the
    // system clock (UTC) unless a test set its own; an empty clock restores it.
    static void setClock(std::function<QDateTime()> clock);
    static QDateTime now();
    void markDate();             // the last report is now
    void markDateAsTimedOut();   // now minus 300 s
    void markDateAsExpired();    // now minus 900 s
    void setDate(const QDateTime& date) { date_ = date; }
    QDateTime date() const { return date_; }

    // ---- derived ----
    // 15 s old or older for the GPS target, 300 s for every other target.
    bool timedOut() const;
    // 900 s old or older.
    bool expired() const;
    // Speed known and above 0.3 knots, and a position known.
    bool underway() const;
    bool stationary() const { return !underway(); }
    bool cursor() const { return mmsi_ == kCursorMMSI; }
    bool gps() const { return mmsi_ == kGpsMMSI; }
    bool radarTarget() const { return mmsi_ < 0 && !cursor() && !gps(); }
    // The chart label: the name when it has at most 10 characters, else its first 10
    // characters trimmed, followed by "...".
    QString description() const;

private:
    qint64 ageMsecs() const;

    bool show_ = true;
    float latitude_ = kNoPosition;
    float longitude_ = kNoPosition;
    QPointF positionOnChart_{kNoPosition, kNoPosition};
    std::int32_t mmsi_ = 0;
    std::uint32_t type_ = 0;
    std::uint32_t equipmentClass_ = 0;
    std::uint32_t channel_ = 0;
    float sog_ = kMissing;
    float cog_ = kMissing;
    float hdg_ = kMissing;
    QDateTime date_;
    QString callSign_;
    QString name_;
    QString destination_;
    float distance_ = kNotComputed;
    float bearing_ = kNotComputed;
    std::uint32_t length_ = 0;
    std::uint32_t beam_ = 0;
    QPointF referencePoint_{0, 0};
    QRectF hitRect_;
    bool own_ = false;
};

} // namespace marlix
