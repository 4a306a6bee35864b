/*
 * Holds one converted cell and prints it as text, features before vectors, each record writing its
 * own lines.
 */
#include "engine/data/IHOChart.h"

#include <iostream>

namespace marlix {

IHOChart::IHOChart(std::string key, std::uint64_t scale, std::int64_t updateNo, std::string dataSetName,
                   std::vector<std::shared_ptr<const IHOFeature>> features,
                   std::vector<std::shared_ptr<const IHOVector>> vectors)
    : key_(std::move(key)), scale_(scale), updateNo_(updateNo), dataSetName_(std::move(dataSetName)),
      features_(std::move(features)), vectors_(std::move(vectors))
{
}

void IHOChart::report() const
{
    report(std::cout);
    // The lines end in a plain '\n', which need not flush, so this makes the report appear at
    // once.
    std::cout.flush();
}

void IHOChart::report(std::ostream& out) const
{
    out << "[ IHOChart ][scale: " << scale_ << "] " << std::string(67, '=') << '\n';
    out << "\t[ Features ] " << std::string(11, '=') << '\n';
    // Each pointer is followed without a test, so neither list may hold a null.
    for (const auto& feature : features_)
        feature->report(out);
    out << '\n' << "\t[ Vectors ] " << std::string(12, '=') << '\n';
    for (const auto& vector : vectors_)
        vector->report(out);
}

} // namespace marlix
