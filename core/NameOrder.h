#pragma once
// The one order of names in the waypoint, group, route and AIS target lists and in a waypoint's
// list of groups: letters compare without regard to case, and a run of decimal digits compares by its
// numeric value, so "WP2" comes before "WP10" and "abc" equals "ABC". Leading zeros do not
// count ("WP02" equals "WP2"). It is a strict weak order (sorting with it is well defined);
// names that compare equal come in no particular order.
//
// Only the ASCII digits 0-9 make numeric runs; a run may be of any length (no overflow).

#include <QString>

namespace marlix {

class NameOrder {
public:
    NameOrder() = delete;

    // < 0 when `a` comes before `b`, 0 when they are equal in this order, > 0 after.
    static int compare(const QString& a, const QString& b);
    // compare(a, b) < 0, for sorting.
    static bool less(const QString& a, const QString& b) { return compare(a, b) < 0; }
};

} // namespace marlix
