// libFuzzer target for reading S-57 cells with their updates into the record model, and for the
// second engine's whole-file object tree and its conversion into the engine's record model
// (ISO8211toIHOS57), whose every model operation then runs over the result. The input is a base cell followed by any number of
// update files, each introduced by the 8 bytes "S57UPDT:". Every file is read into one cell as
// the chart loader does, then the cell is walked the way drawing walks it (features, their
// pointers, the vectors they name, edge nodes).
// Seed corpus: the cells of tests/data/ecdis-chart1/ENC_ROOT and, joined with their updates,
// tests/data/s58/AA5000* (python3 -c "print(b'S57UPDT:'.join(...))" or any other way).

#include "charts/s57/ISO8211Wrap.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57ChartItems.h"
#include "engine/data/ISO8211toIHOS57.h"
#include "engine/data/ISOFile.h"
#include "engine/data/S52.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace marlix;

namespace {

volatile std::size_t sink;

void walk(const S57ChartItems& cell)
{
    for (const auto& feature : cell.s57Features()) {
        sink = sink + feature->s57FeatureAttributes().size() + feature->description().size();
        for (const S57FeatureAttribute& attribute : feature->s57FeatureAttributes())
            sink = sink + attribute.intValues().size() + static_cast<std::size_t>(attribute.intValue() & 1);
        for (const S57FeatureSpatial& spatial : feature->s57FeatureSpatials()) {
            const S57FeatureSpatial::EdgeNodes nodes = spatial.edgeConnectedNodes(cell);
            if (nodes.edge)
                sink = sink + nodes.edge->s57Coordinates().size();
            if (nodes.beginNode)
                sink = sink + nodes.beginNode->s57Coordinates().size();
        }
        for (const S57FeatureRecord& record : feature->s57FeatureRecords())
            sink = sink + (cell.s57FeatureForS57FeatureRecord(record) != nullptr);
    }
    for (const auto& [key, vector] : cell.s57Vectors()) {
        sink = sink + vector->s57VectorPointers().size() + vector->s57Depths().size();
        for (const S57Depth& depth : vector->s57Depths())
            sink = sink + depth.depthInFathomsLarge().text.size();
    }
}

// The engine's model as its later stages read it: every operation of every feature and vector.
void walk(const IHOChart& chart, const S52& library)
{
    sink = sink + chart.key().size() + chart.dataSetName().size() + static_cast<std::size_t>(chart.updateNo() & 1);
    for (const auto& feature : chart.features()) {
        sink = sink + feature->objectIdentifier().size() + feature->key().size() + feature->sortedAttributes().size()
               + feature->conditionals(&library).size() + feature->objectType().caseName().size();
        for (const auto& [type, value] : feature->attributes())
            sink = sink + feature->value(type).value_or(std::string()).size() + type.name().size();
        for (const IHOFSPT& fspt : feature->fspts())
            sink = sink + fspt.key.size() + fspt.ornt;
    }
    for (const auto& vector : chart.vectors()) {
        sink = sink + vector->vectorType().caseName().size() + vector->vrpts().size();
        for (const IHOLatLon& latlon : vector->latlons())
            sink = sink + (latlon.latitude() < latlon.longitude());
        for (const IHODepth& sounding : vector->soundings())
            sink = sink + (sounding.depth() > 0.0f);
    }
    std::ostringstream report;
    chart.report(report);
    sink = sink + report.str().size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::string_view marker = "S57UPDT:";
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> files;
    std::size_t start = 0;
    while (files.size() < 16) {
        const std::size_t at = input.find(marker, start);
        files.push_back(input.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            break;
        start = at + marker.size();
    }

    S57CatalogRecord base;
    base.setPath("FUZZ.000");
    S57ChartItems cell;
    std::string message;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::vector<unsigned char> bytes(files[i].begin(), files[i].end());
        const std::string name = i == 0 ? std::string("FUZZ.000") : "FUZZ.00" + std::to_string(i);
        ISO8211Wrap::loadData(base, std::move(bytes), name, cell, &message);
    }
    walk(cell);
    sink = sink + cell.refusal().size() + base.edition().size();

    std::vector<unsigned char> first(files[0].begin(), files[0].end());
    if (const std::shared_ptr<ISOFile> tree = ISO8211Wrap::dataToISOFile(std::move(first), "FUZZ.000")) {
        for (const auto& record : tree->records()) {
            sink = sink + record->recordType().caseName().size();
            for (const ISOField& field : record->fields()) {
                for (const ISORow& row : field.rows()) {
                    for (const ISOData& value : row.datas())
                        sink = sink + value.valueText().size();
                }
            }
        }
        // The census walks every value again and counts by kind and tag.
        std::ostringstream census;
        tree->report(census);
        sink = sink + census.str().size();

        // The conversion: a chart, or one line saying why not.
        static const S52 library({}, {}, {}, {}, {});
        std::ostringstream log;
        if (const std::shared_ptr<const IHOChart> chart = ISO8211toIHOS57::convertChartFrom(*tree, "FUZZ.000", log))
            walk(*chart, library);
        else
            sink = sink + log.str().size();
    }
    return 0;
}
