#pragma once
// The whole predefined chart-source list, the root dictionary of
// "MarlixChartCatalogSources.plist":
//   "lastUpdated"  date, required: the list's edition, compared when an update arrives
//   "sections"     array of section dictionaries (PredefinedChartCatalogSection), required; at
//                  least one must make a section
// Qt Core only (the fuzz tree builds it).

#include "library/downloads/PredefinedChartCatalogSection.h"

#include <QDateTime>
#include <QVariantMap>

#include <memory>

namespace marlix {

class PredefinedChartCatalogSource {
public:
    using Sections = PredefinedChartCatalogSection::Sections;

    PredefinedChartCatalogSource(QDateTime lastUpdated, Sections sections);

    // None without a "lastUpdated" date or when no section is left.
    static std::shared_ptr<const PredefinedChartCatalogSource> fromDictionary(const QVariantMap& dictionary);

    const QDateTime& lastUpdated() const { return lastUpdated_; }
    const Sections& sections() const { return sections_; }

private:
    QDateTime lastUpdated_;
    Sections sections_;
};

} // namespace marlix
