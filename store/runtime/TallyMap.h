#pragma once
// A dictionary from text key to double that counts and adds up; a missing key counts as 0.
// No lock (its owner guards it). Keys iterate in code-point order. Standard library only.

#include <map>
#include <string>

namespace marlix {

class TallyMap {
public:
    std::map<std::string, double>& map() { return map_; }
    const std::map<std::string, double>& map() const { return map_; }

    // The stored value plus 1 (the first tally of a key gives 1).
    double tally(const std::string& key) { return add(key, 1.0); }
    // The stored value plus `amount`.
    double add(const std::string& key, double amount) { return map_[key] += amount; }

private:
    std::map<std::string, double> map_;
};

} // namespace marlix
