/*
 * Builds the root of the source list: it checks the edition date, then hands each section
 * dictionary to the section factory and keeps those that succeed, in order.
 */
#include "library/downloads/PredefinedChartCatalogSource.h"

#include <QMetaType>
#include <QVariant>

#include <utility>

namespace marlix {

PredefinedChartCatalogSource::PredefinedChartCatalogSource(QDateTime lastUpdated, Sections sections)
    : lastUpdated_(std::move(lastUpdated))
    , sections_(std::move(sections))
{
}

std::shared_ptr<const PredefinedChartCatalogSource> PredefinedChartCatalogSource::fromDictionary(
    const QVariantMap& dictionary)
{
    const QVariant lastUpdated = dictionary.value(QStringLiteral("lastUpdated"));
    // The type test refuses a date written as a string, which toDateTime might convert; isValid
    // then refuses a date value that holds no real moment.
    if (lastUpdated.typeId() != QMetaType::QDateTime || !lastUpdated.toDateTime().isValid())
        return nullptr;
    Sections sections;
    for (const QVariantMap& element :
         PredefinedChartCatalogSection::dictionariesIn(dictionary.value(QStringLiteral("sections")))) {
        if (auto section = PredefinedChartCatalogSection::fromDictionary(element))
            sections.push_back(std::move(section));
    }
    if (sections.empty())
        return nullptr;
    return std::make_shared<const PredefinedChartCatalogSource>(lastUpdated.toDateTime(), std::move(sections));
}

} // namespace marlix
