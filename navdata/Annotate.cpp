/*
 * Extends the base marker's saved form with a colour and a start flag. Writing is split over two
 * methods, one adding keys and the other values, so both must add the same fields in the same
 * order. Reading looks fields up by key instead.
 */
#include "navdata/Annotate.h"

namespace marlix {

namespace {

// A colour component as stored: what is not a number in 0 ... 1 is brought into that range.
float component(const QVariantMap& entry, const QString& key)
{
    const float v = ChartMarker::floatValue(entry, key);
    // Written as a negation so that NaN, which fails every comparison, becomes 0 just as -0.2
    // does.
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

} // namespace

std::shared_ptr<Annotate> Annotate::annotate()
{
    return std::make_shared<Annotate>();
}

void Annotate::set(const QString& name, const QPointF& position, const QColor& color, bool start)
{
    setName(name);
    setPositionOnGPS(position);
    color_ = color;
    startSegment_ = start;
}

void Annotate::buildKeys(QStringList& keys) const
{
    if (name().isEmpty())
        return;
    ChartMarker::buildKeys(keys);
    keys << QStringLiteral("red") << QStringLiteral("green") << QStringLiteral("blue") << QStringLiteral("start");
}

void Annotate::buildObject(QVariantList& objects) const
{
    // Same test as in buildKeys, so an unnamed marker adds neither keys nor values.
    if (name().isEmpty())
        return;
    ChartMarker::buildObject(objects);
    objects << QVariant(static_cast<float>(color_.redF())) << QVariant(static_cast<float>(color_.greenF()))
            << QVariant(static_cast<float>(color_.blueF())) << QVariant(startSegment_);
}

void Annotate::getDictionary(const QVariantMap& entry)
{
    ChartMarker::getDictionary(entry);
    // Alpha is not stored, so a translucent colour comes back opaque.
    color_ = QColor::fromRgbF(component(entry, QStringLiteral("red")), component(entry, QStringLiteral("green")),
                              component(entry, QStringLiteral("blue")));
    const QVariant start = entry.value(QStringLiteral("start"));
    // A missing entry or text such as "true" falls to the default and gives false.
    switch (start.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        startSegment_ = start.toBool();
        break;
    default:
        startSegment_ = false;
        break;
    }
}

} // namespace marlix
