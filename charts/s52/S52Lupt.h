#pragma once
// One look-up table entry of the presentation library: for an object class and geometry, the
// attribute conditions it needs and the presentation instructions it gives. Standard library
// only; read-only once the library is built, so any thread may read it.

#include <string>
#include <string_view>
#include <vector>

namespace marlix {

class S52Lupt {
public:
    // The five look-up tables an entry can belong to, by the table name of its "LUPT" field.
    enum class Table {
        none,                 // any other name: the entry is in no table
        plainBoundaries,      // "PLAIN_BOUNDARIES" (areas)
        symbolizedBoundaries, // "SYMBOLIZED_BOUNDARIES" (areas)
        lines,                // "LINES"
        simplified,           // "SIMPLIFIED" (points)
        paperChart,           // "PAPER_CHART" (points)
    };
    static Table tableForName(std::string_view name);

    void setLupt(std::string_view modn, int rcid, std::string_view stat, std::string_view obcl,
                 std::string_view ftyp, int drpi, std::string_view rpri, std::string_view tnam);
    // Appends every part of `value` cut at unit separators (0x1F), empty parts too, so an
    // empty condition field gives one empty condition.
    void addAttc(std::string_view value);
    // A value shorter than 3 characters gives no instructions; otherwise the value cut at ";".
    void setInst(std::string_view value);
    void setDisc(std::string_view value) { discString_.assign(value); }
    void setLucm(std::string_view value) { lucmString_.assign(value); }

    const std::string& modn() const { return modnString_; }
    int rcid() const { return rcidNumber_; }
    const std::string& stat() const { return statString_; }
    // Object-class acronym, 6 characters ("DEPARE").
    const std::string& obcl() const { return obclString_; }
    // Geometry letter: "P", "L" or "A".
    const std::string& ftyp() const { return ftypString_; }
    // Display priority.
    int drpi() const { return drpiNumber_; }
    const std::string& rpri() const { return rpriString_; }
    const std::string& tnam() const { return tnamString_; }
    Table table() const { return tableForName(tnamString_); }
    // Attribute conditions: an acronym directly followed by a value text ("CATLIT1", "COLOUR3,1"),
    // or an acronym alone; in file order.
    const std::vector<std::string>& attc() const { return attcArray_; }
    // Presentation instructions ("SY(LIGHTS82)", "LS(DASH,1,CSTLN)"), in file order.
    const std::vector<std::string>& inst() const { return instArray_; }
    const std::string& disc() const { return discString_; }
    const std::string& lucm() const { return lucmString_; }

private:
    std::string modnString_;
    int rcidNumber_ = 0;
    std::string statString_;
    std::string obclString_;
    std::string ftypString_;
    int drpiNumber_ = 0;
    std::string rpriString_;
    std::string tnamString_;
    std::vector<std::string> instArray_;
    std::string discString_;
    std::string lucmString_;
    std::vector<std::string> attcArray_;
};

} // namespace marlix
