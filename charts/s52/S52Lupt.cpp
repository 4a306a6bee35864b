/*
 * Stores the values of one look-up entry as owned strings, cuts its condition and instruction
 * lists into parts, and maps its table name to the table it belongs to.
 */
#include "charts/s52/S52Lupt.h"

#include "charts/s52/S52Text.h"

namespace marlix {

S52Lupt::Table S52Lupt::tableForName(std::string_view name)
{
    // The match is exact, case and blanks included; S52Model stores an entry that ends up with
    // Table::none nowhere.
    if (name == "PLAIN_BOUNDARIES")
        return Table::plainBoundaries;
    if (name == "SYMBOLIZED_BOUNDARIES")
        return Table::symbolizedBoundaries;
    if (name == "LINES")
        return Table::lines;
    if (name == "SIMPLIFIED")
        return Table::simplified;
    if (name == "PAPER_CHART")
        return Table::paperChart;
    return Table::none;
}

void S52Lupt::setLupt(std::string_view modn, int rcid, std::string_view stat, std::string_view obcl,
                      std::string_view ftyp, int drpi, std::string_view rpri, std::string_view tnam)
{
    modnString_.assign(modn);
    rcidNumber_ = rcid;
    statString_.assign(stat);
    obclString_.assign(obcl);
    ftypString_.assign(ftyp);
    drpiNumber_ = drpi;
    rpriString_.assign(rpri);
    tnamString_.assign(tnam);
}

void S52Lupt::addAttc(std::string_view value)
{
    for (std::string_view part : S52Text::split(value, '\x1f'))
        attcArray_.emplace_back(part);
}

void S52Lupt::setInst(std::string_view value)
{
    // Unlike addAttc, which appends on each call, this replaces the list; clearing first means a
    // too short value also removes earlier instructions.
    instArray_.clear();
    if (value.size() < 3)
        return;
    for (std::string_view part : S52Text::split(value, ';'))
        instArray_.emplace_back(part);
}

} // namespace marlix
