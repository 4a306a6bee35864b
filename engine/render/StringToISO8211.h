#pragma once
// One exchange set's catalogue ("CATALOG.031") as chart-index entries: the same catalogue read
// the chart library uses (ISO8211Wrap::load: file names resolved without regard to case, names
// that leave the set's folder refused, only binary files that exist), one header per record.
//
// Threads: any; it shares nothing.

#include "engine/render/ChartHeader.h"

#include <QString>

#include <vector>

namespace marlix {

class StringToISO8211 {
public:
    StringToISO8211() = delete;

    // One header per record, in no particular order; empty for a catalogue that cannot be read.
    // A record whose file name has no version is left out with a line in the log.
    static std::vector<ChartHeaderRef> chartHeaders(const QString& path);
};

} // namespace marlix
