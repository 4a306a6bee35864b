/*
 * Builds an immutable chart source from a loosely typed dictionary. A helper looks up each value
 * and checks its type, and the factory makes a shared object only when it has all four strings.
 */
#include "library/downloads/PredefinedChartCatalog.h"

#include <QMetaType>
#include <QVariant>

#include <optional>
#include <utility>

namespace marlix {

namespace {

std::optional<QString> stringFor(const QVariantMap& dictionary, const char* key)
{
    // The iterator tells a missing key from a present one without copying the value.
    const auto it = dictionary.constFind(QLatin1String(key));
    // A number or a date is not a name or an address, even where Qt would convert it.
    if (it == dictionary.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

} // namespace

PredefinedChartCatalog::PredefinedChartCatalog(QString name, QString type, QString url, QString directory)
    : name_(std::move(name))
    , type_(std::move(type))
    , url_(std::move(url))
    , directory_(std::move(directory))
{
}

std::shared_ptr<const PredefinedChartCatalog> PredefinedChartCatalog::fromDictionary(const QVariantMap& dictionary)
{
    auto name = stringFor(dictionary, "name");
    auto type = stringFor(dictionary, "type");
    auto url = stringFor(dictionary, "url");
    auto directory = stringFor(dictionary, "dir");
    // Only absence is tested: a key holding an empty string still counts, and the source is built
    // with that empty field.
    if (!name || !type || !url || !directory)
        return nullptr;
    return std::make_shared<const PredefinedChartCatalog>(std::move(*name), std::move(*type), std::move(*url),
                                                          std::move(*directory));
}

} // namespace marlix
