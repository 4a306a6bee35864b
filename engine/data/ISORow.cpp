/*
 * Prints a row on one line, its values in stored order after their count.
 */
#include "engine/data/ISORow.h"

#include <ostream>

namespace marlix {

void ISORow::report(std::ostream& out) const
{
    out << "\t\t\t[ Row ][datas: " << datas_.size() << ']';
    for (const ISOData& data : datas_)
        data.report(out);
    out << '\n';
}

} // namespace marlix
