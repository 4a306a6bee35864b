#pragma once
// A dictionary from text key to double, empty at creation; no lock (its owner guards it).
// Keys are UTF-8 and iterate in byte order, which is code-point order. Standard library only.

#include <map>
#include <string>

namespace marlix {

class DoubleMap {
public:
    std::map<std::string, double>& map() { return map_; }
    const std::map<std::string, double>& map() const { return map_; }

private:
    std::map<std::string, double> map_;
};

} // namespace marlix
