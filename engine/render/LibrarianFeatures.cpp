// The engine's point queries: the features under a point of its map view, their printed report
// and the inspector's data.
//
// The report, one line each (i the indent, "" for the features of the click):
//
//   "\n[ click! ] " and 65 "="
//   i "[" ACRONYM ": " long class name "] " and 35 "="          per feature, in the query's order
//   i "\t[" ACRONYM ":" short name "]\t" readable value           per attribute, in stored order
//   the report of each feature the record points to, at i "\t"
//
// Peers point at each other and a record may name itself: a feature already on the path from
// the click down to it is printed without what it points to, so the report ends. Records that
// share what they point to print it once per path, so a chain of such "diamonds" in a damaged or
// hostile cell doubles the report at each step: past kReportLimit bytes it stops with a line
// that says so.

#include "engine/data/IHORecord.h"
#include "engine/render/Atlas.h"
#include "engine/render/Chart.h"
#include "engine/render/Feature.h"
#include "engine/render/Librarian.h"
#include "engine/render/Map.h"
#include "engine/render/MapView.h"
#include "engine/render/ReduxViewOutlineViewDataSource.h"

#include <iostream>
#include <string>
#include <unordered_set>

namespace marlix {

namespace {

// The map of the atlas's view, when that view is a map view with a chart controller.
std::shared_ptr<const Map> mapOfView(Atlas& atlas)
{
    const std::shared_ptr<AtlasView> view = atlas.view();
    auto* mapView = dynamic_cast<MapView*>(view.get());
    if (!mapView || !mapView->s57Controller())
        return nullptr;
    return std::make_shared<const Map>(mapView, mapView->s57Controller());
}

constexpr std::size_t kReportLimit = std::size_t(1) << 20;

// False once the report has reached its limit.
bool reportFeature(const Feature& feature, const std::string& indent, std::unordered_set<const Feature*>& path,
                   std::string& out)
{
    if (out.size() >= kReportLimit)
        return false;
    const ObjectType type = feature.objectType();
    out += indent;
    out += "[";
    out += type.caseName();
    out += ": ";
    out += type.name();
    out += "] ";
    out.append(35, '=');
    out += "\n";
    if (const auto& record = feature.ihoFeature()) {
        for (const auto& [attribute, value] : record->attributes()) {
            out += indent;
            out += "\t[";
            out += attribute.caseName();
            out += ":";
            out += attribute.name();
            out += "]\t";
            out += ReduxViewOutlineViewDataSource::readableValue(attribute, value).toStdString();
            out += "\n";
        }
    }
    // Already on the path: its children were, or are being, printed above it.
    if (!path.insert(&feature).second)
        return true;
    const std::string inner = indent + "\t";
    bool whole = true;
    for (const auto& child : feature.children()) {
        if (child && !reportFeature(*child, inner, path, out)) {
            whole = false;
            break;
        }
    }
    path.erase(&feature);
    return whole;
}

} // namespace

std::vector<std::shared_ptr<Feature>> Librarian::features(const Map& map, const QPointF& point, Atlas& atlas)
{
    const std::shared_ptr<const ChartHeaderIndex> index = chartHeaderIndex();
    const QPointF position = map.positionOf(point);
    ChartAsyncMap& cache = atlas.chartAsyncMap();
    std::shared_ptr<const Chart> smallest;
    double smallestArea = 0;
    for (const ChartHeaderRef& header : index->headers()) {
        if (!header || header->version() != 0 || !inScaleBand(header->height(), map.scale())
            || !header->extent().contains(position))
            continue;
        const std::optional<std::shared_ptr<const Chart>> chart = cache.value(header);
        if (!chart || !*chart)
            continue;
        const GeoRect& extent = (*chart)->extent();
        const double area = extent.width * extent.height;
        // Strictly smaller: of equal areas the first in the index's order stays.
        if (!smallest || area < smallestArea) {
            smallest = *chart;
            smallestArea = area;
        }
    }
    if (!smallest)
        return {};
    return smallest->features(map, point);
}

std::unique_ptr<ReduxViewOutlineViewDataSource> Librarian::generateDataSourceFor(const QPointF& point, Atlas& atlas)
{
    const std::shared_ptr<const Map> map = mapOfView(atlas);
    if (!map)
        return nullptr;
    return std::make_unique<ReduxViewOutlineViewDataSource>(features(*map, point, atlas));
}

void Librarian::printFeaturesFor(const QPointF& point, Atlas& atlas)
{
    const std::shared_ptr<const Map> map = mapOfView(atlas);
    if (!map)
        return;
    reportFeatures(features(*map, point, atlas), std::cout);
}

void Librarian::reportFeatures(const std::vector<std::shared_ptr<Feature>>& features, std::ostream& out)
{
    // Built whole and written at once, so no other report lands inside it.
    std::string text = "\n[ click! ] ";
    text.append(65, '=');
    text += "\n";
    std::unordered_set<const Feature*> path;
    for (const auto& feature : features) {
        if (feature && !reportFeature(*feature, "", path, text)) {
            text += "[ report cut at " + std::to_string(kReportLimit) + " bytes ]\n";
            break;
        }
    }
    out << text << std::flush;
}

} // namespace marlix
