#pragma once
// One module of a presentation-library (DAI) file: the field lines between a "0001" line and
// the closing "****" line, neither of them included. Standard library only. Its fields are
// views into the text the module was read from.

#include "charts/s52/S52Field.h"

#include <vector>

namespace marlix {

class S52Module {
public:
    void addS52Field(S52Field field) { s52FieldsArray_.push_back(std::move(field)); }
    const std::vector<S52Field>& s52Fields() const { return s52FieldsArray_; }
    // The first field, which names the module's kind ("COLS", "LUPT", ...); null when empty.
    const S52Field* moduleS52Field() const
    {
        return s52FieldsArray_.empty() ? nullptr : &s52FieldsArray_.front();
    }

private:
    std::vector<S52Field> s52FieldsArray_;
};

} // namespace marlix
