#pragma once
// One named group of the predefined chart-source list:
//   "name"      string, required
//   "sections"  array of nested section dictionaries (any depth), optional
//   "catalogs"  array of source dictionaries (PredefinedChartCatalog), optional
// An element that is not a dictionary is skipped, a value that is not an array counts as empty,
// and elements that do not make a section or source are dropped without a word; a section left
// with neither is itself dropped. Order follows the file. Qt Core only (the fuzz tree builds it).

#include "library/downloads/PredefinedChartCatalog.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace marlix {

class PredefinedChartCatalogSection {
public:
    using Sections = std::vector<std::shared_ptr<const PredefinedChartCatalogSection>>;
    using Catalogs = std::vector<std::shared_ptr<const PredefinedChartCatalog>>;

    PredefinedChartCatalogSection(QString name, Sections sections, Catalogs catalogs);

    // Nested sections recurse; PropertyList's nesting limit bounds the depth of a read file.
    static std::shared_ptr<const PredefinedChartCatalogSection> fromDictionary(const QVariantMap& dictionary);

    const QString& name() const { return name_; }
    const Sections& sections() const { return sections_; }
    const Catalogs& catalogs() const { return catalogs_; }

    // The dictionaries of `value` when it is an array (elements of another kind skipped);
    // otherwise none.
    static std::vector<QVariantMap> dictionariesIn(const QVariant& value);

private:
    QString name_;
    Sections sections_;
    Catalogs catalogs_;
};

} // namespace marlix
