#pragma once
// Builds small S-57 cells for the loaded-cell and exchange-set tests: squares of one edge around
// one connected node, point features on isolated nodes, and the data set records with the
// values the chart loader checks (edition, update number, product specification, profile,
// structure, coordinate units).

#include "S57TestCell.h"

#include "charts/s52/S52Model.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marlix::test {

class S57CellBuilder {
public:
    using Attributes = std::vector<std::pair<const char*, std::string>>;
    struct DataSet {
        std::string edition = "1";
        std::string update = "0";
        int specification = 1; // PRSP
        int profile = 1;       // PROF (1 base cell, 2 update)
        int structure = 2;     // DSTR
        int units = 1;         // COUN
        std::string issued = "20240102";
    };

    bool begin(const std::string& path, const std::string& dsnm) { return begin(path, dsnm, DataSet()); }
    bool begin(const std::string& path, const std::string& dsnm, const DataSet& set)
    {
        if (!w_.create(path))
            return false;
        const std::string dsid = b11(10) + b14(1) + b11(set.profile == 2 ? 2 : 1) + b11(5) + text(dsnm)
                                 + text(set.edition) + text(set.update) + "20240101" + set.issued + "03.1"
                                 + b11(set.specification) + text("") + text("2.0") + b11(set.profile) + b12(550)
                                 + text("");
        const std::string dssi = b11(set.structure) + b11(1) + b11(1) + b14(0) + b14(0) + b14(0) + b14(0) + b14(0)
                                 + b14(0) + b14(0) + b14(0);
        if (!w_.record({{"DSID", {dsid}}, {"DSSI", {dssi}}}))
            return false;
        if (set.profile == 2)
            return true; // updates carry no parameter record
        const std::string dspm = b11(20) + b14(1) + b11(2) + b11(3) + b11(23) + b14(22000) + b11(1) + b11(1)
                                 + b11(1) + b11(set.units) + b14(10000000) + b14(10) + text("");
        return w_.record({{"DSPM", {dspm}}});
    }

    // A square ring from (south, west) to (north, east): node 120/id at the south-west corner,
    // edge 130/id round the other three corners back to it. Returns the edge's id.
    std::uint32_t square(double south, double west, double north, double east)
    {
        using T = S57TestCell;
        const std::uint32_t id = ++vectors_;
        ok_ &= w_.record({{"VRID", {T::vrid(120, id, 1)}}, {"SG2D", {T::sg2d(south, west)}}});
        ok_ &= w_.record({{"VRID", {T::vrid(130, id, 1)}},
                          {"VRPT", {T::vrpt(120, id, 1), T::vrpt(120, id, 2)}},
                          {"SG2D", {T::sg2d(south, east), T::sg2d(north, east), T::sg2d(north, west)}}});
        return id;
    }
    // An isolated node; returns its id.
    std::uint32_t node(double latitude, double longitude)
    {
        using T = S57TestCell;
        const std::uint32_t id = ++vectors_;
        ok_ &= w_.record({{"VRID", {T::vrid(110, id, 1)}}, {"SG2D", {T::sg2d(latitude, longitude)}}});
        return id;
    }

    // A feature of class `acronym` (S-57 object acronym) with attributes (S-57 attribute
    // acronyms), pointing at edges (areas, lines) or a node (points).
    void area(std::uint32_t rcid, const char* acronym, const Attributes& attributes, std::uint32_t edge,
              int ruin = 1)
    {
        feature(rcid, 3, acronym, attributes, {S57TestCell::fspt(130, edge)}, {}, ruin);
    }
    void line(std::uint32_t rcid, const char* acronym, const Attributes& attributes, std::uint32_t edge)
    {
        feature(rcid, 2, acronym, attributes, {S57TestCell::fspt(130, edge)});
    }
    void point(std::uint32_t rcid, const char* acronym, const Attributes& attributes, std::uint32_t node110,
               int ruin = 1)
    {
        feature(rcid, 1, acronym, attributes, {S57TestCell::fspt(110, node110)}, {}, ruin);
    }
    void feature(std::uint32_t rcid, int prim, const char* acronym, const Attributes& attributes,
                 std::vector<std::string> spatials, std::vector<std::string> records = {}, int ruin = 1)
    {
        using T = S57TestCell;
        std::vector<std::string> attfs;
        for (const auto& [attribute, value] : attributes)
            attfs.push_back(T::attf(static_cast<int>(S52Model::attributeCode(attribute)), value));
        std::vector<S57TestCell::Field> fields{
            {"FRID", {T::frid(rcid, prim, objectCode(acronym), ruin)}},
            {"FOID", {lnam(550, rcid, 1)}}};
        if (!attfs.empty())
            fields.push_back({"ATTF", attfs});
        if (!records.empty())
            fields.push_back({"FFPT", records});
        if (!spatials.empty())
            fields.push_back({"FSPT", spatials});
        ok_ &= w_.records(fields);
    }
    // The presentation library knows the acronyms of classes 1 to 160; the meta class used here
    // is added.
    static int objectCode(const char* acronym)
    {
        return std::string_view(acronym) == "M_COVR" ? 302 : static_cast<int>(S52Model::objectCode(acronym));
    }
    bool close() { return ok_ && w_.close(); }
    std::string error() const { return w_.error(); }

private:
    S57TestCell w_;
    std::uint32_t vectors_ = 0;
    bool ok_ = true;
};

} // namespace marlix::test
