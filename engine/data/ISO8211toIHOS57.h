#pragma once
// The conversion of one S-57 cell's ISO 8211 tree (ISOFile) into the engine's record model
// (IHOChart). It reads the four record kinds of a cell by ISORecord::recordType: data set
// identification (DSID: key, update number, data set name), data set parameters (DSPM:
// compilation scale and the two multiplication factors), features (FRID) and vector records
// (VRID). It applies no update file: the engine draws base cells.
//
// Of each feature: FRID values 0-4 by position (RCNM, RCID, PRIM, GRUP, OBJL), the rows of the
// first FSPT field and of the first ATTF field (an ATTL without an AttributeType case drops its
// row). Of each vector: VRID values 0-1, the rows of the first VRPT field, and the first SG2D
// field, else the first SG3D field. NATF is not read; FOID and FFPT stay in the record each
// feature keeps.
//
// Units: a coordinate is the cell's integer divided by its COMF, in double; a sounding's depth
// is in tenths of a metre, VE3D * 10 / SOMF in float (the value as encoded for the prescribed
// SOMF of 10). Both factors come from the cell's last DSPM record, whatever its place, so every
// coordinate uses the same ones; without a DSPM record they are the prescribed 10,000,000 and
// 10 and the scale is 1.
//
// A cell that does not conform is not converted at all: a record of another kind, a value
// missing or of another kind than the cell format gives it (unsigned AGEN, CSCL, COMF, SOMF,
// FRID and VRID values, pointer values; texts DSNM, UPDN and ATVL; a record pointer first in
// every FSPT and VRPT row; signed coordinates), an UPDN that is no decimal integer, a factor of
// 0. The result is then null and one line names the file, the record (its place among the
// tree's records, from 1) and the field. No state; any thread.

#include "engine/data/IHOChart.h"
#include "engine/data/ISOFile.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

namespace marlix {

class ISO8211toIHOS57 {
public:
    // The chart of `file` (named `name` in the failure line); null, with the line
    // "[ ISO8211toIHOS57 ][file: NAME][record: N][field: TAG] reason" written to `log`, when the
    // cell does not conform.
    static std::shared_ptr<const IHOChart> convertChartFrom(const ISOFile& file, std::string_view name = {},
                                                            std::ostream& log = std::cout);

    // A DSID UPDN text as a decimal integer: an optional sign and the digits 0 to 9, nothing
    // else (no blank, no empty text); none for anything else or beyond 64 bits.
    static std::optional<std::int64_t> updateNumber(std::string_view text);

    // The factors the cell format prescribes.
    static constexpr std::uint64_t kCoordinateFactor = 10000000;
    static constexpr std::uint64_t kSoundingFactor = 10;
};

} // namespace marlix
