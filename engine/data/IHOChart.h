#pragma once
// One S-57 cell converted into the engine's record model (ISO8211toIHOS57): identification,
// compilation scale, update number, and its features and vector records in file order. Built
// once with all its values; read on the thread that loads the chart. Standard library only.

#include "engine/data/IHORecord.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace marlix {

class IHOChart {
public:
    IHOChart(std::string key, std::uint64_t scale, std::int64_t updateNo, std::string dataSetName,
             std::vector<std::shared_ptr<const IHOFeature>> features,
             std::vector<std::shared_ptr<const IHOVector>> vectors);

    // "[" + producing agency + "][" + data set name + "]" ("[550][AB5CD001.000]"); empty when
    // the cell had no DSID record.
    const std::string& key() const { return key_; }
    // The compilation scale denominator; 1 when the cell states none.
    std::uint64_t scale() const { return scale_; }
    // 0 for a base cell.
    std::int64_t updateNo() const { return updateNo_; }
    // DSID's DSNM, the name of the cell's file.
    const std::string& dataSetName() const { return dataSetName_; }
    const std::vector<std::shared_ptr<const IHOFeature>>& features() const { return features_; }
    const std::vector<std::shared_ptr<const IHOVector>>& vectors() const { return vectors_; }

    // "[ IHOChart ][scale: N] " and 67 "=", "\t[ Features ] " and 11 "=", each feature's report,
    // an empty line, "\t[ Vectors ] " and 12 "=", each vector's report. Nothing in the program
    // prints it; s57-dump --engine --report does. The first form writes to standard output.
    void report() const;
    void report(std::ostream& out) const;

private:
    std::string key_;
    std::uint64_t scale_;
    std::int64_t updateNo_;
    std::string dataSetName_;
    std::vector<std::shared_ptr<const IHOFeature>> features_;
    std::vector<std::shared_ptr<const IHOVector>> vectors_;
};

} // namespace marlix
