#include "navdata/Track.h"

namespace marlix {

namespace {

// A quantity of an entry: a number read as a float; missing or not a number is no reading.
float quantity(const QVariantMap& entry, const QString& key)
{
    const QVariant v = entry.value(key);
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::Int:
        return v.toFloat();
    default:
        return Track::kNoValue;
    }
}

} // namespace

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
    const auto unit = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    rgb_[0] = unit(red);
    rgb_[1] = unit(green);
    rgb_[2] = unit(blue);
}

void Track::buildKeys(QStringList& keys) const
{
    if (name().isEmpty())
        return;
    ChartMarker::buildKeys(keys);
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
    objects << QVariant(cog_) << QVariant(sog_) << QVariant(description_) << QVariant(heading_)
            << QVariant(speed_) << QVariant(depth_) << QVariant(temperature_) << QVariant(windAngle_)
            << QVariant(windSpeed_) << QVariant(rgb_[0]) << QVariant(rgb_[1]) << QVariant(rgb_[2]);
}

void Track::getDictionary(const QVariantMap& entry)
{
    ChartMarker::getDictionary(entry);
    const QVariant date = entry.value(QStringLiteral("date"));
    date_ = date.typeId() == QMetaType::QDateTime ? date.toDateTime().toUTC() : QDateTime();
    cog_ = quantity(entry, QStringLiteral("cog"));
    sog_ = quantity(entry, QStringLiteral("sog"));
    const QVariant description = entry.value(QStringLiteral("description"));
    description_ = description.typeId() == QMetaType::QString ? description.toString() : QString(QLatin1String(""));
    heading_ = quantity(entry, QStringLiteral("heading"));
    speed_ = quantity(entry, QStringLiteral("speed"));
    depth_ = quantity(entry, QStringLiteral("depth"));
    temperature_ = quantity(entry, QStringLiteral("temperature"));
    windAngle_ = quantity(entry, QStringLiteral("windAngle"));
    windSpeed_ = quantity(entry, QStringLiteral("windSpeed"));
    // A colour component missing reads 0, as the colour of a new point is black.
    setRgb(ChartMarker::floatValue(entry, QStringLiteral("red")), ChartMarker::floatValue(entry, QStringLiteral("green")),
           ChartMarker::floatValue(entry, QStringLiteral("blue")));
}

} // namespace marlix
