/*
 * Fills one track point, turns it into the key and value lists of its file entry, and reads such
 * an entry back. buildKeys and buildObject produce two parallel lists, matched by position after
 * the marker's own part, and getDictionary looks the same keys up again. A new field therefore has
 * to be added to all three, at the same place in the first two.
 */
#include "navdata/Track.h"

namespace marlix {

Track::Track() : date_(QDateTime::currentDateTimeUtc()) {}

std::shared_ptr<Track> Track::track()
{
    return std::make_shared<Track>();
}

void Track::set(const QDateTime& date, const QString& name, const QPointF& position, float cog, float sog,
                float heading, float speed, float depth, float temperature, float windAngle, float windSpeed,
                const QColor& color)
{
    setDate(date);
    setName(name);
    setPositionOnGPS(position);
    cog_ = cog;
    sog_ = sog;
    heading_ = heading;
    speed_ = speed;
    depth_ = depth;
    temperature_ = temperature;
    windAngle_ = windAngle;
    windSpeed_ = windSpeed;
    setColor(color);
}

// Stricter than a valid date: exactly 99999 s after 1970 still counts as no date, 100000 s is the
// first that does.
bool Track::hasDate() const
{
    return date_.isValid() && date_.toSecsSinceEpoch() > kNoDateSeconds;
}

void Track::setColor(const QColor& color)
{
    const QColor rgb = color.isValid() ? color.toRgb() : QColor(0, 0, 0);
    setRgb(rgb.redF(), rgb.greenF(), rgb.blueF());
}

void Track::setRgb(float red, float green, float blue)
{
    // Clamps to 0..1, so 1.7 becomes 1 and -0.2 becomes 0. NaN fails the first comparison and
    // becomes 0 as well.
    const auto unit = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    rgb_[0] = unit(red);
    rgb_[1] = unit(green);
    rgb_[2] = unit(blue);
}

void Track::buildKeys(QStringList& keys) const
{
    // A point without a name writes nothing. buildObject makes the same test, which keeps both
    // lists equally long.
    if (name().isEmpty())
        return;
    ChartMarker::buildKeys(keys);
    // Tests isValid and not hasDate, so an early but valid date is still written. The condition
    // must equal the one in buildObject, or every later value would shift to the wrong key.
    if (date_.isValid())
        keys << QStringLiteral("date");
    keys << QStringLiteral("cog") << QStringLiteral("sog") << QStringLiteral("description")
         << QStringLiteral("heading") << QStringLiteral("speed") << QStringLiteral("depth")
         << QStringLiteral("temperature") << QStringLiteral("windAngle") << QStringLiteral("windSpeed")
         << QStringLiteral("red") << QStringLiteral("green") << QStringLiteral("blue");
}

void Track::buildObject(QVariantList& objects) const
{
    if (name().isEmpty())
        return;
    ChartMarker::buildObject(objects);
    if (date_.isValid())
        objects << QVariant(date_);
    // Same order as the keys from "cog" to "blue".
    objects << QVariant(cog_) << QVariant(sog_) << QVariant(description_) << QVariant(heading_)
            << QVariant(speed_) << QVariant(depth_) << QVariant(temperature_) << QVariant(windAngle_)
            << QVariant(windSpeed_) << QVariant(rgb_[0]) << QVariant(rgb_[1]) << QVariant(rgb_[2]);
}

void Track::getDictionary(const QVariantMap& entry)
{
    ChartMarker::getDictionary(entry);
    const QVariant date = entry.value(QStringLiteral("date"));
    // Only a real date value is taken; a date stored as text is not parsed and leaves the point
    // without one.
    date_ = date.typeId() == QMetaType::QDateTime ? date.toDateTime().toUTC() : QDateTime();
    cog_ = floatValue(entry, QStringLiteral("cog"), kNoValue);
    sog_ = floatValue(entry, QStringLiteral("sog"), kNoValue);
    const QVariant description = entry.value(QStringLiteral("description"));
    description_ = description.typeId() == QMetaType::QString ? description.toString() : QString(QLatin1String(""));
    heading_ = floatValue(entry, QStringLiteral("heading"), kNoValue);
    speed_ = floatValue(entry, QStringLiteral("speed"), kNoValue);
    depth_ = floatValue(entry, QStringLiteral("depth"), kNoValue);
    temperature_ = floatValue(entry, QStringLiteral("temperature"), kNoValue);
    windAngle_ = floatValue(entry, QStringLiteral("windAngle"), kNoValue);
    windSpeed_ = floatValue(entry, QStringLiteral("windSpeed"), kNoValue);
    // A colour component missing reads 0, as the colour of a new point is black.
    setRgb(ChartMarker::floatValue(entry, QStringLiteral("red")), ChartMarker::floatValue(entry, QStringLiteral("green")),
           ChartMarker::floatValue(entry, QStringLiteral("blue")));
}

} // namespace marlix
