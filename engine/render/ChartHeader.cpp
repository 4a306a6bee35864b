/*
 * Builds an index entry from a catalogue record. The factory turns away a null record or an
 * unversioned key before constructing, since the constructor reads the record's corners unchecked.
 */
#include "engine/render/ChartHeader.h"

#include "charts/s57/S57CatalogRecord.h"
#include "store/ui/Screen.h"

namespace marlix {

std::optional<std::uint32_t> ChartHeader::versionOf(const QString& key)
{
    // Keeps the loop's start index from going negative.
    if (key.size() < 3)
        return std::nullopt;
    std::uint32_t version = 0;
    for (qsizetype i = key.size() - 3; i < key.size(); ++i) {
        const QChar c = key.at(i);
        // Compared by hand to admit ASCII digits only; QChar::isDigit also accepts those of other
        // scripts.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // For "012" the value runs 0, 1, 12.
        version = version * 10 + std::uint32_t(c.unicode() - u'0');
    }
    return version;
}

std::shared_ptr<const ChartHeader> ChartHeader::make(std::shared_ptr<S57CatalogRecord> record)
{
    if (!record)
        return nullptr;
    QString key = QString::fromStdString(record->key());
    const std::optional<std::uint32_t> version = versionOf(key);
    if (!version)
        return nullptr;
    return std::make_shared<const ChartHeader>(std::move(record), std::move(key), *version);
}

ChartHeader::ChartHeader(std::shared_ptr<S57CatalogRecord> record, QString key, std::uint32_t version)
    : record_(std::move(record)), key_(std::move(key)), version_(version)
{
    const NavPoint southWest = record_->southWest();
    const NavPoint northEast = record_->northEast();
    extent_ = GeoRect{southWest.x, southWest.y, northEast.x - southWest.x, northEast.y - southWest.y};
    height_ = extent_.height * Earth::milesPerDegree;
}

} // namespace marlix
