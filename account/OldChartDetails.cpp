/*
 * Converts one list entry between a variant map and typed fields, and carries unknown keys across
 * the round trip. decode() splits the map into the three fields and others_, and dictionary()
 * joins them again, so decoding and then encoding gives an equal map.
 */
#include "account/OldChartDetails.h"

#include <utility>

namespace marlix {

namespace {

const QString kHidden = QStringLiteral("hidden");
const QString kName = QStringLiteral("name");
const QString kPath = QStringLiteral("path");

} // namespace

OldChartDetails::OldChartDetails(qint64 hidden, QString name, QString path)
    : hidden_(hidden), name_(std::move(name)), path_(std::move(path))
{
}

std::optional<OldChartDetails> OldChartDetails::decode(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap entry = value.toMap();
    const QVariant hidden = entry.value(kHidden);
    const QVariant name = entry.value(kName);
    const QVariant path = entry.value(kPath);
    // Property lists read integers as qint64; a <true/> or a <real> is another kind.
    if (hidden.typeId() != QMetaType::LongLong || name.typeId() != QMetaType::QString ||
        path.typeId() != QMetaType::QString)
        return std::nullopt;
    OldChartDetails details(hidden.toLongLong(), name.toString(), path.toString());
    details.others_ = entry;
    // Taking the three keys out leaves others_ with only the foreign ones, so each value is held
    // in one place.
    for (const QString& key : {kHidden, kName, kPath})
        details.others_.remove(key);
    return details;
}

QVariantMap OldChartDetails::dictionary() const
{
    QVariantMap entry = others_;
    entry.insert(kHidden, hidden_);
    entry.insert(kName, name_);
    entry.insert(kPath, path_);
    return entry;
}

} // namespace marlix
