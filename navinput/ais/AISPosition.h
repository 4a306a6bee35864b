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
    NavPoint positionOnGPS() const { return NavPoint{m_longitude, m_latitude}; }
    float latitude() const { return m_latitude; }
    float longitude() const { return m_longitude; }
    // Whether both coordinates are known and in range. A position with one coordinate missing
    // is no position: it gives no distance, no bearing and no symbol.
    bool hasPosition() const;

    void setPositionOnChart(const QPointF& point) { m_positionOnChart = point; }
    QPointF positionOnChart() const { return m_positionOnChart; }
    bool hasPositionOnChart() const { return isKnown(m_positionOnChart); }
    void resetPositionOnChart() { m_positionOnChart = noPosition<QPointF>(); }

    // ---- motion ----
    void setSog(float knots) { m_sog = knots; }
    void setCog(float degrees) { m_cog = degrees; }
    void setHdg(float degrees) { m_hdg = degrees; }
    float sog() const { return m_sog; }
    float cog() const { return m_cog; }
    float hdg() const { return m_hdg; }

    // ---- identity and static data ----
    void setMMSI(std::int32_t mmsi) { m_mmsi = mmsi; }
    std::int32_t mmsi() const { return m_mmsi; }
    void setType(std::uint32_t type) { m_type = type; }
    std::uint32_t type() const { return m_type; }
    // 0 missing, 1 class A, 2 class B.
    void setEquipmentClass(std::uint32_t c) { m_equipmentClass = c; }
    std::uint32_t equipmentClass() const { return m_equipmentClass; }
    // 0 missing, 1 "A", 2 "B".
    void setChannel(std::uint32_t c) { m_channel = c; }
    std::uint32_t channel() const { return m_channel; }

    // Texts are kept in upper case.
    void setCallSign(const QString& text) { m_callSign = text.toUpper(); }
    void setName(const QString& text) { m_name = text.toUpper(); }
    void setDestination(const QString& text) { m_destination = text.toUpper(); }
    const QString& callSign() const { return m_callSign; }
    const QString& name() const { return m_name; }
    const QString& destination() const { return m_destination; }

    void setLength(std::uint32_t feet) { m_length = feet; }
    void setBeam(std::uint32_t feet) { m_beam = feet; }
    std::uint32_t length() const { return m_length; }
    std::uint32_t beam() const { return m_beam; }
    // The antenna's place in the hull (x feet to starboard, y feet to the bow); setting it
    // discards the cached chart point.
    void setReferencePoint(const QPointF& feet);
    QPointF referencePoint() const { return m_referencePoint; }

    // ---- from the own ship (computed by the AIS input at every own fix) ----
    void setDistanceFromPosition(float nm) { m_distance = nm; }
    void setBearingFromPosition(float degrees) { m_bearing = degrees; }
    float distanceFromPosition() const { return m_distance; }
    float bearingFromPosition() const { return m_bearing; }

    // ---- flags ----
    void setShow(bool show) { m_show = show; }
    bool show() const { return m_show; }
    void setOwn(bool own) { m_own = own; }
    bool own() const { return m_own; }

    void setHitRect(const QRectF& rect) { m_hitRect = rect; }
    QRectF hitRect() const { return m_hitRect; }

    // ---- age ----
    void markDate();             // the last report is now
    void markDateAsTimedOut();   // now minus 300 s
    void markDateAsExpired();    // now minus 900 s
    void setDate(const QDateTime& date) { m_date = date; }
    QDateTime date() const { return m_date; }

    // ---- derived ----
    // 15 s old or older for the GPS target, 300 s for every other target.
    bool timedOut() const;
    // 900 s old or older.
    bool expired() const;
    // Speed known and above 0.3 knots, and a position known.
    bool underway() const;
    bool stationary() const { return !underway(); }
    bool cursor() const { return m_mmsi == kCursorMMSI; }
    bool gps() const { return m_mmsi == kGpsMMSI; }
    bool radarTarget() const { return m_mmsi < 0 && !cursor() && !gps(); }
    // The chart label: the name when it has at most 10 characters, else its first 10
    // characters trimmed, followed by "...".
    QString description() const;

private:
    qint64 ageMsecs() const;

    bool m_show = true;
    float m_latitude = kNoPosition;
    float m_longitude = kNoPosition;
    QPointF m_positionOnChart{kNoPosition, kNoPosition};
    std::int32_t m_mmsi = 0;
    std::uint32_t m_type = 0;
    std::uint32_t m_equipmentClass = 0;
    std::uint32_t m_channel = 0;
    float m_sog = kMissing;
    float m_cog = kMissing;
    float m_hdg = kMissing;
    QDateTime m_date;
    QString m_callSign;
    QString m_name;
    QString m_destination;
    float m_distance = kNotComputed;
    float m_bearing = kNotComputed;
    std::uint32_t m_length = 0;
    std::uint32_t m_beam = 0;
    QPointF m_referencePoint{0, 0};
    QRectF m_hitRect;
    bool m_own = false;
};

} // namespace marlix
