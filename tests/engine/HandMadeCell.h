/*
 * Gathers feature and vector records in a Cell and hands both lists to the converter in one go.
 * Records are added first, in any mix of feature() and vector() calls, and convert() then builds a
 * chart from whatever the lists hold at that moment. It leaves the Cell unchanged, so more records
 * can be added and the cell converted again. References between records are given by the caller as
 * names or numbers, and nothing here checks that their targets exist.
 */
#pragma once
// A small S-57 cell built record by record in memory, converted into a chart as the engine
// converts a cell read from disk.

#include "engine/data/IHOChart.h"
#include "engine/render/Chart.h"
#include "engine/render/IHOS57toDrellow.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace marlix::test {

inline ISOData uintData(const char* name, std::uint64_t value)
{
    ISOData data(name);
    data.setUInt(value);
    return data;
}

struct Cell {
    std::vector<std::shared_ptr<const IHOFeature>> features;
    std::vector<std::shared_ptr<const IHOVector>> vectors;

    // A feature record; `foid` its FIDN (agency 550, subdivision 1), `ffpt` the FIDNs it names.
    std::shared_ptr<IHOFeature> feature(ObjectType type, std::uint64_t prim, std::vector<IHOFSPT> fspts = {},
                                        std::vector<std::pair<AttributeType, std::string>> attributes = {},
                                        std::uint64_t foid = 0, std::vector<std::uint64_t> ffpt = {})
    {
        // These two fields open every feature record and have no rows; the values themselves go to
        // the IHOFeature constructor below.
        std::vector<ISOField> fields{ISOField("0001", {}), ISOField("FRID", {})};
        // A foid of 0 means that the record gets no FOID field at all.
        if (foid)
            fields.emplace_back("FOID", std::vector<ISORow>{ISORow(
                                            {uintData("AGEN", 550), uintData("FIDN", foid), uintData("FIDS", 1)})});
        if (!ffpt.empty()) {
            std::vector<ISORow> rows;
            for (const std::uint64_t fidn : ffpt) {
                ISOData lnam("LNAM");
                // A FIDN of 0 still adds a row, but its LNAM carries no agency, which lets a test
                // build a reference that names no feature.
                if (fidn)
                    lnam.setAgency(ISODataAgency(550, static_cast<std::int64_t>(fidn), 1));
                rows.emplace_back(std::vector<ISOData>{lnam, uintData("RIND", 2)});
            }
            fields.emplace_back("FFPT", std::move(rows));
        }
        // The record number is the list's size before the push plus one, so the features of a cell
        // are numbered 1, 2, 3 in the order they are added.
        auto record = std::make_shared<IHOFeature>(ISORecord::make(std::move(fields)), 100, features.size() + 1, prim,
                                                   2, static_cast<std::uint64_t>(type.rawValue()), std::move(fspts));
        for (auto& [attribute, value] : attributes)
            record->appendAttribute(attribute, value);
        features.push_back(record);
        return record;
    }
    void vector(std::uint64_t rcnm, std::uint64_t rcid, std::vector<IHOLatLon> positions,
                std::vector<std::string> nodes = {}, std::vector<IHODepth> soundings = {})
    {
        // One pointer per node name, in the order given. Only the name differs between them; the
        // four numbers are the same for each.
        std::vector<IHOVRPT> vrpts;
        for (const std::string& node : nodes)
            vrpts.push_back({node, 255, 255, 1, 255});
        vectors.push_back(std::make_shared<IHOVector>(nullptr, rcnm, rcid, std::move(vrpts), std::move(positions),
                                                      std::move(soundings)));
    }
    std::shared_ptr<Chart> convert(std::ostream& out) const
    {
        return IHOS57toDrellow::convert(IHOChart("[550][ZZ5TEST1.000]", 22000, 0, "ZZ5TEST1.000", features, vectors), out);
    }
};

} // namespace marlix::test
