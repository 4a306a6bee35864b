#pragma once
// Turns the record model of one S-57 base cell (IHOChart) into the engine's drawable Chart, in
// five passes:
//   1. one geoshape per vector record (isolated node: point; connected node: line; edge: line;
//      face: area; others none), its extent the box of its positions; an edge's first two vector
//      pointers name its start and end node (an edge with fewer keeps those it has);
//   2, 3. edges get their start and end nodes, and their extents grow over the nodes' positions;
//   4. one feature per feature record, its class by object class (kClassTable), its references
//      by the FSPT pointers ("Key [" + key + "] Not Found" on `out` for a pointer to no
//      geoshape; orientation 2 reverses);
//   5. features filed by object identifier (the later of two with one identifier wins), then
//      their relations resolved.
// Numbers read from attributes: DRVAL1, DRVAL2 and ELEVAT are the whole text as a C-locale
// float, 0 when the text is no number and not a number when the attribute is missing; CATCOV is
// a decimal integer (negative coverage when it is 2; missing or not an integer is not negative).
// SBDARE without NATSUR makes no feature; a NATSUR code outside the thirteen S-57 natures is left
// out with its quality.
//
// Runs on the chart loader's worker thread; several cells may convert at once. The only shared
// things it touches are the list set registry and the presentation library (read).

#include "engine/data/ISO8211IHOS57Enums.h"

#include <initializer_list>
#include <iostream>
#include <memory>
#include <span>
#include <string_view>

namespace marlix {

class Chart;
class IHOChart;

class IHOS57toDrellow {
public:
    // The class a record of an object class becomes.
    enum class Kind {
        symbol,            // SymbolFeature
        symbolDiagnostic,  // SymbolFeature with the diagnostic label
        info,              // InfoFeature
        line,              // LineFeature
        area,              // AreaFeature
        textWithPath,      // TextFeature, renderPath
        text,              // TextFeature
        textLarge,         // TextFeature, largeFont
        coastline,         // CoastlineFeature
        depth,             // DepthFeature
        contour,           // ContourFeature
        lake,              // LakeFeature
        land,              // LandFeature
        elevation,         // ElevationFeature
        seaBed,            // SeaBedFeature
        sounding,          // SoundingFeature
        coverage,          // CoverageFeature
        none,              // no feature
        plain,             // Feature itself, its acronym noted in "ObjectTypes handled by default"
    };
    struct Row {
        Kind kind;
        std::span<const ObjectType::Case> cases;
    };
    // Every object class in exactly one row.
    static std::span<const Row> classTable();
    static Kind kindOf(ObjectType objectType);

    static std::shared_ptr<Chart> convert(const IHOChart& chart, std::ostream& out = std::cout);
};

} // namespace marlix
