// Feeds arbitrary bytes to the property-list reader and what it reads to the predefined
// chart-source list, and checks the list's promises: no crash; a list has an edition date and at
// least one section, and every section, at any depth, holds at least one nested section or source.

#include "FuzzCheck.h"

#include "library/downloads/PredefinedChartCatalogSource.h"
#include "platform/PropertyList.h"

#include <QByteArray>
#include <QMetaType>
#include <QVariant>

#include <cstdint>

using marlix::fuzz::check;

namespace {

void checkSection(const marlix::PredefinedChartCatalogSection& section)
{
    check(!section.sections().empty() || !section.catalogs().empty());
    for (const auto& nested : section.sections()) {
        check(nested != nullptr);
        checkSection(*nested);
    }
    for (const auto& catalog : section.catalogs())
        check(catalog != nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QVariant value;
    if (!marlix::PropertyList::fromData(input, value) || value.typeId() != QMetaType::QVariantMap)
        return 0;
    const auto list = marlix::PredefinedChartCatalogSource::fromDictionary(value.toMap());
    if (!list)
        return 0;
    check(list->lastUpdated().isValid());
    check(!list->sections().empty());
    for (const auto& section : list->sections()) {
        check(section != nullptr);
        checkSection(*section);
    }
    return 0;
}
