#pragma once
// The readable object of a feature: what the chart library lists and the pick window shows.
// This is the part the catalogue record needs (a name and an information text, UTF-8), and it
// is standard library only so the reader can order a cell's objects; the object vocabulary
// makes objects for inserted features (S57ChartItems::setObjectMaker) and may derive from it.

#include <string>

namespace marlix {

class S57Object {
public:
    virtual ~S57Object() = default;

    void setName(std::string name) { name_ = std::move(name); }
    void setInformation(std::string information) { information_ = std::move(information); }
    const std::string& name() const { return name_; }
    const std::string& information() const { return information_; }

private:
    std::string name_;
    std::string information_;
};

} // namespace marlix
