/*
 * Prints a field as a heading line, its rows in stored order and an empty line.
 */
#include "engine/data/ISOField.h"

#include <ostream>

namespace marlix {

void ISOField::report(std::ostream& out) const
{
    out << "\t\t[ Field ][" << name_ << "][rows: " << rows_.size() << "]\n";
    for (const ISORow& row : rows_)
        row.report(out);
    out << '\n';
}

} // namespace marlix
