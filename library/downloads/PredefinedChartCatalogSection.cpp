/*
 * Builds the tree of named groups and chart sources from nested dictionaries. Each section is made
 * after its children, so whether it is empty is judged by what survived below it and not by what
 * the file listed.
 */
#include "library/downloads/PredefinedChartCatalogSection.h"

#include <QMetaType>
#include <QVariant>
#include <QVariantList>

#include <utility>

namespace marlix {

PredefinedChartCatalogSection::PredefinedChartCatalogSection(QString name, Sections sections, Catalogs catalogs)
    : name_(std::move(name))
    , sections_(std::move(sections))
    , catalogs_(std::move(catalogs))
{
}

std::vector<QVariantMap> PredefinedChartCatalogSection::dictionariesIn(const QVariant& value)
{
    std::vector<QVariantMap> dictionaries;
    // The type is matched exactly, since toList would also convert other kinds, such as a string
    // list.
    if (value.typeId() != QMetaType::QVariantList)
        return dictionaries;
    for (const QVariant& element : value.toList()) {
        if (element.typeId() == QMetaType::QVariantMap)
            dictionaries.push_back(element.toMap());
    }
    return dictionaries;
}

std::shared_ptr<const PredefinedChartCatalogSection> PredefinedChartCatalogSection::fromDictionary(
    const QVariantMap& dictionary)
{
    const QVariant name = dictionary.value(QStringLiteral("name"));
    // A missing key gives an invalid QVariant, which fails this test too.
    if (name.typeId() != QMetaType::QString)
        return nullptr;
    Sections sections;
    for (const QVariantMap& element : dictionariesIn(dictionary.value(QStringLiteral("sections")))) {
        if (auto section = fromDictionary(element))
            sections.push_back(std::move(section));
    }
    Catalogs catalogs;
    for (const QVariantMap& element : dictionariesIn(dictionary.value(QStringLiteral("catalogs")))) {
        if (auto catalog = PredefinedChartCatalog::fromDictionary(element))
            catalogs.push_back(std::move(catalog));
    }
    // Because children are built first, emptiness travels upwards: a section whose only subsection
    // was dropped is dropped here as well.
    if (sections.empty() && catalogs.empty())
        return nullptr;
    return std::make_shared<const PredefinedChartCatalogSection>(name.toString(), std::move(sections),
                                                                 std::move(catalogs));
}

} // namespace marlix
