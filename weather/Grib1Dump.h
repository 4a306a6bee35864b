#pragma once
// The canonical text form of decoded GRIB edition 1 messages, as printed by tools/grib-dump
// and compared with eccodes by tools/grib-vs-eccodes. Standard library only.
//
// One block per message found in the input:
//
//   message 1 offset 0 length 1100
//   status ok                                  (or: status refused <reason>)
//   edition 1
//   centre 98
//   ...                                        one "key value" line each, keys named as
//                                              eccodes names them (grib_ls -p KEY)
//   values 496 missing 0
//   point 0 60.000000 0.000000 253.36         (index, latitude, longitude, value)
//
// Points are listed only with `withPoints`; a point without a value prints "missing", the
// position prints "- -" for grids that are not latitude/longitude grids. Numbers are written
// in the C locale whatever the process locale.

#include "weather/Grib1Message.h"

#include <string>

namespace marlix {

// Appends the block of message number `index` (from 1) to `out`.
void grib1DumpMessage(std::string& out, const Grib1Message& message, unsigned index, bool withPoints);

} // namespace marlix
