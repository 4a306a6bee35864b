#pragma once
// One recorded track point: a chart marker with the instant it was taken, what the instruments
// said then (course and speed over ground, heading, speed through water, depth, water
// temperature, wind angle and speed; -1000 = no reading), a note and the colour its segment is
// drawn in. There is no track or segment object: segments are derived from the list
// (TracksModel::isStart).
//
// Its entry in the track file (after the marker's "name", "latitude", "longitude"):
//   "date" date, "cog", "sog" real, "description" string, "heading", "speed", "depth",
//   "temperature", "windAngle", "windSpeed" real, "red", "green", "blue" real 0..1.
// A quantity missing from an entry reads as -1000 (no reading), never as a real 0; an entry
// without "date" leaves the point without a date and is written back without one.
// Main thread only.

#include "navdata/ChartMarker.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <memory>

namespace marlix {

class Track : public ChartMarker {
public:
    static constexpr float kNoValue = -1000.0f;
    // A date at or before this many seconds after 1970 counts as no date.
    static constexpr qint64 kNoDateSeconds = 99999;

    Track();

    // A new point: now, an empty note, opaque black, every quantity -1000, no name or position.
    static std::shared_ptr<Track> track();

    // Every field in one call; position x longitude, y latitude.
    void set(const QDateTime& date, const QString& name, const QPointF& position, float cog, float sog,
             float heading, float speed, float depth, float temperature, float windAngle, float windSpeed,
             const QColor& color);

    // A null date is no date at all.
    void setDate(const QDateTime& date) { date_ = date.isValid() ? date.toUTC() : QDateTime(); }
    const QDateTime& date() const { return date_; }
    // The date lies more than 99999 s after 1970-01-01 00:00:00 UTC.
    bool hasDate() const;

    void setCog(float v) { cog_ = v; }
    void setSog(float v) { sog_ = v; }
    void setDescription(const QString& text) { description_ = text; }
    void setHeading(float v) { heading_ = v; }
    void setSpeed(float v) { speed_ = v; }
    void setDepth(float v) { depth_ = v; }
    void setTemperature(float v) { temperature_ = v; }
    void setWindAngle(float v) { windAngle_ = v; }
    void setWindSpeed(float v) { windSpeed_ = v; }
    // Kept as three single-precision components (the file's values stand as read; the alpha
    // is not stored): opaque RGB.
    void setColor(const QColor& color);
    void setRgb(float red, float green, float blue);
    float red() const { return rgb_[0]; }
    float green() const { return rgb_[1]; }
    float blue() const { return rgb_[2]; }
    float cog() const { return cog_; }
    float sog() const { return sog_; }
    const QString& description() const { return description_; }
    float heading() const { return heading_; }
    float speed() const { return speed_; }
    float depth() const { return depth_; }
    float temperature() const { return temperature_; }
    float windAngle() const { return windAngle_; }
    float windSpeed() const { return windSpeed_; }
    QColor color() const { return QColor::fromRgbF(rgb_[0], rgb_[1], rgb_[2]); }

    // ---- saving ----
    void buildKeys(QStringList& keys) const override;
    void buildObject(QVariantList& objects) const override;
    void getDictionary(const QVariantMap& entry) override;

private:
    QDateTime date_;
    float cog_ = kNoValue;
    float sog_ = kNoValue;
    QString description_{QLatin1String("")};
    float heading_ = kNoValue;
    float speed_ = kNoValue;
    float depth_ = kNoValue;
    float temperature_ = kNoValue;
    float windAngle_ = kNoValue;
    float windSpeed_ = kNoValue;
    float rgb_[3] = {0.0f, 0.0f, 0.0f};
};

} // namespace marlix
