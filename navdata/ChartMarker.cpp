/*
 * Holds a named position and keeps three things in step with it: the cached chart point, the grid
 * that files the marker by position, and the dictionary form it is saved in. Both coordinate
 * setters and the GPS setter end in setPosition, which drops the cached chart point and tells the
 * grid where the marker was. Saving turns a named marker into a key and a dictionary; loading
 * fills markers from such dictionaries and leaves out those outside the accepted range.
 */
#include "navdata/ChartMarker.h"

#include "navdata/MarkerGrid.h"

#include <algorithm>

namespace marlix {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

ChartMarker::~ChartMarker()
{
    // Taken out here so that the grid is not left with a marker that no longer exists.
    if (grid_)
        grid_->remove(*this);
}

// grid_ and listOrder_ are left at their defaults, null and 0, so destroying a copy does not touch
// the original's filing.
ChartMarker::ChartMarker(const ChartMarker& other)
    : name_(other.name_), latitude_(other.latitude_), longitude_(other.longitude_),
      positionOnChart_(other.positionOnChart_)
{
}

ChartMarker& ChartMarker::operator=(const ChartMarker& other)
{
    if (this == &other)
        return *this;
    name_ = other.name_;
    positionOnChart_ = other.positionOnChart_;
    // The old position is read before it is overwritten, because the grid is told it along with
    // the marker that now holds the new one.
    const float longitude = longitude_;
    const float latitude = latitude_;
    longitude_ = other.longitude_;
    latitude_ = other.latitude_;
    if (grid_) {
        grid_->moved(*this, longitude, latitude);
        grid_->renamed(*this);
    }
    return *this;
}

std::shared_ptr<ChartMarker> ChartMarker::chartMarker()
{
    return std::make_shared<ChartMarker>();
}

QString ChartMarker::withoutControls(const QString& text)
{
    QString clean = text;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const char16_t c = clean.at(i).unicode();
        bool bad = (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF;
        if (QChar::isHighSurrogate(c)) {
            // A high surrogate counts as whole just when a low one follows; at the end of the text
            // or before an ordinary character it becomes a space.
            if (i + 1 < clean.size() && QChar::isLowSurrogate(clean.at(i + 1).unicode())) {
                ++i;  // a whole pair
                continue;
            }
            bad = true;
        } else if (QChar::isLowSurrogate(c)) {
            bad = true;
        }
        if (bad)
            clean[i] = QLatin1Char(' ');
    }
    return clean;
}

QString ChartMarker::normalizedName(const QString& raw)
{
    const QString text = withoutControls(raw);
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

void ChartMarker::setName(const QString& text)
{
    if (text.isNull())
        return;
    name_ = normalizedName(text);
    if (grid_)
        grid_->renamed(*this);
}

void ChartMarker::setPosition(float longitude, float latitude)
{
    const float wasLongitude = longitude_;
    const float wasLatitude = latitude_;
    longitude_ = longitude;
    latitude_ = latitude;
    resetPositionOnChart();
    if (grid_)
        grid_->moved(*this, wasLongitude, wasLatitude);
}

void ChartMarker::setLatitude(float degrees)
{
    setPosition(longitude_, degrees);
}

void ChartMarker::setLongitude(float degrees)
{
    setPosition(degrees, latitude_);
}

void ChartMarker::setPositionOnGPS(const QPointF& position)
{
    setPosition(static_cast<float>(position.x()), static_cast<float>(position.y()));
}

void ChartMarker::resetPositionOnChart()
{
    positionOnChart_ = QPointF(kNoPosition, kNoPosition);
}

void ChartMarker::buildKey(QStringList& keys) const
{
    // Skips an empty name just as buildDictionary does, so a list's keys and entries pair up one
    // to one.
    if (!name_.isEmpty())
        keys.append(name_);
}

void ChartMarker::buildKeys(QStringList& keys) const
{
    if (name_.isEmpty())
        return;
    keys << QStringLiteral("name") << QStringLiteral("latitude") << QStringLiteral("longitude");
}

void ChartMarker::buildObject(QVariantList& objects) const
{
    if (name_.isEmpty())
        return;
    objects << QVariant(name_) << QVariant(latitude_) << QVariant(longitude_);
}

void ChartMarker::buildDictionary(QVariantList& entries) const
{
    if (name_.isEmpty())
        return;
    QStringList keys;
    QVariantList objects;
    buildKeys(keys);
    buildObject(objects);
    QVariantMap entry;
    const qsizetype n = std::min(keys.size(), objects.size());
    for (qsizetype i = 0; i < n; ++i)
        entry.insert(keys.at(i), objects.at(i));
    entries.append(entry);
}

void ChartMarker::getDictionary(const QVariantMap& entry)
{
    const QVariant name = entry.value(QStringLiteral("name"));
    // A name stored as another type, such as a number, is passed over and the marker keeps the
    // name it had.
    if (name.typeId() == QMetaType::QString)
        setName(name.toString());
    setLatitude(floatValue(entry, QStringLiteral("latitude")));
    setLongitude(floatValue(entry, QStringLiteral("longitude")));
}

float ChartMarker::floatValue(const QVariantMap& entry, const QString& key, float missing)
{
    const QVariant v = entry.value(key);
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::Int:
        return v.toFloat();
    // Text is not converted: a latitude stored as the string "12.5" reads as the missing value.
    default:
        return missing;
    }
}

ChartMarker::EntriesRead ChartMarker::appendEntries(const QVariantMap& root,
                                                    const std::function<std::shared_ptr<ChartMarker>()>& make,
                                                    std::vector<std::shared_ptr<ChartMarker>>& out)
{
    EntriesRead read;
    // The map runs in key order, not the order of saving: an entry keyed "10" comes before "2". A
    // list that needs another order must sort afterwards.
    for (auto it = root.cbegin(); it != root.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap)
            continue;
        ++read.dictionaries;
        std::shared_ptr<ChartMarker> marker = make();
        if (!marker)
            continue;
        marker->getDictionary(it.value().toMap());
        const float lon = marker->longitude();
        const float lat = marker->latitude();
        // Written as a negated range so that NaN, which fails these comparisons, is left out too.
        // The limits themselves are refused: longitude 180 is dropped, 179.9 kept.
        if (!(lon > -180.0f && lon < 180.0f && lat > -90.0f && lat < 90.0f))
            continue;
        out.push_back(std::move(marker));
        ++read.kept;
    }
    return read;
}

} // namespace marlix
